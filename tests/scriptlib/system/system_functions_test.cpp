// System functions against a main window on a recording window layer (the
// stand-in for the screen) and recorders in the hooks: waiting and stopping,
// questions and the alert box, progress repaints, value output of `watch`,
// window title and status text, `keys` and `exec` failures. Desktop queries
// run without a display here and report nothing.
#include "scriptlib/system/system_functions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/run_links.h"
#include "engine/messages/message_printer.h"
#include "engine/run/global_state.h"
#include "tests/engine/linkage/call_layout.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_window.h"
#include "ui/main_window_port.h"

namespace {

using namespace scriptlib;
using engine::g;

// Calls watchValues with a variadic argument list as compiled code passes it.
void callWatch(const char* text, int count, uint32_t signature, ...) {
  va_list values;
  va_start(values, signature);
  watchValues(text, count, signature, values);
  va_end(values);
}

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

class SystemFunctionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { unsetenv("DISPLAY"); }

  void SetUp() override {
    engine::initGlobalState(0);
    ui::StartupHooks startup;
    startup.startProgram = [this](const std::vector<std::string>& args) {
      started.push_back(args);
      return true;
    };
    window = std::make_unique<ui::MainWindow>(&layer, startup);
    ui::attachMainWindow(window.get());
    window->runMode = engine::kRunModeTest;
    systemHooks() = SystemHooks();
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }

  void TearDown() override {
    engine::recordMessages(false);
    systemHooks() = SystemHooks();
    window.reset();
    ui::attachMainWindow(nullptr);
  }

  std::vector<engine::PrintedMessage> printed() const { return engine::recordedMessages(); }

  ui_test::RecordingLayer layer;
  std::unique_ptr<ui::MainWindow> window;
  std::vector<std::vector<std::string>> started;
};

TEST_F(SystemFunctionsTest, WaitPumpsAndStops) {
  EXPECT_EQ(wait(0), 1);
  EXPECT_EQ(layer.pumps, 1);
  EXPECT_EQ(wait(-5), 1);
  EXPECT_EQ(layer.pumps, 2);
  EXPECT_EQ(wait(60), 1);
  EXPECT_GE(layer.pumps, 4) << "the window is pumped while waiting";

  g->StatusFlags |= engine::kStatusStop;
  int before = layer.pumps;
  EXPECT_EQ(wait(100000), 0);
  EXPECT_EQ(layer.pumps, before + 1);
  g->StatusFlags = engine::kStatusCleanup;
  EXPECT_EQ(wait(100000), 0);
  g->StatusFlags = 0;
  window->runMode = engine::kRunModeIdle;
  EXPECT_EQ(wait(100000), 0) << "no run is active";
}

TEST_F(SystemFunctionsTest, MsgAsksAndUsesTheAlertBox) {
  EXPECT_EQ(msg("Close %d trades?", 3), 1);
  ASSERT_EQ(layer.questions.size(), 1u);
  EXPECT_EQ(layer.questions[0], "Close 3 trades?");

  g->CoreNumber = 2;
  EXPECT_EQ(msg("not asked"), 1);
  EXPECT_EQ(layer.questions.size(), 1u);
  g->CoreNumber = 1;

  // Without an alert box the text goes to the message list.
  g->AlertResult = 1;
  EXPECT_EQ(msg("#Margin low"), 0);
  EXPECT_EQ(g->AlertResult, 0);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "\nMargin low");

  std::vector<std::pair<int, std::string>> alerts;
  systemHooks().showAlertBox = [&](int show, const char* text) { alerts.push_back({show, text}); };
  g->RunState |= engine::kRunAlertOk;
  EXPECT_EQ(msg("#Trade %s?", "EUR/USD"), 0);
  EXPECT_EQ(g->RunState & engine::kRunAlertOk, 0u);
  g->AlertResult = -1;  // the box was answered with Cancel
  EXPECT_EQ(msg("#"), -1);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], std::make_pair(1, std::string("Trade EUR/USD?")));
  EXPECT_EQ(alerts[1].first, 0);
}

