// The window module: the main window's view on wxWidgets, the chart window and
// the control panel's window, built as TavroWindow.so beside the program. The
// program loads it only when it shows a window, so that a hidden run, a core
// process of a training or a run without a display starts without wxWidgets
// and the window system's libraries behind it.
#pragma once
#include <memory>

#include "ui/window_view.h"

namespace ui {

// The module's file name in the program folder, and the name of its one entry.
inline constexpr const char* kWindowModuleName = "TavroWindow.so";
inline constexpr const char* kWindowModuleEntry = "tavroMakeWindowView";

// The entry: starts the window system (once for the process) and makes the
// main window's view, owned by the caller; null when the window system can't
// start.
using WindowModuleEntry = WindowView* (*)();

// Loads the module from the program folder (once; it stays loaded) and makes
// the view through its entry. Null when the module can't be loaded, with the
// reason on standard error, or when the window system can't start: the console
// stand-in is used then.
std::unique_ptr<WindowView> loadWindowView();

}  // namespace ui
