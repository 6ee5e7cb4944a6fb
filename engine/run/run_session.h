// The session run loop: one Test, Train, Trade or replay run of a strategy,
// from the press of a run button (or a command-line start) to its end. It
// resets the global state, gets the strategy's code (a mounted strategy
// library, or a compiled script), finds its entry points, calls `main` and the
// set-up call of `run`, sets up each cycle's bar range and walk-forward
// windows, hands each cycle to the bar loop, and ends every run through one
// end path. The per-run locals that the bar loop shares live here; the
// strategy's entry points that it finds sit in state/entry_points.h. The run
// reaches its window through the window port (state/window_port.h). GUI
// thread only; not re-entrant: a run asked for while one is under way is
// refused.
#pragma once

#include <cstdint>

#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"

namespace engine {

// Calls the script's `click` entry with a row and a column (a panel cell, or
// the window's codes: -1 Result, -2 an Action entry, -3 an asset change)
// through the guarded script call; a crash is reported under "click", which
// stops the run. False when the script has no `click`.
bool callScriptClick(int row, int col);

// Per-run state that the run loop shares with the bar loop and cycle end.
struct SessionLocals {
  void* library = nullptr;           // mounted strategy library; freed at the run's end
  PerformanceStats sampleTotal = {};  // sum of the sample cycles' statistics
  int cores = 0;                     // training cores of this run
  bool parametersStored = false;
  bool rulesStored = false;
  bool neuralInitialised = false;
  bool tradingStarted = false;
  bool firstPass = true;             // the run's first pass through the cycle set-up
  bool exeBuilt = false;             // a compiled-code file was built; the run ends
  bool errorEnd = false;             // the run ends through an error
  int runMode = 0;                   // the window's run mode at the start (Train, Test, Trade, replay)
  bool barsReached = false;          // the run came to its bar loop
  bool stoppedInLookBack = false;    // the run ended before it came past its lookback
  bool trainedFilesPlaced = false;   // the training's files written aside are in place
  bool trainedSetUnfinished = false; // a trained set is half in place: its journal waits for a rollback
  bool othersAsideRemoved = false;   // what trainings that are gone left aside is removed
  int stoppedAtBar = -1;             // the bar at which the run stopped before its end
};
// The run's record (the bar loop asks it twice a bar, so inline).
extern SessionLocals sessionLocalsRecord;
inline SessionLocals& sessionLocals() { return sessionLocalsRecord; }

// Runs one session in the run mode of the installed window (1 Train, 2 Test,
// 3 Trade, 5 replay). Returns 0 when the run ended normally, 1 when it could
// not start (a run is already under way: a button or viewer event pumped
// inside a run asks again) or was stopped by an error (a printed
// error, a crash, or a stop request).
int runSession();
// True from the start of runSession to its end (the run's end path included).
bool sessionUnderWay();
// Whether the last run (or the one under way) has bars whose results can be
// shown: it came to its bar loop and, if the user stopped it, past its
// lookback. A run stopped before its first bar has none (its bar count is
// that of the bars it would have run).
bool runHasBarsToShow();
// The bar at which the last run (or the one under way) stopped before its
// end once it had come to its bars: a Test stopped in any way (set at its
// cycle end, before its report), a Train stopped by the user or a closed
// window; -1 when it ran to its end (or has not stopped yet).
int lastRunStoppedAtBar();

// Repaints the run window and dispatches its pending events once; false when
// the window was closed (the run then stops).
bool pumpRunMessages();

// An entry point of a mounted library (library non-null) or of the compiled
// script, by name; null when there is none.
void* findEntryPoint(void* library, const char* name);

// Live retraining: starts a separate training process of the program for the
// current script and asset through the window. A window that can't start
// one: "Error 063: startTrainProcess not available".
void startRetraining();

// Start-up of the script run-time: indicator binding and the runtime function table.
void initRuntime();

// End of a run that closes the program, and program exit: plots, compiled
// script, the `click` entry, indicator binding, trade lists, prices and the
// engine's temporary buffers are released.
void cleanupSession();

// Closing the window during a run: the run stops and cleans up at its next
// stop test; the broker lock is released.
void stopRunForClose();

}  // namespace engine
