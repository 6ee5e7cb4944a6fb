// The end of a run that the program itself can't survive: a fault outside
// the guarded calls into script code (or an abort of the C library over a
// damaged heap) while a run is under way still leaves the run's log and
// diagnostics as far as they got, says what happened, and ends the program
// with status 1. So does one after a run, once script code was called (its
// `main`, its set-up call or any other): a script may have damaged the
// program's memory in its calls and the fault come later, on the way out.
// Before any script code ran the signal takes its default course.
#pragma once

namespace engine {

// Installs the hook (the program does, once, at its start).
void endRunsOnFatalSignals();

// The hook itself: while a session runs (runSession), "\nError 111: Program fault (<signal>
// [at <address>]) at bar <n> - run ended" goes to the log, "diag.txt" and
// standard output, and the process exits with status 1; after a session,
// once script code was called, "\nError 111: Program fault (<signal> [at
// <address>]) after the run - program ended" likewise (to the last session's
// log when it wrote one); otherwise nothing.
void endRunOnFatalSignal(int signal, unsigned long faultAddress);

}  // namespace engine
