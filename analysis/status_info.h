// The status line of a run in the main window's result text: the script's own
// information text, or a compact line of bar number, sample cycle, account
// figures and trade counts. GUI thread only; keeps no state of its own.
#pragma once

namespace analysis {

// Rebuilds the result text from GlobalState; leaves it unchanged while
// training or while several total cycles are run.
void statusInfoText();

}  // namespace analysis
