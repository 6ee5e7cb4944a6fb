// The HTML status page of a trading run: the state of the system, its open and
// pending trades, the chart image and the current performance report, rebuilt
// whole from a page template ("Source/<state>.htm") as "<log name>.htm" once a
// minute while trading. Every text on the page that does not come from the
// script's own page text is HTML-escaped (names, messages relayed from
// brokers, state and status texts, the report). It owns the page template, the
// start time texts of the process, the retry count of the page file and the
// version of the page the last run wrote. GUI thread only.
#pragma once

#include <string>

namespace analysis {

// Writes the page. With a state text the template of that name is read (again)
// first; with null the last template is used. A missing template, or one
// without "<body>", "</table>" and "</body>" in this order, writes nothing.
// After ten page files in a row that could not be opened the page stays as it
// is until the next template read.
void writeStatusPage(const char* state);

// The page of a Test that asks for it (PLOT_IMAGE), written at the end of its
// bars, again once its results are in: with the run's final report, the text
// of its report file, and the link to the chart image that the run wrote
// since. Nothing when the run wrote no such page since the last call.
void writeFinalStatusPage();

// A chart image was written (outside a trading run) under the name that a
// status page links, "<page name>.png": a page that another run wrote (not the
// page of the last run, by the file version that run left it in) is written
// again whole without the link, its report and trades kept, so that it never
// shows the chart of another run.
void unlinkImageFromOtherRunsPage(const std::string& image);

// A run starts: the page the last run wrote is another run's from now on.
void forgetRunPage();

// The periodic refresh of the run loop: the first status page of a live run
// (or of a run that always writes images), then the page or the chart.
void refreshStatusOutput();

// Writes the text to the status page file while one is open.
void writeStatusPageText(const char* text);

// The text with &, <, >, " and ' replaced by their character references.
std::string htmlEscape(const std::string& text);

}  // namespace analysis
