// The bar loop and cycle end inside full Test runs of strategy libraries
// built from test_strategy.cpp: which bars `run` gets in each cycle, the
// repeat of sample cycles, the walk through the test windows of a
// walk-forward split, and the errors that end a run from inside the bars.
// Prices come from a stand-in loader that gives the run its bars and bar
// times; the library notes "bar <CurrentBar> <WFOCycle>" per bar call.
#include "engine/run/bar_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/broker/broker_host.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/engine_clock.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/run/run_session.h"
#include "recording_services.h"
#include "session_fixture.h"
#include "tests/engine/broker/recording_broker.h"
#include "platform/folders.h"
#include "tests/ui/ui_test_support.h"

using namespace engine;

namespace {

class BarLoopTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-bars"); }
  void SetUp() override {
    openSession(&analysis, &parts);
    window.answers.assetName = "EUR/USD";
    useHourlyBars(parts);
  }
  void TearDown() override { closeSession(); }

  int run(const std::string& name) {
    useLibrary(name);
    return runSession();
  }

  // The library's calls with runs of consecutive bars of one walk-forward
  // cycle folded into "bars <first>..<last> w<cycle>".
  std::vector<std::string> foldedCalls(const std::string& name) const {
    std::istringstream in(readFile("Data/" + name + "_calls.txt"));
    std::vector<std::string> out;
    std::string line;
    int first = -1, last = -1, cycle = -1;
    auto flush = [&] {
      if (first >= 0)
        out.push_back("bars " + std::to_string(first) + ".." + std::to_string(last) + " w" +
                      std::to_string(cycle));
      first = -1;
    };
    while (std::getline(in, line)) {
      int bar = 0, wfo = 0;
      if (std::sscanf(line.c_str(), "bar %d %d", &bar, &wfo) == 2) {
        if (first >= 0 && bar == last + 1 && wfo == cycle) {
          last = bar;
          continue;
        }
        flush();
        first = last = bar;
        cycle = wfo;
        continue;
      }
      flush();
      out.push_back(line);
    }
    flush();
    return out;
  }

  engine_test::Calls calls;
  engine_test::RecordingAnalysis analysis{calls};
  engine_test::RecordingParts parts{calls};
};

// LookBack 80 over 200 bars: StartBar 80, RunBars 120. The first pass runs
// bar max(80 - 80, 0 + 1) = 1; bar 200 = StartBar + RunBars ends the loop,
// and its pass calls `run` too (the script sees the end of the bars).
TEST_F(BarLoopTest, OneCycleRunsEveryBarFromLookbackToTheLastBar) {
  EXPECT_EQ(run("Bars"), 0) << window.lines.back();
  EXPECT_EQ(foldedCalls("Bars"),
            (std::vector<std::string>{"tavro", "main", "run setup", "bars 1..200 w0"}));
  EXPECT_EQ(g->CurrentBar, 200);
  EXPECT_NE(readFile("Log/Bars_test.log").find("\nEnd of lookback period"), std::string::npos);
}

// The steps of every pass that the loop takes from the service record reach
// the test doubles installed there on every pass, as the program's services
// are reached: the analysis services' session reset before the set-up call,
// then one of each for each of the passes over bars 1 .. 200; the run parts'
// tock after the set-up call and in every pass, and the compare of the run
// constants in every pass.
TEST_F(BarLoopTest, ServicesOfEveryPassReachATestDouble) {
  EXPECT_EQ(run("Bars"), 0) << window.lines.back();
  for (const char* service : {"resetCycleState", "readDialogSliders", "tockCall"})
    EXPECT_EQ(std::count(calls.begin(), calls.end(), service), 1 + 200) << service;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "checkRunConstants 0"), 200);
}

