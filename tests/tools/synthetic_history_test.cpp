// The synthetic history generator, run as a process as `make demo` runs it:
// its files load through the engine's history loading unchanged and without
// messages, cover the years asked, hold well-formed bars only in the trading
// hours of their market, are byte-identical for the same seed and year
// whatever the range asked, and show volatility clustering and an intraday
// profile. Bad command lines write nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_files.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/process.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr double kJan1st2019 = 43466.0;  // OLE dates, 00:00 UTC
constexpr double kJan1st2021 = 44197.0;

struct Asset {
  const char* name;
  const char* file;  // file name without year
  bool forex;
  double lowest, highest;  // plausible price range
};
const Asset kAssets[] = {
    {"EUR/USD", "EURUSD", true, 0.8, 1.6},
    {"GBP/USD", "GBPUSD", true, 0.9, 1.9},
    {"GER40", "GER40", false, 6000, 30000},
};

int runGenerator(const std::vector<std::string>& args) {
  std::vector<std::string> command = {SYNTHETIC_HISTORY};
  command.insert(command.end(), args.begin(), args.end());
  int pid = platform::startProcess(command, "", true);
  int status = -1;
  if (pid <= 0 || !platform::waitProcess(pid, 120000, &status)) return -1;
  return status;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records of a file as stored (newest first).
std::vector<BarRecord> readRecords(const fs::path& path) {
  std::string bytes = readBytes(path);
  std::vector<BarRecord> records(bytes.size() / sizeof(BarRecord));
  std::memcpy(records.data(), bytes.data(), records.size() * sizeof(BarRecord));
  return records;
}

// UTC minute since the OLE epoch in which a bar (stamped with its end) starts.
long startMinute(const BarRecord& b) { return std::lround(b.time * 1440) - 1; }
int minuteOfDay(long m) { return static_cast<int>(m % 1440); }
int weekday(long m) { return static_cast<int>((m / 1440 + 6) % 7); }  // 0 = Sunday

// Two years of the three assets, generated once for all tests.
class SyntheticHistoryTest : public assets_test::AssetsTest {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_synthetic_history_XXXXXX";
    shared_ = mkdtemp(pattern);
    status_ = runGenerator({shared_.string(), "EUR/USD,GBP/USD,GER40", "2019-2020", "7"});
  }
  static void TearDownTestSuite() { fs::remove_all(shared_); }
  void SetUp() override {
    AssetsTest::SetUp();
    ASSERT_EQ(status_, 0) << "the generator failed";
  }
  void TearDown() override {
    unloadPrices();
    AssetsTest::TearDown();
  }

  // The asset's bars of both years, loaded by the engine (oldest first).
  std::vector<BarRecord> load(const Asset& asset) {
    services.folder = shared_.string();
    AssetRecord* a = findAsset(asset.name);
    setupAssetRecord(a, asset.name);
    g->CurrentAsset = a;
    g->GapDays = 2;
    g->WeekendMode = 2;
    g->BarPeriod = 60;
    g->OptionFlags = 2;
    int count = loadHistoryFiles(a, kHistoryBars, 2019, 2);
    const BarRecord* first = reinterpret_cast<const BarRecord*>(a->HistoryFirst);
    return std::vector<BarRecord>(first, first + std::max(count, 0));
  }
  static fs::path file(const Asset& asset, int year) {
    return shared_ / (std::string(asset.file) + "_" + std::to_string(year) + ".t6");
  }

  static fs::path shared_;
  static int status_;
};
fs::path SyntheticHistoryTest::shared_;
int SyntheticHistoryTest::status_ = -1;

TEST_F(SyntheticHistoryTest, TheSameSeedAndYearGiveTheSameBytes) {
  const fs::path single = root_ / "single", other = root_ / "other";
  ASSERT_EQ(runGenerator({single.string(), "GER40,GBPUSD,EUR/USD", "2020", "7"}), 0);
  ASSERT_EQ(runGenerator({other.string(), "EUR/USD", "2020", "8"}), 0);
  for (const Asset& asset : kAssets) {
    const std::string name = file(asset, 2020).filename().string();
    EXPECT_EQ(readBytes(single / name), readBytes(shared_ / name))
        << name << ": a year's file depends only on the seed, the asset and the year";
  }
  EXPECT_FALSE(fs::exists(single / "EURUSD_2019.t6"));
  EXPECT_NE(readBytes(other / "EURUSD_2020.t6"), readBytes(file(kAssets[0], 2020)));
}

