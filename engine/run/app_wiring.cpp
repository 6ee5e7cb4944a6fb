// Fills the start-up hooks with the engine's functions. Hooks whose owners are
// not built yet (broker plug-in scan, sliders, results) stay empty.
#include "engine/run/app_wiring.h"

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_services.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/run/window_state_sources.h"
#include "ui/main_window.h"

namespace engine {

ui::StartupHooks engineStartupHooks() {
  ui::StartupHooks hooks;
  hooks.resetTempBuffers = [] { initMemoryTables(); };
  hooks.initRuntimeTables = [] { initRuntime(); };
  hooks.print = [](const std::string& text) { printMessage(kPrintWindow, "%s", text.c_str()); };
  hooks.loadAssetList = [](const std::string& name, int flags) {
    useWindowStateSources(ui::theMainWindow);
    useWindowAssetServices(ui::theMainWindow);
    loadAssetList(name.empty() ? nullptr : name.c_str(), flags);
  };
  hooks.reportWrongFormat = [](const std::string& file) { reportWrongFormat(file.c_str()); };
  hooks.runSession = [](int) { return ui::theMainWindow ? runSession(*ui::theMainWindow) : 1; };
  hooks.stopRun = [] { stopRunForClose(); };
  hooks.endOfRunCleanup = [] { cleanupSession(); };
  return hooks;
}

}  // namespace engine
