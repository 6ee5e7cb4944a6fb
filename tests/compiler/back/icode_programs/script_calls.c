/* Script functions call each other, recursively and with stdcall among them. */
long fib(long n)
{
	if (n < 2) return n;
	return fib(n - 1) + fib(n - 2);
}
double __stdcall weighted(double x, long w, char c)
{
	return x * w + c;
}
double combine(long n, double x)
{
	return fib(n) + weighted(x, n, 7);
}
