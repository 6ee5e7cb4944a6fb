// The program run from the command line without a display: "Tavro -run <name>"
// in a fresh program folder (a copy of the built program with test strategy
// libraries in Strategy/) prints the run's messages on standard output, writes
// "Log/<name>_test.log" and ends with status 0 for a run that ended normally
// and 1 for one that could not start or was stopped by an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

int timesIn(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CommandLineRunTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  CommandLineRunTest() : ProgramFolder("tavro_cli_test") {
    for (const char* name : {"RunTest", "OosTest", "Crash", "Priced"})
      fs::copy_file(std::string(STRATEGY_DIR) + "/" + name + ".so",
                    app_ / "Strategy" / (std::string(name) + ".so"));
  }
};

TEST_F(CommandLineRunTest, RunMountsTheLibraryPrintsTheRunAndWritesTheLog) {
  EXPECT_EQ(runTavro("-run RunTest"), 0) << output_;
  EXPECT_EQ(output_,
            "T Client 2.03.4\n"
            "Tavro -run RunTest\n"
            "RunTest.so mounted ok\n"
            "Test: RunTest  \n");
  EXPECT_EQ(file("Data/RunTest_calls.txt"), "tavro\nmain\nrun setup\n");
  const std::string log = file("Log/RunTest_test.log");
  EXPECT_EQ(log.rfind("\nV 2.034 on ", 0), 0u) << log;
  EXPECT_NE(log.find("\nTest: RunTest  "), std::string::npos) << log;
}

// The session's name in the banner comes from analysis, attached to the
// engine at start-up: a split of the data makes the run an out-of-sample test,
// which the engine alone would call a plain "Test".
TEST_F(CommandLineRunTest, AnalysisNamesTheSessionOfTheRun) {
  EXPECT_EQ(runTavro("-run OosTest"), 0) << output_;
  EXPECT_EQ(output_,
            "T Client 2.03.4\n"
            "Tavro -run OosTest\n"
            "OosTest.so mounted ok\n"
            "OOS Test: OosTest  \n");
  EXPECT_NE(file("Log/OosTest_test.log").find("\nOOS Test: OosTest  "), std::string::npos);
}

// "-diag" writes its step-by-step trace to "diag.txt" in the program folder,
// the whole run included, and none into Log.
TEST_F(CommandLineRunTest, DiagnosticsGoToDiagTxtInTheProgramFolder) {
  EXPECT_EQ(runTavro("-diag -run RunTest"), 0) << output_;
  const std::string diag = file("diag.txt");
  EXPECT_NE(diag.find("Test: RunTest"), std::string::npos) << diag;
  EXPECT_NE(diag.find("\nRaus"), std::string::npos) << "the run's end is traced too:\n" << diag;
  for (const auto& entry : fs::directory_iterator(app_ / "Log"))
    EXPECT_EQ(entry.path().filename().string().find("diag"), std::string::npos) << entry.path();
}

TEST_F(CommandLineRunTest, CrashGivesAnErrorStatus) {
  EXPECT_EQ(runTavro("-run Crash"), 1) << output_;
  EXPECT_NE(output_.find("\nError 111: Crash in function at bar 0\n"), std::string::npos)
      << output_;
  EXPECT_NE(file("Log/Crash_test.log").find("Error 111"), std::string::npos);
}

