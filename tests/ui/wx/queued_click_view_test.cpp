// A click on the Test button made while a run is busy (not pumping the
// window's messages) waits in the display connection; once the run has
// ended it must not start the next run. Under Xvfb, with the program's own
// engine hooks over synthetic history: the script's `cleanup` (the last of
// the script that a run calls) writes a marker and then waits, without
// pumping, for a file; a helper thread sees the marker, clicks the Test
// button through XTEST on a connection of its own, waits until the X server
// has handled the click and then writes the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/state/global_state.h"
#include "platform/screen_capture.h"
#include "tests/ui/wx/program_folder.h"
#include "tests/ui/wx/xtest_click.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

const char* kBusyScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 60;\n"
    "  StartDate = 20240102;\n"
    "  EndDate = 20240131;\n"
    "  LookBack = 20;\n"
    "  if(CurrentBar % 10 == 3) enterLong(0);\n"
    "  if(CurrentBar % 10 == 8) exitLong(\"\", 0, 0);\n"
    "}\n"
    "function cleanup()\n"
    "{\n"
    "  file_write(\"Data\\\\busy.txt\", \"x\", 0);\n"
    "  while(!file_date(\"Data\\\\clicked.txt\")) {}\n"
    "}\n";

class QueuedClickViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_queued_XXXXXX", 2024, 2024);
    std::ofstream(folder_.app / "Strategy" / "Busy.c") << kBusyScript;
    folder_.startProgram();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    StartupHooks hooks = engineStartupHooks();
    hooks.enterProgramFolder = [] { return folder_.app.string(); };
    model_ = std::make_unique<MainWindow>(view_.get(), hooks);
    view_->attach(*model_);
    model_->setCommandLine({"Tavro"});
    model_->initMainWindow();
    tavro_test::settle(*model_);
  }
  void TearDown() override {
    model_->destroyWindow();
    model_.reset();
    view_.reset();
  }

  static tavro_test::ProgramFolder folder_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
};

tavro_test::ProgramFolder QueuedClickViewTest::folder_;

// Clicks the screen point through XTEST once `marker` exists, then writes
// `done`; gives up (writing `done` all the same) after a bound against a hang.
void clickWhenMarked(int x, int y, const fs::path& marker, const fs::path& done, bool* clicked) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (fs::exists(marker)) *clicked = tavro_test::xtestClick(x, y);
  std::ofstream(done) << "x";
}

TEST_F(QueuedClickViewTest, AClickQueuedWhileTheRunIsBusyStartsNoRun) {
  model_->scriptBox.selectPrefix("Busy");
  model_->scriptName = "Busy";
  model_->scriptChanged = true;
  tavro_test::settle(*model_);
  wxWindow* test = tavro_test::dialogControl(kTestButton);
  ASSERT_TRUE(test);
  const wxRect r = test->GetScreenRect();
  bool clicked = false;
  std::thread clicker(clickWhenMarked, r.x + r.width / 2, r.y + r.height / 2, folder_.app / "Data" / "busy.txt",
                      folder_.app / "Data" / "clicked.txt", &clicked);

  const int runs = model_->runCounter;
  tavro_test::clickMiddle(test);
  const bool ended = tavro_test::pumpUntil(
      *model_, [&] { return model_->runCounter > runs && !model_->sessionRunning(); }, 60000);
  clicker.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(clicked) << "the click was made while the run waited in its cleanup";
  // The idle window takes what is left in its queue.
  tavro_test::settle(*model_);
  tavro_test::pumpUntil(*model_, [&] { return !model_->sessionRunning(); }, 60000);
  EXPECT_EQ(model_->runCounter, runs + 1) << "the queued click started a run";
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_EQ(std::string(test->GetLabel().utf8_str()), "Test");
  // The window after the run, for a look.
  const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
  fs::create_directories(log);
  const wxRect shown = currentDialog()->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(shown.x, shown.y, shown.width, shown.height,
                                          (log / "queued_click_after_run.png").string()));
}

}  // namespace
