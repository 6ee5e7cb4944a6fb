// Exceedance counts and the chance formula of `verify` and `CBI`.
#include "scriptlib/math/stat_helpers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/distributions.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

// ln(n!) by summing logarithms; 0 below 2.
double lnFactorial(int n) {
  double sum = 0;
  for (int i = 2; i <= n; i++) sum += std::log(static_cast<double>(i));
  return sum;
}

// How many of the differences x[i] - x[i + d], i = 0 .. |length| - d, are at
// or below -|t|; negated differences for a negative length. The last one
// reads x[|length|]: the series holds |length| + 1 values.
int exceedances(const double* x, int length, double t, int d) {
  const int n = std::abs(length);
  const double limit = -std::fabs(t);
  int k = 0;
  for (int i = 0; i + d <= n; i++) {
    const double difference = length < 0 ? x[i + d] - x[i] : x[i] - x[i + d];
    if (difference <= limit) k++;
  }
  return k;
}

// The sizes of one test; false for bad input.
struct Window {
  int n = 0;  // differences
  int m = 0;  // window positions
};

bool window(double* data, int length, int dist1, int dist2, Window* w) {
  if (!isSeries(data) || dist1 < 1 || length == INT32_MIN) return false;
  const int d2 = dist2 ? dist2 : dist1;
  w->n = std::abs(length) + 1 - dist1;
  w->m = d2 - dist1 + 1;
  return w->m >= 1 && w->n > w->m;
}

// 100 x (1 - C(n - k, m) / C(n, m)); 0 when that is not above 0.
double chance(const Window& w, int k) {
  double p;
  if (w.m > 1)
    p = w.n - k < w.m ? 1.0  // every choice of m positions meets an exceedance
                      : 1 - std::exp(lnFactorial(w.n - w.m) + lnFactorial(w.n - k) - lnFactorial(w.n) -
                                     lnFactorial(w.n - k - w.m));
  else
    p = static_cast<double>(k) / w.n;
  return p > 0 ? 100 * p : 0.0;
}

}  // namespace

double verify(double* Data, int Length, double Threshold, int Dist1, int Dist2) {
  Window w;
  if (!window(Data, Length, Dist1, Dist2, &w)) return 0;
  return chance(w, exceedances(Data, Length, Threshold, Dist1));
}

double CBI(double* Data, int Length, int Runs, double Threshold, int Dist1, int Dist2) {
  Window w;
  if (!window(Data, Length, Dist1, Dist2, &w)) return 0;
  int k = exceedances(Data, Length, Threshold, Dist1);
  if (Runs > 1) {
    const int n = std::abs(Length) + 1;  // the values the count reads
    auto* shuffled = static_cast<double*>(engine::allocMemory(static_cast<uint64_t>(n) * sizeof(double), "TMP"));
    if (!shuffled) return 0;
    double total = k;
    for (int r = 1; r < Runs; r++) {
      randomize(32, shuffled, Data, n);
      total += exceedances(shuffled, Length, Threshold, Dist1);
    }
    engine::freeMemory(shuffled);
    const double step = g->RoundStep;  // roundto would make 1 the script's rounding step
    k = static_cast<int>(roundto(total / Runs, 1));
    g->RoundStep = step;
  }
  return chance(w, k);
}

}  // namespace scriptlib
