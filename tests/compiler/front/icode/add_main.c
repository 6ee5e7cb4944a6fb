/* Adds two numbers through a call, so main returns 3. */
int g;
int add(int a, int b)
{
	int s;
	s = a + b;
	return s;
}
int main()
{
	return add(1, 2);
}
