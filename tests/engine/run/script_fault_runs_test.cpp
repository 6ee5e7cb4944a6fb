// Runs of the built program whose scripts do what damages memory or asks for
// bars that are not there: writes outside a series (in the set-up call and
// on a bar), a StartBar moved outside the bars, and memory of the program
// overwritten in `main`. Each run must end with a line that says what
// happened, its log kept and its status 1, or, where the engine bounds what
// the script asked, run within the bars and say so; never end later with the
// heap damaged ("free(): invalid pointer", status 134) or without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class ScriptFaultRunsTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  ScriptFaultRunsTest() : ProgramFolder("tavro_fault_runs") {}
  void SetUp() override {
    ASSERT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
    copyAssetList();
  }
  // The run's daily bars of 2023 with LookBack and the body of `run` after
  // the series S and T of LookBack elements each.
  void writeSeriesScript(const std::string& name, int lookBack, const std::string& body) {
    writeScript(name, "vars S;\nvars T;\nfunction poke(int i) { S[i] = 12345; }\n"
                      "function run()\n{\n  set(MODE_LOGS);\n  BarPeriod = 1440;\n"
                      "  StartDate = 2023;\n  EndDate = 2023;\n  LookBack = " + std::to_string(lookBack) +
                      ";\n  S = series(priceClose(0), 0);\n  T = series(priceClose(0), 0);\n" + body + "}\n");
  }
};

// The set-up call's series (a stand-in that every set-up `series` call
// shares) lies in a fenced block of its own, framed by guard elements: a
// write just before it is found after the set-up call and reported as a
// write outside a series in `run`; one further out faults in the script
// and is reported as a crash. The run stops before its bars. (The stand-in
// was a static array beside the engine's own records, whose damage ended the
// program later without a word.)
TEST_F(ScriptFaultRunsTest, WritesOutsideTheSetUpCallsSeriesStopTheRun) {
  const std::string written = "\nError 111: Write outside a series: run() at bar 0";
  const std::string crashed = "\nError 111: Crash in function: run() at bar 0";
  const struct {
    const char* write;
    const std::string& line;
  } cases[] = {
      {"S[-1] = 5;", written},
      {"S[-5] = 5;", written},
      {"S[-8] = 5;", written},
      {"S[-12] = 5;", crashed},
      {"S[-16] = 5;", crashed},
      {"int i; for(i = 1; i < 200; i++) S[-i] = 5;", crashed},
      {"S[2049] = 5;", written},
      {"poke(-3);", written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    writeSeriesScript("SetUpWrite", 80, std::string("  if(is(RUN_SETUP)) { ") + c.write + " }\n");
    EXPECT_EQ(runTavro("-run SetUpWrite"), 1) << output_;
    EXPECT_NE(output_.find(c.line + "\n"), std::string::npos) << output_;
    const std::string log = file("Log/SetUpWrite_test.log");
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(log.find("\n["), std::string::npos) << "no bar after the set-up call:\n" << log;
  }
}

// Between two series lie the guard elements of both, sixteen or seventeen
// (the element that keeps a series and its guards even is one of them): a
// write up to sixteen elements behind a series or before the next one is
// found after the bar and never reaches the next series' values. Element n
// of a series of n elements is its own (it stays 0 and may be written).
TEST_F(ScriptFaultRunsTest, AWriteBetweenTwoSeriesIsFoundBeforeItReachesTheNextOne) {
  const struct {
    const char* write;  // n is LookBack, the length of both series
    bool found;
  } cases[] = {
      {"S[n] = 12345;", false}, {"S[n+1] = 12345;", true},  {"S[n+5] = 12345;", true},
      {"S[n+9] = 12345;", true}, {"S[n+10] = 12345;", true}, {"S[n+16] = 12345;", true},
      {"T[-1] = 12345;", true},  {"T[-5] = 12345;", true},   {"T[-9] = 12345;", true},
      {"T[-16] = 12345;", true},
  };
  for (int lookBack : {10, 11}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.write) + " with LookBack " + std::to_string(lookBack));
      writeSeriesScript("Between", lookBack,
                        std::string("  int n = LookBack;\n  if(CurrentBar == 31) {\n    ") + c.write +
                            "\n    if(T[0] != priceClose(0) || T[1] != priceClose(1)) printf(\"\\nT changed\");\n  }\n");
      EXPECT_EQ(runTavro("-run Between"), c.found ? 1 : 0) << output_;
      EXPECT_EQ(output_.find("T changed"), std::string::npos) << output_;
      EXPECT_EQ(output_.find("\nError 111: Write outside a series: run() at bar 31\n") != std::string::npos,
                c.found)
          << output_;
    }
  }
}

