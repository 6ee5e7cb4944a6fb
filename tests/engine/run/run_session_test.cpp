// The session run loop on strategy libraries built from test_strategy.cpp:
// mounting, the calls of `main` and the set-up call of `run`, the messages,
// the refusals and errors that end a run, the compile path through the
// compiler services, and the end path (state, time line, sound, status).
// Each test runs in a fresh program folder with a main window on a recording
// window layer; analysis and the run seams are recording doubles.
#include "engine/run/run_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/messages/message_printer.h"
#include "engine/run/bar_loop.h"
#include "engine/state/global_state.h"
#include "engine/trades/execution.h"
#include "platform/clock.h"
#include "recording_services.h"
#include "session_fixture.h"
#include "tests/call_order.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/ui/ui_test_support.h"

using namespace engine;
using call_order::inOrder;
using engine_test::Calls;

namespace {

class RunSessionTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-run"); }
  void SetUp() override { openSession(&analysis, &parts); }
  void TearDown() override {
    setCompilerServices(nullptr);
    closeSession();
  }

  int run() { return runSession(); }
  std::string strategyCalls() const { return readFile("Data/" + window.answers.scriptName + "_calls.txt"); }

  Calls calls;
  engine_test::RecordingAnalysis analysis{calls};
  engine_test::RecordingParts parts{calls};
};

TEST_F(RunSessionTest, LibraryRunWithoutHistoryMountsCallsAndEndsNormally) {
  useLibrary("RunTest");
  EXPECT_EQ(run(), 0);

  EXPECT_EQ(strategyCalls(), "tavro\nmain\nrun setup\n");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"RunTest.so mounted ok", "Test: RunTest  "}));
  const std::string log = readFile("Log/RunTest_test.log");
  EXPECT_EQ(log.rfind("\nV 2.034 on ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 16), "\nTest: RunTest  ") << log;
  // The calls of a run without history, and the order among them that the
  // run relies on; calls that don't depend on each other may come in any
  // order. requireLookBack 777777 resets the script's LookBack request and
  // 888888 reads it; tockCall ends the set-up call of `run`.
  EXPECT_THAT(calls, ::testing::UnorderedElementsAreArray(Calls{
                         "resetPlots", "forgetLastRunOutput", "unloadPrices", "clearTradeLists 3",
                         "resetDataSets", "clearTradeLists 2", "clearTradeLists 1", "resetCycleState",
                         "readDialogSliders", "requireLookBack 777777", "tockCall",
                         "requireLookBack 888888", "keepAwake on", "writeDialogSlider 0",
                         "allocEquityCurves", "checkRunConstants 1", "sessionModeName",
                         "reportAssetName", "runBarLoop", "keepAwake off", "freeDataSets",
                         "exportPlotCsv"}));
  // The global reset comes before the cycle's reset of the trade lists.
  for (const char* reset : {"resetPlots", "forgetLastRunOutput", "unloadPrices", "clearTradeLists 3", "resetDataSets"})
    EXPECT_TRUE(inOrder(calls, {reset, "clearTradeLists 2"}));
  // The cycle's reset (trade lists, training state, sliders, LookBack request)
  // comes before the set-up call, whose LookBack request is read after it.
  EXPECT_TRUE(inOrder(calls, {"clearTradeLists 2", "clearTradeLists 1", "requireLookBack 777777",
                              "tockCall", "requireLookBack 888888"}));
  for (const char* reset : {"resetCycleState", "readDialogSliders"})
    EXPECT_TRUE(inOrder(calls, {"clearTradeLists 1", reset, "tockCall"}));
  // After the set-up call and before the bars: the bar period pushed to its
  // slider, the computer kept awake, the curves, the run constants, the banner.
  for (const char* ready : {"writeDialogSlider 0", "keepAwake on", "allocEquityCurves",
                            "checkRunConstants 1", "sessionModeName", "reportAssetName"})
    EXPECT_TRUE(inOrder(calls, {"tockCall", ready, "runBarLoop"}));
  // The end: awake no longer, the data sets freed, then the plot exported.
  EXPECT_TRUE(inOrder(calls, {"runBarLoop", "keepAwake off"}));
  EXPECT_TRUE(inOrder(calls, {"runBarLoop", "freeDataSets", "exportPlotCsv"}));
}

// The chart the script asked for is shown under the run's own log name: an
// empty name, not the script name (which would put the image beside the
// program instead of into "Log").
TEST_F(RunSessionTest, ChartAskedForByTheScriptIsShownUnderTheLogName) {
  useLibrary("RunTest");
  parts.onBarLoop = [] {
    g->RunState |= kRunShowChart;
    return RunStep::kEnd;
  };
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "showChart "), 1);
  EXPECT_EQ(calls.back(), "showChart ");
}