// Three sample cycles: each starts again at R1 with its own set-up call and
// the same bars; `main` is called once.
TEST_F(BarLoopTest, SampleCyclesRepeatTheBarsWithASetupCallEach) {
  EXPECT_EQ(run("Samples"), 0) << window.lines.back();
  EXPECT_EQ(foldedCalls("Samples"),
            (std::vector<std::string>{"tavro", "main", "run setup", "bars 1..200 w0", "run setup",
                                      "bars 1..200 w0", "run setup", "bars 1..200 w0"}));
  EXPECT_EQ(g->SampleCycle, 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "runBarLoop"), 3);
}

// 4 walk-forward cycles, DataSplit 40, RunBars 120 from bar 80:
// f = 3 - 2 * 0.4 = 2.2; TrainWindow = (int)(48 / 2.2) = 21, TestWindow =
// (int)(72 / 2.2) = 32. The test starts after the first training window at
// bar 101 (lookback from 21) and walks through the three test windows in one
// pass: cycle 2 from bar 101 + 32, cycle 3 from 101 + 64; bar 101 + 96 ends
// the last window.
TEST_F(BarLoopTest, WalkForwardTestWalksThroughTheTestWindowsInOnePass) {
  EXPECT_EQ(run("Walk"), 0) << window.lines.back();
  EXPECT_EQ(foldedCalls("Walk"),
            (std::vector<std::string>{"tavro", "main", "run setup", "bars 21..132 w1",
                                      "bars 133..164 w2", "bars 165..197 w3"}));
}

TEST_F(BarLoopTest, BarWithoutADateEndsTheTest) {
  times[50].time = 0;
  EXPECT_EQ(run("Bars"), 1);
  EXPECT_EQ(window.lines.back(), "Error 030 - Check dates and price history");
  EXPECT_EQ(foldedCalls("Bars").back(), "bars 1..49 w0");
}

TEST_F(BarLoopTest, ChangedRunConstantsEndTheTest) {
  int bars = 0;
  parts.onCheckRunConstants = [&](int store) { return store || ++bars < 10; };
  EXPECT_EQ(run("Bars"), 1);
  EXPECT_EQ(window.lines.back(), "Error 030 - Check lookback, settings, asset order");
  EXPECT_EQ(foldedCalls("Bars").back(), "bars 1..9 w0");
}

// Hourly bars from midnight, each dated a minute back (BarOffset -1: a bar
// that ends at midnight belongs to the day before): a new day at bar 1 and
// at every 24th bar after it in UTC, until the call of bar 95 moves the bars
// six hours east (a zone the run-constant check is told to accept here).
// Then bar 96 (midnight in UTC) starts no day, as bar 95 before it is 4:59
// of the same day six hours east, and every 24th bar from bar 115 (18:00 in
// UTC) does. The day of the bar before is that of its time in the zone of
// now.
TEST_F(BarLoopTest, NewDaysFollowTheBarZone) {
  parts.onCheckRunConstants = [](int) { return 1; };
  EXPECT_EQ(run("Days"), 0) << window.lines.back();
  std::vector<std::string> days;
  for (const std::string& line : foldedCalls("Days"))
    if (line.rfind("day ", 0) == 0) days.push_back(line);
  EXPECT_EQ(days, (std::vector<std::string>{"day 1", "day 25", "day 49", "day 73", "day 115", "day 139",
                                            "day 163", "day 187"}));
}

// Two total cycles with ModeFlags 0x10: the prices are unloaded and the asset
// list reloaded between the passes, and `main` runs again after the reset.
TEST_F(BarLoopTest, TotalCyclesUnloadThePricesBetweenThePasses) {
  EXPECT_EQ(run("Total"), 0) << window.lines.back();
  EXPECT_EQ(foldedCalls("Total"),
            (std::vector<std::string>{"tavro", "main", "run setup", "bars 1..200 w0", "main",
                                      "run setup", "bars 1..200 w0"}));
  const auto first = std::find(calls.begin(), calls.end(), "runBarLoop");
  ASSERT_NE(first, calls.end());
  const auto second = std::find(first + 1, calls.end(), "runBarLoop");
  ASSERT_NE(second, calls.end());
  EXPECT_NE(std::find(first, second, "unloadPrices"), second);
  EXPECT_NE(std::find(first, second, "clearTradeLists 3"), second);
  EXPECT_EQ(std::find(second, calls.end(), "unloadPrices"), calls.end())
      << "the last pass ends the run without a reload";
}

