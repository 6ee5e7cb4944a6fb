// The run-side script functions and run checks: `algo` and its name check,
// `asset` with a number and with an unknown name, `assetList`, `frame` and
// `frameSync` over bar times, the run constants (BarPeriod limits, PollPeriod,
// the key), the constant parameters, the next bar time over a weekend and
// outside market hours, the day of the year, the sample-cycle averaging, the
// message hook and the viewer commands' bits.
#include "engine/run/run_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/assets/contract_entry.h"
#include "engine/assets/price_access.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/checks.h"
#include "engine/run/run_session.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "platform/clock.h"
#include "tests/engine/assets/assets_test_support.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;

constexpr double kMinute = 1.0 / 1440;
constexpr double kMonday = 43836;  // 2020-01-06 00:00 UTC, a Monday

class RunFunctionsTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    g->BarOffset = 0;  // bar times are UTC bar starts (BarZone 24 is UTC)
  }
  void TearDown() override {
    clearTradeLists(3);
    initGlobalState(0);
    AssetsTest::TearDown();
  }
  // Bars of `minutes` from `start` on, each complete (tick offset one period).
  void layOutBars(double start, double minutes, int count) {
    times.resize(count + 1);
    for (int i = 0; i <= count; ++i) times[i] = BarTimeRecord{start + i * minutes * kMinute, minutes * kMinute};
    g->BarTimes = times.data();
    g->NumBars = g->MaxBars = count;
    g->BarPeriod = minutes;
  }
  std::vector<BarTimeRecord> times;
};

// ---- algo

TEST_F(RunFunctionsTest, AlgoSetsTheNameAndChecksItInTheSetupCall) {
  struct Case {
    const char* name;
    bool setup;
    int result;
    const char* algoName;
    const char* message;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOP", true, 1, "ABCDEFGHIJKLMNO", "\nError 018: Bad name \"ABCDEFGHIJKLMNOP\""},
      {"ABCDEFGHIJKLMNOP", false, 1, "ABCDEFGHIJKLMNO", ""},
      {"ABCDEFGHIJKLMNO", true, 1, "ABCDEFGHIJKLMNO", ""},
      {"TR ND", true, 1, "TR ND", "\nError 018: Bad name \"TR ND\""},
      {"", true, 0, "", ""},
      {nullptr, true, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    initGlobalState(0);
    clearRecordedMessages();
    if (c.setup) g->RunState |= kRunSetup; else g->RunState &= ~kRunSetup;
    EXPECT_EQ(algo(c.name), c.result);
    EXPECT_STREQ(g->AlgoName, c.algoName);
    EXPECT_EQ(messages(), c.message);
  }
}

TEST_F(RunFunctionsTest, AlgoBindsTheComponentOfTheCurrentAsset) {
  g->CurrentAsset = findAsset("EUR/USD");
  ASSERT_EQ(algo("TRND"), 1);
  EXPECT_EQ(g->LongStatus, findComponentStatus("EUR/USD", "TRND", 0));
  EXPECT_EQ(g->ShortStatus, findComponentStatus("EUR/USD", "TRND", 1));
  EXPECT_EQ(g->LongStatus->Partner, g->ShortStatus);
  EXPECT_EQ(g->ShortStatus->Partner, g->LongStatus);
}

// ---- asset

TEST_F(RunFunctionsTest, AssetWithANumberReportsInvalidParameters) {
  g->OptionFlags = 2;  // Error 011 needs verbosity 2
  errorBudget = 2;
  EXPECT_EQ(asset(reinterpret_cast<const char*>(5)), 0);
  EXPECT_EQ(messages(), "\nError 011: asset invalid parameters");
  EXPECT_FALSE(g->RunState & kRunScriptAssets) << "nothing is selected";
  EXPECT_EQ(asset(nullptr), 0);
}

TEST_F(RunFunctionsTest, AssetWithAnUnknownNameIsNotPrepared) {
  ComponentStatus* before = g->LongStatus;
  ContractEntry chosen{};
  g->CurrentContract = &chosen;
  emptyContract()->type = 0x10;
  EXPECT_EQ(asset("XYZ/ABC"), 0);
  EXPECT_EQ(g->CurrentContract, emptyContract()) << "no contract stays selected";
  EXPECT_EQ(emptyContract()->type, 0u);
  EXPECT_TRUE(g->RunState & kRunScriptAssets) << "the script chose its assets";
  EXPECT_EQ(g->LongStatus, before) << "no component is bound";
}

