// Comparison, logical and bitwise operators, shifts, and truth values of
// integers, doubles and pointers.
// expect: 1 0 1 1 0 1
// expect: 8 14 6 -14 48 3 -4
// expect: 1 0 0 1 1 0
// expect: 1 0 1 0 1
// returns: 5
int main()
{
	int a = 12, b = 10, n = -13, zero = 0;
	double half = 0.5, none = 0;
	int* p = &a;
	int* q = 0;
	printf("%d %d %d %d %d %d\n", a > b, a < b, a >= 12, b <= 10, a == b, a != b);
	printf("%d %d %d %d %d %d %d\n", a & b, a | b, a ^ b, ~a + n + 12, a << 2, a >> 2, n >> 2);
	printf("%d %d %d %d %d %d\n", a && b, a && zero, zero || zero, zero || b, !zero, !a);
	printf("%d %d %d %d %d\n", !none, !half, half && a, none || zero, p != q);
	if (half) zero = zero + 1;
	if (p) zero = zero + 4;
	if (q) zero = zero + 100;
	if (none) zero = zero + 1000;
	return zero;
}
