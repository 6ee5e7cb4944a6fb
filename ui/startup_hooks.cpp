// The check of the start-up hooks: the window's start names the first empty
// one, and a call through an empty one ends the program with its name.
#include "ui/startup_hooks.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

const char* missingStartupHook(const StartupHooks& h) {
  const struct {
    bool set;
    const char* name;
  } hooks[] = {
      {bool(h.enterProgramFolder), "enterProgramFolder"},
      {bool(h.resetTempBuffers), "resetTempBuffers"},
      {bool(h.initRuntimeTables), "initRuntimeTables"},
      {bool(h.scanBrokerPlugins), "scanBrokerPlugins"},
      {bool(h.initSliders), "initSliders"},
      {bool(h.loadAssetList), "loadAssetList"},
      {bool(h.print), "print"},
      {bool(h.reportWrongFormat), "reportWrongFormat"},
      {bool(h.runSession), "runSession"},
      {bool(h.stopRun), "stopRun"},
      {bool(h.endOfRunCleanup), "endOfRunCleanup"},
      {bool(h.startProgram), "startProgram"},
      {bool(h.assetSelected), "assetSelected"},
      {bool(h.alertAnswered), "alertAnswered"},
      {bool(h.closeControlPanel), "closeControlPanel"},
      {bool(h.appMessage), "appMessage"},
  };
  for (const auto& hook : hooks)
    if (!hook.set) return hook.name;
  return nullptr;
}

void startupHookMissing(const char* name) {
  std::fprintf(stderr, "start-up hook %s not installed\n", name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ui
