// The run set-up of assets and bars: history fixtures of one-minute and hourly
// records are written by the fixture tool, loaded and turned into 1-minute,
// 1-hour and 1-day bars, and every bar is compared with a bar that a small
// reference here aggregates from the same records over the bar's interval
// (open of the first record, highest high, lowest low, last close, summed
// volume, last market value). The bar layout itself is checked against the
// rules of the trading week: bars are contiguous, lie on the bar grid, never
// end on a closed day, and the first asset has a record in every bar. Further
// cases: two assets with different trading hours, mixed history kinds,
// missing history, the lookback before January 1, end-of-day time stamps,
// synthetic prices, a fixed bar zone, and the history records given back
// while the bars are built (or kept whole where the run reads them later).
#include "engine/assets/run_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_download.h"
#include "engine/assets/history_files.h"
#include "engine/assets/price_advance.h"
#include "engine/core/bar_time.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;

constexpr double kTolerance = 1e-7;  // days, about 9 ms
constexpr double kMinute = 1.0 / 1440;
constexpr double kHour = 1.0 / 24;

// OLE dates of the fixture weeks (UTC midnight).
constexpr double kMon6Jan2020 = 43836;
constexpr double kFri10Jan2020 = 43840;
constexpr double kSun12Jan2020 = 43842;

const char* const kAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n"
    "EUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n"
    "SPX500,3200,0.5,0,0,0.1,0.01,0,10,1,0,SPX500\n"
    "GER30,13000,1,0,0,1,0.1,0,10,1,0,GER30\n"
    "SPY,300,0.01,0,0,0.01,0.01,0,4,1,0,SPY!SPY!STOOQ:SPY\n";

struct Rec {
  double time;
  float high, low, open, close, value, volume;
};

// A deterministic random walk: one record per call, opening at the last close.
class Walk {
 public:
  explicit Walk(double start, uint32_t seed) : last_(start), state_(seed) {}
  Rec next(double time) {
    const double open = last_;
    const double close = open + (unit() - 0.5) * 0.002 * start();
    const double high = std::fmax(open, close) + unit() * 0.0005 * start();
    const double low = std::fmin(open, close) - unit() * 0.0005 * start();
    last_ = close;
    return {time,
            static_cast<float>(high),
            static_cast<float>(low),
            static_cast<float>(open),
            static_cast<float>(close),
            static_cast<float>(0.0001 + unit() * 0.0001),
            static_cast<float>(1 + static_cast<int>(unit() * 100))};
  }

 private:
  double start() const { return 1.0; }
  double unit() {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0;
  }
  double last_;
  uint32_t state_;
};

// Weekday (0 Sunday .. 6 Saturday) and hour of an OLE date; day 0 was a
// Saturday.
int weekdayOf(double t) { return static_cast<int>((static_cast<int64_t>(std::floor(t)) + 6) % 7); }
int hourOf(double t) { return static_cast<int>(std::floor((t - std::floor(t)) * 24 + 1e-9)); }

// The trading week of the default settings: Sunday 23:00 to Friday 20:00,
// without 25 December and 1 January.
bool openDay(double t) {
  const int d = weekdayOf(t), h = hourOf(t);
  if (d >= 1 && d <= 4) return true;
  if (d == 0) return h >= 23;
  if (d == 5) return h < 20;
  return false;
}

// The fixture text of records: OLE times with 12 decimals, read back by the
// tool exactly as the reference keeps them.
std::string describe(std::vector<Rec>& records) {
  std::string text = "# time high low open close value volume\n";
  char line[160];
  for (Rec& r : records) {
    std::snprintf(line, sizeof line, "%.12f", r.time);
    r.time = std::strtod(line, nullptr);
    text += line;
    std::snprintf(line, sizeof line, " %.9g %.9g %.9g %.9g %.9g %.9g\n", r.high, r.low, r.open,
                  r.close, r.value, r.volume);
    text += line;
  }
  return text;
}

// Records every `step` minutes from `from` to `to` (inclusive) where `keep`
// says so.
template <typename Keep>
std::vector<Rec> records(double from, double to, int step, uint32_t seed, Keep keep, double price = 1.1) {
  std::vector<Rec> out;
  Walk walk(price, seed);
  const long n = std::lround((to - from) / (step * kMinute));
  for (long k = 0; k <= n; ++k) {
    const double t = from + k * step * kMinute;
    if (keep(t)) out.push_back(walk.next(t));
  }
  return out;
}

