// The run loop's side of a training on several processes: which training
// this is (its name, which the training processes inherit), the table of the
// processes this run started, waiting for them and ending them, binding a
// training process to the process that started it, the claim that keeps two
// Trains of one script in one program folder apart, and the hand-over files
// through which a training process gives its cycle's texts and parameter
// selections back. Starting a process is analysis's (startCoreProcess); the
// training phases and the trained files are training_phases.h and
// trained_data.h. GUI thread only.
#pragma once

#include <string>

namespace engine {

// The training processes that this run's main process started, by core:
// entry core - 1 holds the process id of core 2 .. kMaxTrainProcesses, 0 when
// none. Analysis starts them; the run's end ends and reaps them.
int* trainProcessSlots();

// A Train's main process claims its script in this program folder for the
// whole run, so that a second Train of the same script (whose trained and
// hand-over files have the same names) is refused at its start: false, after
// printing why. The claim is a lock on "Data/<script>.lock", so it holds for
// any path of the folder and for that folder only. Other runs, and a
// training process of this Train, claim nothing and get true. The claim goes
// at the end of the session (releaseTrainingClaim).
bool claimTraining();
void releaseTrainingClaim();
// The claim's lock file, "Data/<script>.lock", and beside it the journal of
// the script's trained set while a Train puts it in place,
// "Data/<script>.journal".
std::string trainingClaimFile();
std::string trainedSetJournal();

// The mark of the training this process belongs to, which the files it
// writes aside and its hand-over files carry: in a Train's main process its
// own ("<process id>-<milliseconds>", made when it claimed the script), in a
// training process its starter's; "" when there is none.
std::string trainingMark();

// In a training process (started with "-core" 2 or more): the kernel ends it
// as soon as the process that started it ends, whatever ended that one (so it
// never trains on, nor writes files, for a training that is gone). False when
// that process has ended already: the run then ends at once.
bool bindToStarter();

// Sets the run's cores from the script's settings and, in a Train's main
// process, starts the training processes of cores 2 .. cores that are not
// running yet. setupTrain: this is the set-up call of a Train (a negative
// NumCores then counts from the processors).
void startTrainingProcesses(bool setupTrain);

// Names the training before a process is handed the whole run (the handed
// process is bound to this one as a training process is).
void nameTrainingRun();

// Shares the bars of the first process of a training with its training
// processes (and only with them).
void shareBarsOfTraining();

// The main process of a Train that started training processes waits here for
// every one to end (their cycles' files are then complete), pumping messages
// between looks; then it prints the texts of the cycles they trained, in
// cycle order, and sets the run's cores to 0. A stop request ends the wait
// with false and leaves the remaining processes to the run's end. So does a
// training process that ended without handing its cycles over (an exit
// status other than 0, a signal, or one that never started): its errors and
// which cycles it had are printed first, and the training is stopped (none of
// its files is put in place). True at once in a training process, in a run
// that started none, and in any run other than Train.
bool waitForTrainingProcesses();

// In a training process, at the end of a walk-forward cycle's training: the
// texts it showed since the last cycle's end go to the cycle's hand-over file
// "Data\<script>_<asset>[_<cycle>].lines" (named as the cycle's parameter
// file), which the first process prints once the training processes have
// ended, and removes. Nothing in any other process.
void handBackCycleTexts();

// The end of a run: in a training process stopped inside a cycle, hands back
// the texts of that cycle (with the error that stopped it); in the main
// process, ends and reaps the training processes it started and removes the
// hand-over files of every cycle (those of a training that stopped were never
// read) and the bars it shared.
void endTrainingProcesses();

// Hand-over files: a training process's file of one walk-forward cycle in
// the Data folder, named as that cycle's parameter file with the extension
// (kHandOverTexts, kHandOverSelections). Its first line names the training
// it belongs to, so that only the process that started the writer reads it.
constexpr const char* kHandOverTexts = "lines";
constexpr const char* kHandOverSelections = "steps";
// Writes the file of the cycle (replacing it only once complete).
void writeHandOverFile(const char* extension, int cycle, const std::string& text);
// Reads and removes the file of the cycle; true with its text when it belongs
// to this training, false when it is missing or another's (removed as well).
bool takeHandOverFile(const char* extension, int cycle, std::string* text);

}  // namespace engine
