// The web history download from the local price server, through the engine's
// assetHistory: the request text of every web source, the history file and
// the raw answer it produces, retries after answers that don't parse, error
// pages, fresh files, parse-only downloads, the row corrections, and that no
// printed text carries a key.
#include "scriptlib/data/web_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data_test_support.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_download.h"
#include "price_server.h"
#include "scriptlib/net/http_requests.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace {

using namespace scriptlib;
using namespace data_test;

// Both keys are distinctive texts, so the search in TearDown can't hit them by chance in an
// ordinary message.
const char* kQuandlKey = "QK-51a2e0";
const char* kAvKey = "AVK-9d4c77";
// A fixed clock makes the request texts predictable: 43840.5 becomes period2=1578657600 and
// d2=20200110 in the expected requests below.
const double kNow = 43840.5;  // 2020-01-10 12:00 UTC

// The server lives as long as the suite, while its replies, its request log and the engine
// settings are set anew before each test. A test first places its replies, then calls assetHistory
// and compares the log, the files and the messages.
class WebHistoryTest : public DataFolderTest {
 protected:
  // The start error is only stored here; SetUp asserts on it, so each test reports the cause
  // instead of failing later with missing requests.
  static void SetUpTestSuite() { problem = server.start("web_history"); }
  static void TearDownTestSuite() { server.stop(); }

  void SetUp() override {
    DataFolderTest::SetUp();
    ASSERT_EQ(problem, "") << "the price server could not be started";
    server.reset();
    // The sources named here share one address, so a test can tell them apart only by the path and
    // query in the request log.
    for (const char* url : {"QuandlURL", "GoogleURL", "YahooURL", "StooqURL", "AVURL", "BittrexURL", "CryptoCURL"})
      window.answers.settings[url] = server.address();
    window.answers.settings["QuandlKey"] = kQuandlKey;
    window.answers.settings["AVApiKey"] = kAvKey;
    window.answers.secretTexts = {kQuandlKey, kAvKey};  // the window keeps its keys secret
    window.install();
    installWebHistory();
    freeAllHttpRequests();
    engine::g->OptionFlags = 2 | engine::kOptDiagnostics;
    // An unforced call downloads only with this bit set; FreshFileIsNotFetchedAgainUnlessForced
    // clears it to check the other case.
    engine::g->RunState |= engine::kRunSetup;
    engine::g->NowTime = kNow;
    // The start year shows up in the expected requests as period1=1577836800,
    // start_date=2020-01-01 and startdate=01-Jan-2020; the d1=20000101 requests don't follow it.
    engine::g->StartDate = 2020;
    engine::g->EndDate = 2020;
    engine::g->NumYears = 1;
    engine::g->LookBack = 0;
    engine::g->BarPeriod = 1440;
    engine::g->OutlierRatio = 0;  // no split or outlier checks unless a test asks
  }
  void TearDown() override {
    // Runs after each test, so the error and retry paths are checked for keys too. The parameter
    // names are searched as well, which catches a printed request even if its key was blanked out.
    for (const auto& m : engine::recordedMessages()) {
      EXPECT_EQ(m.text.find(kQuandlKey), std::string::npos) << "a printed text carries a key";
      EXPECT_EQ(m.text.find(kAvKey), std::string::npos) << "a printed text carries a key";
      EXPECT_EQ(m.text.find("api_key="), std::string::npos) << "a request text was printed";
      EXPECT_EQ(m.text.find("apikey="), std::string::npos) << "a request text was printed";
    }
    // The downloader is registered with the engine, not with the fixture, so it has to be taken
    // out again here.
    engine::setWebHistoryDownloader(nullptr);
    freeAllHttpRequests();
    DataFolderTest::TearDown();
  }

  // The bars of a history file.
  static std::vector<engine::BarRecord> bars(const std::string& file) {
    const std::string data = readText(file);
    // The file is a plain array of records without a header; the division drops an incomplete
    // record at the end.
    std::vector<engine::BarRecord> out(data.size() / sizeof(engine::BarRecord));
    std::memcpy(out.data(), data.data(), out.size() * sizeof(engine::BarRecord));
    return out;
  }
  // The closes are stored as float and widened here, so expected values that aren't exact in
  // binary must be written as float: 1.2f matches, 1.2 would not. 2.375 and 3.375 are exact either
  // way.
  static std::vector<double> closes(const std::string& file) {
    std::vector<double> c;
    for (const auto& b : bars(file)) c.push_back(b.close);
    return c;
  }

  // Static because SetUpTestSuite fills both before the first fixture object exists; the window
  // below is new for each test.
  static inline PriceServer server;
  static inline std::string problem;
  engine_test::RecordingWindow window;
};

