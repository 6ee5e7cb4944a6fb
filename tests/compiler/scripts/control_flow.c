// if and else, while, do and while, for in all its forms, break and continue
// in nested loops, loops with empty bodies.
// expect: if 2 5
// expect: while 10 4
// expect: do 1 5 9
// expect: for 25 1 9 12
// expect: nested 20
// returns: 40
int main()
{
	int i, j, n = 0, m = 0, sum;
	if (n) n = 1; else if (m == 0) n = 2; else n = 3;
	if (n > 1) if (n > 5) m = 1; else m = 5;
	printf("if %d %d\n", n, m);
	i = 0;
	while (i < 10) i = i + 1;
	j = 0;
	while (j < 100) {
		j++;
		if (j < 4) continue;
		break;
	}
	printf("while %d %d\n", i, j);
	n = 1;
	printf("do");
	do {
		printf(" %d", n);
		n += 4;
	} while (n < 10);
	printf("\n");
	sum = 0;
	for (i = 1; i < 10; i += 2) sum += i;
	for (i = 0; i > 10; i++) sum = 0;
	for (i = 0, j = 9; i < j; i++, j--) ;
	for (m = 0; ; m++) if (m * m > 100) break;
	printf("for %d %d %d %d\n", sum, i - j, i + j, m + 1);
	n = 0;
	for (i = 0; i < 5; i++) {
		for (j = 0; j < 5; j++) {
			if (j == 3) break;
			if ((i + j) % 2) continue;
			n += i + j;
		}
		if (i == 3) continue;
		n = n - 1;
	}
	printf("nested %d\n", n);
	return n + sum - 5;
}
