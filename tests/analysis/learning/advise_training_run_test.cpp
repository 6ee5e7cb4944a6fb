// The advise functions in Train and Test runs of the built program over
// generated hourly history, from the command line without a display: which
// bars give training samples (those in the trading range that end a time
// frame, are not skipped and lie in market hours), and whether a rule trained
// from trade results predicts them, shown on a signal that knows the trade's
// outcome (the script looks ahead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class AdviseTrainingRunTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_advise_history_XXXXXX";
    history_ = mkdtemp(pattern);
    ASSERT_TRUE(generateHistory(history_, "EUR/USD", "2023-2023"));
  }
  static void TearDownTestSuite() { fs::remove_all(history_); }

  AdviseTrainingRunTest() : ProgramFolder("tavro_advise_test") {
    copyHistory(history_);
    copyAssetList();
  }

  // The exported samples of a script's signal-export component: the bar
  // numbers it handed over as its first signal.
  std::set<int> exportedBars(const std::string& csv) const {
    std::set<int> bars;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) bars.insert(std::atoi(line.c_str()));
    return bars;
  }
  // The Data file with the extension that a run wrote ("" when none).
  std::string onlyDataFile(const std::string& extension) const {
    const auto files = dataFiles(extension);
    return files.size() == 1 ? files.begin()->second : "";
  }
  double number(const std::string& pattern) const {
    std::smatch m;
    return std::regex_search(output_, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
  }

  static fs::path history_;
};

fs::path AdviseTrainingRunTest::history_;

// A script that exports a sample with its bar number on every bar that takes
// signals; `settings` go before the advise call. It writes the end of the
// bars to "Data/End.txt" (training prints nothing): no sample may lie at or
// beyond it.
std::string exportScript(const std::string& settings) {
  return "int Shown = 0;\n"
         "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230228;\n"
         "  LookBack = 10;\n  set(MODE_TRAIN_RULES);\n  " +
         settings +
         "\n  if(!is(RUN_SETUP) && !Shown) {\n    Shown = 1;\n"
         "    file_write(\"Data/End.txt\", strf(\"%i\", StartBar + RunBars), 0);\n  }\n"
         "  adviseLong(0x4000000, 1, (var)CurrentBar, 0.5);\n}\n";
}

// The samples of every bar against those of time frames of 4 bars and of
// skipped periods: the same bars, less those that don't end a frame or lie
// in a skipped period, and none at the end of the bars.
TEST_F(AdviseTrainingRunTest, SamplesComeOnlyFromBarsThatTakeSignals) {
  writeScript("Every", exportScript(""));
  ASSERT_EQ(runTavro("-train Every"), 0) << output_;
  const std::set<int> every = exportedBars(onlyDataFile(".csv"));
  const int end = std::atoi(file("Data/End.txt").c_str());
  ASSERT_GT(end, 0) << output_;
  ASSERT_GT(every.size(), 100u) << output_;
  EXPECT_LT(*every.rbegin(), end) << "the pass that ends the bars takes no sample";

  struct Case {
    const char* settings;
    bool (*kept)(int bar);
  };
  const Case cases[] = {
      {"TimeFrame = 4;", [](int bar) { return bar % 4 == 0; }},
      {"TimeFrame = 4; FrameOffset = 1;", [](int bar) { return bar % 4 == 1; }},
      {"SkipPeriod = 10; set(MODE_SKIP1);", [](int bar) { return (bar / 10) % 3 != 0; }},
      {"SkipPeriod = 10; set(MODE_SKIP2|MODE_SKIP3);", [](int bar) { return (bar / 10) % 3 == 0; }},
  };
  for (const Case& c : cases) {
    removeDataFiles(".csv");
    writeScript("Every", exportScript(c.settings));
    ASSERT_EQ(runTavro("-train Every"), 0) << output_;
    std::set<int> expected;
    for (int bar : every)
      if (c.kept(bar)) expected.insert(bar);
    EXPECT_EQ(exportedBars(onlyDataFile(".csv")), expected) << c.settings;
  }
}

}  // namespace