TEST_F(RunSessionTest, EndPathLeavesTheWindowIdleAndTheLibraryFreed) {
  useLibrary("RunTest");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle);
  EXPECT_FALSE(window.answers.runActive);
  EXPECT_EQ(window.answers.runCounter, 1);
  EXPECT_FALSE(engine::sessionLogOpen());
  EXPECT_TRUE(g->StatusFlags & kStatusSessionEnded);
  EXPECT_FALSE(g->StatusFlags & kStatusMainCalled);
  EXPECT_FALSE(g->RunState & kRunActive);
  EXPECT_TRUE(g->DataFlags & kDataLibrary);
  EXPECT_EQ(entryPoints.main, nullptr) << "entries of a freed library are forgotten";
  EXPECT_EQ(entryPoints.run, nullptr);
  EXPECT_EQ(sessionLocals().library, nullptr);
}

// A run button pressed again while the run pumps its messages asks for a
// second run inside the first: it is refused, and the first run goes on and
// ends as it would have.
TEST_F(RunSessionTest, RunRequestedDuringARunIsRefused) {
  useLibrary("RunTest");
  int nested = -1;
  parts.onBarLoop = [&] {
    nested = runSession();
    return engine::runBarLoop();
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(window.answers.runCounter, 1) << "the refused request started nothing";
  EXPECT_EQ(strategyCalls(), "tavro\nmain\nrun setup\n");
  window.answers.runMode = engine::kRunModeTest;  // Test pressed again, as its button sets it
  EXPECT_EQ(run(), 0) << "a run after the end is taken again";
  EXPECT_EQ(window.answers.runCounter, 2);
}

// The first run saves the settings where closing the window would.
TEST_F(RunSessionTest, FirstRunSavesTheSettingsOnlyWhereTheCloseWould) {
  struct Case {
    int commandRun;
    bool stay;
    int core;
    bool saved;
  } cases[] = {{0, false, 0, true}, {2, true, 0, true}, {2, false, 0, false}, {0, false, 2, false}};
  useLibrary("RunTest");
  for (const Case& c : cases) {
    window.calls.clear();
    window.answers.scriptChanged = true;
    window.answers.runMode = engine::kRunModeTest;
    window.answers.commandRunRequest = c.commandRun;
    window.answers.stay = c.stay;
    window.answers.coreNumber = c.core;
    run();
    EXPECT_EQ(window.callsOf("saveSettings").size(), c.saved ? 1u : 0u)
        << c.commandRun << " " << c.stay << " " << c.core;
  }
}

TEST_F(RunSessionTest, OldLibraryIsRefused) {
  useLibrary("Old");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(window.lines,
            (std::vector<std::string>{"Error 061: Strategy/Old.so compiled with old version!"}));
  EXPECT_EQ(strategyCalls(), "tavro\n");
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle);
}

TEST_F(RunSessionTest, CrashInRunIsReportedAndStopsTheRun) {
  useLibrary("Crash");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(strategyCalls(), "tavro\nmain\nrun setup\n");
  ASSERT_FALSE(window.lines.empty());
  EXPECT_EQ(window.lines.back(), "Error 111: Crash in function at bar 0");
  EXPECT_TRUE(g->StatusFlags & kStatusStop);
  EXPECT_NE(readFile("Log/Crash_test.log").find("\nError 111: Crash in function at bar 0"),
            std::string::npos);
}

TEST_F(RunSessionTest, MainWithoutRunIsCalledOnceAndTheRunEnds) {
  useLibrary("MainOnly");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(strategyCalls(), "tavro\nmain\n");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"MainOnly.so mounted ok"}));
  EXPECT_TRUE(g->ModeFlags & kModePeek);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "runBarLoop"), 0);
}

TEST_F(RunSessionTest, LibraryWithoutMainOrRunEndsWithError) {
  useLibrary("Empty");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Empty.so mounted",
                                                   "Error 061: No main or run function!"}));
}

TEST_F(RunSessionTest, NoScriptSelected) {
  selectScript("");
  window.lines = {"Chart..."};  // the last line of an earlier run
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Chart...", "No script found!"})) << "a line of its own";
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle);
  EXPECT_TRUE(calls.empty());
}

