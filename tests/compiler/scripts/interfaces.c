// Not C: an interface from the host, called through its method table; a
// method table reached as an ordinary member; and a structure member declared
// as a function, set to a script function and called through.
// expect: add 123 scale 25.00
// expect: table 103 member 42
// returns: 23
typedef struct CalcTable {
	long __stdcall Add(void* self, long a, long b);
	double Scale(void* self, double f);
} CalcTable;
interface ICalc { CalcTable* lpVtbl; };
struct Handlers { long count; long onTick(long n); };
struct ICalc* hostCalculator(int base);
long twice(long n) { return n * 2; }
int main()
{
	struct ICalc* calc = hostCalculator(100);
	CalcTable* table;
	struct Handlers h;
	long n;
	n = calc->Add(20, 3);
	printf("add %d scale %.2f\n", n, calc->Scale(0.25));
	table = calc->lpVtbl;
	h.onTick = twice;
	h.count = h.onTick(21);
	printf("table %d member %d\n", table->Add(calc, 1, 2), h.count);
	return n - 100;
}
