// The bar loop of a session (bar_loop.cpp): the pass per bar of a cycle,
// followed by the cycle end, which says where the session goes next. GUI
// thread only.
#pragma once

#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"

namespace engine {

// Runs the current cycle's bars and its cycle end; says where the session
// goes next (R0, R1 or the end). An error that ends the bars ends a Train or
// Trade run at once and a Test through its cycle end, as a stop does.
RunStep runBarLoop();

// Whether the loop takes the short ways of a bar without trades (on unless
// switched off, from the next cycle on): the trade handler's and the
// valuation's answers asked inline (nothing to handle, nothing to value) and
// the kept quiet bar of barBookkeeping (equity_bookkeeping.h). Off, every bar
// calls the handler and markToMarket and books the full steps; both leave
// the same bytes (the tests compare them).
void setQuietBars(bool on);

}  // namespace engine
