// Bad input and faults seen from the command line, on files that the test
// damages the way a user's copy, disk or machine would: damaged history
// records, history files that can't be read, a named pipe where a file is
// expected, an asset list with numbers that aren't, a file size limit (a full
// disk) under Log, and a kill at every step of the atomic rewrite of a
// trained file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

struct Bar {  // a history record as the files hold it
  double time;
  float high, low, open, close, value, volume;
};
static_assert(sizeof(Bar) == 32);

std::vector<Bar> readBars(const fs::path& file) {
  std::vector<Bar> bars(fs::file_size(file) / sizeof(Bar));
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bars.data()), bars.size() * sizeof(Bar));
  return bars;
}

void writeBars(const fs::path& file, const std::vector<Bar>& bars) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(Bar));
}

// Hourly bars of 2023; prints the bar count and the last bar's date.
const char* const kCountScript =
    "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20231231;\n"
    "  LookBack = 0;\n  if(CurrentBar == NumBars - 1) printf(\"\\nBars %i last %i\", NumBars, (int)ymd(wdate(0)));\n}\n";

class FileFaultsTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_faults_history_XXXXXX";
    history_ = mkdtemp(pattern);
    ASSERT_TRUE(generateHistory(history_, "EUR/USD", "2023-2023"));
  }
  static void TearDownTestSuite() { fs::remove_all(history_); }

  FileFaultsTest() : ProgramFolder("tavro_faults_test") {
    copyHistory(history_);
    copyAssetList();
  }
  fs::path yearFile() const { return app_ / "History" / "EURUSD_2023.t6"; }

  static fs::path history_;
};

fs::path FileFaultsTest::history_;

std::string barsLine(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("\nBars [0-9]+ last [0-9]+")) ? m[0].str() : "";
}

// A record with a time of NaN or 1e300 in the middle of the year, one dated
// in another year, one out of order and prices that are NaN, infinite, zero
// or negative among the newest: each is skipped, one warning names the file
// and the count, and the run goes through the whole year as with the clean
// file.
TEST_F(FileFaultsTest, DamagedHistoryRecordsAreSkippedAndCounted) {
  writeScript("Count", kCountScript);
  ASSERT_EQ(runTavro("-run Count"), 0) << output_;
  const std::string clean = barsLine(output_);
  ASSERT_NE(clean, "") << output_;
  EXPECT_EQ(output_.find("Warning 055"), std::string::npos) << output_;

  std::vector<Bar> bars = readBars(yearFile());
  ASSERT_GT(bars.size(), 200000u);
  const size_t middle = bars.size() / 2;
  bars[middle].time = std::nan("");
  bars[middle + 10].time = 1e300;
  bars[middle + 20].time = bars[middle + 20].time + 5 * 365.25;  // a record of 2028
  bars[middle + 30].time = bars[middle + 28].time + 0.5;          // newer than the one before
  bars[1].close = std::nanf("");
  bars[2].high = INFINITY;
  bars[3].low = 0;
  bars[4].open = -1.1f;
  bars[5].volume = std::nanf("");
  writeBars(yearFile(), bars);

  ASSERT_EQ(runTavro("-run Count"), 0) << output_;
  EXPECT_NE(output_.find("\nWarning 055: History\\EURUSD_2023.t6 9 damaged records skipped"), std::string::npos)
      << output_;
  EXPECT_EQ(barsLine(output_), clean) << output_;
  EXPECT_EQ(output_.find("nan"), std::string::npos) << output_;
}

