// Series statistics and sorting. Each function checks its series through the
// framework and adds its own arithmetic over the newest n elements.
#include "scriptlib/indicators/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/checks.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

// Temporary buffer slots of this family.
constexpr int kModeSlot = 6;
constexpr int kWeightSlot = 10;

// The rise and fall sums of the last ProfitFactor computation.
double riseSum = 0.0, fallSum = 0.0;

// Divides by n, so callers limit n to at least 1 first.
double meanOf(const double* x, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += x[i];
  return sum / n;
}

// Sums the rises and falls between the newest n elements, newer element first:
// a fall (x[i-1] <= x[i]) adds to fallSum, a rise to riseSum.
bool sumMoves(const char* name, double* x, int n) {
  // Cleared before the check, so a rejected series leaves both sums at 0 instead of those of the
  // previous call.
  riseSum = fallSum = 0.0;
  if (!seriesInput(name, x)) return false;
  for (int i = 1; i < n; i++) {
    if (x[i - 1] <= x[i])
      fallSum += x[i] - x[i - 1];
    else
      riseSum += x[i - 1] - x[i];
  }
  return true;
}

// The check of the in-place transforms: x must be a series; on the checked
// bars its newest value and the given offset must also be numbers.
bool arrayInput(const char* name, const double* x, double offset = 0.0) {
  // The isSeries test comes first, so x[0] is read only through an accepted pointer; on unchecked
  // bars that test alone decides.
  const bool checked = isCheckedBar();
  if (isSeries(x) &&
      (!checked || (!engine::isInvalidNumber(x[0]) && !engine::isInvalidNumber(offset))))
    return true;
  if (checked) engine::reportInvalidParameter(name);
  return false;
}

}  // namespace

double Correlation(double* x, double* y, int n) {
  if (!seriesInput("Correlation", x) || !seriesInput("Correlation", y)) return 0.0;
  n = std::max(n, 1);
  const double mx = meanOf(x, n), my = meanOf(y, n);
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (int i = 0; i < n; i++) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  // The divisors of covariance and variances cancel, so plain sums suffice. A constant series, or
  // n = 1, makes the spread 0 and returns 0 instead of dividing by it.
  const double spread = std::sqrt(sxx * syy);
  return spread > 0 ? sxy / spread : 0.0;
}

double Covariance(double* x, double* y, int n) {
  if (!seriesInput("Covariance", x) || !seriesInput("Covariance", y)) return 0.0;
  // Two elements are the minimum because the sum is divided by n - 1.
  n = std::max(n, 2);
  const double mx = meanOf(x, n), my = meanOf(y, n);
  double sxy = 0.0;
  for (int i = 0; i < n; i++) sxy += (x[i] - mx) * (y[i] - my);
  return sxy / (n - 1);
}

void sortData(double* x, int n) {
  // The sign of n is dropped: unlike in sortIdx, a negative length does not select descending
  // order.
  if (seriesInput("Sort", x)) sortAscending(x, std::abs(n));
}

int* sortIdx(double* x, int n) { return seriesInput("SortIdx", x) ? sortIndexes(x, n) : nullptr; }

void sortRank(double* ranks, double* x, int n) {
  int* order = n >= 2 && isSeries(ranks) && isSeries(x) ? sortIndexes(x, n) : nullptr;
  if (!order) {
    engine::reportInvalidParameter("sortRank");
    return;
  }
  // order[p] is the index of the element at position p, so this inverts the sort. For 30, 10, 20
  // the order is 1, 2, 0 and the ranks become 1, 0, 0.5. Equal values still get different ranks.
  for (int p = 0; p < n; p++) ranks[order[p]] = static_cast<double>(p) / (n - 1);
}

double PercentRank(double* x, int n, double v) {
  if (!seriesInput("PercentRank", x) || n < 1) return 0.0;
  int below = 0;
  for (int i = 0; i < n; i++) below += x[i] <= v;
  return 100.0 * below / n;
}

double Percentile(double* x, int n, double p) {
  if (!seriesInput("Percentile", x) || n < 1) return 0.0;
  // Sorting happens in a copy, so the caller's series keeps its time order.
  double* sorted = valueWorkArray(n);
  if (!sorted) return 0.0;
  std::copy(x, x + n, sorted);
  sortAscending(sorted, n);
  // The product is truncated first and then divided as an integer: n = 10 and p = 50 give 450 /
  // 100 = 4. The clamp keeps k inside the window for p below 0 or above 100.
  const int k = std::clamp(static_cast<int>((n - 1) * p) / 100, 0, n - 1);
  return sortedValueAt(k, n);
}