// A run stopped by a write outside a series ends as one stopped by a crash:
// the write is named with the script function that the bar called (the
// write itself came from poke(), which `run` called), the summary of the
// trades so far is printed, and the trade list, the log and the report of
// the bars so far are written.
TEST_F(ScriptFaultRunsTest, AWriteOutsideASeriesEndsTheRunAsACrashDoes) {
  const struct {
    const char* what;
    const char* fault;
    const char* line;
  } cases[] = {
      {"write", "poke(LookBack + 2);", "\nError 111: Write outside a series: run() at bar 40"},
      {"crash", "int* p = 0; *p = 1;", "\nError 111: Crash in function: run() at bar 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Log/Ends_EURUSD.txt", "Log/Ends_test.log", "Log/testtrades.csv"})
      fs::remove(app_ / name);
    writeSeriesScript("Ends", 20,
                      std::string("  if(CurrentBar == 25) enterLong(0);\n"
                                  "  if(CurrentBar == 30) exitLong(\"\", 0, 0);\n"
                                  "  if(CurrentBar == 40) { ") + c.fault + " }\n");
    EXPECT_EQ(runTavro("-run Ends"), 1) << output_;
    const size_t line = output_.find(std::string(c.line) + "\n");
    const size_t summary = output_.find("\nTrades 1 ");
    ASSERT_NE(line, std::string::npos) << output_;
    ASSERT_NE(summary, std::string::npos) << output_;
    EXPECT_LT(line, summary);
    EXPECT_NE(file("Log/Ends_test.log").find(c.line), std::string::npos);
    EXPECT_NE(file("Log/testtrades.csv").find("EUR/USD"), std::string::npos);
    const std::string report = file("Log/Ends_EURUSD.txt");
    EXPECT_NE(report.find("\nTest period"), std::string::npos) << report;
    EXPECT_NE(report.find("\nNumber of trades"), std::string::npos) << report;
  }
}