// What the reference finds in one bar interval (start, end].
struct RefBar {
  int count = 0;
  double open = 0, high = 0, low = 0, close = 0, mean = 0, volume = 0;
  double value = 0;  // the last non-zero market value (spread) of the records
};

// The records are in time order.
RefBar aggregate(const std::vector<Rec>& recs, double start, double end, double shift = 0) {
  RefBar bar;
  double midSum = 0;
  auto from = std::partition_point(recs.begin(), recs.end(),
                                   [&](const Rec& r) { return r.time + shift <= start + kTolerance; });
  for (auto it = from; it != recs.end(); ++it) {
    const Rec& r = *it;
    const double t = r.time + shift;
    if (t > end + kTolerance) break;
    if (bar.count == 0) {
      bar.open = r.open;
      bar.high = r.high;
      bar.low = r.low;
    }
    bar.high = std::fmax(bar.high, r.high);
    bar.low = std::fmin(bar.low, r.low);
    bar.close = r.close;
    bar.volume += r.volume;
    if (r.value != 0) bar.value = r.value;
    midSum += (static_cast<double>(r.high) + r.low) / 2;
    bar.count += 1;
  }
  if (bar.count) bar.mean = midSum / bar.count;
  return bar;
}

class RunSetupTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    writeText("History/AssetsFix.csv", kAssetList);
    g->RunState |= kRunTest;
    g->LookBack = 0;
    g->WeekendMode = 2;
  }
  void TearDown() override {
    unloadPrices();
    AssetsTest::TearDown();
  }

  void writeYear(const std::string& file, std::vector<Rec>& recs) {
    writeHistory("History/" + file, describe(recs));
  }

  double barStart(int i) const { return barTime(&g->BarTimes[i]); }
  double barEnd(int i) const { return barStart(i) + g->BarTimes[i].tickOffset; }
  int builtBars() const { return g->NumBars + 1; }

  // The layout of the first asset's bars: contiguous, on the grid, a whole
  // number of bar periods long, never ending on a closed day.
  void checkLayout() {
    const double p = g->BarPeriod / 1440;
    ASSERT_GT(builtBars(), 1);
    for (int i = 0; i < builtBars(); ++i) {
      SCOPED_TRACE("bar " + std::to_string(i));
      const double length = g->BarTimes[i].tickOffset;
      const double periods = length / p;
      EXPECT_GE(periods, 1 - 1e-6);
      EXPECT_NEAR(periods, std::round(periods), 1e-6);
      const double grid = (g->BarTimes[i].time) / p;
      EXPECT_NEAR(grid, std::round(grid), 1e-6);
      if (i + 1 < builtBars()) {
        EXPECT_NEAR(barEnd(i), barStart(i + 1), 1e-9);
        EXPECT_TRUE(openDay(barEnd(i))) << "bar ends on a closed day";
      }
    }
  }

  // Every bar of the asset equals the reference aggregate of its interval;
  // a bar without records is flat at the previous record's close (or, before
  // the asset's first record, at its first bar's mean).
  void checkBars(const AssetRecord* a, const std::vector<Rec>& recs, double shift = 0) {
    double lastClose = 0;
    bool seen = false;
    int firstOwn = -1;
    for (int i = 0; i < builtBars(); ++i) {
      SCOPED_TRACE(std::string(a->Name) + " bar " + std::to_string(i));
      const RefBar ref = aggregate(recs, barStart(i), barEnd(i), shift);
      if (ref.count > 0) {
        if (firstOwn < 0) firstOwn = i;
        EXPECT_DOUBLE_EQ(a->OpenArray[i], ref.open);
        EXPECT_DOUBLE_EQ(a->HighArray[i], ref.high);
        EXPECT_DOUBLE_EQ(a->LowArray[i], ref.low);
        EXPECT_DOUBLE_EQ(a->CloseArray[i], ref.close);
        EXPECT_NEAR(a->MeanArray[i], ref.mean, 1e-12);
        if (a->VolumeArray) EXPECT_DOUBLE_EQ(a->VolumeArray[i], ref.volume);
        if (a->ValueArray) EXPECT_DOUBLE_EQ(a->ValueArray[i], ref.value);
        lastClose = ref.close;
        seen = true;
      } else if (seen) {
        const double flat = i <= a->EndPriceBar ? lastClose : a->MeanArray[i - 1];
        for (const double* v : {a->OpenArray, a->HighArray, a->LowArray, a->CloseArray, a->MeanArray})
          EXPECT_DOUBLE_EQ(v[i], flat);
        if (a->VolumeArray) EXPECT_EQ(a->VolumeArray[i], 0);
        if (a->ValueArray && i <= a->EndPriceBar)
          EXPECT_DOUBLE_EQ(a->ValueArray[i], a->ValueArray[i - 1]) << "a flat bar keeps the value";
      }
    }
    ASSERT_GE(firstOwn, 0);
    EXPECT_EQ(a->FirstPriceBar, firstOwn);
    for (int i = 0; i < firstOwn; ++i)
      for (const double* v : {a->OpenArray, a->HighArray, a->LowArray, a->CloseArray, a->MeanArray})
        EXPECT_DOUBLE_EQ(v[i], a->MeanArray[firstOwn]) << "bar " << i << " before the first price";
  }

  // Every record in the bars' span falls into exactly one bar with a record.
  void checkEveryRecordUsed(const std::vector<Rec>& recs) {
    int counted = 0, inSpan = 0;
    for (int i = 0; i < builtBars(); ++i) {
      const int n = aggregate(recs, barStart(i), barEnd(i)).count;
      EXPECT_GT(n, 0) << "bar " << i << " of the first asset has no record";
      counted += n;
    }
    for (const Rec& r : recs)
      if (r.time > barStart(0) + kTolerance && r.time <= barEnd(builtBars() - 1) + kTolerance) ++inSpan;
    EXPECT_EQ(counted, inSpan);
    EXPECT_EQ(inSpan, static_cast<int>(recs.size()));
  }
};

