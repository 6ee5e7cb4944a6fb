// Not C as the compiler takes it: a structure is never assigned whole (its
// members are), so the script never loads.
// fails: Syntax error: struct assignment: copy a struct with memcpy or member by member
struct Point { int x; int y; };
int main()
{
	struct Point a, b;
	b.x = 1;
	a = b;
	return a.x;
}
