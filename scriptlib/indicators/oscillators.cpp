// Oscillators and market-state measures of the library's own. Each checks its
// series through the framework and adds its own arithmetic; internal series
// are taken on every call, in a fixed order, even when an earlier step failed.
#include "scriptlib/indicators/oscillators.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/price_access.h"
#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/filters.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/moving_averages.h"
#include "scriptlib/indicators/normalization.h"
#include "scriptlib/indicators/ranges_bands.h"
#include "scriptlib/indicators/statistics.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

// v within lo..hi in percent; 50 when lo = hi.
double percentWithin(double v, double lo, double hi) {
  // The result is not clamped: a value of 12 in a range of 0 to 10 gives 120.
  return hi == lo ? 50.0 : (v - lo) * 100 / (hi - lo);
}

// The series' range over n elements from element 0, per element.
double rangePerBar(double* x, int n) { return (MaxVal(x, n) - MinVal(x, n)) / n; }

// The newest element of a series, 0 for a missing one.
double newest(const double* s) { return s ? s[0] : 0.0; }

}  // namespace

// ---- oscillators

double CGOsc(double* x, int n) {
  // The newest element has weight 1 and the oldest n, so a flat series balances at (n + 1) / 2 and
  // yields 0. The elements 3, 2, 1 (newest first) give 2 - 10 / 6 = 0.33, positive for a rise.
  if (!seriesInput("CGOsc", x)) return 0.0;
  double weighted = 0.0, sum = 0.0;
  for (int i = 0; i < n; i++) {
    weighted += (i + 1) * x[i];
    sum += x[i];
  }
  setIndicatorResult(x, n);
  return sum <= 0 ? 0.0 : (n + 1) / 2.0 - weighted / sum;
}

// The falls enter as a magnitude: SumDn gives them as a negative sum.
double RSIS(double* x, int n) {
  if (!seriesInput("RSIS", x) || n < 1) return 0.0;
  // n bar-to-bar moves need n + 1 elements. Average rises of 3 against falls of 1 give 75.
  const double up = SumUp(x, n + 1) / n, down = -SumDn(x, n + 1) / n;
  return up + down == 0 ? 50.0 : 100 * up / (up + down);
}

double ConnorsRSI(double* x, int rsiPeriod, int streakPeriod, int rankPeriod) {
  rsiPeriod = periodOr(rsiPeriod, 3);
  streakPeriod = periodOr(streakPeriod, 2);
  rankPeriod = periodOr(rankPeriod, 100);
  if (!seriesInput("ConnorsRSI", x)) return 0.0;
  double* streak = engine::series(NumRiseFall(x, 30), 0);
  // The move is taken relative to the current value, with a floor of 1e-5 that keeps the divisor
  // positive.
  const double r = (x[0] - x[1]) / std::max(x[0], 1e-5);
  double* returns = engine::series(r, rankPeriod + 1);
  // Both series are requested before this test, so that their order stays the same on every bar.
  if (!streak || !returns) return 0.0;
  // Starting at returns + 1 leaves the current return out of the set it is ranked against; that is
  // why the series holds rankPeriod + 1 elements.
  return (RSI(x, rsiPeriod) + RSI(streak, streakPeriod) + PercentRank(returns + 1, rankPeriod, r)) / 3;
}

double AO(double* x) {
  if (!seriesInput("AO", x)) return 0.0;
  const double ao = SMA(x, 5) - SMA(x, 34);
  setIndicatorResult(x, 34);
  return ao;
}

double AC(double* x) {
  if (!seriesInput("AC", x)) return 0.0;
  // This equals AO(x) minus the mean of five AO values, the current one included. The older ones
  // are recomputed from shifted series, and AO(x + 4) reaches back to x[37].
  const double ac = (4 * AO(x) - AO(x + 1) - AO(x + 2) - AO(x + 3) - AO(x + 4)) / 5;
  // Each AO call has left its own shifted series and period 34 in the result fields, so they are
  // overwritten last.
  setIndicatorResult(x, 5);
  return ac;
}

double SIROC(double* x, int n, int m) {
  m = periodOr(m, 13);
  engine::checkLookBack(n + m);
  if (!seriesInput("SIROC", x)) return 0.0;
  // The same average, started n bars back, is the base: 105 now against 100 then gives 5. A base
  // of 0 returns 0 instead of dividing.
  const double past = EMA(x + n, m);
  return past == 0 ? 0.0 : (EMA(x, m) - past) * 100 / past;
}

double DPO(double* x, int n) {
  // The average starts n / 2 + 1 bars back and spans n elements: for n = 20 it covers x[11] to
  // x[30], 31 bars in all.
  engine::checkLookBack(n / 2 + 1 + n);
  if (!seriesInput("DPO", x)) return 0.0;
  return x[0] - SMA(x + n / 2 + 1, n);
}

