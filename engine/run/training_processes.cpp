// The run loop's side of a training on several processes: the training's
// name, the process table, waiting for and ending the processes, binding a
// training process to its starter, the one-Train-per-script claim, and the
// hand-over files. Starts no process itself (analysis's startCoreProcess
// does) and shows text only through the message printer.
#include "engine/run/training_processes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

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
#include "platform/folders.h"
#include "platform/named_lock.h"
#include "platform/process.h"

namespace engine {

namespace {

constexpr int kReapTimeoutMs = 5000;              // a killed training process is gone by then
constexpr int kCoreWaitMs = 50;                   // at most, between two looks at the training processes
constexpr std::chrono::seconds kCoreNoticeAfter(30);  // of waiting, before "Cores active"
constexpr const char* kTrainingRunName = "TAVRO_TRAINING_RUN";
constexpr const char* kHandOverHead = "Tavro training ";

int trainProcessIds[kMaxTrainProcesses];

// The name of this process's training on several processes, which its
// training processes inherit ("<process id>-<milliseconds>"; "" = none): the
// run whose bars they share and whose hand-over files they write.
std::string trainingRun;

// Held by a Train's main process for its script in this program folder.
std::unique_ptr<platform::NamedLock> trainingClaim;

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
// hold every step of every cycle as with one core. Without its texts (a
// process that ended early) a cycle gets the lines of its parameter file.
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
    std::ifstream in(platform::convertPath(trainedFileToRead(scriptDataFileName("par", cycle < cycles ? cycle : 0))));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) printMessage(kPrintTrainLines, "\nWalk[%i] %s", cycle, line.c_str());
  }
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

bool claimTraining() {
  if (!isTrainRun() || windowPort().coreNumber() >= 2) return true;
  std::string path = platform::programFolder();
  if (path.empty() || path.back() != '/') path += '/';
  path += "Data/" + windowPort().scriptName();
  trainingClaim = std::make_unique<platform::NamedLock>(("TAVRO_TRAIN_" + path).c_str());
  if (trainingClaim->acquire(0)) return true;
  trainingClaim.reset();
  printMessage(kPrintWindowLog, "\nTrain stopped - %s is being trained by another Tavro run in this folder",
               windowPort().scriptName().c_str());
  return false;
}

void releaseTrainingClaim() { trainingClaim.reset(); }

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
  for (int core = 2; core <= locals.cores && core <= kMaxTrainProcesses; ++core)
    if (trainProcessIds[core - 1] == 0) analysisServices().startCoreProcess(core, totalCycle);
}

void nameTrainingRun() {
  if (!trainingRun.empty()) return;
  removeSharedBarsOfEndedRuns();
  trainingRun = std::to_string(platform::currentProcessId()) + "-" +
                std::to_string(static_cast<long long>(platform::utcNowOle() * 86400000.0));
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
  // Between two looks at a process the wait sleeps until it ends, at most a
  // look's time, so the run goes on as soon as the last one has ended.
  const auto start = std::chrono::steady_clock::now();
  bool noticeShown = false;
  for (int& pid : trainProcessIds) {
    while (pid > 0 && !platform::waitProcess(pid, 0)) {
      if (runStopped()) return false;
      pumpRunMessages();
      platform::awaitProcessEnd(pid, kCoreWaitMs);
      if (!noticeShown && std::chrono::steady_clock::now() - start >= kCoreNoticeAfter) {
        printMessage(kPrintWindowLog, "\nCores active - please wait..");
        noticeShown = true;
      }
    }
    pid = 0;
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
  if (g->CoreNumber <= 1 && sessionLocals().cores > 1) terminateTrainingProcesses();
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
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(name.c_str());
  const std::string head = kHandOverHead + ownTrainingRun() + "\n";
  if (ownTrainingRun().empty() || content.compare(0, head.size(), head) != 0) return false;
  *text = content.substr(head.size());
  return true;
}

}  // namespace engine
