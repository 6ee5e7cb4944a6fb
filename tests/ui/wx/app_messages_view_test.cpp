// What a run hands back to the window and what the window hands to a run,
// under Xvfb, with the program's start-up objects and engine hooks and
// command-line Tests of compiled scripts over synthetic history: a script
// that trades one asset of its own choice leaves it selected in the asset
// box; application messages posted to the window while a script runs reach
// the engine through the pump (0x8001 asks to leave the live wait, 0x8002
// goes to the script's `callback` with the message record).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/choice.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/startup_objects.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"
#include "tests/ui/wx/program_folder.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

// Trades GBP/USD, which the window did not select.
const char* const kChooserScript =
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230106;\n  LookBack = 0;\n"
    "  asset(\"GBP/USD\");\n"
    "  if(is(RUN_SETUP)) return;\n"
    "  if(CurrentBar % 10 == 0) enterLong(1);\n"
    "}\n";

// On its first bar the script waits (pumping the window) until its
// `callback` had a message and the leave-wait bit is set, at most about ten
// seconds, and prints what it got.
const char* const kListenerScript =
    "int Calls = 0;\nint Message = 0;\nint First = 0;\nint Second = 0;\n"
    "function callback(void* Record)\n{\n"
    "  int* m = Record;\n  Calls++;\n  Message = m[1];\n  First = m[2];\n  Second = m[3];\n}\n"
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230104;\n  LookBack = 0;\n"
    "  if(is(RUN_SETUP) || !is(RUN_FIRST_BAR)) return;\n"
    "  printf(\"\\nListening\");\n"
    "  int i;\n"
    "  for(i = 0; i < 1000 && (Calls == 0 || !(DataFlags & 0x100)); i++) wait(10);\n"
    "  printf(\"\\nCallback %x %i %i calls %i leave %i\", Message, First, Second, Calls, (DataFlags & 0x100) != 0);\n"
    "}\n";

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

class AppMessagesViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_messages_XXXXXX", 2023, 2023, {"AssetsFix.csv"});
    const std::string gbp = std::string(SYNTHETIC_HISTORY) + " '" + (folder_.app / "History").string() +
                            "' GBP/USD 2023 1 > /dev/null";
    ASSERT_EQ(std::system(gbp.c_str()), 0);
    std::ofstream(folder_.app / "Strategy" / "Chooser.c") << kChooserScript;
    std::ofstream(folder_.app / "Strategy" / "Listener.c") << kListenerScript;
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
  }
  void TearDown() override {
    model_->destroyWindow();
    model_.reset();
    view_.reset();
  }

  // Starts the window with a command-line Test of the script; the window
  // stays open after it.
  void runScript(const std::string& name) {
    model_->setCommandLine({"Tavro", "-run", name, "-stay"});
    model_->initMainWindow();
    for (int i = 0; i < 20; ++i) {
      model_->pumpMessages();
      wxMilliSleep(10);
    }
  }
  std::string messages() const {
    std::string lines;
    for (int i = 0; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
    return lines;
  }

  static tavro_test::ProgramFolder folder_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
};

tavro_test::ProgramFolder AppMessagesViewTest::folder_;

TEST_F(AppMessagesViewTest, TheRunsOneAssetIsSelectedInTheAssetBox) {
  runScript("Chooser");
  ASSERT_EQ(model_->exitStatus(), 0) << messages();
  EXPECT_NE(messages().find("Test: Chooser GBP/USD"), std::string::npos) << messages();
  EXPECT_EQ(model_->assetName, "GBP/USD") << "the next run starts on it";
  EXPECT_EQ(model_->assetBox.text(), "GBP/USD");
  auto* box = tavro_test::dialogControl<wxChoice>(kAssetBox);
  ASSERT_TRUE(box);
  EXPECT_EQ(str(box->GetStringSelection()), "GBP/USD") << "the window shows it";
}

// The messages are posted while the script waits on its first bar, as
// another program or a plug-in's thread would post them; a message outside
// the application range goes nowhere.
TEST_F(AppMessagesViewTest, PostedMessagesReachTheCallbackAndTheLeaveWaitBit) {
  bool posted = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (posted || messages().find("Listening") == std::string::npos) return;
    posted = true;
    engine::WindowPort& port = engine::windowPort();
    port.postAppMessage(0x0100, 1, 1);  // a key message: not for the engine
    port.postAppMessage(0x8002, 7, -3);
    port.postAppMessage(0x8001, 0, 0);
  });
  timer.Start(20);
  runScript("Listener");
  timer.Stop();
  ASSERT_EQ(model_->exitStatus(), 0) << messages();
  EXPECT_TRUE(posted) << messages();
  EXPECT_NE(messages().find("Callback 8002 7 -3 calls 1 leave 1"), std::string::npos) << messages();
}

}  // namespace
