// Monte Carlo drawdown analysis: resamples the bar-by-bar changes of a test
// run's equity curve in other orders, measures the maximum drawdown of each
// resampled curve and keeps twenty quantiles of those drawdowns.
// GUI thread only, inside the run loop. It seeds the engine's random generator
// with a fixed value for its own draws and re-seeds it from the script's
// sequence afterwards, so nothing else may draw random numbers meanwhile.
#pragma once

namespace analysis {

inline constexpr int kDrawdownQuantileCount = 20;
inline constexpr unsigned kMonteCarloSeed = 12345;

// Resamples `MonteCarloRuns` permutations of the changes of `equity` over the
// test part (StartBar..CurrentBar) and fills `quantiles` (20 values: the
// drawdowns at 5 %, 10 %, ... 100 % of the runs, ascending) and, when
// `Confidence` is set, `ConfidenceDrawdown`. Leaves everything unchanged when
// the test part has no bars, no runs are asked for or memory runs out.
// Between runs it asks the stop check (pumping the window's messages) at
// least every kStopCheckMs: a stop requested during the analysis ends it
// with the table and `ConfidenceDrawdown` cleared (no drawdowns). A run
// that was stopped before (a Test stopped before its end, analysed on the
// bars that ran) is analysed whole.
inline constexpr unsigned kStopCheckMs = 50;
void monteCarloAnalysis(const double* equity, double* quantiles);

// Whether the last analysis was ended by a stop requested during it.
bool monteCarloStopped();
// Forgets that mark (a new run).
void forgetMonteCarloStop();

}  // namespace analysis
