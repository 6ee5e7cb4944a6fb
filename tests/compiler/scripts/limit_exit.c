// Not C: the exit statement compiles, but code generation has nothing for it,
// so the script never loads.
// fails: Syntax error: Wrong type EXIT:::
int main()
{
	exit;
	return 0;
}
