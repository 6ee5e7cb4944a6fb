// The host functions of the corpus scripts, one definition for the script
// built by g++ and for the script compiled by the library (the test registers
// these addresses under their names). hostCount keeps a count across calls,
// so a call made twice shows; resetHostCount starts it again for each script.
#include "corpus_host.h"

int __stdcall hostScale(int n, double factor) { return static_cast<int>(n * factor); }

double hostMean(double a, double b, int weight) { return (a * weight + b) / (weight + 1); }

static int counted = 0;
int hostCount(int step) { return counted += step; }
void resetHostCount() { counted = 0; }

// An object of the host with a method table, as an interface reaches it.
namespace {
struct CalcTable {
  int(__stdcall* add)(void* self, int a, int b);
  double (*scale)(void* self, double f);
};
struct Calculator {
  const CalcTable* table;
  int base;
};
int __stdcall calculatorAdd(void* self, int a, int b) { return static_cast<Calculator*>(self)->base + a + b; }
double calculatorScale(void* self, double f) { return static_cast<Calculator*>(self)->base * f; }
const CalcTable calculatorTable = {calculatorAdd, calculatorScale};
Calculator calculator = {&calculatorTable, 0};
}  // namespace

void* hostCalculator(int base) {
  calculator.base = base;
  return &calculator;
}

// The engine's text comparison for == between texts: equal ignoring letter
// case over at most 256 characters.
int compareStrings(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (int i = 0; i < 256; ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
    if (x != y) return 0;
    if (!x) return 1;
  }
  return 1;
}
