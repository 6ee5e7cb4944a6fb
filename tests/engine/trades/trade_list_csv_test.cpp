// The trade list CSV: a golden file written from a fixed set of trades and
// checked field by field against the column order of the header, the
// decimal-comma form, the exit types and a run without a trade list. The
// price and amount texts come from analysis' formatters, as in the program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "analysis/number_format.h"
#include "engine/state/analysis_services.h"
#include "engine/trades/trade_reports.h"
#include "platform/folders.h"
#include "tests/engine/service_doubles.h"
#include "trade_fixture.h"

namespace engine {
namespace {

class AnalysisFormatters : public service_doubles::RecordingAnalysis {
 public:
  const char* formatPrice(double value, int mode) override {
    return analysis::formatPrice(value, mode);
  }
  const char* formatSignedAmount(double value) override {
    return analysis::formatSignedAmount(value);
  }
};

class CommaSetting : public service_doubles::RecordingAssetServices {
 public:
  bool comma = false;
  bool commaSetting() const override { return comma; }
};

class ContractTexts : public service_doubles::RecordingTradeServices {
 public:
  const char* contractText(const TradeRecord*) override { return "SPY_C470_20240119"; }
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

class TradeListCsvTest : public TradeTest {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/trade_list_locks";
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void SetUp() override {
    TradeTest::SetUp();
    setAnalysisServices(&formatters);
    setAssetServices(&settings);
    setTradeServices(&texts);
    path = std::string("Log\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_trades.csv";
    std::filesystem::create_directories("Log");
    std::remove(platform::convertPath(path).c_str());
    g->TradeListFile = path.c_str();
    g->ScriptName = "Golden";
  }
  void TearDown() override {
    closeRunTradeList();
    TradeTest::TearDown();
  }
  // The list as the run leaves it: a Test run's list is written out when it
  // is closed.
  std::string content() const {
    closeRunTradeList();
    return fileText(path);
  }
  static std::string fileText(const std::string& path) {
    std::ifstream in(platform::convertPath(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static TradeRecord* closed(const char* assetName, const char* algo, uint32_t flags, int id,
                             float entry, float exit, float spread) {
    TradeRecord* t = trade(assetName, algo, flags, 0, id);
    t->EntryPrice = entry;
    t->Price = exit;
    t->Spread = spread;
    t->EntryTime = 45292.5;  // 2024-01-01 12:00
    return t;
  }

  AnalysisFormatters formatters;
  CommaSetting settings;
  ContractTexts texts;
  std::string path;
};

TEST_F(TradeListCsvTest, GoldenFileHasOneRecordPerExitInTheHeaderColumnOrder) {
  asset("SPX500");
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1201, 1.25f, 1.2f, 0.0002f), -10.5, 0.25, 2,
                 45293.25);
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeShort | kTradeTarget, 1305, 1.3f, 1.28f, 0.0003f),
                 12.5, -0.5, 1, 45293.5);
  appendTradeCsv(closed("SPX500", "", kTradeSold, 1402, 4750.25f, 4800, 0.5f), 250, 0, 1, 45294);
  TradeRecord* call = closed("SPX500", "OPT", kTradeExitByTmf, 1517, 5.2f, 6.1f, 0);
  call->ContractKind = kContractCall;
  appendTradeCsv(call, 90, 0, 3, 45310.75);
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeShort | kTradeCancelled, 1620, 1.1f, 1.1f, 0), 0,
                 0, 1, 45295);
  TradeRecord* put = closed("SPX500", "OPT", kTradeShort | kTradeExercised, 1733, 3.5f, 0, 0);
  put->ContractKind = kContractPut;
  appendTradeCsv(put, -35, 0, 1, 45310);

  const std::string text = content();
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  const std::vector<std::string> lines = split(text, '\n');
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], kTradeListHeader);

  const std::vector<std::string> columns = split(lines[0], ',');
  const std::vector<std::vector<std::string>> expected = {
      {"TRND", "Long", "EUR/USD", "1201", "2", "2024-01-01 12:00", "2024-01-02 06:00", "1.25000",
       "1.19980", "-10.50", "0.25", "Stop"},
      {"TRND", "Short", "EUR/USD", "1305", "1", "2024-01-01 12:00", "2024-01-02 12:00", "1.29970",
       "1.28000", "+12.50", "-0.50", "Target"},
      {"Golden", "Long", "SPX500", "1402", "1", "2024-01-01 12:00", "2024-01-03 00:00", "4750.25",
       "4799.50", "+250.00", "0.00", "Sold"},
      {"OPT", "Long Call", "SPY_C470_20240119", "1517", "3", "2024-01-01 12:00", "2024-01-19 18:00",
       "5.20000", "6.10000", "+90.00", "0.00", "Exit"},
      {"TRND", "Short", "EUR/USD", "1620", "1", "2024-01-01 12:00", "2024-01-04 00:00", "1.10000",
       "1.10000", "0", "0.00", "Cancelled"},
      {"OPT", "Short Put", "SPY_C470_20240119", "1733", "1", "2024-01-01 12:00", "2024-01-19 00:00",
       "3.50000", "0.0", "-35.00", "0.00", "Exercise"},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string> fields = split(lines[i + 1], ',');
    ASSERT_EQ(fields.size(), columns.size()) << lines[i + 1];
    for (size_t k = 0; k < columns.size(); ++k)
      EXPECT_EQ(fields[k], expected[i][k]) << "record " << i + 1 << " column " << columns[k];
  }
}

