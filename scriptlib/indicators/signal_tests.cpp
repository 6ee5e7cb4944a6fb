// Crisp signal tests and scalar functions.
#include "scriptlib/indicators/signal_tests.h"

#include <cmath>

#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

// Stores the strength of a test and passes its result on.
int withMomentum(bool result, double momentum) {
  // The strength is stored whether or not the test holds, so rMomentum after a 0 result still
  // carries the value computed from the current elements.
  g->rMomentum = momentum;
  return result ? 1 : 0;
}

// The check of a test's series: false (and rMomentum 0) for a plain number.
bool input(const char* name, double* a) {
  if (seriesInput(name, a)) return true;
  g->rMomentum = 0;
  return false;
}

}  // namespace

int crossOver(double* a, double* b) {
  if (!input("crossOver", a) || !input("crossOver", b)) return 0;
  // With a = 11, 9 and b = 10, 10 (newest first) the strength is (10 - 9) / 11 * 100 + 1, about
  // 10.09. An older element equal to b is no cross, as both comparisons are strict.
  return withMomentum(a[0] > b[0] && a[1] < b[1], (b[1] - a[1]) / a[0] * 100 + (a[0] - b[0]));
}

int crossOver(double* a, double v) {
  if (!input("crossOver", a)) return 0;
  return withMomentum(a[0] > v && a[1] < v, (a[0] - a[1]) / a[0] * 100);
}

int crossUnder(double* a, double* b) {
  if (!input("crossUnder", a) || !input("crossUnder", b)) return 0;
  return withMomentum(a[0] < b[0] && a[1] > b[1], (a[1] - b[1]) / a[0] * 100 + (b[0] - a[0]));
}

int crossUnder(double* a, double v) {
  if (!input("crossUnder", a)) return 0;
  return withMomentum(a[0] < v && a[1] > v, (a[1] - a[0]) / a[0] * 100);
}

int touch(double* a, double* b) {
  // Equality returns 1 without computing a strength, so rMomentum is cleared first; otherwise the
  // value of an earlier test would remain. The crossing tests overwrite it on the other paths.
  g->rMomentum = 0;
  if (!input("touch", a) || !input("touch", b)) return 0;
  if (a[0] > b[0]) return crossOver(a, b);
  if (a[0] == b[0]) return 1;
  return crossUnder(a, b);
}

int touch(double* a, double v) {
  g->rMomentum = 0;
  if (!input("touch", a)) return 0;
  if (a[0] > v) return crossOver(a, v);
  if (a[0] == v) return 1;
  return crossUnder(a, v);
}

int rising(double* a) {
  if (!input("rising", a)) return 0;
  return withMomentum(a[0] > a[1], (a[0] - a[1]) / a[0] * 100);
}

int falling(double* a) {
  if (!input("falling", a)) return 0;
  return withMomentum(a[0] < a[1], (a[1] - a[0]) / a[0] * 100);
}

int peak(double* a) {
  if (!input("peak", a)) return 0;
  // The smaller of the two drops around a[1] is the strength: 10, 12, 11 gives min(2, 1) / 10 *
  // 100 = 10. A peak shows one bar late, since a[0] must already be lower.
  return withMomentum(a[1] > a[2] && a[1] > a[0], min(a[1] - a[0], a[1] - a[2]) / a[0] * 100);
}

int valley(double* a) {
  if (!input("valley", a)) return 0;
  return withMomentum(a[1] < a[2] && a[1] < a[0], min(a[0] - a[1], a[2] - a[1]) / a[0] * 100);
}

double concave(double* a) {
  // Uses the framework check directly, so rMomentum keeps its value here, unlike in the tests
  // above.
  if (!seriesInput("concave", a)) return 0.0;
  return (a[0] - 2 * a[1] + a[2]) * 50 / a[1];
}

double max(double a, double b) { return a > b ? a : b; }
int max(int a, int b) { return a > b ? a : b; }
double min(double a, double b) { return a < b ? a : b; }
int min(int a, int b) { return a < b ? a : b; }
double sign(double a) { return a > 0 ? 1.0 : a < 0 ? -1.0 : 0.0; }
int sign(int a) { return (a > 0) - (a < 0); }
double abs(double a) { return std::fabs(a); }
int abs(int a) { return a < 0 ? -a : a; }
double ifelse(int c, double a, double b) { return c ? a : b; }
int ifelse(int c, double a, int b) { return c ? static_cast<int>(a) : b; }
int ifelse(int c, int a, int b) { return c ? a : b; }
double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }
int clamp(int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; }
int between(double x, double lo, double hi) {
  // A range of 22 to 4 wraps: 23 and 3 are inside, 12 is not.
  return lo <= hi ? (lo <= x && x <= hi) : (x >= lo || x <= hi);
}
int between(int x, int lo, int hi) { return lo <= hi ? (lo <= x && x <= hi) : (x >= lo || x <= hi); }

double modf(double x, double* ip) {
  // std::modf needs a target even when ip is null. Both parts carry the sign of x: -2.5 gives -0.5
  // and -2.
  double whole;
  const double fraction = std::modf(x, &whole);
  if (ip) *ip = whole;
  return fraction;
}

double xtest(double x) { return x + 7; }

}  // namespace scriptlib
