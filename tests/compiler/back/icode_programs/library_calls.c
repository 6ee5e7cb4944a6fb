/* Calls library functions that its test does not register, and returns the address found for cos. */
void* __stdcall LoadLibrary(char* name);
void* __stdcall GetProcAddress(void* library, char* name);
void __stdcall Sleep(long ms);
long printf(char* format, ...);
double fabs(double x);
long callLibrary(long ms, double x)
{
	void* lib = LoadLibrary("libm.so.6");
	void* f = GetProcAddress(lib, "cos");
	Sleep(ms);
	printf("%s %d %.2f", "lib", ms, fabs(x));
	return (long)f;
}
