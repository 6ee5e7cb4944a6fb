// Performance statistics of a cycle and the figures derived from them.
#include "analysis/performance_stats.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace analysis {
namespace {

using engine::g;
using engine::kDataMarginCapital;
using engine::kModeEquityDrawdown;

// Turns the trade sums of a record and the per-bar equity curve into returns, capital needs and
// risk ratios. The figures build on each other: drawdownCapital feeds requiredCapital, which feeds
// returnBaseCapital, the divisor of the bar returns in computeCycleStatistics. The trade sums and
// drawdowns must therefore be in the record before computeCycleStatistics runs, and sharpeRatio
// gives its figure only after that. capitalGiven switches several figures between the given
// capital and the computed need; in a training run it is false even with a Capital set.
double netProfit(const PerformanceStats& s) { return s.GrossWin - s.GrossLoss; }
using engine::isTrainRun;
bool capitalGiven() { return !isTrainRun() && g->Capital != 0; }

}  // namespace

float annualFactor() {
  // A test period shorter than one minute does not end a cycle; the floor keeps
  // a stray call from dividing by zero.
  return float(kMinutesPerYear / std::max(g->RunMinutes, 1));
}

// Needs a Capital other than 0, as it is the divisor; requiredCapital and annualReturnPercent
// check capitalGiven first. Capital 2000 with a net profit of 1000 gives 1.5, and a loss above the
// capital gives a negative factor.
float growthFactor(const PerformanceStats& s) {
  double c = std::fabs(g->Capital);
  return float((netProfit(s) + c) / c);
}

float compoundGrowthRate(const PerformanceStats& s) {
  const float growth = growthFactor(s);
  // A fractional power of a negative number is NaN, so a loss above the capital is cut off before
  // pow.
  if (growth < 0) return 0;
  const double rate = std::pow(double(growth), double(annualFactor())) - 1;
  // A short test with a large gain would overflow; keep the figure printable.
  return float(std::min(rate, double(FLT_MAX)));
}

float annualReturnOn(const PerformanceStats& s, double capital) {
  return float(annualFactor() * netProfit(s) / (s.MaxOpenMargin + capital));
}

// A three-year test has an annual factor of 1/3 and gives 1, a one-year test gives 1.73, and from
// four months downwards the cap of 3 holds.
double drawdownFactor() { return std::min(std::sqrt(3.0 * annualFactor()), 3.0); }

double drawdownEstimate(const PerformanceStats& s, double x) {
  if (g->ModeFlags & kModeEquityDrawdown) return std::max(x, 0.001);
  // MaxDrawdown 300, MaxAdverseDrawdown 200 and x 100 give 150. The floor of 0.1 keeps the divisor
  // away from 0.
  return std::max(s.MaxDrawdown * x, 0.001) / std::max(s.MaxAdverseDrawdown, 0.1);
}

float drawdownCapital(const PerformanceStats& s) {
  double d;
  if (g->Confidence != 0)
    d = drawdownFactor() * drawdownEstimate(s, g->ConfidenceDrawdown);
  else if (g->ModeFlags & kModeEquityDrawdown)
    d = drawdownFactor() * s.MaxAdverseDrawdown;
  else
    d = drawdownFactor() * s.MaxDrawdown;
  return float(std::max(d, 0.001));
}

float requiredCapital(const PerformanceStats& s) {
  double c = float(s.MaxOpenMargin);
  if (!(g->DataFlags & kDataMarginCapital)) c += drawdownCapital(s);
  if (capitalGiven()) {
    // A growth factor of exactly 0 (the capital lost to the cent) would give an
    // infinite capital; the undivided sum stands then.
    const float growth = growthFactor(s);
    // A margin of 1000 plus a drawdown part of 500 at growth 1.5 gives 1000. A negative growth
    // makes the sum negative, and the floor below then returns 1e-8.
    if (growth != 0) c /= growth;
  }
  return float(std::max(c, 1e-8));
}

float returnBaseCapital(const PerformanceStats& s) {
  if (capitalGiven()) return float(std::max(std::fabs(g->Capital), 0.001));
  return requiredCapital(s);
}

float marginReturn(const PerformanceStats& s) {
  return float(annualFactor() * netProfit(s) / std::max(s.MaxOpenMargin, 0.001));
}

float annualReturnPercent(const PerformanceStats& s) {
  if (capitalGiven()) return float(compoundGrowthRate(s) * 100.0);
  if (!(g->DataFlags & kDataMarginCapital)) return float(annualReturnOn(s, drawdownCapital(s)) * 100.0);
  return float(marginReturn(s) * 100.0);
}

float annualReturnOnCapital(const PerformanceStats& s, double d) {
  return float(annualReturnOn(s, drawdownFactor() * d) * 100.0);
}

float sharpeRatio(const PerformanceStats& s) {
  if (s.WinCount == 0 || s.ReturnCount == 0 || s.ReturnDeviation == 0) return 0;
  // Two test periods per year with 126 returns each make 252 returns per year; a mean of 0.001 and
  // a deviation of 0.01 then give 15.87 x 0.1 = 1.59.
  float perYear = float(double(annualFactor()) * s.ReturnCount);
  float root = std::sqrt(perYear);
  return float(root * s.MeanReturn / s.ReturnDeviation);
}

