// Bad input and faults seen from the command line, on files that the test
// damages the way a user's copy, disk or machine would: damaged history
// records, history files that can't be read, a named pipe where a file is
// expected, an asset list with numbers that aren't, a file size limit (a full
// disk) under Log, and a kill at every step of the atomic rewrite of a
// trained file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/named_lock.h"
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

// A year of hourly trades with a log, a chart and a plot: every kind of file
// that a Test run writes under Log.
const char* const kDiskScript =
    "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20231231;\n"
    "  LookBack = 30;\n  set(MODE_LOGS|MODE_SHOW_CHART);\n"
    "  vars Price = series(priceClose(0), 0);\n  vars Fast = series(SMA(Price, 10), 0);\n"
    "  vars Slow = series(SMA(Price, 30), 0);\n"
    "  if(crossOver(Fast, Slow)) enterLong(0);\n  if(crossUnder(Fast, Slow)) enterShort(0);\n"
    "  plot(\"Fast\", Fast[0], 0, 0x0000C0);\n}\n";

// Runs the program as a user whom file modes bind: root keeps them only
// without the capabilities that override them.
std::string withoutOverride() {
  return geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search" : "";
}

// Counts the matches of a regular expression in a text.
long countOf(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

// A message text as a regular expression: backslashes, dots and brackets
// stand for themselves.
std::string literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([\\.()])"), R"(\$&)");
}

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

