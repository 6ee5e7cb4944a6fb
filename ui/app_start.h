// Application start: prepares the process (number formats, floating point,
// crash guard), chooses the window layer, runs the main window and returns the
// program's exit status. Runs on the GUI thread, once.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/state/version.h"
#include "platform/window_layer.h"
#include "ui/startup_hooks.h"
#include "ui/window_view.h"

namespace ui {

// The window layer: the view that the factory makes when a display can be
// opened and the run is no hidden one ("-h", as training cores start), else
// the console stand-in.
std::unique_ptr<platform::WindowLayer> makeWindowLayer(const std::vector<std::string>& args,
                                                       const WindowViewFactory& makeView);

// True when the arguments ask for a hidden run: a word beginning with "-h".
bool hiddenRun(const std::vector<std::string>& args);

// Runs the main window on the layer with the program's arguments until it
// closes: in the console right after the start (and the command-line run), in
// a window when the user closes it. Returns the exit status: 0, or the status
// of a command-line run.
int runMainWindow(platform::WindowLayer& layer, const std::vector<std::string>& args,
                  StartupHooks hooks);

// The whole start: process set-up, window layer, main window. Without a view
// factory the console stand-in is used.
int startApplication(int argc, char** argv, StartupHooks hooks, WindowViewFactory makeView = {});

}  // namespace ui
