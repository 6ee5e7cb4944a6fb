// The engine's side of the main window's start-up hooks: the printer, the
// run-time tables, the asset list, the session run loop and the close paths.
// main() hands these to the application start. GUI thread only.
#pragma once

#include "ui/startup_hooks.h"

namespace ui {

StartupHooks engineStartupHooks();

}  // namespace ui
