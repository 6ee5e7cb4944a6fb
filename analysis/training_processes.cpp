// Training processes: how a core process is started, and the hand-over of a
// whole run to one. Owns only the choice of the program that is started; the
// process table is the run loop's. Never waits for or ends a process.
#include "analysis/training_processes.h"

#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/messages/message_printer.h"
#include "engine/run/training_processes.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/state/window_port.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace analysis {

using engine::g;

namespace {

std::string coreProgram;  // "" = this program

bool diagnosticsOn() {
  return engine::stateSources().diagnostics() || (g->OptionFlags & engine::kOptDiagnostics);
}

// The current asset, or the main window's selection before assets are loaded.
std::string currentAssetName() {
  if (const engine::AssetRecord* a = g->CurrentAsset)
    return std::string(a->Name, strnlen(a->Name, sizeof a->Name));
  return engine::stateSources().selectedAssetName();
}

}  // namespace

std::vector<std::string> coreProcessArguments(const std::string& program, const std::string& script,
                                              int core, const std::string& asset, int cycle) {
  std::vector<std::string> args = {program, script, "-h", "-core", std::to_string(core), "-a", asset};
  if (cycle > 0) {
    args.push_back("-cycle");
    args.push_back(std::to_string(cycle));
  }
  if (cycle >= 0) args.push_back("-train");
  return args;
}

void startCoreProcess(int core, int cycle) {
  if (core < 1 || core > engine::kMaxTrainProcesses) return;
  int& slot = engine::trainProcessSlots()[core - 1];
  if (slot > 0) return;
  const std::string program = coreProgram.empty() ? platform::programPath() : coreProgram;
  const std::vector<std::string> args =
      coreProcessArguments(program, engine::stateSources().scriptName(), core, currentAssetName(), cycle);
  if (diagnosticsOn()) {
    std::string line;
    for (size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " " : "") + args[i];
    engine::printMessage(engine::kPrintLog, "\nProcess %s", line.c_str());
  }
  const int pid = program.empty() ? -1 : platform::startProcess(args, "", true);
  slot = pid > 0 ? pid : 0;
}

int startCoreProcesses() {
  const int handOff = g->CoreHandOff;
  if (handOff == 0) return 1;
  if (g->CoreNumber == handOff) return 1;
  if (g->CoreNumber <= 1 && handOff >= 2 && handOff <= engine::kMaxTrainProcesses)
    startCoreProcess(handOff, -1);
  return 0;
}

void setCoreProgram(const std::string& path) { coreProgram = path; }

}  // namespace analysis
