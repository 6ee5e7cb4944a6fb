// The text performance report of a run: fixed-width labelled lines about the
// simulation set-up, the asset, the trade statistics, the return figures, the
// per-cycle profit factors, the Monte Carlo confidence table and the portfolio
// analysis. Written as "<log name>.txt" after a test, and embedded in the
// status page while trading. It reads GlobalState and the run links and
// changes nothing but DataFlags kDataInEvaluate around the script's `evaluate`.
// Figures whose divisor is 0 are printed as 0.
// GUI thread only.
#pragma once

#include <cstdio>
#include <string>

namespace analysis {

// The steps before a report: finishes the plots and calls the script's
// `evaluate`. False when the run has nothing to report (live, or no test bars
// without the high-frequency fill mode) or is one of several total cycles
// (unless the run stopped in it: a stopped run's last cycle is its report).
bool prepareReport();

// The report lines of the current run.
std::string performanceReportText();

// The report lines of a run that goes on (the status page during a Test):
// without the confidence table, whose drawdowns the Monte Carlo step
// computes only after the bars.
std::string reportTextSoFar();

// The text of the report file that writePerformanceReport wrote last (also
// when the disk refused it) and that was not taken yet; "" when none.
std::string takeWrittenReport();

// With a null file: writes the report file of the run (replacing an old one);
// nothing and no message when it cannot be opened. With an open file: writes
// the report into it and leaves it open.
void writePerformanceReport(FILE* file);

}  // namespace analysis
