// The broker side of the history download against a fake BrokerHistory2 that
// serves a list of records: batches newest first and oldest first give the
// same file, failed calls are retried, the live lookback is padded or, after
// a market break, taken from the bars before its window, invalid
// records end a batch, a plug-in without a history call writes nothing,
// complete and empty years are left alone, a single file is extended, ticks
// become bid and ask records; then assetHistory's choice of years and the
// source keywords.
#include "engine/assets/history_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets_test_support.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"

namespace {

using namespace engine;
using assets_test::AssetsTest;

constexpr double kHour = 1.0 / 24;
constexpr double kJan1st2020 = 43831;  // OLE date of 2020-01-01

// Serves `records` (newest first) like a plug-in's history call: the newest
// `count` records in [start, end], in the order the plug-in is set to. Asset
// calls go to the fixture's recording services.
class FakeBroker : public assets_test::RecordingServices::AssetBroker {
 public:
  using AssetBroker::AssetBroker;
  struct Call {
    std::string symbol;
    double start, end;
    int minutes, count;
  };
  bool connectHistory(AssetRecord*) override { return connected; }
  int history(const char* symbol, double start, double end, int minutes, int count,
              BarRecord* buffer) override {
    calls.push_back({symbol, start, end, minutes, count});
    if (noHistoryCall) return -1;
    if (failuresLeft > 0) {
      --failuresLeft;
      return 0;
    }
    int n = 0;
    for (const BarRecord& r : records)
      if (r.time <= end && (r.time >= start || ignoresStart) && n < std::min(count, maxPerCall))
        buffer[n++] = r;
    if (oldestFirst) std::reverse(buffer, buffer + n);
    return n;
  }

  std::vector<BarRecord> records;
  std::vector<Call> calls;
  bool connected = true, oldestFirst = false, noHistoryCall = false;
  bool ignoresStart = false;  // answers by count, like a plug-in that sends only the end
  int failuresLeft = 0, maxPerCall = 1 << 30;
};

// Hourly bars ending one hour apart before `newest + 1 h`, newest first.
std::vector<BarRecord> hourlyBars(double newest, int n) {
  std::vector<BarRecord> bars;
  for (int i = 0; i < n; ++i) {
    float p = 1.0f + 0.001f * static_cast<float>(i);
    bars.push_back({newest - i * kHour, p + 0.01f, p - 0.01f, p, p + 0.005f, 0.0001f, 100.0f + i});
  }
  return bars;
}

std::string bytesOf(const std::vector<BarRecord>& bars) {
  return std::string(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(BarRecord));
}

class HistoryDownloadTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    setBrokerHost(&broker);
    asset = findAsset("EUR/USD");
    setupAssetRecord(asset, "EUR/USD");
    g->NowTime = kJan1st2020 + 9.5;  // 2020-01-10 12:00
    g->PollPeriod = 1;
    g->GapDays = 0;
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    AssetsTest::TearDown();
  }

  FakeBroker broker{services};
  AssetRecord* asset = nullptr;
};

// December 2019 in hourly bars: three batches of at most 300, then the broker
// has nothing older and the retries run out.
TEST_F(HistoryDownloadTest, BatchesInEitherOrderGiveTheSameYearFile) {
  const std::vector<BarRecord> bars = hourlyBars(kJan1st2020 - kHour, 744);
  broker.records = bars;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 1);
  EXPECT_EQ(readText("History/EURUSD_2019.t6"), bytesOf(bars));
  EXPECT_EQ(messages(), "\nLoad EUR/USD 2019..........." " 744 h");
  ASSERT_GE(broker.calls.size(), 3u);
  EXPECT_EQ(broker.calls[0].symbol, "EUR/USD");
  EXPECT_EQ(broker.calls[0].count, 300);
  EXPECT_EQ(broker.calls[0].minutes, 60);
  EXPECT_DOUBLE_EQ(broker.calls[0].start, kJan1st2020 - 365);
  EXPECT_NEAR(broker.calls[0].end, kJan1st2020 - 1.0 / 86400, 1e-9);
  EXPECT_NEAR(broker.calls[1].end, bars[299].time - kHour / 2, 1e-9);

  std::filesystem::remove("History/EURUSD_2019.t6");
  broker.oldestFirst = true;
  broker.calls.clear();
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 1);
  EXPECT_EQ(readText("History/EURUSD_2019.t6"), bytesOf(bars));
}

