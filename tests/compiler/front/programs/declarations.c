// Plain C: built with g++ -m32, main returns 24.
typedef int count_t;
typedef double *dptr;
count_t total = 3 * 4;
double rate = -0.5;
int counter()
{
	static int calls = 10;
	calls = calls + 1;
	return calls;
}
int main()
{
	count_t *pc, c = 2;
	double v = 4, w;
	dptr pv = &v;
	pc = &c;
	*pc = *pc + total;
	counter();
	w = *pv * rate;
	return c + counter() + w;
}