void computeCycleStatistics(int step, PerformanceStats& s) {
  s.MeanReturn = 0;
  s.ReturnCount = 0;
  s.BarsBelowPeak = 0;
  const int first = g->StartBar, last = g->CurrentBar;
  // The loop needs at least one sample before the last bar. Leaving here keeps whatever
  // ReturnDeviation, UlcerIndex and R2 the record already held.
  if (step <= 0 || s.WinCount + s.LossCount == 0 || first + step >= last) return;
  const float* c = g->EquityCurve;
  if (!c) return;

  const double base = returnBaseCapital(s);
  double sum = 0, sumSquares = 0, sumDrawdowns = 0, peak = 0;
  for (int i = first + step; i < last; i += step) {
    double r = (double(c[i]) - c[i - step]) / base;
    // A sample without change is skipped entirely: it counts neither as a return nor as a sample
    // below the peak.
    if (r == 0) continue;
    s.ReturnCount++;
    sum += r;
    sumSquares += r * r;
    if (c[i] < peak) {
      s.BarsBelowPeak++;
      if (g->EquityPeak > 0) {
        // The depth is measured from the running peak but divided by the account's EquityPeak: 120
        // below the peak with an EquityPeak of 1200 is 10 percent and adds 100.
        double dd = (peak - c[i]) / g->EquityPeak * 100;
        sumDrawdowns += dd * dd;
      }
    } else {
      peak = c[i];
    }
  }
  const int n = std::max(s.ReturnCount, 1);
  s.ReturnCount = n;
  s.MeanReturn = sum / n;
  // Rounding can push the variance of nearly equal returns below 0; the floor keeps the root valid
  // and the deviation above 0 for sharpeRatio.
  s.ReturnDeviation = std::sqrt(std::max(sumSquares / n - s.MeanReturn * s.MeanReturn, 1e-7));
  s.UlcerIndex = std::min(std::sqrt(sumDrawdowns / n), 100.0);

  // R2 against the line from C[first] that rises by (C[last] - C[first]) / m per bar.
  const int m = last - first + 1;
  const double slope = (double(c[last]) - c[first]) / m;
  double mean = 0;
  for (int i = first; i <= last; i++) mean += c[i];
  mean /= m;
  double ssRes = 0, ssTot = 0;
  for (int i = first; i <= last; i++) {
    double fit = c[first] + (i - first) * slope;
    ssRes += (c[i] - fit) * (c[i] - fit);
    ssTot += (c[i] - mean) * (c[i] - mean);
  }
  // The floor avoids dividing by 0 on a flat curve, which has no residuals either and so gets an
  // R2 of 1.
  ssTot = std::max(ssTot, 1e-7);
  s.R2 = std::max(1 - ssRes / ssTot, 0.0);
}

// Ratios are added like amounts: two cycles with R2 0.8 and 0.6 leave 1.4, so an average needs a
// division by the number of cycles afterwards.
void addCycleStatistics(PerformanceStats& total, const PerformanceStats& cycle) {
  total.GrossWin += cycle.GrossWin;
  total.GrossLoss += cycle.GrossLoss;
  total.NetPips += cycle.NetPips;
  total.LargestWin += cycle.LargestWin;
  total.LargestLoss += cycle.LargestLoss;
  total.MaxDrawdown += cycle.MaxDrawdown;
  total.MaxAdverseDrawdown += cycle.MaxAdverseDrawdown;
  total.CommissionSum += cycle.CommissionSum;
  total.VirtualWin += cycle.VirtualWin;
  total.VirtualLoss += cycle.VirtualLoss;
  total.MaxOpenMargin += cycle.MaxOpenMargin;
  total.MaxOpenRisk += cycle.MaxOpenRisk;
  total.TradeVolume += cycle.TradeVolume;
  total.ObjectiveResult += cycle.ObjectiveResult;
  total.R2 += cycle.R2;
  total.MeanReturn += cycle.MeanReturn;
  total.ReturnDeviation += cycle.ReturnDeviation;
  total.UlcerIndex += cycle.UlcerIndex;
  total.SpreadCost += cycle.SpreadCost;
  total.SlippageWin += cycle.SlippageWin;
  total.SlippageLoss += cycle.SlippageLoss;
  total.RolloverSum += cycle.RolloverSum;

  total.WinCount += cycle.WinCount;
  total.LossCount += cycle.LossCount;
  total.WinStreakMax += cycle.WinStreakMax;
  total.LossStreakMax += cycle.LossStreakMax;
  total.DownBars += cycle.DownBars;
  total.BarsBelowPeak += cycle.BarsBelowPeak;
  total.MaxDownBars += cycle.MaxDownBars;
  total.WinBars += cycle.WinBars;
  total.LossBars += cycle.LossBars;
  total.TradeBars += cycle.TradeBars;
  total.MaxTradeBars = std::max(total.MaxTradeBars, cycle.MaxTradeBars);
}

}  // namespace analysis
