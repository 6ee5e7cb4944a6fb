// Bar lines and day separators of the log: what is printed, with which print
// mode, and when nothing is printed.
#include "analysis/bar_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/status_info.h"
#include "engine/core/dates.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

constexpr double kFriday = 45296.57326388889;  // 2024-01-05 13:45:30 UTC
constexpr int kLogMode = 0x26;
constexpr int kLookbackMode = 0x22;

class BarLinesTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    g->RunState |= engine::kRunTest;
    g->StartBar = 100;
    g->CurrentBar = 120;
    g->OptionFlags = 1;
    g->Stats.WinCount = 1;
    links.currentTime = kFriday;
    links.result = "1500 +25.50 4/2";
    links.hasPrices = true;
    links.prices = {1.23, 1.2401, 1.2209, 1.23456, 0.0002};
  }
  std::vector<int> modes() {
    std::vector<int> m;
    for (const engine::PrintedMessage& p : engine::recordedMessages()) m.push_back(p.printMode);
    return m;
  }
};

TEST_F(BarLinesTest, TestBarWithTradesAndClosePrice) {
  printBarLine();
  EXPECT_EQ(modes(), (std::vector<int>{kLogMode, kLogMode, kLogMode}));
  EXPECT_EQ(printed(), "\n[120: Fri 24-01-05 13:45] 1500 +25.50 4/2  (1.2346)");
}

TEST_F(BarLinesTest, PricesByVerbosity) {
  g->OptionFlags = 2;
  printBarLine();
  EXPECT_EQ(printed(), "\n[120: Fri 24-01-05 13:45] 1500 +25.50 4/2  1.2300/1.2401\\1.2209/1.2346");
  g->OptionFlags = 3;
  printBarLine();
  EXPECT_EQ(printed(),
            "\n[120: Fri 24-01-05 13:45] 1500 +25.50 4/2  1.23000/1.24010\\1.22090/1.23456 -0.000200000");
}

TEST_F(BarLinesTest, LookbackBarUsesTheLookbackMode) {
  g->CurrentBar = 99;
  g->Stats.WinCount = 0;  // no trades yet: no status text
  g->OptionFlags = 1;
  printBarLine();
  EXPECT_EQ(modes(), (std::vector<int>{kLookbackMode, kLookbackMode}));
  EXPECT_EQ(printed(), "\n[99: Fri 24-01-05 13:45] (1.2346)");
}

TEST_F(BarLinesTest, LiveBarWithOpenTradesAndTickTimes) {
  g->RunState = engine::kRunTrade;
  g->ActiveTradeCount = 2;
  links.flags.tickData = true;
  printBarLine();
  EXPECT_EQ(printed(), "\n[Fri 24-01-05 13:45:30] 1500 +25.50 4/2  (1.2346)");
}

// The bar's time is written without strftime for every bar: it must read as
// calendarText (strftime over the same calendar fields) reads, across days,
// months, years and the millisecond rounding at midnight, with and without
// seconds, in any order of times.
TEST_F(BarLinesTest, BarTimesReadAsTheCalendarTextOfTheTime) {
  const double times[] = {
      kFriday,         kFriday + 1.0 / 1440, kFriday + 0.5,    kFriday - 1,
      45292.0,         36526.000011574,      45291.99999999,   45291.9999999999,  // 2024-01-01, 2000-01-01
      45292.5 + 59.9996 / 86400, 45351.999305556, 45352.0,   2958465.99998,
      0.0,             1e300,                kFriday,
  };
  links.hasPrices = false;
  for (bool tickData : {false, true}) {
    links.flags.tickData = tickData;
    for (double t : times) {
      links.currentTime = t;
      printBarLine();
      const std::string when = engine::calendarText(tickData ? "%a %y-%m-%d %H:%M:%S" : "%a %y-%m-%d %H:%M", t);
      EXPECT_EQ(printed(), "\n[120: " + when + "] 1500 +25.50 4/2  ") << t << " seconds " << tickData;
    }
  }
}

