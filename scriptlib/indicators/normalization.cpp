// The normalising transforms. The value forms keep their history in an
// internal series of LookBack elements; windows longer than that are cut to it.
#include "scriptlib/indicators/normalization.h"

#include <algorithm>
#include <cmath>

#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/distributions.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/statistics.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

// The interquartile spread of a value through the normal distribution:
// cdf(factor x value / (q3 - q1)) mapped to -100..+100, 0 when q1 = q3.
double quartileScaled(double value, double factor, double q1, double q3) {
  return q1 == q3 ? 0.0 : cdf(factor * value / (q3 - q1)) * 200 - 100;
}

}  // namespace

double Fisher(double* x) {
  if (!seriesInput("Fisher", x)) return 0.0;
  const double v = std::clamp(x[0], -0.998, 0.998);
  return 0.5 * std::log((1 + v) / (1 - v));
}

double FisherInv(double* x) {
  if (!seriesInput("FisherInv", x)) return 0.0;
  const double e = std::exp(2 * x[0]);
  return (e - 1) / (e + 1);
}

double FisherN(double* x, int n) {
  if (!seriesInput("FisherN", x)) return 0.0;
  double* v = engine::series(x[0], 2);
  double* f = engine::series(x[0], 2);
  if (!v || !f) return 0.0;
  v[0] = 0.33 * Normalize(x, n) + 0.67 * v[1];
  return f[0] = Fisher(v) + 0.5 * f[1];
}

double Normalize(double* x, int n) {
  n = std::max(n, 2);
  if (!seriesInput("Normalize", x)) return 0.0;
  const double lo = MinVal(x, n), hi = MaxVal(x, n);
  return lo == hi ? 0.0 : 2 * (x[0] - lo) / (hi - lo) - 1;
}

double normalize(double value, int n) {
  double* s = engine::series(value, 0);
  if (!s) return 0.0;
  const int w = seriesWindow(std::max(n, 1));
  const auto range = std::minmax_element(s, s + w);
  const double lo = *range.first, hi = *range.second;
  return lo == hi ? 0.0 : (value - lo) * 200 / (hi - lo) - 100;
}

double center(double value, int n) {
  engine::checkLookBack(n);
  double* s = engine::series(value, 0);
  return s ? value - Median(s, seriesWindow(n)) : 0.0;
}

double compress(double value, int n) {
  engine::checkLookBack(n);
  double* s = engine::series(value, 0);
  if (!s) return 0.0;
  const int w = seriesWindow(n);
  const double q1 = Percentile(s, w, 25);  // leaves the sorted window behind
  return quartileScaled(value, 0.25, q1, sortedValueAt(75 * w / 100, w));
}

double scale(double value, int n) {
  const double centred = center(value, n);  // leaves the sorted window behind
  const int w = seriesWindow(n);
  return quartileScaled(centred, 0.5, sortedValueAt(25 * w / 100, w), sortedValueAt(75 * w / 100, w));
}

double zscore(double value, int n) {
  engine::checkLookBack(n);
  double* s = engine::series(value, 0);
  if (!s) return 0.0;
  const double variance = Moment(s, seriesWindow(n), 2);
  return variance <= 0 ? value : (value - g->rMean) / std::sqrt(variance);
}

double diff(double value) {
  double* s = engine::series(value, 2);
  return s ? s[0] - s[1] : 0.0;
}

}  // namespace scriptlib
