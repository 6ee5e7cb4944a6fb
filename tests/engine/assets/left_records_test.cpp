// Records left in their files: a load that may leave the records of candle
// files in the files checks them as ever, keeps only the oldest and the newest
// in its buffer and hands the others out again, oldest first, through
// LeftRecordsReader, with the records the checks changed (repaired candles,
// damped outliers, overlaps) taken from memory and the damaged ones left out;
// where the checks change many records it goes on into memory.
// Checked for a table of histories (several years, thousands of records a
// year so that the reads cross the reader's blocks, damaged and repaired
// records here and there and at the edges of the blocks, gaps) against the
// same files loaded into memory: the same records to the bit, the same
// messages, the same bars built by the one-pass build and by the general
// loop (which brings the records into memory first).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/bar_building.h"
#include "engine/assets/history_files.h"
#include "engine/assets/left_records.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/dates.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;
using assets_test::expectSameBarArrays;

constexpr double kMinute = 1.0 / 1440;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What becomes of the record of minute m of a year.
enum Fault { kSound, kMissing, kNaNHigh, kOpenAboveHigh, kOutlier, kOutOfPlace };

struct Case {
  const char* name;
  int firstYear, years, recordsAYear;
  Fault (*fault)(int m);
  int repairedYear;  // every record of this year repaired (0: none)
  bool left;         // the records stay in the files
};

Fault allSound(int) { return kSound; }
// A minute without a record every 7 minutes, and just before every 4096th
// record of the run, so that a bar stretched over a gap ends with the first
// record of a block of the reader.
Fault gaps(int m) { return m % 7 == 3 || m % 4096 == 4095 ? kMissing : kSound; }
// Damaged, repaired and out-of-place records, some at the edges of the
// reader's blocks (4096 records) and of its reads from a file (5120).
Fault faults(int m) {
  if (m % 997 == 5 || m == 4095 || m == 5120) return kNaNHigh;
  if (m % 1301 == 7 || m == 4096 || m == 4097 || m == 5119) return kOpenAboveHigh;
  if (m % 2003 == 11) return kOutlier;
  if (m % 3001 == 13) return kOutOfPlace;
  return m % 13 == 0 ? kMissing : kSound;
}

// Writes the history file of a year, newest record first, as the case says.
void writeYear(int year, const Case& c) {
  const double start = dateFromYmd(year * 10000 + 101) + 1;  // January 2nd
  std::vector<BarRecord> oldestFirst;
  for (int m = 0; m < c.recordsAYear; ++m) {
    const Fault fault = year == c.repairedYear ? kOpenAboveHigh : c.fault(m);
    if (fault == kMissing) continue;
    const float p = 1.1f + static_cast<float>((m * 7919) % 1000) * 1e-5f;
    BarRecord b{start + (m + 1) * kMinute, p + 0.0002f, p - 0.0001f, p, p + 0.00005f, 0.0001f,
                static_cast<float>(1 + m % 9)};
    if (fault == kNaNHigh) b.high = kNaN;
    if (fault == kOpenAboveHigh) b.open = p + 0.001f;
    if (fault == kOutlier) b.high = p * 3.0f;
    if (fault == kOutOfPlace) b.time -= 600 * kMinute;
    oldestFirst.push_back(b);
  }
  std::ofstream out("History/EURUSD_" + std::to_string(year) + ".t6", std::ios::binary);
  for (auto r = oldestFirst.rbegin(); r != oldestFirst.rend(); ++r)
    out.write(reinterpret_cast<const char*>(&*r), sizeof *r);
}

struct Loaded {
  int count = 0;
  std::vector<uint8_t> records;  // oldest first
  std::string messages;
};

// How the bars are built: bar period, offset and weekend mode, the end of the
// run at a share of the history's time, and a limit of bars (0: none).
struct BarSetting {
  const char* name;
  double period = 1;
  int barOffset = 0, weekendMode = 0;
  double endShare = 1;
  int maxBars = 0;
  // The run ends half a minute after the middle record instead, where the
  // build in 8 stretches cuts: the stretch after the cut has no bar.
  bool endBehindTheMiddle = false;
};

struct Bars {
  std::vector<BarTimeRecord> times;
  std::vector<double> open, high, low, close, mean, value, volume;
  int built = 0, firstPriceBar = 0;
};

class LeftRecordsTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    asset = currentEurUsd();
    g->RunState |= kRunTest;
    g->OutlierRatio = 1.5;
    g->GapDays = 0;
  }
  void TearDown() override {
    freeHistory(asset);
    AssetsTest::TearDown();
  }

  Loaded load(const Case& c, bool leave) {
    clearRecordedMessages();
    Loaded l;
    l.count = loadHistoryFiles(asset, kHistoryBars, c.firstYear, c.years, leave);
    l.messages = messages();
    return l;
  }
  Loaded inMemory(const Case& c) {
    Loaded l = load(c, false);
    l.records.assign(asset->HistoryFirst, asset->HistoryEnd);
    freeHistory(asset);
    return l;
  }

  // The bars of the records, by the one-pass build or the general loop
  // (which the per-bar record pointers of a tick replay take).
  Bars build(bool general, bool releaseRecords, const BarSetting& s = {"1-minute bars"}) {
    const int kMax = asset->HistoryCount * 2 + 16;
    Bars b;
    b.times.assign(kMax, BarTimeRecord{});
    for (auto* v : {&b.open, &b.high, &b.low, &b.close, &b.mean, &b.value, &b.volume}) v->assign(kMax, -1.0);
    std::vector<uint8_t*> pointers(kMax, nullptr);
    g->BarPeriod = s.period;
    g->BarOffset = s.barOffset;
    g->WeekendMode = s.weekendMode;
    g->BarZone = 24;
    g->MaxBars = s.maxBars ? s.maxBars : kMax;
    g->BarTimes = b.times.data();
    asset->OpenArray = b.open.data();
    asset->HighArray = b.high.data();
    asset->LowArray = b.low.data();
    asset->CloseArray = b.close.data();
    asset->MeanArray = b.mean.data();
    asset->ValueArray = b.value.data();
    asset->VolumeArray = b.volume.data();
    asset->BarTickArray = general ? pointers.data() : nullptr;
    const double first = reinterpret_cast<const BarRecord*>(asset->HistoryFirst)->time;
    double last = first + (reinterpret_cast<const BarRecord*>(asset->HistoryEnd)[-1].time - first) * s.endShare;
    if (s.endBehindTheMiddle) last = middleRecord().time + kMinute / 2;
    const BarPlan plan{true, alignToBarGrid(first + recordTimeShift(asset)), last, first, 0, releaseRecords};
    b.built = buildBars(asset, plan);
    b.firstPriceBar = asset->FirstPriceBar;
    for (double** p : {&asset->OpenArray, &asset->HighArray, &asset->LowArray, &asset->CloseArray,
                       &asset->MeanArray, &asset->ValueArray, &asset->VolumeArray})
      *p = nullptr;
    asset->BarTickArray = nullptr;
    g->BarTimes = nullptr;
    return b;
  }

  BarRecord middleRecord() const {
    const long middle = asset->HistoryCount / 2;
    BarRecord r{};
    if (recordsLeftInFiles(asset))
      LeftRecordsReader(asset, middle).read(reinterpret_cast<uint8_t*>(&r), 1);
    else
      std::memcpy(&r, asset->HistoryFirst + static_cast<size_t>(middle) * sizeof r, sizeof r);
    return r;
  }

  AssetRecord* asset = nullptr;
};

// Where more than a quarter of the records read so far were repaired, the
// load goes on into memory.
const Case kCases[] = {
    {"two years of sound records", 2019, 2, 6000, allSound, 0, true},
    {"gaps before the reader's blocks", 2020, 1, 13000, gaps, 0, true},
    {"damaged, repaired and out-of-place records", 2018, 3, 11000, faults, 0, true},
    {"one record", 2020, 1, 1, allSound, 0, true},
    {"every record repaired", 2020, 1, 5000, allSound, 2020, false},
    {"the newest year repaired, the older sound", 2019, 2, 5000, allSound, 2020, false},
    {"the oldest of three years repaired", 2018, 3, 3000, allSound, 2018, false},
    {"the oldest of five years repaired", 2016, 5, 3000, allSound, 2016, true},
};

