// The registered implementations of the engine's outside services and run
// seams, with the defaults that stand in while nothing is registered.
// GUI thread only.
#include "engine/assets/run_setup.h"
#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/linkage/compiled_code_files.h"
#include "engine/linkage/shared_memory.h"
#include "engine/run/analysis_services.h"
#include "engine/run/compiler_services.h"
#include "engine/run/run_parts.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "platform/sound.h"

namespace engine {

namespace {

AnalysisServices defaultAnalysis;
CompilerServices defaultCompiler;
RunParts defaultParts;

CompilerServices* compiler = &defaultCompiler;

}  // namespace

AnalysisServices* registeredAnalysis = &defaultAnalysis;
RunParts* registeredRunParts = &defaultParts;

void setAnalysisServices(AnalysisServices* services) {
  registeredAnalysis = services ? services : &defaultAnalysis;
}

void setCompilerServices(CompilerServices* services) {
  compiler = services ? services : &defaultCompiler;
}
CompilerServices& compilerServices() { return *compiler; }

void setRunParts(RunParts* p) { registeredRunParts = p ? p : &defaultParts; }

int RunParts::requireLookBack(int n, const char* name) { return engine::requireLookBack(n, name); }

void RunParts::allocSeriesSlots(int mode) { engine::allocSeriesSlots(mode); }

void RunParts::bindComponentStatus(const char* asset) { engine::bindComponentStatus(asset); }

void RunParts::clearTradeLists(int level) { engine::clearTradeLists(level); }

void RunParts::selectRunAsset() { engine::selectRunAsset(); }

void RunParts::freeScriptSharedMemory() { unmapSharedMemory(); }

void RunParts::closeRBridge() { engine::closeRBridge(); }

int RunParts::saveCompiledScript(const char* fileName) {
  return engine::saveCompiledScript(fileName);
}

void RunParts::playSound(const char* wavFile) {
  if (wavFile && *wavFile) platform::playSound(wavFile);
}

}  // namespace engine
