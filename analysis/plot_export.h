// The plot export: writes the plotted curves of the current asset as the
// comma-separated file "<log name>_plot.csv" beside the run's logs, one row
// per bar (or per bar-plot slot) and one column per plot element. Graph
// elements are never exported. It only reads the plot store (after finishing
// it) and never changes the plotted values otherwise.
// GUI thread only.
#pragma once

namespace analysis {

// Writes the file of the current plot set; an empty set writes no file.
void exportPlotCsv();

}  // namespace analysis