TEST_F(LeftRecordsTest, LeftRecordsReadAsTheLoadIntoMemoryHoldsThem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int y = c.firstYear; y < c.firstYear + c.years; ++y) writeYear(y, c);
    const Loaded reference = inMemory(c);
    ASSERT_GT(reference.count, 0);
    const size_t bytes = reference.records.size();

    const Loaded left = load(c, true);
    EXPECT_EQ(left.count, reference.count);
    EXPECT_EQ(left.messages, reference.messages);
    EXPECT_EQ(recordsLeftInFiles(asset), c.left);
    ASSERT_EQ(static_cast<size_t>(asset->HistoryEnd - asset->HistoryFirst), bytes);
    EXPECT_EQ(std::memcmp(asset->HistoryFirst, reference.records.data(), sizeof(BarRecord)), 0) << "oldest";
    EXPECT_EQ(std::memcmp(asset->HistoryEnd - sizeof(BarRecord), &reference.records[bytes - sizeof(BarRecord)],
                          sizeof(BarRecord)),
              0)
        << "newest";
    // Read in blocks of several sizes, each reader from the oldest record on.
    for (int room : {1, 7, 4096, reference.count}) {
      if (!c.left) break;
      SCOPED_TRACE("blocks of " + std::to_string(room));
      LeftRecordsReader reader(asset);
      std::vector<uint8_t> read(bytes + static_cast<size_t>(room) * sizeof(BarRecord));
      size_t at = 0;
      for (int n; (n = reader.read(&read[at], room)) > 0;) {
        ASSERT_LE(n, room);
        at += static_cast<size_t>(n) * sizeof(BarRecord);
        ASSERT_LE(at, bytes);
      }
      read.resize(at);
      EXPECT_TRUE(read == reference.records);
    }
    ASSERT_TRUE(bringRecordsIntoMemory(asset));
    EXPECT_FALSE(recordsLeftInFiles(asset));
    EXPECT_EQ(std::memcmp(asset->HistoryFirst, reference.records.data(), bytes), 0);
    freeHistory(asset);
  }
}

TEST_F(LeftRecordsTest, BarsFromLeftRecordsAsFromRecordsInMemory) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int y = c.firstYear; y < c.firstYear + c.years; ++y) writeYear(y, c);
    for (bool general : {false, true}) {
      SCOPED_TRACE(general ? "general loop" : "one pass");
      ASSERT_GT(load(c, false).count, 0);
      const Bars reference = build(general, true);
      freeHistory(asset);
      ASSERT_GT(load(c, true).count, 0);
      EXPECT_EQ(recordsLeftInFiles(asset), c.left);
      const Bars left = build(general, true);
      EXPECT_EQ(recordsLeftInFiles(asset), c.left && !general) << "the general loop brings the records into memory";
      freeHistory(asset);
      ASSERT_GT(reference.built, 0);
      EXPECT_EQ(left.built, reference.built);
      EXPECT_EQ(left.firstPriceBar, reference.firstPriceBar);
      expectSameBarArrays(left, reference);
    }
  }
}