// A script source in Strategy/ is compiled against the script headers,
// linked against the script functions and run.
TEST_F(CommandLineRunTest, ScriptIsCompiledLinkedAndRun) {
  writeScript("Sum",
              "function main()\n{\n  int i; var sum = 0;\n"
              "  for(i = 1; i <= 10; i++) sum += i;\n"
              "  printf(\"\\nSum %.1f\", sum);\n  NumYears = -1;\n}\n"
              "function run() {}\n");
  EXPECT_EQ(runTavro("-run Sum"), 0) << output_;
  EXPECT_NE(output_.find("Sum compiling"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nSum 55.0\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("Test: Sum"), std::string::npos) << output_;
}

// A crash inside compiled script code ends the run with "Error 111" naming
// the script function it happened in.
TEST_F(CommandLineRunTest, CrashInsideAScriptNamesTheFunction) {
  writeScript("Faulty",
              "function crashHere()\n{\n  int* p = 0;\n  *p = 5;\n}\n"
              "function main() { NumYears = -1; }\n"
              "function run() { crashHere(); }\n");
  EXPECT_EQ(runTavro("-run Faulty"), 1) << output_;
  EXPECT_NE(output_.find("\nError 111: Crash in function: crashHere() at bar 0"), std::string::npos)
      << output_;
}

// With "-diag" the step-by-step trace of a run that crashes is kept up to the
// crash: the program folder's "diag.txt" (opened at the start, before the
// session) holds the calls of run() bar by bar, the one that crashed last,
// followed by the crash report.
TEST_F(CommandLineRunTest, DiagnosticsAreKeptUpToACrash) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  writeScript("Divide",
              "int Zero = 0;\nfunction run()\n{\n  BarPeriod = 1440;\n  StartDate = 2023;\n"
              "  LookBack = 0;\n  int k = 10;\n  if(CurrentBar > 20) k = k / Zero;\n"
              "  printf(\"\\nbar %d\", CurrentBar);\n}\n");
  EXPECT_EQ(runTavro("-diag -run Divide"), 1) << output_;
  EXPECT_NE(output_.find("\nError 111: Crash in function: run() at bar 21"), std::string::npos) << output_;
  const std::string diag = file("diag.txt");
  const size_t lastBar = diag.find("\nbar 20\n");
  const size_t crashedCall = diag.find("\nrun 21\n");
  const size_t report = diag.find("\nError 111: Crash in function: run() at bar 21");
  ASSERT_NE(lastBar, std::string::npos) << diag.substr(0, 2000);
  ASSERT_NE(crashedCall, std::string::npos) << diag.substr(0, 2000);
  ASSERT_NE(report, std::string::npos) << diag.substr(diag.size() > 2000 ? diag.size() - 2000 : 0);
  EXPECT_LT(lastBar, crashedCall);
  EXPECT_LT(crashedCall, report);
  EXPECT_EQ(diag.find("\nbar 21\n"), std::string::npos);
}

// The run without diagnostics takes the lean bar loop, whose calls of run()
// go through a crash guard armed once for the loop: a crash at a later bar,
// after a trade function was called through guarded calls of its own on
// every bar in between, is reported with the function and bar, ends the
// bars there and still calls cleanup, as in the loop that guards each call.
TEST_F(CommandLineRunTest, CrashInTheLeanLoopEndsTheBarsAtTheCrash) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  writeScript("LeanCrash",
              "int Zero = 0;\nint Managed = 0;\nint manage() { Managed++; return 0; }\n"
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2023;\n  LookBack = 0;\n"
              "  if(CurrentBar == 3) enterLong(manage);\n  int k = 10;\n"
              "  if(CurrentBar > 20) k = k / Zero;\n  printf(\"\\nbar %d managed %d\", CurrentBar, Managed > 10);\n}\n"
              "function cleanup() { printf(\"\\ncleanup\"); }\n");
  EXPECT_EQ(runTavro("-run LeanCrash"), 1) << output_;
  const size_t lastBar = output_.find("\nbar 20 managed 1\n");
  const size_t report = output_.find("\nError 111: Crash in function: run() at bar 21");
  const size_t cleanup = output_.find("\ncleanup");
  ASSERT_NE(lastBar, std::string::npos) << output_;
  ASSERT_NE(report, std::string::npos) << output_;
  ASSERT_NE(cleanup, std::string::npos) << output_;
  EXPECT_LT(lastBar, report);
  EXPECT_LT(report, cleanup);
  EXPECT_EQ(output_.find("\nbar 21"), std::string::npos) << output_;
}