TEST_F(SyntheticHistoryTest, FilesLoadUnchangedAndCoverTheYears) {
  for (const Asset& asset : kAssets) {
    SCOPED_TRACE(asset.name);
    std::vector<BarRecord> stored = readRecords(file(asset, 2020));
    const std::vector<BarRecord> older = readRecords(file(asset, 2019));
    stored.insert(stored.end(), older.begin(), older.end());  // newest first, as loaded
    const std::vector<BarRecord> bars = load(asset);
    EXPECT_TRUE(recordedMessages().empty()) << messages();
    ASSERT_EQ(bars.size(), stored.size());
    const std::vector<BarRecord> oldestFirst(stored.rbegin(), stored.rend());
    EXPECT_EQ(std::memcmp(bars.data(), oldestFirst.data(), bars.size() * sizeof(BarRecord)), 0)
        << "the loader's checks changed no record";
    EXPECT_GE(bars.front().time, kJan1st2019);
    EXPECT_LT(bars.front().time, kJan1st2019 + 3);
    EXPECT_LE(bars.back().time, kJan1st2021);
    EXPECT_GT(bars.back().time, kJan1st2021 - 1);

    int bad = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
      const BarRecord& b = bars[i];
      const bool ok = b.value > 0 && b.volume >= 1 && b.high >= std::max(b.open, b.close) &&
                      b.low <= std::min(b.open, b.close) && b.low >= asset.lowest &&
                      b.high <= asset.highest && (i == 0 || b.time > bars[i - 1].time);
      if (!ok && ++bad <= 3)
        ADD_FAILURE() << "bar " << i << ": " << b.high << " " << b.low << " " << b.open << " "
                      << b.close << " " << b.value << " " << b.volume;
    }
    EXPECT_EQ(bad, 0);
  }
}