TEST_F(HistoryDownloadTest, FailedCallsAreRepeatedWithTheSameRequest) {
  const std::vector<BarRecord> bars = hourlyBars(kJan1st2020 - kHour, 20);
  broker.records = bars;
  broker.failuresLeft = 2;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 1);
  EXPECT_EQ(readText("History/EURUSD_2019.t6"), bytesOf(bars));
  ASSERT_GE(broker.calls.size(), 3u);
  EXPECT_EQ(broker.calls[1].end, broker.calls[0].end);
  EXPECT_EQ(broker.calls[2].end, broker.calls[0].end);
  EXPECT_EQ(messages().substr(0, 2), ".\n");  // a dot for the second failure
  // More than ten failures end the download.
  broker.failuresLeft = 100;
  broker.calls.clear();
  std::filesystem::remove("History/EURUSD_2019.t6");
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 0);
  EXPECT_EQ(broker.calls.size(), 11u);
  EXPECT_FALSE(std::filesystem::exists("History/EURUSD_2019.t6"));
}

TEST_F(HistoryDownloadTest, LookbackIsPaddedWithTheOldestBar) {
  g->LookBack = 30;  // 50 bars needed
  g->DataFlags |= kDataSingleFile;
  const std::vector<BarRecord> bars = hourlyBars(g->NowTime - kHour, 20);
  broker.records = bars;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 0, 60), 1);
  std::vector<BarRecord> expected = bars;
  for (int i = 1; i <= 30; ++i) {
    BarRecord r = bars.back();
    r.time = bars.back().time - i * kHour;
    expected.push_back(r);
  }
  const std::string file = readText("History/EURUSD.t6");
  ASSERT_EQ(file.size(), expected.size() * sizeof(BarRecord));
  std::vector<BarRecord> got(expected.size());
  std::memcpy(got.data(), file.data(), file.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(got[i].time, expected[i].time, 1e-9) << i;
    EXPECT_EQ(got[i].close, expected[i].close) << i;
  }
  EXPECT_EQ(broker.calls[0].count, 50);
  EXPECT_EQ(broker.calls[1].count, 30);
  EXPECT_NE(messages().find("\nPreload EUR/USD prices.."), std::string::npos);
  EXPECT_NE(messages().find(" 0+20 h"), std::string::npos);
}

// Trading starts on a weekend: the broker's newest bars all lie before the
// lookback window. They are the lookback, fetched in batches until enough
// arrived, not dropped as too old.
TEST_F(HistoryDownloadTest, LookbackAfterAMarketBreakTakesTheNewestBarsBeforeIt) {
  g->LookBack = 30;  // 50 bars needed
  g->DataFlags |= kDataSingleFile;
  const std::vector<BarRecord> bars = hourlyBars(g->NowTime - 3, 80);
  broker.records = bars;
  broker.ignoresStart = true;
  broker.maxPerCall = 20;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 0, 60), 1);
  EXPECT_EQ(readText("History/EURUSD.t6"), bytesOf({bars.begin(), bars.begin() + 50}));
  ASSERT_EQ(broker.calls.size(), 3u);
  EXPECT_EQ(broker.calls[2].count, 10);
  EXPECT_NE(messages().find(" 0+50 h"), std::string::npos) << messages();
}

TEST_F(HistoryDownloadTest, PluginWithoutHistoryCallWritesNothing) {
  broker.noHistoryCall = true;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 1);
  EXPECT_FALSE(std::filesystem::exists("History/EURUSD_2019.t6"));
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(loadAssetHistory("NoSuchAsset", 2019, 60), 0);  // no history symbol
}

