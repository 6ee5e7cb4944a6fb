/* Stores, drops or returns floating results of host calls, which come back in ST(0). */
float hostHalf(double x);
double hostEcho(double x);
float halfOf(double x)
{
	float h = hostHalf(x);
	return h;
}
double dropResults(double x, long n)
{
	long i = 0;
	while (i < n) {
		hostEcho(x);
		i++;
	}
	if (n > 2) hostEcho(x);
	return hostEcho(x);
}
