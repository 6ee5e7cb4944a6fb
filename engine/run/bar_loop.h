// The bar loop and cycle end of a session (bar_loop.cpp): the pass per bar
// and where the session goes after each cycle. GUI thread only.
#pragma once

#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"

namespace engine {

// Runs the current cycle's bars and its cycle end; says where the session
// goes next (R0, R1 or the end).
RunStep runBarLoop();

// The end of the session's cycles (reached after the last training cycle or
// when the run was handed to a training process): the switch from Train to
// Test and the total cycles.
RunStep endOfCyclesStep();

// won / max(lost, 0.1) of each sample cycle; 8 entries, the 8th shared by all
// later cycles.
const double* sampleCycleRatios();

// The day number of an OLE date: platform::floorToInt(t), by integer steps
// for the dates of 1899-12-31 on (the loop asks twice a bar).
int dayNumberOf(double t);

// The run's equity: closed profit plus the value of the open trades
// (WinValue + GrossWin - GrossLoss - LossValue), answered from the last
// computed one while these four are the same to the bit.
double equityNow();

// The equity, drawdown and margin bookkeeping of a simulated bar and its
// per-bar curves (equity, profit, drawdown); e is equityNow(). The full
// steps, and a flat bar's: when e, the closed profit and the peak and low
// marks are one finite value and no margin is in use, it writes what the
// full steps would write with integer tests (dear floating-point arithmetic
// where it is emulated: a run without trades has every bar flat) and
// returns true; false (nothing written) for any other bar.
// equityBookkeeping takes the flat steps when they fit.
void equityBookkeeping(double e);
void equityBookkeepingFully(double e);
bool flatEquityBookkeeping(double e);
// The bookkeeping of a simulated bar after the lookback as the loop takes it:
// while the words that the flat steps read are those they left on the last
// flat bar, the bar is flat with that bar's figures and only its own entries
// are written; else the flat or the full steps. Returns the equity.
double barBookkeeping();

// Whether the loop takes the short ways of a bar without trades (on unless
// switched off, from the next cycle on): the trade handler's and the
// valuation's answers asked inline (nothing to handle, nothing to value) and
// the kept quiet bar of barBookkeeping. Off, every bar calls the handler and
// markToMarket and books the full steps; both leave the same bytes (the tests
// compare them).
void setQuietBars(bool on);

}  // namespace engine