// The batch ends at the invalid record; the next requests step past it, so
// it is the only record missing from the file.
TEST_F(HistoryDownloadTest, InvalidRecordEndsTheBatch) {
  std::vector<BarRecord> bars = hourlyBars(kJan1st2020 - kHour, 10);
  bars[5].close = 0;
  broker.records = bars;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 1);
  std::vector<BarRecord> valid = bars;
  valid.erase(valid.begin() + 5);
  EXPECT_EQ(readText("History/EURUSD_2019.t6"), bytesOf(valid));
  EXPECT_NE(messages().find("\nError 035: EUR/USD invalid tick 5"), std::string::npos);
  EXPECT_EQ(modeOf("invalid tick"), 0x20005);
}

TEST_F(HistoryDownloadTest, NothingReceivedLeavesTheFileAndFails) {
  writeText("History/EURUSD_2019.t6", bytesOf(hourlyBars(kJan1st2020 - 40, 3)));
  const std::string before = readText("History/EURUSD_2019.t6");
  broker.failuresLeft = 100;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 0);
  EXPECT_EQ(readText("History/EURUSD_2019.t6"), before);
  EXPECT_NE(messages().find(" - EUR/USD history unavailable!"), std::string::npos);
}

// So is a year file that is there but can't be read (more than the file
// functions can seek in, sparse here): it is named, and the download, which
// would replace it, fails.
TEST_F(HistoryDownloadTest, CompleteAndEmptyYearsAreLeftAlone) {
  writeText("History/EURUSD_2019.t6", bytesOf(hourlyBars(kJan1st2020 - 0.5, 3)));
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), -1);
  EXPECT_EQ(messages(), "\nEUR/USD 2019 complete");
  writeText("History/EURUSD_2018.t6", "");
  engine::clearRecordedMessages();
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2018, 60), -1);
  EXPECT_EQ(messages(), "\nEUR/USD 2018 empty");
  const uintmax_t kOverTwoGb = (uintmax_t(2) << 30) + 1;
  writeText("History/EURUSD_2017.t6", bytesOf(hourlyBars(kJan1st2020 - 730 - 0.5, 3)));
  std::filesystem::resize_file("History/EURUSD_2017.t6", kOverTwoGb);
  broker.records = hourlyBars(kJan1st2020 - 730 - kHour, 20);
  engine::clearRecordedMessages();
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2017, 60), 0);
  EXPECT_EQ(std::filesystem::file_size("History/EURUSD_2017.t6"), kOverTwoGb);
  EXPECT_EQ(messages(),
            "\nError 055: EUR/USD can't read History\\EURUSD_2017.t6 (Value too large for defined data type)");
  std::filesystem::remove("History/EURUSD_2017.t6");
  EXPECT_TRUE(broker.calls.empty());
}

// A single file keeps its records and gets only the newer ones; the result
// is the whole list without repeated times.
TEST_F(HistoryDownloadTest, SingleFileIsExtendedByTheMissingNewerPart) {
  g->DataFlags |= kDataSingleFile;
  const std::vector<BarRecord> bars = hourlyBars(kJan1st2020 - kHour, 400);
  writeText("History/EURUSD.t6", bytesOf({bars.begin() + 150, bars.end()}));
  broker.records = bars;
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 60), 1);
  EXPECT_EQ(readText("History/EURUSD.t6"), bytesOf(bars));
  EXPECT_DOUBLE_EQ(broker.calls[0].start, bars[150].time);
  EXPECT_NE(messages().find(", 150 bars added"), std::string::npos);
}

