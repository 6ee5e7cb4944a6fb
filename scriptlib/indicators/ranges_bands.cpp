// Ranges, bands and stops of the current asset's bars. Each member reads its
// prices through the price access functions and adds its own arithmetic.
#include "scriptlib/indicators/ranges_bands.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/price_access.h"
#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/statistics.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

// The internal state of SAR, an unshifted series of 8 elements.
enum SarState { kHigh, kPrevHigh, kLow, kPrevLow, kDirection, kFactor, kExtreme, kStop, kSarSize };

// The series of a time frame's highs and lows, created on every call when the
// time frame is above 1 (null otherwise), long enough for the deepest window.
struct FrameSeries {
  double* high = nullptr;
  double* low = nullptr;
  explicit FrameSeries(int depth) {
    // With barFrames() true both pointers stay null and no series is requested; mid makes the same
    // test and reads the bars directly.
    if (barFrames()) return;
    // A length of 0 would select LookBack elements, so the depth is at least 1.
    depth = std::max(depth, 1);
    high = engine::series(engine::priceHigh(0), depth);
    low = engine::series(engine::priceLow(0), depth);
  }
  // (highest high + lowest low) / 2 over n bars from offset o.
  double mid(int n, int o) const {
    if (barFrames()) return (HH(n, o) + LL(n, o)) / 2;
    return high && low ? (MaxVal(high + o, n) + MinVal(low + o, n)) / 2 : 0.0;
  }
};

}  // namespace

double HH(int n, int offset) {
  // Starting from 0 means only positive highs count, and the strict comparison keeps the newest of
  // equal highs. Without a hit, the result is 0 and rIdx keeps its old value.
  double highest = 0.0;
  int at = -1;
  for (int i = offset; i < offset + n; i++) {
    const double h = engine::priceHigh(i);
    if (h > highest) highest = h, at = i;
  }
  // The offset is turned into a bar number: a high 3 bars back on bar 500 gives 497.
  if (at >= 0) g->rIdx = g->CurrentBar - at;
  return highest;
}

double LL(int n, int offset) {
  double lowest = 999999.0;
  int at = -1;
  for (int i = offset; i < offset + n; i++) {
    const double l = engine::priceLow(i);
    // Lows of 0 or less are skipped, as they would otherwise win every comparison. If none
    // remains, the function returns 0 and leaves rIdxLow alone.
    if (l > 0 && l < lowest) lowest = l, at = i;
  }
  if (at < 0) return 0.0;
  g->rIdxLow = g->CurrentBar - at;
  return lowest;
}

// ATR(int) itself, on the asset's bars when every bar is a time frame, is with
// the binding (talib_binding.cpp).
double atrOfFrames(int n) {
  double* high = engine::series(engine::priceHigh(0), 0);
  double* low = engine::series(engine::priceLow(0), 0);
  double* close = engine::series(engine::priceClose(0), 0);
  // All three series are requested before this test, so a failure of one does not change the order
  // of the others.
  return high && low && close ? ATR(close, high, low, close, n) : 0.0;
}

double ATRS(int n) {
  n = std::max(n, 1);
  double sum = 0.0;
  // Only high minus low is summed, so gaps between bars do not widen the result, unlike a true
  // range.
  for (int i = 0; i < n; i++) sum += engine::priceHigh(i) - engine::priceLow(i);
  return sum / n;
}

double Keltner(double* x, int n, double factor) {
  const double mid = g->rRealMiddleBand = SMA(x, n);
  // The middle line follows x, but the width comes from the current asset's bars.
  const double width = ATRS(n) * factor;
  g->rRealUpperBand = mid + width;
  g->rRealLowerBand = mid - width;
  return mid;
}

double DChannel(int n) {
  // The bands are the real output, which DCOsc reads; HH and LL also update rIdx and rIdxLow.
  g->rRealUpperBand = HH(n, 0);
  g->rRealLowerBand = LL(n, 0);
  return g->rRealUpperBand;
}