TEST_F(RunSetupTest, MinuteBarsOverAWeekendMatchTheReference) {
  // Friday 18:00 to 21:59 and Sunday 22:00 to Monday 02:00, one record a
  // minute; nothing on Saturday.
  std::vector<Rec> recs = records(kFri10Jan2020 + 18 * kHour, kFri10Jan2020 + 3 * 24 * kHour + 2 * kHour, 1, 7,
                                  [](double t) {
                                    const int d = weekdayOf(t), h = hourOf(t);
                                    return (d == 5 && h < 22) || (d == 0 && h >= 22) || d == 1;
                                  });
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 1;
  g->StartDate = 20200110;
  g->EndDate = 20200113;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  AssetRecord* a = findAsset("EUR/USD");
  EXPECT_EQ(g->CurrentAsset, a);
  EXPECT_EQ(g->RunAsset, a);
  EXPECT_EQ(g->AssetCount, 1);
  checkLayout();
  checkBars(a, recs);
  checkEveryRecordUsed(recs);

  // One bar spans the weekend: from Friday 19:59 to Sunday 23:00.
  int spanning = 0;
  for (int i = 0; i < builtBars(); ++i) {
    EXPECT_NE(weekdayOf(barEnd(i) - 1e-9), 6) << "a bar ends on Saturday";
    if (g->BarTimes[i].tickOffset > 1.5 * kMinute) {
      ++spanning;
      EXPECT_NEAR(barStart(i), kFri10Jan2020 + 19 * kHour + 59 * kMinute, 1e-9);
      EXPECT_NEAR(barEnd(i), kSun12Jan2020 + 23 * kHour, 1e-9);
    }
  }
  EXPECT_EQ(spanning, 1);
  // Friday 18:00 .. 19:59 and Sunday 23:01 .. Monday 02:00 one bar a minute,
  // plus the weekend bar.
  EXPECT_EQ(builtBars(), 120 + 1 + 180);
  EXPECT_EQ(g->FirstBar, 1);
  EXPECT_EQ(a->EndPriceBar, g->NumBars);
  EXPECT_NEAR(g->HistoryStart, recs.front().time, 1e-9);
}

TEST_F(RunSetupTest, HourBarsStretchOverAGapAndMatchTheReference) {
  // Monday to Wednesday, one record a minute, but none on Tuesday 10:00 to
  // 12:59: the bar that would end at 11:00 has no record and reaches 13:00.
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 3 - kMinute, 1, 11, [](double t) {
    const bool gap = weekdayOf(t) == 2 && hourOf(t) >= 10 && hourOf(t) < 13;
    return !gap;
  });
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 60;
  g->StartDate = 20200106;
  g->EndDate = 20200108;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  AssetRecord* a = findAsset("EUR/USD");
  checkLayout();
  checkBars(a, recs);
  checkEveryRecordUsed(recs);
  int stretched = 0;
  for (int i = 0; i < builtBars(); ++i)
    if (g->BarTimes[i].tickOffset > 1.5 * kHour) {
      ++stretched;
      EXPECT_NEAR(barStart(i), kMon6Jan2020 + 1 + 10 * kHour, 1e-9);
      EXPECT_NEAR(barEnd(i), kMon6Jan2020 + 1 + 13 * kHour, 1e-9);
    }
  EXPECT_EQ(stretched, 1);
}