double Median(double* x, int n) { return Percentile(x, n, 50); }

double Moment(double* x, int n, int k) {
  n = std::max(n, 2);
  engine::checkLookBack(n);
  if (!seriesInput("Moment", x)) return 0.0;
  // rMean is set for every k, so a caller asking for a higher moment also gets the mean.
  const double mean = g->rMean = meanOf(x, n);
  if (k < 2) return mean;
  double squares = 0.0, powers = 0.0;
  for (int i = 0; i < n; i++) {
    squares += (x[i] - mean) * (x[i] - mean);
    powers += std::pow(x[i] - mean, k);
  }
  const double variance = squares / (n - 1);
  if (k == 2) return variance;
  if (variance <= 0) return 0.0;
  // The denominator is (n - 1) times the standard deviation to the power k, with one variance
  // factor split off. The test above keeps a flat window from dividing by 0.
  return powers / ((n - 1) * variance * std::pow(variance, (k - 2) / 2.0));
}

double Spearman(double* x, int n) {
  n = std::clamp(n, 2, 256);
  engine::checkLookBack(n);
  if (!seriesInput("Spearman", x)) return 0.0;
  const int* order = sortIndexes(x, n);
  if (!order) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < n; k++) {
    // Elements run newest first, so a steadily rising series has order[k] = n - 1 - k and each d
    // is 0, giving 1. A falling series of 3 has d = 2, 0, -2, and 1 - 6 * 8 / (3 * 8) = -1.
    const double d = (n - 1 - k) - order[k];
    sum += d * d;
  }
  return 1 - 6 * sum / (n * (static_cast<double>(n) * n - 1));
}

// The histogram's most frequent level; on ties the highest level, as MaxIndex
// counts its offsets.
double Mode(double* x, int n, int steps) {
  if (!seriesInput("Mode", x) || steps <= 1 || n < 1) return 0.0;
  // MinMax delivers its results in rMin and rMax, so calling Mode overwrites both.
  MinMax(x, n);
  // The levels enclose steps - 1 intervals: a range of 10 to 20 with 6 levels has step 2, and 13
  // is counted at level 1, value 12. A flat window has step 0 and returns 0.
  const double lo = g->rMin, step = (g->rMax - lo) / (steps - 1);
  if (step == 0) return 0.0;
  auto* counts = static_cast<double*>(engine::tempBuffer(uint64_t(steps) * sizeof(double), kModeSlot));
  if (!counts) return 0.0;
  std::fill(counts, counts + steps, 0.0);
  for (int i = 0; i < n; i++) counts[std::clamp(static_cast<int>((x[i] - lo) / step), 0, steps - 1)]++;
  int best = 0;
  for (int s = 1; s < steps; s++)
    if (counts[s] >= counts[best]) best = s;
  return best * step + lo;
}

double ShannonEntropy(double* x, int n, int patternSize) {
  // The subtraction keeps the comparisons below, which reach x[j + i + 1], inside the newest n
  // elements.
  const int patterns = n - patternSize - 1;
  if (!seriesInput("ShannonEntropy", x) || patterns < 1) return 0.0;
  int counts[256] = {};
  for (int j = 0; j < patterns; j++) {
    unsigned pattern = 0;
    // Stopping at 8 bits keeps the pattern below 256, the size of the counter array.
    for (int i = 0; i < patternSize && i < 8; i++)
      if (x[j + i] > x[j + i + 1]) pattern |= 1u << i;
    counts[pattern]++;
  }
  double entropy = 0.0;
  for (int c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / patterns;
    // Dividing by the natural logarithm of 2 converts to bits: two equally frequent patterns give
    // 1.
    entropy -= p * std::log(p) / 0.69315;
  }
  return entropy;
}

double ShannonGain(double* x, int n) {
  n = n >= 3 ? n : 2;
  // n returns need n + 1 elements, as the loop reads up to x[n].
  engine::checkLookBack(n + 1);
  if (!seriesInput("ShannonGain", x)) return 0.0;
  double sum = 0.0, squares = 0.0;
  for (int i = 1; i <= n; i++) {
    // An unchanged price or a zero older value counts as a tiny gain. This avoids dividing by zero
    // and keeps s above 0 for a flat series, which the next step divides by.
    const double gain = x[i] != 0 && x[i - 1] != x[i] ? std::log(x[i - 1] / x[i]) : 1e-7;
    sum += gain;
    squares += gain * gain;
  }
  const double s = std::sqrt(squares / n);
  // The mean return over its root mean square lies in -1..1 and is mapped to a weight in 0..1.
  // Returns of 0.1 and -0.1 give w = 0.5, and the result is half of log(1.1) + log(0.9), about
  // -0.005.
  const double w = (sum / n / s + 1) / 2;
  return w * std::log(1 + s) + (1 - w) * std::log(1 - s);
}

