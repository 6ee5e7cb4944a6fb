/* Chains long arithmetic, shifts, bitwise and unary operators into one result. */
long mix(long a, long b)
{
	long s = a + b;
	long d = a - b;
	long r = s * d / 3 % 1000;
	r = r ^ (a << 3) | (b >> 2) & 255;
	return -r + ~a;
}
