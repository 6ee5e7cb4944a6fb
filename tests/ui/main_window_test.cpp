// The main window's start: the order of its steps (recorded by the hooks), the
// banner and start lines, the command-line run with its exit status, the close
// path and when it saves the settings.
#include "ui/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/assets/asset_list_file.h"
#include "tests/call_order.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "platform/settings_store.h"
#include "ui/app_start.h"
#include "ui/engine_hooks.h"
#include "ui/main_window_port.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
using call_order::inOrder;
using ui_test::RecordingLayer;

namespace {

class MainWindowTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    writeFile("Strategy/Trend.c", "");
    writeFile("History/Accounts.csv",
              "Name,Broker,Account,User,Pass,Assets,CCY,Real,NFA,Plugin,Source\n"
              "Paper,B,77,u,p,AssetsPaper,USD,0,0\n");
    // Kept by its owner alone, as a list with logins should be.
    std::filesystem::permissions("History/Accounts.csv",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // Hooks that record each call by name, in order.
  StartupHooks recorder() {
    StartupHooks h;
    h.enterProgramFolder = [this] {
      calls.push_back("enterProgramFolder");
      return folder();
    };
    h.resetTempBuffers = [this] { calls.push_back("resetTempBuffers"); };
    h.initRuntimeTables = [this] { calls.push_back("initRuntimeTables"); };
    h.scanBrokerPlugins = [this](MainWindow& w) {
      calls.push_back("scanBrokerPlugins accounts=" + std::to_string(w.accountBox.count()) +
                      " scripts=" + std::to_string(w.scriptBox.count()));
    };
    h.initSliders = [this](MainWindow&) { calls.push_back("initSliders"); };
    h.loadAssetList = [this](const std::string& name, int flags) {
      calls.push_back("loadAssetList " + name + " " + std::to_string(flags));
    };
    h.runSession = [this](int mode) {
      calls.push_back("runSession " + std::to_string(mode) + " window=" +
                      std::to_string(theMainWindow && theMainWindow->runMode == mode));
      if (closeDuringRun) layer.open = false, theMainWindow->pumpMessages();
      return runStatus;
    };
    h.stopRun = [this] { calls.push_back("stopRun"); };
    h.endOfRunCleanup = [this] { calls.push_back("endOfRunCleanup"); };
    return ui_test::completeHooks(h);
  }

  int run(const std::vector<std::string>& args) { return runMainWindow(layer, args, recorder()); }

  RecordingLayer layer;
  std::vector<std::string> calls;
  int runStatus = 0;
  bool closeDuringRun = false;
};

// The asset list loads of the start, with the loader's flags: the account
// that the settings choose loads its list into the asset box and selects the
// box's first asset when the stored one isn't listed (0x400 | 0x40000 =
// 263168); the asset set-up then refills the box from the same list (0x400).
const std::string kAccountAssets =
    "loadAssetList AssetsPaper " + std::to_string(engine::kListFillBox | engine::kListSelectFirst);
const std::string kBoxAssets = "loadAssetList AssetsPaper " + std::to_string(engine::kListFillBox);

TEST_F(MainWindowTest, StartStepsInOrderThenTheCommandRun) {
  EXPECT_EQ(run({"Tavro", "-run", "Trend"}), 0);
  // The steps of the start and the order that they rely on; steps that don't
  // depend on each other may come in any order. The plug-in scan finds the
  // account list and the script list loaded (one account, three scripts).
  EXPECT_THAT(calls, ::testing::UnorderedElementsAreArray(std::vector<std::string>{
                         "resetTempBuffers", "enterProgramFolder", "initRuntimeTables",
                         "scanBrokerPlugins accounts=1 scripts=3", kAccountAssets, "initSliders",
                         kBoxAssets, "runSession 2 window=1", "endOfRunCleanup"}));
  // Everything that reads files runs in the program folder.
  for (const std::string& reader : {std::string("scanBrokerPlugins accounts=1 scripts=3"), kAccountAssets})
    EXPECT_TRUE(inOrder(calls, {"enterProgramFolder", reader}));
  // The settings apply the account before the sliders and the asset set-up.
  EXPECT_TRUE(inOrder(calls, {kAccountAssets, "initSliders"}));
  EXPECT_TRUE(inOrder(calls, {kAccountAssets, kBoxAssets}));
  // The command run comes after the whole start, and the clean-up after it.
  for (const std::string& step : {std::string("resetTempBuffers"), std::string("initRuntimeTables"),
                                  std::string("scanBrokerPlugins accounts=1 scripts=3"), kBoxAssets,
                                  std::string("initSliders")})
    EXPECT_TRUE(inOrder(calls, {step, "runSession 2 window=1", "endOfRunCleanup"}));
  EXPECT_EQ(layer.lines,
            (std::vector<std::string>{"T Client 2.03.4", "Tavro -run Trend", ""}));
  EXPECT_EQ(layer.title, "T Client 2.03 - Trend");
  EXPECT_EQ(theMainWindow, nullptr);  // the window is gone when runMainWindow returns
}

TEST_F(MainWindowTest, WithoutRunRequestTheBannerAndSettingsAreSaved) {
  writeFile("Tavro.ini", "CleanLogs = 3\n");
  EXPECT_EQ(run({"Tavro", "-diag", "-dt"}), 0);
  EXPECT_EQ(layer.lines, (std::vector<std::string>{"Tavro 2.03.4", "Diagnostics mode",
                                                    "Demo trade resuming", ""}));
  EXPECT_EQ(calls.back(), "endOfRunCleanup");
  EXPECT_TRUE(std::filesystem::exists(storeFile()));
}

TEST_F(MainWindowTest, ExitStatusOfTheRun) {
  runStatus = 3;
  EXPECT_EQ(run({"Tavro", "-train", "Trend"}), 3);
  EXPECT_EQ(calls.back(), "endOfRunCleanup");
  EXPECT_FALSE(std::filesystem::exists(storeFile()));  // a command run does not save
}

// A run that can't start says why and ends with status 1: a script name that
// selects nothing (named, with the folder looked in; also without "-run"),
// "-run" without a script and none chosen before, an asset that the asset
// list lacks (a Test of another asset would pass for its result), a word with
// "-" that is no option (listed with the options, so that a mistyped "-tarin"
// never runs a Test instead).
TEST_F(MainWindowTest, RunThatCannotStart) {
  const struct {
    std::vector<std::string> args;
    std::string line;  // the beginning of the last line printed
  } cases[] = {
      {{"Tavro", "-run", "Missing"}, "No script found! \"Missing\" is not in " + folder() + "Strategy/"},
      {{"Tavro", "Missing"}, "No script found! \"Missing\" is not in " + folder() + "Strategy/"},
      {{"Tavro", "-run"}, "No script found! Name one of " + folder() + "Strategy/: Tavro -run <script>"},
      {{"Tavro", "-run", "Trend", "-a", "USDJPY"}, "USDJPY not in the asset list"},
      {{"Tavro", "-a", "USDJPY", "Trend"}, "USDJPY not in the asset list"},
      {{"Tavro", "-tarin", "Trend"}, "Unknown option -tarin - the options are: -run, -train, -trade <script>, -a"},
      {{"Tavro", "-foo"}, "Unknown option -foo - the options are: "},
      // An option that lacks its value, or gets a word for a number, runs
      // nothing with a value it was not given.
      {{"Tavro", "-run", "Trend", "-a"}, "Option -a without a value - the options are: -run, "},
      {{"Tavro", "-run", "Trend", "-c"}, "Option -c without a value - the options are: "},
      {{"Tavro", "-run", "Trend", "-d"}, "Option -d without a value - the options are: "},
      {{"Tavro", "-run", "Trend", "-i"}, "Option -i without a value - the options are: "},
      {{"Tavro", "-i", "abc", "-run", "Trend"}, "Option -i abc: no number - the options are: "},
      {{"Tavro", "-i", "", "-run", "Trend"}, "Option -i without a value - the options are: "},
      {{"Tavro", "-cycle", "2x", "-train", "Trend"}, "Option -cycle 2x: no number - the options are: "},
      {{"Tavro", "-i", "99999999999999", "-run", "Trend"},
       "Option -i 99999999999999: out of range - the options are: "},
      {{"Tavro", "-run", "Trend", "-core", "-2147483649"},
       "Option -core -2147483649: out of range - the options are: "},
  };
  for (const auto& c : cases) {
    calls.clear();
    layer.lines.clear();
    EXPECT_EQ(run(c.args), 1) << c.line;
    ASSERT_FALSE(layer.lines.empty());
    EXPECT_EQ(layer.lines.back().substr(0, c.line.size()), c.line);
    for (const std::string& call : calls) EXPECT_NE(call.rfind("runSession", 0), 0u) << c.line;
  }

  calls.clear();
  layer.lines.clear();
  std::vector<std::string> args = {"Tavro", "-run", "Trend"};
  MainWindow w(&layer, ui_test::completeHooks());  // a run loop that cannot start
  w.setCommandLine(args);
  w.initMainWindow();
  EXPECT_NE(w.exitStatus(), 0);
  EXPECT_TRUE(w.closeRequested());
}

// Every start-up hook must be installed: the check names the first empty one,
// the engine's set is complete, and the window's start, like a call through
// an empty hook, ends the program with that name.
TEST_F(MainWindowTest, EveryStartupHookMustBeInstalled) {
  EXPECT_EQ(missingStartupHook(engineStartupHooks()), nullptr);
  EXPECT_EQ(missingStartupHook(recorder()), nullptr);
  const struct {
    const char* name;
    void (*empty)(StartupHooks& h);
  } cases[] = {
      {"enterProgramFolder", [](StartupHooks& h) { h.enterProgramFolder = nullptr; }},
      {"resetTempBuffers", [](StartupHooks& h) { h.resetTempBuffers = nullptr; }},
      {"initRuntimeTables", [](StartupHooks& h) { h.initRuntimeTables = nullptr; }},
      {"scanBrokerPlugins", [](StartupHooks& h) { h.scanBrokerPlugins = nullptr; }},
      {"initSliders", [](StartupHooks& h) { h.initSliders = nullptr; }},
      {"loadAssetList", [](StartupHooks& h) { h.loadAssetList = nullptr; }},
      {"print", [](StartupHooks& h) { h.print = nullptr; }},
      {"reportWrongFormat", [](StartupHooks& h) { h.reportWrongFormat = nullptr; }},
      {"runSession", [](StartupHooks& h) { h.runSession = nullptr; }},
      {"stopRun", [](StartupHooks& h) { h.stopRun = nullptr; }},
      {"endOfRunCleanup", [](StartupHooks& h) { h.endOfRunCleanup = nullptr; }},
      {"startProgram", [](StartupHooks& h) { h.startProgram = nullptr; }},
      {"assetSelected", [](StartupHooks& h) { h.assetSelected = nullptr; }},
      {"alertAnswered", [](StartupHooks& h) { h.alertAnswered = nullptr; }},
      {"closeControlPanel", [](StartupHooks& h) { h.closeControlPanel = nullptr; }},
      {"appMessage", [](StartupHooks& h) { h.appMessage = nullptr; }},
  };
  for (const auto& c : cases) {
    StartupHooks h = recorder();
    c.empty(h);
    EXPECT_STREQ(missingStartupHook(h), c.name);
  }
}

using MainWindowDeathTest = MainWindowTest;

TEST_F(MainWindowDeathTest, AnEmptyHookEndsTheProgramWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StartupHooks h = recorder();
  h.runSession = nullptr;
  EXPECT_DEATH(runMainWindow(layer, {"Tavro", "-run", "Trend"}, h), "start-up hook runSession not installed");
  MainWindow unstarted(&layer);
  EXPECT_DEATH(unstarted.print("\nText"), "start-up hook print not installed");
}

// "-run" (or "-train", "-trade") without a script name never runs the
// script of the last session in its place.
TEST_F(MainWindowTest, ARunOptionWithoutAScriptRunsNoRememberedOne) {
  ASSERT_TRUE(platform::writeSetting("Scr", "Trend"));
  for (const char* option : {"-run", "-train", "-trade"}) {
    calls.clear();
    layer.lines.clear();
    EXPECT_EQ(run({"Tavro", option}), 1) << option;
    ASSERT_FALSE(layer.lines.empty());
    EXPECT_EQ(layer.lines.back(), "No script found! Name one of " + folder() + "Strategy/: Tavro -run <script>");
    for (const std::string& call : calls) EXPECT_NE(call.rfind("runSession", 0), 0u) << option;
  }
  EXPECT_EQ(run({"Tavro", "-run", "Trend"}), 0);
}

// A command-line run with the asset of the last session that this folder's
// asset list lacks has no asset of the window: through the window port the
// run reads the line that names the asset and the list (the account's, here;
// a missing list too), which it prints where it finds no bars, as the cause
// of a run that cannot start. The window prints nothing of it after the run.
// An asset given with "-a" leaves no such line.
TEST_F(MainWindowTest, ARememberedAssetOutsideTheListIsNamedForTheRun) {
  ASSERT_TRUE(platform::writeSetting("Ass", "XYZ/USD"));
  const struct {
    bool listed;  // the asset list holds EUR/USD
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {true, {"Tavro", "-run", "Trend"}, "XYZ/USD is not in the asset list History/AssetsPaper.csv"},
      {false, {"Tavro", "-run", "Trend"}, "XYZ/USD is not in the asset list: History/AssetsPaper.csv is missing or empty"},
      {true, {"Tavro", "-run", "Trend", "-a", "EUR/USD"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    layer.lines.clear();
    StartupHooks hooks = recorder();
    hooks.loadAssetList = [&c](const std::string&, int) {
      if (c.listed) theMainWindow->assetBox.add("EUR/USD");
    };
    std::string read = "(not run)";
    hooks.runSession = [&read](int) {
      read = MainWindowPort(*theMainWindow).unlistedAssetLine();
      return 1;
    };
    EXPECT_EQ(runMainWindow(layer, c.args, hooks), 1);
    EXPECT_EQ(read, c.line);
    std::string shown;
    for (const std::string& l : layer.lines) shown += l + "\n";
    EXPECT_EQ(shown.find("not in the asset list"), std::string::npos) << shown;
  }
}

// A training process trains the asset its first process had selected, also
// one that a script chose outside the asset list.
TEST_F(MainWindowTest, CoreProcessLineAndNoSave) {
  EXPECT_EQ(run({"Tavro", "-core", "3", "-cycle", "2", "-stay", "-a", "NOLIST", "-train", "Trend"}), 0);
  EXPECT_EQ(layer.lines, (std::vector<std::string>{"T Client 2.03.4", "Core 3 training...", ""}));
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("runSession 1", 0) == 0; }),
            1);
  EXPECT_FALSE(std::filesystem::exists(storeFile()));  // training cores above 1 never save
}

