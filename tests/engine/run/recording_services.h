// Recording test doubles of the analysis services, the compiler services and
// the run seams: each call is kept as a short text, in order. The doubles
// answer what the defaults answer; a scenario that needs an owner to have done
// its work (prices loaded, bars run) says so in a hook the test sets.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/state/analysis_services.h"
#include "engine/state/compiler_services.h"
#include "engine/state/run_parts.h"
#include "tests/engine/service_doubles.h"

namespace engine_test {

using Calls = std::vector<std::string>;

class RecordingAnalysis : public service_doubles::RecordingAnalysis {
 public:
  explicit RecordingAnalysis(Calls& calls) : calls_(calls) {}
  void resetPlots() override { calls_.push_back("resetPlots"); }
  void forgetLastRunOutput() override { calls_.push_back("forgetLastRunOutput"); }
  void freePlotBuffers() override { calls_.push_back("freePlotBuffers"); }
  void exportPlotCsv() override { calls_.push_back("exportPlotCsv"); }
  void showChart(const char* title) override { calls_.push_back(std::string("showChart ") + title); }
  void prepareChart() override { calls_.push_back("prepareChart"); }
  void resetCycleState() override { calls_.push_back("resetCycleState"); }
  void readDialogSliders() override { calls_.push_back("readDialogSliders"); }
  void writeDialogSlider(int slider) override {
    calls_.push_back("writeDialogSlider " + std::to_string(slider));
  }
  void startCoreProcess(int core, int totalCycle) override {
    calls_.push_back("startCoreProcess " + std::to_string(core) + " " + std::to_string(totalCycle));
  }
  int startCoreProcesses() override {
    calls_.push_back("startCoreProcesses");
    return service_doubles::RecordingAnalysis::startCoreProcesses();
  }
  void writeStatusPage(const char* page) override {
    calls_.push_back(std::string("writeStatusPage ") + (page ? page : "null"));
  }
  const char* sessionModeName() override {
    calls_.push_back("sessionModeName");
    return service_doubles::RecordingAnalysis::sessionModeName();
  }
  const char* reportAssetName() override {
    calls_.push_back("reportAssetName");
    return service_doubles::RecordingAnalysis::reportAssetName();
  }

 private:
  Calls& calls_;
};

class RecordingCompiler : public service_doubles::RecordingCompilerServices {
 public:
  explicit RecordingCompiler(Calls& calls) : calls_(calls) {}
  void SetHostCallbacks(const engine::HostCallbacks& c) override {
    calls_.push_back("SetHostCallbacks");
    service_doubles::RecordingCompilerServices::SetHostCallbacks(c);
  }
  void ResetCompiler() override { calls_.push_back("ResetCompiler"); }
  engine::ICodeText* CompileScript(const char* source) override {
    calls_.push_back(std::string("CompileScript ") + (source ? source : "null"));
    return service_doubles::RecordingCompilerServices::CompileScript(source);
  }
  void ShutdownCompiler() override { calls_.push_back("ShutdownCompiler"); }
  void LoadApiDef() override { calls_.push_back("LoadApiDef"); }

 private:
  Calls& calls_;
};

// The run seams, recorded: the engine's own parts (with the script library's
// left undone, as service_doubles::RecordingRunParts leaves them) do the work
// behind each recorded call. The engine's bar steps are final, so the double
// wraps the engine's parts rather than deriving from them, and answers
// runStepsThroughRecord() so that the bar loop's steps reach it here.
class RecordingParts : public engine::RunParts {
 public:
  explicit RecordingParts(Calls& calls) : calls_(calls) {}
  void unloadPrices() override { calls_.push_back("unloadPrices"); }
  int prepareAssets(const char* asset) override {
    calls_.push_back(std::string("prepareAssets ") + asset);
    return onPrepareAssets ? onPrepareAssets() : engine_.prepareAssets(asset);
  }
  void selectRunAsset() override { engine_.selectRunAsset(); }
  int allocEquityCurves() override {
    calls_.push_back("allocEquityCurves");
    return engine_.allocEquityCurves();
  }
  void updateAccountState() override { engine_.updateAccountState(); }
  void updateAssetPrices() override { engine_.updateAssetPrices(); }
  int requireLookBack(int n, const char* name) override {
    calls_.push_back("requireLookBack " + std::to_string(n));
    return engine_.requireLookBack(n, name);
  }
  void allocSeriesSlots(int mode) override { engine_.allocSeriesSlots(mode); }
  void initTaLib() override { engine_.initTaLib(); }
  void allocTaBuffers() override { engine_.allocTaBuffers(); }
  void freeTaBuffers() override { engine_.freeTaBuffers(); }
  void shutdownTaLib() override { engine_.shutdownTaLib(); }
  int checkRunConstants(int store) override {
    if (!store && onCheckRunConstants) return onCheckRunConstants(store);
    calls_.push_back("checkRunConstants " + std::to_string(store));
    return engine_.checkRunConstants(store);
  }
  void bindComponentStatus(const char* asset) override { engine_.bindComponentStatus(asset); }
  void clearTradeLists(int level) override {
    calls_.push_back("clearTradeLists " + std::to_string(level));
  }
  void tockCall() override { calls_.push_back("tockCall"); }
  void resetDataSets() override { calls_.push_back("resetDataSets"); }
  void freeDataSets() override { calls_.push_back("freeDataSets"); }
  void freeScriptSharedMemory() override { engine_.freeScriptSharedMemory(); }
  void closeRBridge() override { engine_.closeRBridge(); }
  int saveCompiledScript(const char* fileName) override { return engine_.saveCompiledScript(fileName); }
  void closeControlPanel() override { engine_.closeControlPanel(); }
  void keepAwake(bool on) override { calls_.push_back(on ? "keepAwake on" : "keepAwake off"); }
  void playSound(const char* file) override { calls_.push_back(std::string("playSound ") + file); }
  engine::RunStep runBarLoop() override {
    calls_.push_back("runBarLoop");
    return onBarLoop ? onBarLoop() : engine_.runBarLoop();
  }
  engine::RunStep endOfCycles() override { return engine_.endOfCycles(); }
  // tockCall and checkRunConstants are recorded: the bar loop's steps reach
  // them here.
  engine::RunBarSteps barSteps() override { return engine::runStepsThroughRecord(); }

  // Scenario hooks: what the missing owner would have done.
  std::function<int()> onPrepareAssets;
  std::function<engine::RunStep()> onBarLoop;
  std::function<int(int)> onCheckRunConstants;  // the per-bar check

 private:
  Calls& calls_;
  service_doubles::RecordingRunParts engine_;
};

}  // namespace engine_test
