// The service record: one slot per outside service, written by the slots'
// setters and installServices, read by the accessors, checked at run start.
// Also the part of the engine's own run parts (EngineRunParts) that has no
// nearer home.
// GUI thread only.
#include "engine/state/service_record.h"

#include <cstdio>
#include <cstdlib>

#include "engine/assets/asset_services.h"
#include "engine/core/asset_facts.h"
#include "engine/assets/run_setup.h"
#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/linkage/compiled_code_files.h"
#include "engine/linkage/shared_memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/compiler_services.h"
#include "engine/state/run_parts.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_services.h"
#include "platform/sound.h"

namespace engine {

namespace {

StateSources* stateSlot = nullptr;
AssetServices* assetSlot = nullptr;
CompilerServices* compilerSlot = nullptr;
AssetFacts* factsSlot = nullptr;
TradeServices* tradeSlot = nullptr;

template <class T>
T& filled(T* slot, const char* name) {
  if (__builtin_expect(slot == nullptr, 0)) serviceMissing(name);
  return *slot;
}

}  // namespace

AnalysisServices* registeredAnalysis = nullptr;
RunParts* registeredRunParts = nullptr;

void serviceMissing(const char* name) {
  std::fprintf(stderr, "service %s not installed\n", name);
  std::fflush(stderr);
  std::abort();
}

void installServices(const ServiceRecord& r) {
  registeredAnalysis = r.analysis;
  stateSlot = r.stateSources;
  assetSlot = r.assets;
  compilerSlot = r.compiler;
  registeredRunParts = r.runParts;
  factsSlot = r.assetFacts;
  tradeSlot = r.trades;
}

ServiceRecord installedServices() {
  ServiceRecord r;
  r.analysis = registeredAnalysis;
  r.stateSources = stateSlot;
  r.assets = assetSlot;
  r.compiler = compilerSlot;
  r.runParts = registeredRunParts;
  r.assetFacts = factsSlot;
  r.trades = tradeSlot;
  return r;
}

const char* missingService() {
  if (!registeredAnalysis) return "AnalysisServices";
  if (!stateSlot) return "StateSources";
  if (!assetSlot) return "AssetServices";
  if (!compilerSlot) return "CompilerServices";
  if (!registeredRunParts) return "RunParts";
  if (!factsSlot) return "AssetFacts";
  if (!tradeSlot) return "TradeServices";
  return nullptr;
}

bool checkServices() {
  const char* missing = missingService();
  if (!missing) return true;
  printMessage(kPrintWindow, "\nError 063: service %s not installed", missing);
  return false;
}

void setAnalysisServices(AnalysisServices* services) { registeredAnalysis = services; }

void setStateSources(StateSources* sources) { stateSlot = sources; }
StateSources& stateSources() { return filled(stateSlot, "StateSources"); }

void setAssetServices(AssetServices* services) { assetSlot = services; }
AssetServices& assetServices() { return filled(assetSlot, "AssetServices"); }

void setCompilerServices(CompilerServices* services) { compilerSlot = services; }
CompilerServices& compilerServices() { return filled(compilerSlot, "CompilerServices"); }

void setRunParts(RunParts* p) { registeredRunParts = p; }

void setAssetFacts(AssetFacts* facts) { factsSlot = facts; }
const AssetFacts& assetFacts() { return filled(factsSlot, "AssetFacts"); }

void setTradeServices(TradeServices* services) { tradeSlot = services; }
TradeServices& tradeServices() { return filled(tradeSlot, "TradeServices"); }

int EngineRunParts::requireLookBack(int n, const char* name) { return engine::requireLookBack(n, name); }

void EngineRunParts::allocSeriesSlots(int mode) { engine::allocSeriesSlots(mode); }

void EngineRunParts::bindComponentStatus(const char* asset) { engine::bindComponentStatus(asset); }

void EngineRunParts::clearTradeLists(int level) { engine::clearTradeLists(level); }

void EngineRunParts::selectRunAsset() { engine::selectRunAsset(); }

void EngineRunParts::freeScriptSharedMemory() { unmapSharedMemory(); }

void EngineRunParts::closeRBridge() { engine::closeRBridge(); }

int EngineRunParts::saveCompiledScript(const char* fileName) {
  return engine::saveCompiledScript(fileName);
}

void EngineRunParts::playSound(const char* wavFile) {
  if (wavFile && *wavFile) platform::playSound(wavFile);
}

}  // namespace engine