// Rows run from the newest to the oldest, the same order the history file has: the bar of January
// 6 is element 0.
const char* kGoogleCsv =
    "Date,Open,High,Low,Close,Volume\n"
    "6-Jan-20,1.125,1.25,1.0,1.2,1000\n"
    "3-Jan-20,2.25,2.5,2.0,2.375,2000\n"
    "2-Jan-20,3.25,3.5,3.0,3.375,3000\n";
// Adj. Close equals Close in both rows, so the adjustment factor is 1 and the stored closes are
// the plain ones.
const char* kWikiCsv =
    "Date,Open,High,Low,Close,Volume,Ex-Dividend,Split Ratio,Adj. Open,Adj. High,Adj. Low,"
    "Adj. Close,Adj. Volume\n"
    "2020-01-06,1.125,1.25,1.0,1.2,1000,0,1,1,1,1,1.2,1000\n"
    "2020-01-03,2.25,2.5,2.0,2.375,2000,0,1,1,1,1,2.375,2000\n";
const char* kAvCsv =
    "timestamp,open,high,low,close,adjusted_close,volume,dividend_amount,split_coefficient\n"
    "2020-01-06,1.125,1.25,1.0,1.2,1.2,1000,0,1\n"
    "2020-01-03,2.25,2.5,2.0,2.375,2.375,2000,0,1\n"
    "2020-01-02,3.25,3.5,3.0,3.375,3.375,3000,0,1\n";

// One download and what must come of it. The request is compared as a whole with the log line, so
// it holds the key parameter at its exact place for the two sources that need a key.
struct Source {
  const char* symbol;
  // The source bit plus flags; the low digit asks for a bar size, as in 0x40001 for oneMin and
  // 0x80002 for histohour.
  int mode;
  std::string reply;
  std::string request;  // without the keys, which are checked apart
  // The name is derived from the symbol, and the slash is treated by source: WIKI/AAPL loses its
  // prefix and gives AAPL.t6, BTC/USD is joined to BTCUSD.t6.
  const char* file;
  const char* raw;
  std::vector<double> closes;
  const char* report;
};

TEST_F(WebHistoryTest, EveryWebSourceRequestsAndStoresItsHistory) {
  const int force = engine::kHistoryForce;
  const std::string quandlKey = std::string("&api_key=") + kQuandlKey;
  const std::string avKey = std::string("&apikey=") + kAvKey;
  const Source sources[] = {
      {"SPY", 0x1000 | force, fixture("prices.json"),
       "/quote/SPY/history?period1=1577836800&period2=1578657600&interval=1d&filter=history"
       "&frequency=1d",
       "SPY.t6", "history.json", {1.1f, 2.3f, 3.375}, " 3 bars read"},  // adjusted closes
      {"WIKI/AAPL", 0x2000 | force, kWikiCsv,
       "/api/v3/datasets/WIKI/AAPL.csv?start_date=2020-01-01" + quandlKey, "AAPL.t6",
       "history.csv", {1.2f, 2.375}, " 2 bars read"},
      {"SPY", 0x4000 | force, kGoogleCsv, "/finance/historical?q=SPY&startdate=01-Jan-2020&output=csv",
       "SPY.t6", "history.csv", {1.2f, 2.375, 3.375}, " 3 bars read"},
      {"SPY", 0x10000 | force, fixture("daily_asc.csv"),
       "/q/d/l/?s=SPY.US&d1=20000101&d2=20200110&i=d", "SPY.t6", "history.csv",
       {1.2f, 2.375, 3.375}, " 3 bars read"},
      {"EURUSD", 0x10000 | force | engine::kHistoryNoAdjust, fixture("daily_asc.csv"),
       "/q/d/l/?s=EURUSD&d1=20000101&d2=20200110&i=d&o=1111111", "EURUSD.t6", "history.csv",
       {1.2f, 2.375, 3.375}, " 3 bars read"},
      {"SPY", 0x8000 | force, kAvCsv,
       "/query?function=TIME_SERIES_DAILY_ADJUSTED&symbol=SPY&outputsize=full" + avKey +
           "&datatype=csv",
       "SPY.t6", "history.csv", {1.2f, 2.375, 3.375}, " 3 bars read"},
      {"BTC-LTC", 0x40001 | force, fixture("letter_keys.json"),
       "/Api/v2.0/pub/market/GetTicks?marketName=BTC-LTC&tickInterval=oneMin", "BTC-LTC.t6",
       "history.json", {1.2f, 2.375, 3.375}, " 3 M1 bars read"},
      {"BTC/USD", 0x80002 | force, fixture("word_keys.json"),
       "/data/histohour?fsym=BTC&tsym=USD&limit=2000", "BTCUSD.t6", "history.json",
       {1.2f, 3.375}, " 2 H1 bars read"},
      {"BTCUSD", 0x80000 | force | engine::kHistoryShort, fixture("word_keys.json"),
       "/data/histoday?fsym=BTC&tsym=USD&limit=2", "BTCUSD.t6", "history.json", {1.2f, 3.375},
       " 2 bars read"},
  };
  for (const Source& s : sources) {
    // Clears the log of the row before, as the comparison below expects exactly one request. It
    // removes the replies too, so it must come before reply().
    server.reset();
    server.reply(s.reply);
    // Several rows write SPY.t6; without the removal, a row that stores nothing could pass on the
    // file of an earlier one.
    std::filesystem::remove(std::string("History/") + s.file);
    engine::clearRecordedMessages();
    engine::assetHistory(s.symbol, s.mode);
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET " + s.request}) << s.symbol;
    EXPECT_EQ(closes(std::string("History/") + s.file), s.closes) << s.symbol << " " << s.mode;
    EXPECT_EQ(readText(std::string("History/") + s.raw), s.reply) << s.symbol;
    // Compares the complete output, so an additional warning or a second attempt that prints
    // something fails the row.
    EXPECT_EQ(messages(), std::string("\nDownload ") + s.symbol + ".." + s.report) << s.symbol;
  }
}