// RSI(14) needs 54 bars back (its period and TA-Lib's unstable period), and
// its set-up raises LookBack to 55 (those and the current bar). A script that
// sets LookBack = 30 on every call of run() lowers it again from the first
// bar on; the run says so before the indicator reports the bars it lacks. A
// script that sets LookBack in its set-up call only keeps the raised value.
TEST_F(CommandLineRunTest, LoweredLookBackIsNamedBeforeTheIndicatorError) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  const std::string body =
      "  vars Price = series(priceClose(0), 0);\n  var r = RSI(Price, 14);\n"
      "  if(r < 30) enterLong(0);\n  if(r > 70) exitLong(\"\", 0, 0);\n}\n";
  const std::string head = "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2023;\n  EndDate = 2023;\n";
  writeScript("EveryBar", head + "  LookBack = 30;\n" + body);
  writeScript("SetupOnly", head + "  if(RunState & RUN_SETUP) LookBack = 30;\n" + body);

  EXPECT_EQ(runTavro("-run EveryBar"), 1) << output_;
  const size_t raised = output_.find("\nLookback set to 55 bars\n");
  const size_t lowered = output_.find("\nWarning 046: the script lowered LookBack to 30 after its set-up had set it to 55\n");
  const size_t needs = output_.find("\nError 014: RSI needs LookBack 54 > 30!");
  ASSERT_NE(raised, std::string::npos) << output_;
  ASSERT_NE(lowered, std::string::npos) << output_;
  ASSERT_NE(needs, std::string::npos) << output_;
  EXPECT_LT(raised, lowered);
  EXPECT_LT(lowered, needs);

  EXPECT_EQ(runTavro("-run SetupOnly"), 0) << output_;
  EXPECT_NE(output_.find("\nLookback set to 55 bars\n"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Warning 046"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
}

// A script Test over a year of hourly bars of generated history: every bar
// calls `run`, which creates the same three series each time, the pass that
// ends the bars included, so no bar counts as a series mismatch.
TEST_F(CommandLineRunTest, ScriptTestOverHistoryKeepsItsSeriesConsistent) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2022-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  fs::copy_file(std::string(TAVRO_APP_DIR) + "/History/AssetsFix.csv", app_ / "History" / "AssetsFix.csv");
  writeScript("Cross",
              "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n"
              "  EndDate = 20231231;\n  LookBack = 60;\n"
              "  vars Price = series(priceClose(0), 0);\n"
              "  vars Fast = series(SMA(Price, 10), 0);\n"
              "  vars Slow = series(SMA(Price, 50), 0);\n"
              "  if(crossOver(Fast, Slow)) enterLong(0);\n"
              "  if(crossUnder(Fast, Slow)) enterShort(0);\n}\n");
  EXPECT_EQ(runTavro("-run Cross"), 0) << output_;
  EXPECT_NE(output_.find("Test: Cross EUR/USD 2023"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("\nTested "), std::string::npos) << output_;  // every year asked had history
  EXPECT_EQ(output_.find("Error 041"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nTrades "), std::string::npos) << output_;
}

// The report's average bars of a run that closes trades in parts (partial
// exits, stops, targets and reversals): each average divides the bars of
// the closing lines it counts, so the whole lies between its winning and
// losing parts, and all three are those of the trade list's lines (bars
// from each line's open to its close).
TEST_F(CommandLineRunTest, AverageTradeBarsCoverTheClosingLinesTheyCount) {
  ASSERT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
  fs::copy_file(std::string(TAVRO_APP_DIR) + "/History/AssetsFix.csv", app_ / "History" / "AssetsFix.csv");
  writeScript("Parts",
              "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230331;\n"
              "  LookBack = 20;\n  set(MODE_LOGS);\n  Stop = 0.0040;\n  TakeProfit = 0.0030;\n"
              "  if(is(RUN_SETUP)) return;\n"
              "  printf(\"\\nT %i %s\", CurrentBar, strdate(\"%Y-%m-%d %H:%M\", 0));\n"
              "  if(CurrentBar % 7 == 0) { if(priceClose(0) > priceClose(5)) enterLong(3); else enterShort(3); }\n"
              "  if(CurrentBar % 7 == 4) { exitLong(\"*\", 0, 1); exitShort(\"*\", 0, 1); }\n}\n");
  ASSERT_EQ(runTavro("-run Parts"), 0) << output_;

  // The bar of each bar time; a close between two bar times is in the later bar.
  std::map<std::string, int> barAt;
  std::istringstream printed(output_);
  for (std::string line; std::getline(printed, line);) {
    int bar = 0;
    char day[16], clock[8];
    if (std::sscanf(line.c_str(), "T %d %15s %7s", &bar, day, clock) == 3)
      barAt[std::string(day) + " " + clock] = bar;
  }
  ASSERT_GT(barAt.size(), 1000u) << output_;
  const auto barOf = [&](const std::string& time) {
    const auto at = barAt.lower_bound(time);
    return at == barAt.end() ? barAt.rbegin()->second : at->second;
  };
  // Name,Type,Asset,ID,Lots,Open,Close,Entry,Exit,Profit,Roll,ExitType
  std::istringstream list(file("Log/testtrades.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(list, line));
  long bars = 0, winBars = 0, lossBars = 0;
  int lines = 0, wins = 0, partial = 0;
  while (std::getline(list, line)) {
    std::vector<std::string> f;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) f.push_back(field);
    ASSERT_EQ(f.size(), 12u) << line;
    const long held = std::max(barOf(f[6]) - barOf(f[5]), 1);
    const bool won = f[9][0] == '+';  // "+0.00" is a result that rounds to 0 from above
    ++lines;
    bars += held;
    (won ? winBars : lossBars) += held;
    wins += won;
    partial += f[4] != "3";
  }
  ASSERT_GT(partial, 20) << "closed in parts";
  ASSERT_GT(lines - partial, 20) << "closed whole";
  ASSERT_TRUE(wins > 0 && wins < lines);

  const std::string report = file("Log/Parts_EURUSD.txt");
  const size_t at = report.find("\nAvg trade bars      ");
  ASSERT_NE(at, std::string::npos) << report;
  int all = -1, won = -1, lost = -1;
  ASSERT_EQ(std::sscanf(report.c_str() + at, "\nAvg trade bars %d (+%d / -%d)", &all, &won, &lost), 3) << report;
  EXPECT_EQ(all, bars / lines) << report;
  EXPECT_EQ(won, winBars / wins) << report;
  EXPECT_EQ(lost, lossBars / (lines - wins)) << report;
  EXPECT_TRUE(std::min(won, lost) <= all && all <= std::max(won, lost)) << report;
}

// A script that chooses its asset and algorithm and synchronises a time
// frame of four 15-minute bars to whole hours: about every fourth bar ends a
// frame.
TEST_F(CommandLineRunTest, ScriptChoosesItsAssetAndSynchronisesHourFrames) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  fs::copy_file(std::string(TAVRO_APP_DIR) + "/History/AssetsFix.csv", app_ / "History" / "AssetsFix.csv");
  writeScript("Hours",
              "int Bars = 0;\nint Ends = 0;\n"
              "function run()\n{\n  BarPeriod = 15;\n  StartDate = 20230102;\n"
              "  EndDate = 20230131;\n  LookBack = 0;\n"
              "  asset(\"EUR/USD\");\n  algo(\"TRND\");\n"
              "  TimeFrame = frameSync(4);\n"
              "  if(RunState & RUN_SETUP) return;\n"
              "  Bars++;\n  if(frame(0)) Ends++;\n}\n"
              "function cleanup()\n{\n"
              "  printf(\"\\nBars %d ends %d algo %s\", Bars, Ends, AlgoName);\n}\n");
  EXPECT_EQ(runTavro("-run Hours"), 0) << output_;
  int bars = 0, ends = 0;
  char algo[16] = "";
  const size_t at = output_.find("\nBars ");
  ASSERT_NE(at, std::string::npos) << output_;
  ASSERT_EQ(std::sscanf(output_.c_str() + at, "\nBars %d ends %d algo %15s", &bars, &ends, algo), 3);
  EXPECT_STREQ(algo, "TRND");
  EXPECT_GT(bars, 1000) << output_;
  EXPECT_NEAR(4.0 * ends, bars, bars * 0.05) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
}

// A run without bars ends with status 1 and names why it has none: this
// program folder has no asset list, so the run has no asset of the window.
TEST_F(CommandLineRunTest, RunWithoutBarsGivesAnErrorStatus) {
  EXPECT_EQ(runTavro("-run Priced"), 1) << output_;
  EXPECT_NE(output_.find("\nEUR/USD is not in the asset list: History/AssetsFix.csv is missing or empty\n"),
            std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
}

TEST_F(CommandLineRunTest, UnknownScriptCannotStart) {
  EXPECT_EQ(runTavro("-run Missing"), 1) << output_;
  EXPECT_NE(output_.find("No script found!"), std::string::npos) << output_;
}

// The asset of a command-line run comes from the asset list, where a
// beginning of its name is enough; a name that the list lacks ends the run
// before it starts, and so does a script name alone that selects nothing.
TEST_F(CommandLineRunTest, AssetAndScriptOfTheCommandLine) {
  copyAssetList();
  writeScript("Which", "function main()\n{\n  NumYears = -1;\n  printf(\"\\nAsset %s\", SelectedAsset);\n}\n"
                       "function run() {}\n");
  const struct {
    const char* arguments;
    int status;
    const char* line;  // a line of the output
  } cases[] = {
      {"-run Which -a USD/J", 0, "\nAsset USD/JPY\n"},
      {"Which -a GBP/USD", 0, "\nAsset GBP/USD\n"},
      {"-run Which -a USDJPY", 1, "\nUSDJPY not in the asset list\n"},
      {"-a USDJPY Which", 1, "\nUSDJPY not in the asset list\n"},
      {"NoSuchScript", 1, "\nNo script found! \"NoSuchScript\" is not in "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runTavro(c.arguments), c.status) << c.arguments << "\n" << output_;
    EXPECT_NE(output_.find(c.line), std::string::npos) << c.arguments << "\n" << output_;
    if (c.status != 0) EXPECT_EQ(output_.find("Asset "), std::string::npos) << output_;
  }
}

// A remembered asset of a damaged settings file (bytes that are no
// characters, or a name longer than any asset's) is named readably in the
// line that says the asset list lacks it: its bytes went out raw, and a long
// one cut the line before its text. That line is the cause of a run without
// an asset, named where it finds no bars, and the run ends there.
TEST_F(CommandLineRunTest, ADamagedRememberedAssetIsNamedReadably) {
  copyAssetList();
  writeScript("Bars", "function run()\n{\n  set(MODE_SHOW_CHART);\n  BarPeriod = 1440;\n  StartDate = 2023;\n"
                      "  EndDate = 2023;\n}\n");
  const struct {
    std::string stored;
    std::string line;
  } cases[] = {
      {"\x01\xff\xfe" "EU\x07R", "\n\\x01\\xff\\xfeEU\\x07R is not in the asset list History/AssetsFix.csv\n"},
      {std::string(2000, 'Q'), "\n" + std::string(40, 'Q') + ".. is not in the asset list History/AssetsFix.csv\n"},
  };
  const fs::path store = root_ / "config" / "tavro";
  fs::create_directories(store);
  fs::permissions(store, fs::perms::owner_all);
  for (const auto& c : cases) {
    std::ofstream(store / "settings", std::ios::binary | std::ios::trunc) << "Ass=" << c.stored << "\n";
    fs::permissions(store / "settings", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(runTavro("-run Bars"), 1) << output_;
    EXPECT_EQ(timesIn(output_, c.line), 1) << c.line << "\n" << output_;
    // The cause is the run's one message, and its last: no bars to plot follow.
    ASSERT_GT(output_.size(), c.line.size());
    EXPECT_EQ(output_.substr(output_.size() - c.line.size() + 1), c.line.substr(1)) << output_;
    EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("Chart"), std::string::npos) << output_;
  }
}

// A Test of years of which some have no history file reports each missing
// file, tests the years that have history and says so after its summary.
TEST_F(CommandLineRunTest, MissingHistoryYearsAreNamedInTheSummary) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  writeScript("Years",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2022;\n  EndDate = 2023;\n"
              "  LookBack = 20;\n  vars Price = series(priceClose(0), 0);\n"
              "  if(Price[0] > Price[10]) enterLong(0); else enterShort(0);\n}\n");
  EXPECT_EQ(runTavro("-run Years"), 0) << output_;
  EXPECT_NE(output_.find("\nError 055: EUR/USD history missing (2022 8192 History\\EURUSD_2022.t6)\n"),
            std::string::npos)
      << output_;
  EXPECT_NE(output_.find("\nTest: Years EUR/USD 2022..2023\n"), std::string::npos) << output_;
  const size_t summary = output_.find("\nTrades ");
  const size_t tested = output_.find("\nTested 2023 of 2022..2023: no history for 2022\n");
  ASSERT_NE(summary, std::string::npos) << output_;
  ASSERT_NE(tested, std::string::npos) << output_;
  EXPECT_LT(summary, tested) << output_;
}

// A year without history between years that have it, and one whose file is
// empty: each gets its Error 055 line, the summary names both, and a trade
// held across the missing year (its bars bridge it, with a year's rollover)
// gets the gap warning.
TEST_F(CommandLineRunTest, MissingYearsInTheMiddleAreNamedAndATradeAcrossGetsTheGapWarning) {
  for (const char* years : {"2021-2021", "2023-2023"}) {
    const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                                 "' EUR/USD " + years + " 1 > /dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0);
  }
  std::ofstream(app_ / "History" / "EURUSD_2024.t6");  // an empty file
  copyAssetList();
  writeScript("Bridged",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2021;\n  EndDate = 2024;\n"
              "  LookBack = 20;\n  vars Price = series(priceClose(0), 0);\n"
              "  if(CurrentBar == 250) enterLong(0);\n  if(CurrentBar == 270) exitLong(\"\", 0, 0);\n}\n");
  EXPECT_EQ(runTavro("-run Bridged"), 0) << output_;
  for (const char* line : {"\nError 055: EUR/USD history missing (2022 8192 History\\EURUSD_2022.t6)\n",
                           "\nError 055: EUR/USD history missing (2024 8192 History\\EURUSD_2024.t6)\n",
                           "\nWarning 035: [EUR/USD::L5001] 367 days gap Fri 2021-12-31\n",
                           "\nTested 2021, 2023 of 2021..2024: no history for 2022, 2024\n"})
    EXPECT_EQ(timesIn(output_, line), 1) << line << "\n" << output_;
}

// A history file cut inside its last record (a copy broken off) lost its
// oldest records: it is named as damaged, its whole records are used, the
// part of its year before them is named in the summary, and a trade held
// across that part gets the gap warning (the run used to go on in silence,
// its log jumping half a year with the trade open).
TEST_F(CommandLineRunTest, AHistoryFileCutInsideARecordIsNamedAndItsLostPartReported) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2022-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  const fs::path year = app_ / "History" / "EURUSD_2023.t6";
  const long records = static_cast<long>(fs::file_size(year) / 32);
  const long kept = records / 2;  // the newest half: July to December
  double oldest = 0;              // the time of the oldest record kept
  {
    std::ifstream in(year, std::ios::binary);
    in.seekg((kept - 1) * 32);
    in.read(reinterpret_cast<char*>(&oldest), sizeof oldest);
  }
  fs::resize_file(year, kept * 32 + 13);
  const time_t seconds = static_cast<time_t>((oldest - 25569) * 86400);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", std::gmtime(&seconds));

  writeScript("Cut",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2022;\n  EndDate = 2023;\n"
              "  LookBack = 20;\n  vars Price = series(priceClose(0), 0);\n"
              "  if(CurrentBar == 250) enterLong(0);\n  if(CurrentBar == 280) exitLong(\"\", 0, 0);\n}\n");
  EXPECT_EQ(runTavro("-run Cut"), 0) << output_;
  const std::string damaged = "\nError 055: EUR/USD history damaged (2023 8192 History\\EURUSD_2023.t6): "
                              "cut inside a record, " + std::to_string(kept) + " whole records used\n";
  EXPECT_EQ(timesIn(output_, damaged), 1) << damaged << output_;
  EXPECT_EQ(output_.find("history missing"), std::string::npos) << output_;
  const std::string tested = "\nTested 2022..2023 of 2022..2023: no history for 2023-01-01.." + std::string(day) + "\n";
  EXPECT_EQ(timesIn(output_, tested), 1) << tested << output_;
  EXPECT_EQ(timesIn(output_, "\nWarning 035: [EUR/USD::L"), 1) << output_;
  EXPECT_NE(output_.find(" days gap "), std::string::npos) << output_;
}

// A history file cut inside its last record (the oldest, whose day is the
// year's first) lost no day of history: it gets its Error 055 line, and the
// summary names no stretch of no length ("no history for 2024-01-01..2024-01-01").
TEST_F(CommandLineRunTest, AHistoryFileCutInsideItsOldestRecordNamesNoLostDays) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2024-2024 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  const fs::path year = app_ / "History" / "EURUSD_2024.t6";
  const long records = static_cast<long>(fs::file_size(year) / 32);
  double oldest = 0;  // the time of the oldest record kept
  {
    std::ifstream in(year, std::ios::binary);
    in.seekg((records - 2) * 32);
    in.read(reinterpret_cast<char*>(&oldest), sizeof oldest);
  }
  ASSERT_GE(oldest, 45292.0) << "the oldest record kept lies on 2024-01-01 (OLE 45292)";
  ASSERT_LT(oldest, 45293.0) << "the oldest record kept lies on 2024-01-01 (OLE 45292)";
  fs::resize_file(year, fs::file_size(year) - 13);
  writeScript("Cut",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2024;\n  EndDate = 2024;\n"
              "  LookBack = 20;\n  if(CurrentBar == 100) enterLong(0);\n}\n");
  EXPECT_EQ(runTavro("-run Cut"), 0) << output_;
  const std::string damaged = "\nError 055: EUR/USD history damaged (2024 8192 History\\EURUSD_2024.t6): "
                              "cut inside a record, " + std::to_string(records - 1) + " whole records used\n";
  EXPECT_EQ(timesIn(output_, damaged), 1) << damaged << output_;
  EXPECT_NE(output_.find("\nTrades 1 "), std::string::npos) << output_;
  EXPECT_EQ(output_.find("no history for"), std::string::npos) << output_;
}

// With more than one asset the summary names the years each asset lacked
// with the asset (the years were named alone, as if no asset had them).
TEST_F(CommandLineRunTest, MissingYearsOfOneOfSeveralAssetsAreNamedWithTheAsset) {
  for (const char* assets : {"EUR/USD 2022-2024", "GER40 2023-2023"}) {
    const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() + "' " +
                                 assets + " 1 > /dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0);
  }
  copyAssetList();
  writeScript("Two",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2022;\n  EndDate = 2024;\n"
              "  LookBack = 20;\n  asset(\"EUR/USD\");\n  if(CurrentBar == 30) enterLong(0);\n"
              "  asset(\"GER40\");\n  if(CurrentBar == 300) enterLong(0);\n}\n");
  EXPECT_EQ(runTavro("-run Two"), 0) << output_;
  EXPECT_EQ(timesIn(output_, "\nTested 2023 of 2022..2024: no history for GER40 2022, 2024\n"), 1) << output_;
}

// A script that writes next to a series (before its first element, behind its
// last, or on into the next series) is stopped with "Error 111" at the bar of
// the write, and its log is kept: the write lands in guard space, never in
// the memory allocator's records, where it used to end the program later
// ("double free or corruption", no log, status 134 or 139).
// A script that moves EndBar beyond the bars in its set-up call is tested
// over the bars there are: the pass that ends them is at the last bar, as
// without the script's end. (Passes beyond it wrote the run's entries of
// each bar past the end of their arrays, and the program ended later with
// the heap damaged.)
TEST_F(CommandLineRunTest, AnEndBarBeyondTheBarsEndsTheRunAtTheLastBar) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  writeScript("Beyond",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2023;\n  EndDate = 2023;\n"
              "  LookBack = 0;\n  if(is(RUN_SETUP)) EndBar = 5000;\n"
              "  if(is(RUN_END_OF_BARS)) printf(\"\\nlast bar %d of %d\", CurrentBar, NumBars);\n}\n");
  EXPECT_EQ(runTavro("-run Beyond"), 0) << output_;
  const size_t at = output_.find("\nlast bar ");
  ASSERT_NE(at, std::string::npos) << output_;
  int last = 0, bars = 0;
  ASSERT_EQ(std::sscanf(output_.c_str() + at, "\nlast bar %d of %d", &last, &bars), 2) << output_;
  EXPECT_GT(bars, 200) << output_;
  EXPECT_EQ(last, bars) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
}