TEST_F(SystemFunctionsTest, MsgWritesDiagnostics) {
  window->diagnostics = true;
  EXPECT_EQ(msg("Go %d%%?", 5), 1);
  auto p = printed();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].printMode, engine::kPrintDiagOnly);
  EXPECT_EQ(p[0].text, "\nMsg Go 5%?");
  EXPECT_EQ(p[1].text, " => 1");
}

TEST_F(SystemFunctionsTest, ProgressBarRepaints) {
  struct Case {
    int percent, second;
    int position;
    unsigned colour;
  } cases[] = {
      {50, 0, 50, 0xFFB4B4},   // one value: light blue
      {40, 10, 40, 0xF000},    // two values: the sum, then the first in green
      {-30, 20, 30, 0x1414FF}, // a first value below 1 in red
      {0, 5, 0, 0x1414FF},
  };
  for (const Case& c : cases) {
    const unsigned before = window->progress.changes();
    EXPECT_EQ(progress(c.percent, c.second), 1);
    EXPECT_NE(window->progress.changes(), before) << c.percent << " " << c.second;
    ASSERT_FALSE(window->progress.fills().empty()) << c.percent << " " << c.second;
    EXPECT_EQ(window->progress.fills().back().position, c.position) << c.percent << " " << c.second;
    EXPECT_EQ(window->progress.fills().back().colour, c.colour) << c.percent << " " << c.second;
    EXPECT_EQ(window->progress.maximum(), 100);
    EXPECT_EQ(g->ProgressPercent, c.percent);
    EXPECT_EQ(g->ProgressSecond, c.second);
  }
  // The same percent again within a second: stored, but not repainted.
  unsigned before = window->progress.changes();
  EXPECT_EQ(progress(0, 7), 1);
  EXPECT_EQ(window->progress.changes(), before);
  EXPECT_EQ(g->ProgressSecond, 7);
  // During bar runs the bar belongs to the run loop.
  g->RunBars = 500;
  before = window->progress.changes();
  EXPECT_EQ(progress(77, 0), 1);
  EXPECT_EQ(window->progress.changes(), before);
  g->RunBars = 0;
  g->StatusFlags |= engine::kStatusStop;
  EXPECT_EQ(progress(78, 0), 0) << "progress ends with wait(0)";
}

TEST_F(SystemFunctionsTest, WatchPrintsValuesByType) {
  struct Case {
    const char* text;
    int count;
    uint32_t signature;
    const char* expected;
    int mode;
  };
  // Signatures as compiled code records them: the text, then the values.
  using linkage_test::callLayout;
  Case c1 = {"x", 4, callLayout({7, 4, 6, 7}), "\nx 42 3.14159 abc ", 1};
  callWatch(c1.text, c1.count, c1.signature, 42, 3.14159, "abc");
  Case c2 = {"f", 3, callLayout({7, 5, 6}), "\nf 1.50000 123.46 ", 1};
  callWatch(c2.text, c2.count, c2.signature, floatBits(1.5f), 123.456);
  Case c3 = {"", 3, callLayout({7, 7, 7}), "\nNULL NULL ", 1};
  callWatch(c3.text, c3.count, c3.signature, static_cast<const char*>(nullptr), "");
  Case c4 = {"#hidden", 2, callLayout({7, 1}), "\nhidden -7 ", engine::kPrintLog};
  callWatch(c4.text, c4.count, c4.signature, -7);
  Case c5 = {"skip", 3, callLayout({7, 0, 2}), "\nskip 5 ", 1};
  callWatch(c5.text, c5.count, c5.signature, 99, 5);
  const Case cases[] = {c1, c2, c3, c4, c5};
  auto p = printed();
  ASSERT_EQ(p.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p[i].text, cases[i].expected) << i;
    EXPECT_EQ(p[i].printMode, cases[i].mode) << i;
  }
}

