// Uses the conditional operator, which the language lacks.
function run()
{
	int a = 1;
	int b = a > 0 ? 1 : 2;
}