// The bars built on threads, in stretches cut at bar ends that records spread
// over the history decide, against the same records built on one thread: the
// same bars to the bit, for histories with gaps before the reader's blocks,
// damaged and repaired records, weekends skipped or not, bar periods that
// stretch bars over gaps and weekends, an offset, a run that ends before the
// records (also right after a cut, so that a stretch has no bar and goes
// with the one before it), a limit of bars below what the records would
// make (left to one thread) and a period of a fraction of a minute (the
// same); from records left in their files, and from records in memory that
// stay there after the build (records given back as the build passes them
// stay on one thread).
TEST_F(LeftRecordsTest, BarsBuiltInStretchesAsOnOneThread) {
  const BarSetting settings[] = {
      {"1-minute bars"},
      {"1-minute bars, weekend skipped", 1, 0, 2},
      {"5-minute bars, weekend skipped", 5, 0, 3},
      {"hourly bars, bar offset", 60, -30, 2},
      {"bars of 7 minutes", 7},
      {"daily bars", 1440},
      {"the run ends at two thirds of the history", 1, 0, 2, 2.0 / 3},
      {"the run ends right after a cut", 1, 0, 0, 1, 0, true},
      {"a limit of bars", 1, 0, 0, 1, 5000},
      {"bars of half a minute", 0.5},
  };
  const Case histories[] = {kCases[1], kCases[2], kCases[7]};
  for (const Case& c : histories) {
    SCOPED_TRACE(c.name);
    for (int y = c.firstYear; y < c.firstYear + c.years; ++y) writeYear(y, c);
    const struct {
      const char* name;
      bool left, release;
    } sources[] = {{"left in their files", true, true},
                   {"in memory, kept", false, false},
                   {"in memory, given back", false, true}};
    for (const BarSetting& s : settings) {
      SCOPED_TRACE(s.name);
      setBarBuildStretches(1);
      ASSERT_GT(load(c, true).count, 0);
      const Bars reference = build(false, true, s);
      freeHistory(asset);
      ASSERT_GT(reference.built, 0);
      for (const auto& from : sources) {
        SCOPED_TRACE(from.name);
        const bool cut = s.maxBars == 0 && s.period >= 1 && !(from.release && !from.left);
        for (int stretches : {3, 8}) {
          SCOPED_TRACE(std::to_string(stretches) + " stretches");
          setBarBuildStretches(stretches);
          ASSERT_GT(load(c, from.left).count, 0);
          ASSERT_EQ(recordsLeftInFiles(asset), from.left);
          const Bars built = build(false, from.release, s);
          freeHistory(asset);
          if (cut) EXPECT_GT(barBuildStretchesUsed(), 1);
          else EXPECT_EQ(barBuildStretchesUsed(), 1);
          EXPECT_EQ(built.built, reference.built);
          EXPECT_EQ(built.firstPriceBar, reference.firstPriceBar);
          expectSameBarArrays(built, reference);
        }
      }
    }
  }
  setBarBuildStretches(0);
}

// Minutes that run on from one year's file into the next, as real history
// does: each file holds the first and the last 2,000 minutes of its year, so
// that the oldest records of a year's file are weighed against the newest of
// the following year's, within an hour of them. The files are checked side by
// side and each then taken after the newer ones; what happens at the year's
// end decides how soon the two checks agree: at once (sound), after a record
// (a damaged one), after a dozen damped records (an outlier whose damping
// runs on), or never within the file's first rows (a hundred records of the
// next year's first minutes, which the file may hold and the load skips).
enum class YearEnd { kSound, kDamaged, kOutlier, kNextYearsMinutes };

void writeYearWithItsEnd(int year, YearEnd end) {
  const double first = dateFromYmd(year * 10000 + 101), next = dateFromYmd((year + 1) * 10000 + 101);
  std::vector<BarRecord> oldestFirst;
  auto add = [&](double t, int m) {
    const float p = 1.1f + static_cast<float>((m * 7919) % 1000) * 1e-5f;
    oldestFirst.push_back({t, p + 0.0002f, p - 0.0001f, p, p + 0.00005f, 0.0001f, 1.0f});
  };
  for (int m = 0; m < 2000; ++m) add(first + m * kMinute, m);
  for (int m = 2000; m >= 1; --m) add(next - m * kMinute, m);
  BarRecord& last = oldestFirst.back();
  if (end == YearEnd::kDamaged) last.high = kNaN;
  if (end == YearEnd::kOutlier) last.high *= 3.0f;
  if (end == YearEnd::kNextYearsMinutes)
    for (int m = 0; m < 100; ++m) add(next + m * kMinute, m);
  std::ofstream out("History/EURUSD_" + std::to_string(year) + ".t6", std::ios::binary);
  for (auto r = oldestFirst.rbegin(); r != oldestFirst.rend(); ++r)
    out.write(reinterpret_cast<const char*>(&*r), sizeof *r);
}

