// The arithmetic of a cycle's bars as tables of cases: the bar range with and
// without a walk-forward period, the refused period without test bars, the
// training cores, the training phase, the walk-forward windows, the run's
// minutes and the elapsed-time clock. Expected values are worked out by hand
// from the definitions (truncating divisions) in each row's comment.
#include "engine/run/bar_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

using namespace engine;

namespace {

class BarRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initGlobalState(0);
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override {
    recordMessages(false);
    clearRecordedMessages();
    initGlobalState(0);
  }
  // The bar range as a cycle sets it when the script left StartBar and
  // EndBar alone since the cycle start.
  static bool rangeAtCycleStart(bool* scriptRange) {
    g->EndBar = g->RunBars - 1 + g->StartBar;
    return setBarRange(g->StartBar, g->EndBar, scriptRange);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const PrintedMessage& m : recordedMessages()) out.push_back(m.text);
    return out;
  }
};

TEST_F(BarRangeTest, DataSplitDefaultsTo85WithWalkForward) {
  struct Case {
    int split, period, cycles, expected;
  } cases[] = {{0, 0, 0, 0}, {0, 1000, 0, 85}, {0, 0, 4, 85}, {60, 1000, 0, 60}};
  for (const Case& c : cases) {
    g->DataSplit = c.split;
    g->WFOPeriod = c.period;
    g->NumWFOCycles = c.cycles;
    EXPECT_DOUBLE_EQ(applyDataSplit(), c.expected / 100.0);
    EXPECT_EQ(g->DataSplit, c.expected);
  }
}

struct RangeCase {
  const char* name;
  int firstBar, lookBack, numBars, period, split, wfoCycles;
  bool trade;
  int startBar, runBars, endBar, wfoCyclesAfter;
};

const RangeCase kRangeCases[] = {
    // max(FirstBar, LookBack) to the last bar.
    {"plain", 0, 80, 1000, 0, 0, 0, false, 80, 920, 999, 0},
    {"first bar beyond the lookback", 150, 80, 1000, 0, 0, 0, false, 150, 850, 999, 0},
    // t = 1000 * 15 / 100 = 150; cycles = (4920 - 850) / 150 + 1 = 28;
    // start = max(80, 5000 - 27 * 150 - 850) = 100.
    {"walk-forward period", 0, 80, 5000, 1000, 85, 0, false, 100, 4900, 4999, 28},
    // t = 1000 * 10 / 100 = 100 exactly; cycles = (4920 - 900) / 100 + 1 = 41;
    // start = max(80, 5000 - 40 * 100 - 900) = 100.
    {"split 90 keeps a step of 100", 0, 80, 5000, 1000, 90, 0, false, 100, 4900, 4999, 41},
    // t = 250; cycles = (1920 - 750) / 250 + 1 = 5; start = max(80, 2000 - 1000 - 750) = 250.
    {"start moved by the period", 0, 80, 2000, 1000, 75, 0, false, 250, 1750, 1999, 5},
    {"period ignored while trading", 0, 80, 5000, 1000, 85, 0, true, 80, 4920, 4999, 0},
};

TEST_F(BarRangeTest, BarRangeTable) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(c.name);
    initGlobalState(0);
    g->RunState = c.trade ? kRunTrade : kRunTest;
    g->FirstBar = c.firstBar;
    g->LookBack = c.lookBack;
    g->NumBars = c.numBars;
    g->WFOPeriod = c.period;
    g->DataSplit = c.split;
    g->NumWFOCycles = c.wfoCycles;
    bool scriptRange = true;
    ASSERT_TRUE(rangeAtCycleStart(&scriptRange));
    EXPECT_FALSE(scriptRange);
    EXPECT_EQ(g->StartBar, c.startBar);
    EXPECT_EQ(g->RunBars, c.runBars);
    EXPECT_EQ(g->EndBar, c.endBar);
    EXPECT_EQ(g->NumWFOCycles, c.wfoCyclesAfter);
  }
}

