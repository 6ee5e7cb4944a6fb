/* Counts primes by trial division with nested loops, and packs comparison results into bits. */
long countPrimes(long n)
{
	long count = 0;
	long i = 2;
	while (i <= n) {
		long d = 2;
		long prime = 1;
		while (d * d <= i) {
			if (i % d == 0) {
				prime = 0;
				break;
			}
			d++;
		}
		if (prime) count++;
		i++;
	}
	return count;
}
long compareAll(double x, double y, long a, long b)
{
	/* With x = 1, y = 2, a = 1, b = 2 the bits give 1 + 2 + 32 + 64 + 256 = 355. */
	long r = x < y;
	r = r | (x <= y) << 1;
	r = r | (x > y) << 2;
	r = r | (x >= y) << 3;
	r = r | (x == y) << 4;
	r = r | (x != y) << 5;
	r = r | (a < b) << 6;
	r = r | (a >= b) << 7;
	r = r | (a != b) << 8;
	return r;
}
