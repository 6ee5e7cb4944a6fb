// The command line: options in their test order, script and history file
// names, and the resulting run request, as a table of cases over one strategy
// folder.
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include "ui/main_window.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
using ui_test::RecordingLayer;

namespace {

class CommandLineTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const char* f : {"Chart.c", "Trend.c", "TrendFollow.so", "Mean.x", "Xray.c"})
      writeFile(std::string("Strategy/") + f, "");
    newWindow();
  }
  // A fresh window over the same folder.
  void newWindow() {
    window = std::make_unique<MainWindow>(&layer, hooks());
    window->programFolder = folder();
    for (const char* a : {"EUR/USD", "GBP/USD", "SPX500"}) window->assetBox.add(a);
    window->fillScriptList();
  }
  StartupHooks hooks() {
    StartupHooks h;
    h.startProgram = [this](const std::vector<std::string>& args, bool) {
      started.push_back(args);
      return true;
    };
    return ui_test::completeHooks(h);
  }
  RecordingLayer layer;
  std::unique_ptr<MainWindow> window;
  std::vector<std::vector<std::string>> started;
};

struct Case {
  const char* line;
  int request;
  const char* script;  // the window's script name afterwards
  bool stay;
};

TEST_F(CommandLineTest, RunRequestsAndScriptSelection) {
  const Case cases[] = {
      {"Tavro -run Trend", 2, "Trend", false},
      {"Tavro -train trend", 1, "Trend", false},        // prefix search without case
      {"Tavro -trade TrendF", 3, "TrendFollow", false},
      {"Tavro -run Trend.c", 2, "Trend", false},
      {"Tavro -run TrendFollow.dll", 2, "TrendFollow", false},
      {"Tavro -run TrendFollow.so", 2, "TrendFollow", false},
      {"Tavro Mean", 2, "Mean", true},                   // a script alone: Test, window stays
      {"Tavro -run Nothing", 0, "", false},              // selects nothing: no run
      {"Tavro -run Trend Nothing", 0, "", false},        // a failed name cancels the request
      {"Tavro -run Nothing Trend", 2, "Trend", true},    // the last name selected: Test and stay
      {"Tavro -run Trend.txt", 2, "", false},            // other files are passed over
      {"Tavro -s Trend", 0, "Trend", false},             // select only
      {"Tavro -x Trend", 2, "Trend", false},
      {"Tavro -xyz Trend", 2, "Trend", true},            // "-x" must match exactly
      {"Tavro -runner Trend", 2, "Trend", false},        // "-run" compares its own length
      {"Tavro -tr Trend", 2, "Trend", true},             // unknown option ignored
      {"Tavro EURUSD_2020.t6", 2, "Chart", true},        // history file: Chart, Test, stay
      {"Tavro -stay -core 2 -train Trend", 1, "Trend", false},
      {"Tavro -core 2 -stay -train Trend", 1, "Trend", true},
      {"Tavro", 0, "", false},
      {"x -run Trend", 2, "Trend", false},               // an Action line's placeholder word
  };
  for (const Case& c : cases) {
    newWindow();
    EXPECT_EQ(parseCommandLine(*window, c.line), c.request) << c.line;
    EXPECT_EQ(window->scriptName, c.script) << c.line;
    EXPECT_EQ(window->stay, c.stay) << c.line;
  }
}

// Words with "-" that are no option are passed over by the grammar and listed
// for the start to report; so is the name that selected no script.
TEST_F(CommandLineTest, UnknownOptionsAndMissingNamesAreKept) {
  newWindow();
  parseCommandLine(*window, "Tavro -tr -xyz -help -runner -run Nothing Trend");
  EXPECT_EQ(window->unknownOptions, (std::vector<std::string>{"-tr", "-xyz"}));  // -help is -h
  EXPECT_TRUE(window->minimized);
  EXPECT_EQ(window->missingScript, "Nothing");
  newWindow();
  parseCommandLine(*window, "Tavro -run Trend");
  EXPECT_TRUE(window->unknownOptions.empty());
  EXPECT_TRUE(window->missingScript.empty());
}

TEST_F(CommandLineTest, FlagsNumbersAndTexts) {
  window->commandNumbers[4] = 99;
  int request = parseCommandLine(
      *window,
      "Tavro -diag -quiet -dt -w -hide -cycle 4 -core 3 -d hello -i 1 -i 2 -i 3 -i 4 -i 5 -i 6 "
      "-run Trend");
  EXPECT_EQ(request, 2);
  EXPECT_TRUE(window->diagnostics);
  EXPECT_TRUE(window->quiet);
  EXPECT_TRUE(window->resumeDemoTrading);
  EXPECT_TRUE(window->shiftedWindow);
  EXPECT_TRUE(window->minimized);
  EXPECT_FALSE(window->compileOnly);
  EXPECT_EQ(window->cycleNumber, 4);
  EXPECT_EQ(window->coreNumber, 3);
  EXPECT_EQ(window->commandText, "hello");
  const int numbers[5] = {1, 2, 3, 4, 6};  // a sixth value overwrites the fifth
  for (int i = 0; i < 5; ++i) EXPECT_EQ(window->commandNumbers[i], numbers[i]);
}

