// The end of a run that the program itself can't survive: a fault outside
// the guarded calls into script code (or an abort of the C library over a
// damaged heap) while a run is under way still leaves the run's log and
// diagnostics as far as they got, says what happened, and ends the program
// with status 1. Outside a run the signal takes its default course.
#pragma once

namespace engine {

// Installs the hook (the program does, once, at its start).
void endRunsOnFatalSignals();

// The hook itself: while a session runs (runSession), "\nError 111: Program fault (<signal>
// [at <address>]) at bar <n> - run ended" goes to the log, "diag.txt" and
// standard output, and the process exits with status 1; otherwise nothing.
void endRunOnFatalSignal(int signal, unsigned long faultAddress);

}  // namespace engine
