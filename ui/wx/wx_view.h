// The main window's view on wxWidgets: the application object, the event
// loop that the program pumps (never wxYield: a pump nested in a button's run
// dispatches like any other), the dialog, and the message list. Message lines
// are also written to standard output as the console stand-in writes them, so
// a command-line run reads the same in a terminal with or without a window.
// The only library that includes wx headers; the program loads it as part of
// its window module (ui/window_module.h), and the window tests link it.
// GUI thread only.
#pragma once
#include <memory>

#include "ui/window_view.h"

namespace ui::wxview {

class MainDialog;

// Starts the window system (once for the process) and makes the view; null
// when it can't start. One view at a time.
std::unique_ptr<WindowView> makeWxView();

// The dialog of the view made last (tests press its controls); null before.
MainDialog* currentDialog();

}  // namespace ui::wxview