// The bar number's text is counted up in place from bar to bar: it must
// read as the number's decimal text through carries, jumps back and forth,
// zero, negative numbers and the largest int.
TEST_F(BarLinesTest, BarNumbersReadAsTheirDecimalText) {
  const int bars[] = {8,  9,    10, 11, 99, 100, 101, 999, 1000, 1001, 5,  6,          -1, 0,
                      1,  9999, 10000, 10001, 2147483646, 2147483647, 7, 19, 20, 364801, 364802};
  links.hasPrices = false;
  g->Stats.WinCount = 0;
  for (int bar : bars) {
    g->CurrentBar = g->StartBar = bar;
    printBarLine();
    EXPECT_EQ(printed(), "\n[" + std::to_string(bar) + ": Fri 24-01-05 13:45] ") << bar;
  }
}

TEST_F(BarLinesTest, BlankLineComesFirstOnce) {
  links.flags.blankLineDue = true;
  links.hasPrices = false;
  printBarLine();
  EXPECT_EQ(printed(), "\n\n[120: Fri 24-01-05 13:45] 1500 +25.50 4/2  ");
  EXPECT_EQ(links.calls, std::vector<std::string>{"clearBlankLine"});
  printBarLine();
  EXPECT_EQ(printed(), "\n[120: Fri 24-01-05 13:45] 1500 +25.50 4/2  ");
}

TEST_F(BarLinesTest, QuietCases) {
  links.flags.hiddenBar = true;  // hidden test bar
  printBarLine();
  EXPECT_EQ(printed(), "");
  links.flags.hiddenBar = false;

  g->RunState = engine::kRunTrain;  // training without logs
  printBarLine();
  EXPECT_EQ(printed(), "");
  links.flags.trainingLogs = true;
  printBarLine();
  EXPECT_NE(printed(), "");

  g->RunState = engine::kRunTest;  // verbosity 0, no trades
  g->OptionFlags = 0;
  g->Stats.WinCount = 0;
  printBarLine();
  EXPECT_EQ(printed(), "");
  g->ActiveTradeCount = 1;  // a trade is open: printed
  printBarLine();
  EXPECT_NE(printed(), "");
}

