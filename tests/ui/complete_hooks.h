// Start-up hooks for the tests of the window models, which run no engine: the
// window checks at its start that every hook is installed, so each hook a
// test leaves empty gets a neutral one: the program folder entered as the
// program does it, programs started and reaped as the program does it, the
// printer writing into the window's message list, a run that cannot
// start (status 1), and nothing for the rest.
#pragma once
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/process.h"
#include "ui/main_window.h"
#include "ui/startup_hooks.h"

namespace ui_test {

inline ui::StartupHooks completeHooks(ui::StartupHooks h = {}) {
  if (!h.enterProgramFolder)
    h.enterProgramFolder = [] {
      platform::enterProgramFolder();
      return platform::programFolder();
    };
  if (!h.resetTempBuffers) h.resetTempBuffers = [] {};
  if (!h.initRuntimeTables) h.initRuntimeTables = [] {};
  if (!h.scanBrokerPlugins) h.scanBrokerPlugins = [](ui::MainWindow&) {};
  if (!h.initSliders) h.initSliders = [](ui::MainWindow&) {};
  if (!h.loadAssetList) h.loadAssetList = [](const std::string&, int) {};
  if (!h.print) h.print = [](ui::MainWindow& w, const std::string& text) { w.printToMessageList(text); };
  if (!h.reportWrongFormat)
    h.reportWrongFormat = [](ui::MainWindow& w, const std::string& file) {
      w.printToMessageList("\nError 064: " + file + " wrong format");
    };
  if (!h.runSession) h.runSession = [](int) { return 1; };
  if (!h.stopRun) h.stopRun = [] {};
  if (!h.endOfRunCleanup) h.endOfRunCleanup = [] {};
  if (!h.startProgram)
    h.startProgram = [](const std::vector<std::string>& args, bool discardOutput) {
      const int pid = platform::startProcess(args, "", discardOutput);
      platform::reapWhenEnded(pid);
      return pid;
    };
  if (!h.assetSelected) h.assetSelected = [](const std::string&) {};
  if (!h.alertAnswered) h.alertAnswered = [](int) {};
  if (!h.closeControlPanel) h.closeControlPanel = [] {};
  if (!h.appMessage) h.appMessage = [](uint32_t, uint32_t, int32_t, uint32_t) {};
  return h;
}

}  // namespace ui_test