// A bar keeps the last non-zero market value of its records; a bar whose
// records all have none keeps none. Hour bars of minute records and minute
// bars of minute records, with zero values every few records and over a
// whole hour.
TEST_F(RunSetupTest, BarsKeepTheLastNonZeroMarketValue) {
  const struct {
    int period;
    int every;  // every n-th record has value 0
  } cases[] = {{60, 3}, {60, 7}, {1, 2}, {1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE("bar period " + std::to_string(c.period) + ", zero value every " + std::to_string(c.every));
    std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 1 - kMinute, 1, 5, [](double) { return true; });
    for (size_t k = 0; k < recs.size(); ++k) {
      const int hour = hourOf(recs[k].time + 1e-9);
      if (k % c.every == 0 || hour == 5) recs[k].value = 0;
    }
    writeYear("EURUSD_2020.t6", recs);
    g->BarPeriod = c.period;
    g->StartDate = 20200106;
    g->EndDate = 20200106;
    ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
    AssetRecord* a = findAsset("EUR/USD");
    checkLayout();
    checkBars(a, recs);
    checkEveryRecordUsed(recs);
    unloadPrices();
  }
}

TEST_F(RunSetupTest, DayBarsEndAtTheDailyOffsetAndSkipTheWeekend) {
  // Hourly records over two and a half weeks, weekends included as the
  // trading week has them (Sunday from 23:00, Friday until 19:00).
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 18, 60, 23, openDay);
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 1440;
  g->StartDate = 20200106;
  g->EndDate = 20200124;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  EXPECT_EQ(g->BarOffset, 940);  // daily bars close at 15:40 UTC
  AssetRecord* a = findAsset("EUR/USD");
  checkLayout();
  checkBars(a, recs);
  checkEveryRecordUsed(recs);
  for (int i = 0; i + 1 < builtBars(); ++i) {
    const double end = barEnd(i);
    EXPECT_NEAR(end - std::floor(end), 940.0 / 1440, 1e-9) << "bar " << i;
    const int d = weekdayOf(end);
    EXPECT_TRUE(d >= 1 && d <= 5) << "bar " << i << " ends on weekday " << d;
  }
  // The bar after Friday's closes on Monday and holds the whole weekend.
  for (int i = 0; i + 1 < builtBars(); ++i)
    if (weekdayOf(barStart(i)) == 5) EXPECT_EQ(weekdayOf(barEnd(i)), 1);
}

// A bar zone of a fixed offset (above 12: the zone minus 24 hours, no daylight
// saving): daily bars end at its midnight, 22:00 UTC for UTC+2.
TEST_F(RunSetupTest, DayBarsOfAFixedZoneEndAtItsMidnight) {
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 18, 60, 29, openDay);
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 1440;
  g->BarOffset = 0;
  g->BarZone = 24 + 2;
  g->StartDate = 20200106;
  g->EndDate = 20200124;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  checkLayout();
  checkBars(findAsset("EUR/USD"), recs);
  for (int i = 0; i < builtBars(); ++i) {
    const double end = barEnd(i);
    EXPECT_NEAR(end - std::floor(end), 22 * kHour, 1e-9) << "bar " << i;
  }
}

