// What the program's reports show of a compiled script's trades: the
// performance report ends with the portfolio table of its components, the
// status page written at the end of a test lists the trades still open (the
// script ends its bars early with RUN_QUIT, so they did not run out of
// prices), and at verbosity 3 every new day lists the open trades in the log.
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

}  // namespace