TEST_F(MainWindowTest, StayKeepsTheWindowOpenAfterTheRun) {
  MainWindow w(&layer, recorder());
  w.setCommandLine({"Tavro", "-stay", "-run", "Trend"});
  w.initMainWindow();
  EXPECT_FALSE(w.closeRequested());
  EXPECT_EQ(w.runMode, engine::kRunModeIdle);
  EXPECT_EQ(w.lastButton, engine::kRunModeTest);
  w.destroyWindow();
  EXPECT_TRUE(std::filesystem::exists(storeFile()));  // "-stay": saved like an interactive start
}

TEST_F(MainWindowTest, ClosingDuringARunStopsIt) {
  closeDuringRun = true;
  run({"Tavro", "-run", "Trend"});
  EXPECT_EQ(calls.back(), "stopRun");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "endOfRunCleanup"), 0);
}

TEST_F(MainWindowTest, AccountListAndStoredChoiceAtStart) {
  {
    MainWindow w(&layer, recorder());
    w.setCommandLine({"Tavro"});
    w.initMainWindow();
    EXPECT_TRUE(w.accountListLoaded);
    EXPECT_EQ(w.accountBox.entries(), (std::vector<std::string>{"Paper"}));
    EXPECT_EQ(w.accountName, "Paper");
    EXPECT_EQ(w.accountId, "77");
    EXPECT_EQ(w.user, "u");
    w.scriptBox.selectPrefix("Trend");
    w.scriptName = "Trend";
    w.destroyWindow();
  }
  calls.clear();
  MainWindow w(&layer, recorder());
  w.setCommandLine({"Tavro"});
  w.initMainWindow();
  EXPECT_EQ(w.scriptName, "Trend");
  EXPECT_EQ(w.scriptBox.text(), "Trend");
  EXPECT_NE(std::find(calls.begin(), calls.end(), kAccountAssets), calls.end());
}