TEST_F(WebHistoryTest, BarsHoldTheFieldsOfTheBarRecord) {
  server.reply(kGoogleCsv);
  engine::assetHistory("SPY", 0x4000 | engine::kHistoryForce);
  const std::vector<engine::BarRecord> b = bars("History/SPY.t6");
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].time, kJan6);
  EXPECT_EQ(b[2].time, kJan2);
  EXPECT_EQ(b[0].high, 1.25f);
  EXPECT_EQ(b[0].low, 1.0f);
  EXPECT_EQ(b[0].open, 1.125f);
  // This source has no bid and ask columns, hence no spread.
  EXPECT_EQ(b[0].value, 0.0f);
  EXPECT_EQ(b[0].volume, 1000.0f);
}

TEST_F(WebHistoryTest, AnswerThatDoesNotParseIsFetchedAgain) {
  // Status 200 makes this a parse failure rather than an error page; only the first request gets
  // it, the second receives the good table.
  server.reply("<html>busy, try again</html>", 200, 1);
  server.reply(kGoogleCsv, 200, 2);
  engine::assetHistory("SPY", 0x4000 | engine::kHistoryForce);
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(closes("History/SPY.t6").size(), 3u);

  // All attempts (DownloadRetries, 2) without a usable answer: "bad format",
  // and the file stays as it was.
  server.reset();
  // Without a request number the reply serves both attempts, so the retry can't succeed.
  server.reply("Date,Open\nnot a date,1\n");
  const std::string before = readText("History/SPY.t6");
  engine::clearRecordedMessages();
  engine::assetHistory("SPY", 0x4000 | engine::kHistoryForce);
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_NE(messages().find("\nSPY bad format"), std::string::npos);
  EXPECT_EQ(readText("History/SPY.t6"), before);
  // A Quandl dataset of another prefix can't be parsed either.
  server.reset();
  // The same text parses under the WIKI prefix in the table test, so it is the prefix, not the
  // content, that makes it unusable here.
  server.reply(kWikiCsv);
  engine::clearRecordedMessages();
  engine::assetHistory("OTHER/AAPL", 0x2000 | engine::kHistoryForce);
  EXPECT_NE(messages().find("\nOTHER/AAPL bad format"), std::string::npos);
}

TEST_F(WebHistoryTest, ErrorPagesEndTheDownloadAndKeepTheFile) {
  writeText("History/SPY.t6", "old history");
  for (int status : {404, 503}) {
    server.reset();
    // The body is a valid table, so the status alone must stop the download. Unlike an answer that
    // doesn't parse, it isn't requested a second time.
    server.reply(kGoogleCsv, status);
    engine::clearRecordedMessages();
    engine::assetHistory("SPY", 0x4000 | engine::kHistoryForce);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_NE(messages().find("\nError 056: Can't download SPY"), std::string::npos);
    EXPECT_EQ(readText("History/SPY.t6"), "old history");
  }
}

