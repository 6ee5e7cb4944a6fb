// The chart window on wxWidgets: the chart of a run, drawn by the chart layer
// on a Cairo canvas exactly as its image would be, over a viewport of the
// bars. One window for the process; a new chart replaces the shown one, a
// refresh keeps the check boxes and as many bars in view, and the shown
// run's chart handed again (Result) keeps its view as it was. A column of
// controls beside the chart: "Move" (drag scrolls) and "Zoom +" (a click
// zooms in), "Zoom Out", the curve toggles "Equity", "Trades" and "Candles",
// "Export" (the shown chart to a PNG file), the replay controls "Step",
// "Skip" and "Replay", and a date picker for the left edge; a scroll bar
// under the chart. The mouse wheel zooms around the mouse; keys '+' or '=',
// '-', Left and Right zoom and scroll by bars. What the controls do lives in
// the window's state (analysis/chart_window_state.h). Uses the chart arrays
// of the plot store, copied when the chart is handed over. It opens where it
// covers neither the main window nor the control panel; a new chart shows a
// note until its picture is drawn, which is done before the chart's run goes
// on, and the window shows no picture but one of the run whose chart it
// holds; once a later run has begun, the chart it keeps says that it is of an
// earlier run and its controls are off until the next chart. Closed, it is
// hidden: the next chart shows it as it was, where it was. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class wxFrame;
namespace analysis {
class ChartWindowState;
}

namespace ui::wxview {

// Opens the chart window, or refreshes it, with a chart of the full x range
// x0..x1 (chart times, or indexes with the no-time-axis flag), the number of
// bars, the chart kind flags and the title. False when no chart can be shown.
bool openChartWindow(double x0, double x1, int bars, uint32_t flags, const std::string& title);

// Hands charts of runs to the chart window from now on (the window system
// must be started).
void installChartWindow();

// The name of the control panel's frame, by which the chart window finds it
// to keep clear of it.
inline constexpr const char* kPanelFrameName = "controlPanel";
// Moves the open chart window out of the way when it lies over the main
// window or the control panel (the panel calls it when it opens).
void keepChartWindowClear();

// The open chart window (null when none, or closed by the user until the
// next chart shows it again) and its visible bar range: indexes from the
// first plot bar, both ends included.
wxFrame* chartWindow();
// The open window's state: check boxes, viewport, chart flags (null when none).
const analysis::ChartWindowState* chartWindowState();
struct ChartBarRange {
  int first = 0, last = 0;
};
ChartBarRange chartWindowRange();

// The file name the "Export" button proposes: the chart name (the title
// behind "Tavro Chart - ") followed by ".png"; empty without a window.
std::string chartExportFileName();
// What "Export" does once the file is chosen: writes the window's chart, as
// shown, to the PNG file. False without a chart or when nothing was written.
bool exportChartWindowImage(const std::string& fileName);
// Size in pixels of the chart the window shows (0 x 0 when none).
struct ChartPictureSize {
  int width = 0, height = 0;
};
ChartPictureSize chartWindowPictureSize();

}  // namespace ui::wxview
