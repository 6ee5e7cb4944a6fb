// Performance statistics of a cycle: the figures computed from the per-bar
// account curve (bar returns, deviation, Ulcer index, R2, bars below the peak)
// and the derived figures that summaries and reports print (annual return,
// growth rate, required capital, Sharpe ratio, drawdown scaling).
// Plain functions over the process-wide GlobalState, GUI thread only; they keep
// no state of their own. The trade sums of the record belong to the trade
// engine; this module writes only MeanReturn, ReturnCount, BarsBelowPeak,
// ReturnDeviation, UlcerIndex and R2. Functions that return float compute in
// double precision and round to single precision on return.
#pragma once

#include "engine/state/global_state.h"

namespace analysis {

using engine::PerformanceStats;

inline constexpr double kMinutesPerYear = 525960;  // 365.25 days

// Test periods per year: 525960 / RunMinutes.
float annualFactor();
// (net profit + |Capital|) / |Capital|.
float growthFactor(const PerformanceStats& s);
// Growth factor raised to annualFactor, minus 1; 0 for a negative growth factor.
float compoundGrowthRate(const PerformanceStats& s);
// annualFactor x net profit / (MaxOpenMargin + capital).
float annualReturnOn(const PerformanceStats& s, double capital);
// Scales a drawdown of the test period to three years: min(sqrt(3 A), 3).
double drawdownFactor();
// Converts a drawdown x of the equity curve to the drawdown basis of the record.
double drawdownEstimate(const PerformanceStats& s, double x);
// The drawdown part of the required capital (at least 0.001).
float drawdownCapital(const PerformanceStats& s);
// Capital that the strategy needs (at least 1e-8).
float requiredCapital(const PerformanceStats& s);
// Capital on which bar returns are measured.
float returnBaseCapital(const PerformanceStats& s);
// Annual profit on the largest open margin.
float marginReturn(const PerformanceStats& s);
// The return figure in percent: CAGR with a capital, else AR, or ROI when the
// capital is margin only.
float annualReturnPercent(const PerformanceStats& s);
// annualReturnOn(record, drawdownFactor x d) x 100.
float annualReturnOnCapital(const PerformanceStats& s, double d);
// Annualised Sharpe ratio of the non-zero bar returns; 0 without winning trades,
// without returns or with no return deviation.
float sharpeRatio(const PerformanceStats& s);

// Fills MeanReturn, ReturnCount, BarsBelowPeak, ReturnDeviation, UlcerIndex and
// R2 from EquityCurve over StartBar..CurrentBar, sampling every `step` bars.
// Without trades, with step 0 or with too few bars it only zeroes the first three.
void computeCycleStatistics(int step, PerformanceStats& s);
// Adds a cycle's record to a running total: sums every field except ReturnCount
// (left alone) and MaxTradeBars (the larger one is kept).
void addCycleStatistics(PerformanceStats& total, const PerformanceStats& cycle);

}  // namespace analysis