double TSI(double* x, int n) {
  if (!seriesInput("TSI", x)) return 0.0;
  const double atr = atrOnPrices(n);
  // The move enters without its sign, so the result measures strength and not direction. A zero
  // ATR stores 0, which keeps the series filled.
  double* ratio = engine::series(atr != 0 ? std::fabs(x[0] - x[n]) / atr : 0.0, 0);
  double* fast = engine::series(ratio ? SMA(ratio, n) : 0.0, 0);
  double* slow = engine::series(fast ? SMA(fast, 10 * n) : 0.0, 0);
  g->TimePeriod = n;
  return newest(slow);
}

// Numerator and denominator are smoothed and averaged separately and divided only at the end, so a
// single bar with high = low does not cause a division by zero.
double RVI(int n) {
  double* body = engine::series(engine::priceClose(0) - engine::priceOpen(0), 0);
  double* num = engine::series(body ? FIR4(body) : 0.0, 0);
  double* range = engine::series(engine::priceHigh(0) - engine::priceLow(0), 0);
  double* den = engine::series(range ? FIR4(range) : 0.0, 0);
  if (!num || !den) return 0.0;
  const double d = SMA(den, n);
  return d == 0 ? 0.0 : SMA(num, n) / d;
}

double StochEhlers(double* x, int n, int pLow, int pHigh) {
  n = periodOr(n, 20);
  pLow = periodOr(pLow, 10);
  // This must follow the default of pLow: with both arguments 0, pHigh becomes 10 as well.
  pHigh = periodOr(pHigh, pLow);
  engine::checkLookBack(n);
  if (!seriesInput("StochEhlers", x)) return 0.0;
  double* highPass = engine::series(HighPass2(x, pHigh), 3);
  double* f = engine::series(highPass ? Butterworth(highPass, pLow) : 0.0, 0);
  // The series is requested with a placeholder 0 because its value depends on f, which is tested
  // first. The real value, 0 to 1, must be in place before the second Butterworth call reads it.
  double* stoch = engine::series(0, 3);
  if (!f || !stoch) return 0.0;
  const double hi = MaxVal(f, n), lo = MinVal(f, n);
  stoch[0] = hi > lo ? (f[0] - lo) / (hi - lo) : 0.0;
  const double result = Butterworth(stoch, pLow);
  g->TimePeriod = n;
  return result;
}

double SMom(double* x, int n, int cutoff) {
  engine::checkLookBack(n);
  if (!seriesInput("SMom", x)) return 0.0;
  // The n-bar difference is stored in a series so that the filter can work on its past values.
  double* momentum = engine::series(x[0] - x[n], 2);
  const double result = momentum ? Butterworth(momentum, cutoff) : 0.0;
  g->TimePeriod = n;
  return result;
}

double BBOsc(double* x, int n, double deviations, int type) {
  if (!seriesInput("BBOsc", x)) return 0.0;
  // The return value is not needed: the bands arrive in rRealLowerBand and rRealUpperBand, which
  // the next line reads.
  BBands(x, n, deviations, deviations, type);
  return percentWithin(x[0], g->rRealLowerBand, g->rRealUpperBand);
}

double DCOsc(double* x, int n) {
  if (!seriesInput("DCOsc", x)) return 0.0;
  // The channel comes from the asset's highs and lows, not from x, so a series on another scale
  // can land outside 0 to 100.
  DChannel(n);
  return percentWithin(x[0], g->rRealLowerBand, g->rRealUpperBand);
}

double IBS() {
  const double high = engine::priceHigh(0), low = engine::priceLow(0);
  return high == low ? 1.0 : (engine::priceClose(0) - low) / (high - low);
}

double ADO() {
  const double high = engine::priceHigh(0), low = engine::priceLow(0);
  // Low 10, high 14 and close 13 give (26 - 24) / 4 = 0.5; a bar with all prices equal gives 0.
  return (2 * engine::priceClose(0) - high - low) / std::max(high - low, 0.0001);
}

double SentimentLW(int n) {
  n = periodOr(n, 9);
  engine::checkLookBack(n);
  const double close = engine::priceClose(0), previous = engine::priceClose(1);
  // Including the previous close counts a gap as part of the range: after a close of 10, a bar
  // from 11 to 12 has a true range of 2.
  const double trueHigh = std::max(engine::priceHigh(0), previous);
  const double trueLow = std::min(engine::priceLow(0), previous);
  double* ranges = engine::series(trueHigh - trueLow, 0);
  const double d = ranges ? SMA(ranges, n) : 0.0;
  double* gains = engine::series(close - trueLow, 0);
  // The floor of 0.01 keeps the divisor positive when the true ranges average 0.
  return gains ? SMA(gains, n) * 100 / std::max(d, 0.01) : 0.0;
}

