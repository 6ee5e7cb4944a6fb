// The run loop's side of a training on several processes: the training's
// name, the process table, waiting for and ending the processes, binding a
// training process to its starter, the one-Train-per-script claim, and the
// hand-over files. Starts no process itself (analysis's startCoreProcess
// does) and shows text only through the message printer.
#include "engine/run/training_processes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/assets/shared_bars.h"
#include "engine/messages/message_printer.h"
#include "engine/run/bar_range.h"
#include "engine/run/run_session.h"
#include "engine/run/trained_data.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "platform/clock.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/held_file_lock.h"
#include "platform/process.h"

namespace engine {

namespace {

constexpr int kReapTimeoutMs = 5000;              // a killed training process is gone by then
constexpr int kCoreWaitMs = 50;                   // at most, between two looks at the training processes
constexpr std::chrono::seconds kCoreNoticeAfter(30);  // of waiting, before "Cores active"
constexpr const char* kTrainingRunName = "TAVRO_TRAINING_RUN";
constexpr const char* kHandOverHead = "Tavro training ";
// The most a hand-over or parameter file of one cycle can hold: far more
// lines than a training prints. Each is read whole.
constexpr int64_t kMaxCycleFileSize = int64_t{64} << 20;

int trainProcessIds[kMaxTrainProcesses];
// The cores whose process this run asked for but that could not be started.
bool notStarted[kMaxTrainProcesses];

// The name of this process's training on several processes, which its
// training processes inherit ("<process id>-<milliseconds>"; "" = none): the
// run whose bars they share and whose hand-over files they write.
std::string trainingRun;

// Held by a Train's main process for its script in this program folder.
platform::HeldFileLock trainingClaim;

// The mark of this session's training when it names no run for training
// processes ("" outside a Train's main process).
std::string sessionMark;

std::string newTrainingName() {
  return std::to_string(platform::currentProcessId()) + "-" +
         std::to_string(static_cast<long long>(platform::utcNowOle() * 86400000.0));
}

// The training this process belongs to: the one it named, or in a training
// process the one its starter named; "" when there is none.
std::string ownTrainingRun() {
  return g->CoreNumber > 1 ? platform::inheritedValue(kTrainingRunName) : trainingRun;
}

bool scriptInFolder(const std::string& name) {
  return name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
}

// A cycle's file of the training processes; the last cycle's carries no
// number, as its parameter file.
std::string cycleFile(const char* extension, int cycle) {
  const int cycles = std::abs(g->NumWFOCycles);
  return platform::convertPath(scriptDataFileName(extension, cycle < cycles ? cycle : 0));
}

// The cycles that the other training processes trained, in cycle order: the
// texts each showed while it trained the cycle, so that the list and the log
// hold every step of every cycle as with one core. Without its texts a cycle
// gets the lines of the parameter file that this training wrote for it, and
// never those of a file of an earlier training.
// The main process trains cycle 1 and every cores-th after it.
void reportCoreCycles(int cores) {
  const int cycles = std::abs(g->NumWFOCycles);
  for (int cycle = 2; cycle <= cycles; ++cycle) {
    if ((cycle - 1) % cores == 0) continue;
    std::string texts;
    if (takeHandOverFile(kHandOverTexts, cycle, &texts)) {
      printHandedBackTexts(texts);
      continue;
    }
    const std::string par = trainedFileAside(scriptDataFileName("par", cycle < cycles ? cycle : 0));
    std::string text;
    if (!platform::readRegularFile(platform::convertPath(par), &text, kMaxCycleFileSize)) continue;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (!line.empty()) printMessage(kPrintTrainLines, "\nWalk[%i] %s", cycle, line.c_str());
      at = end + 1;
    }
  }
}

// The walk-forward cycles that a training process trains: its core's number
// and every cores-th cycle after it.
std::vector<int> cyclesOfCore(int core, int cores) {
  std::vector<int> owned;
  for (int cycle = core; cycle <= std::abs(g->NumWFOCycles); cycle += std::max(cores, 1)) owned.push_back(cycle);
  return owned;
}

// "cycle 3", "cycles 2 and 5".
std::string cyclesText(const std::vector<int>& cycles) {
  std::string text = cycles.size() == 1 ? "cycle " : "cycles ";
  for (size_t i = 0; i < cycles.size(); ++i)
    text += (i == 0 ? "" : i + 1 == cycles.size() ? " and " : ", ") + std::to_string(cycles[i]);
  return text;
}

// A training process that ended without handing its cycles over (its status
// is not 0: an error ended its run, or a signal killed it; -1: it never
// started): the errors it handed back before its end, and which process and
// cycles it was. The training is then stopped.
void reportFailedProcess(int core, int cores, int status) {
  const std::vector<int> cycles = cyclesOfCore(core, cores);
  for (int cycle : cycles) {
    std::string texts;
    if (takeHandOverFile(kHandOverTexts, cycle, &texts)) printHandedBackTexts(texts, true);
  }
  const std::string owned = cyclesText(cycles);
  if (status < 0)
    printMessage(kPrintWindowLog, "\nTraining process %i (%s) could not be started", core, owned.c_str());
  else if (status > 128)
    printMessage(kPrintWindowLog, "\nTraining process %i (%s) ended by signal %i", core, owned.c_str(),
                 status - 128);
  else
    printMessage(kPrintWindowLog, "\nTraining process %i (%s) ended with status %i", core, owned.c_str(),
                 status);
}

// A killed process is reaped here, so that none is left behind as a zombie.
void terminateTrainingProcesses() {
  writeDiagnostics("\nTerminate..");
  for (int& pid : trainProcessIds) {
    if (pid > 0 && platform::processRunning(pid)) platform::killProcess(pid);
    if (pid > 0) platform::waitProcess(pid, kReapTimeoutMs);
    pid = 0;
  }
  writeDiagnostics(" ok");
}

}  // namespace