TEST_F(SystemFunctionsTest, WatchTakesAtMostNineValues) {
  const uint32_t ints = linkage_test::callLayout({7, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  callWatch("n", 11, ints, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "\nn 1 2 3 4 5 6 7 8 9 ");
}

TEST_F(SystemFunctionsTest, WatchUsesTheRecordedSignatureAndPauses) {
  watch("plain", 1, 2);  // no signature recorded: the text alone
  systemHooks().callSignature = [](int* count, uint32_t* signature) {
    *count = 3;
    *signature = linkage_test::callLayout({7, 4, 4});
    return true;
  };
  int pauses = 0;
  systemHooks().pauseUntilStep = [&] { ++pauses; };
  watch("!stop", 8, 9);
  auto p = printed();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].text, "\nplain ");
  EXPECT_EQ(p[1].text, "\n!stop 8 9 ");
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(window->runMode, engine::kRunModeReplay);
}

TEST_F(SystemFunctionsTest, WindowTitleAndStatusText) {
  g->RunState &= ~(engine::kRunSetup | engine::kRunTrade);
  setWindowTitle("Tavro %s", "trend");
  EXPECT_EQ(layer.title, "");
  g->RunState |= engine::kRunSetup;
  setWindowTitle("Tavro %s", "trend");
  EXPECT_EQ(layer.title, "Tavro trend");

  g->RunState &= ~engine::kRunTrain;
  setStatusText("Bar %i", 12);
  ASSERT_NE(g->InfoText, nullptr);
  EXPECT_STREQ(g->InfoText, "Bar 12");
  EXPECT_EQ(analysis::runLinks().resultText(), "Bar 12") << "the result line was rebuilt";
  std::string longText(400, 's');
  setStatusText("%s", longText.c_str());
  EXPECT_EQ(std::strlen(g->InfoText), 255u);
  setStatusText(nullptr);
  EXPECT_EQ(g->InfoText, nullptr);
  EXPECT_NE(analysis::runLinks().resultText(), "Bar 12");
}

// Without a display every `keys` call says so, without the keys it was
// given; a program that can't be started is named once per call. Neither
// stops the run.
TEST_F(SystemFunctionsTest, KeysAndExecReportEachFailure) {
  keys("secret%d", 42);
  keys("[enter]");
  ASSERT_EQ(printed().size(), 2u);
  for (const engine::PrintedMessage& m : printed()) {
    EXPECT_EQ(m.text, "\nCan't send keys: no display");
    EXPECT_EQ(m.printMode & (engine::kPrintStop | engine::kPrintStopAlways | engine::kPrintClasses), 0);
  }
  EXPECT_EQ(exec("tavro-no-such-program", "x.txt", 0), -1);
  EXPECT_EQ(exec("tavro-no-such-program --password hunter2", nullptr, 1), -1);
  ASSERT_EQ(printed().size(), 4u);
  EXPECT_EQ(printed()[2].text, "\nCan't start tavro-no-such-program");
  EXPECT_EQ(printed()[3].text, "\nCan't start tavro-no-such-program") << "arguments are not shown";
  EXPECT_EQ(exec("open", "no-such-file.txt", 1), -1);
  EXPECT_EQ(printed().back().text, "\nCan't open no-such-file.txt");

  layer.console = true;
  window->EditorPath = "gedit";  // a new file needs an editor program, not the desktop's opener
  EXPECT_EQ(exec("Editor", nullptr, 0), 1);
  ASSERT_EQ(started.size(), 1u) << "the editor was started";
  EXPECT_EQ(started[0].size(), 1u);
}

TEST_F(SystemFunctionsTest, DesktopQueriesWithoutDisplay) {
  EXPECT_EQ(hit('a'), 0);
  int32_t x = -1, y = -1;
  EXPECT_EQ(mouse(&x, &y, 0), 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(scriptlib::window(nullptr), 0u);
  EXPECT_EQ(scriptlib::window("Terminal"), 0u);
}

}  // namespace
