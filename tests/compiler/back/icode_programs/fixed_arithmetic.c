/* Covers fixed multiply, divide and conversions; 1.5 is stored as 1536. */
fixed blend(fixed a, fixed b, long n)
{
	fixed m = a * b;
	fixed q = a / b;
	fixed k = n;
	return m + q - k + 1.5;
}
double fixedToDouble(fixed a)
{
	return a;
}
