// The status line of a run in the main window's result text: the script's own
// information text, or a compact line of bar number, sample cycle, account
// figures and trade counts. GUI thread only; keeps no state of its own.
#pragma once

#include <string>

namespace analysis {

// Rebuilds the result text from GlobalState; leaves it unchanged while
// training or while several total cycles are run.
void statusInfoText();

// statusInfoText, and the line of a test it gave the window (a text without
// zero characters, valid until the next call), or null where it gave none
// of its own: the bar line prints it without reading the window's copy back.
const std::string* renewStatusText();

}  // namespace analysis
