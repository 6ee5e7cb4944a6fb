// The equity bookkeeping of a simulated bar: the run's equity, its peaks and
// lows, drawdowns and down times, the mean margin, and the per-bar curves
// (equity, profit, drawdown) that the chart, the report and the Monte Carlo
// analysis read. A flat bar (every bar of a run without trades) is booked
// with integer tests where the full steps would do floating-point
// arithmetic, dear where it is emulated, and a bar as quiet as the last one
// only writes its own entries; both leave the same bytes as the full steps
// (the tests compare them). GUI thread only.
#pragma once

namespace engine {

// The run's equity: closed profit plus the value of the open trades
// (WinValue + GrossWin - GrossLoss - LossValue), answered from the last
// computed one while these four are the same to the bit.
double equityNow();

// The equity, drawdown and margin bookkeeping of a simulated bar and its
// per-bar curves (equity, profit, drawdown); e is equityNow(). The full
// steps, and a flat bar's: when e, the closed profit and the peak and low
// marks are one finite value and no margin is in use, it writes what the
// full steps would write with integer tests and returns true; false
// (nothing written) for any other bar. equityBookkeeping takes the flat
// steps when they fit.
void equityBookkeeping(double e);
void equityBookkeepingFully(double e);
bool flatEquityBookkeeping(double e);
// The bookkeeping of a simulated bar after the lookback as the loop takes it:
// while the words that the flat steps read are those they left on the last
// flat bar, the bar is flat with that bar's figures and only its own entries
// are written; else the flat or the full steps. Returns the equity.
double barBookkeeping();

// The bar loop's bookkeeping of the current bar: the equity of a lookback
// bar, else barBookkeeping (quiet: the short ways of a bar without trades)
// or the full steps. Returns the bar's equity.
double barEquity(bool quiet);

}  // namespace engine
