// Floating call results and integer constants that become doubles: results
// of host, library and script functions assigned to variables, passed on as
// arguments (also with an integer argument pushed between) and read again;
// integer constants assigned to local and global doubles, to a structure
// member and to a double reached through a pointer, the extremes of int and
// zero (which stays +0: 1/0 is +inf) among them.
// expect: assigned 4.000000 2.500000 0.750000 3.000000 0.750000
// expect: passed 2.000000 6 1.625000 1.750000 9.000000
// expect: constants 3.000000 -7.000000 2147483647.000000 -2147483647.000000 inf 12.000000 1
// returns: 9
struct Slot { int id; double w; };
double gd;
double half(double x) { return x / 2; }
float quarter(float x) { return x / 4; }
int main()
{
	double a, b, c, e, z, r;
	float f;
	struct Slot s;
	struct Slot* p;
	double* pd;
	int n = 3;
	a = sqrt(16);
	b = half(5);
	f = quarter(3);
	c = hostMean(1, 5, 1);
	e = quarter(f + 2.25);
	printf("assigned %f %f %f %f %f\n", a, b, f, c, e);
	r = half(sqrt(16));
	n = hostScale(n, floor(2.5));
	a = hostMean(1.5, floor(2.5), 3);
	b = half(fabs(-2.5)) + half(half(2));
	c = pow(sqrt(9), 2);
	printf("passed %f %d %f %f %f\n", r, n, a, b, c);
	a = 3;
	b = -7;
	p = &s;
	p->w = 2147483647;
	pd = &c;
	*pd = -2147483647;
	z = 0;
	gd = 12;
	s.id = 1;
	printf("constants %f %f %f %f %f %f %d\n", a, b, s.w, c, 1 / z, gd, s.id);
	return n + s.id + 2;
}
