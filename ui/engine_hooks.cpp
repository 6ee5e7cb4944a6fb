// Fills every start-up hook with the engine's functions, and with the
// platform's for the program folder and the programs the window starts.
#include "ui/engine_hooks.h"

#include <cstring>

#include "engine/assets/asset_list_file.h"
#include "engine/broker/broker_host.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/window_port.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace ui {

namespace {

// Builds the table of callbacks through which the window's start-up code reaches the engine and
// the platform. The entries capture nothing and look up engine state when called, not when the
// table is built. Most only convert arguments, while the asset and alert entries write to the
// shared state behind engine::g.
constexpr size_t kSelectedAssetSize = 64;  // the engine's asset buffer

void tellAssetSelected(const std::string& asset) {
  if (engine::g->SelectedAsset) {
    // At most 63 bytes are copied, and strncpy adds no terminator to a longer name, so the next
    // line writes it. A 70-character name is cut to 63. The copy precedes the click so that the
    // script finds the new name.
    std::strncpy(engine::g->SelectedAsset, asset.c_str(), kSelectedAssetSize - 1);
    engine::g->SelectedAsset[kSelectedAssetSize - 1] = 0;
  }
  engine::callScriptClick(-3, 1);  // the script's click hears of the asset change
}

}  // namespace

StartupHooks engineStartupHooks() {
  StartupHooks hooks;
  hooks.enterProgramFolder = [] {
    platform::enterProgramFolder();
    return platform::programFolder();
  };
  hooks.resetTempBuffers = [] { engine::initMemoryTables(); };
  hooks.initRuntimeTables = [] { engine::initRuntime(); };
  hooks.scanBrokerPlugins = [](MainWindow&) { engine::brokerHost().scanPlugins(nullptr); };
  hooks.initSliders = [](MainWindow&) {};  // nothing: the engine reads the sliders at each bar
  // The text goes in as an argument of "%s", so percent signs in it are printed as they stand.
  hooks.print = [](MainWindow&, const std::string& text) { engine::printMessage(engine::kPrintWindow, "%s", text.c_str()); };
  // An empty name reaches the engine as null, not as an empty string.
  hooks.loadAssetList = [](const std::string& name, int flags) {
    engine::loadAssetList(name.empty() ? nullptr : name.c_str(), flags);
  };
  hooks.reportWrongFormat = [](MainWindow&, const std::string& file) { engine::reportWrongFormat(file.c_str()); };
  hooks.runSession = [](int) { return engine::runSession(); };
  hooks.stopRun = [] { engine::stopRunForClose(); };
  hooks.endOfRunCleanup = [] { engine::cleanupSession(); };
  hooks.startProgram = [](const std::vector<std::string>& args, bool discardOutput) {
    const int pid = platform::startProcess(args, "", discardOutput);
    platform::reapWhenEnded(pid);
    return pid;
  };
  hooks.assetSelected = tellAssetSelected;
  // Only answer 1 sets the OK bit; any other answer clears one left by an earlier alert.
  hooks.alertAnswered = [](int answer) {
    engine::g->AlertResult = answer;
    if (answer == 1)
      engine::g->RunState |= engine::kRunAlertOk;
    else
      engine::g->RunState &= ~engine::kRunAlertOk;
    engine::g->StatusFlags &= ~engine::kStatusDiagnosticsOff;
  };
  hooks.closeControlPanel = [] { engine::runParts().closeControlPanel(); };
  hooks.appMessage = [](uint32_t message, uint32_t wParam, int32_t lParam, uint32_t time) {
    engine::AppMessage m{};
    // Only the low 32 bits of the address are kept, so on a 64-bit build this value cannot be
    // turned back into a pointer.
    m.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&engine::windowPort()));
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    engine::handleAppMessage(m);
  };
  return hooks;
}

}  // namespace ui