double ProfitFactor(double* x, int n) {
  if (!sumMoves("ProfitFactor", x, n)) return 0.0;
  // The 10 lies above the 9.999 limit below, so a window without falls stays distinguishable from
  // a very large ratio.
  if (fallSum == 0) return riseSum == 0 ? 1.0 : 10.0;
  return std::clamp(riseSum / fallSum, 0.0, 9.999);
}

double SumUp(double* x, int n) { return sumMoves("SumUp", x, n) ? riseSum : 0.0; }

double SumDn(double* x, int n) { return sumMoves("SumDn", x, n) ? -fallSum : 0.0; }

int NumUp(double* x, int n, double threshold) {
  engine::checkLookBack(n);
  if (!seriesInput("NumUp", x)) return 0;
  int count = 0;
  // n elements have only n - 1 steps between them, so the oldest one is used just for comparison.
  for (int i = 0; i < n - 1; i++) count += x[i] > x[i + 1] + threshold;
  return count;
}

int NumDn(double* x, int n, double threshold) {
  engine::checkLookBack(n);
  if (!seriesInput("NumDn", x)) return 0;
  int count = 0;
  for (int i = 0; i < n - 1; i++) count += x[i] < x[i + 1] - threshold;
  return count;
}

int NumRiseFall(double* x, int n) {
  engine::checkLookBack(n);
  if (!seriesInput("NumRiseFall", x)) return 0;
  int rises = 0, falls = 0;
  while (rises < n - 1 && x[rises + 1] < x[rises]) rises++;
  while (falls < n - 1 && x[falls + 1] > x[falls]) falls++;
  // At most one count is above 0, since the newest step cannot both rise and fall. The elements 5,
  // 4, 3, 7 give 2; an equal newest pair gives 0.
  return rises - falls;
}

int NumInRange(double* lo, double* hi, double min, double max, int n) {
  if (!seriesInput("NumInRange", lo) || !seriesInput("NumInRange", hi)) return 0;
  int count = 0;
  for (int i = 0; i < n; i++) count += lo[i] >= min && hi[i] <= max;
  return count;
}

int findIdx(double* x, int n, double v) {
  if (!seriesInput("findIdx", x)) return -1;
  int best = -1;
  for (int i = 0; i < n; i++)
    if (x[i] <= v && (best < 0 || x[i] > x[best])) best = i;
  return best;
}

double* filter(double* x, int n, double* kernel) {
  const bool hasKernel = isSeries(kernel);
  // A missing kernel is passed on as a null series, so the one check reports both cases and
  // kernel[5] is read only from a present kernel.
  if (!arrayInput("filter", hasKernel ? x : nullptr, hasKernel ? kernel[5] : 0.0)) return nullptr;
  // In place: the two originals behind element i are kept aside; the ends of
  // the window repeat the first and the last element.
  double back2 = x[0], back1 = x[0];
  for (int i = 0; i < n; i++) {
    const double here = x[i];
    const double ahead1 = x[std::min(i + 1, n - 1)], ahead2 = x[std::min(i + 2, n - 1)];
    x[i] = kernel[5] + kernel[0] * back2 + kernel[1] * back1 + kernel[2] * here +
           kernel[3] * ahead1 + kernel[4] * ahead2;
    // Later elements need the values from before filtering, and x[i] is already overwritten, so
    // the originals move along here, back2 before back1.
    back2 = back1;
    back1 = here;
  }
  return x;
}

double* renorm(double* x, int n, double sum) {
  if (!arrayInput("renorm", x)) return nullptr;
  double total = 0.0;
  for (int i = 0; i < n; i++) total += x[i];
  // A zero total cannot be scaled to any other sum, so the elements stay as they are.
  if (total == 0) return x;
  for (int i = 0; i < n; i++) x[i] *= sum / total;
  return x;
}

double VWAV(double* x, double* weights, int n) {
  if (!isSeries(x) || !isSeries(weights) || n < 1) return 0.0;
  auto* w = static_cast<double*>(engine::tempBuffer(uint64_t(n) * sizeof(double), kWeightSlot));
  if (!w) return 0.0;
  // renorm writes in place, so it works on a copy and the caller's weights survive. Weights 1 and
  // 3 become 0.25 and 0.75; weights summing to 0 are applied unscaled.
  std::copy(weights, weights + n, w);
  if (!renorm(w, n, 1.0)) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += x[i] * w[i];
  return sum;
}

}  // namespace scriptlib