TEST_F(MainWindowTest, MessageListPrintingAndPump) {
  MainWindow w(&layer, ui_test::completeHooks());
  w.print("\nFirst");
  w.print(" part");
  w.print("\nSecond\n\nThird");
  EXPECT_EQ(layer.lines, (std::vector<std::string>{"First part", "Second", "", "Third"}));
  EXPECT_TRUE(w.pumpMessages(true));
  layer.open = false;
  EXPECT_FALSE(w.pumpMessages());
  EXPECT_TRUE(w.closeRequested());
}

// The bar loop asks runStopped several times a bar and reads the attached
// window's run mode without a call: Stop (the mode back to idle) counts at
// once, and attaching another window, or none, reads that one's mode.
TEST_F(MainWindowTest, RunStoppedFollowsTheAttachedWindowsRunMode) {
  MainWindow first(&layer, ui_test::completeHooks()), second(&layer, ui_test::completeHooks());
  first.runMode = second.runMode = engine::kRunModeTest;
  attachMainWindow(&first);
  engine::initGlobalState(0);
  EXPECT_FALSE(engine::runStopped());
  first.runMode = engine::kRunModeIdle;  // Stop pressed
  EXPECT_TRUE(engine::runStopped());
  attachMainWindow(&second);
  EXPECT_FALSE(engine::runStopped());
  second.runMode = engine::kRunModeIdle;
  EXPECT_TRUE(engine::runStopped());
  engine::initGlobalState(0);
  attachMainWindow(nullptr);
}

