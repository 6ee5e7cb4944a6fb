// A header with a syntax error on line 4.
int helper(int a)
{
	return a +* 2;
}
