// The script function `print` in the program: a compiled script Test over
// generated history prints to each channel, and each text lands where its
// channel puts it: the message list (standard output without a display), the
// session log only, the run's CSV file (a header once, then lines, started
// anew by the next run), the report text at the end of the bars (inside the
// performance report), the status page text on the last bar (on the page),
// and nothing on a channel whose condition fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/program_folder.h"

namespace {

class PrintScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  PrintScriptTest() : ProgramFolder("tavro_print_test") {
    EXPECT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
    copyAssetList();
  }
};

// The status page text: print(5, ...) adds only from the last bar of a test on
// (or while trading or stepping); the page written at the end of the bars
// shows it as a paragraph.
TEST_F(PrintScriptTest, PageTextReachesTheStatusPage) {
  std::filesystem::copy(std::string(TAVRO_APP_DIR) + "/Source", app_ / "Source",
                        std::filesystem::copy_options::recursive);
  writeScript("Paged",
              "int Added = 0;\n"
              "function run()\n{\n"
              "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230105;\n  LookBack = 0;\n"
              "  if(RunState & RUN_SETUP) return;\n"
              "  Added += print(5, \"Note %i \", Added);\n}\n"
              "function cleanup() { printf(\"\\nAdded %i\", Added); }\n");
  ASSERT_EQ(runTavro("-run Paged"), 0) << output_;
  const std::string page = file("Log/Paged_EURUSD.htm");
  EXPECT_NE(page.find("<p>Note 0 "), std::string::npos) << page;
  EXPECT_EQ(page.find("<p>Note 0 Note 1 Note 2"), std::string::npos) << "not on every bar";
}

const char* const kScript =
    "int Bars = 0;\n"
    "int Results[8];\n"
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230110;\n  LookBack = 0;\n"
    "  ModeFlags |= MODE_LOGS;\n"
    "  if(RunState & RUN_SETUP) return;\n"
    "  Bars++;\n"
    "  if(Bars == 2) {\n"
    "    Results[0] = print(1, \"\\nTo the window %i\", 7);\n"
    "    Results[1] = print(6, \"\\nTo the log only %.2f\", 1.25);\n"
    "    Results[2] = print(11, \"Bar,Value\\n\");\n"
    "    Results[3] = print(10, \"%i,%.1f\\n\", Bars, 2.5);\n"
    "    Results[4] = print(11, \"ignored header\\n\");\n"
    "    Results[5] = print(10, \"%i,%.1f\\n\", Bars + 1, 3.5);\n"
    "    Results[6] = print(4, \"not before the end\");\n"
    "    Results[7] = print(2000, \"no such channel\");\n"
    "    enterLong(0);\n"
    "  }\n"
    "  if(RunState & RUN_END_OF_BARS) print(4, \"\\nScript report after %i bars\", Bars);\n"
    "}\n"
    "function cleanup()\n{\n"
    "  printf(\"\\nResults %i %i %i %i %i %i %i %i\", Results[0], Results[1], Results[2],\n"
    "    Results[3], Results[4], Results[5], Results[6], Results[7]);\n"
    "}\n";

TEST_F(PrintScriptTest, EachChannelWritesWhereItSays) {
  writeScript("Channels", kScript);
  ASSERT_EQ(runTavro("-run Channels"), 0) << output_;
  EXPECT_NE(output_.find("\nTo the window 7\n"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("To the log only"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("not available"), std::string::npos) << output_;
  // Window and log channels give 1, the CSV channels their bytes ("Bar,Value\n"
  // is 10, "3,2.5\n" 6), a second header 1 without writing, the report
  // channel before the end of the bars and an unknown channel 0.
  EXPECT_NE(output_.find("\nResults 1 1 10 6 1 6 0 0"), std::string::npos) << output_;

  const std::string log = file("Log/Channels_test.log");
  EXPECT_NE(log.find("\nTo the window 7"), std::string::npos) << log;
  EXPECT_NE(log.find("\nTo the log only 1.25"), std::string::npos) << log;
  EXPECT_EQ(file("Log/Channels_EURUSD.csv"), "Bar,Value\n2,2.5\n3,3.5\n");

  const std::string report = file("Log/Channels_EURUSD.txt");
  const size_t at = report.find("\nScript report after ");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.find("Script report", at + 2), std::string::npos) << "printed once, in the pass that ends the bars";

  // The next run starts its CSV file anew.
  ASSERT_EQ(runTavro("-run Channels"), 0) << output_;
  EXPECT_EQ(file("Log/Channels_EURUSD.csv"), "Bar,Value\n2,2.5\n3,3.5\n");
}

}  // namespace