// The two questions of the stop check: a stop bit or an idle run mode stops
// the run, while the run mode stays on for a stopped run until its end.
TEST_F(MainWindowTest, StopCheckAnswersFromTheRunModeAndTheStopBits) {
  enum Window { kRunning, kIdle };
  struct Case {
    const char* name;
    Window window;
    uint32_t status;
    bool stopped;
    bool modeOn;
  };
  const Case cases[] = {
      {"running", kRunning, 0, false, true},
      {"running, stop", kRunning, engine::kStatusStop, true, true},
      {"running, cleanup", kRunning, engine::kStatusCleanup, true, true},
      {"idle", kIdle, 0, true, false},
      {"idle, stop", kIdle, engine::kStatusStop, true, false},
  };
  MainWindow w(&layer, ui_test::completeHooks());
  attachMainWindow(&w);
  for (const Case& c : cases) {
    engine::initGlobalState(0);
    w.runMode = c.window == kIdle ? engine::kRunModeIdle : engine::kRunModeTrade;
    engine::g->StatusFlags |= c.status;
    EXPECT_EQ(engine::runStopped(), c.stopped) << c.name;
    EXPECT_EQ(engine::runStoppedOnLoopThread(), c.stopped) << c.name;  // the bar loop's
    EXPECT_EQ(engine::runModeOn(), c.modeOn) << c.name;
  }
  engine::initGlobalState(0);
  attachMainWindow(nullptr);
}

