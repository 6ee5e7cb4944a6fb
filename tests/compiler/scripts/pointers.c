// Pointers: address and indirection, pointer arithmetic and steps, pointers
// to pointers, pointer comparisons, pointers as truth values, writing through
// pointers of every width, and arrays reached through pointers.
// expect: 7 8 8
// expect: 30 20 40 2
// expect: 1 0 1 1
// expect: 2.250 66 300 9
// expect: 3 28
// returns: 14
void swap(int* a, int* b)
{
	int t = *a;
	*a = *b;
	*b = t;
}
int values[5];
int main()
{
	int n = 7, m = 8, i;
	int* p = &n;
	int* q;
	int** pp = &p;
	double d = 1.5;
	double* pd = &d;
	char c = 'A';
	char* pc = &c;
	short s = 100;
	short* ps = &s;
	printf("%d %d ", *p, m);
	*pp = &m;
	printf("%d\n", *p);
	for (i = 0; i < 5; i++) values[i] = i * 10;
	p = values;
	p = p + 3;
	q = p - 1;
	p++;
	--p;
	printf("%d %d %d %d\n", *p, *q, *(p + 1), p[-1] / 10);
	printf("%d %d %d %d\n", p > q, p == q, q != 0, p >= values);
	*pd += 0.75;
	*pc = *pc + 1;
	*ps = *ps * 3;
	printf("%.3f %d %d ", d, c, s);
	swap(&n, &m);
	printf("%d\n", n + 1);
	q = 0;
	if (!q) q = &values[1];
	printf("%d %d\n", *q / 10 + 2, **pp - 2);
	return n + m - 1;
}
