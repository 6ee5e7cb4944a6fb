// The result files of a Test in Log and Data that only a Test run to its end
// writes again: the report, the chart image, the status page, the plot
// export and the daily profit curve. A Test that ends early leaves none of
// an earlier run's beside its own: the versions there before its bars are
// noted, and those it did not write again are removed at its end.
#pragma once

namespace engine {

// Notes the result files of the run's names as they are now (before the bars).
void noteEarlierResultFiles();

// Removes the noted files that are still the versions noted (not written by
// this run), and forgets the notes.
void removeEarlierResultFiles();

// Forgets the notes (a run that ended normally).
void forgetEarlierResultFiles();

}  // namespace engine