// Currency pairs trade from Sunday 17:00 to Friday 17:00 New York time: 7200
// minutes a week; the index trades 08:00 to 22:00 Frankfurt time on weekdays,
// 840 minutes a day between overnight gaps.
TEST_F(SyntheticHistoryTest, BarsOnlyInTradingHours) {
  for (const Asset& asset : kAssets) {
    SCOPED_TRACE(asset.name);
    const std::vector<BarRecord> bars = load(asset);
    ASSERT_FALSE(bars.empty());
    int outside = 0, jumps = 0, shortGaps = 0, gapOpens = 0, sessions = 0;
    std::vector<int> sessionBars = {1};
    for (size_t i = 0; i < bars.size(); ++i) {
      const long m = startMinute(bars[i]);
      const int day = weekday(m), minute = minuteOfDay(m);
      const bool inside =
          asset.forex
              ? day != 6 && !(day == 5 && minute >= 22 * 60) && !(day == 0 && minute < 21 * 60)
              : day != 0 && day != 6 && minute >= 6 * 60 && minute < 21 * 60;
      outside += !inside;
      if (i == 0) continue;
      const long gap = m - startMinute(bars[i - 1]);
      if (gap == 1) {
        ++sessionBars.back();
        jumps += bars[i].open != bars[i - 1].close;
      } else {
        ++sessions;
        gapOpens += bars[i].open != bars[i - 1].close;
        sessionBars.push_back(1);
        shortGaps += gap < (asset.forex ? 1440 : 600);
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(jumps, 0) << "a bar opens at the close of the minute before";
    EXPECT_EQ(shortGaps, 0) << "the market closes for a night (index) or a day or more";
    EXPECT_GT(gapOpens, sessions * 8 / 10) << "prices move while the market is closed";
    // Full sessions, leaving out the first and last one of the range and the
    // ones shortened by 25 December and 1 January.
    const int full = asset.forex ? 7200 : 840;
    int fullCount = 0, longer = 0;
    for (size_t k = 1; k + 1 < sessionBars.size(); ++k) {
      longer += sessionBars[k] > full;
      fullCount += sessionBars[k] == full;
    }
    EXPECT_EQ(longer, 0);
    EXPECT_GE(fullCount, static_cast<int>(sessionBars.size()) - 2 - (asset.forex ? 6 : 0));
    EXPECT_GT(sessionBars.size(), asset.forex ? 100u : 500u);
  }
}

// Mean absolute minute return and mean volume per UTC hour.
struct HourProfile {
  double absReturn[24] = {}, volume[24] = {};
  int count[24] = {};
  double ret(int h) const { return absReturn[h] / count[h]; }
  double vol(int h) const { return volume[h] / count[h]; }
};

TEST_F(SyntheticHistoryTest, VolatilityClustersAndFollowsTheClock) {
  for (const Asset& asset : {kAssets[0], kAssets[2]}) {
    SCOPED_TRACE(asset.name);
    const std::vector<BarRecord> bars = load(asset);
    ASSERT_GT(bars.size(), 100000u);
    // Absolute close-to-close returns of consecutive minutes, by minute of the week.
    std::vector<double> absReturn(bars.size(), -1);
    std::map<int, std::pair<double, int>> weekly;
    HourProfile hours;
    for (size_t i = 1; i < bars.size(); ++i) {
      const long m = startMinute(bars[i]);
      if (m - startMinute(bars[i - 1]) != 1) continue;
      absReturn[i] = std::fabs(std::log(bars[i].close / bars[i - 1].close));
      auto& slot = weekly[weekday(m) * 1440 + minuteOfDay(m)];
      slot.first += absReturn[i];
      ++slot.second;
      const int h = minuteOfDay(m) / 60;
      hours.absReturn[h] += absReturn[i];
      hours.volume[h] += bars[i].volume;
      ++hours.count[h];
    }
    // Without the weekly profile, large moves still follow large moves.
    std::vector<double> scaled(bars.size(), -1);
    double sum = 0, sumSquares = 0;
    int n = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
      if (absReturn[i] < 0) continue;
      const long m = startMinute(bars[i]);
      const auto& slot = weekly[weekday(m) * 1440 + minuteOfDay(m)];
      scaled[i] = absReturn[i] / (slot.first / slot.second);
      sum += scaled[i];
      sumSquares += scaled[i] * scaled[i];
      ++n;
    }
    const double mean = sum / n, variance = sumSquares / n - mean * mean;
    for (size_t lag : {1u, 10u, 60u}) {
      double c = 0;
      int pairs = 0;
      for (size_t i = lag; i < scaled.size(); ++i)
        if (scaled[i] >= 0 && scaled[i - lag] >= 0) {
          c += (scaled[i] - mean) * (scaled[i - lag] - mean);
          ++pairs;
        }
      EXPECT_GT(c / pairs / variance, 0.1) << "autocorrelation at lag " << lag;
    }
    // Busy and quiet hours (UTC): the London and New York afternoon against
    // the New York close for the pair; the cash session against the evening
    // for the index.
    const int busy = 14, quiet = asset.forex ? 22 : 19;
    EXPECT_GT(hours.ret(busy), 1.5 * hours.ret(quiet));
    EXPECT_GT(hours.vol(busy), 1.5 * hours.vol(quiet));
  }
}

TEST_F(SyntheticHistoryTest, BadCommandLinesWriteNothing) {
  const std::string out = (root_ / "bad").string();
  const std::vector<std::vector<std::string>> cases = {
      {out, "EUR/USD,XAU/USD", "2020", "1"},  // no model for the asset
      {out, "EUR/USD", "2021-2020", "1"},
      {out, "EUR/USD", "20x0", "1"},
      {out, "EUR/USD", "1960", "1"},
      {out, "EUR/USD", "2020", "-1"},
      {out, "EUR/USD", "2020", "1x"},
      {out, "EUR/USD", "2020"},
  };
  for (const auto& args : cases) {
    EXPECT_NE(runGenerator(args), 0) << args[1] << " " << args[2];
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace engine
