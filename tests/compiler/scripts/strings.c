// Strings: literals with escapes and semicolons, character arrays filled by
// the run-time's string functions, characters read and written one by one,
// and texts formatted by printf.
// expect: hello; world
// expect: tab[	] quote["] backslash[\]
// expect: len 5 copy abc+def cmp 0 1
// expect: upper ABC
// expect: chars 104 111 5
// returns: 11
int countChar(char* text, char c)
{
	int i, n = 0;
	for (i = 0; text[i]; i++)
		if (text[i] == c) n++;
	return n;
}
int main()
{
	char buffer[32];
	char* greeting = "hello; world";
	int i;
	printf("%s\n", greeting);
	printf("tab[\t] quote[\"] backslash[\\]\n");
	strcpy(buffer, "abc");
	strcat(buffer, "+def");
	printf("len %d copy %s cmp %d %d\n", strlen("hello"), buffer, strcmp(buffer, "abc+def"),
		strcmp("b", "a") > 0);
	strcpy(buffer, "abc");
	for (i = 0; buffer[i]; i++) buffer[i] = buffer[i] - 32;
	printf("upper %s\n", buffer);
	printf("chars %d %d %d\n", greeting[0], greeting[4], countChar("a;b;c;d;e;f", ';'));
	return strlen(greeting) - 1;
}