// The bar loop builds the status text of a bar only when barLineShowsStatus
// says the line shows it: it must agree with what printBarLine prints, and
// hold in every live bar (the window has no other source then).
TEST_F(BarLinesTest, StatusTextIsAskedForExactlyWhenTheLineShowsIt) {
  struct Case {
    const char* what;
    uint32_t runState;
    int verbosity, wins, active;
    bool hidden;
    bool expected;
  };
  const Case cases[] = {
      {"test bar with trades", engine::kRunTest, 1, 1, 0, false, true},
      {"open trade only", engine::kRunTest, 0, 0, 1, false, true},
      {"no trades, verbosity 1", engine::kRunTest, 1, 0, 0, false, false},
      {"no trades, verbosity 0", engine::kRunTest, 0, 0, 0, false, false},
      {"hidden bar with trades", engine::kRunTest, 1, 1, 0, true, false},
      {"training without logs", engine::kRunTrain, 1, 1, 0, false, false},
      {"live without trades", engine::kRunTrade, 0, 0, 0, false, true},
      {"live, hidden", engine::kRunTrade, 0, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g->RunState = c.runState;
    g->OptionFlags = c.verbosity;
    g->Stats.WinCount = c.wins;
    g->ActiveTradeCount = c.active;
    links.flags.hiddenBar = c.hidden;
    EXPECT_EQ(barLineShowsStatus(), c.expected);
    printBarLine();
    if (!(c.runState & engine::kRunTrade))
      EXPECT_EQ(printed().find(links.result) != std::string::npos, c.expected);
    // The bar loop's one call does what the two calls do: the same status
    // text set (or none), the same line printed with the same modes.
    engine::clearRecordedMessages();
    links.result = "unchanged";
    links.calls.clear();
    if (barLineShowsStatus()) statusInfoText();
    printBarLine();
    const std::vector<std::string> twoCalls = links.calls;
    const std::vector<int> twoModes = modes();
    const std::string twoPrinted = printed();
    links.result = "unchanged";
    links.calls.clear();
    statusAndBarLine();
    EXPECT_EQ(links.calls, twoCalls);
    EXPECT_EQ(modes(), twoModes);
    EXPECT_EQ(printed(), twoPrinted);
  }
}

// Without recording, the bar loop's call answers a bar whose line would reach
// nothing before it asks the links anything: it must still renew the status
// text exactly where the two calls do, whatever opens a way for the line (the
// live messages, single steps, trading) or keeps it shut (no log).
TEST_F(BarLinesTest, BarWithoutALineRenewsTheStatusTextAsTheTwoCallsDo) {
  engine::recordMessages(false);
  struct Case {
    const char* what;
    uint32_t runState, modeFlags, optionFlags;
    bool renewed;
  };
  const Case cases[] = {
      {"test bar, no log", engine::kRunTest, 0, 1, false},
      {"lookback bar, no log", engine::kRunTest, 0, 1, false},
      {"live messages", engine::kRunTest, 0, 1 | engine::kOptShowLiveMessages, true},
      {"single step", engine::kRunTest, engine::kModeSingleStep, 1, true},
      {"trading", engine::kRunTrade, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g->RunState = c.runState;
    g->ModeFlags = c.modeFlags;
    g->OptionFlags = c.optionFlags;
    g->CurrentBar = std::string(c.what).rfind("lookback", 0) == 0 ? 99 : 120;
    links.calls.clear();
    if (barLineShowsStatus()) statusInfoText();
    printBarLine();
    const std::vector<std::string> twoCalls = links.calls;
    links.calls.clear();
    statusAndBarLine();
    EXPECT_EQ(links.calls, twoCalls);
    const bool renewed = !links.calls.empty() && links.calls[0].rfind("setResultText", 0) == 0;
    EXPECT_EQ(renewed, c.renewed);
  }
}

// A bar whose line reaches the session log alone has it written straight
// into the log's buffer: the log must read as where the printer prints the
// same line piece by piece (as it does while recording), and the status text
// be renewed the same, whatever the line holds.
TEST_F(BarLinesTest, ALineWrittenStraightIntoTheLogReadsAsThePrintedOne) {
  const TempProgramFolder folder;
  struct Case {
    const char* what;
    std::function<void()> setUp;
    bool straight;  // the line takes the straight way
  };
  const std::string longInfo(300, 'i'), longResult(1100, 'r');
  const Case cases[] = {
      {"trades, balance, open profit, counts", [] {}, true},
      {"no trades yet", [] { g->Stats.WinCount = 0; }, true},
      {"open trade, verbosity 0", [] { g->Stats.WinCount = 0, g->ActiveTradeCount = 1, g->OptionFlags = 0; }, true},
      {"a losing open profit", [] { g->WinValue = 0, g->LossValue = 12.345; }, true},
      {"large balance, account digits", [] { g->Balance = 1234567.891, g->AccountDigit = 3; }, true},
      {"balance form, diagnostics on", [] { g->OptionFlags = 1 | engine::kOptDiagnostics; }, false},
      {"sample cycles", [] { g->SampleCycles = 2, g->SampleCycle = 2; }, true},
      {"several total cycles: the window's text", [&] { g->NumTotalCycles = 2, links.result = longResult; }, true},
      {"the script's status text", [&] { g->InfoText = const_cast<char*>(longInfo.c_str()); }, true},
      {"blank line due", [&] { links.flags.blankLineDue = true; }, true},
      {"tick data", [&] { links.flags.tickData = true; }, true},
      {"no prices", [&] { links.hasPrices = false; }, true},
      {"price of 10 or more", [&] { links.prices.close = 123.456789; }, true},
      {"hidden bar", [&] { links.flags.hiddenBar = true; }, true},
      {"training without logs", [] { g->RunState = engine::kRunActive | engine::kRunTrain; }, false},
      {"lookback bar", [] { g->CurrentBar = 99; }, false},
      {"verbosity 2", [] { g->OptionFlags = 2; }, false},
      {"not the last cycle", [] { g->SampleCycles = 3, g->SampleCycle = 2; }, false},
      {"log off", [] { g->ModeFlags = 0; }, false},
  };
  auto run = [&](const Case& c, bool recording) {
    g->ScriptName = const_cast<char*>("Bars");
    g->RunState = engine::kRunActive | engine::kRunTest;
    g->ModeFlags = engine::kModeLogs;
    g->OptionFlags = 1;
    g->Balance = 1500.25;
    g->WinValue = 25.5;
    g->LossValue = 0;
    g->WinningOpenCount = 1;
    g->Stats.LossCount = 2;
    g->AccountDigit = 0;
    g->InfoText = nullptr;
    g->NumTotalCycles = g->SampleCycles = g->SampleCycle = 0;
    g->ActiveTradeCount = 0;
    g->Stats.WinCount = 1;
    g->CurrentBar = 120;
    links.flags = RunLoopFlags();
    links.hasPrices = true;
    links.prices.close = 1.23456;
    links.result = "before";
    links.calls.clear();
    g->DataFlags = 0;
    const std::string logName = engine::sessionLogName();
    engine::recordMessages(false);
    engine::printMessage(engine::kPrintLog, "\nopen");  // the log is open before the bar
    c.setUp();
    const bool straight = engine::reachesLogAlone(engine::kPrintLiveLogLastCycle);
    engine::recordMessages(recording);
    statusAndBarLine();
    engine::recordMessages(false);
    engine::clearRecordedMessages();
    engine::closeSessionLog();
    const std::string log = readFile(logName);
    engine::releaseSessionLogClaim();
    std::filesystem::remove(logName);
    return std::make_tuple(log, links.calls, links.result, straight);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [straightLog, straightCalls, straightResult, straightWay] = run(c, false);
    const auto [printedLog, printedCalls, printedResult, printedWay] = run(c, true);
    EXPECT_EQ(straightLog, printedLog) << straightLog.size() << " " << printedLog.size();
    EXPECT_EQ(straightWay && g->CurrentBar >= g->StartBar && g->OptionFlags % 4 < 2, c.straight);
    if (!c.straight) continue;  // recording opens the printer's way for the status text too
    EXPECT_EQ(straightCalls, printedCalls);
    EXPECT_EQ(straightResult, printedResult);
  }
  // The line of the first case, as the formatted texts give it.
  const auto [log, calls, result, way] = run(cases[0], false);
  EXPECT_EQ(log, "\nopen\n[120: Fri 24-01-05 13:45] 1500 +25.50 2/2  (1.2346)");
  EXPECT_EQ(result, "1500 +25.50 2/2");
}

TEST_F(BarLinesTest, DaySeparatorsCarryTheDaysResult) {
  g->OptionFlags = 2;
  g->CurrentBar = 99;  // the lookback resets the stored result
  printDateSeparator();
  EXPECT_EQ(printed(), "");
  g->CurrentBar = 120;

  g->Stats.GrossWin = 150;
  g->Stats.GrossLoss = 70;
  g->WinValue = 30;
  g->LossValue = 10;  // result 100, closed and open
  printDateSeparator();
  EXPECT_EQ(modes(), std::vector<int>{kLogMode});
  EXPECT_EQ(printed(), "\nFriday 24-01-05  Profit +100 ----");

  g->WinValue = 0;
  g->LossValue = 30;  // result 50
  printDateSeparator();
  EXPECT_EQ(printed(), "\nFriday 24-01-05  Loss -50.00 ----");
  printDateSeparator();  // no change
  EXPECT_EQ(printed(), "\nFriday 24-01-05  Profit 0 ----");
}

TEST_F(BarLinesTest, DaySeparatorOnlyVerboseOrLiveAndAfterTheFirstTrade) {
  g->OptionFlags = 1;
  printDateSeparator();
  EXPECT_EQ(printed(), "");
  g->RunState = engine::kRunTrade;
  g->Stats.WinCount = 0;  // live, but no trade yet
  printDateSeparator();
  EXPECT_EQ(printed(), "");
  g->PendingCount = g->ActiveTradeCount = 1;
  g->CurrentBar = 99;
  printDateSeparator();  // reset in the lookback
  g->CurrentBar = 120;
  printDateSeparator();
  EXPECT_EQ(printed(), "\nFriday 24-01-05  Profit 0 ----");
}

}  // namespace
}  // namespace analysis