// Tools read the Profit column and add it up: it keeps the cents of any
// amount, where the messages' amount text drops them from 100 on. Smaller
// amounts keep the decimals of that text, zero stays "0", and an amount
// setting of fewer than two decimals gives two. The Roll column has two
// decimals at any size; a roll that reads zero there carries no sign, as
// Profit's zero carries none (a long trade held less than a day: 0 times a
// negative rollover).
TEST_F(TradeListCsvTest, ProfitKeepsItsCentsWhateverItsSize) {
  const struct {
    double result, roll;
    int digits;  // the amount digits setting; 0 = by size
    const char* profit;
    const char* rollText;
  } cases[] = {
      {-651.40, 0, 0, "-651.40", "0.00"},
      {1500, 12345.67, 0, "+1500.00", "12345.67"},
      {123456.78, -0.5, 0, "+123456.78", "-0.50"},
      {-99.99, 0, 0, "-99.99", "0.00"},
      {25.5, 0, 0, "+25.50", "0.00"},
      {0.05, 0, 0, "+0.0500", "0.00"},
      {0.005, 0, 0, "+0.0050000", "0.00"},
      {0, 0, 0, "0", "0.00"},
      {5.25, 0, 1, "+5.25", "0.00"},
      {651.4, 0, 3, "+651.400", "0.00"},
      {-12.5, -0.0, 0, "-12.50", "0.00"},
      {12.5, -0.004, 0, "+12.50", "0.00"},
      {12.5, -0.005, 0, "+12.50", "-0.01"},
      {-0.0, 0.004, 0, "0", "0.00"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    g->AccountDigit = c.digits;
    appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1201, 1.25f, 1.2f, 0), c.result, c.roll, 1, 45293.25);
    expected.push_back(std::string(c.profit) + "," + c.rollText + ",Stop");
  }
  g->AccountDigit = 0;
  const std::vector<std::string> lines = split(content(), '\n');
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string> fields = split(lines[i + 1], ',');
    ASSERT_EQ(fields.size(), 12u) << lines[i + 1];
    EXPECT_EQ(fields[9] + "," + fields[10] + "," + fields[11], expected[i]) << cases[i].result;
  }
  settings.comma = true;
  std::remove(platform::convertPath(path).c_str());
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1201, 1.25f, 1.2f, 0), -651.40, 0, 1, 45293.25);
  EXPECT_NE(content().find(";-651,40;0,00;Stop"), std::string::npos) << content();
}

TEST_F(TradeListCsvTest, DecimalCommaFormUsesSemicolons) {
  settings.comma = true;
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1201, 1.25f, 1.2f, 0), 12.5, 12.5, 1,
                 45293.25);
  EXPECT_EQ(
      content(),
      "Name;Type;Asset;ID;Lots;Open;Close;Entry;Exit;Profit;Roll;ExitType\n"
      "TRND;Long;EUR/USD;1201;1;2024-01-01 12:00;2024-01-02 06:00;1,25000;1,20000;+12,50;12,50;"
      "Stop");
}

TEST_F(TradeListCsvTest, AnExistingFileIsAppendedWithoutASecondHeader) {
  {
    std::ofstream out(platform::convertPath(path), std::ios::binary);
    out << "kept";
  }
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeTime, 5, 1.5f, 1.5f, 0), 0, 0, 1, 45293);
  EXPECT_EQ(content(),
            "kept\nTRND,Long,EUR/USD,5,1,2024-01-01 12:00,2024-01-02 00:00,1.50000,"
            "1.50000,0,0.00,Time");
}

