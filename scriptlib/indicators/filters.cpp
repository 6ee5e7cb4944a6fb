// The recursive filters. Each member states only its coefficients and
// difference equation; recursiveFilter holds the steps they share.
#include "scriptlib/indicators/filters.h"

#include <algorithm>
#include <cmath>

#include "engine/core/series.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/moving_averages.h"

namespace scriptlib {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoff707 = 4.44221201217626;   // 0.707 x 2 pi
constexpr double kButterworth = 5.46008803193942; // 1.738 pi

// How an internal series starts: with the input's newest value or with 0.
enum class Start { kAtInput, kAtZero };

// The shared steps of a recursive filter: the series check (with the set-up
// LookBack request of `need` bars), the internal series of `length` elements,
// the result fields (LastSeries = x, TimePeriod = 0); then y[0] = step(x, y).
template <class Step>
double recursiveFilter(const char* name, double* x, int need, Start start, int length,
                       Step step) {
  // The check comes first because the next line already reads x[0].
  if (!seriesInput(name, x, need)) return 0.0;
  // On each bar y[1], y[2] and so on are the outputs of earlier bars. A step must not use y[0] as
  // a past output, since it is about to be overwritten.
  double* y = engine::series(start == Start::kAtInput ? x[0] : 0.0, length);
  if (!y) return 0.0;
  setIndicatorResult(x, 0);
  return y[0] = step(x, y);
}

// The two-pole low-pass step.
double lowPassStep(double a, double x0, double x1, double x2, double y1, double y2) {
  // The input weights add up to a squared and the feedback weights to 1 - a squared, so a constant
  // passes unchanged. For a = 0.5 they are 0.4375, 0.125, -0.3125 and 1, -0.25.
  return (a - a * a / 4) * x0 + (a * a / 2) * x1 - (a - 3 * a * a / 4) * x2 + 2 * (1 - a) * y1 -
         (1 - a) * (1 - a) * y2;
}

// a = (sin w - 1) / cos w + 1, the high-pass coefficient of cutoff w.
double highPassAlpha(double w) { return (std::sin(w) - 1) / std::cos(w) + 1; }

// Reads four bars. HighPass also applies it one and two bars further back, so it reaches x[5].
double fir4(const double* x) { return (x[0] + 2 * x[1] + 2 * x[2] + x[3]) / 6; }

int signOf(double v) { return (v > 0) - (v < 0); }

}  // namespace

double LowPass(double* x, int period) {
  const double a = 2.0 / (period + 1);
  return recursiveFilter("LowPass", x, 3, Start::kAtInput, 3, [a](const double* x, double* y) {
    return lowPassStep(a, x[0], x[1], x[2], y[1], y[2]);
  });
}

double LowPass(double* state, double value, int period) {
  if (!isSeries(state)) return 0.0;
  // An output of 0 marks an unused state, so the caller clears all five elements before the first
  // call. Filling them with the value starts the filter settled instead of ramping up from 0.
  if (state[0] == 0.0 && value != 0.0) std::fill(state, state + 5, value);
  const double a = 2.0 / (period + 1);
  // The outputs move from the oldest end, or y1 would be lost. The inputs in elements 3 and 4 move
  // only after the step, which still needs the previous two.
  state[2] = state[1];
  state[1] = state[0];
  state[0] = lowPassStep(a, value, state[3], state[4], state[1], state[2]);
  state[4] = state[3];
  state[3] = value;
  return state[0];
}

double HighPass(double* x, int period) {
  const double a = 2.0 / (periodOr(period, 20) + 1);
  return recursiveFilter("HighPass", x, 7, Start::kAtZero, 3, [a](const double* x, double* y) {
    const double k = (1 - a / 2) * (1 - a / 2);
    // A second difference of the smoothed input, which is 0 for a constant or a straight line.
    // That is why the filter starts at 0 and not at the price level.
    return k * (fir4(x) - 2 * fir4(x + 1) + fir4(x + 2)) + 2 * (1 - a) * y[1] -
           (1 - a) * (1 - a) * y[2];
  });
}

double HighPass1(double* x, int period) {
  // For the default period of 20, a is about 0.273: a price jump enters with weight 0.863 and then
  // fades by a factor of 0.727 per bar.
  const double a = highPassAlpha(2 * kPi / periodOr(period, 20));
  return recursiveFilter("HighPass1", x, 0, Start::kAtZero, 2, [a](const double* x, double* y) {
    return (1 - a / 2) * (x[0] - x[1]) + (1 - a) * y[1];
  });
}

double HighPass2(double* x, int period) {
  const double a = highPassAlpha(kCutoff707 / periodOr(period, 48));
  return recursiveFilter("HighPass2", x, 0, Start::kAtZero, 3, [a](const double* x, double* y) {
    // This is the one-pole step of HighPass1 applied twice, written out as one equation: squared
    // gain, second difference and a double pole at 1 - a.
    return (1 - a / 2) * (1 - a / 2) * (x[0] - 2 * x[1] + x[2]) + 2 * (1 - a) * y[1] -
           (1 - a) * (1 - a) * y[2];
  });
}

double Decycle(double* x, int period) {
  if (!seriesInput("Decycle", x)) return 0.0;
  const double highPass = HighPass2(x, period);
  setIndicatorResult(x, 0);
  return x[0] - highPass;
}