// A live run works through its lookback bars before it waits for live bars;
// it shows that it does: one header line, then a dot at most every 10 seconds.
// Stop pressed during the wait for the first live bar (80) ends the run
// before that bar's `run`.
TEST_F(BarLoopTest, LiveRunShowsItsLookback) {
  window.answers.runMode = engine::kRunModeTrade;
  struct LoggedIn : engine_test::RecordingBroker {
    int login(int mode) override { return RecordingBroker::login(mode), 1; }
  } broker;
  struct StopOnWait : engine::EngineClock {
    explicit StopOnWait(engine_test::RecordingWindow& w) : window(w) {}
    void waitForInput(int) override { window.answers.runMode = engine::kRunModeIdle; }
    engine_test::RecordingWindow& window;
  } clock{window};
  engine::setBrokerHost(&broker);
  engine::setEngineClock(&clock);
  EXPECT_EQ(run("Bars"), 1) << "a stopped run\n" << window.lines.back();
  engine::setEngineClock(nullptr);
  engine::setBrokerHost(nullptr);
  EXPECT_EQ(foldedCalls("Bars"),
            (std::vector<std::string>{"tavro", "main", "run setup", "bars 1..79 w0"}));
  EXPECT_EQ(std::count(window.lines.begin(), window.lines.end(), "Lookback period (80 bars) "), 1);
}

// RetrainDays 1 while trading: the first live bar lies more than a day after
// the last lookback bar, so it prints "Retraining..." and starts a training
// instance of the program (the window's service; its command is tested with
// the window) for the script and the asset. The live bars run on
// a test clock; the run is stopped in the wait for the next bar.
TEST_F(BarLoopTest, LiveBarStartsRetrainingAfterRetrainDays) {
  window.answers.runMode = engine::kRunModeTrade;
  struct OpenMarket : engine_test::RecordingBroker {
    int login(int mode) override { return RecordingBroker::login(mode), 1; }
    int time(double*) override { return 2; }  // the server time is the host's clock
  } broker;
  struct Clock : engine::EngineClock {
    double utcNow() override { return now; }
    double milliseconds() override { return ms; }
    void waitForInput(int wait) override {
      ms += wait;
      now += wait / 86400000.0;
      if (onWait) onWait();
    }
    double now = 43840 + 10 / 24.0 + 30 / 86400.0;  // Friday 2020-01-10 10:00:30, a day after the lookback
    double ms = 0;
    std::function<void()> onWait;
  } clock;
  size_t seen = 0;  // the window's calls looked at so far
  clock.onWait = [&] {
    for (; seen < window.calls.size(); ++seen)
      if (window.calls[seen] == "startTrainProcess") window.answers.runMode = engine::kRunModeIdle;
  };
  engine::setBrokerHost(&broker);
  engine::setEngineClock(&clock);
  EXPECT_EQ(run("Retrain"), 1) << "stopped\n" << window.lines.back();
  engine::setEngineClock(nullptr);
  engine::setBrokerHost(nullptr);
  EXPECT_EQ(foldedCalls("Retrain"),
            (std::vector<std::string>{"tavro", "main", "run setup", "bars 1..80 w0"}));
  EXPECT_EQ(std::count(window.lines.begin(), window.lines.end(), "Retraining..."), 1);
  EXPECT_EQ(window.callsOf("startTrainProcess").size(), 1u);
}

// A script whose `neural` refuses its start ends the run before its first bar.
TEST_F(BarLoopTest, NeuralThatFailsToStartEndsTheRun) {
  EXPECT_EQ(run("NeuralFails"), 1);
  EXPECT_EQ(window.lines.back(), "NEURAL_INIT: failed (0)");
  EXPECT_EQ(foldedCalls("NeuralFails"),
            (std::vector<std::string>{"tavro", "main", "run setup", "neural 1048576"}));
}

}  // namespace