double SentimentG(int n) {
  engine::checkLookBack(n);
  // The -100..+100 of normalize becomes 0..100: 40 turns into 70, and a flat window into 50.
  return normalize(engine::price(0), n) * 0.5 + 50;
}

// ---- market state

double MMI(double* x, int period) {
  int n = std::min(period, 1000);
  engine::checkLookBack(n);
  if (!seriesInput("MMI", x)) return 0.0;
  // Early in a run the window is cut to the bars that have passed, which can leave fewer than 2
  // values; the next line handles that before the division by n - 1.
  if (n >= g->CurrentBar - 1) n = g->CurrentBar - 1;
  if (n < 2) return 75.0;
  const double m = Median(x, n);
  int reverting = 0;
  for (int i = 1; i < n; i++) {
    // x[i - 1] is the newer neighbour, so a pair counts when a value above the median is followed
    // by a lower one, or a value below it by a higher one. Values equal to the median never count.
    // For 1, 3, 2 (newest first) one of two pairs counts, giving 50.
    if (x[i] > m && x[i] > x[i - 1])
      reverting++;
    else if (x[i] < m && x[i] < x[i - 1])
      reverting++;
  }
  return 100.0 * reverting / (n - 1);
}

double ER(double* x, int period) {
  const int n = periodOr(period, 10);
  engine::checkLookBack(n);
  if (!seriesInput("ER", x) || n < 1) return 0.0;
  double path = 0.0;
  // The sum reads n + 1 elements. For 5, 3, 4 and n = 2 the path is 3 and the net move 1, so the
  // ratio is 0.33; it cannot exceed 1, and KAMA2 relies on that.
  for (int i = 0; i < n; i++) path += std::fabs(x[i] - x[i + 1]);
  return path != 0.0 ? std::fabs(x[0] - x[n]) / path : 0.0;
}

double FractalDimension(double* x, int n) {
  engine::checkLookBack(2 * n);
  if (!seriesInput("FractalDimension", x)) return 0.0;
  // An odd n is rounded down so that the two halves are equal: 21 becomes 20 with halves of 10.
  const int n2 = std::max(n - n % 2, 2), half = std::max(n2 / 2, 1);
  const double n1 = rangePerBar(x, half), nTwo = rangePerBar(x + half, half);
  const double n3 = rangePerBar(x, n2);
  if (n1 + nTwo <= 0 || n3 <= 0) return 1.0;
  // If both halves span the same range as the whole window, the ratio is 4 and the dimension 2.
  // The test above keeps zero ranges out of the logarithms.
  return (std::log(n1 + nTwo) - std::log(n3)) / std::log(2.0);
}

double Hurst(double* x, int n) {
  n = std::max(n, 20);
  if (!seriesInput("Hurst", x)) return 0.0;
  double* h = engine::series(2 - FractalDimension(x, n), 2);
  // The minimum n of 20 keeps the smoothing period n / 10 at 2 or more.
  const double smoothed = h ? Smooth(h, n / 10) : 0.0;
  g->TimePeriod = n;
  return std::clamp(smoothed, 0.0, 1.0);
}

double CI(int n) {
  engine::checkLookBack(n);
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += engine::priceHigh(i) - engine::priceLow(i);
  const double range = HH(n, 0) - LL(n, 0);
  if (range <= 0 || n < 2) return 0.0;
  // When the bar ranges add up to just the total range, the index is 0; for n = 10 and a sum ten
  // times the range it is 100. n below 2 is refused above because the logarithm of 1 is 0.
  return std::log10(sum / range) * 100 / std::log10(n);
}

double VolatilityC(int n, int m) {
  n = periodOr(n, 10);
  m = periodOr(m, 10);
  engine::checkLookBack(g->UnstablePeriod + n);
  // The older EMA reads its look-back (m - 1 + UnstablePeriod) behind element
  // n, so the series holds that much beyond LookBack's n + UnstablePeriod.
  const int length = n + m + std::max(g->UnstablePeriod, 0);
  double* ranges = engine::series(engine::priceHigh(0) - engine::priceLow(0), length);
  if (!ranges) return 0.0;
  const double now = EMA(ranges, m), before = EMA(ranges + n, m);
  // The divisor is held at 1 or more, so a zero average cannot cause a division by zero.
  return (now - before) * 100 / std::max(before, 1.0);
}

}  // namespace scriptlib