double Smooth(double* x, int period) {
  const double w = kCutoff707 / periodOr(period, 10);
  const double a = std::exp(-w);
  // c1 is whatever is left to make the weights add up to 1, so a constant input comes out
  // unchanged from the first bar.
  const double c2 = 2 * a * std::cos(w), c3 = -a * a, c1 = 1 - c2 - c3;
  return recursiveFilter("Smooth", x, 0, Start::kAtInput, 4, [=](const double* x, double* y) {
    return c1 * (x[0] + x[1]) / 2 + c2 * y[1] + c3 * y[2];
  });
}

double Butterworth(double* x, int period) {
  const double p = periodOr(period, 8);
  const double a = std::exp(-kPi / p);
  const double b = 2 * a * std::cos(kButterworth / p);
  const double c = a * a;
  // The feedback weights come from multiplying out a two-pole section (b, c) and a one-pole
  // section (c). k1 completes the sum to 1, so the level of the input is kept.
  const double k2 = b + c, k3 = -(b * c + c), k4 = c * c, k1 = 1 - k2 - k3 - k4;
  return recursiveFilter("Butterworth", x, 0, Start::kAtInput, 4,
                         [=](const double* x, double* y) {
                           return k1 * x[0] + k2 * y[1] + k3 * y[2] + k4 * y[3];
                         });
}

double BandPass(double* x, int period, double width) {
  const double p = periodOr(period, 20);
  width = valueOr(width, 0.1);
  const double b = std::cos(2 * kPi / p);
  double g = std::cos(width * 4 * kPi / p);
  // Keeps the reciprocal below from growing without bound when the cosine is close to 0, without
  // changing its sign.
  if (std::fabs(g) < 0.03) g = signOf(g) * 0.03;
  g = 1 / g;
  // The reciprocal of a cosine is at least 1 in size, so the root is real. For period 20 and width
  // 0.1, a is about 0.939; the closer a is to 1, the narrower the band and the longer it rings.
  const double a = g - std::sqrt(g * g - 1);
  const double raw = recursiveFilter("BandPass", x, 0, Start::kAtZero, 3,
                                     [=](const double* x, double* y) {
                                       return (1 - a) / 2 * (x[0] - x[2]) + b * (1 + a) * y[1] -
                                              a * y[2];
                                     });
  // The factor is 1 at width 0.2 and 10 at the 0.02 that Spectrum uses.
  return raw * 0.2 / width;
}

double Roof(double* x, int pLow, int pHigh) {
  if (!seriesInput("Roof", x)) return 0.0;
  // Smooth reads this bar and the last, so the high-pass output has to be stored as a series of
  // two before it can be filtered.
  double* highPass = engine::series(HighPass2(x, pHigh), 2);
  const double result = highPass ? Smooth(highPass, pLow) : 0.0;
  // Smooth has recorded the internal series as its input; this names the caller's series again.
  setIndicatorResult(x, 0);
  return result;
}

double UO(double* x, int period) {
  if (!seriesInput("UO", x)) return 0.0;
  // Taking the difference over two bars removes the level of the input.
  double* difference = engine::series((x[0] - x[2]) / 2, 2);
  double* smooth = difference ? engine::series(Smooth(difference, period), 2) : nullptr;
  const double result = smooth ? AGC(smooth, 0.991) : 0.0;
  setIndicatorResult(x, 0);
  return result;
}

double AGC(double* x, double alpha) {
  // The cast selects the period overload. That one returns with an alpha below 1, so the two do
  // not call each other endlessly; 1.5 counts as period 1.
  if (alpha > 1) return AGC(x, static_cast<int>(alpha));
  double gain = 0.0;
  // The internal series must hold the decaying peak, not the output, so the output leaves through
  // the captured variable.
  recursiveFilter("AGC", x, 0, Start::kAtInput, 2, [&](const double* x, double* peak) {
    // The peak rises at once and decays by alpha per bar, which keeps the result within -1..1.
    // From a peak of 10 with alpha 0.991, an input of 5 gives 5 / 9.91 = 0.505.
    const double peak0 = std::max(std::fabs(x[0]), alpha * peak[1]);
    gain = peak0 > 0 ? x[0] / peak0 : 0.0;
    return peak0;
  });
  return gain;
}

double AGC(double* x, int period) {
  // The peak falls to 0.841 of its value in half a period and to about 0.707 in a full one.
  return AGC(x, period > 0 ? std::pow(0.841, 2.0 / period) : 0.991);
}

double Laguerre(double* x, double alpha) {
  if (alpha > 1) alpha = 2.0 / (static_cast<int>(alpha) + 1);
  const double d = 1 - alpha;
  double result = 0.0;
  // Elements 0, 2, 4, 6 hold this bar's L0..L3; the shift of the series has
  // moved the previous bar's values into elements 1, 3, 5, 7.
  recursiveFilter("Laguerre", x, 0, Start::kAtInput, 8, [&](const double* x, double* l) {
    // Each of the four stages passes a constant unchanged and the output weights 1, 2, 2, 1 are
    // divided by their sum, so the filter keeps the input's level. l0 reaches element 0 through
    // the return value.
    const double l0 = alpha * x[0] + d * l[1];
    const double l1 = l[1] - d * l0 + d * l[3];
    const double l2 = l[3] - d * l1 + d * l[5];
    const double l3 = l[5] - d * l2 + d * l[7];
    l[2] = l1;
    l[4] = l2;
    l[6] = l3;
    result = (l0 + 2 * l1 + 2 * l2 + l3) / 6;
    return l0;
  });
  return result;
}

}  // namespace scriptlib
