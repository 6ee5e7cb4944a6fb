// The result files of a Test in Log and Data that only a Test run to its end
// writes again: the report, the chart image, the status page, the plot
// export and the daily profit curve. A Test that does not run through its
// range leaves none of an earlier run's beside its own: the versions there
// from its start on are noted, and those it did not write again are removed
// at its end.
#pragma once

#include <string>

namespace engine {

// Notes the result files of the script as they are now, at the start of a
// Test, before its code: those named with `asset` (the main window's asset,
// "" for none) and those named without an asset (a script that chooses its
// assets). Forgets earlier notes.
void noteEarlierResultFiles(const std::string& asset);

// Notes the result files of the names the run has after its set-up call (its
// asset and log number) too, before its bars.
void noteRunResultFiles();

// Removes the noted files that are still the versions noted (not written by
// this run), and forgets the notes.
void removeEarlierResultFiles();

// Forgets the notes (a run that ended normally).
void forgetEarlierResultFiles();

}  // namespace engine