TEST_F(RunSessionTest, AssetWithoutPricesEndsTheRun) {
  useLibrary("Priced");
  window.answers.assetName = "EUR/USD";
  EXPECT_EQ(run(), 1);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "prepareAssets EUR/USD"), calls.end());
  EXPECT_EQ(window.lines.back(), "Error 055: No EUR/USD prices");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "runBarLoop"), 0);
}

// Stop pressed while the prices load: the loader gives up, and the run ends
// without claiming that the asset has no prices.
TEST_F(RunSessionTest, StopDuringThePriceLoadEndsTheRunQuietly) {
  struct Case {
    const char* name;
    std::function<void()> stop;
  };
  const Case cases[] = {
      {"Stop button", [this] { window.answers.runMode = engine::kRunModeIdle; }},
      {"stop flag", [] { g->StatusFlags |= kStatusStop; }},
  };
  useLibrary("Priced");
  window.answers.assetName = "EUR/USD";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.lines.clear();
    calls.clear();
    window.answers.runMode = engine::kRunModeTest;
    parts.onPrepareAssets = [&c] {
      c.stop();
      return 0;
    };
    run();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "prepareAssets EUR/USD"), calls.end());
    for (const std::string& line : window.lines) EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "runBarLoop"), 0);
    EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle);
  }
}

// A run whose price loader produced bars: what it set up before the bar loop
// and what each ending of the bar loop gives.
class PricedRunTest : public RunSessionTest {
 protected:
  void SetUp() override {
    RunSessionTest::SetUp();
    useLibrary("Priced");
    window.answers.assetName = "EUR/USD";
    parts.onPrepareAssets = [this] {
      g->NumBars = g->MaxBars = numBars;
      g->WFOPeriod = wfoPeriod;
      g->DataSplit = dataSplit;
      return 1;
    };
  }
  int numBars = 200;
  int wfoPeriod = 0;
  int dataSplit = 0;
};

// A broker that takes the login of a Trade run.
struct LoggingIn : engine_test::RecordingBroker {
  int login(int mode) override { return RecordingBroker::login(mode), mode == kBrokerLogin ? 1 : 0; }
};

// The run chooses how its orders are carried out once, at its start, from its
// mode: at the broker in Trade, simulated in every other mode, whatever the
// side before it; its end forgets the choice.
TEST_F(PricedRunTest, TheRunModeChoosesTheExecutionAtTheStart) {
  LoggingIn broker;
  setBrokerHost(&broker);
  const struct {
    int runMode;
    Execution* before;
    Execution* during;
  } cases[] = {
      {kRunModeTrade, &simulatedExecution(), &liveExecution()},
      {kRunModeTest, &liveExecution(), &simulatedExecution()},
      {kRunModeTrain, &liveExecution(), &simulatedExecution()},
      {kRunModeReplay, &liveExecution(), &simulatedExecution()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runMode);
    useExecution(*c.before);
    window.answers.runMode = c.runMode;
    Execution* during = nullptr;
    parts.onBarLoop = [&during] {
      during = &execution();
      return RunStep::kEnd;
    };
    run();
    EXPECT_EQ(during, c.during);
    EXPECT_EQ(detail::chosenExecution, nullptr) << "no side between runs";
  }
}

using PricedRunDeathTest = PricedRunTest;

// After a Trade run, trade code that asks for the execution ends the program
// naming it, as before the first run, instead of going on at the broker.
TEST_F(PricedRunDeathTest, BetweenRunsNoSideIsChosen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LoggingIn broker;
  setBrokerHost(&broker);
  window.answers.runMode = kRunModeTrade;
  parts.onBarLoop = [] { return RunStep::kEnd; };
  EXPECT_DEATH(
      {
        run();
        execution().delayedFills();
      },
      "service Execution not installed");
}

