// Arithmetic operators on integers and doubles, mixed operands, precedence,
// unary minus, casts and constant folding.
// expect: 17 -3 70 2 -2 1 -1
// expect: 3.500 -0.250 7.500 0.400
// expect: 23 8 -6 4
// expect: 15.750 2 -3 4
// returns: 33
int main()
{
	int a = 7, b = 10, n;
	double x = 2.5, y;
	printf("%d %d %d %d %d %d %d\n", a + b, a - b, a * b, b / 4, -b / 4, b % 3, -b % 3);
	y = a / 2.0;
	printf("%.3f %.3f %.3f %.3f\n", y, x / -10, x * 3, 2 / 5.0);
	n = a + b * 2 - 4 / 2 * 2;
	printf("%d %d %d %d\n", n, (a + b) / 2, -a + 1, -(a - 3) * -1);
	y = a * x - b / 4 + 0.25;
	printf("%.3f %d %d %d\n", y, (int)x + 1 - 1, (int)(-3.9), 17 % 13);
	return n + b;
}