TEST_F(LeftRecordsTest, YearEndsTakenAsTheLoadIntoMemoryTakesThem) {
  const struct {
    const char* name;
    YearEnd end;
  } ends[] = {{"sound", YearEnd::kSound},
              {"damaged", YearEnd::kDamaged},
              {"an outlier", YearEnd::kOutlier},
              {"the next year's first minutes", YearEnd::kNextYearsMinutes}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    const Case c = {e.name, 2017, 4, 0, allSound, 0, true};
    for (int y = c.firstYear; y < c.firstYear + c.years; ++y) writeYearWithItsEnd(y, e.end);
    const Loaded reference = inMemory(c);
    ASSERT_GT(reference.count, 0);
    const Loaded left = load(c, true);
    EXPECT_EQ(left.count, reference.count);
    EXPECT_EQ(left.messages, reference.messages);
    ASSERT_TRUE(recordsLeftInFiles(asset));
    LeftRecordsReader reader(asset);
    std::vector<uint8_t> read(reference.records.size());
    EXPECT_EQ(reader.read(read.data(), left.count), left.count);
    EXPECT_TRUE(read == reference.records);
    freeHistory(asset);
  }
}

// Only the records of candle files whose prices the load leaves as they are
// stay in the files; the others are loaded into memory as ever.
TEST_F(LeftRecordsTest, RecordsStayInTheFilesOnlyWhereNothingTransformsThem) {
  const Case c = {"sound", 2020, 1, 50, allSound, 0, true};
  writeYear(2020, c);
  struct Setting {
    const char* name;
    void (*set)(AssetRecord* a);
    bool left;
  } settings[] = {
      {"nothing", [](AssetRecord*) {}, true},
      {"no record checks", [](AssetRecord*) { g->DetrendMode = 0x10; }, true},
      {"detrended", [](AssetRecord*) { g->DetrendMode = 4; }, false},
      {"inverted", [](AssetRecord*) { g->DetrendMode = 0x80; }, false},
      {"shuffled", [](AssetRecord*) { g->DetrendMode = 0x20; }, false},
      {"price multiplier", [](AssetRecord* a) { a->PriceMultiplier = 2; }, false},
      {"prices in cents", [](AssetRecord* a) { a->SourceFlags |= kSourceCents; }, false},
      {"time shift", [](AssetRecord*) { g->HistoryTimeShift = 60000.0f; }, false},
      {"single-price bars", [](AssetRecord*) { g->ModeFlags |= kModeSinglePrice; }, false},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    const uint32_t detrend = g->DetrendMode, mode = g->ModeFlags, source = asset->SourceFlags;
    const double multiplier = asset->PriceMultiplier;
    s.set(asset);
    g->DataFlags &= ~kDataKindMask;
    EXPECT_EQ(load(c, true).count, 50);
    EXPECT_EQ(recordsLeftInFiles(asset), s.left);
    freeHistory(asset);
    EXPECT_FALSE(recordsLeftInFiles(asset));
    g->DetrendMode = detrend;
    g->ModeFlags = mode;
    g->HistoryTimeShift = 0;
    g->DataFlags &= ~kDataKindMask;
    asset->SourceFlags = source;
    asset->PriceMultiplier = multiplier;
  }
}

// A history file shortened between the load and the build (by another
// program: our own downloads replace a file, and the open one stays whole)
// ends the run with the load's message instead of fewer bars in silence.
TEST_F(LeftRecordsTest, AFileShortenedAfterTheLoadStopsTheBuild) {
  const Case c = {"two years", 2019, 2, 6000, allSound, 0, true};
  for (int y = c.firstYear; y < c.firstYear + c.years; ++y) writeYear(y, c);
  for (bool general : {false, true}) {
    SCOPED_TRACE(general ? "general loop" : "one pass");
    ASSERT_GT(load(c, true).count, 0);
    ASSERT_TRUE(recordsLeftInFiles(asset));
    std::filesystem::resize_file("History/EURUSD_2019.t6", 100 * sizeof(BarRecord));
    clearRecordedMessages();
    g->StatusFlags &= ~kStatusStop;
    setBarBuildStretches(4);  // the threads' reads fail silently; the build on one thread reports it
    build(general, true);
    setBarBuildStretches(0);
    EXPECT_NE(messages().find("Error 055: EUR/USD can't read"), std::string::npos) << messages();
    EXPECT_NE(messages().find("EURUSD_2019.t6 (shorter than when it was loaded)"), std::string::npos);
    EXPECT_TRUE(g->StatusFlags & kStatusStop);
    g->StatusFlags &= ~kStatusStop;
    freeHistory(asset);
    writeYear(2019, c);
  }
}

}  // namespace
}  // namespace engine