// ---- assetList

TEST_F(RunFunctionsTest, AssetListLoadsTheListInTheFirstCycle) {
  writeText("History/Mine.csv",
            "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,"
            "Commission,Symbol\n"
            "EUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n"
            "GER40,17000,1.5,0,0,1,1.1,850,0,1,0,DE40\n");
  g->RunState |= kRunFirstCycle;
  EXPECT_EQ(assetList("Mine"), 2);
  EXPECT_STREQ(g->AssetListName, "Mine");
  EXPECT_TRUE(g->RunState & kRunAssetList);
  EXPECT_NE(findAsset("GER40")->PIPCost, 0);

  // Later cycles keep the map as it is.
  writeText("History/Other.csv", "Name,Price,Spread\nUSD/JPY,150,0.01\n");
  g->RunState &= ~kRunFirstCycle;
  EXPECT_EQ(assetList("Other"), 2);
  EXPECT_STREQ(g->AssetListName, "Other");
}

// ---- frame and frameSync

TEST_F(RunFunctionsTest, FrameEndsEveryTimeFrameBars) {
  struct Case {
    int timeFrame, frameOffset, offset;
    std::vector<int> frameBars;  // bars 1..12 where frame() is 1
  };
  const Case cases[] = {
      {4, 0, 0, {4, 8, 12}},
      {4, 0, 1, {1, 5, 9}},
      {4, 2, 0, {2, 6, 10}},
      {1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {0, 0, 0, {}},
      {-3, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeFrame * 100 + c.frameOffset * 10 + c.offset);
    g->TimeFrame = c.timeFrame;
    g->FrameOffset = c.frameOffset;
    std::vector<int> bars;
    for (g->CurrentBar = 1; g->CurrentBar <= 12; ++g->CurrentBar)
      if (frame(c.offset)) bars.push_back(g->CurrentBar);
    EXPECT_EQ(bars, c.frameBars);
  }
  g->TimeFrame = -3;
  frame(0);
  EXPECT_EQ(g->FrameFactor, 4) << "a synchronised frame of 4 bars";
}

// Runs frameSync(n) over bars 1..count after a set-up call; returns the
// non-zero results by bar.
std::vector<std::pair<int, int>> syncFrames(int n, int count) {
  std::vector<std::pair<int, int>> ends;
  g->RunState |= kRunSetup;
  g->CurrentBar = 0;
  EXPECT_EQ(frameSync(n), 1);
  g->RunState &= ~kRunSetup;
  for (g->CurrentBar = 1; g->CurrentBar <= count; ++g->CurrentBar)
    if (const int r = frameSync(n)) ends.emplace_back(g->CurrentBar, r);
  return ends;
}

// 15-minute bars from Monday 00:00: bar i ends at (i + 1) * 15 minutes, so
// bars 3, 7, 11 complete an hour. A full frame of 4 bars gives -3, whose
// time-frame factor 1 - (-3) is the frame's 4 bars; the first frame has only
// the bars after the set-up call.
TEST_F(RunFunctionsTest, FrameSyncOfFourQuarterHoursEndsAtFullHours) {
  layOutBars(kMonday, 15, 20);
  EXPECT_EQ(syncFrames(4, 16), (std::vector<std::pair<int, int>>{{3, -2}, {7, -3}, {11, -3}, {15, -3}}));
  g->CurrentBar = 15;
  EXPECT_EQ(frameSync(4), -3) << "a second call in the same bar";
  g->TimeFrame = frameSync(4);
  EXPECT_EQ(timeFrameFactor(), 4);

  // The first call after the set-up call comes at bar 39: 38 bars, cut to 4n.
  layOutBars(kMonday, 15, 40);
  g->RunState |= kRunSetup;
  frameSync(4);
  g->RunState &= ~kRunSetup;
  g->CurrentBar = 39;
  EXPECT_EQ(frameSync(4), -16);
}

// A 7-day frame of daily bars: weeks start two days after OLE day 0, on
// Mondays; bars ending on Monday 00:00 (bars 6, 13, 20 from Monday the 6th)
// end a frame.
TEST_F(RunFunctionsTest, FrameSyncOfSevenDaysEndsOnWeekBoundaries) {
  layOutBars(kMonday, 1440, 40);
  EXPECT_EQ(syncFrames(7, 21), (std::vector<std::pair<int, int>>{{6, -5}, {13, -6}, {20, -6}}));
}

TEST_F(RunFunctionsTest, FrameSyncOfShortFramesCountsBars) {
  layOutBars(kMonday, 10, 10);
  g->RunState &= ~kRunSetup;
  g->CurrentBar = 5;
  EXPECT_EQ(frameSync(1), 1);
  EXPECT_EQ(frameSync(2), 2) << "20 minutes are below 29";
}

// ---- run constants

TEST_F(RunFunctionsTest, RunConstantsLimitBarPeriodAndDerivePollPeriod) {
  struct Case {
    double barPeriod;
    uint32_t fillMode;
    uint32_t runMode;
    int pollPeriod;
    double expectedPeriod;
    int expectedPoll;
  };
  const Case cases[] = {
      {0.001, 1, kRunTest, 249, 1 / 60.0, 20},
      {0.001, 8, kRunTest, 249, 0.001, 20},
      {0.00001, 8, kRunTest, 249, 1 / 60000.0, 20},
      {2.5, 1, kRunTest, 249, 2, 141},
      {2000, 1, kRunTest, 249, 1440, 3794},
      {1440, 1, kRunTrain, 249, 1440, 3794},
      {1, 1, kRunTest, 249, 1, 100},
      {1, 1, kRunTest, 500, 1, 500},
      {2.5, 1, kRunTrade, 249, 2.5, 249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barPeriod);
    initGlobalState(0);
    g->RunState = (g->RunState & ~kRunModes) | c.runMode;
    g->BarPeriod = c.barPeriod;
    g->FillMode = c.fillMode;
    g->PollPeriod = c.pollPeriod;
    EXPECT_EQ(checkRunConstants(1), 1);
    EXPECT_DOUBLE_EQ(g->BarPeriod, c.expectedPeriod);
    EXPECT_EQ(g->PollPeriod, c.expectedPoll);
  }
  EXPECT_EQ(messages(), "");
}

TEST_F(RunFunctionsTest, BarPeriodZeroIsReportedAndLimited) {
  g->RunState |= kRunTest;
  g->BarPeriod = 0;
  EXPECT_EQ(checkRunConstants(1), 1);
  EXPECT_EQ(messages(), "\nError 030 - invalid BarPeriod 0.00");
  EXPECT_DOUBLE_EQ(g->BarPeriod, 1 / 60.0);
}

// Every compare is asked both ways: checkRunConstants(0) from the key, and
// the bar loop's inline runConstantsUnchanged from the stored words, which
// must give the same answer.
TEST_F(RunFunctionsTest, RunConstantsMustStayAsStored) {
  auto compared = [] {
    const int inlineAnswer = runConstantsUnchanged();
    const int answer = checkRunConstants(0);
    EXPECT_EQ(inlineAnswer, answer) << "the bar loop's inline check";
    return answer;
  };
  g->RunState |= kRunTest;
  g->NumBars = 500;
  g->StartDate = 2020;  // a bare year: LookBack counts too
  ASSERT_EQ(checkRunConstants(1), 1);
  EXPECT_EQ(compared(), 1);
  struct Change {
    const char* what;
    void (*apply)();
    int expected;
  };
  const Change changes[] = {
      {"BarPeriod", [] { g->BarPeriod = 30; }, 0},
      {"BarZone", [] { g->BarZone = 1; }, 0},
      {"tick mode", [] { g->ModeFlags |= kModeTicks; }, 0},
      {"weekend mode", [] { g->WeekendMode |= kWeekendMarketBars; }, 0},
      {"detrend mode", [] { g->DetrendMode |= 4; }, 0},
      {"BarPeriod by its last bit", [] { g->BarPeriod = std::nextafter(g->BarPeriod, 2.0); }, 0},
      {"LookBack with a bare year", [] { g->LookBack = 100; }, 0},
      {"fewer bars than LookBack", [] { g->NumBars = 79; }, 0},
      {"a mode bit outside the key", [] { g->ModeFlags |= 0x1; }, 1},
      {"zone and detrend mode that add up to the same key", [] { g->BarZone -= 4; g->DetrendMode |= 4; }, 1},
      {"a full start date (LookBack leaves the key)", [] { g->StartDate = 20200101; }, 0},
      {"a live run", [] { g->RunState = (g->RunState & ~kRunModes) | kRunTrade; g->BarZone = 3; }, 1},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const GlobalState saved = *g;
    c.apply();
    EXPECT_EQ(compared(), c.expected);
    *g = saved;
    EXPECT_EQ(compared(), 1);
  }
  g->StartDate = 20200101;
  ASSERT_EQ(checkRunConstants(1), 1);
  g->LookBack = 100;
  EXPECT_EQ(compared(), 1) << "a full start date leaves LookBack out";
  g->NumYears = -1;
  g->NumBars = 0;
  EXPECT_EQ(compared(), 1) << "a test without history";
}

TEST_F(RunFunctionsTest, ConstantParametersAreTheSumOfSampleAndWalkForwardCycles) {
  g->SampleCycles = 3;
  g->NumWFOCycles = 4;
  EXPECT_EQ(checkConstantParams(1), 1);
  EXPECT_EQ(checkConstantParams(0), 1);
  g->NumWFOCycles = 5;
  EXPECT_EQ(checkConstantParams(0), 0);
  g->SampleCycles = 2;
  EXPECT_EQ(checkConstantParams(0), 1) << "only the sum is kept";
}

// ---- next bar time and day of year

TEST_F(RunFunctionsTest, NextBarTimeSkipsWeekendsAndClosedHours) {
  constexpr double kHour = 1.0 / 24, kHalfMs = 5.787037e-9;
  const double friday = kMonday + 4;
  struct Case {
    const char* what;
    uint32_t weekendMode;
    double barPeriod;
    double t;
    double next;
  };
  const Case cases[] = {
      {"Friday 19:00 to the week's start on Sunday 23:00", 2, 60, friday + 19 * kHour,
       friday + 2 + 23 * kHour + kHalfMs},
      {"weekend level 1 goes on over the weekend", 1, 60, friday + 19 * kHour, friday + 20 * kHour + kHalfMs},
      {"Thursday inside the week", 2, 60, friday - 1 + 10 * kHour, friday - 1 + 11 * kHour + kHalfMs},
      {"whole minutes", 2, 60, kMonday + 10 * kHour + 20.0 / 86400, kMonday + 11 * kHour + kHalfMs},
      {"market hours 9:30..16:00", 0x10, 60, kMonday + 1 + 15.5 * kHour, kMonday + 2 + 9.5 * kHour + kHalfMs},
      {"30-second bars keep seconds", 2, 0.5, kMonday + 10 * kHour + 1.0 / 86400,
       kMonday + 10 * kHour + 31.0 / 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g->WeekendMode = c.weekendMode;
    g->BarPeriod = c.barPeriod;
    EXPECT_NEAR(nextBarTime(c.t, 0), c.next, 1e-10);
  }
}

TEST_F(RunFunctionsTest, NextBarTimeGivesUpWhenNoBarCanFollow) {
  g->WeekendMode = 2 | kWeekendMarketBars;
  g->StartMarket = 1000;
  g->EndMarket = 1000;  // a market that never opens
  EXPECT_NEAR(nextBarTime(kMonday, 0), kMonday + 1.0 / 24 + 5.787037e-9, 1e-10);
}

TEST_F(RunFunctionsTest, DayOfYearCountsFromOne) {
  EXPECT_EQ(dayOfYear(43831), 1);          // 2020-01-01
  EXPECT_EQ(dayOfYear(43831 + 365.9), 366);  // 2020-12-31, a leap year
  EXPECT_EQ(dayOfYear(44197 + 364), 365);  // 2021-12-31
  EXPECT_EQ(dayOfYear(NAN), -1);
  EXPECT_EQ(dayOfYear(1e9), -1);
}

// ---- statistics averaging and sorting

TEST_F(RunFunctionsTest, AveragedCountsOfWinsAndLossesAddUpToTheAveragedTrades) {
  PerformanceStats sum{}, target{};
  sum.GrossWin = 30;
  sum.ObjectiveResult = 4.5;
  sum.RolloverSum = -3;
  sum.WinCount = 5;
  sum.LossCount = 4;
  sum.DownBars = 10;
  sum.TradeBars = 9;
  sum.ReturnCount = 33;    // word 48: not averaged
  sum.MaxTradeBars = 77;   // word 55: not averaged
  target.ReturnCount = 11;
  target.MaxTradeBars = 22;
  averageCycleStats(&target, sum, 3);
  EXPECT_DOUBLE_EQ(target.GrossWin, 10);
  EXPECT_DOUBLE_EQ(target.ObjectiveResult, 1.5);
  EXPECT_DOUBLE_EQ(target.RolloverSum, -1);
  EXPECT_EQ(target.WinCount, 2);                       // ceil(5/3)
  EXPECT_EQ(target.LossCount, 1);                      // ceil(9/3) - ceil(5/3)
  EXPECT_EQ(target.WinCount + target.LossCount, 3);    // the averaged 9 trades
  EXPECT_EQ(target.DownBars, 4);
  EXPECT_EQ(target.TradeBars, 3);
  EXPECT_EQ(target.ReturnCount, 11);
  EXPECT_EQ(target.MaxTradeBars, 22);
}

TEST_F(RunFunctionsTest, CompareAscendingSortsFloatsUpwards) {
  float values[] = {3.5f, -1.0f, 2.0f, 2.0f, 0.0f};
  std::qsort(values, 5, sizeof(float), compareAscending);
  EXPECT_EQ((std::vector<float>(values, values + 5)), (std::vector<float>{-1.0f, 0.0f, 2.0f, 2.0f, 3.5f}));
}

// ---- message hook and output

uint32_t callbackMessage = 0;
int recordCallback(AppMessage* m) {
  callbackMessage = m->message;
  return 0;
}

TEST_F(RunFunctionsTest, AppMessagesLeaveTheWaitOrReachTheCallback) {
  AppMessage m{};
  m.message = 0x8000;
  handleAppMessage(m);
  EXPECT_FALSE(g->DataFlags & kDataLeaveWait);
  m.message = 0x8001;
  handleAppMessage(m);
  EXPECT_TRUE(g->DataFlags & kDataLeaveWait);

  m.message = 0x8002;
  handleAppMessage(m);  // no callback entry: nothing
  entryPoints.callback = reinterpret_cast<void*>(&recordCallback);
  handleAppMessage(m);
  entryPoints.callback = nullptr;
  EXPECT_EQ(callbackMessage, 0x8002u);
}

TEST_F(RunFunctionsTest, HtmlTextIsWrittenWithoutItsTerminator) {
  FILE* f = std::fopen("page.htm", "wb");
  writeHtmlText(f, "<p>a</p>");
  writeHtmlText(f, "");
  writeHtmlText(nullptr, "ignored");
  writeHtmlText(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(readText("page.htm"), "<p>a</p>");
}

// ---- run continuation and viewer commands

TEST_F(RunFunctionsTest, RunContinuationAsksBeforeStoppingALongTraining) {
  engine_test::RecordingWindow window;
  window.install();  // the window the checks pump
  g->RunState |= kRunTrain;
  window.answers.runMode = engine::kRunModeTrain;
  g->SessionStart = platform::utcNowOle();
  EXPECT_EQ(checkRunContinues(), 1);

  window.answers.runMode = engine::kRunModeIdle;  // Stop pressed after a minute: no question
  EXPECT_EQ(checkRunContinues(), 0);
  EXPECT_TRUE(window.questions.empty());

  g->SessionStart = platform::utcNowOle() - 6 * kMinute;
  window.answers.askAnswer = 0;  // "No": training goes on
  EXPECT_EQ(checkRunContinues(), 1);
  EXPECT_EQ(window.answers.runMode, engine::kRunModeTrain);
  g->StatusFlags |= kStatusStop;
  window.answers.askAnswer = 1;
  EXPECT_EQ(checkRunContinues(), 0);
  EXPECT_EQ(window.questions, (std::vector<std::string>{"Stop training?", "Stop training?"}));
  EXPECT_GT(window.pumps, 0);
}

TEST_F(RunFunctionsTest, LeavingTheLiveWaitIsToldOnce) {
  engine_test::RecordingWindow window;
  window.install();  // the window the checks pump
  window.answers.runMode = engine::kRunModeTrade;
  g->RunState |= kRunTrade;
  g->DataFlags |= kDataLeaveWait;
  EXPECT_EQ(checkRunContinues(), 0);
  EXPECT_EQ(checkRunContinues(), 1);
}

// A message 0x8001 posted to the window from another thread (postToWindow)
// reaches the window's queue; the window's pump hands it to the engine's hook
// (the window's part is tested in tests/ui), and the next check tells the
// Trade run's wait to end once.
TEST_F(RunFunctionsTest, PostedLeaveWaitMessageEndsTheLiveWaitOnce) {
  engine_test::RecordingWindow window;
  window.install();
  size_t delivered = 0;
  window.onPump = [&] {
    for (; delivered < window.callsOf("postAppMessage").size(); ++delivered) {
      AppMessage m{};
      std::sscanf(window.callsOf("postAppMessage")[delivered].c_str(), "postAppMessage %x %u %d", &m.message,
                  &m.wParam, &m.lParam);
      handleAppMessage(m);
    }
  };
  window.answers.runMode = engine::kRunModeTrade;
  g->RunState |= kRunTrade;
  EXPECT_EQ(checkRunContinues(), 1);
  std::thread([] { postToWindow(0x8001, 0, 0); }).join();
  EXPECT_EQ(window.calls, std::vector<std::string>{"postAppMessage 8001 0 0"});
  EXPECT_EQ(checkRunContinues(), 0);
  EXPECT_EQ(checkRunContinues(), 1);
}

// Stop pressed in the window while the messages are pumped (the Test button
// of a replay sets the run mode to 0) ends the replay; the single-step pause
// must not set the replay mode again.
TEST_F(RunFunctionsTest, StopDuringASingleStepReplayIsKept) {
  engine_test::RecordingWindow window;
  window.answers.console = false;
  window.onPump = [&] {
    if (window.pumps == 1) window.answers.runMode = engine::kRunModeIdle;  // pressed once
  };
  window.install();
  window.answers.runMode = engine::kRunModeReplay;
  g->RunState = (g->RunState & ~(kRunModes | kRunLookBack)) | kRunTest;
  g->ModeFlags |= kModeSingleStep;
  g->StepInterval = 1;  // a pause that came would end by itself
  EXPECT_EQ(checkRunContinues(), 0);
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle);
}

TEST_F(RunFunctionsTest, ViewerCommandsSetTheStepBitsOfARunningReplay) {
  engine_test::RecordingWindow window;
  window.install();
  window.answers.runMode = engine::kRunModeReplay;
  struct Case {
    int command;
    uint32_t before;
    uint32_t after;
    int interval;
  };
  const Case cases[] = {
      {1, kStatusRunOn, kStatusStep, 0},
      {2, 0, kStatusStep | kStatusRunOn, 500},
      {3, 0, kStatusStep, 1000},
      {4, kStatusStep | kStatusRunOn, 0, 0},
      {5, 0, kStatusStep, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g->ModeFlags = 0;
    g->StatusFlags = c.before | kStatusMainCalled;
    g->StepInterval = 500;
    onViewerCommand(c.command);
    EXPECT_EQ(g->StatusFlags, c.after | kStatusMainCalled);
    EXPECT_EQ(g->StepInterval, c.interval);
    EXPECT_EQ(g->ModeFlags, kModeSingleStep);
  }
  window.answers.runMode = engine::kRunModeIdle;
  onViewerCommand(5);
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle) << "command 5 never starts a run";
}

}  // namespace
}  // namespace engine
