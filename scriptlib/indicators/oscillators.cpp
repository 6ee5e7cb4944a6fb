// Oscillators and market-state measures of the library's own.
#include "scriptlib/indicators/oscillators.h"

#include <cmath>

#include "engine/core/lookback.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

double ER(double* x, int period) {
  const int n = periodOr(period, 10);
  engine::checkLookBack(n);
  if (!seriesInput("ER", x) || n < 1) return 0.0;
  double path = 0.0;
  for (int i = 0; i < n; i++) path += std::fabs(x[i] - x[i + 1]);
  return path != 0.0 ? std::fabs(x[0] - x[n]) / path : 0.0;
}

}  // namespace scriptlib
