// The seams of the session run loop: the engine parts that the run loop calls
// but that other modules own (price history and assets, series, trades, data
// sets, the bar loop, system functions). Each method names its owner. The run
// loop calls them only through runParts(); as each owner lands, its method's
// default gives way to the owner's code. The defaults here are what the run
// gets while an owner is missing: nothing is loaded or kept, no file is
// written, and a step that cannot work without its owner fails (an asset
// can't be prepared). The broker is reached through the broker host
// (engine/broker/broker_host.h).
// GUI thread only.
#pragma once

namespace engine {

// Where the session goes after a cycle's bar loop and cycle end.
enum class RunStep {
  kCycleR0,   // next cycle from the cycle start (trade lists reset, lookback)
  kCycleR1,   // next sample cycle
  kEnd,       // the run ends normally
  kEndError,  // the run ends, stopped by an error that was printed
};

class RunParts {
 public:
  virtual ~RunParts() = default;

  // ---- price history and assets (history files, run set-up, price advance)
  virtual void unloadPrices();
  // Makes the asset ready for the run: prices, bars, bar times. 1 ready, 0 not
  // (engine/assets/run_setup.h).
  virtual int prepareAssets(const char* asset);
  // Selects the run's one asset in the main window's asset box
  // (engine/assets/run_setup.h).
  virtual void selectRunAsset();
  // The per-bar profit and drawdown curves of the run (MaxBars doubles each,
  // zeroed; kept while allocated); 0 on failure (engine/assets/run_setup.h).
  virtual int allocEquityCurves();
  // Balance, equity and margin (engine/core/account_state.h).
  virtual void updateAccountState();
  // The per-bar prices of every asset (engine/core/price_advance.h).
  virtual void updateAssetPrices();

  // ---- series and indicator buffers (engine/core/lookback.h, series.h)
  // The LookBack gate: 777777 resets the request record, 888888 reads it.
  virtual int requireLookBack(int n, const char* name);
  virtual void allocSeriesSlots(int mode);
  virtual void initTaLib() {}
  virtual void allocTaBuffers() {}
  // End of a cycle: the TA-Lib binding buffers and the sort work arrays.
  virtual void freeTaBuffers() {}
  virtual void shutdownTaLib() {}

  // ---- run-side checks and component status
  // Store (1) or compare (0) the run constants; 1 = consistent
  // (engine/run/run_functions.h).
  virtual int checkRunConstants(int store);
  // LongStatus and ShortStatus of the asset and the current algorithm
  // (the component status map).
  virtual void bindComponentStatus(const char* asset);

  // ---- trades
  // Resets the trade lists: level 0..3, 3 = everything (the trade lists).
  virtual void clearTradeLists(int level);
  virtual void tockCall();  // the trade handler's tockCall

  // ---- data sets, script shared memory, R bridge
  virtual void resetDataSets() {}
  virtual void freeDataSets() {}
  // The script shared memory block and the R bridge (engine/linkage).
  virtual void freeScriptSharedMemory();
  virtual void closeRBridge();

  // ---- compiled-code files
  // Saves the image of the fresh compile as "<name>.x"; 1 on success
  // (engine/linkage).
  virtual int saveCompiledScript(const char* fileName);

  // ---- the control panel (scriptlib/system/control_panel.h)
  // Closes the script's control panel; without the script library there is
  // none to close.
  virtual void closeControlPanel() {}

  // ---- system functions
  virtual void keepAwake(bool on) { (void)on; }
  virtual void playSound(const char* wavFile);

  // ---- bar loop and cycle end
  // Runs the cycle's bars and its cycle end; says where the session goes.
  virtual RunStep runBarLoop();  // engine/run/bar_loop.h
  // The end-of-cycles step, reached when the run was handed to a training
  // process during the set-up call.
  virtual RunStep endOfCycles();
};

// Registers the implementation (null: back to the defaults). Not owned.
void setRunParts(RunParts* parts);
// The registered implementation (never null); inline, as the bar loop asks it
// several times a bar.
extern RunParts* registeredRunParts;
inline RunParts& runParts() { return *registeredRunParts; }

}  // namespace engine