// A history file that is there but can't be read is reported as such, with
// the system's reason, never as missing; a named pipe in its place is never
// waited on, nor one in place of the settings file.
TEST_F(FileFaultsTest, UnreadableHistoryAndPipesInPlaceOfFiles) {
  writeScript("Count", kCountScript);
  fs::remove(yearFile());
  ASSERT_EQ(mkfifo(yearFile().c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((app_ / "Tavro.ini").c_str(), 0644), 0);
  EXPECT_EQ(runTavro("-run Count", "timeout 120"), 1) << output_;
  EXPECT_NE(output_.find("\nError 055: EUR/USD can't read History\\EURUSD_2023.t6 (Illegal seek)"),
            std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("history missing"), std::string::npos) << output_;

  fs::remove(yearFile());
  fs::create_directory(yearFile());
  EXPECT_EQ(runTavro("-run Count", "timeout 120"), 1) << output_;
  EXPECT_NE(output_.find("can't read History\\EURUSD_2023.t6 (Is a directory)"), std::string::npos) << output_;

  // More than the 32-bit file functions can seek in (a sparse file).
  fs::remove(yearFile());
  { std::ofstream(yearFile()) << ""; }
  fs::resize_file(yearFile(), 3ull << 30);
  EXPECT_EQ(runTavro("-run Count", "timeout 120"), 1) << output_;
  EXPECT_NE(output_.find("can't read History\\EURUSD_2023.t6 (Value too large for defined data type)"),
            std::string::npos)
      << output_;
}

// Numbers of an asset list line that aren't finite end the load with the
// wrong-format error that names the line; the assets before it stay.
TEST_F(FileFaultsTest, AssetListNumbersThatAreNotFinite) {
  std::ofstream(app_ / "History" / "AssetsFix.csv")
      << "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,Symbol\n"
         "EUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EUR/USD\n"
         "GBP/USD,1.3,nan,0,0,0.0001,0.1,0,100,1000,0,GBP/USD\n"
         "USD/JPY,150,0.01,0,0,0.01,0.07,inf,100,1000,0,USD/JPY\n";
  writeScript("Count", kCountScript);
  EXPECT_EQ(runTavro("-run Count"), 0) << output_;
  EXPECT_NE(output_.find("\nError 064: AssetsFix wrong format in line 3 (GBP/USD)"), std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("line 4"), std::string::npos) << output_;
  EXPECT_NE(barsLine(output_), "") << output_;
}

// Under a file size limit (a disk that fills up), every file under Log that
// can't be written whole is reported with the system's reason and stays as it
// was; the trade list never ends in half a line, and its failure is reported
// once, not once per trade.
TEST_F(FileFaultsTest, FullDiskLeavesOldFilesAndSaysWhy) {
  const std::string script =
      "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20231231;\n"
      "  LookBack = 30;\n  set(MODE_LOGS|MODE_SHOW_CHART);\n"
      "  vars Price = series(priceClose(0), 0);\n  vars Fast = series(SMA(Price, 10), 0);\n"
      "  vars Slow = series(SMA(Price, 30), 0);\n"
      "  if(crossOver(Fast, Slow)) enterLong(0);\n  if(crossUnder(Fast, Slow)) enterShort(0);\n"
      "  plot(\"Fast\", Fast[0], 0, 0x0000C0);\n}\n";
  writeScript("Disk", script);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string report = file("Log/Disk_EURUSD.txt");
  ASSERT_GT(file("Log/testtrades.csv").size(), 20000u);
  fs::remove(app_ / "Log" / "testtrades.csv");

  // 16 KB: less than the log and the trade list, more than the report.
  ASSERT_EQ(runTavro("-run Disk", "trap '' XFSZ; ulimit -f 32;"), 0) << output_;
  EXPECT_NE(output_.find("\nError 062: Can't write Disk_test.log (File too large)"), std::string::npos)
      << output_;
  EXPECT_NE(output_.find("\nError 062: Can't write Log/testtrades.csv (File too large)"), std::string::npos)
      << output_;
  EXPECT_EQ(file("Log/Disk_EURUSD.txt"), report) << "the report fits";
  const std::string trades = file("Log/testtrades.csv");
  ASSERT_FALSE(trades.empty());
  std::istringstream lines(trades);
  std::string line;
  std::getline(lines, line);
  const auto fields = std::count(line.begin(), line.end(), ',');
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), fields) << "half a line: " << line;
  }
  EXPECT_GT(count, 10);
  const std::regex tradeListError("Can't write Log/testtrades.csv");
  EXPECT_EQ(std::distance(std::sregex_iterator(output_.begin(), output_.end(), tradeListError),
                          std::sregex_iterator()),
            1)
      << output_;
  for (const auto& entry : fs::directory_iterator(app_ / "Log"))
    EXPECT_NE(entry.path().filename().string().rfind('.', 0), 0u) << "temporary file left: " << entry.path();
}

// A kill at any step of the rewrite of a trained parameter file (temporary
// file written, synced, closed, renamed) leaves the old file or the new one,
// never an empty or a mixed one; the next Test reads whole parameters.
TEST_F(FileFaultsTest, KillDuringTrainingLeavesEachTrainedFileOldOrNew) {
  auto script = [](int slowMin) {
    return "function run()\n{\n  BarPeriod = 240;\n  StartDate = 20230101;\n  EndDate = 20230630;\n"
           "  LookBack = 60;\n  set(MODE_TRAIN_PARAMETERS);\n"
           "  var fast = optimize(10, 5, 15, 5, 0);\n  var slow = optimize(40, " +
           std::to_string(slowMin) +
           ", 50, 10, 0);\n"
           "  vars Price = series(priceClose(0), 0);\n"
           "  vars Fast = series(SMA(Price, fast), 0);\n  vars Slow = series(SMA(Price, slow), 0);\n"
           "  if(crossOver(Fast, Slow)) enterLong(0);\n  if(crossUnder(Fast, Slow)) enterShort(0);\n}\n";
  };
  const std::string par = "Data/Kill_EURUSD.par";
  writeScript("Kill", script(45));
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  const std::string newer = file(par);
  writeScript("Kill", script(30));
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  const std::string older = file(par);
  ASSERT_NE(older, newer);
  ASSERT_EQ(older.rfind("EUR/USD ", 0), 0u) << older;
  writeScript("Kill", script(45));

  for (const char* point : {"replace-written", "replace-synced", "replace-closed", "replace-renamed"}) {
    SCOPED_TRACE(point);
    std::ofstream(app_ / par, std::ios::binary | std::ios::trunc) << older;
    EXPECT_NE(runTavro("-train Kill", "", std::string("TAVRO_FAULT=") + point + ":1"), 0) << output_;
    EXPECT_EQ(output_.find("Parameters stored"), std::string::npos) << output_;
    const std::string after = file(par);
    const bool renamed = std::strcmp(point, "replace-renamed") == 0;
    EXPECT_EQ(after, renamed ? newer : older);
  }
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  EXPECT_EQ(file(par), newer);
}

}  // namespace
