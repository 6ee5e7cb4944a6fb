// The equity bookkeeping of a simulated bar.
#include "engine/run/equity_bookkeeping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/run/bar_step.h"
#include "engine/state/global_state.h"
#include "engine/trades/account_state.h"
#include "platform/numerics.h"

namespace engine {

namespace {

using platform::bitsOf;
using platform::doubleOf;
using platform::finiteBits;
using platform::nanBits;
constexpr uint64_t kPlusZero = 0, kMinusZero = platform::kMinusZeroBits;

// The equity and the closed profit of the last asked trade figures (their
// bits), and e as a float for the equity curve: a bar that changes no trade
// figure is answered by integer comparisons.
struct KeptEquity {
  uint64_t winValue, grossWin, grossLoss, lossValue;
  double equity, closed;
  float equityFloat;
  bool valid;
};
thread_local KeptEquity keptEquity;  // zeroed: nothing kept

const KeptEquity& newEquityFigures(uint64_t w, uint64_t gw, uint64_t gl, uint64_t l);
TAVRO_BAR_STEP const KeptEquity& equityFigures() {
  KeptEquity& k = keptEquity;
  const uint64_t w = bitsOf(g->WinValue), gw = bitsOf(g->Stats.GrossWin), gl = bitsOf(g->Stats.GrossLoss),
                 l = bitsOf(g->LossValue);
  const uint64_t apart = (w ^ k.winValue) | (gw ^ k.grossWin) | (gl ^ k.grossLoss) | (l ^ k.lossValue);
  if (k.valid && apart == 0) return k;
  return newEquityFigures(w, gw, gl, l);
}
const KeptEquity& newEquityFigures(uint64_t w, uint64_t gw, uint64_t gl, uint64_t l) {
  KeptEquity& k = keptEquity;
  k.winValue = w;
  k.grossWin = gw;
  k.grossLoss = gl;
  k.lossValue = l;
  k.equity = g->WinValue + g->Stats.GrossWin - g->Stats.GrossLoss - g->LossValue;
  k.closed = g->Stats.GrossWin - g->Stats.GrossLoss;
  k.equityFloat = static_cast<float>(k.equity);
  k.valid = true;
  return k;
}

// The value that a flat bar adds to its profit-curve entry, (e + c) / n
// (without the division for n = 1), for the last e, capital term and cycle
// count (bits) asked.
struct KeptCurveStep {
  uint64_t equity, capital;
  int cycles;
  double step;
  bool valid;
};
thread_local KeptCurveStep keptCurveStep;

TAVRO_BAR_STEP double flatCurveStep(uint64_t equity, double c, int n) {
  KeptCurveStep& k = keptCurveStep;
  const uint64_t cb = bitsOf(c);
  if (k.valid && ((k.equity ^ equity) | (k.capital ^ cb) | static_cast<uint32_t>(k.cycles ^ n)) == 0) return k.step;
  const double b = doubleOf(equity);
  k = KeptCurveStep{equity, cb, n, n == 1 ? b + c : (b + c) / n, true};
  return k.step;
}

TAVRO_BAR_STEP bool flatEquitySteps(double e) {
  const KeptEquity& k = equityFigures();
  const uint64_t v = bitsOf(e);
  // Flat: e, the closed profit and the four marks of peak and low are the
  // same finite value, so no comparison below moves a mark (e >= the profit
  // peak moves it onto itself) and every difference is +0. The bits are
  // compared at once (or-ed differences): one branch where emulated code
  // pays for each.
  const uint64_t apart = (bitsOf(k.equity) ^ v) | (bitsOf(k.closed) ^ v) | (bitsOf(g->ProfitPeak) ^ v) |
                         (bitsOf(g->DrawdownLow) ^ v) | (bitsOf(g->EquityPeak) ^ v) | (bitsOf(g->EquityLow) ^ v);
  if (apart != 0 || !finiteBits(v)) return false;
  // The margin term adds a zero (+0 or -0: no bit but the sign): it changes
  // nothing while the mean is not a NaN, but turns a -0 mean into +0 when the
  // zero is +0.
  const uint64_t marginSum = bitsOf(g->MarginSum), meanMargin = bitsOf(g->MeanMargin);
  if ((marginSum << 1) != 0 || nanBits(meanMargin)) return false;
  const int bar = g->CurrentBar;
  if (g->EquityCurve) g->EquityCurve[bar] = k.equityFloat;
  g->DrawdownLowBar = g->ProfitPeakBar = bar;
  // max(MaxAdverseDrawdown, +0): only a negative number below -0 (not a NaN) changes.
  const uint64_t adverse = bitsOf(g->Stats.MaxAdverseDrawdown);
  if ((adverse & kMinusZero) && adverse != kMinusZero && !nanBits(adverse)) g->Stats.MaxAdverseDrawdown = 0.0;
  if ((marginSum | (meanMargin ^ kMinusZero)) == 0) g->MeanMargin = 0.0;
  if (g->ProfitCurve) {
    const double c = isTradeRun() || (g->CurveFlags & kCurveNoCapital) ? 0 : std::fabs(g->Capital);
    const double step = flatCurveStep(v, c, std::max(g->SampleCycles, 1));
    // x + step is step when x is +0, unless step is -0 or a NaN (then the sum is computed).
    double& entry = g->ProfitCurve[bar];
    const uint64_t stepBits = bitsOf(step);
    if (bitsOf(entry) == kPlusZero && stepBits != kMinusZero && !nanBits(stepBits))
      entry = step;
    else
      entry += step;
  }
  if (g->DrawdownCurve) {
    // min(e - peak, 0) is +0 (and +0 / n too): x + 0 is x but for -0, a NaN or an infinity.
    double& entry = g->DrawdownCurve[bar];
    const uint64_t d = bitsOf(entry);
    if (d != kPlusZero && (d == kMinusZero || !finiteBits(d))) entry += 0.0;
  }
  return true;
}

TAVRO_BAR_STEP void fullEquitySteps(double e);
TAVRO_BAR_STEP void bookEquity(double e) {
  if (!flatEquitySteps(e)) fullEquitySteps(e);
}

// A quiet bar: the words that the flat steps read, as they were after the
// last bar that took them (the trade figures, the peak and low marks, margin,
// mean margin, adverse drawdown, capital and what decides the curve's capital
// term and count). After the flat steps the marks are e and the margin
// figures are settled (a second flat step leaves them), so while every word
// is the same to the bit the bar is flat with that bar's equity and curve
// step, and only the bar's own entries are written: one comparison of kept
// words (or-ed differences) instead of the flat steps' tests.
constexpr int kQuietFigures = 12;
struct KeptQuietBar {
  uint32_t words[2 * kQuietFigures];
  uint32_t flags;
  int32_t cycles;
  double equity, step;
  float equityFloat;
  bool valid;
};
thread_local KeptQuietBar keptQuietBar;  // zeroed: nothing kept

// f(figure, index of its first word) of every figure of a quiet bar, the
// answers or-ed: the one list of the figures and their words. The values of
// the open trades come first, apart (eachOpenFigure): a bar with a trade
// open is told from a quiet one by them alone.
template <typename F>
TAVRO_BAR_STEP uint32_t eachOpenFigure(F f) {
  return f(g->WinValue, 0) | f(g->LossValue, 2);
}
template <typename F>
TAVRO_BAR_STEP uint32_t eachClosedFigure(F f) {
  return f(g->Stats.GrossWin, 4) | f(g->Stats.GrossLoss, 6) | f(g->ProfitPeak, 8) | f(g->DrawdownLow, 10) |
         f(g->EquityPeak, 12) | f(g->EquityLow, 14) | f(g->MarginSum, 16) | f(g->MeanMargin, 18) |
         f(g->Stats.MaxAdverseDrawdown, 20) | f(g->Capital, 22);
}
// The flags that decide the curve's capital term: the trade bit and the curve flag.
TAVRO_BAR_STEP uint32_t quietFlags() { return (g->RunState & kRunTrade) | (g->CurveFlags & kCurveNoCapital); }

// The flat steps' entries of the bar: what flatEquitySteps writes for a bar
// whose other figures it leaves as they are.
TAVRO_BAR_STEP void quietEntries(const KeptQuietBar& k) {
  const int bar = g->CurrentBar;
  if (g->EquityCurve) g->EquityCurve[bar] = k.equityFloat;
  g->DrawdownLowBar = g->ProfitPeakBar = bar;
  if (g->ProfitCurve) {
    double& entry = g->ProfitCurve[bar];
    const uint64_t stepBits = bitsOf(k.step);
    if (bitsOf(entry) == kPlusZero && stepBits != kMinusZero && !nanBits(stepBits))
      entry = k.step;
    else
      entry += k.step;
  }
  if (g->DrawdownCurve) {
    double& entry = g->DrawdownCurve[bar];
    const uint64_t d = bitsOf(entry);
    if (d != kPlusZero && (d == kMinusZero || !finiteBits(d))) entry += 0.0;
  }
}

// After flat steps: the quiet bar kept for the next bar (a run of quiet bars
// keeps one).
void keepQuietBar(double e) {
  KeptQuietBar& k = keptQuietBar;
  const auto keep = [&k](const double& x, int i) {
    std::memcpy(k.words + i, &x, sizeof x);
    return 0u;
  };
  eachOpenFigure(keep);
  eachClosedFigure(keep);
  k.flags = quietFlags();
  k.cycles = g->SampleCycles;
  k.equity = e;
  k.equityFloat = static_cast<float>(e);
  // The step that flatEquitySteps adds (or would add, had the bar a profit curve).
  const double c = isTradeRun() || (g->CurveFlags & kCurveNoCapital) ? 0 : std::fabs(g->Capital);
  k.step = flatCurveStep(bitsOf(e), c, std::max(g->SampleCycles, 1));
  k.valid = true;
}

// The bookkeeping of a bar after the lookback: the kept quiet bar's entries
// when its words hold, else the flat steps (a flat bar kept for the next
// one) or the full steps. Returns the equity, for the day entry. Whether a
// kept bar holds is a matter of the words alone: a bar that changed nothing
// since, in any cycle, is as quiet as the kept one.
TAVRO_BAR_STEP double quietOrBookedEquity() {
  const KeptQuietBar& k = keptQuietBar;
  // Written out word by word: no loop, and no vector instructions (each one
  // a helper call of the emulator).
  const auto apart = [&k](const double& x, int i) { return keptWordsApart(x, k.words + i); };
  if (k.valid && eachOpenFigure(apart) == 0 &&
      ((quietFlags() ^ k.flags) | static_cast<uint32_t>(g->SampleCycles ^ k.cycles) | eachClosedFigure(apart)) ==
          0) {
    quietEntries(k);
    return k.equity;
  }
  const double e = equityFigures().equity;
  if (flatEquitySteps(e))
    keepQuietBar(e);
  else
    fullEquitySteps(e);
  return e;
}

// The full steps of every bar (setQuietBars off).
double fullBookkeeping() {
  const double e = equityFigures().equity;
  fullEquitySteps(e);
  return e;
}

// Equity, drawdown and the per-bar curves of a simulated bar; e is
// equityNow(), which nothing here changes.
void fullEquitySteps(double e) {
  const int bar = g->CurrentBar;
  const double closed = g->Stats.GrossWin - g->Stats.GrossLoss;
  if (g->EquityCurve) g->EquityCurve[bar] = static_cast<float>(e);
  const double m = std::min(e, closed);
  if (m >= g->ProfitPeak) {
    g->ProfitPeak = m;
    g->DrawdownLow = e;
    g->DrawdownLowBar = g->ProfitPeakBar = bar;
  }
  if (e > g->EquityPeak) {
    g->EquityPeak = g->EquityLow = e;
    g->EquityPeakBar = g->EquityLowBar = bar;
  }
  if (e < g->EquityLow) {
    g->EquityLow = e;
    g->EquityLowBar = bar;
  }
  if (e < g->DrawdownLow) {
    g->DrawdownLow = e;
    g->DrawdownLowBar = bar;
    if (g->DrawdownLowBar - g->ProfitPeakBar > g->Stats.MaxDownBars) {
      g->Stats.MaxDownBars = g->DrawdownLowBar - g->ProfitPeakBar;
      g->LongestDrawdownStart = g->ProfitPeakBar;
    }
  }
  // Divisions that cannot change the value are left out, with the same result
  // to the bit: by a scale or a count of 1, and of a zero margin sum (whose
  // sign the positive divisor would keep).
  const double scale = g->FitWeightScale > 0 && g->FitWeightScale != 1 ? std::sqrt(g->FitWeightScale) : 1.0;
  if (e < g->ProfitPeak) {
    g->Stats.DownBars += 1;
    const double down = g->ProfitPeak - e;
    g->Stats.MaxDrawdown = std::max(g->Stats.MaxDrawdown, scale == 1 ? down : down / scale);
  }
  const double adverse = g->EquityPeak - e;
  g->Stats.MaxAdverseDrawdown = std::max(g->Stats.MaxAdverseDrawdown, scale == 1 ? adverse : adverse / scale);
  if (g->MarginSum == 0)
    g->MeanMargin += g->MarginSum;
  else
    g->MeanMargin += g->MarginSum / (std::max(g->RunBars, 1) * std::max(g->SampleCycles, 1));

  const double b = (g->ModeFlags & kModeCurveFromProfit) ? closed : e;
  const double c = isTradeRun() || (g->CurveFlags & kCurveNoCapital) ? 0 : std::fabs(g->Capital);
  const int n = std::max(g->SampleCycles, 1);
  if (g->ProfitCurve) g->ProfitCurve[bar] += n == 1 ? b + c : (b + c) / n;
  const double peak = (g->ModeFlags & kModeEquityDrawdown) ? g->EquityPeak : g->ProfitPeak;
  if (g->DrawdownCurve) g->DrawdownCurve[bar] += n == 1 ? std::min(b - peak, 0.0) : std::min(b - peak, 0.0) / n;
}

// The equity of a lookback bar.
double lookBackEquity() { return equityFigures().equity; }

}  // namespace

double equityNow() { return equityFigures().equity; }
bool flatEquityBookkeeping(double e) { return flatEquitySteps(e); }
void equityBookkeeping(double e) { bookEquity(e); }

void equityBookkeepingFully(double e) { fullEquitySteps(e); }
double barBookkeeping() { return quietOrBookedEquity(); }

double barEquity(bool quiet) {
  if (isLookBack()) return lookBackEquity();
  if (quiet) return quietOrBookedEquity();
  return fullBookkeeping();
}

}  // namespace engine