TEST_F(PricedRunTest, BarRangeIsSetBeforeTheBarLoop) {
  parts.onBarLoop = [] {
    EXPECT_EQ(g->StartBar, 80);
    EXPECT_EQ(g->RunBars, 120);
    EXPECT_EQ(g->EndBar, 199);
    EXPECT_EQ(g->RunDays, 256);
    EXPECT_NE(g->DailyEquity, nullptr);
    return RunStep::kEnd;
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(window.lines.back().rfind("Test: Priced  0..", 0), 0u) << "years from 0 to this year";
  EXPECT_EQ(g->DailyEquity, nullptr) << "the daily arrays are freed at the end";
}

TEST_F(PricedRunTest, TooFewBarsEndTheRun) {
  numBars = 50;  // LookBack 80: 50 - 80 = -30 bars; 81 bars would run one, 31 are missing
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(window.lines.back(), "Error 047: Not enough bars (31 missing)");
}

TEST_F(PricedRunTest, WalkForwardPeriodWithoutTestBarsIsRefused) {
  wfoPeriod = 100;
  dataSplit = 100;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(window.lines.back(), "Error 030: WFOPeriod 100 with DataSplit 100% leaves no test bars");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "runBarLoop"), 0);
}

TEST_F(PricedRunTest, StopMessageInTheBarLoopGivesAnErrorStatus) {
  parts.onBarLoop = [] {
    printMessage(kPrintWindow | kPrintLog | kPrintStop, "\nError 999: stop");
    return RunStep::kEnd;
  };
  EXPECT_EQ(run(), 1);
}

TEST_F(PricedRunTest, EndOfRunTimeLineAndSound) {
  struct Case {
    double seconds;
    bool muted;
    const char* timeLine;  // null: none
    const char* sound;     // null: none
  } cases[] = {
      {30, false, nullptr, "playSound ready.wav"},
      {120, false, "Time 00:02:00", "playSound ready.wav"},
      {300, false, "Time 00:05:00", "playSound optimize.wav"},
      {300, true, "Time 00:05:00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    calls.clear();
    window.lines.clear();
    window.answers.runMode = engine::kRunModeTest;
    window.answers.muted = c.muted;
    parts.onBarLoop = [&c] {
      g->CurrentBar = 150;
      g->SessionStart -= c.seconds / 86400;
      return RunStep::kEnd;
    };
    EXPECT_EQ(run(), 0);
    const bool timed = window.lines.back().rfind("Time ", 0) == 0;
    EXPECT_EQ(timed ? window.lines.back() : std::string(), c.timeLine ? c.timeLine : "");
    const bool sounded = calls.back().rfind("playSound", 0) == 0;
    EXPECT_EQ(sounded ? calls.back() : std::string(), c.sound ? c.sound : "");
    std::filesystem::remove("Data/Priced_calls.txt");
  }
}

// A chart that the script's set-up call asks for has its drawing prepared
// once, after that call and before the prices load, so that the fonts are read
// while the bars run; a run that shows no chart at its end prepares none.
TEST_F(PricedRunTest, ChartAskedForIsPreparedBeforeThePricesLoad) {
  struct Case {
    const char* library;
    int runMode;
    bool chart;
  } cases[] = {
      {"Charted", engine::kRunModeTest, true},
      {"Priced", engine::kRunModeTest, false},
      {"Charted", engine::kRunModeTrain, true},  // trains nothing: shows its results
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.runMode));
    useLibrary(c.library);
    calls.clear();
    window.answers.runMode = c.runMode;
    parts.onBarLoop = [] { return RunStep::kEnd; };
    EXPECT_EQ(run(), 0);
    const auto count = [this](const char* call) { return std::count(calls.begin(), calls.end(), call); };
    EXPECT_EQ(count("showChart "), c.chart ? 1 : 0);
    EXPECT_EQ(count("prepareChart"), c.chart ? 1 : 0);
    if (c.chart)
      EXPECT_TRUE(inOrder(calls, {"tockCall", "prepareChart", "prepareAssets EUR/USD", "runBarLoop", "showChart "}));
  }
}

TEST_F(RunSessionTest, ScriptSourceGoesThroughTheCompilerServices) {
  Calls compilerCalls;
  engine_test::RecordingCompiler compiler(compilerCalls);
  setCompilerServices(&compiler);
  writeFile("Strategy/Script.c", "void run() {}");
  selectScript("Script");
  EXPECT_EQ(run(), 1);
  EXPECT_NE(std::find(compilerCalls.begin(), compilerCalls.end(),
                      "CompileScript #include <default.c>\nvoid run() {}\r\n"),
            compilerCalls.end());
  // The progress dot follows the compile whatever its outcome.
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Script compiling..",
                                                   "Error 063: Script compiler not available."}));
}

TEST_F(RunSessionTest, MissingScriptAndLibraryCannotBeOpened) {
  selectScript("Nothing");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Nothing ", "Error 062: Can't open Nothing.c"}));
}

}  // namespace
