// Passes a structure by value.
struct P { int x; };
int getX(struct P p) { return p.x; }

function run()
{
	struct P a;
	a.x = 5;
	getX(a);
}