TEST_F(MainWindowTest, ButtonsFollowTheRunMode) {
  MainWindow w(&layer, ui_test::completeHooks());
  struct Case {
    int mode;
    const char* texts[4];
    bool enabled[4];
  };
  const Case cases[] = {
      {engine::kRunModeTrain, {"Test", "Stop", "Trade", "Result"}, {false, true, false, false}},
      {engine::kRunModeTest, {"Stop", "Train", "Trade", "Result"}, {true, false, false, true}},
      {engine::kRunModeTrade, {"Test", "Train", "Stop", "Result"}, {true, true, true, true}},
      {engine::kRunModeReplay, {"Stop", "Step", "Skip", "Result"}, {true, true, true, true}},
      {engine::kRunModeIdle, {"Test", "Train", "Trade", "Result"}, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    w.runMode = engine::kRunModeIdle;
    w.updateButtons();
    w.runMode = c.mode;
    w.updateButtons();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(w.buttons.text[i], c.texts[i]) << c.mode << " " << i;
      EXPECT_EQ(w.buttons.enabled[i], c.enabled[i]) << c.mode << " " << i;
    }
  }
  w.commandRunRequest = engine::kRunModeTest;  // a command run locks the choice
  w.updateButtons();
  EXPECT_FALSE(w.buttons.loginEnabled);
  EXPECT_FALSE(w.buttons.brokerScriptEnabled);
  EXPECT_TRUE(w.buttons.periodEnabled);
}

}  // namespace
