/* Narrows one double to five types and sums them back as double. */
double convert(double x)
{
	long l = x;
	char c = l;
	short s = l;
	float f = x;
	fixed q = x;
	double r = l;
	r = r + c;
	r = r + s;
	r = r + f;
	r = r + q;
	return r;
}
