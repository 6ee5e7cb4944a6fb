// Plain C: built with g++ -m32, main returns 1.
struct Point { int x, *px; double m[2][3]; };
typedef struct { char name[8]; struct Point at; } Label;
struct Point origin;
int main()
{
	Label labels[2], *first;
	struct Point *where = &origin;
	first = &labels[1];
	return first != 0;
}