TEST_F(RunSetupTest, TwoAssetsWithDifferentTradingHoursShareTheBarTimes) {
  // The forex asset trades around the clock on weekdays from Monday; the
  // index only from 14:30 to 20:59 and from Tuesday on, so it starts late,
  // has flat bars over night and ends early.
  std::vector<Rec> forex = records(kMon6Jan2020, kMon6Jan2020 + 4 + 19 * kHour, 1, 3, openDay);
  std::vector<Rec> index = records(kMon6Jan2020 + 1, kMon6Jan2020 + 3 + 21 * kHour, 1, 5,
                                   [](double t) {
                                     const double minutes = (t - std::floor(t)) * 1440;
                                     return minutes >= 14 * 60 + 30 - 1e-6 && minutes < 21 * 60 - 1e-6;
                                   },
                                   3200);
  writeYear("EURUSD_2020.t6", forex);
  writeYear("SPX500_2020.t6", index);
  g->BarPeriod = 60;
  g->StartDate = 20200106;
  g->EndDate = 20200110;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  const int bars = builtBars();
  ASSERT_EQ(prepareAssets("SPX500"), 1) << messages();
  EXPECT_EQ(builtBars(), bars) << "the second asset doesn't change the bars";
  EXPECT_EQ(g->AssetCount, 2);
  EXPECT_EQ(g->RunAsset, findAsset("EUR/USD"));
  EXPECT_EQ(g->CurrentAsset, findAsset("SPX500"));
  checkLayout();
  checkBars(findAsset("EUR/USD"), forex);
  const AssetRecord* spx = findAsset("SPX500");
  checkBars(spx, index);
  EXPECT_GT(spx->FirstPriceBar, 20);
  EXPECT_LT(spx->EndPriceBar, g->NumBars);
  int own = 0;
  for (int i = 0; i < bars; ++i) own += aggregate(index, barStart(i), barEnd(i)).count > 0;
  EXPECT_EQ(own, 3 * 7) << "seven hours a day on three days";
  EXPECT_NE(messages().find("\nMultiple assets.."), std::string::npos);
}

// Minute records over six weeks, many times what the build gives back to the
// system at once: while the bars are built, the pages of the records behind
// them are given back, and every bar of both assets still matches the
// reference. The second asset has a record every other minute only, so every
// other bar of it is flat and reads the record before it, also where the
// build has just given back the records before that one.
TEST_F(RunSetupTest, RecordsGivenBackDuringTheBuildLeaveEveryBarAsTheReference) {
  const double friday = kFri10Jan2020 + 5 * 7;
  std::vector<Rec> forex = records(kMon6Jan2020, friday, 1, 13, openDay);
  std::vector<Rec> gappy = records(kMon6Jan2020, friday, 1, 17,
                                   [](double t) { return openDay(t) && std::llround(t * 1440) % 2 == 0; },
                                   3200);
  ASSERT_GT(gappy.size() * sizeof(Rec), 1u << 19);
  writeYear("EURUSD_2020.t6", forex);
  writeYear("SPX500_2020.t6", gappy);
  g->BarPeriod = 1;
  g->StartDate = 20200106;
  g->EndDate = 20200214;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  ASSERT_EQ(prepareAssets("SPX500"), 1) << messages();
  checkLayout();
  checkBars(findAsset("EUR/USD"), forex);
  checkBars(findAsset("SPX500"), gappy);
  for (const char* name : {"EUR/USD", "SPX500"})
    EXPECT_EQ(findAsset(name)->HistoryBuffer, nullptr) << name << ": the records are freed after the build";
}

// A tick replay reads the records after the build (the bars point at them),
// and a run of several cycles builds its bars from them again: then no page
// of them is given back, and every record is still whole after the build.
TEST_F(RunSetupTest, RecordsStayWholeWhenTheRunReadsThemAfterTheBuild) {
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 18, 1, 19, openDay);
  ASSERT_GT(recs.size() * sizeof(Rec), 1u << 19);
  writeYear("EURUSD_2020.t6", recs);
  struct Case {
    const char* name;
    uint32_t modeFlags;
    int cycles;
  };
  for (const Case& c : {Case{"tick replay", kModeTicks, 0}, Case{"several cycles", 0, 2}}) {
    SCOPED_TRACE(c.name);
    unloadPrices();
    g->ModeFlags = c.modeFlags;
    g->NumTotalCycles = c.cycles;
    g->BarPeriod = 1;
    g->StartDate = 20200106;
    g->EndDate = 20200124;
    ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
    const AssetRecord* a = findAsset("EUR/USD");
    ASSERT_NE(a->HistoryBuffer, nullptr);
    ASSERT_EQ(a->HistoryCount, static_cast<int>(recs.size()));
    int damaged = 0;
    for (size_t k = 0; k < recs.size(); ++k) {
      const BarRecord* r = reinterpret_cast<const BarRecord*>(a->HistoryFirst + k * g->HistoryStride);
      damaged += r->time != recs[k].time || r->close != recs[k].close || r->high != recs[k].high;
    }
    EXPECT_EQ(damaged, 0);
    if (c.modeFlags & kModeTicks)
      for (int i = 0; i < builtBars(); ++i)
        if (aggregate(recs, barStart(i), barEnd(i)).count > 0)
          ASSERT_NEAR(reinterpret_cast<const BarRecord*>(a->BarTickArray[i])->time, barEnd(i), kMinute + 1e-9)
              << "bar " << i;
  }
  g->ModeFlags = 0;
  g->NumTotalCycles = 0;
}

