// Assigns a whole structure.
struct P { int x; int y; } a, b;

function run()
{
	b = a;
}
