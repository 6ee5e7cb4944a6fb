// What the program's reports and logs show of a compiled script's run: the
// performance report ends with the portfolio table of its components, the
// status page written at the end of a test lists the trades still open (the
// script ends its bars early with RUN_QUIT, so they did not run out of
// prices), at verbosity 3 every new day lists the open trades in the log, and
// a training run that asks for logs writes the bar lines of its chosen step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/program_folder.h"

namespace {

class RunReportsScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  RunReportsScriptTest() : ProgramFolder("tavro_reports_test") {
    EXPECT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
    copyAssetList();
    std::filesystem::copy(std::string(TAVRO_APP_DIR) + "/Source", app_ / "Source",
                          std::filesystem::copy_options::recursive);
  }
};

// Two components: TRND goes long every 50 bars, CNTR short every 70 bars;
// nothing closes them before the bars end after bar 200.
const char* const kScript =
    "int Bars = 0;\n"
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230120;\n  LookBack = 0;\n"
    "  OptionFlags = (OptionFlags & ~7) | 3;\n  ModeFlags |= MODE_LOGS;\n"
    "  if(RunState & RUN_SETUP) return;\n"
    "  Bars++;\n"
    "  algo(\"TRND\");\n  if(Bars % 50 == 1) enterLong(0);\n"
    "  algo(\"CNTR\");\n  if(Bars % 70 == 1) enterShort(0);\n"
    "  if(Bars == 200) RunState |= RUN_QUIT;\n"
    "}\n";

TEST_F(RunReportsScriptTest, ReportPageAndLogShowTheComponentsAndOpenTrades) {
  writeScript("Pair", kScript);
  ASSERT_EQ(runTavro("-run Pair"), 0) << output_;

  const std::string report = file("Log/Pair_EURUSD.txt");
  const size_t table = report.find("\nPortfolio analysis  OptF  ProF  Win/Loss");
  ASSERT_NE(table, std::string::npos) << report;
  EXPECT_NE(report.find("EUR/USD:TRND", table), std::string::npos) << report.substr(table);
  EXPECT_NE(report.find("EUR/USD:CNTR", table), std::string::npos) << report.substr(table);

  const std::string page = file("Log/Pair_EURUSD.htm");
  ASSERT_FALSE(page.empty()) << output_;
  EXPECT_NE(page.find("<b>[EUR/USD:TRND:L"), std::string::npos) << page;
  EXPECT_NE(page.find("<b>[EUR/USD:CNTR:S"), std::string::npos) << page;

  const std::string log = file("Log/Pair_test.log");
  // "[name] profit s<stop> c<current> e<entry>", here without a stop.
  EXPECT_NE(log.find("\n[EUR/USD:TRND:L0101] "), std::string::npos) << log;
  EXPECT_NE(log.find(" s0.0 c1."), std::string::npos) << "open trades listed at a new day";
}

// A training run logs bar lines when the script asks for log files, in the
// step that PrintSelect picks (walk-forward 1, loops 1 and 1, parameter 1,
// step 2); without the log flag its log holds none.
TEST_F(RunReportsScriptTest, TrainingLogHoldsTheBarLinesOfTheSelectedStep) {
  const std::string script =
      "function run()\n{\n"
      "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230131;\n  LookBack = 0;\n"
      "  set(MODE_TRAIN_PARAMETERS);\n  PrintSelect = 11112;\n  LOGS\n"
      "  var p = optimize(10, 5, 15, 5, 0);\n"
      "  if(!is(RUN_SETUP) && CurrentBar % 40 == 1) enterLong(0);\n}\n";
  for (bool logs : {true, false}) {
    std::string source = script;
    source.replace(source.find("LOGS"), 4, logs ? "ModeFlags |= MODE_LOGS;" : "");
    writeScript("Trained", source);
    std::filesystem::remove(app_ / "Log" / "Trained_train.log");
    ASSERT_EQ(runTavro("-train Trained"), 0) << output_;
    const std::string log = file("Log/Trained_train.log");
    EXPECT_EQ(log.find("\n[2: Mon 23-01-02 01:00] ") != std::string::npos, logs) << logs << "\n" << log.substr(0, 800);
  }
}

}  // namespace