// The script's StartBar and EndBar (set in its set-up call) hold, but the
// range ends at the last bar there is: the bar loop's last pass, at
// StartBar + RunBars, stays at NumBars at most, where the run's arrays still
// have room.
TEST_F(BarRangeTest, ScriptRangeHoldsWhenTheScriptMovedStartOrEnd) {
  struct Case {
    const char* name;
    int numBars, startBar, endBar, runBars;
  } cases[] = {
      {"inside the bars", 1000, 100, 149, 50},
      {"the default end", 1000, 100, 999, 900},
      {"beyond the bars", 1000, 100, 5000, 900},
      {"the largest end", 1000, 0, INT32_MAX, 1000},
      {"no bars at all (a test without history)", 0, 0, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    initGlobalState(0);
    g->NumBars = c.numBars;
    g->StartBar = c.startBar;
    g->EndBar = c.endBar;
    bool scriptRange = false;
    ASSERT_TRUE(setBarRange(-1, -2, &scriptRange));
    EXPECT_TRUE(scriptRange);
    EXPECT_EQ(g->StartBar, c.startBar);
    EXPECT_EQ(g->RunBars, c.runBars);
    EXPECT_LE(g->StartBar + g->RunBars, std::max(c.numBars, 0));
  }
}

// A StartBar outside the bars, set in the set-up call (setBarRange) or
// moved during the bars (keepMovedStartInBars), is set to the nearest bar
// with a warning; the bars from it end at NumBars at most.
TEST_F(BarRangeTest, AStartBarOutsideTheBarsIsSetToTheNearestBar) {
  const std::string warning = "\nWarning 047: StartBar %i outside the bars 0..%i - set to %i";
  struct Case {
    const char* name;
    bool moved;  // during the bars, else in the set-up call
    int startBar, before;  // asked; RunBars before (moved) or EndBar (set-up call)
    int startAfter, runAfter;
    bool warned;
  } cases[] = {
      {"set-up: beyond the bars", false, 5000, 6000, 999, 1, true},
      {"set-up: below bar 0", false, -20, 149, 0, 150, true},
      {"set-up: inside", false, 100, 149, 100, 50, false},
      {"moved beyond the bars", true, 5000, 800, 999, 1, true},
      {"moved below bar 0", true, -20, 800, 0, 800, true},
      {"moved forward inside: the end cut at the last bar", true, 600, 800, 600, 400, false},
      {"moved back inside: the end moves back", true, 50, 800, 50, 800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    initGlobalState(0);
    clearRecordedMessages();
    g->NumBars = 1000;
    g->StartBar = c.startBar;
    if (c.moved) {
      g->RunBars = c.before;
      keepMovedStartInBars();
      EXPECT_EQ(g->EndBar, g->StartBar + g->RunBars - 1);
    } else {
      g->EndBar = c.before;
      bool scriptRange = false;
      ASSERT_TRUE(setBarRange(-1, -2, &scriptRange));
    }
    EXPECT_EQ(g->StartBar, c.startAfter);
    EXPECT_EQ(g->RunBars, c.runAfter);
    char line[128];
    std::snprintf(line, sizeof line, warning.c_str(), c.startBar, 999, c.startAfter);
    EXPECT_EQ(texts(), c.warned ? std::vector<std::string>{line} : std::vector<std::string>{});
  }
}

TEST_F(BarRangeTest, PeriodWithoutTestBarsIsRefused) {
  g->RunState = kRunTest;
  g->NumBars = 5000;
  g->LookBack = 80;
  g->WFOPeriod = 1000;
  g->DataSplit = 100;  // the whole period trains: a step of 0 bars
  bool scriptRange = false;
  EXPECT_FALSE(rangeAtCycleStart(&scriptRange));
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"\nError 030: WFOPeriod 1000 with DataSplit 100% leaves no test bars"}));
}

TEST_F(BarRangeTest, PeriodLongerThanTheHistoryIsReported) {
  g->RunState = kRunTest;
  g->NumBars = 500;
  g->LookBack = 80;
  g->WFOPeriod = 1000;
  g->DataSplit = 85;
  bool scriptRange = false;
  EXPECT_TRUE(rangeAtCycleStart(&scriptRange));
  ASSERT_FALSE(texts().empty());
  EXPECT_EQ(texts()[0], "\nError 030: no bars for WFOPeriod");
  EXPECT_EQ(recordedMessages()[0].printMode, 0x80005);
}