TEST_F(CommandLineRunTest, AWriteOutsideASeriesStopsTheRunAndKeepsItsLog) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2021-2021 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  for (const char* write : {"S[-1] = 777;", "S[12] = 999;", "int i; for(i = 10; i < 40; i++) S[i] = 1;"}) {
    SCOPED_TRACE(write);
    writeScript("Outside", std::string("function run()\n{\n  set(MODE_LOGS);\n  BarPeriod = 1440;\n"
                                       "  StartDate = 2021;\n  EndDate = 2021;\n  LookBack = 20;\n"
                                       "  vars S = series(priceClose(0), 10);\n"
                                       "  vars T = series(priceClose(0), 10);\n"
                                       "  if(CurrentBar == 31) { ") + write + " }\n}\n");
    EXPECT_EQ(runTavro("-run Outside"), 1) << output_;
    EXPECT_NE(output_.find("\nError 111: Write outside a series: run() at bar 31\n"), std::string::npos) << output_;
    const std::string log = file("Log/Outside_test.log");
    EXPECT_NE(log.find("\n[30: "), std::string::npos) << log;
    EXPECT_NE(log.find("\nError 111: Write outside a series: run() at bar 31"), std::string::npos) << log;
  }
}

// A fault that the program can't survive (here the C library's abort over a
// block freed twice) during a run still leaves the log of the bars so far with
// a line that says what ended the run, and the program ends with status 1.
TEST_F(CommandLineRunTest, AFatalSignalDuringARunKeepsTheLogAndEndsWithStatus1) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2021-2021 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  copyAssetList();
  writeScript("Twice",
              "function run()\n{\n  set(MODE_LOGS);\n  BarPeriod = 1440;\n  StartDate = 2021;\n"
              "  EndDate = 2021;\n  LookBack = 20;\n"
              "  if(CurrentBar == 40) { void* p = malloc(64); free(p); free(p); }\n}\n");
#if defined(__SANITIZE_ADDRESS__)
  // In the sanitizer build (make sanitize) AddressSanitizer's allocator, not
  // the C library's, finds the second free; it reports it and ends the process
  // without a signal unless told to abort, and then it raises the same SIGABRT.
  EXPECT_EQ(runTavro("-run Twice", "", "ASAN_OPTIONS=\"$ASAN_OPTIONS:abort_on_error=1\""), 1) << output_;
#else
  EXPECT_EQ(runTavro("-run Twice"), 1) << output_;
#endif
  const std::string line = "\nError 111: Program fault (SIGABRT) at bar 40 - run ended";
  EXPECT_NE(output_.find(line + "\n"), std::string::npos) << output_;
  const std::string log = file("Log/Twice_test.log");
  EXPECT_NE(log.find("\n[39: "), std::string::npos) << log;
  EXPECT_EQ(log.size() - log.rfind(line), line.size()) << "the log ends with the line:\n" << log;
}

}  // namespace
