// Run control of the main window without a screen: the purge of old files
// before a Test (asked once per folder, files aged by their write time), the
// buttons in each run mode (Stop only while a run is active, Step and Skip of
// a replay as the engine's request bits), further instances beside a live run
// started from argument vectors, the Trade Stop questions, the Result button
// and the Action list (its placeholder word never selects a script).
#include "ui/run_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "engine/broker/broker_host.h"
#include "engine/state/global_state.h"
#include "platform/folders.h"
#include "tests/engine/broker/recording_broker.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
namespace fs = std::filesystem;

namespace {

// A layer whose questions are answered from a table (unlisted: the default).
class AnsweringLayer : public ui_test::RecordingLayer {
 public:
  int ask(const std::string& question, int defaultAnswer) override {
    questions.push_back(question);
    auto it = answers.find(question);
    return it == answers.end() ? defaultAnswer : it->second;
  }
  std::map<std::string, int> answers;
};

class RunControlTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    resetPurgeConfirmations();
    saved_ = runServices();
    RunServices& s = runServices();
    s.writeAssetList = [this] { calls.push_back("writeAssetList"); };
    s.closeAllTrades = [this] { calls.push_back("closeAllTrades"); };
    s.brokerLoginSequence = [this](int mode) { calls.push_back("login " + std::to_string(mode)); };
    s.click = [this](int row, int column) {
      calls.push_back("click " + std::to_string(row) + "," + std::to_string(column));
      return hasClick;
    };
    s.hasResults = [this] { return results; };
    s.writeReport = [this] { calls.push_back("writeReport"); };
    s.reportFile = [] { return std::string("Log/Trend_EURUSD.txt"); };
    s.logFile = [this] { return logFile; };
    s.showChart = [this] { calls.push_back("showChart"); };
    *engine::g = engine::GlobalState();
    writeFile("Strategy/Trend.c", "");
    writeFile("Strategy/xray.c", "");
    writeFile("Strategy/Alpha.c", "");
  }
  void TearDown() override {
    runServices() = saved_;
    *engine::g = engine::GlobalState();
    TempFolderTest::TearDown();
  }

  // A window whose runs and started programs are recorded.
  std::unique_ptr<MainWindow> window() {
    StartupHooks h;
    h.enterProgramFolder = [this] { return folder(); };
    h.runSession = [this](int mode) {
      sessions.push_back(mode);
      sessionScripts.push_back(theMainWindow->scriptName);
      return 0;
    };
    h.startProgram = [this](const std::vector<std::string>& args, bool) {
      started.push_back(args);
      return true;
    };
    auto w = std::make_unique<MainWindow>(&layer, ui_test::completeHooks(h));
    w->initMainWindow();
    w->scriptName = "Trend";
    w->assetName = "GER30";
    return w;
  }

  // A file whose last write lies the given number of days (and an hour) back.
  void writeAged(const std::string& name, int days) {
    writeFile(name, "x");
    const auto age = std::chrono::hours(24 * days + 1);
    fs::last_write_time(name, fs::file_time_type::clock::now() - age);
  }

  AnsweringLayer layer;
  RunServices saved_;
  std::vector<std::string> calls;
  std::vector<int> sessions;
  std::vector<std::string> sessionScripts;
  std::vector<std::vector<std::string>> started;
  bool hasClick = false;
  bool results = false;
  std::string logFile;
};