int* trainProcessSlots() { return trainProcessIds; }

std::string trainingClaimFile() { return "Data/" + windowPort().scriptName() + ".lock"; }

std::string trainedSetJournal() { return "Data/" + windowPort().scriptName() + ".journal"; }

// The claim is a lock on a file beside the script's trained files, so it
// holds whatever the folder's path, and only for this folder.
bool claimTraining() {
  sessionMark.clear();
  if (!isTrainRun() || windowPort().coreNumber() >= 2) return true;
  const std::string file = trainingClaimFile();
  switch (trainingClaim.take(file)) {
    case platform::HeldFileLock::Result::kHeld:
      sessionMark = newTrainingName();
      return true;
    case platform::HeldFileLock::Result::kTaken:
      printMessage(kPrintWindowLog, "\nTrain stopped - %s is being trained by another Tavro run in this folder",
                   windowPort().scriptName().c_str());
      return false;
    case platform::HeldFileLock::Result::kNoFile:
      break;
  }
  printMessage(kPrintWindowLog, "\nError 062: Can't open %s (%s)", file.c_str(), std::strerror(errno));
  return false;
}

void releaseTrainingClaim() { trainingClaim.release(); }

std::string trainingMark() {
  if (g->CoreNumber > 1) return platform::inheritedValue(kTrainingRunName);
  return trainingRun.empty() ? sessionMark : trainingRun;
}

bool bindToStarter() {
  // "<starter's process id>-<milliseconds>"; a process started by hand has
  // none and is bound to whatever started it.
  const int starter = std::atoi(platform::inheritedValue(kTrainingRunName).c_str());
  return platform::endWithParent(starter);
}

// A factor phase that follows the walk-forward cycles reads the files they
// trained; training processes started again would train them anew meanwhile.
void startTrainingProcesses(bool setupTrain) {
  SessionLocals& locals = sessionLocals();
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  locals.cores = trainingCores(setupTrain, processors, scriptInFolder(windowPort().scriptName()));
  if (!isTrainRun() || g->CoreNumber >= 2 || g->CoreHandOff != 0 || locals.cores <= 1) return;
  if (g->TrainPhase & kPhaseAnyFactors) return;
  nameTrainingRun();
  const int totalCycle = g->NumTotalCycles < 2 ? 0 : g->TotalCycle;
  for (int core = 2; core <= locals.cores && core <= kMaxTrainProcesses; ++core) {
    if (trainProcessIds[core - 1] != 0) continue;
    analysisServices().startCoreProcess(core, totalCycle);
    notStarted[core - 1] = trainProcessIds[core - 1] == 0;
  }
}

void nameTrainingRun() {
  if (!trainingRun.empty()) return;
  removeSharedBarsOfEndedRuns();
  // A Train's files written aside carry the same mark as its hand-over files.
  trainingRun = sessionMark.empty() ? newTrainingName() : sessionMark;
  platform::passToChildProcesses(kTrainingRunName, trainingRun);
}

