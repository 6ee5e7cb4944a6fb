// Plain C: built with g++ -m32, main returns 47.
int main()
{
	int i, j, n = 0;
	for (i = 0; i < 10; i++) {
		if (i == 2) continue;
		if (i == 7) break;
		n += i;
	}
	while (n < 30) n = n + 3;
	do {
		n++;
		if (n & 1) continue;
		n += 2;
	} while (n < 40);
	for (i = 0, j = 5; ; i++, j--) {
		if (j <= i) break;
		while (0) ;
	}
	for (;;) { n += i; break; }
	return n + j;
}