// The per-bar walks take the assets that have prices from a list kept beside
// the map: an asset joins it when its bars are built, also after the list was
// read, and the list empties when the prices are unloaded or the map cleared.
TEST_F(RunSetupTest, PricedAssetListFollowsBuiltAndUnloadedPrices) {
  std::vector<Rec> forex = records(kMon6Jan2020, kMon6Jan2020 + 1, 1, 3, openDay);
  std::vector<Rec> index = records(kMon6Jan2020, kMon6Jan2020 + 1, 1, 5, openDay, 3200);
  writeYear("EURUSD_2020.t6", forex);
  writeYear("SPX500_2020.t6", index);
  g->BarPeriod = 60;
  g->StartDate = 20200106;
  g->EndDate = 20200107;
  using List = std::vector<AssetRecord*>;
  EXPECT_EQ(pricedAssets(), List{});
  ASSERT_EQ(prepareAssets("SPX500"), 1) << messages();
  EXPECT_EQ(pricedAssets(), List{findAsset("SPX500")});
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  EXPECT_EQ(pricedAssets(), (List{findAsset("EUR/USD"), findAsset("SPX500")})) << "in map order";
  // The pool check asks the priced assets only: a flag on an asset without
  // prices is not due.
  findAsset("GER30")->AssetFlags |= kAssetPoolCheck;
  EXPECT_FALSE(anyPricedAssetFlagged(kAssetPoolCheck));
  findAsset("EUR/USD")->AssetFlags |= kAssetPoolCheck;
  EXPECT_TRUE(anyPricedAssetFlagged(kAssetPoolCheck));
  unloadPrices();
  EXPECT_FALSE(anyPricedAssetFlagged(kAssetPoolCheck));
  EXPECT_EQ(pricedAssets(), List{});
  ASSERT_EQ(prepareAssets("SPX500"), 1) << messages();
  EXPECT_EQ(pricedAssets(), List{findAsset("SPX500")});
  clearAssetMap();
  EXPECT_EQ(pricedAssets(), List{});
}

TEST_F(RunSetupTest, AssetOfAnotherHistoryKindIsRefused) {
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 1, 60, 1, openDay);
  writeYear("EURUSD_2020.t6", recs);
  writeHistory("History/SPX500_2020.t1", "2020-01-06 10:00 3200\n");
  g->BarPeriod = 60;
  g->StartDate = 20200106;
  g->EndDate = 20200107;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  std::snprintf(g->HistorySuffix, 16, ".t1");
  EXPECT_EQ(prepareAssets("SPX500"), 0);
  EXPECT_NE(messages().find("\nError 057: different history formats"), std::string::npos) << messages();
  EXPECT_EQ(findAsset("SPX500")->MeanArray, nullptr);
}

TEST_F(RunSetupTest, MissingHistoryIsReportedOnce) {
  g->BarPeriod = 60;
  g->StartDate = 2019;
  g->EndDate = 2020;
  EXPECT_EQ(prepareAssets("GER30"), 0);
  EXPECT_NE(messages().find("\nError 055: no GER30 2019..2020 prices"), std::string::npos) << messages();
  EXPECT_EQ(findAsset("GER30")->EndPriceBar, -1);
  clearRecordedMessages();
  EXPECT_EQ(prepareAssets("GER30"), 0);
  EXPECT_EQ(messages().find("prices"), std::string::npos) << messages();
  EXPECT_EQ(g->BarTimes, nullptr);
}

