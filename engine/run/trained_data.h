// What a cycle's bars need of training before they run: the script's
// `neural` function initialised once per run, and the trained data of the
// cycle (factors, parameters, rules and the neural model) loaded before the
// first bar that needs them and again when their files change while
// trading; the trained texts emptied between walk-forward cycles; the
// calls of `neural` that load and save its model; and the trained files of
// a Train, put in place as one set, or put back by the next run after a
// Train died on the way. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"

namespace engine {

// TrainMode: the factors are per walk-forward cycle.
constexpr uint32_t kTrainCycleFactors = 0x40000000;
// The training phases that load the cycle's rules.
constexpr uint32_t kPhaseLoadRules = 0x96000;

// The script's `neural` with a mode and the model file of the cycle, inside
// the crash guard; nothing without `neural`.
void callNeural(int mode);

// The script's `neural` is initialised once per run, before the first bar
// that needs it (StatusFlags kStatusNeural); false (printed, run stopped)
// when it refuses.
bool initNeuralOnce();
[[gnu::always_inline]] inline bool initNeural() { return !(g->StatusFlags & kStatusNeural) || initNeuralOnce(); }

// Trained data of the cycle: factors, parameters, rules and the neural model.
// False when the run was stopped meanwhile.
bool loadTrainedDataFully();
[[gnu::always_inline]] inline bool loadTrainedData() {
  // Most runs load nothing: no trained data asked for, no second training
  // cycle, no factor phase and no rules to load. Then only the stop counts.
  constexpr uint32_t kModeTrainedData = kModeTrainFactors | kModeTrainParameters | kModeTrainRules;
  if (!(g->ModeFlags & kModeTrainedData) && g->TrainCycle < 2 &&
      !(g->TrainPhase & (kPhaseAnyFactors | kPhaseLoadRules)))
    return !runStoppedOnLoopThread();
  return loadTrainedDataFully();
}

// The extension of the factor files ("fac" unless the script names another),
// and the factor file of the run (cycle 0) or of a walk-forward cycle.
const char* factorExtension();
const char* factorFileName(int cycle);

// Whether the factors are trained per walk-forward cycle in this phase.
inline bool cycleFactors() { return (g->TrainPhase & kPhaseCycleFactors) != 0; }

// Empties the trained texts of the finished walk-forward cycle (the factors'
// too with `factors`).
void forgetTrainedTexts(bool factors);

// The trained files of a Train run (parameters, rules and factors of every
// cycle, from this process and from its training processes) are written
// aside, beside their files, under a name that carries the training's mark
// ("<file>.<mark>.new", trainedFileAside), and put in place together when
// the training has ended; a training stopped before leaves the files of the
// earlier training, all of them. Only files of this training's own mark are
// ever read or put in place, whatever their dates; what other trainings left
// aside is removed by the main process before its first write aside and at
// the training's end. The files a Train run writes: aside.
std::string trainedFileAside(const char* name);
std::string trainedFileToWrite(const char* name);
// The file a reader takes: in a Train run the file written aside by this
// training when there is one, else the file.
std::string trainedFileToRead(const char* name);
// The main process, when its training has ended: every file this training
// wrote aside is put in place (those of other trainings are removed), as one
// set, and announced then in cycle order ("Parameters stored in <file>",
// "Rules ...", "Factors ..."): not before, so a training that stops says
// nothing stored. Sets the session's mark that the trained files are in
// place. The set's journal (trainedSetJournal, noting the factor files'
// name) lets the next run of the script put the earlier set back when this
// process dies on the way. When a file can't be put in place (its name is a
// folder, the rename fails, or it is no file that only this script's Train
// writes: factor files named as another kind of the script's files, a name
// that another script's trained files have too) none is: the earlier files
// stay, all of them, the files aside stay for dropTrainedFilesAside,
// "Error 062: Can't write <file> (<reason>)" is printed and the result is
// false (the training failed). When a file can't be put back either, the
// same error names that file, the session is marked as leaving an
// unfinished set (its journal stays for the next run) and the result is
// false.
bool putTrainedFilesInPlace();
// At the end of a Train run that did not get to put its files in place (a
// stop, an error, a closed window, a training process that failed): the files
// written aside are removed and the run says that the earlier trained files
// are kept. Nothing of this when the run leaves an unfinished set. Main
// process only.
void dropTrainedFilesAside();
// At the start of a run of the script (main process, after its claim): a
// trained set that a Train left half in place (killed, crashed, a power cut,
// or an undo that failed) is rolled back by its journal to the earlier set,
// and the run says so in one line; nothing happens without a journal. A
// Test or Trade leaves the journal alone while a Train of the script runs
// (it holds the claim). Only a whole journal of the script's own trained
// set is acted on: its targets are trained files of the script ("<script>",
// "_<part>" or nothing, ".par", ".c" or the factor files' ending that the
// journal notes, ".fac" in one that notes none) in the journal's folder,
// none of a name that another script's trained files can have (a script of
// a longer name in the script's folder, or training in Data), each moved
// from its file aside of one training's mark and kept under the name the
// set gives it. Any other journal (also a folder or a pipe of its name) is
// refused whole, touching no file: "Error 062: Can't read <script>.journal
// (wrong format) - it is not a journal of <script>'s trained files, so no
// file was touched; remove Data/<script>.journal to run <script>". False, with the error printed
// (that one, "Error 062: Can't write <file> (<reason>)", or can't read the
// journal) and the session marked as leaving an unfinished set, when the
// rollback can't be done: the run then ends before it reads any trained
// file, and the journal stays for a later try.
bool putBackUnfinishedTrainedSet();

}  // namespace engine
