// Fuzzy comparisons, tests and operators over FuzzyRange and FuzzyLevel.
#include "scriptlib/indicators/fuzzy.h"

#include <algorithm>
#include <cmath>

#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

double unit(double x) { return std::clamp(x, 0.0, 1.0); }

}  // namespace

// With a FuzzyRange of 4, x = 9 and y = 10 give (2 + 1) / 4 = 0.75, and equal values give 0.5.
double belowF(double x, double y) {
  const double r = g->FuzzyRange, d = y - x;
  if (d > r / 2) return 1.0;
  if (d < -r / 2) return 0.0;
  // Only equal values get here with a range of 0; they count as not below, and the division by 0
  // is avoided.
  if (r == 0) return 0.0;
  return (r / 2 + d) / r;
}

double aboveF(double x, double y) { return belowF(y, x); }

// Equal values are fully equal, also with a FuzzyRange of 0.
double equalF(double x, double y) {
  const double r = g->FuzzyRange, d = std::fabs(x - y);
  // With a range of 0 any difference ends here, so the next line sees only equal values.
  if (d > r) return 0.0;
  return r == 0 ? 1.0 : (r - d) / r;
}

double risingF(double* a) { return seriesInput("risingF", a) ? aboveF(a[0], a[1]) : 0.0; }

double fallingF(double* a) { return seriesInput("fallingF", a) ? belowF(a[0], a[1]) : 0.0; }

double peakF(double* a) {
  // The weaker of the two comparisons decides, as in the valley and crossing tests below.
  return seriesInput("peakF", a) ? andF(aboveF(a[1], a[0]), belowF(a[2], a[1])) : 0.0;
}

double valleyF(double* a) {
  return seriesInput("valleyF", a) ? andF(belowF(a[1], a[0]), aboveF(a[2], a[1])) : 0.0;
}

double crossOverF(double* a, double* b) {
  // Both series are checked before either is read.
  if (!seriesInput("crossOverF", a) || !seriesInput("crossOverF", b)) return 0.0;
  return andF(belowF(a[1], b[1]), aboveF(a[0], b[0]));
}

double crossOverF(double* a, double v) {
  return seriesInput("crossOverF", a) ? andF(belowF(a[1], v), aboveF(a[0], v)) : 0.0;
}

double crossUnderF(double* a, double* b) {
  if (!seriesInput("crossUnderF", a) || !seriesInput("crossUnderF", b)) return 0.0;
  return andF(aboveF(a[1], b[1]), belowF(a[0], b[0]));
}

double crossUnderF(double* a, double v) {
  return seriesInput("crossUnderF", a) ? andF(aboveF(a[1], v), belowF(a[0], v)) : 0.0;
}

double andF(double x, double y) { return unit(std::min(x, y)); }
double orF(double x, double y) { return unit(std::max(x, y)); }
double notF(double x) { return 1 - unit(x); }

double betweenF(double x, double lo, double hi) {
  const double above = aboveF(x, lo), below = belowF(x, hi);
  // For a wrapped range such as 22 to 6, the value 23 is above lo but not below hi, so one
  // condition has to suffice.
  return lo <= hi ? andF(above, below) : orF(above, below);
}

int fuzzy(double x) { return x > g->FuzzyLevel ? 1 : 0; }

// FuzzyLevel plays no part here: any distance below FuzzyRange counts as equal, so 10 and 13 match
// at a range of 4.
int eq(double x, double y) { return equalF(x, y) > 0 ? 1 : 0; }

}  // namespace scriptlib