TEST_F(HistoryDownloadTest, TicksBecomeBidAndAskRecords) {
  const double t = kJan1st2020 - 1;
  broker.records = {{t, 0, 0, 0, 1.2f, 0.1f, 0},
                    {t - kHour, 0, 0, 0, 1.2f, 0.1f, 0},  // the same close: dropped
                    {t - 2 * kHour, 0, 0, 0, 1.1f, 0, 0}};
  EXPECT_EQ(loadAssetHistory("EUR/USD", 2019, 0), 1);
  const std::string file = readText("History/EURUSD_2019.t1");
  ASSERT_EQ(file.size(), 3 * sizeof(TickRecord));
  TickRecord ticks[3];
  std::memcpy(ticks, file.data(), file.size());
  EXPECT_EQ(ticks[0].time, t);
  EXPECT_FLOAT_EQ(ticks[0].price, -1.1f);  // the bid, negated, first
  EXPECT_EQ(ticks[1].time, t);
  EXPECT_FLOAT_EQ(ticks[1].price, 1.2f);
  EXPECT_EQ(ticks[2].time, t - 2 * kHour);
  EXPECT_FLOAT_EQ(ticks[2].price, 1.1f);
  EXPECT_EQ(broker.calls[0].minutes, 0);
}

TEST_F(HistoryDownloadTest, AssetHistoryFetchesMissingAndOutdatedYears) {
  g->RunState |= kRunSetup;
  g->StartDate = 2019;
  g->EndDate = 2020;
  g->NumYears = 2;
  g->BarPeriod = 60;
  g->NowTime = kJan1st2020 + 5;  // 2020-01-06
  // 2020-01-01 01:00 to 2020-01-05 23:00 (a bar at the year's start belongs to
  // the year before).
  std::vector<BarRecord> bars = hourlyBars(kJan1st2020 + 5 - kHour, 119);
  broker.records = bars;
  writeText("History/EURUSD_2019.t6", "");
  assetHistory("EUR/USD", 2);
  EXPECT_EQ(readText("History/EURUSD_2020.t6"), bytesOf(bars));
  EXPECT_NE(messages().find("\nEUR/USD 2019 blocked by zero-length file"), std::string::npos);

  // A day later nothing is new for 2020; an old 2019 file is fetched again
  // only after a newer year was fetched.
  writeText("History/EURUSD_2019.t6", bytesOf(hourlyBars(kJan1st2020 - 100, 5)));
  engine::clearRecordedMessages();
  broker.calls.clear();
  assetHistory("EUR/USD", 2);
  EXPECT_TRUE(broker.calls.empty());
  EXPECT_EQ(messages(), "\nEUR/USD 2020 history up to date");
  EXPECT_EQ(modeOf("up to date"), 0x24);

  g->NowTime = kJan1st2020 + 7;
  broker.calls.clear();
  assetHistory("EUR/USD", 2);
  ASSERT_FALSE(broker.calls.empty());
  EXPECT_GE(broker.calls.back().end, kJan1st2020 - 365);
  EXPECT_LT(broker.calls.back().end, kJan1st2020);  // 2019 was asked for too

  // Outside the set-up call nothing happens unless forced.
  g->RunState &= ~kRunSetup;
  broker.calls.clear();
  assetHistory("EUR/USD", 2);
  EXPECT_TRUE(broker.calls.empty());
}

TEST(HistorySourceCodeTest, KeywordsAndCryptoPeriods) {
  g->BarPeriod = 1440;
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"QUANDL", 0x2000}, {"YAHOO", 0x1000},   {"GOOGLE", 0x4000},  {"AV", 0x8000},
               {"STOOQ", 0x10000}, {"CRYPTOC", 0x80000}, {"BITTREX", 0x40000}, {"", 0},
               {nullptr, 0},       {"yahoo", -1},       {"FXCM", -1}};
  for (const Case& c : cases) EXPECT_EQ(historySourceCode(c.text), c.code) << (c.text ? c.text : "null");
  g->BarPeriod = 15;
  EXPECT_EQ(historySourceCode("CRYPTOC"), 0x80001);
  g->BarPeriod = 60;
  EXPECT_EQ(historySourceCode("BITTREX"), 0x40002);
}

}  // namespace