TEST_F(BarRangeTest, StartAtHistoryMovesTheStartPastEarlyBars) {
  std::vector<BarTimeRecord> times(300);
  for (int i = 0; i < 300; ++i) times[i] = {40000.0 + i, 0};
  g->BarTimes = times.data();
  g->MaxBars = g->NumBars = 300;
  g->LookBack = 80;
  g->ModeFlags = kModeStartAtHistory;
  g->HistoryStart = 40050.5;  // the bar at StartBar - LookBack must reach it: 40051
  bool scriptRange = false;
  ASSERT_TRUE(rangeAtCycleStart(&scriptRange));
  EXPECT_EQ(g->StartBar, 131);
  EXPECT_EQ(g->RunBars, 169);
  g->BarTimes = nullptr;
}

TEST_F(BarRangeTest, TrainingCoresTable) {
  struct Case {
    int numCores, wfoCycles, wfoSelect, processors;
    bool setupTrain, inFolder;
    int expected;
  } cases[] = {
      {-1, 4, 0, 8, true, false, 4},     // min(8 - 1, 4, 72)
      {-1, 4, 0, 8, false, false, -1},   // outside the set-up call of a Train run
      {3, 10, 0, 8, true, false, 3},
      {100, -200, 0, 8, true, false, 72},
      {4, 4, 2, 8, true, false, 0},      // WFOSelect
      {4, 4, 0, 8, true, true, 0},       // script in a sub-folder
      {4, 0, 0, 8, true, false, 0},      // no walk-forward cycles
  };
  for (const auto& c : cases) {
    g->NumCores = c.numCores;
    g->NumWFOCycles = c.wfoCycles;
    g->WFOSelect = c.wfoSelect;
    EXPECT_EQ(trainingCores(c.setupTrain, c.processors, c.inFolder), c.expected)
        << c.numCores << " cores, " << c.wfoCycles << " cycles";
  }
}

TEST_F(BarRangeTest, TrainingPhaseTable) {
  struct Case {
    uint32_t modeFlags, trainMode;
    int wfoCycles;
    uint32_t phase, runStateBits;
  } cases[] = {
      {kModeTrainParameters | kModeTrainRules, 0, 0, kPhaseParametersThenRules, kRunTrainRules},
      {kModeTrainParameters, 0, 0, kPhaseParameters, kRunTrainParameters},
      {kModeTrainRules, 0, 0, kPhaseRules, kRunTrainRules},
      {kModeTrainFactors, 0, 0, kPhaseFactors, kRunTrainFactors},
      {kModeTrainFactors, 0x40000000, 0, kPhaseCycleFactors, kRunTrainFactors},
      {0, 0, -3, kPhaseWalkForward, 0},
      {0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    g->RunState = kRunTrain | kRunTrainRules | kRunTrainFactors | kRunTrainParameters;
    g->TrainPhase = 0;
    g->ModeFlags = c.modeFlags;
    g->TrainMode = c.trainMode;
    g->NumWFOCycles = c.wfoCycles;
    setTrainingPhase();
    EXPECT_EQ(g->TrainPhase, c.phase) << std::hex << c.modeFlags;
    EXPECT_EQ(g->RunState & 0x7000, c.runStateBits) << std::hex << c.modeFlags;
  }
  g->RunState = kRunTest;  // only Train runs get a phase
  g->TrainPhase = 0;
  g->ModeFlags = kModeTrainRules;
  setTrainingPhase();
  EXPECT_EQ(g->TrainPhase, 0u);
}

struct WindowCase {
  const char* name;
  uint32_t runState, trainPhase, modeFlags;
  int wfoCycles, split, wfoSelect, cores, ownCore;
  int trainWindow, testWindow, wfoCycle, startBar, runBars;
};

// All rows: FirstBar 0, LookBack 80, NumBars 1100, StartBar 100, RunBars 1000.
// Five cycles at split 80: f = 4 - 3 * 0.8 = 1.6, train = 800 / 1.6 = 500,
// test = 200 / 1.6 = 125, and 500 + 4 * 125 = 1000.
const WindowCase kWindowCases[] = {
    {"no split, no walk-forward", kRunTest, 0, 0, 0, 0, 0, 1, 1, 1000, 1000, 0, 100, 1000},
    {"split only: test part", kRunTest, 0, 0, 0, 50, 0, 1, 1, 500, 500, 0, 600, 500},
    {"split only: training part", kRunTrain, kPhaseParameters, 0, 0, 50, 0, 1, 1, 500, 500, 0, 100,
     500},
    {"walk-forward test, all cycles", kRunTest, 0, 0, 5, 80, 0, 1, 1, 500, 125, 1, 600, 500},
    {"walk-forward training, cycle 1", kRunTrain, kPhaseParameters, 0, 5, 80, 0, 1, 1, 500, 125, 1,
     100, 500},
    {"walk-forward training, core 3 of 4", kRunTrain, kPhaseParameters, 0, 5, 80, 0, 4, 3, 500, 125,
     3, 350, 500},
    {"anchored training, core 3 of 4", kRunTrain, kPhaseParameters, 0, -5, 80, 0, 4, 3, 500, 125, 3,
     100, 750},
    {"selected test cycle 2", kRunTest, 0, 0, 5, 80, 2, 1, 1, 500, 125, 2, 725, 125},
    // WFOSelect -1 is the last cycle: the test runs from the first bar after
    // the lookback to the end of the training windows: 1100 - 500 - 80 = 520.
    {"selected last cycle", kRunTest, 0, 0, 5, 80, -1, 1, 1, 500, 125, 5, 80, 520},
};

TEST_F(BarRangeTest, WalkForwardWindowsTable) {
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(c.name);
    initGlobalState(0);
    g->RunState = c.runState;
    g->TrainPhase = c.trainPhase;
    g->ModeFlags = c.modeFlags;
    g->LookBack = 80;
    g->NumBars = 1100;
    g->StartBar = 100;
    g->RunBars = 1000;
    g->NumWFOCycles = c.wfoCycles;
    g->DataSplit = c.split;
    g->WFOSelect = c.wfoSelect;
    setWalkForwardWindows(c.cores, c.ownCore);
    EXPECT_EQ(g->TrainWindow, c.trainWindow);
    EXPECT_EQ(g->TestWindow, c.testWindow);
    EXPECT_EQ(g->WFOCycle, c.wfoCycle);
    EXPECT_EQ(g->StartBar, c.startBar);
    EXPECT_EQ(g->RunBars, c.runBars);
    if (c.split != 0) {
      const int testParts = std::abs(c.wfoCycles) > 1 ? std::abs(c.wfoCycles) - 1 : 1;
      EXPECT_EQ(g->TrainWindow + testParts * g->TestWindow, 1000) << "the windows cover the run";
    }
  }
}