// A Test run keeps its list open and writes its lines in batches of whole
// lines, all of them when the list is closed; a trading list is opened for
// every line, each line in the file at once. Either way a list started
// afresh (closed, deleted) gets its header again, and lines for two lists in
// turn land in their own files.
TEST_F(TradeListCsvTest, LinesReachTheirFilesWholeAndInOrder) {
  const std::string line1 = "\nTRND,Long,EUR/USD,1,1,2024-01-01 12:00,2024-01-02 00:00,1.000000,1.000000,+1.00,0.00,Stop";
  const std::string line2 = "\nTRND,Long,EUR/USD,2,1,2024-01-01 12:00,2024-01-02 00:00,1.000000,1.000000,+1.00,0.00,Stop";
  const std::string other = std::string("Log\\") + "second_trades.csv";
  for (uint32_t runState : {kRunTest, kRunTrade}) {
    SCOPED_TRACE(runState == kRunTest ? "test run" : "trading run");
    g->RunState = runState;
    std::remove(platform::convertPath(path).c_str());
    std::remove(platform::convertPath(other).c_str());
    g->TradeListFile = path.c_str();
    appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0), 1, 0, 1, 45293);
    if (runState == kRunTrade) EXPECT_EQ(fileText(path), kTradeListHeader + line1) << "written at once";
    g->TradeListFile = other.c_str();
    appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 2, 1, 1, 0), 1, 0, 1, 45293);
    g->TradeListFile = path.c_str();
    appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 2, 1, 1, 0), 1, 0, 1, 45293);
    EXPECT_EQ(content(), kTradeListHeader + line1 + line2);
    EXPECT_EQ(fileText(other), kTradeListHeader + line2);

    std::remove(platform::convertPath(path).c_str());  // the next run starts its list afresh
    appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0), 1, 0, 1, 45293);
    EXPECT_EQ(content(), kTradeListHeader + line1);
  }
  EXPECT_TRUE(recordedMessages().empty());
}

// A script that switches diagnostics on and off in the middle of a Test run
// turns the list to a line-by-line file and back: the header stays first and
// the lines stay in order.
TEST_F(TradeListCsvTest, DiagnosticsSwitchedInTheRunKeepTheLinesInOrder) {
  g->RunState = kRunTest;
  std::string expected = kTradeListHeader;
  TradeRecord* t = closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0);
  for (int id = 1; id <= 6; ++id) {
    if (id == 3) g->OptionFlags |= kOptDiagnostics;
    if (id == 5) g->OptionFlags &= ~kOptDiagnostics;
    t->Id = id;
    appendTradeCsv(t, 1, 0, 1, 45293);
    expected += "\nTRND,Long,EUR/USD," + std::to_string(id) +
                ",1,2024-01-01 12:00,2024-01-02 00:00,1.000000,1.000000,+1.00,0.00,Stop";
  }
  EXPECT_EQ(content(), expected);
}

// A Test run's list holds only whole lines at any time, across many batches.
TEST_F(TradeListCsvTest, ATestListHoldsOnlyWholeLinesWhileItIsWritten) {
  g->RunState = kRunTest;
  std::string expected = kTradeListHeader;
  TradeRecord* t = closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0);
  for (int id = 1; id <= 2000; ++id) {
    t->Id = id;
    appendTradeCsv(t, 1, 0, 1, 45293);
    expected += "\nTRND,Long,EUR/USD," + std::to_string(id) +
                ",1,2024-01-01 12:00,2024-01-02 00:00,1.000000,1.000000,+1.00,0.00,Stop";
    if (id % 250 == 0) {
      const std::string written = fileText(path);
      ASSERT_EQ(expected.compare(0, written.size(), written), 0) << "a prefix of the list, line " << id;
      ASSERT_TRUE(written.empty() || written.size() == expected.size() ||
                  expected[written.size()] == '\n') << "whole lines only, line " << id;
    }
  }
  EXPECT_EQ(content(), expected);
}

TEST_F(TradeListCsvTest, NoTradeListNoFile) {
  g->TradeListFile = nullptr;
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0), 1, 0, 1, 45293);
  EXPECT_FALSE(std::ifstream(platform::convertPath(path)).good());
  g->TradeListFile = "no_such_folder/x/trades.csv";  // can't be opened: reported once
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0), 1, 0, 1, 45293);
  appendTradeCsv(closed("EUR/USD", "TRND", kTradeStop, 1, 1, 1, 0), 1, 0, 1, 45293);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text,
            "\nError 062: Can't write no_such_folder/x/trades.csv (No such file or directory)");
}

TEST_F(TradeListCsvTest, ExitTypesInTheirOrder) {
  const struct {
    uint32_t flags;
    const char* name;
  } cases[] = {
      {kTradeClosed | kTradeStop, "Closed"},
      {kTradeCancelled | kTradeStop, "Cancelled"},
      {kTradeStop | kTradeTarget, "Stop"},
      {kTradeTarget | kTradeTime, "Target"},
      {kTradeTime | kTradeExpired, "Time"},
      {kTradeExpired | kTradeExercised, "Expired"},
      {kTradeExercised | kTradeExitByTmf, "Exercise"},
      {kTradeExitByTmf | kTradeSold, "Exit"},
      {kTradeSold, "Sold"},
      {kTradeReverse, "Reverse"},
      {0, "Reverse"},
  };
  for (const auto& c : cases) EXPECT_STREQ(exitTypeName(c.flags), c.name) << std::hex << c.flags;
}

}  // namespace
}  // namespace engine
