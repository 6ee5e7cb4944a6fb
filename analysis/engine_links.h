// The run links backed by the engine's own records: GlobalState, the current
// asset and its per-bar prices, the bar times, the open trade list (open
// trades, the status page's rows, the pool check of virtual hedging), the
// portfolio analysis, the run's file names, the script's `evaluate` entry
// point, the texts the script printed for the report and the page, and the
// window (engine/state/window_port.h) with its chart viewer setting. The script
// library's CBI is handed in by the binding of the script functions, which
// sees both libraries (setCbiFunction). Of the run loop's flags the engine
// keeps no hidden bars, no blank-line request, no fast mode and no per-bar
// tick counts: those stay false. Charts go to the chart window that the
// window's view installs (setChartWindowOpener) and become images while none
// is installed. The window methods ask the installed window port.
// Analysis's start installs them as the run links (setRunLinks).
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/run_links.h"

namespace analysis {

// The one instance, for the registration and for tests.
RunLinks& engineLinks();

// The script library's CBI (series, length, runs, threshold, distance 1,
// distance 2); until it is set the links' cbi answers 0.
using CbiFunction = double (*)(double*, int, int, double, int, int);
void setCbiFunction(CbiFunction function);

// Opens (or refreshes) the chart window with a chart of the full x range, the
// number of bars, the chart kind flags and the title; false when it can't.
using ChartWindowOpener = bool (*)(double x0, double x1, int bars, uint32_t flags, const std::string& title);
// Installs the opener of the view (null: charts become images).
void setChartWindowOpener(ChartWindowOpener opener);

}  // namespace analysis
