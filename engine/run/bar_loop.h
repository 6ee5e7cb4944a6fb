// The bar loop and cycle end of a session (bar_loop.cpp): the pass per bar
// and where the session goes after each cycle. GUI thread only.
#pragma once

#include <cstring>

#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/window_port.h"

namespace engine {

class AnalysisServices;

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

// The main window's bar period and slider values into the slider block of
// GlobalState (+1144: four doubles, the bar period first), from the words
// where the window keeps them; nothing without a window. The body of the
// analysis library's readDialogSliders, which the bar loop takes inline.
inline void copyDialogSliders() {
  if (!windowPort()) return;
  static_assert(sizeof g->SliderBlock == 4 * sizeof(double), "the bar period and three sliders");
  std::memcpy(g->SliderBlock, installedBarPeriodWord, sizeof(double));
  std::memcpy(g->SliderBlock + sizeof(double), installedSliderValueWords, 3 * sizeof(double));
}

// The analysis library's own implementations of the two services that the
// bar loop calls on every bar, made known by the library (null: unknown).
// While the installed services' methods are these, the loop takes
// readDialogSliders as copyDialogSliders inline, and leaves resetCycleState
// uncalled while it would change nothing: OptimizeCalls 0 and the library's
// cycle state as the last reset left it (*cycleStateClean). Any other
// implementation, a test double that records its calls among them, is called
// on every bar.
struct BarServiceBodies {
  void (*readDialogSliders)(AnalysisServices*) = nullptr;
  void (*resetCycleState)(AnalysisServices*) = nullptr;
  const bool* cycleStateClean = nullptr;
};
void knowBarServiceBodies(const BarServiceBodies& bodies);

}  // namespace engine