double SAR(double step, double min, double max) {
  double* s = engine::series(0, -kSarSize);
  if (!s) return 0.0;
  const double high = engine::priceHigh(0), low = engine::priceLow(0);
  // The state array does not shift by itself, so the last bar's high and low must be saved before
  // they are overwritten.
  s[kPrevHigh] = s[kHigh];
  s[kPrevLow] = s[kLow];
  s[kHigh] = high;
  s[kLow] = low;
  const double prevHigh = s[kPrevHigh], prevLow = s[kPrevLow];
  // These are references into the state array, so each assignment below carries over to the next
  // bar.
  double &direction = s[kDirection], &factor = s[kFactor], &extreme = s[kExtreme], &stop = s[kStop];
  if (g->RunState & engine::kRunFirstBar) {
    // The first bar only seeds the state: a close above the open starts a long phase with the stop
    // at the low, anything else a short phase with the stop at the high. It returns before rSign
    // is set.
    const bool up = engine::priceClose(0) - engine::priceOpen(0) > 0;
    direction = up ? 1 : -1;
    extreme = up ? high : low;
    stop = up ? low : high;
    factor = min;
    return stop;
  }
  double result;
  if (direction <= 0) {
    // In a short phase the stop holds while the high stays below it. The result is the stop
    // computed on the previous bar; the one computed here applies to the next.
    if (high < stop) {
      result = stop;
      if (low < extreme) extreme = low, factor = std::min(factor + step, max);
      // The stop moves towards the extreme by the factor but not below the last two highs: from
      // 110, with extreme 100 and factor 0.02, it goes to 109.8 if both highs are lower.
      stop = std::max(stop + factor * (extreme - stop), std::max(high, prevHigh));
    } else {
      direction = 1;
      // On a reversal the result jumps to the lowest point of the ended phase, and factor and
      // extreme start afresh for the new direction.
      result = std::min({low, prevLow, extreme});
      factor = min;
      extreme = high;
      stop = std::min(result + min * (high - result), std::min(low, prevLow));
    }
  } else {
    if (stop < low) {
      result = stop;
      // A new high raises the factor by one step, up to max, before the stop moves: with factor
      // 0.02, step 0.02, stop 100 and a new high of 112, the stop becomes 100.48, limited by the
      // last two lows.
      if (high > extreme) extreme = high, factor = std::min(factor + step, max);
      stop = std::min(stop + factor * (extreme - stop), std::min(low, prevLow));
    } else {
      direction = -1;
      result = std::max({high, prevHigh, extreme});
      factor = min;
      extreme = low;
      stop = std::max(result + min * (low - result), std::max(high, prevHigh));
    }
  }
  // Set after a possible reversal, so it gives the new direction, 1 or -1.
  g->rSign = direction;
  return result;
}

double ChandelierLong(int n, double factor) {
  n = periodOr(n, 22);
  // A factor of 0 selects 3: a highest high of 120 and an ATR of 2 give 114.
  return HH(n, 0) - atrOnPrices(n) * valueOr(factor, 3);
}

double ChandelierShort(int n, double factor) {
  n = periodOr(n, 22);
  return LL(n, 0) + atrOnPrices(n) * valueOr(factor, 3);
}

double Alligator(double* x) {
  if (!seriesInput("Alligator", x)) return 0.0;
  // The lines are displaced by averaging older elements: x[5] to x[17] here, x[2] to x[9] for the
  // teeth, and x[0] to x[4] for the lips.
  g->rJaw = SMA(x + 5, 13);
  g->rTeeth = SMA(x + 2, 8);
  g->rLips = SMA(x, 5);
  setIndicatorResult(x, 13);
  return g->rTeeth;
}

double FractalHigh(double* x, int n) {
  if (!seriesInput("FractalHigh", x)) return 0.0;
  if (n < 3) return x[0];
  const int middle = (n - 1) / 2;
  // The extreme must lie in the middle of the window, so for n = 5 a high is reported 2 bars after
  // it occurred; 0 means there is none.
  return MaxIndex(x, n) == middle ? x[middle] : 0.0;
}

double FractalLow(double* x, int n) {
  if (!seriesInput("FractalLow", x)) return 0.0;
  if (n < 3) return x[0];
  const int middle = (n - 1) / 2;
  return MinIndex(x, n) == middle ? x[middle] : 0.0;
}

