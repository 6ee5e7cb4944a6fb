// The discrete Fréchet distance between a pattern curve and a series. The
// coupling distance c(i, j) of pattern point i and series point j is
// max(d(i, j), min(c(i-1, j), c(i, j-1), c(i-1, j-1))), with the first row and
// column as running maxima; it is filled row by row, keeping two rows.
#include "scriptlib/math/pattern_distance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

namespace {

// The Fréchet state.
struct FrechetState {
  int patternLength = 0;
  double patternMin = 0, patternMax = 0;
  int seriesLength = 0;
  double seriesMin = 0;
  double patternStep = 0, seriesStep = 0, patternScale = 0, seriesScale = 0;
  bool inverted = false;
  double* table = nullptr;  // two rows of seriesLength couplings
  int tableSize = 0;        // doubles
  ~FrechetState() { engine::freeMemory(table); }
};
FrechetState fs;

// Scans the pattern: its length up to the first value that is not positive
// (overwritten with -1), its minimum and maximum.
void scanPattern(double* pattern) {
  int n = 0;
  double lo = FLT_MAX, hi = FLT_MIN;
  while (pattern[n] > 0) {
    lo = std::min(lo, pattern[n]);
    hi = std::max(hi, pattern[n]);
    n++;
  }
  pattern[n] = -1;
  fs.patternLength = n;
  fs.patternMin = lo;
  fs.patternMax = hi;
}

// Two rows of m doubles; false when memory is refused.
bool reserveTable(int m) {
  if (2 * m <= fs.tableSize) return true;
  auto* bigger = static_cast<double*>(engine::allocMemory(2 * static_cast<uint64_t>(m) * sizeof(double), "TMP"));
  if (!bigger) return false;
  engine::freeMemory(fs.table);
  fs.table = bigger;
  fs.tableSize = 2 * m;
  return true;
}

}  // namespace

double frechet(double* Data, int TimePeriod, double Factor, double* Pattern) {
  if (!isSeries(Pattern)) return -1;
  scanPattern(Pattern);
  const int n = fs.patternLength;
  const int m = std::max(TimePeriod ? TimePeriod : n, 3);
  if (engine::isSetupCall()) engine::requireLookBack(m * frameBars(), "");
  if (n < 2 || Factor == 0 || !std::isfinite(Factor) || !seriesInput("frechet", Data)) return -1;
  fs.seriesLength = m;
  fs.inverted = Factor < 0;
  fs.seriesMin = *std::min_element(Data, Data + m);
  const double range = std::max(fs.patternMax - fs.patternMin, 1.0);
  fs.patternStep = 1.0 / (n - 1);
  fs.seriesStep = 1.0 / (m - 1);
  fs.patternScale = 1.0 / range;
  fs.seriesScale = 1.0 / std::fabs(Factor);
  if (!reserveTable(m)) return -1;

  // Pattern point i is element n - 1 - i (the pattern runs oldest first, the
  // series newest first).
  auto distance = [&](int i, int j) {
    const double value = Pattern[n - 1 - i];
    const double q = fs.inverted ? fs.patternMax - value : value - fs.patternMin;
    const double dy = (Data[j] - fs.seriesMin) * fs.seriesScale - q * fs.patternScale;
    const double dx = j * fs.seriesStep - i * fs.patternStep;
    return std::sqrt(dy * dy + dx * dx);
  };
  double* previous = fs.table;
  double* current = fs.table + m;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < m; j++) {
      const double d = distance(i, j);
      double reach;
      if (i == 0)
        reach = j == 0 ? d : current[j - 1];
      else if (j == 0)
        reach = previous[0];
      else
        reach = std::min({previous[j], current[j - 1], previous[j - 1]});
      current[j] = std::max(d, reach);
    }
    std::swap(previous, current);
  }
  const double result = previous[m - 1];
  return result == 0 ? 100.0 : 10.0 / result;
}

}  // namespace scriptlib
