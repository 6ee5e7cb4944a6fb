// The engine's own run parts: the implementation of RunParts
// (engine/state/run_parts.h) whose methods each call their owner in the
// engine (history files, run set-up, price advance, account state, series,
// run checks, trade lists, trade handler, script linkage, bar loop). The
// script library's parts (TA-Lib, data sets, the control panel, keeping the
// computer awake) stay pure: the script library's implementation
// (scriptlib/engine_parts.h) completes them, and test doubles record them.
// GUI thread only.
#pragma once

#include "engine/state/run_parts.h"

namespace engine {

class EngineRunParts : public RunParts {
 public:
  void unloadPrices() override;
  int prepareAssets(const char* asset) override;
  void selectRunAsset() override;
  int allocEquityCurves() override;
  // Final, as are checkRunConstants, tockCall and barSteps: the bar steps
  // (barSteps) are the engine's bodies of these four, so no subclass may
  // change one without the others. A double that records them wraps these
  // parts instead (tests/engine/run/recording_services.h).
  void updateAccountState() final;
  void updateAssetPrices() final;
  int requireLookBack(int n, const char* name) override;
  void allocSeriesSlots(int mode) override;
  int checkRunConstants(int store) final;
  void bindComponentStatus(const char* asset) override;
  void clearTradeLists(int level) override;
  // Without the script's `tock` only the set-up call does something (it
  // forgets the last tock); any other bar leaves it uncalled.
  void tockCall() final;
  void freeScriptSharedMemory() override;
  void closeRBridge() override;
  int saveCompiledScript(const char* fileName) override;
  void playSound(const char* wavFile) override;
  RunStep runBarLoop() override;
  RunStep endOfCycles() override;
  // The engine's bodies of the four steps.
  RunBarSteps barSteps() final;
};

}  // namespace engine