TEST_F(WebHistoryTest, FreshFileIsNotFetchedAgainUnlessForced) {
  // This text is no bar data, yet the file counts as up to date: the content isn't what decides
  // it.
  writeText("History/SPY.t6", "fresh");
  server.reply(fixture("prices.json"));
  engine::assetHistory("SPY", 0x1000);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(messages(), "\nSPY history up to date");
  engine::assetHistory("SPY", 0x1000 | engine::kHistoryForce);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(closes("History/SPY.t6").size(), 3u);
  // Outside the set-up call only a forced or short request downloads.
  engine::g->RunState &= ~engine::kRunSetup;
  // Drops the forced request from the log, so the check below sees only the unforced call.
  server.reset();
  engine::assetHistory("SPY", 0x1000);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebHistoryTest, ParseOnlyFillsDataSet1001WithoutAFile) {
  server.reply(kGoogleCsv);
  engine::assetHistory("SPY", 0x4000 | engine::kHistoryForce | engine::kHistoryParseOnly);
  EXPECT_FALSE(std::filesystem::exists("History/SPY.t6"));
  // Column 4 of the data set holds the closes, newest first as in a history file.
  EXPECT_EQ(column(kHistoryDataset, 4), (std::vector<double>{1.2f, 2.375, 3.375}));
}

// Adjusted closes scale the bar; a 2:1 step against the newer close is a split
// (counted), a jump beyond the outlier ratio replaces the row by the newer one.
TEST_F(WebHistoryTest, RowCorrectionsScaleCountSplitsAndFixOutliers) {
  // SetUp switches these checks off with 0. At 1.5, the step from 10 to 20 also exceeds the ratio
  // but counts as a split, while 500 against 20 is 25-fold and counts as an outlier.
  engine::g->OutlierRatio = 1.5;
  server.reply(
      "timestamp,open,high,low,close,adjusted_close,volume\n"
      "2020-01-08,10,11,9,10,5,100\n"
      "2020-01-07,10,11,9,10,5,100\n"
      "2020-01-06,20,22,18,20,0,100\n"
      "2020-01-03,20,22,18,20,0,100\n"
      "2020-01-02,500,550,450,500,0,100\n");
  engine::assetHistory("SPY", 0x8000 | engine::kHistoryForce);
  const std::vector<engine::BarRecord> b = bars("History/SPY.t6");
  // An outlier row is overwritten, not dropped, so five rows stay five bars.
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].close, 5.0f);  // scaled by 5 / 10
  EXPECT_EQ(b[0].open, 5.0f);
  EXPECT_EQ(b[0].high, 5.5f);
  EXPECT_EQ(b[0].value, 0.0f);
  // It also shows that an adjusted close of 0 means no adjustment: the row of January 3 kept its
  // 20 and passed it on.
  EXPECT_EQ(b[4].close, 20.0f);  // the outlier row took the newer row's values
  // Only the prices are taken over; the row keeps its own date, so the bars stay in time order.
  EXPECT_EQ(b[4].time, kJan2);
  EXPECT_NE(messages().find(" 5 bars read, 1 split, 1 outlier fixed"), std::string::npos);
}

// Bid and ask columns: the spread is ask minus bid, and a missing open comes
// from the older row's close.
TEST_F(WebHistoryTest, QuoteColumnsGiveSpreadAndOpen) {
  server.reply(
      "Date,High,Low,Mid,Last,Bid,Ask,Volume\n"
      "2020-01-06,1.3,1.1,1.2,1.25,1.2,1.22,500\n"
      "2020-01-03,1.4,1.0,1.2,1.15,1.1,1.125,600\n");
  engine::assetHistory("BITFINEX/BTCUSD", 0x2000 | engine::kHistoryForce);
  const std::vector<engine::BarRecord> b = bars("History/BTCUSD.t6");
  ASSERT_EQ(b.size(), 2u);
  // The difference of two rounded floats needs a tolerance; the other values are copied and
  // compare exactly.
  EXPECT_FLOAT_EQ(b[0].value, 1.22f - 1.2f);
  // The table has no open column, so January 6 opens at 1.15, the Last price of January 3.
  EXPECT_EQ(b[0].open, 1.15f);
  // The close is the Last column, 1.25, and not Mid, which is 1.2.
  EXPECT_EQ(b[0].close, 1.25f);  // no adjustment for quote columns
  EXPECT_EQ(b[1].open, 0.0f);    // the oldest row has no older neighbour
}

TEST_F(WebHistoryTest, WithoutDownloaderOrSourceNothingIsFetched) {
  engine::setWebHistoryDownloader(nullptr);
  engine::assetHistory("SPY", 0x4000 | engine::kHistoryForce);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_NE(messages().find("\nError 056: Can't download SPY"), std::string::npos);
  // Installed again so that the second half fails for the lack of a source alone; the 0 in the
  // request sets no source bit.
  installWebHistory();
  engine::WebHistoryRequest none{"SPY", "History\\SPY.t6", 0, 2020};
  EXPECT_EQ(downloadWebHistory(none), 0);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
