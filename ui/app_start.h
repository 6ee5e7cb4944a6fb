// Application start: prepares the process (number formats, floating point,
// crash guard), chooses the window layer, runs the main window and returns the
// program's exit status. Runs on the GUI thread, once.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/run/version.h"
#include "platform/window_layer.h"
#include "ui/startup_hooks.h"

namespace ui {

// The window layer: the real window when a display can be opened and the
// window layer exists, else the console stand-in.
std::unique_ptr<platform::WindowLayer> makeWindowLayer();

// Runs the main window on the layer with the program's arguments until it
// closes: in the console right after the start (and the command-line run), in
// a window when the user closes it. Returns the exit status: 0, or the status
// of a command-line run.
int runMainWindow(platform::WindowLayer& layer, const std::vector<std::string>& args,
                  StartupHooks hooks);

// The whole start: process set-up, window layer, main window.
int startApplication(int argc, char** argv, StartupHooks hooks);

}  // namespace ui
