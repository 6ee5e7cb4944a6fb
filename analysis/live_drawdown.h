// Live drawdown analysis: once per new day of a test or trading run, describes
// the drawdown the account is in (depth, length, whether it is the deepest so
// far) and, when the strategy's test profit curve was stored ("_pnl.dbl"),
// how unusual it is against that curve (the script library's CBI). The text
// is kept for the status line and the status page. It owns the drawdown
// text; of GlobalState it writes only DeepestDrawdown and CbiResult.
// GUI thread only, inside the run loop.
#pragma once

namespace analysis {

// Called by the run loop at the first bar of each new day.
void analyseDrawdown();

// The last drawdown text; empty when there is none.
const char* drawdownText();
// Empties it (a new run).
void clearDrawdownText();

}  // namespace analysis
