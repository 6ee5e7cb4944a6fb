// Integer chains whose links pass from one operation to the next in a
// register: a result read as the second operand of +, -, &, |, ^ (kept in EAX,
// a remainder in EDX), first operands that are locals, globals and constants,
// shifts by constant counts (negative values, counts 0 and 31), and a sum
// carried from one loop round to the next as in the compute benchmark.
// expect: links 23 -17 -20 16 -1008 -963 14
// expect: remainders 10 -986 -5 15 -14
// expect: shifts -32 -1 142 -2147483648 0 -1000 9
// expect: globals 52 -23 36 -123
// expect: loop 1533 -21359270
// returns: 8
int data[64];
int g = 40, h = -3;

int main()
{
	int a = 4, b = 3, c = -1000, d = 17, e = 5, i, r, sum;
	printf("links %d %d %d %d %d %d %d\n", b + a * 5, b - a * 5, -3 - (5 + a * b), (a * 7) & (b * 6),
		c - (a ^ (b * 4)), (c | 3) + (d * 2), a - (b - (d - a)));
	printf("remainders %d %d %d %d %d\n", (d - d % e) ^ e, c - c % d, e - c % e - d % e * 5, d - (a - d % b),
		0 - d % e - d % (e + 6) * 2);
	printf("shifts %d %d %d %d %d %d %d\n", c >> 5, c >> 31, d - (c >> 3), a << 29, d - (d << 0), c >> 0,
		d - (c >> 10) - (e << 1) + (d >> 4));
	printf("globals %d %d %d %d\n", g + a * b, h - (a * 5), g - (d >> 2), h ^ (g * 3));
	for (i = 0; i < 64; i++) data[i] = (i * 7) % 100;
	sum = 0;
	for (r = 0; r < 50; r++)
		for (i = 1; i < 64; i++)
			sum += data[i] * 3 + (data[i - 1] ^ r) - (sum >> 3);
	r = 0;
	for (i = 1; i < 64; i++) r = r - (data[i] - (r >> 2)) + (data[i - 1] | i);
	printf("loop %d %d\n", sum, r);
	return a + e - 1;
}
