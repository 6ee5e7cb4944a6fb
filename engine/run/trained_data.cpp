// The trained data of a cycle and the script's `neural` calls.
#include "engine/run/trained_data.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/trades/component_status.h"
#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

int modelCycle = -1;  // walk-forward cycle whose machine-learning model is loaded
long modelDate = 0;   // file date of that model

struct NeuralCall {
  void* entry;
  int mode;
  const char* file;
  double result;
};
void neuralTrampoline(void* p) {
  auto* call = static_cast<NeuralCall*>(p);
  call->result = reinterpret_cast<double (*)(int, int, int, void*)>(call->entry)(
      call->mode, 0, 0, const_cast<char*>(call->file));
}

}  // namespace

void callNeural(int mode) {
  if (!entryPoints.neural) return;
  NeuralCall call{entryPoints.neural, mode, analysisServices().mlDataFileName(), 0};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) reportCrash("neural");
}

bool initNeuralOnce() {
  SessionLocals& s = sessionLocals();
  if (s.neuralInitialised || !entryPoints.neural) return true;
  NeuralCall call{entryPoints.neural, kNeuralInit, nullptr, 0};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) {
    reportCrash("neural");
    return false;
  }
  if (call.result <= 0) {
    printMessage(kPrintWindowLog, "\nNEURAL_INIT: failed (%.0f)", call.result);
    g->StatusFlags |= kStatusStop;
    return false;
  }
  s.neuralInitialised = true;
  return true;
}

bool loadTrainedDataFully() {
  AnalysisServices& a = analysisServices();
  SessionLocals& s = sessionLocals();
  if (!isTrainRun() && (g->ModeFlags & kModeTrainFactors) && !(g->DataFlags & kDataFactorsPending) &&
      g->FactorText) {
    static long factorDate = 0;
    const int cycle = (g->TrainMode & kTrainCycleFactors) ? g->WFOCycle : 0;
    const int n = a.readTrainingFile(g->FactorText, static_cast<int>(kEngineTextSize), &factorDate,
                                     factorFileName(cycle));
    if (n < 0) g->DataFlags |= kDataFactorsPending;
    if (n > 0)
      for (auto& entry : componentMap()) entry.second.Flags &= ~kComponentInitialised;
  }
  if (runStopped()) return false;
  // Below, the stop is asked again only after something was loaded: the
  // conditions themselves change nothing.
  const bool factorPhase = (g->TrainPhase & kPhaseAnyFactors) != 0;
  if (g->OptimizeCalls > 0 &&
      ((!isTrainRun() && (g->ModeFlags & kModeTrainParameters)) ||
       (g->TrainCycle >= 2 && s.parametersStored) || factorPhase)) {
    a.loadParameters();
    if (runStopped()) return false;
  }
  if ((g->TrainPhase & kPhaseLoadRules) || (g->TrainCycle >= 2 && s.rulesStored) ||
      (!isTrainRun() && (g->ModeFlags & kModeTrainRules))) {
    if ((g->StatusFlags & kStatusNeural) && entryPoints.neural) {
      if (isTradeRun()) {
        const long date = file_date(a.mlDataFileName());
        if (date != modelDate) g->StatusFlags &= ~kStatusModelLoaded;
        modelDate = date;
      }
      if (!(g->StatusFlags & kStatusModelLoaded) || g->WFOCycle != modelCycle) {
        callNeural(kNeuralLoad);
        g->StatusFlags |= kStatusModelLoaded;
        modelCycle = g->WFOCycle;
      }
    }
    if (g->StatusFlags & kStatusRules) a.loadRules();
    return !runStopped();
  }
  return true;
}

const char* factorExtension() { return g->FactorFileName && g->FactorFileName[0] ? g->FactorFileName : "fac"; }

const char* factorFileName(int cycle) { return scriptDataFileName(factorExtension(), cycle); }

