// Not C: an interface reaches its methods through its method table, and a
// structure member declared as a function is a function pointer.
typedef struct CalcTable {
	long __stdcall Add(void* self, long a, long b);
	double Scale(void* self, double f);
} CalcTable;
interface ICalc { CalcTable* lpVtbl; };
struct Handlers { long count; long __stdcall onTick(long n); };
int main()
{
	struct ICalc* calc;
	struct ICalc* calcs[2];
	struct Handlers h;
	CalcTable* table;
	double d;
	table = calc->lpVtbl;
	d = calcs[1]->Scale(2);
	h.count = h.onTick(h.count);
	return calc->Add(1, 2);
}
