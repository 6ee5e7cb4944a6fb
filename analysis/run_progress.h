// The progress display of a run in the main window: the progress bar, coloured
// by the share of winning and losing results, and the progress text (cycle,
// walk-forward and training step, or the current return figure); the chart
// showing at the end of a test (the image, opened in the chart viewer); the
// script functions `quit` and `assetSwitch`; the asset selector sync and the
// bar date texts that these displays and the report use.
// GUI thread only, inside the run loop or the button handlers. The main window
// is reached through the run links.
#pragma once

#include "engine/state/global_state.h"

namespace analysis {

// Progress bar colours, 0x00BBGGRR.
inline constexpr unsigned kProgressBlue = 0xffb4b4;   // no result yet, training, total cycles
inline constexpr unsigned kProgressGreen = 0x00f000;  // winning part
inline constexpr unsigned kProgressRed = 0x1414ff;    // losing part

// Repaints the progress bar for the current bar; full (or live trading) paints
// the whole range. Nothing during several total cycles or training.
void updateProgressBar(int full);

// Fills the bar up to the position, green and red by the win fraction.
void showWinLossBar(int position, float winFraction);

// Writes the progress text of the main window and repaints the bar.
void showRunProgress();

// Makes the chart image (an empty or null name: the run's log name with
// ".png", "_s.png" in bar-plot mode; ".png" is added to a name without it)
// and opens it with the chart viewer of the settings: a viewer name ending in
// ".exe" is started with the image as its argument (its folder is the program
// folder when it names none), any other viewer, or one that cannot be
// started, leaves the image to its associated program. Without a display,
// and when the chart went to the chart window or could not be made, no
// viewer is started.
void showChart(const char* name);
// The chart of the run made and shown again as showChart("") makes it, but
// without the "Chart..." line: a replay step refreshes the shown chart.
void refreshChart();
// Starts reading the fonts and loading the drawing code on a thread of their
// own, once in the program, so that the first chart is drawn without waiting
// for them (a tenth of a second where i386 code is emulated).
void prepareChart();

// The two step result counters of the optimiser (positive and negative
// steps); while either is not 0 the bar shows them instead of the run's result.
void setStepCounters(int positive, int negative);

// Script function `quit`: the bars end after this one. Without a text the run
// stops ("Quit"); with a text it ends with that message.
void quit(const char* text);

// Script function `assetSwitch`: selects the asset in the main window.
void assetSwitch(const char* name);

// Selects the current asset in the main window's asset selector and returns
// its record (null when there is none).
engine::AssetRecord* syncAssetSelector();

// The date of a bar in the program's date format ("%Y-%m-%d"), as a text of
// the formatter ring; barDateText gives "no bars" when the run has no bar times.
const char* barDateText(int bar);
const char* reportDateText(int bar);

}  // namespace analysis
