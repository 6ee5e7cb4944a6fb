// A statement without its semicolon; the parser notices at the next token.
function run()
{
	int a = 1
	int b = 2;
	printf("%d", a + b);
}
