// Not C: the documented limits, where a script and the same text in C differ.
// CHAR and SHORT widen with zeros; && and || evaluate both operands; *p++
// steps the value, not the pointer; a local array with an initialiser keeps
// its values from call to call; _sizeof of an array gives the size of a
// pointer; a number with a leading zero is decimal; == between a text and a
// string literal compares the texts, ignoring letter case; arguments are
// evaluated from the first to the last.
// expect: widen 255 65535 255
// expect: both 2 2
// expect: step 6 6
// expect: static 1 2
// expect: sizeof 4 8
// expect: octal 10
// expect: texts 1 0
// returns: 0
int compareStrings(char* a, char* b);
int calls;
int touch(int r)
{
	calls++;
	return r;
}
int counter()
{
	int a[1] = {0};
	a[0]++;
	return a[0];
}
int v[2] = {5, 9};
int main()
{
	char c = -1;
	short s = -1;
	int n, arr[10];
	int* p;
	char* text = "Abc";
	n = c;
	printf("widen %d %d %d\n", c, s, n);
	n = touch(1) || touch(1);
	printf("both %d %d\n", calls, n + 1);
	p = v;
	n = *p++;
	printf("step %d %d\n", v[0], *p + n - 5);
	printf("static %d %d\n", counter(), counter());
	printf("sizeof %d %d\n", _sizeof(arr), _sizeof(double));
	n = 010;
	printf("octal %d\n", n);
	printf("texts %d %d\n", text == "aBC", text == "abd");
	return 0;
}