TEST_F(RunSetupTest, LookBackBeforeJanuaryFirstLoadsThePrecedingYear) {
  std::vector<Rec> old = records(43831 - 40, 43831 - kHour, 60, 2, openDay);  // to 2019-12-31 23:00
  std::vector<Rec> recs = records(43831, 43831 + 20, 60, 4, openDay);         // from 2020-01-01
  writeYear("EURUSD_2019.t6", old);
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 60;
  g->StartDate = 20200101;
  g->EndDate = 20200115;
  g->LookBack = 500;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  EXPECT_NEAR(g->HistoryStart, old.front().time, 1e-9) << "the 2019 file was loaded";
  // The run starts LookBack bar periods before the start date; the first
  // bar of the test period is the one ending after 2020-01-01 00:00.
  EXPECT_LT(barStart(0), 43831 - 500 * kHour + kHour);
  EXPECT_GT(g->FirstBar, 1);
  EXPECT_LT(barEnd(g->FirstBar - 1), 43831 + 1e-9);
  EXPECT_GE(barEnd(g->FirstBar), 43831);
  std::vector<Rec> all = old;
  all.insert(all.end(), recs.begin(), recs.end());
  checkBars(findAsset("EUR/USD"), all);
}

TEST_F(RunSetupTest, EndOfDayRecordsStampedAtMidnightCountAsAfternoon) {
  // Daily records at 00:00 of each weekday: with bars that end at midnight,
  // the record of a day belongs to the bar of that day, not to the one before.
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 11, 1440, 9, [](double t) {
    const int d = weekdayOf(t);
    return d >= 1 && d <= 5;
  });
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 1440;
  g->BarOffset = 0;
  g->StartDate = 20200106;
  g->EndDate = 20200117;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  AssetRecord* a = findAsset("EUR/USD");
  EXPECT_TRUE(a->AssetFlags & kAssetEndOfDay);
  for (const Rec& r : recs) {
    int bar = -1;
    for (int i = 0; i < builtBars(); ++i)
      if (barStart(i) <= r.time + 1e-9 && r.time < barEnd(i) - 1e-9) bar = i;
    ASSERT_GE(bar, 0) << "record of " << r.time;
    EXPECT_DOUBLE_EQ(a->CloseArray[bar], r.close) << "record of " << r.time;
  }
  checkBars(a, recs, 0.625);
}

TEST_F(RunSetupTest, EmptyNameGivesSyntheticBarsAtTheAssetPrice) {
  g->NumYears = -1;
  g->StartDate = 20200106;
  g->EndDate = 20200107;
  g->BarPeriod = 60;
  ASSERT_EQ(prepareAssets(""), 1) << messages();
  AssetRecord* a = findAsset("DUMMY");
  EXPECT_EQ(g->CurrentAsset, a);
  EXPECT_GE(g->NumBars, 24);
  for (int i = 0; i <= g->NumBars; ++i) {
    EXPECT_DOUBLE_EQ(a->CloseArray[i], a->Price) << i;
    EXPECT_DOUBLE_EQ(a->HighArray[i], a->Price) << i;
  }
}

// The profit and drawdown curves that the chart and the Monte Carlo analysis
// read: one zeroed double per bar each, kept over a second call, and freed
// with the prices.
TEST_F(RunSetupTest, EquityCurvesCoverEveryBarUntilThePricesAreUnloaded) {
  g->NumYears = -1;
  g->StartDate = 20200106;
  g->EndDate = 20200107;
  g->BarPeriod = 60;
  ASSERT_EQ(prepareAssets(""), 1) << messages();
  EngineRunParts& parts = service_doubles::runPartsDouble();
  ASSERT_EQ(parts.allocEquityCurves(), 1);
  ASSERT_NE(g->ProfitCurve, nullptr);
  ASSERT_NE(g->DrawdownCurve, nullptr);
  for (int i = 0; i < g->MaxBars; ++i) {
    EXPECT_EQ(g->ProfitCurve[i], 0) << i;
    EXPECT_EQ(g->DrawdownCurve[i], 0) << i;
  }
  g->ProfitCurve[g->MaxBars - 1] = 5;
  double* kept = g->ProfitCurve;
  ASSERT_EQ(parts.allocEquityCurves(), 1);
  EXPECT_EQ(g->ProfitCurve, kept);
  EXPECT_EQ(g->ProfitCurve[g->MaxBars - 1], 5);
  unloadPrices();
  EXPECT_EQ(g->ProfitCurve, nullptr);
  EXPECT_EQ(g->DrawdownCurve, nullptr);
}

TEST_F(RunSetupTest, LeadingHashOnlySelectsTheAsset) {
  ASSERT_EQ(prepareAssets("#SPX500"), 1);
  EXPECT_EQ(g->CurrentAsset, findAsset("SPX500"));
  EXPECT_EQ(g->BarTimes, nullptr);
  EXPECT_EQ(findAsset("SPX500")->MeanArray, nullptr);
}

