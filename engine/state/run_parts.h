// The seams of the session run loop: the engine parts that the run loop calls
// but that other modules own (price history and assets, series, trades, data
// sets, the bar loop, system functions). Each method names its owner. The run
// loop calls them only through runParts(), installed in the service record
// (engine/state/service_record.h); RunParts has no default. The engine's own
// parts, complete but for those of the script library, are EngineRunParts
// (engine/run/engine_run_parts.h), which the script library's implementation
// completes (scriptlib/engine_parts.h).
// The broker is reached through the broker host (engine/broker/broker_host.h).
// GUI thread only.
#pragma once

#include "engine/state/service_record.h"

namespace engine {

// Where the session goes after a cycle's bar loop and cycle end.
enum class RunStep {
  kCycleR0,   // next cycle from the cycle start (trade lists reset, lookback)
  kCycleR1,   // next sample cycle
  kEnd,       // the run ends normally
  kEndError,  // the run ends, stopped by an error that was printed
};

// The four parts that the bar loop takes on every bar, as plain functions:
// the loop asks RunParts::barSteps once at the start of each cycle and calls
// these for every bar of it.
struct RunBarSteps {
  void (*updateAssetPrices)();
  void (*updateAccountState)();
  int (*runConstantsUnchanged)();  // checkRunConstants(0)
  void (*tockCall)();
};

class RunParts {
 public:
  virtual ~RunParts() = default;

  // ---- price history and assets (history files, run set-up, price advance)
  virtual void unloadPrices() = 0;
  // Makes the asset ready for the run: prices, bars, bar times. 1 ready, 0 not
  // (engine/assets/run_setup.h).
  virtual int prepareAssets(const char* asset) = 0;
  // Selects the run's one asset in the main window's asset box
  // (engine/assets/run_setup.h).
  virtual void selectRunAsset() = 0;
  // The per-bar profit and drawdown curves of the run (MaxBars doubles each,
  // zeroed; kept while allocated); 0 on failure (engine/assets/run_setup.h).
  virtual int allocEquityCurves() = 0;
  // Balance, equity and margin (engine/trades/account_state.h).
  virtual void updateAccountState() = 0;
  // The per-bar prices of every asset (engine/assets/price_advance.h).
  virtual void updateAssetPrices() = 0;

  // ---- series and indicator buffers (engine/core/lookback.h, series.h)
  // The LookBack gate: 777777 resets the request record, 888888 reads it.
  virtual int requireLookBack(int n, const char* name) = 0;
  virtual void allocSeriesSlots(int mode) = 0;
  virtual void initTaLib() = 0;
  virtual void allocTaBuffers() = 0;
  // End of a cycle: the TA-Lib binding buffers and the sort work arrays.
  virtual void freeTaBuffers() = 0;
  virtual void shutdownTaLib() = 0;

  // ---- run-side checks and component status
  // Store (1) or compare (0) the run constants; 1 = consistent
  // (engine/run/run_functions.h).
  virtual int checkRunConstants(int store) = 0;
  // LongStatus and ShortStatus of the asset and the current algorithm
  // (the component status map).
  virtual void bindComponentStatus(const char* asset) = 0;

  // ---- trades
  // Resets the trade lists: level 0..3, 3 = everything (the trade lists).
  virtual void clearTradeLists(int level) = 0;
  virtual void tockCall() = 0;  // the trade handler's tockCall

  // ---- data sets, script shared memory, R bridge
  virtual void resetDataSets() = 0;
  virtual void freeDataSets() = 0;
  // The script shared memory block and the R bridge (engine/linkage).
  virtual void freeScriptSharedMemory() = 0;
  virtual void closeRBridge() = 0;

  // ---- compiled-code files
  // Saves the image of the fresh compile as "<name>.x"; 1 on success
  // (engine/linkage).
  virtual int saveCompiledScript(const char* fileName) = 0;

  // ---- the control panel (scriptlib/system/control_panel.h)
  // Closes the script's control panel.
  virtual void closeControlPanel() = 0;

  // ---- system functions
  virtual void keepAwake(bool on) = 0;
  virtual void playSound(const char* wavFile) = 0;

  // ---- bar loop and cycle end
  // Runs the cycle's bars and its cycle end; says where the session goes.
  virtual RunStep runBarLoop() = 0;  // engine/run/bar_loop.h
  // The end-of-cycles step, reached when the run was handed to a training
  // process during the set-up call.
  virtual RunStep endOfCycles() = 0;

  // ---- the steps of every bar
  // updateAssetPrices, updateAccountState, checkRunConstants(0) and tockCall
  // as the plain functions that the bar loop calls on every bar of a cycle: they
  // do what the four methods do. The engine's parts answer their own bodies;
  // a test double that records or replaces one of the four answers
  // runStepsThroughRecord(), which calls its methods.
  virtual RunBarSteps barSteps() = 0;
};

// Puts the implementation in the service record (null: not installed). Not
// owned.
void setRunParts(RunParts* parts);
// The installed implementation; inline, as the bar loop asks it several times
// a bar. A missing one stops the program with "service RunParts not
// installed" (a run checks the record at its start).
inline RunParts& runParts() {
  if (__builtin_expect(installedRecord.runParts == nullptr, 0)) serviceMissing("RunParts");
  return *installedRecord.runParts;
}

// The bar steps that call the methods of the installed parts (a test
// double's barSteps).
inline RunBarSteps runStepsThroughRecord() {
  return {[] { runParts().updateAssetPrices(); }, [] { runParts().updateAccountState(); },
          [] { return runParts().checkRunConstants(0); }, [] { runParts().tockCall(); }};
}

}  // namespace engine
