// Every assignment form, increments and decrements before and after, chained
// assignments and assignments to narrow and floating targets.
// expect: 15 5 50 10 1 8 1 9 1 26
// expect: 6 5 5 7 7 14
// expect: 3.750 1.875 2.875 11
// expect: 120 44 9
// returns: 21
int main()
{
	int n = 10, i = 5, j, k;
	double d = 1.5;
	char c = 100;
	short s = 40;
	n += 5;
	printf("%d ", n);
	n -= 10;
	printf("%d ", n);
	n *= 10;
	printf("%d ", n);
	n /= 5;
	printf("%d ", n);
	n %= 3;
	printf("%d ", n);
	n <<= 3;
	printf("%d ", n);
	n >>= 3;
	printf("%d ", n);
	n |= 8;
	printf("%d ", n);
	n &= 3;
	printf("%d ", n);
	n ^= 27;
	printf("%d\n", n);
	j = i++;
	k = ++i;
	printf("%d %d ", k - 1, j);
	j = i--;
	k = --i;
	printf("%d %d ", k, j);
	j = ++i + 1;
	k = i++ + 1;
	printf("%d %d\n", j, k + i);
	d *= 2.5;
	printf("%.3f ", d);
	d /= 2;
	printf("%.3f ", d);
	d += 1;
	n = 3;
	n *= 3.9;
	printf("%.3f %d\n", d, n);
	c = c + 20;
	s += 4;
	i = j = k = 9;
	printf("%d %d %d\n", c, s, i);
	return i + j + k - 6;
}