TEST_F(BarRangeTest, SplitTogetherWithSkipModesWarns) {
  g->RunState = kRunTest;
  g->ModeFlags = kModeSkip1;
  g->DataSplit = 50;
  g->NumBars = g->RunBars = 1000;
  setWalkForwardWindows(1, 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"\nWarning: Data both split and skipped!"}));
}

TEST_F(BarRangeTest, RunMinutesFromTheBarTimes) {
  std::vector<BarTimeRecord> times(100);
  for (int i = 0; i < 100; ++i) times[i] = {45000.0 + i / 24.0, 0};
  times[34].tickOffset = -30.0 / 86400;  // the last price came 30 s before the bar's end
  g->BarTimes = times.data();
  g->MaxBars = 100;
  struct Case {
    int start, bars, minutes;
  } cases[] = {
      {10, 24, 1439},   // 24 hours less 30 s: 1439.5 minutes, truncated
      {10, 23, 1380},
      {50, 1000, 2940}, // the end is taken at the last bar, 99: 49 hours
      {20, 0, 0},
  };
  for (const auto& c : cases) {
    g->StartBar = c.start;
    g->RunBars = c.bars;
    EXPECT_EQ(runMinutes(), c.minutes) << c.start << "+" << c.bars;
  }
  g->BarTimes = nullptr;
  EXPECT_EQ(runMinutes(), 0);
}

TEST_F(BarRangeTest, ElapsedClockTable) {
  struct Case {
    double seconds;
    int h, m, s;
  } cases[] = {
      {3723, 1, 2, 3},
      {59.6, 0, 1, 0},    // rounds up to the minute
      {0.49, 0, 0, 0},
      {86399.7, 24, 0, 0},
      {7199.4, 1, 59, 59},
  };
  for (const auto& c : cases) {
    const ElapsedClock t = elapsedClock(c.seconds / 86400);
    EXPECT_EQ(t.hours, c.h) << c.seconds;
    EXPECT_EQ(t.minutes, c.m) << c.seconds;
    EXPECT_EQ(t.seconds, c.s) << c.seconds;
  }
}

}  // namespace
