// Application start: prepares the process (folders, number formats, floating
// point, crash guard), chooses the window layer and prints the version banner.
// Runs on the GUI thread, once.
#pragma once
#include <memory>

#include "platform/window_layer.h"

namespace ui {

// The version the banner and the script function `version` report.
inline constexpr const char* kVersionText = "2.03";
inline constexpr double kVersion = 2.03;

// Sets up the process and returns the window layer: the real window when a
// display can be opened and the window layer exists, else the console stand-in.
std::unique_ptr<platform::WindowLayer> startApplication();

// The title of the main window: "Tavro " + version.
const char* windowTitle();

}  // namespace ui