// purgeOldFiles on one folder, case by case: the question comes only for a
// file older than twice the age, and then files older than the age go.
TEST_F(RunControlTest, PurgeAsksForAFileOlderThanTwiceTheAge) {
  struct Case {
    const char* name;
    std::vector<int> ages;  // of "Log/f<i>.png"
    int days;
    int answer;
    std::vector<bool> kept;
    bool asked;
  };
  const Case cases[] = {
      {"nothing twice as old", {40, 10}, 30, 1, {true, true}, false},
      {"yes deletes older than the age", {70, 10}, 30, 1, {false, true}, true},
      {"no keeps all", {70, 40}, 30, 0, {true, true}, true},
      {"age 0 never purges", {700}, 0, 1, {true}, false},
      {"a negative age never purges", {700}, -5, 1, {true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPurgeConfirmations();
    fs::remove_all("Log");
    // Files between the age and twice the age that are listed before the
    // question are passed over (the listing's order decides), so the cases
    // hold none beside a file that asks; the Test button's case below has them
    // under a later pattern.
    for (size_t i = 0; i < c.ages.size(); ++i) writeAged("Log/f" + std::to_string(i) + ".png", c.ages[i]);
    writeAged("Log/other.log", 700);  // another pattern
    layer.questions.clear();
    layer.answers = {{"Log - delete old files?", c.answer}};
    auto w = std::make_unique<MainWindow>(&layer, ui_test::completeHooks());
    w->programFolder = folder();
    purgeOldFiles(*w, "Log", "*.png", c.days);
    EXPECT_EQ(layer.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) EXPECT_EQ(purgeConfirmation("Log"), c.answer ? 1 : -1);
    for (size_t i = 0; i < c.ages.size(); ++i)
      EXPECT_EQ(fs::exists("Log/f" + std::to_string(i) + ".png"), c.kept[i]) << i;
    EXPECT_TRUE(fs::exists("Log/other.log"));
  }
}

// The Test button purges Log, then Data, and asks each folder once: a "Yes"
// for Log deletes nothing in Data, a "No" for Data is kept for later Tests.
TEST_F(RunControlTest, TestPurgesAskOncePerFolder) {
  auto w = window();
  w->CleanLogs = 30;
  w->CleanData = 30;
  writeAged("Log/Trend.png", 90);
  writeAged("Log/Trend_test.log", 45);
  writeAged("Log/Trend.txt", 5);
  writeAged("Data/Trend.par", 90);
  writeAged("Data/Trend.ml", 45);
  layer.questions.clear();
  layer.answers = {{"Log - delete old files?", 1}, {"Data - delete old files?", 0}};
  w->pressRunButton(engine::kRunModeTest);
  EXPECT_EQ(layer.questions, (std::vector<std::string>{"Log - delete old files?", "Data - delete old files?"}));
  EXPECT_FALSE(fs::exists("Log/Trend.png"));
  EXPECT_FALSE(fs::exists("Log/Trend_test.log"));
  EXPECT_TRUE(fs::exists("Log/Trend.txt"));
  EXPECT_TRUE(fs::exists("Data/Trend.par"));
  EXPECT_TRUE(fs::exists("Data/Trend.ml"));
  EXPECT_EQ(sessions, std::vector<int>{engine::kRunModeTest});

  // Later Tests ask nothing more: Log purges on its own, Data stays refused.
  writeAged("Log/Later.png", 40);
  writeAged("Data/Later.par", 400);
  layer.questions.clear();
  w->pressRunButton(engine::kRunModeTest);
  EXPECT_TRUE(layer.questions.empty());
  EXPECT_FALSE(fs::exists("Log/Later.png"));
  EXPECT_TRUE(fs::exists("Data/Later.par"));

  // "-quiet" purges nothing.
  writeAged("Log/Quiet.png", 400);
  w->quiet = true;
  w->pressRunButton(engine::kRunModeTest);
  EXPECT_TRUE(fs::exists("Log/Quiet.png"));
  EXPECT_EQ(sessions.size(), 3u);
}

// Nested presses during a run: Stop only while the run is active; during a
// replay the buttons set and clear the step and skip requests.
TEST_F(RunControlTest, ButtonsByRunMode) {
  auto w = window();
  const uint32_t step = engine::kStatusStep, skip = engine::kStatusRunOn;
  struct Case {
    const char* name;
    int mode;
    bool active;
    int button;  // 1 Train, 2 Test, 3 Trade
    uint32_t flagsBefore;
    int modeAfter;
    uint32_t flagsAfter;
  };
  const Case cases[] = {
      {"Stop of a Test", engine::kRunModeTest, true, 2, 0, engine::kRunModeIdle, 0},
      {"Stop of a Train", engine::kRunModeTrain, true, 1, 0, engine::kRunModeIdle, 0},
      {"Stop after the loop ended", engine::kRunModeTest, false, 2, 0, engine::kRunModeTest, 0},
      {"replay Stop", engine::kRunModeReplay, false, 2, step | skip, engine::kRunModeIdle, 0},
      {"replay Step", engine::kRunModeReplay, false, 1, skip, engine::kRunModeReplay, step},
      {"replay Skip", engine::kRunModeReplay, false, 3, 0, engine::kRunModeReplay, step | skip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->runMode = c.mode;
    w->runActive = c.active;
    engine::g->StatusFlags = c.flagsBefore;
    w->pressRunButton(c.button);
    EXPECT_EQ(w->runMode, c.modeAfter);
    EXPECT_EQ(engine::g->StatusFlags & (step | skip), c.flagsAfter);
    EXPECT_EQ(w->lastButton, c.button);
  }
  EXPECT_TRUE(sessions.empty()) << "no press started a run";
}

// While trading, Test and Train start new instances of the program from
// argument vectors (a name with a blank stays one argument); the live run
// goes on. A script outside the default folder is not retrained.
TEST_F(RunControlTest, InstancesBesideALiveRun) {
  auto w = window();
  w->scriptName = "My Trend";
  w->runMode = engine::kRunModeTrade;
  w->runActive = true;
  engine::g->SessionStart = 45306.5;  // 2024-01-15 12:00
  engine::g->BarOffset = 15;
  w->pressRunButton(engine::kRunModeTest);
  w->pressRunButton(engine::kRunModeTrain);
  const std::string program = platform::programPath();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{program, "-run", "My Trend", "-w", "-i", "20240115", "-i", "15",
                                                   "-a", "GER30"}));
  EXPECT_EQ(started[1], (std::vector<std::string>{program, "-train", "My Trend", "-w", "-a", "GER30"}));
  EXPECT_EQ(w->runMode, engine::kRunModeTrade);
  EXPECT_TRUE(sessions.empty());
  EXPECT_TRUE(fs::exists(storeFile())) << "the settings are saved for the new instance";

  w->strategyFolder = "/home/me/scripts";
  EXPECT_EQ(w->startTrainProcess(), 0);
  EXPECT_EQ(started.size(), 2u);
}

// Stop while trading: the questions and what each answer does.
TEST_F(RunControlTest, TradeStopQuestions) {
  struct Case {
    const char* name;
    int openTrades;
    std::string quit;
    uint32_t status;
    int closeAnswer, stopAnswer;
    std::vector<std::string> questions;
    std::vector<std::string> calls;
    int modeAfter;
  };
  const std::string closeQ = "Close open trades?", stopQ = "Stop trading?";
  const Case cases[] = {
      {"no trades, stop", 0, "", 0, 0, 1, {stopQ}, {}, engine::kRunModeIdle},
      {"close and stop", 2, "", 0, 1, 1, {closeQ, stopQ}, {"closeAllTrades"}, engine::kRunModeIdle},
      {"keep trading", 1, "", engine::kStatusStop, 0, 0, {closeQ, stopQ}, {"login -1", "login 2"},
       engine::kRunModeTrade},
      {"after quit", 3, "Margin!", 0, 1, 1, {}, {}, engine::kRunModeIdle},
      {"stop already asked", 0, "", engine::kStatusCleanup, 1, 1, {}, {}, engine::kRunModeIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = window();
    calls.clear();
    layer.questions.clear();
    layer.lines.clear();
    layer.answers = {{closeQ, c.closeAnswer}, {stopQ, c.stopAnswer}};
    w->runMode = engine::kRunModeTrade;
    w->runActive = true;
    w->quitText = c.quit;
    w->accountName = "Paper";
    engine::g->OpenLongCount = c.openTrades;
    engine::g->StatusFlags = c.status;
    w->pressRunButton(engine::kRunModeTrade);
    EXPECT_EQ(layer.questions, c.questions);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(w->runMode, c.modeAfter);
    ASSERT_GE(layer.lines.size(), 1u);
    EXPECT_EQ(layer.lines.back().rfind("[Stop] at ", 0), 0u) << layer.lines.back();
    if (c.modeAfter == engine::kRunModeTrade) {
      EXPECT_EQ(engine::g->StatusFlags & engine::kStatusStopped, 0u);
      EXPECT_EQ(layer.title, w->title + " - Trend Paper");
    }
  }
}

// Result: the script's click first; with results, the report is written and
// opened once (with the log when logs are on), and the chart is shown.
TEST_F(RunControlTest, ResultWritesOpensAndShows) {
  auto w = window();
  w->EditorPath = "ed";  // an editor program takes both files in one start
  writeFile("Log/Trend_EURUSD.txt", "report");
  writeFile("Log/Trend_test.log", "log");
  w->onResultButton();
  EXPECT_EQ(calls, std::vector<std::string>{"click -1,-1"}) << "nothing to show yet";
  EXPECT_FALSE(w->buttons.enabled[3]);

  results = true;
  logFile = "Log/Trend_test.log";
  calls.clear();
  w->lastButton = engine::kRunModeTest;
  w->updateButtons();
  EXPECT_TRUE(w->buttons.enabled[3]);
  w->onResultButton();
  EXPECT_EQ(calls, (std::vector<std::string>{"click -1,-1", "writeReport", "showChart"}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0],
            (std::vector<std::string>{w->EditorPath, folder() + "Log/Trend_test.log", folder() + "Log/Trend_EURUSD.txt"}));
  w->onResultButton();  // pressed again: the files are open already
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(w->lastButton, 4);

  // A script with its own click and no control panel handles Result alone.
  hasClick = true;
  calls.clear();
  w->onResultButton();
  EXPECT_EQ(calls, std::vector<std::string>{"click -1,-1"});
  engine::g->DataFlags |= engine::kDataPanelOpen;
  calls.clear();
  w->onResultButton();
  EXPECT_EQ(calls, (std::vector<std::string>{"click -1,-1", "writeReport", "showChart"}));
}

// The Action list: entries with a ":" after their first character are
// listed; a command entry runs with the placeholder word passed over, a
// program entry starts the program from its words.
TEST_F(RunControlTest, ActionEntriesRunCommandsAndPrograms) {
  auto w = window();
  w->Action[0] = "Alpha test: -run Alpha";
  w->Action[1] = "NoColon";
  w->Action[2] = ":bad";
  w->Action[3] = "Viewer:  eog ! -f \"Log/my chart.png\" ";
  w->Action[4] = "Select: ";
  w->Action[5] = "Train it: Trend -train";
  w->fillActionCombo();
  EXPECT_EQ(w->actionBox.entries(), (std::vector<std::string>{"Alpha test", "Viewer", "Select", "Train it"}));

  w->onActionSelect(0);
  EXPECT_EQ(sessions, std::vector<int>{engine::kRunModeTest});
  EXPECT_EQ(sessionScripts, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(w->runMode, engine::kRunModeIdle);
  EXPECT_EQ(w->lastButton, engine::kRunModeTest);
  EXPECT_EQ(w->commandRunRequest, 0);

  w->onActionSelect(1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"eog", "-f", "Log/my chart.png"}));

  // An empty command: the placeholder "x" would select "xray" if taken as a name.
  w->onActionSelect(2);
  EXPECT_EQ(w->scriptName, "Alpha");
  EXPECT_EQ(sessions.size(), 1u);

  w->onActionSelect(3);
  EXPECT_EQ(sessions, (std::vector<int>{engine::kRunModeTest, engine::kRunModeTrain}));
  EXPECT_EQ(sessionScripts.back(), "Trend");

  // During a run, only a script's own entries reach its click.
  w->runMode = engine::kRunModeTest;
  w->onActionSelect(1);
  EXPECT_TRUE(calls.empty());
  engine::g->DataFlags |= engine::kDataActions;
  w->onActionSelect(1);
  EXPECT_EQ(calls, std::vector<std::string>{"click -2,1"});
  EXPECT_EQ(sessions.size(), 2u);
}

TEST(SplitArguments, QuotedPartsStayOneWord) {
  EXPECT_EQ(splitArguments(""), std::vector<std::string>{});
  EXPECT_EQ(splitArguments("  a  b "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(splitArguments("-f \"my file.png\" x\"y z\""), (std::vector<std::string>{"-f", "my file.png", "xy z"}));
  EXPECT_EQ(splitArguments("\"\""), std::vector<std::string>{""});
}

// The window's engine services reach the broker through the registered
// broker host: the login of a Trade that goes on, and the plug-in scan at
// start.
TEST_F(RunControlTest, TheEngineServicesGoThroughTheBrokerHost) {
  engine_test::RecordingBroker broker;
  engine::setBrokerHost(&broker);
  engineRunServices().brokerLoginSequence(engine::kBrokerReloadLogout);
  engineRunServices().brokerLoginSequence(engine::kBrokerLogin);
  auto w = window();
  engineStartupHooks().scanBrokerPlugins(*w);
  engine::setBrokerHost(nullptr);
  EXPECT_EQ(broker.calls, (std::vector<std::string>{"login -1", "login 2", "scanPlugins (null)"}));
}

}  // namespace
