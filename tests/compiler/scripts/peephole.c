// Code that the peephole pass of code generation rewrites, and code beside
// it where a rewrite must not apply: results kept in a register for the next
// line, comparisons and "&&" / "||" jumped on directly (integers, pointers,
// doubles and floats, NaN among them), constants as immediates (negative,
// large, as a first operand), array elements of every size (a struct of 12
// bytes, chars, shorts, two dimensions, constant and computed indexes, local
// and global arrays), stores through pointers, values pushed and returned,
// a temporary read again (the post-increment), loops reached by continue
// and break.
// expect: ints 12 -7 35 2 1 0 1 13 -2147483632 231 -30
// expect: compares 1 0 1 1 0 0 6
// expect: doubles 2.500000 1 0 1 0 4
// expect: nan 0 0 1 1 1 1
// expect: floats 1.750000 1 0 2
// expect: logic 3 1 2 0 5
// expect: arrays 4.500000 -3 65 700 6 21 9.250000
// expect: structs 30 3.500000 12
// expect: calls 9 7.500000 16 10
// expect: temps 3 4 5 8 9 1
// expect: loops 45 20 4 13
// returns: 75
typedef struct { int id; double w; } Item;
Item items[4];
double grid[3][4];
char letters[8];
short wide[5];
int counts[10];

int twice(int n) { return n * 2; }
double half(double x) { return x / 2; }
int pick(int c, int a, int b) { if (c) return a; return b; }

int main()
{
	int a = 5, b = 7, c, i, j, k, n;
	int* p; int* q;
	double x = 1.5, y = 2.5, z = 0, nan, d[6];
	float f = 0.75, g = 1.0;
	short s = 3; char ch = 0;
	Item* it;

	c = a + b;
	n = a - 12;
	printf("ints %d %d %d %d %d %d %d %d %d %d %d\n", c, n, a * b, b / 3, b % 3, a & 2, (a | 8) > 12,
		c + 1, n - 0x7ffffff2 + 1 + 8, (c * 100 + 55) & 0xff, -6 * a);

	p = &counts[2]; q = &counts[5];
	k = 0;
	if (a < b) k++;
	if (a > b) k += 10;
	if (a <= 5) k++;
	if (b >= 8) k += 10;
	if (a == 5) k++;
	if (b != 7) k += 10;
	if (p < q) k++;
	if (p == q) k += 10;
	if (-1 < a) k++;
	if (a == 1000000) k += 10;
	if (n < -1) k++;
	printf("compares %d %d %d %d %d %d %d\n", a < b, a > b, p != q, p + 3 == q, b < 7, -1 < n, k);

	nan = z / z;
	k = 0;
	if (x < y) k++;
	if (x > y) k += 10;
	if (x + y >= 4) k++;
	if (x == 1.5) k++;
	if (y <= x) k += 10;
	if (x != y) k++;
	printf("doubles %f %d %d %d %d %d\n", y, x < y, x >= y, x * 2 == 3, y - 1 < x, k);
	k = 0;
	if (nan < 1) k++;
	if (nan >= 1) k++;
	if (nan != nan) k++;
	printf("nan %d %d %d %d %d %d\n", nan == nan, nan > 0, nan != nan, !(nan <= 0), k, nan != 1);

	k = 0;
	if (f < g) k++;
	if (f + f >= g) k++;
	if (f == g) k += 10;
	printf("floats %f %d %d %d\n", f + g, f < g, f > g, k);

	k = 0;
	if (a < b && b < 10) k++;
	if (a > b && b < 10) k += 10;
	if (a > b || b < 10) k++;
	if (a > b || b > 10) k += 10;
	if (!(a > b && b < 10)) k++;
	n = (a < b) && (b > 100);
	j = (a > b) || (b == 7);
	if (s) j++;
	if (ch) j += 10;
	printf("logic %d %d %d %d %d\n", k, n + j - 1, j, ch, (a && b) + 4);

	for (i = 0; i < 6; i++) d[i] = i * 1.5;
	for (i = 0; i < 8; i++) letters[i] = 'A' + i;
	for (i = 0; i < 5; i++) wide[i] = i * 100 + 300;
	for (i = 0; i < 3; i++)
		for (j = 0; j < 4; j++) grid[i][j] = i * 4 + j + 0.25;
	k = 0;
	for (i = 0; i < 10; i++) counts[i] = i - 3;
	for (i = 0; i < 10; i += 3) k += counts[i];
	printf("arrays %f %d %d %d %d %d %f\n", d[3], counts[0], letters[0], wide[4], k, letters[7] - letters[1] + 15,
		grid[2][1]);

	for (i = 0; i < 4; i++) { items[i].id = i * 10; items[i].w = i + 0.5; }
	it = &items[3];
	printf("structs %d %f %d\n", it->id, it->w, _sizeof(Item));

	printf("calls %d %f %d %d\n", twice(a - 1) + 1, half(x * 10), twice(twice(a - 1)), pick(a < b, a + b - 2, 0));

	i = 2;
	j = i++;
	k = i++ + i;
	n = b;
	if (a < b) n = a - 2;
	c = 0;
	if (n) c = n + 5;
	printf("temps %d %d %d %d %d %d\n", j + 1, i, n + 2, c, k + 2, !(a > b));

	n = 0;
	for (i = 0; i < 10; i++) n += i;
	j = 0;
	for (i = 0; ; i++) {
		if (i == 3) continue;
		if (i > 6) break;
		j += i;
	}
	k = 0;
	i = 0;
	while (i < 100) { i += 25; k++; }
	c = 0;
	do { c += 3; } while (c < 12);
	printf("loops %d %d %d %d\n", n, j + 2, k, c + 1);
	return n + j + k + c - 4;
}
