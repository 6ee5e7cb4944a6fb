// The run links backed by the engine's own records: GlobalState, the current
// asset and its per-bar prices, the bar times, the run's file names, the
// script's `evaluate` entry point and the window (engine/run/window_port.h)
// with its chart viewer setting. The trade lists, virtual hedging, the
// component status, the script's collected report and page texts, the script
// library's CBI and the chart window are not reached from here yet: those
// methods keep the stand-in's answers (no chart window, so charts become
// images), and of the run loop's flags only tick mode and the walk-forward
// test are known. Without a window the window methods answer as the stand-in
// does. Registered at start-up by attachToEngine
// (analysis/engine_services.h). GUI thread only.
#pragma once

#include "analysis/run_links.h"

namespace analysis {

// The one instance, for the registration and for tests.
RunLinks& engineLinks();

}  // namespace analysis