double HAClose() {
  return (engine::priceOpen(0) + engine::priceHigh(0) + engine::priceLow(0) + engine::priceClose(0)) / 4;
}

// The open uses the plain prices of the previous bar, not its averaged ones, so no state is kept
// between calls.
double HAOpen() { return (engine::priceOpen(1) + engine::priceClose(1)) / 2; }

double HAHigh() { return std::max({engine::priceHigh(0), HAOpen(), HAClose()}); }

double HALow() { return std::min({engine::priceLow(0), HAOpen(), HAClose()}); }

double Ichimoku(int tenkan, int kijun, int senkou, int offset) {
  tenkan = periodOr(tenkan, 9);
  kijun = periodOr(kijun, 26);
  senkou = periodOr(senkou, 52);
  engine::checkLookBack(std::max(senkou, kijun) + offset);
  const int lagged = offset + kijun;
  // The depth covers the deepest read, the longest window at the lagged offset: 26 + 52 = 78
  // elements with the defaults and offset 0.
  const FrameSeries frame(lagged + std::max({tenkan, kijun, senkou}));
  g->rTenkan = frame.mid(tenkan, offset);
  g->rKijun = frame.mid(kijun, offset);
  // Both spans are read kijun bars further back than the tenkan and kijun lines.
  g->rSenkouA = (frame.mid(tenkan, lagged) + frame.mid(kijun, lagged)) / 2;
  g->rSenkouB = frame.mid(senkou, lagged);
  return g->rTenkan;
}

double Chikou(int n) {
  engine::checkLookBack(n);
  return engine::priceClose(n);
}

double Volatility(double* x, int n) {
  engine::checkLookBack(n * frameBars());
  if (!seriesInput("Volatility", x)) return 0.0;
  const double ratio = x[1] != 0 ? x[0] / x[1] : 0.0;
  // A zero or negative ratio has no logarithm, so the return is stored as 0 and the series stays
  // filled.
  double* returns = engine::series(ratio > 0 ? std::log(ratio) : 0.0, 0);
  if (!returns) return 0.0;
  const double variance = Moment(returns, seriesWindow(n), 2);
  // The variance is scaled from one bar to a year before the root is taken: with a TimeFrame of 1
  // and a BarPeriod of 60 the factor is 24 * 252 = 6048, so a deviation of 0.001 becomes about
  // 0.078.
  return std::sqrt(1440 / (frameBars() * g->BarPeriod) * variance * 252);
}

double VolatilityMM(double* x, int n, int m) {
  if (!seriesInput("VolatilityMM", x)) return 0.0;
  const double range = MaxVal(x, n) - MinVal(x, n);
  double result = range;
  if (m != 0) {
    // An internal series is requested only for a nonzero m, so m should not switch between zero
    // and nonzero during a run.
    double* ranges = engine::series(range, 0);
    result = ranges ? EMA(ranges, m) : 0.0;
  }
  g->TimePeriod = n;
  return result;
}

int NumWhiteBlack(double body, int offset, int n) {
  engine::checkLookBack(offset + n);
  int black = 0, white = 0;
  // Both runs start at the offset and end at the first bar that breaks them. With a positive body
  // only one can be nonzero: three falling bars give -3. With body 0, a bar whose open equals its
  // close counts in both and cancels out.
  while (black < n && engine::priceOpen(offset + black) >= engine::priceClose(offset + black) + body)
    black++;
  while (white < n && engine::priceOpen(offset + white) <= engine::priceClose(offset + white) - body)
    white++;
  return white - black;
}

double* rev(double* x, int n) {
  if (n < 0) n = 0;
  double* s = engine::series(0, n);
  // The series is requested before x is checked, so the order of internal series does not depend
  // on x. The caller gets null if the request failed, and an unfilled series if x is refused.
  if (!s || !seriesInput("rev", x)) return s;
  const int length = n ? n : std::max(g->LookBack, 1);
  // The whole series is rewritten on every call, with the oldest element first: 5, 6, 7 becomes 7,
  // 6, 5.
  for (int i = 0; i < length; i++) s[i] = x[length - 1 - i];
  return s;
}

}  // namespace scriptlib