// One record with an old time, in the middle of the year or at the newest
// position, is skipped alone: the run goes through the whole year as with the
// clean file (kept, it made every good record after it look out of order).
TEST_F(FileFaultsTest, ARecordOutOfPlaceCostsOnlyItself) {
  writeScript("Count", kCountScript);
  ASSERT_EQ(runTavro("-run Count"), 0) << output_;
  const std::string clean = barsLine(output_);
  ASSERT_NE(clean, "") << output_;

  const std::vector<Bar> bars = readBars(yearFile());
  ASSERT_GT(bars.size(), 200000u);
  const double january3rd = bars.back().time + 2;
  for (const size_t position : {bars.size() / 2, size_t{0}}) {
    SCOPED_TRACE(position);
    std::vector<Bar> moved = bars;
    moved[position].time = january3rd;
    writeBars(yearFile(), moved);
    ASSERT_EQ(runTavro("-run Count"), 0) << output_;
    EXPECT_NE(output_.find("\nWarning 055: History\\EURUSD_2023.t6 1 damaged records skipped"),
              std::string::npos)
        << output_;
    EXPECT_EQ(barsLine(output_), clean) << output_;
  }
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
  EXPECT_NE(output_.find("\nError 055: EUR/USD can't read History\\EURUSD_2023.t6 (a named pipe, not a file)"),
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

// A named pipe in place of one year's history file of several, or in place of
// the asset list, is named with what it is, and the run ends with status 1
// instead of going on without those prices.
TEST_F(FileFaultsTest, NamedPipesInPlaceOfAYearOrTheAssetList) {
  writeScript("Disk", kDiskScript);  // its look-back reaches into 2022
  const fs::path year2022 = app_ / "History" / "EURUSD_2022.t6";
  ASSERT_EQ(mkfifo(year2022.c_str(), 0644), 0);
  EXPECT_EQ(runTavro("-run Disk", "timeout 120"), 1) << output_;
  EXPECT_NE(output_.find("\nError 055: EUR/USD can't read History\\EURUSD_2022.t6 (a named pipe, not a file)"),
            std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("\nTrades "), std::string::npos) << "the run went on:\n" << output_;
  fs::remove(year2022);

  const fs::path list = app_ / "History" / "AssetsFix.csv";
  fs::remove(list);
  ASSERT_EQ(mkfifo(list.c_str(), 0644), 0);
  EXPECT_EQ(runTavro("-run Disk", "timeout 120"), 1) << output_;
  EXPECT_NE(output_.find("\nError 062: Can't read History\\AssetsFix.csv (a named pipe, not a file)"),
            std::string::npos)
      << output_;
}

// Files the user may not touch: a history file of mode 000 is reported as
// unreadable with the system's reason, not as missing; a read-only Log folder
// leaves the report, chart, plot export and profit curve of the run before as
// they were and names each of them once, with the session log and the trade
// list that can't be created there; the run goes through but ends with status
// 1, its results not written.
TEST_F(FileFaultsTest, FilesTheUserMayNotReadOrWrite) {
  writeScript("Disk", kDiskScript);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;

  fs::permissions(yearFile(), fs::perms::none);
  EXPECT_EQ(runTavro("-run Disk", withoutOverride()), 1) << output_;
  fs::permissions(yearFile(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(output_.find("\nError 055: EUR/USD can't read History\\EURUSD_2023.t6 (Permission denied)"),
            std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("EURUSD_2023.t6)"), std::string::npos) << "reported as missing:\n" << output_;

  const char* const kept[] = {"Log/Disk_EURUSD.txt", "Log/Disk_EURUSD.png", "Log/Disk_EURUSD_plot.csv",
                              "Log/Disk_EURUSD_pnl.csv"};
  std::map<std::string, std::string> before;
  for (const char* name : kept) before[name] = file(name);
  fs::remove(app_ / "Log" / "Disk_test.log");
  fs::remove(app_ / "Log" / "testtrades.csv");
  fs::permissions(app_ / "Log", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const int status = runTavro("-run Disk", withoutOverride());
  fs::permissions(app_ / "Log", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(status, 1) << "the results were not written:\n" << output_;
  EXPECT_NE(output_.find("\nTrades "), std::string::npos) << "the run went through:\n" << output_;
  for (const char* name : kept) {
    EXPECT_EQ(file(name), before[name]) << name;
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_EQ(countOf(output_, literal("\nError 062: Can't write " + shown + " (Permission denied)")), 1)
        << name << "\n" << output_;
  }
  EXPECT_EQ(countOf(output_, literal("\nError 062: Can't open Disk_test.log (Permission denied)")), 1) << output_;
  EXPECT_EQ(countOf(output_, literal("\nError 062: Can't write Log/testtrades.csv (Permission denied)")), 1)
      << output_;
  EXPECT_FALSE(exists("Log/Disk_test.log"));
  EXPECT_FALSE(exists("Log/testtrades.csv"));
}

// A script that reads its trade list in its cleanup finds every line of the
// run in it (the list is written in batches while the run goes on).
TEST_F(FileFaultsTest, CleanupReadsTheWholeTradeList) {
  writeScript("Disk", std::string(kDiskScript) +
                          "function cleanup()\n{\n  printf(\"\\nList %i bytes\", "
                          "file_length(\"Log\\\\testtrades.csv\"));\n}\n");
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string list = file("Log/testtrades.csv");
  ASSERT_GT(list.size(), 0u);
  EXPECT_NE(output_.find("\nList " + std::to_string(list.size()) + " bytes"), std::string::npos)
      << "list " << list.size() << " bytes:\n" << output_;
}

// A script that measures its trade list in the run finds every line of the
// trades closed so far: each length it sees ends a whole line of the final
// list, and it sees every such end but those of the trades closed after its
// last run.
TEST_F(FileFaultsTest, RunSeesEveryClosedTradeInTheList) {
  std::string script = kDiskScript;
  script.replace(script.find("function run()"), 0, "int Seen = 0;\n");
  script.replace(script.rfind("}"), 1,
                 "  int Length = file_length(\"Log\\\\testtrades.csv\");\n"
                 "  if(Length != Seen) { printf(\"\\nList %i bytes\", Length); Seen = Length; }\n}");
  writeScript("Disk", script);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string list = file("Log/testtrades.csv");
  std::set<size_t> lineEnds;
  for (size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1))
    lineEnds.insert(at);
  lineEnds.insert(list.size());
  ASSERT_GT(lineEnds.size(), 100u) << "too few trades to show batches";
  size_t seen = 0;
  const std::regex printed("\nList ([0-9]+) bytes");
  for (auto m = std::sregex_iterator(output_.begin(), output_.end(), printed);
       m != std::sregex_iterator(); ++m, ++seen) {
    const size_t length = std::stoul((*m)[1]);
    EXPECT_TRUE(lineEnds.count(length)) << length << " bytes end no whole line";
  }
  // The header's end and the lines of trades closed at the end of the run.
  EXPECT_GE(seen + 3, lineEnds.size()) << output_;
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

// The run's log with its version line's time taken out.
std::string withoutTime(const std::string& log) {
  return std::regex_replace(log, std::regex("\nV [0-9.]+ on [^\n]*"), "\nV");
}

// A file that can't be written at the end of a run (the chart image, here a
// folder in its place) adds its error line to the run's log; the log keeps
// every line of the run before it.
TEST_F(FileFaultsTest, ALateWriteErrorIsAddedToTheLog) {
  writeScript("Disk", kDiskScript);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string clean = withoutTime(file("Log/Disk_test.log"));
  ASSERT_GT(clean.size(), 100000u);

  fs::remove(app_ / "Log" / "Disk_EURUSD.png");
  fs::create_directory(app_ / "Log" / "Disk_EURUSD.png");
  EXPECT_EQ(runTavro("-run Disk"), 1) << output_;
  const std::string error = "\nError 062: Can't write Log\\Disk_EURUSD.png (Is a directory)";
  ASSERT_NE(output_.find(error), std::string::npos) << output_;
  const std::string log = withoutTime(file("Log/Disk_test.log"));
  EXPECT_TRUE(log == clean + error) << log.size() << " bytes, the end: " << log.substr(log.size() - std::min<size_t>(log.size(), 200));
}

// Two Tests of one script at once in one program folder: the second finds
// the log being written by the first and writes a log of its own, saying so,
// instead of mixing its lines into the first one's. The test holds the
// first run's claim on the log, as that run would.
TEST_F(FileFaultsTest, ASecondRunOfTheScriptWritesALogOfItsOwn) {
  writeScript("Disk", kDiskScript);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string clean = withoutTime(file("Log/Disk_test.log"));

  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);  // the runs' lock folder
  platform::NamedLock first(("TAVRO_LOG_" + fs::canonical(app_).string() + "/Log/Disk_test.log").c_str());
  ASSERT_TRUE(first.acquire(0));
  std::ofstream(app_ / "Log" / "Disk_test.log") << "the first run's lines\n";
  EXPECT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string warning =
      "\nWarning: Disk_test.log is being written by another Tavro run in this folder - this run writes "
      "Disk_test_2.log";
  EXPECT_NE(output_.find(warning), std::string::npos) << output_;
  EXPECT_EQ(file("Log/Disk_test.log"), "the first run's lines\n");
  const std::string own = withoutTime(file("Log/Disk_test_2.log"));
  EXPECT_TRUE(own == warning + clean) << own.substr(0, 300);
  first.release();

  // With the first run gone, the log is the script's own again.
  EXPECT_EQ(runTavro("-run Disk"), 0) << output_;
  EXPECT_EQ(output_.find("Warning: Disk_test.log"), std::string::npos) << output_;
  EXPECT_TRUE(withoutTime(file("Log/Disk_test.log")) == clean);
}

// The script's record of its result files ("Log/.<script>.results") is read
// back at every Test; one far larger than the program writes (almost 2 GB of
// zeros, more than a 32-bit process can hold, as a damaged disk or a stray
// copy leaves) is not read at all: the run goes through with status 0, and
// its end writes the record anew, listing the files the run wrote.
TEST_F(FileFaultsTest, AResultRecordLargerThanAnyTheProgramWritesIsNotRead) {
  writeScript("Disk", kDiskScript);
  const fs::path record = app_ / "Log" / ".Disk.results";
  std::ofstream(record).close();
  fs::resize_file(record, (uintmax_t(2) << 30) - (64 << 10));  // sparse: no disk space taken
  EXPECT_EQ(runTavro("-run Disk"), 0) << output_;
  EXPECT_EQ(output_.find("Program fault"), std::string::npos) << output_;
  ASSERT_LT(fs::file_size(record), 4096u);
  EXPECT_NE(file("Log/.Disk.results").find(" Log/Disk_EURUSD.txt\n"), std::string::npos)
      << file("Log/.Disk.results");
}

// Files that the program reads whole, each far larger than any the program
// or a user writes (sparse: no disk space taken), just over the size the
// reader takes and beyond what the 32-bit file functions can seek in: each
// is named with why, none is read (no stall, no fault), and the run ends as
// it does without the file. An asset list, a script or an include file the
// run needs ends it with status 1; a settings file, the account list and the
// stored settings leave their defaults, and the run goes through.
TEST_F(FileFaultsTest, FilesLargerThanTheirReadersTakeAreNamedUnread) {
  writeScript("Count", kCountScript);
  writeScript("Included", "#include \"huge.h\"\nfunction run() { quit(\"!Included\"); }\n");
  const uintmax_t kOverTwoGb = (uintmax_t(2) << 30) + 1;
  const uintmax_t kMb = uintmax_t(1) << 20;
  const struct {
    const char* file;  // in the program folder; "config" for the stored settings
    uintmax_t size;
    const char* script;
    const char* message;
    int status;
  } cases[] = {
      {"History/AssetsFix.csv", 64 * kMb + 1, "Count",
       "\nError 062: Can't read History\\AssetsFix.csv (too large for an asset list)", 1},
      {"History/AssetsFix.csv", kOverTwoGb, "Count",
       "\nError 062: Can't read History\\AssetsFix.csv (too large for an asset list)", 1},
      {"Tavro.ini", 4 * kMb + 1, "Count", "Error 062: Can't read Tavro.ini (too large for a settings file)", 0},
      {"Tavro.ini", kOverTwoGb, "Count", "Error 062: Can't read Tavro.ini (too large for a settings file)", 0},
      {"#TavroFix.ini", kOverTwoGb, "Count",
       "Error 062: Can't read #TavroFix.ini (too large for a settings file)", 0},
      {"History/Accounts.csv", 64 * kMb + 1, "Count",
       "Error 062: Can't read History/Accounts.csv (too large for an account list)", 0},
      {"History/Accounts.csv", kOverTwoGb, "Count",
       "Error 062: Can't read History/Accounts.csv (too large for an account list)", 0},
      {"config", 4 * kMb + 1, "Count", " (too large for stored settings)", 0},
      {"config", kOverTwoGb, "Count", " (too large for stored settings)", 0},
      {"Strategy/Big.c", 64 * kMb + 1, "Big", "\nError 062: Can't open Big.c (too large for a script)", 1},
      {"Strategy/Big.c", kOverTwoGb, "Big", "\nError 062: Can't open Big.c (too large for a script)", 1},
      {"huge.h", 64 * kMb + 1, "Included", "Include file huge.h too large", 1},
      {"huge.h", kOverTwoGb, "Included", "Include file huge.h too large", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.size);
    const bool store = std::string(c.file) == "config";
    const fs::path path = store ? root_ / "config" / "tavro" / "settings" : app_ / c.file;
    fs::create_directories(path.parent_path());
    { std::ofstream(path) << (c.script == std::string("Big") ? "function run() { quit(\"!Big\"); }\n" : ""); }
    fs::resize_file(path, c.size);
    EXPECT_EQ(runTavro(std::string("-run ") + c.script, "timeout 300"), c.status) << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
    EXPECT_EQ(output_.find("Program fault"), std::string::npos) << output_;
    if (c.status == 0) EXPECT_NE(barsLine(output_), "") << "the run went through:\n" << output_;
    fs::remove(path);
    copyAssetList();
  }
}

// A Test whose report, chart image or trade list could not be written (a
// folder in its place) names the file and ends with status 1: its results
// are not all there. With each file in place again it ends with 0.
TEST_F(FileFaultsTest, ATestWhoseResultsWereNotWrittenEndsWithAnError) {
  writeScript("Disk", kDiskScript);
  for (const char* name : {"Log/Disk_EURUSD.txt", "Log/Disk_EURUSD.png", "Log/testtrades.csv"}) {
    SCOPED_TRACE(name);
    fs::remove(app_ / name);
    fs::create_directory(app_ / name);
    std::ofstream(app_ / name / "kept") << "a folder that is not empty";
    EXPECT_EQ(runTavro("-run Disk"), 1) << output_;
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    const std::string listed = std::string(name) == "Log/testtrades.csv" ? name : shown;
    EXPECT_NE(output_.find("\nError 062: Can't write " + listed + " (Is a directory)"), std::string::npos)
        << output_;
    fs::remove_all(app_ / name);
    EXPECT_EQ(runTavro("-run Disk"), 0) << output_;
  }
}

// Under a file size limit (a disk that fills up), every file under Log that
// can't be written whole is reported with the system's reason and stays as it
// was; the trade list never ends in half a line, and its failure is reported
// once, not once per trade. The run ends with status 1.
TEST_F(FileFaultsTest, FullDiskLeavesOldFilesAndSaysWhy) {
  writeScript("Disk", kDiskScript);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const std::string report = file("Log/Disk_EURUSD.txt");
  ASSERT_GT(file("Log/testtrades.csv").size(), 20000u);
  fs::remove(app_ / "Log" / "testtrades.csv");

  // 16 KB: less than the log and the trade list, more than the report.
  ASSERT_EQ(runTavro("-run Disk", "trap '' XFSZ; ulimit -f 32;"), 1) << output_;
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
  // Temporary files are ".<name>.~<pid>" (the script's record of its result
  // files, ".Disk.results", is none).
  for (const auto& entry : fs::directory_iterator(app_ / "Log"))
    EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
        << "temporary file left: " << entry.path();
}

// A script that trains parameters, rules and factors and writes the three
// trained files; slowMin changes what it trains.
std::string trainingScript(int slowMin) {
  return "function run()\n{\n  BarPeriod = 240;\n  StartDate = 20230101;\n  EndDate = 20230630;\n"
         "  LookBack = 60;\n  set(MODE_TRAIN_PARAMETERS|MODE_TRAIN_RULES|MODE_TRAIN_FACTORS);\n"
         "  var fast = optimize(10, 5, 15, 5, 0);\n  var slow = optimize(40, " +
         std::to_string(slowMin) +
         ", 50, 10, 0);\n"
         "  vars Price = series(priceClose(0), 0);\n"
         "  vars Fast = series(SMA(Price, fast), 0);\n  vars Slow = series(SMA(Price, slow), 0);\n"
         "  if(adviseLong(0x400000, 0, Fast[0]-Slow[0], Fast[1]-Slow[1]) > 0 && crossOver(Fast, Slow))\n"
         "    enterLong(0);\n"
         "  if(crossUnder(Fast, Slow)) enterShort(0);\n}\n";
}

const char* const kTrainedFiles[] = {"Data/Kill_EURUSD.par", "Data/Kill_EURUSD.c", "Data/Kill_EURUSD.fac"};

// A kill at any step of the rewrite of each trained file (temporary file
// written, synced, closed, renamed) leaves every trained file old or new,
// never empty, cut or mixed; the next training puts the new ones in place.
// The rules file is also stored after each parameter step: a kill there
// leaves that step's whole rules.
TEST_F(FileFaultsTest, KillDuringTrainingLeavesEachTrainedFileOldOrNew) {
  std::map<std::string, std::string> newer, older;
  writeScript("Kill", trainingScript(45));
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  for (const char* name : kTrainedFiles) newer[name] = file(name);
  writeScript("Kill", trainingScript(30));
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  for (const char* name : kTrainedFiles) older[name] = file(name);
  ASSERT_NE(older["Data/Kill_EURUSD.par"], newer["Data/Kill_EURUSD.par"]);
  ASSERT_EQ(older["Data/Kill_EURUSD.par"].rfind("EUR/USD ", 0), 0u) << older["Data/Kill_EURUSD.par"];
  writeScript("Kill", trainingScript(45));

  const std::string rulesHead = "// Prediction rules generated by Tavro\n";
  for (const char* target : {".par", ".c", ".fac"}) {
    for (const char* point : {"replace-written", "replace-synced", "replace-closed", "replace-renamed"}) {
      SCOPED_TRACE(std::string(target) + " " + point);
      for (const char* name : kTrainedFiles) std::ofstream(app_ / name, std::ios::binary | std::ios::trunc) << older[name];
      EXPECT_NE(runTavro("-train Kill", "", std::string("TAVRO_FAULT=") + point + ":1:Kill_EURUSD" + target), 0)
          << output_;
      EXPECT_EQ(output_.find("Factors stored"), std::string::npos) << output_;
      for (const char* name : kTrainedFiles) {
        const std::string after = file(name);
        if (after == older[name] || after == newer[name]) continue;
        const bool stepRules = std::string(name).ends_with(".c") && after.rfind(rulesHead, 0) == 0 &&
                               after.ends_with("}\n");
        EXPECT_TRUE(stepRules) << name << " is neither old nor new:\n" << after;
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(app_ / "Data"))
    EXPECT_NE(entry.path().filename().string().rfind('.', 0), 0u) << "temporary file left: " << entry.path();
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  for (const char* name : kTrainedFiles) EXPECT_EQ(file(name), newer[name]) << name;
}

// Nothing can be written at all (a full disk): a Test run names every file it
// could not write once, with the system's reason, leaves the report, the
// chart, the plot export and the profit curves of the run before as they
// were and ends with status 1; a training run names each trained file, keeps
// the old ones and ends with an error. A script's own file functions that
// fail give it their result and leave the status alone.
TEST_F(FileFaultsTest, FullDiskReportsEveryFileOnceAndKeepsTheOldOnes) {
#if defined(__SANITIZE_ADDRESS__)
  // Not in the sanitizer build (make sanitize) where i386 code runs under
  // qemu-user: AddressSanitizer's runtime reads /proc/self/maps as the program
  // starts, qemu-user answers that read from a temporary file it writes
  // first, and with no file size allowed (ulimit -f 0) the map is empty and
  // the runtime stops before the program runs ("CHECK failed:
  // sanitizer_linux_libcdep.cpp:123", GetThreadStackTopAndBottom).
  if (TAVRO_I386_EMULATED) GTEST_SKIP() << "ulimit -f 0 stops AddressSanitizer's start under qemu-user";
#endif
  writeScript("Disk", kDiskScript);
  ASSERT_EQ(runTavro("-run Disk"), 0) << output_;
  const char* const kept[] = {"Log/Disk_EURUSD.txt", "Log/Disk_EURUSD.png", "Log/Disk_EURUSD_plot.csv",
                              "Log/Disk_EURUSD_pnl.csv", "Data/Disk_EURUSD_pnl.dbl"};
  std::map<std::string, std::string> before;
  for (const char* name : kept) {
    before[name] = file(name);
    ASSERT_FALSE(before[name].empty()) << name;
  }

  ASSERT_EQ(runTavro("-run Disk", "trap '' XFSZ; ulimit -f 0;"), 1) << output_;
  for (const char* name : kept) {
    EXPECT_EQ(file(name), before[name]) << name;
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    const std::regex message("\nError 062: Can't write " + std::regex_replace(shown, std::regex(R"([\\.])"), R"(\$&)") +
                             R"( \(File too large\))");
    EXPECT_EQ(std::distance(std::sregex_iterator(output_.begin(), output_.end(), message), std::sregex_iterator()), 1)
        << name << "\n" << output_;
  }

  // The file functions of scripts: nothing written, a result of 0, the old
  // content kept, every file named.
  writeScript("Files",
              "function main()\n{\n  NumYears = -1;\n"
              "  printf(\"\\nwrite %i\", (int)file_write(\"Data\\\\w.txt\", \"new text\", 0));\n"
              "  printf(\"\\ncopy %i\", (int)file_copy(\"Data\\\\copy.txt\", \"Strategy\\\\Files.c\"));\n"
              "  printf(\"\\nappend %i\", (int)file_append(\"Data\\\\a.txt\", \"more\"));\n"
              "  putvar(\"Data\\\\vars.txt\", \"Second\", 2);\n"
              "  putvar(\"Data\\\\vars.txt\", \"First\", 3);\n}\nfunction run() {}\n");
  const std::map<std::string, std::string> files = {{"Data/w.txt", "old text"},
                                                    {"Data/copy.txt", "old copy"},
                                                    {"Data/a.txt", "old lines\n"},
                                                    {"Data/vars.txt", "First,      1.00000\r\n"}};
  for (const auto& [name, content] : files) std::ofstream(app_ / name, std::ios::binary) << content;
  EXPECT_EQ(runTavro("-run Files", "trap '' XFSZ; ulimit -f 0;"), 0) << output_;
  EXPECT_NE(output_.find("\nwrite 0\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\ncopy 0\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nappend 0"), std::string::npos) << output_;
  for (const auto& [name, content] : files) {
    EXPECT_EQ(file(name), content) << name;
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_NE(output_.find("\nError 062: Can't write " + shown + " (File too large)"), std::string::npos)
        << name << "\n" << output_;
  }

  writeScript("Kill", trainingScript(45));
  ASSERT_EQ(runTavro("-train Kill"), 0) << output_;
  std::map<std::string, std::string> trained;
  for (const char* name : kTrainedFiles) trained[name] = file(name);
  writeScript("Kill", trainingScript(30));
  EXPECT_EQ(runTavro("-train Kill", "trap '' XFSZ; ulimit -f 0;"), 1) << output_;
  EXPECT_NE(output_.find("\nError 062: Can't write Data\\Kill_EURUSD.par (File too large)"), std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("Parameters stored"), std::string::npos) << output_;
  for (const char* name : kTrainedFiles) EXPECT_EQ(file(name), trained[name]) << name;
}

}  // namespace