TEST_F(RunSetupTest, PreparedAssetIsNotBuiltTwice) {
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 1, 10, 1, openDay);
  writeYear("EURUSD_2020.t6", recs);
  g->BarPeriod = 60;
  g->StartDate = 20200106;
  g->EndDate = 20200107;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  AssetRecord* a = findAsset("EUR/USD");
  a->CloseArray[3] = 99;  // a rebuild would overwrite it
  ASSERT_EQ(prepareAssets("EUR/USD"), 1);
  EXPECT_EQ(a->CloseArray[3], 99);
  // Another bar period unloads the prices and builds anew.
  g->BarPeriod = 30;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1);
  EXPECT_NE(a->CloseArray[3], 99);
  EXPECT_NEAR(g->BarTimes[1].tickOffset, 30 * kMinute, 1e-9);
}

// An asset whose history account names a web source downloads its history
// into one file before it is loaded.
class WebHistoryTest : public RunSetupTest {
 protected:
  struct WebServices : assets_test::RecordingServices {
    int historySourceCode(const char* text) override { return engine::historySourceCode(text); }
  };
  void SetUp() override {
    RunSetupTest::SetUp();
    setAssetServices(&web);
    requests.clear();
    setWebHistoryDownloader([](const WebHistoryRequest& r) {
      requests.push_back(std::string(r.symbol) + " " + r.fileName + " " + std::to_string(r.mode));
      return 0;
    });
    g->BarPeriod = 60;
    g->StartDate = 20200106;
    g->EndDate = 20200108;
  }
  void TearDown() override {
    setWebHistoryDownloader(nullptr);
    RunSetupTest::TearDown();
  }
  WebServices web;
  static std::vector<std::string> requests;
};
std::vector<std::string> WebHistoryTest::requests;

TEST_F(WebHistoryTest, MissingFileIsDownloadedFirst) {
  EXPECT_EQ(prepareAssets("SPY"), 0);
  EXPECT_EQ(requests, (std::vector<std::string>{"SPY History\\SPY.t6 " +
                                                std::to_string(kSourceStooq | kHistoryRunSetup | 2)}));
  EXPECT_NE(messages().find("\nError 055: no SPY 2020..2020 prices"), std::string::npos) << messages();
}

TEST_F(WebHistoryTest, FreshSingleFileIsLoadedWithoutDownload) {
  std::vector<Rec> recs = records(kMon6Jan2020, kMon6Jan2020 + 2, 60, 8, openDay, 300);
  writeYear("SPY.t6", recs);
  ASSERT_EQ(prepareAssets("SPY"), 1) << messages();
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(g->DataFlags & kDataSingleFile);
  checkBars(findAsset("SPY"), recs);
}

TEST_F(RunSetupTest, LiveRunWithoutLookBackStartsAtTheCurrentBar) {
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  g->BarPeriod = 15;
  services.brokerAnswers = true;
  services.broker.Price = 1.2345;
  services.broker.Spread = 0.0002;
  ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
  AssetRecord* a = findAsset("EUR/USD");
  EXPECT_EQ(services.brokerCalls.size(), 2u) << "subscribed, then asked for its values";
  EXPECT_EQ(g->MaxBars, 525960 / 15);
  EXPECT_EQ(g->NumBars, g->MaxBars - 1);
  EXPECT_EQ(g->FirstBar, 0);
  EXPECT_EQ(a->EndPriceBar, g->MaxBars - 1);
  // Bar 0 is the current bar: on the grid, at or before now.
  const double now = nowUtc(0);
  const double start = barTime(&g->BarTimes[0]);
  EXPECT_LE(start, now);
  EXPECT_GT(start, now - 15.0 / 1440);
  EXPECT_NEAR(start * 96, std::round(start * 96), 1e-6);
  EXPECT_NEAR(start + g->BarTimes[0].tickOffset, now, 1.0 / 86400);
  for (const double* v : {a->OpenArray, a->HighArray, a->LowArray, a->CloseArray})
    EXPECT_EQ(v[0], 1.2345);
}

TEST_F(RunSetupTest, StopRequestRefusesTheAsset) {
  g->StatusFlags |= kStatusStop;
  EXPECT_EQ(prepareAssets("EUR/USD"), 0);
  EXPECT_EQ(findAsset("EUR/USD")->MeanArray, nullptr);
}

}  // namespace
}  // namespace engine
