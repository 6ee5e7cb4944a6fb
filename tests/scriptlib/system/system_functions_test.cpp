// System functions against a recording window and recorders in the hooks:
// waiting and stopping,
// questions and the alert box, progress repaints, value output of `watch`,
// window title and status text, `keys` and `exec` failures. Desktop queries
// run without a display here and report nothing.
#include "scriptlib/system/system_functions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/run_links.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "tests/engine/linkage/call_layout.h"
#include "tests/engine/run/recording_window.h"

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
    window.install();
    window.answers.runMode = engine::kRunModeTest;
    systemHooks() = SystemHooks();
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }

  void TearDown() override {
    engine::recordMessages(false);
    systemHooks() = SystemHooks();
  }

  std::vector<engine::PrintedMessage> printed() const { return engine::recordedMessages(); }

  engine_test::RecordingWindow window;
};

TEST_F(SystemFunctionsTest, WaitPumpsAndStops) {
  EXPECT_EQ(wait(0), 1);
  EXPECT_EQ(window.pumps, 1);
  EXPECT_EQ(wait(-5), 1);
  EXPECT_EQ(window.pumps, 2);
  EXPECT_EQ(wait(60), 1);
  EXPECT_GE(window.pumps, 4) << "the window is pumped while waiting";

  g->StatusFlags |= engine::kStatusStop;
  int before = window.pumps;
  EXPECT_EQ(wait(100000), 0);
  EXPECT_EQ(window.pumps, before + 1);
  g->StatusFlags = engine::kStatusCleanup;
  EXPECT_EQ(wait(100000), 0);
  g->StatusFlags = 0;
  window.answers.runMode = engine::kRunModeIdle;
  EXPECT_EQ(wait(100000), 0) << "no run is active";
}

TEST_F(SystemFunctionsTest, MsgAsksAndUsesTheAlertBox) {
  EXPECT_EQ(msg("Close %d trades?", 3), 1);
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0], "Close 3 trades?");

  g->CoreNumber = 2;
  EXPECT_EQ(msg("not asked"), 1);
  EXPECT_EQ(window.questions.size(), 1u);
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
  window.answers.diagnostics = true;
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
    window.calls.clear();
    EXPECT_EQ(progress(c.percent, c.second), 1);
    ASSERT_FALSE(window.calls.empty()) << c.percent << " " << c.second;
    EXPECT_EQ(window.calls.front(), "setProgressRange 0 100");
    char last[40];
    std::snprintf(last, sizeof last, "%d %x", c.position, c.colour);
    EXPECT_EQ(window.lastOf("drawProgress"), last) << c.percent << " " << c.second;
    EXPECT_EQ(g->ProgressPercent, c.percent);
    EXPECT_EQ(g->ProgressSecond, c.second);
  }
  // The same percent again within a second: stored, but not repainted.
  window.calls.clear();
  EXPECT_EQ(progress(0, 7), 1);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(g->ProgressSecond, 7);
  // During bar runs the bar belongs to the run loop.
  g->RunBars = 500;
  EXPECT_EQ(progress(77, 0), 1);
  EXPECT_TRUE(window.calls.empty());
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
  EXPECT_EQ(window.answers.runMode, engine::kRunModeReplay);
}

TEST_F(SystemFunctionsTest, WindowTitleAndStatusText) {
  g->RunState &= ~(engine::kRunSetup | engine::kRunTrade);
  setWindowTitle("Tavro %s", "trend");
  EXPECT_TRUE(window.callsOf("setCaption").empty());
  g->RunState |= engine::kRunSetup;
  setWindowTitle("Tavro %s", "trend");
  EXPECT_EQ(window.callsOf("setCaption"), std::vector<std::string>{"setCaption Tavro trend"});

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

  // The editor is the window's: it opens the editor without a file.
  EXPECT_EQ(exec("Editor", nullptr, 0), 1);
  EXPECT_EQ(window.callsOf("openInEditor"), std::vector<std::string>{"openInEditor  "});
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
