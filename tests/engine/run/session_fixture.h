// The frame of tests that run whole sessions in this process: a temporary
// program folder as the working folder, a lock folder of the suite's own (so
// that other tests and running programs don't share the "TAVRO_MSG" lock with
// it), a recording window, and the engine's analysis and run parts replaced by
// the test's stand-ins while the session is open.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "recording_services.h"
#include "recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace engine_test {

class SessionTest : public ui_test::TempFolderTest {
 protected:
  // For SetUpTestSuite: the suite's lock folder, below the test binaries.
  static void useLockFolder(const std::string& name) {
    const std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/" + name;
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }

  // For SetUp: the program folder, the window (a Test) and the stand-ins.
  void openSession(engine::AnalysisServices* analysis, engine::RunParts* parts) {
    TempFolderTest::SetUp();
    for (const char* folder : {"Strategy", "Log", "Data", "History"}) std::filesystem::create_directories(folder);
    window.install();
    window.answers.title = "Tavro 2.03";
    window.answers.runMode = engine::kRunModeTest;
    engine::setAnalysisServices(analysis);
    engine::setRunParts(parts);
    engine::resetMessagePrinter();
  }
  // For TearDown: everything back as it was before openSession.
  void closeSession() {
    engine::setAnalysisServices(nullptr);
    engine::setRunParts(nullptr);
    engine::closeSessionLog();
    engine::resetMessagePrinter();
    engine::initGlobalState(0);
    TempFolderTest::TearDown();
  }

  // The history the parts' asset preparation gives the run: kBars hourly bars
  // from 2020-01-06 on. As the program's bars do, the run's arrays have room
  // beyond NumBars: the pass that ends the bars writes its entries at bar
  // NumBars.
  void useHourlyBars(RecordingParts& parts) {
    for (int i = 0; i <= kBars; ++i) times[i] = engine::BarTimeRecord{43836 + i / 24.0, 0};
    parts.onPrepareAssets = [this] {
      engine::g->NumBars = kBars;
      engine::g->MaxBars = kBars + 1;
      engine::g->BarTimes = times;
      return 1;
    };
  }

  // Places the built library as Strategy/<name>.so and selects it.
  void useLibrary(const std::string& name) {
    std::filesystem::copy_file(std::string(STRATEGY_DIR) + "/" + name + ".so", "Strategy/" + name + ".so",
                               std::filesystem::copy_options::overwrite_existing);
    selectScript(name);
  }
  // The window's script selection: its name and source ("" none).
  void selectScript(const std::string& name) {
    window.answers.scriptName = name;
    window.answers.scriptPath = name.empty() ? "" : "Strategy/" + name + ".c";
  }

  static constexpr int kBars = 200;
  engine::BarTimeRecord times[kBars + 1];
  RecordingWindow window;
};

}  // namespace engine_test
