// The engine's own run parts: each method one call of its owner.
#include "engine/run/engine_run_parts.h"

#include "engine/assets/history_files.h"
#include "engine/assets/price_advance.h"
#include "engine/assets/run_setup.h"
#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/linkage/compiled_code_files.h"
#include "engine/linkage/shared_memory.h"
#include "engine/run/bar_loop.h"
#include "engine/run/cycle_end.h"
#include "engine/run/run_functions.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/trades/account_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "platform/sound.h"

namespace engine {

namespace {

// Shared by tockCall() and the barSteps() table, so both routes apply the same condition. The
// set-up call goes through even when the script has no tock.
void tockStep() {
  if (entryPoints.tock || isSetupCall()) engine::tockCall();
}

}  // namespace

// The engine:: prefix is needed here and below: inside a member the bare name finds the member
// itself first, and the call would recurse without end.
void EngineRunParts::unloadPrices() { engine::unloadPrices(); }
int EngineRunParts::prepareAssets(const char* asset) { return engine::prepareAssets(asset); }
void EngineRunParts::selectRunAsset() { engine::selectRunAsset(); }
int EngineRunParts::allocEquityCurves() { return engine::allocEquityCurves(); }
void EngineRunParts::updateAccountState() { engine::updateAccountState(); }
void EngineRunParts::updateAssetPrices() { engine::updateAssetPrices(); }
int EngineRunParts::requireLookBack(int n, const char* name) { return engine::requireLookBack(n, name); }
void EngineRunParts::allocSeriesSlots(int mode) { engine::allocSeriesSlots(mode); }
int EngineRunParts::checkRunConstants(int store) { return engine::checkRunConstants(store); }
void EngineRunParts::bindComponentStatus(const char* asset) { engine::bindComponentStatus(asset); }
// Between passes finishCycles calls this with level 3, before the global state is reset.
void EngineRunParts::clearTradeLists(int level) { engine::clearTradeLists(level); }
void EngineRunParts::tockCall() { tockStep(); }
void EngineRunParts::freeScriptSharedMemory() { unmapSharedMemory(); }
void EngineRunParts::closeRBridge() { engine::closeRBridge(); }
int EngineRunParts::saveCompiledScript(const char* fileName) { return engine::saveCompiledScript(fileName); }
void EngineRunParts::playSound(const char* wavFile) {
  // A null or empty name plays nothing and never reaches the platform call.
  if (wavFile && *wavFile) platform::playSound(wavFile);
}
RunStep EngineRunParts::runBarLoop() { return engine::runBarLoop(); }
// Not necessarily the end: the returned step can start another training cycle, the Test after a
// Train, or the next total cycle, so the caller has to follow it.
RunStep EngineRunParts::endOfCycles() { return endOfCyclesStep(); }

RunBarSteps EngineRunParts::barSteps() {
  // Filled by position, so the order must match the members of RunBarSteps. The third entry is
  // runConstantsUnchanged, whereas the method calls checkRunConstants.
  return {&engine::updateAssetPrices, &engine::updateAccountState, &engine::runConstantsUnchanged, &tockStep};
}

}  // namespace engine
