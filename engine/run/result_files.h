// The result files of a Test in Log and Data: the report, the chart image,
// the status page, the plot export and the daily profit curve. Which of them
// a script's runs wrote is kept in a record of the script's own beside them
// ("Log/.<script>.results": each file with the version the run left it in),
// so that a Test that does not run through its range removes the files of
// the run before of the same script and never a file of another script whose
// name reads the same (Log/Alpha_EURUSD.txt is Alpha's report of EUR/USD and
// the report of a script Alpha_EURUSD without an asset), nor a file written
// again since. Once the run's names are known (after its set-up call) only
// files of those names are removed. A program ended at once by a second stop
// signal removes them too, from the thread that takes the signals, so that
// no end leaves the run before's files beside this run's. GUI thread, but
// for that action.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Notes the files of the run before that an early end removes, at the start
// of a Test, before its code: those of this script's record named with
// `asset` (the main window's asset, "" for none) or without an asset (a
// script that chooses its assets), still in the version recorded. Forgets
// earlier notes.
void noteEarlierResultFiles(const std::string& asset);

// After the set-up call, before the bars: the names of the run are known, so
// only the recorded files of these names are noted; and the versions of the
// run's files are taken, to tell at its end which files it wrote.
void noteRunResultFiles();

// Removes the noted files that are still the versions noted (not written by
// this run), and forgets the notes.
void removeEarlierResultFiles();

// Forgets the notes (a run that ended normally).
void forgetEarlierResultFiles();

// The end of a Test: the script's record keeps the files its runs wrote that
// are still as they left them, with those that this run wrote.
void recordResultFiles();

// Runs `write` (the Result button's report and chart) and records the result
// files of the last run's names that it wrote.
void recordResultFilesWrittenBy(const std::function<void()>& write);

}  // namespace engine