void forgetTrainedTexts(bool factors) {
  if (g->ParameterText) g->ParameterText[0] = '\0';
  if (g->RuleText) g->RuleText[0] = '\0';
  g->DataFlags &= ~(kDataRulesPending | kDataParametersPending);
  if (factors) {
    if (g->FactorText) g->FactorText[0] = '\0';
    g->DataFlags &= ~kDataFactorsPending;
  }
}

// ---- the trained files of a Train run, written aside

namespace {

constexpr const char* kAsideSuffix = ".new";

// Seconds since 1970 of the file's last change; -1 when it is not there.
int64_t modifiedAt(const std::string& name) {
  int64_t size = 0, modified = 0;
  return platform::fileStatus(platform::convertPath(name), &size, &modified) ? modified : -1;
}

// Written by this run (or by a training process it started): not before the
// run's start.
bool writtenByThisRun(const std::string& name) {
  const int64_t modified = modifiedAt(name);
  return modified >= 0 && modified >= sessionLocals().startedAt;
}

// The trained files of every cycle of the run, by their names in place.
std::vector<std::string> trainedFileNames() {
  std::vector<std::string> names;
  const int cycles = std::abs(g->NumWFOCycles);
  for (const char* extension : {"par", "c", factorExtension()})
    for (int cycle = 0; cycle <= cycles; ++cycle) names.push_back(scriptDataFileName(extension, cycle));
  return names;
}

}  // namespace

std::string trainedFileToWrite(const char* name) {
  return isTrainRun() ? std::string(name) + kAsideSuffix : std::string(name);
}

std::string trainedFileToRead(const char* name) {
  if (!isTrainRun()) return name;
  const std::string aside = std::string(name) + kAsideSuffix;
  return writtenByThisRun(aside) ? aside : std::string(name);
}

void putTrainedFilesInPlace() {
  if (g->CoreNumber > 1) return;
  struct Kind {
    const char* extension;
    const char* what;
  };
  const Kind kinds[] = {{"par", "Parameters"}, {"c", "Rules"}, {factorExtension(), "Factors"}};
  const int cycles = std::abs(g->NumWFOCycles);
  // In cycle order, the last cycle's files (which carry no number) last;
  // each file is announced once it is in place.
  for (int k = 1; k <= cycles + 1; ++k) {
    const int cycle = k <= cycles ? k : 0;
    for (const Kind& kind : kinds) {
      const std::string name = scriptDataFileName(kind.extension, cycle);
      const std::string aside = platform::convertPath(name + kAsideSuffix);
      if (modifiedAt(name + kAsideSuffix) < 0) continue;
      if (!writtenByThisRun(name + kAsideSuffix)) {
        std::remove(aside.c_str());  // left by an earlier training that was killed
        continue;
      }
      if (!platform::moveFileInPlace(aside, platform::convertPath(name))) {
        printMessage(kPrintWindowLog, "\nError 062: Can't write %s (%s)", stripFolder(name.c_str()),
                     std::strerror(errno));
        continue;
      }
      // The factors of the whole run (not of a cycle) close the training's lines.
      const bool runFactors = kind.what[0] == 'F' && !(g->TrainMode & kTrainCycleFactors);
      printMessage(runFactors ? kPrintWindowLog : kPrintTrainLines, "\n%s stored in %s", kind.what,
                   stripFolder(name.c_str()));
      if (!runFactors) printMessage(kPrintTrainLines, "\n");
    }
  }
  sessionLocals().trainedFilesPlaced = true;
}

void dropTrainedFilesAside() {
  if (g->CoreNumber > 1 || sessionLocals().trainedFilesPlaced) return;
  bool aside = false;
  for (const std::string& name : trainedFileNames()) {
    if (modifiedAt(name + kAsideSuffix) < 0) continue;
    std::remove(platform::convertPath(name + kAsideSuffix).c_str());
    aside = true;
  }
  if (aside || sessionLocals().barsReached)
    printMessage(kPrintWindowLog, "\nTrain stopped - the trained files of the earlier training are kept");
}

}  // namespace engine
