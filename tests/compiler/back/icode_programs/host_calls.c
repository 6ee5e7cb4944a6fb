/* Passes mixed argument types to cdecl, stdcall and variadic host functions. */
double hostScale(double x, long k);
long __stdcall hostDifference(long a, long b);
long paraNumber(long signature, long count);
double hostSum(long count, ...);
double useHost(double x, long k)
{
	double s = hostScale(x, k);
	long d = hostDifference(k, 3);
	/* The char is unsigned, so it adds 200, not -56. */
	double v = hostSum(k, x, (char)200, 0.5f);
	return s + d + v;
}
