// The bundled scripts of runtime/Strategy run from the command line without a
// display, in a program folder made for the test with the synthetic history
// of the demo (same generator, same seed). A Test run must end normally and
// print no line beginning with "Error". A script that calls a function whose
// part is not built yet ("Error 063: <name> not available yet") is skipped,
// with the output as the reason, until that part lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class BundledStrategiesTest : public ::testing::TestWithParam<const char*> {
 public:
  // One program folder for the suite, with the bundled scripts, the sample
  // CSV and the demo's synthetic history.
  static void SetUpTestSuite() {
    folder_ = new tavro_test::ProgramFolder("tavro_bundled_test");
    fs::create_directories(app("Source"));
    fs::remove_all(app("Strategy"));
    fs::copy(std::string(TAVRO_RUNTIME_DIR) + "/Strategy", app("Strategy"), fs::copy_options::recursive);
    for (const char* file : {"AssetsFix.csv", "Sample.csv"})
      fs::copy_file(std::string(TAVRO_RUNTIME_DIR) + "/History/" + file, app("History") / file);
    ASSERT_TRUE(tavro_test::ProgramFolder::generateHistory(app("History"), "EUR/USD,GBP/USD,GER40", "2019-2024"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

 protected:
  int runTavro(const std::string& arguments) {
    const int status = folder_->runTavro(arguments);
    output_ = folder_->output();
    return status;
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> errors;
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Error", 0) == 0) errors.push_back(line);
    return errors;
  }
  static fs::path app(const std::string& name) { return folder_->app() / name; }

  static tavro_test::ProgramFolder* folder_;
  std::string output_;
};

tavro_test::ProgramFolder* BundledStrategiesTest::folder_ = nullptr;

TEST_P(BundledStrategiesTest, TestRunsWithoutErrors) {
  const std::string name = GetParam();
  const int status = runTavro("-run " + name);
  if (output_.find("not available yet") != std::string::npos)
    GTEST_SKIP() << name << " calls a function that is not built yet:\n" << output_;
  EXPECT_EQ(status, 0) << output_;
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_NE(output_.find("Test: " + name), std::string::npos) << output_;
  if (name != "CsvToHistory") EXPECT_NE(output_.find("\nTrades "), std::string::npos) << output_;
}

INSTANTIATE_TEST_SUITE_P(Scripts, BundledStrategiesTest,
                         ::testing::Values("Trend", "MeanRevert", "Portfolio", "Advise", "CsvToHistory"),
                         [](const auto& info) { return std::string(info.param); });

// The scripts that train: Train stores their files without an error, and a
// Test afterwards reads them and still prints no error.
TEST_F(BundledStrategiesTest, TrainingScriptsTrainAndTestWithTheirFiles) {
  const struct {
    const char* name;
    const char* stored;  // a file the training must write
    const char* line;    // what Train prints when it stores it
  } cases[] = {{"MeanRevert", "Data/MeanRevert_EURUSD_1.par", "Parameters stored in"},
               {"Advise", "Data/Advise_EURUSD.c", "Rules stored in"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(runTavro(std::string("-train ") + c.name), 0) << output_;
    EXPECT_TRUE(errorLines().empty()) << output_;
    EXPECT_NE(output_.find(c.line), std::string::npos) << output_;
    EXPECT_TRUE(fs::exists(app(c.stored))) << output_;
    ASSERT_EQ(runTavro(std::string("-run ") + c.name), 0) << output_;
    EXPECT_TRUE(errorLines().empty()) << output_;
    EXPECT_NE(output_.find("\nTrades "), std::string::npos) << output_;
  }
}

// The demo's run: the report, the chart image, the trade list and the log.
TEST_F(BundledStrategiesTest, TrendWritesReportChartTradesAndLog) {
  ASSERT_EQ(runTavro("-run Trend"), 0) << output_;
  for (const char* file : {"Log/Trend_EURUSD.txt", "Log/Trend_EURUSD.png", "Log/testtrades.csv", "Log/Trend_test.log"}) {
    ASSERT_TRUE(fs::exists(app(file))) << file << "\n" << output_;
    EXPECT_GT(fs::file_size(app(file)), 100u) << file;
  }
  std::ifstream png(app("Log/Trend_EURUSD.png"), std::ios::binary);
  char magic[8] = {};
  png.read(magic, 8);
  EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
}

struct Bar {
  double time;
  float high, low, open, close, spread, volume;
};
static_assert(sizeof(Bar) == 32);

std::vector<Bar> readBars(const fs::path& file) {
  std::vector<Bar> bars(fs::exists(file) ? fs::file_size(file) / sizeof(Bar) : 0);
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bars.data()), bars.size() * sizeof(Bar));
  return bars;
}

// Sample.csv holds the synthetic EUR/USD bars of 29 December 2023 to
// 2 January 2024 rounded to 5 decimals; converted, each year's file holds
// those bars newest first, equal to the generator's records of the same times.
TEST_F(BundledStrategiesTest, CsvToHistoryGivesTheRecordsOfTheCsvPerYear) {
  ASSERT_EQ(runTavro("-run CsvToHistory"), 0) << output_;
  std::map<long long, Bar> reference;
  for (const char* file : {"History/EURUSD_2023.t6", "History/EURUSD_2024.t6"})
    for (const Bar& b : readBars(app(file))) reference[std::llround(b.time * 1440)] = b;
  const struct {
    const char* file;
    size_t bars;
    int year;
  } cases[] = {{"History/SAMPLE_2023.t6", 1321, 2023}, {"History/SAMPLE_2024.t6", 1559, 2024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<Bar> bars = readBars(app(c.file));
    ASSERT_EQ(bars.size(), c.bars);
    for (size_t i = 0; i < bars.size(); ++i) {
      const Bar& b = bars[i];
      if (i > 0) ASSERT_LT(b.time, bars[i - 1].time) << i;
      const auto found = reference.find(std::llround(b.time * 1440));
      ASSERT_NE(found, reference.end()) << i;
      const Bar& r = found->second;
      EXPECT_NEAR(b.time, r.time, 1e-6) << i;  // whole minutes in the CSV
      EXPECT_NEAR(b.open, r.open, 6e-6) << i;
      EXPECT_NEAR(b.high, r.high, 6e-6) << i;
      EXPECT_NEAR(b.low, r.low, 6e-6) << i;
      EXPECT_NEAR(b.close, r.close, 6e-6) << i;
      EXPECT_NEAR(b.spread, r.spread, 6e-6) << i;
      EXPECT_NEAR(b.volume, r.volume, 0.5) << i;
    }
  }
}

}  // namespace