// StartBar that the script moves outside the bars, in its set-up call or
// during the bars, is set to the nearest bar there is, with a warning; a
// StartBar moved forward during the bars (which moves the end of the bars
// with it) ends the bars at the last one all the same. The run's end pass is
// never beyond the bars (it used to run on to bar 1258 of 259, writing the
// entries of each bar past the run's arrays), and the report's period is that
// of bars there are.
TEST_F(ScriptFaultRunsTest, AStartBarOutsideTheBarsIsBoundedToThem) {
  const struct {
    const char* move;
    int status;
    const char* warning;  // "" for none
  } cases[] = {
      {"if(!is(RUN_SETUP) && CurrentBar == 20) StartBar = 1000;", 0,
       "\nWarning 047: StartBar 1000 outside the bars 0..258 - set to 258\n"},
      {"if(!is(RUN_SETUP) && CurrentBar == 20) StartBar = 3000;", 0,
       "\nWarning 047: StartBar 3000 outside the bars 0..258 - set to 258\n"},
      {"if(!is(RUN_SETUP) && CurrentBar == 20) StartBar = 100;", 0, ""},
      {"if(!is(RUN_SETUP) && CurrentBar == 20) StartBar = -50;", 0,
       "\nWarning 047: StartBar -50 outside the bars 0..258 - set to 0\n"},
      {"if(is(RUN_SETUP)) { StartBar = 3000; EndBar = 5000; }", 0,
       "\nWarning 047: StartBar 3000 outside the bars 0..258 - set to 258\n"},
      {"if(is(RUN_SETUP)) { StartBar = -50; EndBar = 100; }", 0,
       "\nWarning 047: StartBar -50 outside the bars 0..258 - set to 0\n"},
      {"if(is(RUN_SETUP)) StartBar = -50;", 1,  // no EndBar: no bars from bar 0 to it
       "\nWarning 047: StartBar -50 outside the bars 0..258 - set to 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    fs::remove(app_ / "Log/Moved_EURUSD.txt");
    writeScript("Moved", std::string("function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2023;\n"
                                     "  EndDate = 2023;\n  LookBack = 0;\n  ") +
                             c.move + "\n  if(CurrentBar == 10) enterLong(0);\n"
                                      "  if(is(RUN_END_OF_BARS)) printf(\"\\nend at bar %d of %d\", CurrentBar, NumBars);\n}\n");
    EXPECT_EQ(runTavro("-run Moved"), c.status) << output_;
    if (*c.warning)
      EXPECT_NE(output_.find(c.warning), std::string::npos) << output_;
    else
      EXPECT_EQ(output_.find("Warning 047"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("1899"), std::string::npos) << output_;
    const size_t end = output_.find("\nend at bar ");
    if (c.status != 0) {
      EXPECT_NE(output_.find("\nError 047: Not enough bars"), std::string::npos) << output_;
      continue;
    }
    ASSERT_NE(end, std::string::npos) << output_;
    int bar = 0, bars = 0;
    ASSERT_EQ(std::sscanf(output_.c_str() + end, "\nend at bar %d of %d", &bar, &bars), 2) << output_;
    EXPECT_EQ(bars, 259);
    EXPECT_LE(bar, bars) << output_;
    EXPECT_EQ(file("Log/Moved_EURUSD.txt").find("1899"), std::string::npos) << file("Log/Moved_EURUSD.txt");
  }
}

// A run left without a bar to simulate says what it lacks, and ends there
// (no chart of no bars): a range of the script that ends before its start
// names both ends as they stand after StartBar was bounded to the bars, for
// no bar of the history is missing; a lookback that the history can't fill
// names the bars it lacks for one bar to run.
TEST_F(ScriptFaultRunsTest, ARunWithoutABarNamesWhatItLacks) {
  const struct {
    const char* set;
    int status;
    const char* line;
  } cases[] = {
      {"LookBack = 0;\n  if(is(RUN_SETUP)) StartBar = 999999;", 1,
       "\nError 047: Not enough bars (EndBar -1 before StartBar 258)\n"},
      {"LookBack = 0;\n  if(is(RUN_SETUP)) StartBar = -50;", 1,
       "\nError 047: Not enough bars (EndBar -1 before StartBar 0)\n"},
      {"LookBack = 0;\n  if(is(RUN_SETUP)) { StartBar = 200; EndBar = 100; }", 1,
       "\nError 047: Not enough bars (EndBar 100 before StartBar 200)\n"},
      {"LookBack = 300;", 1, "\nError 047: Not enough bars (42 missing)\n"},
      {"LookBack = 259;", 1, "\nError 047: Not enough bars (1 missing)\n"},
      {"LookBack = 258;", 0, "\nend at bar "},  // with the one bar that 259 lacked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    writeScript("Short", std::string("function run()\n{\n  set(MODE_SHOW_CHART);\n  BarPeriod = 1440;\n"
                                     "  StartDate = 2023;\n  EndDate = 2023;\n  ") +
                             c.set + "\n  if(is(RUN_END_OF_BARS)) printf(\"\\nend at bar %d of %d\", CurrentBar, NumBars);\n}\n");
    EXPECT_EQ(runTavro("-run Short"), c.status) << output_;
    EXPECT_NE(output_.find(c.line), std::string::npos) << output_;
    if (c.status == 0) continue;
    EXPECT_EQ(output_.substr(output_.size() - std::strlen(c.line) + 1), c.line + 1) << "the last line\n" << output_;
    EXPECT_EQ(output_.find("Chart"), std::string::npos) << output_;
  }
}

// A script that overwrites the program's own memory in `main` (a text of
// `strf` written far beyond its buffer) may leave a fault for the program's
// close, after the run: that fault is still reported, with status 1,
// instead of ending the program by the signal without a word.
TEST_F(ScriptFaultRunsTest, AFaultAfterTheRunThatTheScriptCausedIsReported) {
  writeScript("Overwrite",
              "function main()\n{\n  string s = strf(\"%s\", \"a\");\n  int i;\n"
              "  for(i = 0; i < 1000; i++) strcat(s, \"01234567890123456789012345678901234567890123456789"
              "01234567890123456789012345678901234567890123456789\");\n"
              "  printf(\"\\nlength %d\", strlen(s));\n}\n");
  EXPECT_EQ(runTavro("-run Overwrite"), 1) << output_;
  EXPECT_NE(output_.find("\nlength 100001"), std::string::npos) << output_;
  const size_t fault = output_.find("\nError 111: Program fault (");
  ASSERT_NE(fault, std::string::npos) << output_;
  EXPECT_NE(output_.find(") after the run - program ended\n", fault), std::string::npos) << output_;
}

}  // namespace