TEST_F(CommandLineTest, AssetChoice) {
  EXPECT_EQ(parseCommandLine(*window, "Tavro -run Trend -a GBP/USD"), 2);
  EXPECT_EQ(window->assetName, "GBP/USD");

  newWindow();
  window->assetName = "SPX500";  // from the settings store
  EXPECT_EQ(parseCommandLine(*window, "Tavro"), 0);
  EXPECT_EQ(window->assetName, "SPX500");
  EXPECT_EQ(window->assetBox.text(), "SPX500");

  newWindow();
  window->assetName = "Gold";  // not in the list: back to the default asset
  EXPECT_EQ(parseCommandLine(*window, "Tavro"), 0);
  EXPECT_EQ(window->assetName, "EUR/USD");
  EXPECT_EQ(window->assetBox.text(), "EUR/USD");
}

TEST_F(CommandLineTest, HistoryFileIsTheCommandText) {
  parseCommandLine(*window, "Tavro \"EURUSD_2020.t6\"");
  EXPECT_EQ(window->commandText, "EURUSD_2020.t6");
}

TEST_F(CommandLineTest, WordsKeepBlanksInsideANameAndTextIsCut) {
  writeFile("Strategy/My Trend.c", "");
  window->fillScriptList();
  EXPECT_EQ(parseCommandWords(*window, {"/opt/Tavro", "-run", "My Trend"}), 2);
  EXPECT_EQ(window->scriptName, "My Trend");

  newWindow();
  std::string filler(250, 'q');
  EXPECT_EQ(parseCommandLine(*window, "Tavro -" + filler + " -run Trend"), 0);  // cut at 255
}

// The argument vector with which a training process is started (one
// argument a name, blanks kept): the started program reads it back as its
// core, cycle, script and asset, minimised, and trains.
TEST_F(CommandLineTest, ATrainingProcessReadsItsArgumentVectorBack) {
  writeFile("Strategy/My Script.c", "");
  window->assetBox.add("GER 40");
  window->fillScriptList();
  EXPECT_EQ(parseCommandWords(*window, {"/opt/Tavro", "My Script", "-h", "-core", "3", "-a", "GER 40", "-cycle",
                                        "4", "-train"}),
            engine::kRunModeTrain);
  EXPECT_EQ(window->scriptName, "My Script");
  EXPECT_EQ(window->assetName, "GER 40");
  EXPECT_EQ(window->coreNumber, 3);
  EXPECT_EQ(window->cycleNumber, 4);
  EXPECT_TRUE(window->minimized);
  EXPECT_FALSE(window->stay);
}

TEST_F(CommandLineTest, EditOpensTheScriptAndRunsNothing) {
  window->EditorPath = "gedit";
  EXPECT_EQ(parseCommandLine(*window, "Tavro -edit Trend"), 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"gedit", folder() + "Strategy/Trend.c"}));
}

TEST_F(CommandLineTest, AccountIsAppliedAtTheEnd) {
  window->accountBox.add("Demo");
  window->accountBox.add("Real");
  window->accountBox.select(0);
  window->user = "demoUser";
  window->otherUser = "realUser";
  EXPECT_EQ(parseCommandLine(*window, "Tavro -c Real -run Trend"), 2);
  EXPECT_EQ(window->accountName, "Real");
  EXPECT_FALSE(window->demo);
  EXPECT_EQ(window->user, "realUser");
}

// "-c" selects the account of exactly that name; a name that no entry
// has is no account at all: nothing is selected or applied, and the
// window calls off the run with an error.
TEST_F(CommandLineTest, AnUnknownAccountSelectsNothing) {
  for (const char* name : {"Crypto", "CryptoPrices"}) window->accountBox.add(name);
  window->accountBox.select(0);
  window->accountName = "Crypto";
  struct Case {
    const char* line;
    const char* selected;
    const char* unknown;
  } cases[] = {{"Tavro -c CryptoPrices -trade Trend", "CryptoPrices", ""},
               {"Tavro -c crypto -trade Trend", "Crypto", ""},
               {"Tavro -c Cryp -trade Trend", "Crypto", "Cryp"},
               {"Tavro -c NoSuchAccount -trade Trend", "Crypto", "NoSuchAccount"}};
  for (const Case& c : cases) {
    window->unknownAccount.clear();
    window->accountBox.select(0);
    parseCommandLine(*window, c.line);
    EXPECT_EQ(window->accountBox.text(), c.selected) << c.line;
    EXPECT_EQ(window->unknownAccount, c.unknown) << c.line;
  }
}

}  // namespace
