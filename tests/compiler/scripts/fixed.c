// Not C: fixed-point numbers (22 integer bits, 10 fraction bits) in
// arithmetic with integers and doubles, conversions both ways, comparisons.
// A fixed value becomes an integer by an arithmetic shift (toward minus
// infinity); a product keeps the last bit shifted out; a double becomes fixed
// rounded to the nearest step.
// expect: 3.0000 0.3750 1.7500 -2
// expect: 0.333008 0.999023
// expect: 2.700195 1 0
// returns: 27
fixed a = 1.5, third;
int main()
{
	fixed b, t, n;
	double d;
	int i;
	b = a * 2;
	t = a / 4;
	d = a + 0.25;
	n = -a;
	i = n;
	printf("%.4f %.4f %.4f %d\n", (double)b, (double)t, d, i);
	third = 1;
	third = third / 3;
	t = third * 3;
	printf("%.6f %.6f\n", (double)third, (double)t);
	b = 2.7;
	printf("%.6f %d %d\n", (double)b, b > a, t == a);
	return b * 10;
}
