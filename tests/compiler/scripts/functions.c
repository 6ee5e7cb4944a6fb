// Script functions in both calling conventions, recursion, prototypes before
// definitions, argument conversions, overloads, a local function pointer,
// host functions in both conventions, the variadic printf, a static local
// that keeps its value from call to call, a function of 40
// parameters and a global function pointer.
// expect: fib 55 fact 3628800
// expect: stdcall 21 cdecl 2.500
// expect: convert 7 3.750 4
// expect: overloads 20 2.500
// expect: pointer 12 35
// expect: host 15 7.000 3 5
// expect: static 1 2 3
// expect: many 106 global 5
// returns: 103
int __stdcall weighted(int a, int b, double w);
double average(double a, double b);
int fib(int n)
{
	if (n < 2) return n;
	return fib(n - 1) + fib(n - 2);
}
double fact(int n)
{
	if (n <= 1) return 1;
	return n * fact(n - 1);
}
int twice(int n) { return n * 2; }
double twice(double x) { return x * 2; }
int add(int a, int b) { return a + b; }
int mul(int a, int b) { return a * b; }
int truncated(double x) { return x; }
void nothing(int n) { if (n) return; n = 1; }
int many(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10, int p11, int p12, int p13, int p14, int p15, int p16, int p17, int p18, int p19, int p20, int p21, int p22, int p23, int p24, int p25, int p26, int p27, int p28, int p29, int p30, int p31, int p32, int p33, int p34, int p35, int p36, int p37, int p38, int p39)
{
	return p0 + p31 + p32 + p39;
}
int (*globalOp)(int, int);
int ticks()
{
	static int count = 0;
	count++;
	return count;
}
int main()
{
	int (*op)(int, int);
	int n;
	printf("fib %d fact %.0f\n", fib(10), fact(10));
	printf("stdcall %d cdecl %.3f\n", weighted(3, 4, 3), average(2, 3));
	printf("convert %d %.3f %d\n", truncated(7.9), average(3, 4.5), weighted(1, 2, 1.5));
	printf("overloads %d %.3f\n", twice(10), twice(1.25));
	op = add;
	n = op(5, 7);
	op = mul;
	printf("pointer %d %d\n", n, op(5, 7));
	nothing(1);
	n = hostCount(3);
	printf("host %d %.3f %d %d\n", hostScale(6, 2.5), hostMean(9, 1, 3), n, hostCount(2));
	n = ticks();
	printf("static %d", n);
	n = ticks();
	printf(" %d", n);
	n = ticks();
	printf(" %d\n", n);
	globalOp = add;
	printf("many %d global %d\n", many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40), globalOp(2, 3));
	return fib(10) + twice(24);
}
int __stdcall weighted(int a, int b, double w)
{
	return a * w + b * w;
}
double average(double a, double b)
{
	return (a + b) / 2;
}
