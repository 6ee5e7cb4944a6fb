// A program folder for window tests that run the real program: a fresh folder
// under /tmp with the build's include files, asset lists and synthetic 1-minute
// EUR/USD history, a private settings store, and the start-up objects made as
// main() makes them. Each test suite makes one in SetUpTestSuite and removes it
// in TearDownTestSuite.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_services.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/startup_objects.h"
#include "engine/run/window_state_sources.h"
#include "engine/trades/component_status.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"

namespace tavro_test {

struct ProgramFolder {
  std::filesystem::path root, app;
  engine::StartupObjects* startup = nullptr;

  // Makes root/app from a mkdtemp pattern, with every file of the build's
  // History folder (or only `historyFiles` of it) and the years firstYear to
  // lastYear of synthetic history, and makes app the working folder.
  void create(const char* pattern, int firstYear, int lastYear, const std::vector<std::string>& historyFiles = {}) {
    namespace fs = std::filesystem;
    std::string name = pattern;
    root = mkdtemp(name.data());
    app = root / "app";
    for (const char* folder : {"Strategy", "Log", "Data", "History"}) fs::create_directories(app / folder);
    fs::create_directories(root / "config");
    const std::string appDir = TAVRO_APP_DIR;
    fs::copy(appDir + "/include", app / "include", fs::copy_options::recursive);
    if (historyFiles.empty())
      fs::copy(appDir + "/History", app / "History", fs::copy_options::recursive);
    for (const std::string& file : historyFiles) fs::copy_file(appDir + "/History/" + file, app / "History" / file);
    for (int year = firstYear; year <= lastYear; ++year) {
      const std::string command = std::string(SYNTHETIC_HISTORY) + " '" + (app / "History").string() + "' EURUSD " +
                                  std::to_string(year) + " 1 > /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    fs::current_path(app);
  }

  // The program's start: compiler library, the window's state sources and
  // asset services, the engine's asset and component facts, engine parts, script functions and the plug-in broker host.
  void startProgram() {
    engine::attachCompilerLibrary();
    engine::useWindowStateSources();
    engine::useWindowAssetServices();
    engine::useComponentFacts();
    startup = new engine::StartupObjects({analysis::attachToEngine, analysis::detachFromEngine},
                                         {scriptlib::attachToEngine, scriptlib::detachFromEngine},
                                         {scriptlib::initKeySender, scriptlib::releaseKeySender});
    engine::attachScriptFunctions();
    engine::installPluginBrokerHost();
  }

  void remove() {
    delete startup;
    startup = nullptr;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
  }
};

}  // namespace tavro_test
