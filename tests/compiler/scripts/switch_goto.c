// switch with cases that share statements, fall through, a default in the
// middle, break and continue inside; goto forward, backward and out of blocks.
// expect: 0:100 1:10 2:10 3:34 4:4 5:5 6:105 7:-1
// expect: letters 4 2
// expect: goto 6 15
// returns: 36
int kind(int n)
{
	int r = 0;
	switch (n) {
	case 1:
	case 2:
		r = 10;
		break;
	case 3:
		r = 30;
	case 4:
		r += 4;
		break;
	default:
		r = 100;
	case 5:
		r += 5;
		break;
	case 7:
		return -1;
	case 0:
		r = 100;
	}
	return r;
}
int main()
{
	int i, n = 0, vowels = 0, others = 0;
	char* word = "switch";
	for (i = 0; i < 8; i++) {
		printf("%d:%d", i, kind(i));
		if (i < 7) printf(" ");
	}
	printf("\n");
	for (i = 0; word[i]; i++) {
		switch (word[i]) {
		case 'a':
		case 'e':
		case 'i':
			vowels++;
			continue;
		case 's':
		case 'w':
			others++;
		}
		switch (word[i] - 'a') { case 2: vowels += 1; default: vowels += 0; }
	}
	printf("letters %d %d\n", vowels + others, others);
	i = 0;
again:
	i++;
	n += i;
	if (i < 5) goto again;
	{
		if (n > 10) goto done;
		n = 0;
	}
done:
	printf("goto %d %d\n", i + 1, n);
	return n + i * 4 + 1;
}
