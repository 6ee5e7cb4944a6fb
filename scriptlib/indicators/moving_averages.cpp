// The library's own averages and smoothers: each checks its series through
// the framework and adds its own arithmetic.
#include "scriptlib/indicators/moving_averages.h"

#include <cmath>

#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/oscillators.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

// The Gaussian kernel of width n centred on element c of x.
double gaussKernel(const double* x, int c, int n) {
  // The half-width h makes the kernel 2h + 1 elements wide, x[c - h] to x[c + h]: n = 3 gives 3
  // elements, n = 4 and n = 5 both give 5.
  const int h = (n > 3 ? n : 3) / 2;
  const double sigma = (h + 1) * 0.25;
  // A fixed norm replaces the sum of the weights, so they add up to about 1 only: for n = 5, sigma
  // is 0.75 and the raw weights 1.8793 are divided by 1.8796.
  const double norm = sigma * 2.5066283 * 0.9998;
  double sum = 0.0;
  for (int k = -h; k <= h; k++) sum += std::exp(-k * k / (2 * sigma * sigma)) / norm * x[c + k];
  return sum;
}

}  // namespace

double EMA(double* x, double alpha) {
  if (alpha > 1) return EMA(x, static_cast<int>(alpha));
  if (!seriesInput("EMA", x)) return 0.0;
  double* y = engine::series(x[0], 2);
  if (!y) return 0.0;
  setIndicatorResult(x, 0);
  // Storing the result in y[0] makes it y[1] on the next bar. With alpha 0.25, x[0] = 8 and y[1] =
  // 4 the value is 5.
  return y[0] = alpha * x[0] + (1 - alpha) * y[1];
}

double ZMA(double* x, int period) {
  if (!seriesInput("ZMA", x)) return 0.0;
  const int n = period < 2 ? 1 : period;
  // Period 9 gives a = 0.2. As a never exceeds 1, the EMA call below takes the recursive form,
  // which keeps a series of its own.
  const double a = 2.0 / (n + 1);
  double* y = engine::series(x[0], 2);
  if (!y) return 0.0;
  const double e = g->ZmaEma = EMA(x, a);
  const double error = x[0] - y[1];
  double bestGain = 0.0;
  // A trial must beat the least error strictly, so the lowest of equally good gains wins; the gain
  // stays 0 if no trial comes within 1e6.
  g->ZmaLeastError = 1e6;
  // The gain steps -5.0, -4.9, ... 4.9, counted so that no rounding adds a step.
  for (int i = 0; -5.0 + 0.1 * i < 5.0; i++) {
    const double gain = -5.0 + 0.1 * i;
    const double trial = a * (e + gain * error) + (1 - a) * y[1];
    if (std::fabs(x[0] - trial) < g->ZmaLeastError) {
      g->ZmaLeastError = std::fabs(x[0] - trial);
      bestGain = gain;
    }
  }
  // EMA has set TimePeriod to 0, so the result fields are written after it.
  setIndicatorResult(x, n);
  return y[0] = a * (e + bestGain * error) + (1 - a) * y[1];
}

double HMA(double* x, int period) {
  if (!seriesInput("HMA", x)) return 0.0;
  // Both lengths are rounded to the nearest integer: period 9 gives s = 3 and h = 5.
  const int s = static_cast<int>(std::sqrt(period) + 0.5);
  const int h = static_cast<int>(0.5 + period / 2.0);
  const double raw = 2 * WMA(x, h) - WMA(x, period);
  // The raw values need a history of their own, because the last WMA averages them over s bars.
  double* rawSeries = engine::series(raw, 0);
  const double result = rawSeries ? WMA(rawSeries, s) : 0.0;
  setIndicatorResult(x, s);
  return result;
}

double KAMA2(double* x, int erPeriod, int fastPeriod, int slowPeriod) {
  if (!seriesInput("KAMA2", x)) return 0.0;
  double* y = engine::series(x[0], 0);
  if (!y) return 0.0;
  const double er = ER(x, erPeriod);
  const double fast = 2.0 / (fastPeriod + 1), slow = 2.0 / (slowPeriod + 1);
  const double c = slow + (fast - slow) * er;
  // Squaring c slows the average most when the efficiency ratio is low: with periods 2 and 30 the
  // step is 0.444 of the distance at ratio 1, but 0.0042 at ratio 0.
  return y[0] = c * c * (x[0] - y[1]) + y[1];
}

double ALMA(double* x, int period, int sigma, double offset) {
  engine::checkLookBack(period);
  if (!seriesInput("ALMA", x)) return 0.0;
  sigma = periodOr(sigma, 6);
  offset = valueOr(offset, 0.85);
  const int n = period > 2 ? period : 2;
  const double m = std::floor(offset * (n - 1));
  // Integer division: period 9 with sigma 6 gives width 1, period 5 gives 0.
  const int s = n / sigma;
  double sum = 0.0, weights = 0.0;
  for (int k = 0; k < n; k++) {
    // A width of 0 narrows the Gaussian to its limit: all weight at m.
    const double w = s != 0 ? std::exp(-(k - m) * (k - m) / (2.0 * s * s)) : (k == m ? 1.0 : 0.0);
    // Element k counts from the oldest bar. For period 9 and offset 0.85 the peak m is 6, which is
    // x[2].
    sum += w * x[n - 1 - k];
    weights += w;
  }
  setIndicatorResult(x, n);
  return weights != 0.0 ? sum / weights : 0.0;
}

double ALMA(double* x, int period) { return ALMA(x, period, 0, 0.0); }

double Gauss(double* x, int period) {
  if (!seriesInput("Gauss", x)) return 0.0;
  engine::requireLookBack(period * frameBars(), "Gauss");
  if (period < 2) return x[0];
  if (period == 2) return (x[0] + x[1]) / 2;
  // Centring on period / 2 puts the newest end of the kernel at x[0], so no index is negative; the
  // price is a lag of period / 2 bars.
  return gaussKernel(x, period / 2, period);
}

double Coral(double* x) { return T3(x, 60, 0.4); }

// The divisor in each FIR smoother is the sum of its weights, here 1 + 2 + 1, so a constant series
// passes unchanged.
double FIR3(double* x) {
  if (!seriesInput("FIR3", x)) return 0.0;
  return (x[0] + 2 * x[1] + x[2]) / 4;
}

double FIR4(double* x) {
  if (!seriesInput("FIR4", x)) return 0.0;
  return (x[0] + 2 * x[1] + 2 * x[2] + x[3]) / 6;
}

double FIR6(double* x) {
  if (!seriesInput("FIR6", x)) return 0.0;
  return (x[0] + 2 * x[1] + 3 * x[2] + 3 * x[3] + 2 * x[4] + x[5]) / 12;
}

}  // namespace scriptlib
