// Cycle analysis: the dominant-cycle discriminator, the band-pass spectrum and
// the generated test signals.
#include "scriptlib/indicators/cycles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/filters.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/statistics.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Length of the high-pass history in DominantPeriod and the cap on the bars DominantPhase sums, so
// that the sum stays inside the series.
constexpr int kHighPassLength = 100;

// The high-pass history of the last DominantPeriod call, for DominantPhase.
double* highPassHistory = nullptr;

}  // namespace

double DominantPeriod(double* x, int period) {
  if (!seriesInput("DominantPeriod", x, 100)) return 0.0;
  double* smooth = engine::series(0.5 * x[0] + 0.5 * x[1], 8);
  double* h = engine::series(0, kHighPassLength);
  double* inPhase = engine::series(0, 2);
  double* quadrature = engine::series(0, 2);
  double* delta = engine::series(0.3, 5);
  double* period0 = engine::series(40, 2);
  double* smoothed = engine::series(40, 2);
  if (!smooth || !h || !inPhase || !quadrature || !delta || !period0 || !smoothed) return 0.0;
  highPassHistory = h;

  // Bars 0 to 6 of h are used below, so it has to be written before inPhase and quadrature.
  h[0] = HighPass(smooth, periodOr(period, 30));
  // The four weights add up to 0, so a constant h gives no in-phase part. Bar 3 is the middle of
  // bars 0 to 6, which keeps quadrature aligned with it in time.
  inPhase[0] = (0.08 * period0[1] + 0.5) * (0.0962 * h[0] + 0.5769 * h[2] - 0.5769 * h[4] - 0.0962 * h[6]);
  quadrature[0] = h[3];
  // The phase change per bar, from the phases of this bar and the last.
  if (inPhase[0] == 0 || inPhase[1] == 0) {
    delta[0] = delta[1];
  } else {
    const double r0 = quadrature[0] / inPhase[0];
    // The tangent of a difference of two angles, (r0 - r1) / (1 + r1 r0), is taken as the phase
    // change itself.
    delta[0] = (r0 - quadrature[1] / inPhase[1]) / (1 + quadrature[1] * r0 / inPhase[1]);
  }
  // These limits hold 2 pi / delta between about 5.7 and 62.8 bars. One wild bar can then neither
  // reverse the phase nor blow up the period.
  delta[0] = std::clamp(delta[0], 0.1, 1.1);
  const double m = Median(delta, 5);
  // With m = 0.3 and a last period of 40 this gives 26.8 + 0.33 x 21.44 = 33.88, and smoothed
  // moves from 40 to only 39.69.
  period0[0] = 0.67 * period0[1] + (m == 0 ? 4.95 : 0.33 * (2 * kPi / m + 0.5));
  smoothed[0] = 0.05 * period0[0] + 0.95 * smoothed[1];
  // HighPass has set the result fields to its own input, so they are pointed back at x.
  setIndicatorResult(x, 0);
  return g->rDominantPeriod = smoothed[0];
}

double DominantPhase(double* x, int period) {
  // This refreshes both rDominantPeriod and highPassHistory, which the sums below correlate with
  // one cycle of a sine and a cosine.
  DominantPeriod(x, period);
  const int n = std::min(static_cast<int>(g->rDominantPeriod), kHighPassLength);
  double a = 0.0, b = 0.0;
  for (int i = 0; highPassHistory && i < n; i++) {
    a += std::sin(2 * kPi * i / n) * highPassHistory[i];
    b += std::cos(2 * kPi * i / n) * highPassHistory[i];
  }
  // atan2 gives -pi to pi, so after the offset one turn is enough to correct a negative phase: -2
  // becomes -0.963 and then 5.32.
  double phase = std::atan2(a, b) + 1.0367255756847;
  if (phase > 2 * kPi)
    phase -= 2 * kPi;
  else if (phase < 0)
    phase += 2 * kPi;
  return g->rDominantPhase = phase;
}

double Spectrum(double* x, int period, int n) {
  engine::requireLookBack(n, "");
  if (!seriesInput("Spectrum", x)) return 0.0;
  const int k = static_cast<int>(0.97 * period);
  const double range = MaxVal(x, n) - MinVal(x, n);
  // Three neighbouring bands, the middle one counted twice. For period 20, k is 19 and the bands
  // are 18, 19 and 20. Each call keeps its own internal series.
  const double band = BandPass(x, k - 1, 0.02) + 2 * BandPass(x, k, 0.02) + BandPass(x, k + 1, 0.02);
  double* s = engine::series(band, n);
  const double amplitude = s ? MaxVal(s, n) - MinVal(s, n) : 0.0;
  setIndicatorResult(x, 0);
  // The lower limit on the range avoids a division by zero on a flat series.
  return 10 * amplitude / std::max(range, 1e-5);
}

double Spectrum(double* x, int period) { return Spectrum(x, period, 2 * period); }

// The plain sine counts the bar number modulo the period, so that it repeats
// exactly.
double genSine(double period1, double period2) {
  const double p = std::max(period1, 1.0);
  const double q = period2 != 0 ? period2 : p;
  const double c = (q - p) / std::max(g->NumBars, 1);
  const double b = g->CurrentBar;
  // The chirp formula below divides by c, so a constant period needs this branch.
  if (c == 0) return 0.5 + 0.5 * std::sin(2 * kPi * std::fmod(b, p) / p);
  // The period at bar b is p + c b, and the logarithm is the sum of its reciprocal over the bars.
  // Periods 10 to 30 over 200 bars give c = 0.1.
  return 0.5 + 0.5 * std::sin(2 * kPi * std::log(1 + c * b / p) / c);
}

double genSquare(double period1, double period2) { return genSine(period1, period2) >= 0.5 ? 1.0 : 0.0; }

}  // namespace scriptlib