// The processes of a training on several processes share the bars that the
// first of them to load builds: the first process once it started the
// others, a training process when the run it belongs to is its parent's.
void shareBarsOfTraining() {
  std::string run;
  if (isTrainRun() && g->CoreHandOff == 0) {
    run = ownTrainingRun();
    if (g->CoreNumber > 1 && run.rfind(std::to_string(platform::parentProcessId()) + "-", 0) != 0) run.clear();
  }
  shareBarsWithinRun(run);
}

bool waitForTrainingProcesses() {
  SessionLocals& locals = sessionLocals();
  if (locals.cores <= 1 || g->CoreNumber > 1) return true;
  // A Test, or a Train that started no process, has no cycles of others to
  // show; hand-over files in the Data folder are not its own.
  if (!isTrainRun() || trainingRun.empty()) {
    locals.cores = 0;
    return true;
  }
  writeDiagnostics("\nCores..");
  analysisServices().prepareTrainingPage();
  for (int core = 2; core <= kMaxTrainProcesses; ++core)
    if (notStarted[core - 1]) {
      reportFailedProcess(core, locals.cores, -1);
      return false;
    }
  // Every look takes the processes that have ended; one that ended without
  // handing its cycles over ends the wait at once. Between two looks the
  // wait sleeps until a process ends, at most a look's time.
  const auto start = std::chrono::steady_clock::now();
  bool noticeShown = false;
  for (;;) {
    int running = 0;
    for (int core = 2; core <= kMaxTrainProcesses; ++core) {
      int& pid = trainProcessIds[core - 1];
      int status = 0;
      if (pid <= 0) continue;
      if (!platform::waitProcess(pid, 0, &status)) {
        if (running == 0) running = pid;
        continue;
      }
      pid = 0;
      if (status != 0) {
        reportFailedProcess(core, locals.cores, status);
        return false;
      }
    }
    if (running == 0) break;
    if (runStopped()) return false;
    pumpRunMessages();
    platform::awaitProcessEnd(running, kCoreWaitMs);
    if (!noticeShown && std::chrono::steady_clock::now() - start >= kCoreNoticeAfter) {
      printMessage(kPrintWindowLog, "\nCores active - please wait..");
      noticeShown = true;
    }
  }
  writeDiagnostics(" closed");
  reportCoreCycles(locals.cores);
  locals.cores = 0;
  return true;
}

void handBackCycleTexts() {
  if (g->CoreNumber < 2 || g->CoreHandOff != 0 || !isTrainRun() || g->WFOCycle < 1) return;
  writeHandOverFile(kHandOverTexts, g->WFOCycle, takeHandBackTexts());
}

void endTrainingProcesses() {
  // A training process whose run ends inside a cycle (an error stopped it)
  // hands back what it showed of the cycle, its error with it.
  handBackCycleTexts();
  if (g->CoreNumber <= 1 && sessionLocals().cores > 1) terminateTrainingProcesses();
  std::fill(std::begin(notStarted), std::end(notStarted), false);
  shareBarsWithinRun("");
  if (trainingRun.empty() || g->CoreNumber > 1) return;
  // What a stopped training's processes handed over was never read.
  const int cycles = std::abs(g->NumWFOCycles);
  for (int cycle = 1; cycle <= cycles; ++cycle)
    for (const char* extension : {kHandOverTexts, kHandOverSelections})
      std::remove(cycleFile(extension, cycle).c_str());
  writeDiagnostics("\nBars shared with %i processes", sharedBarsTakers(trainingRun));
  removeSharedBars(trainingRun);
  platform::passToChildProcesses(kTrainingRunName, "");
  trainingRun.clear();
}

void writeHandOverFile(const char* extension, int cycle, const std::string& text) {
  const std::string content = kHandOverHead + ownTrainingRun() + "\n" + text;
  rewriteFile(cycleFile(extension, cycle).c_str(), content.data(), content.size());
}

bool takeHandOverFile(const char* extension, int cycle, std::string* text) {
  const std::string name = cycleFile(extension, cycle);
  std::string content;
  // One larger than any training writes is no hand-over of this one either.
  if (!platform::readRegularFile(name, &content, kMaxCycleFileSize) && errno != EFBIG) return false;
  std::remove(name.c_str());
  const std::string head = kHandOverHead + ownTrainingRun() + "\n";
  if (ownTrainingRun().empty() || content.compare(0, head.size(), head) != 0) return false;
  *text = content.substr(head.size());
  return true;
}

}  // namespace engine
