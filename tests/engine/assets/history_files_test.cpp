// Price history files: fixture text -> history file -> records in memory for
// every kind, missing files, the single-file fallback, record checks (overlap,
// gaps, time shift, candle range), price transforms, live bar logging and the
// release of price data. Files are written by the fixture tool, or as records
// by the test where a value has no text form.
#include "engine/assets/history_files.h"
#include "engine/assets/price_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/core/memory.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;

constexpr double kJan1st2020 = 43831.0;  // 2020-01-01 00:00 as an OLE date

class HistoryFilesTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    asset = currentEurUsd();
  }
  void TearDown() override {
    unloadPrices();
    AssetsTest::TearDown();
  }
  const BarRecord& bar(int i) const { return reinterpret_cast<const BarRecord*>(asset->HistoryFirst)[i]; }
  const PricePairRecord& pair(int i) const {
    return reinterpret_cast<const PricePairRecord*>(asset->HistoryFirst)[i];
  }
  AssetRecord* asset = nullptr;
};

TEST_F(HistoryFilesTest, CandleFilesOfTwoYearsLoadOldestFirst) {
  writeHistory("History/EURUSD_2019.t6",
               "# time               high    low     open    close   value   volume\n"
               "2019-12-31 22:00     1.1210  1.1190  1.1200  1.1205  0.0001  10\n"
               "2019-12-31 23:00     1.1215  1.1195  1.1205  1.1210  0.0002  20\n");
  writeHistory("History/EURUSD_2020.t6",
               "2020-01-01 00:00     1.1220  1.1200  1.1210  1.1215  0.0001  30\n"
               "2020-01-01 01:00     1.1230  1.1210  1.1215  1.1225  0.0003  40\n"
               "2020-01-01 02:00     1.1240  1.1220  1.1225  1.1235  0.0001  50\n");
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2019, 2), 5);
  EXPECT_EQ(g->HistoryStride, 32);
  EXPECT_EQ(g->DataFlags & kDataKindMask, kDataCandles);
  EXPECT_EQ(asset->HistoryCount, 5);
  EXPECT_EQ(asset->HistoryEnd - asset->HistoryFirst, 5 * 32);
  EXPECT_NEAR(bar(0).time, kJan1st2020 - 2.0 / 24, 1e-9);
  EXPECT_NEAR(bar(4).time, kJan1st2020 + 2.0 / 24, 1e-9);
  EXPECT_EQ(bar(2).high, 1.1220f);
  EXPECT_EQ(bar(2).low, 1.1200f);
  EXPECT_EQ(bar(2).open, 1.1210f);
  EXPECT_EQ(bar(2).close, 1.1215f);
  EXPECT_EQ(bar(2).value, 0.0001f);
  EXPECT_EQ(bar(2).volume, 30.0f);
  for (int i = 1; i < 5; ++i) EXPECT_LT(bar(i - 1).time, bar(i).time);
  EXPECT_FALSE(asset->AssetFlags & kAssetEndOfDay);
  EXPECT_TRUE(recordedMessages().empty()) << messages();
}

TEST_F(HistoryFilesTest, SinglePriceBarsKeepHighAndLow) {
  g->ModeFlags |= kModeSinglePrice;
  writeHistory("History/EURUSD_2020.t6",
               "2020-01-02 10:00  1.12  1.10  1.11  1.115\n"
               "2020-01-02 11:00  1.13  1.11  1.115 1.125\n");
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 2);
  EXPECT_EQ(g->HistoryStride, 16);
  EXPECT_EQ(g->DataFlags & kDataKindMask, kDataSinglePriceBars);
  EXPECT_EQ(pair(1).first, 1.13f);
  EXPECT_EQ(pair(1).second, 1.11f);
}

TEST_F(HistoryFilesTest, TickFilesPairAsksWithTheLastBid) {
  writeHistory("History/EURUSD_2020.t1",
               "order as-given\n"
               "2020-01-02 10:00:02   1.1003\n"
               "2020-01-02 10:00:01  -1.1000\n"
               "2020-01-02 10:00:01   1.1002\n"
               "2020-01-02 10:00:00   1.1001\n");
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryTicks, 2020, 1), 3) << "bids are no records";
  EXPECT_EQ(g->HistoryStride, 16);
  EXPECT_EQ(g->DataFlags & kDataKindMask, kDataT1);
  EXPECT_EQ(pair(2).first, 1.1003f);
  EXPECT_EQ(pair(2).second, 0.0f) << "no bid known yet";
  EXPECT_EQ(pair(1).first, 1.1002f);
  EXPECT_NEAR(pair(1).second, 0.0002, 1e-6);
  EXPECT_NEAR(pair(0).second, 0.0001, 1e-6);
}

TEST_F(HistoryFilesTest, ContractChainsAverageTheUnderlyingPerTimeStamp) {
  // 60 time stamps of three contracts each: fewer rows per time stamp than the
  // buffer estimate assumes, so the whole chain must still load.
  std::string text = "# time  ask bid extra volume underlying strike expiry type\n";
  for (int day = 0; day < 60; ++day) {
    char date[32];
    formatDate(date, sizeof date, "%Y-%m-%d 16:00", kJan1st2020 + day);
    for (int k = 0; k < 3; ++k)
      text += std::string(date) + " 2.5 2.4 0 " + std::to_string(100 + 10 * k) + " " +
              std::to_string(300 + day + k) + " 310 20200320 1\n";
    text += std::string(date) + " 1 1 0 5 0 310 20200320 2\n";  // no underlying price: skipped
  }
  writeHistory("History/SPY.t8", text);
  AssetRecord* spy = findAsset("SPY");
  setupAssetRecord(spy, "SPY");
  ASSERT_EQ(loadHistoryFiles(spy, kHistoryContracts, 0, 1), 60);
  EXPECT_EQ(g->DataFlags & kDataKindMask, kDataT8);
  const PricePairRecord* r = reinterpret_cast<const PricePairRecord*>(spy->HistoryFirst);
  EXPECT_NEAR(r[0].time, kJan1st2020 + 16.0 / 24, 1e-9);
  EXPECT_FLOAT_EQ(r[0].first, 301.0f);
  EXPECT_FLOAT_EQ(r[0].second, 330.0f);
  EXPECT_FLOAT_EQ(r[59].first, 360.0f);
  unloadPrices();
}

TEST_F(HistoryFilesTest, OrderBookRowsGiveNoPrices) {
  writeHistory("History/EURUSD.t2", "2020-01-02 10:00 1.1 500\n2020-01-02 10:01 1.2 300\n");
  EXPECT_EQ(loadHistoryFiles(asset, kHistoryOrderBook, 0, 1), 0);
  EXPECT_EQ(asset->HistoryBuffer, nullptr);
}

TEST_F(HistoryFilesTest, MissingFilesAndTheSingleFileFallback) {
  writeHistory("History/EURUSD_2020.t6", "2020-06-01 10:00 1.12 1.11 1.11 1.12\n");
  EXPECT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 2), 1);
  EXPECT_EQ(messages(), "\nError 055: EUR/USD history missing (2021 8192 History\\EURUSD_2021.t6)");

  clearRecordedMessages();
  g->RunState &= ~kRunSetup;
  EXPECT_EQ(loadHistoryFiles(asset, kHistoryBars, 2021, 1), 0);
  EXPECT_TRUE(recordedMessages().empty()) << "missing files are reported in the set-up call only";

  g->RunState |= kRunSetup;
  g->OptionFlags = 2;
  writeHistory("History/EURUSD.t6", "2018-06-01 10:00 1.2 1.1 1.1 1.2\n2018-06-01 11:00 1.2 1.1 1.1 1.2\n");
  EXPECT_EQ(loadHistoryFiles(asset, kHistoryBars, 2017, 3), 2);
  EXPECT_TRUE(g->DataFlags & kDataSingleFile);
  EXPECT_EQ(messages(), "\nUsing History\\EURUSD.t6");
}

TEST_F(HistoryFilesTest, OverlapsAndGapsAreReported) {
  g->GapDays = 3;
  g->WeekendMode = 0;
  g->OptionFlags = 2;
  writeHistory("History/EURUSD_2020.t6",
               "order as-given\n"
               "2020-01-20 10:00  1.12 1.11 1.11 1.12\n"
               "2020-01-10 10:00  1.12 1.11 1.11 1.12\n"
               "2020-01-02 10:00  1.12 1.11 1.11 1.12\n"
               "2020-01-02 11:00  1.12 1.11 1.11 1.12\n");  // later than its newer neighbour
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 4);
  EXPECT_NEAR(bar(1).time, bar(0).time, 1e-12) << "an overlapping record takes its newer neighbour's time";
  EXPECT_NE(messages().find("\nWarning 035: EUR/USD ticks overlap on 2020-01-02 11:00:00"), std::string::npos)
      << messages();
  EXPECT_NE(messages().find("\nWarning 035: EUR/USD 10 days gap Fri 2020-01-10"), std::string::npos)
      << messages();
  EXPECT_NE(messages().find("\nWarning 035: EUR/USD 8 days gap Thu 2020-01-02"), std::string::npos)
      << messages();
  EXPECT_EQ(modeOf("days gap"), 0x40005);
}

// One record out of place, wherever it lies, costs that record alone: an old
// one at the newest position or among newer ones, a new one among older
// ones. The file holds the hours of 10 March 2020, newest first, with one
// record's time changed; with the bad record kept, every good one after it
// would seem out of order and be thrown away.
TEST_F(HistoryFilesTest, OneRecordOutOfPlaceIsSkippedAlone) {
  const struct {
    const char* name;
    int position;      // of the changed record in the file (0 = newest)
    const char* time;  // its new time
  } cases[] = {
      {"old record at the newest position", 0, "2020-01-03 10:00"},
      {"old record among newer ones", 3, "2020-01-03 10:00"},
      {"old record third to last", 9, "2020-01-03 10:00"},
      {"new record among older ones", 3, "2020-06-30 10:00"},
      {"new record at the oldest position", 11, "2020-06-30 10:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "order as-given\n";
    for (int i = 0; i < 12; ++i) {
      char line[80];
      std::snprintf(line, sizeof line, "2020-03-10 %02d:00  1.12 1.11 1.11 1.12\n", 23 - i);
      text += i == c.position ? std::string(c.time) + "  1.12 1.11 1.11 1.12\n" : std::string(line);
    }
    writeHistory("History/EURUSD_2020.t6", text);
    engine::clearRecordedMessages();
    ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 11) << messages();
    EXPECT_EQ(messages(), "\nWarning 055: History\\EURUSD_2020.t6 1 damaged records skipped");
    int hour = 23 - 11;
    for (int i = 0; i < 11; ++i, ++hour) {
      if (hour == 23 - c.position) ++hour;
      EXPECT_NEAR(bar(i).time, kJan1st2020 + 69 + hour / 24.0, 1e-9) << "record " << i;
    }
    unloadPrices();
  }
}

// A file is read in chunks, and a record is weighed against the two records
// that follow it in the file, which may lie in the next chunk or be missing
// at the end of the file. A record out of place is skipped alone wherever it
// lies: around the boundaries of the read chunks (positions swept over a
// range wide enough for any chunk of a few thousand records), and in files
// of one to three records.
TEST_F(HistoryFilesTest, RecordsAreWeighedAcrossReadChunksAndAtTheFileEnd) {
  const double start = kJan1st2020 + 61;  // 2020-03-02 00:00
  auto fileText = [&](int count, int changed, double changedTime) {
    std::string text = "order as-given\n";
    char line[96];
    for (int i = 0; i < count; ++i) {  // newest first
      const double t = i == changed ? changedTime : start + (count - 1 - i) / 1440.0;
      std::snprintf(line, sizeof line, "%.12f  1.12 1.11 1.11 1.12\n", t);
      text += line;
    }
    return text;
  };
  const double oldTime = kJan1st2020 + 2;  // 2020-01-03
  const double newTime = kJan1st2020 + 180;
  struct Case {
    int count;
    int changed;  // file position of the changed record; -1 none
    double time;
  };
  std::vector<Case> cases = {{1, -1, 0}, {2, -1, 0}, {3, -1, 0}, {2, 0, oldTime}, {3, 0, oldTime},
                             {3, 2, newTime}, {4, 3, newTime}};
  constexpr int kLong = 10400;
  for (int p = 4080; p <= 4110; ++p) cases.push_back({kLong, p, oldTime});
  for (int p = 5100; p <= 5130; ++p) cases.push_back({kLong, p, oldTime});
  for (int p = 10200; p <= 10250; p += 5) cases.push_back({kLong, p, oldTime});
  cases.push_back({kLong, kLong - 1, newTime});
  for (const Case& c : cases) {
    SCOPED_TRACE("records " + std::to_string(c.count) + ", changed " + std::to_string(c.changed));
    writeHistory("History/EURUSD_2020.t6", fileText(c.count, c.changed, c.time));
    engine::clearRecordedMessages();
    // In a file of two, the old record can't be told from its neighbour,
    // which is skipped instead.
    const bool alone = c.count == 2 && c.changed == 0;
    const int expected = c.changed < 0 ? c.count : c.count - 1;
    ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), expected) << messages();
    if (c.changed >= 0)
      EXPECT_EQ(messages(), "\nWarning 055: History\\EURUSD_2020.t6 1 damaged records skipped");
    if (!alone) {
      int minute = 0;
      for (int i = 0; i < expected; ++i, ++minute) {
        if (minute == c.count - 1 - c.changed) ++minute;
        ASSERT_NEAR(bar(i).time, start + minute / 1440.0, 1e-9) << "record " << i;
      }
    }
    unloadPrices();
  }
}

// A bar record is damaged when a price (high, low, open, close) is not
// finite or not above 0, or its market value or volume is not finite; zero
// and negative values and volumes, the largest and the smallest float are
// sound. The file holds three hourly records with the middle one changed.
TEST_F(HistoryFilesTest, BarRecordsWithUnsoundPricesAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float largest = std::numeric_limits<float>::max();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const struct {
    float value;
    bool soundPrice;   // as a high, low, open or close
    bool soundMarket;  // as a market value or volume
  } values[] = {{nan, false, false}, {inf, false, false}, {-inf, false, false}, {0, false, true},
                {-1.1f, false, true}, {largest, true, true}, {tiny, true, true}, {1.2f, true, true},
                {-0.0f, false, true}, {-nan, false, false}, {-largest, false, true}, {-tiny, false, true}};
  float BarRecord::*const fields[] = {&BarRecord::high, &BarRecord::low, &BarRecord::open,
                                      &BarRecord::close, &BarRecord::value, &BarRecord::volume};
  for (size_t f = 0; f < 6; ++f)
    for (const auto& v : values) {
      SCOPED_TRACE("field " + std::to_string(f) + ", value " + std::to_string(v.value));
      BarRecord records[3];
      for (int i = 0; i < 3; ++i) records[i] = {kJan1st2020 + 10 - i / 24.0, 1.12f, 1.10f, 1.11f, 1.11f, 0.0001f, 5};
      records[1].*fields[f] = v.value;
      std::ofstream("History/EURUSD_2020.t6", std::ios::binary)
          .write(reinterpret_cast<const char*>(records), sizeof records);
      engine::clearRecordedMessages();
      const bool sound = f < 4 ? v.soundPrice : v.soundMarket;
      EXPECT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), sound ? 3 : 2) << messages();
      EXPECT_EQ(messages(), sound ? "" : "\nWarning 055: History\\EURUSD_2020.t6 1 damaged records skipped");
      unloadPrices();
    }
}

TEST_F(HistoryFilesTest, RecordChecksShiftTimesAndRepairCandles) {
  g->HistoryTimeShift = 60000.0f;  // one minute
  g->OutlierRatio = 1.5;
  writeHistory("History/EURUSD_2020.t6",
               "2020-01-02 08:00  1.12 1.10 1.15 1.05\n"     // open above high, close below low
               "2020-01-02 10:00  1.12 1.10 1.11 1.12\n"
               "2020-01-02 10:30  3.40 1.10 1.11 1.12\n");   // high jumps beyond OutlierRatio
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 3);
  EXPECT_NEAR(bar(0).time, kJan1st2020 + 1 + (8 * 60 + 1) / 1440.0, 1e-9);
  EXPECT_NEAR(bar(2).time, kJan1st2020 + 1 + (10 * 60 + 31) / 1440.0, 1e-9);
  EXPECT_EQ(bar(0).open, 1.12f);
  EXPECT_EQ(bar(0).close, 1.10f);
  EXPECT_FLOAT_EQ(bar(1).high, 0.1f * 1.12f + 0.9f * 3.40f)
      << "a record less than an hour older is damped towards its newer neighbour";
  EXPECT_EQ(bar(0).high, 1.12f) << "two hours apart: no damping";
}

// Open and close are held to the low first and to the high then: in a
// candle whose low lies above its high both end at the high; prices at the
// low, at the high and the smallest floats stay as they are.
TEST_F(HistoryFilesTest, CandleRepairHoldsToTheLowThenTheHigh) {
  writeHistory("History/EURUSD_2020.t6",
               "2020-01-02 08:00  1.10 1.12 1.11 1.13\n"   // low above high
               "2020-01-02 10:00  1.12 1.10 1.10 1.12\n"   // open at the low, close at the high
               "2020-01-02 12:00  1e-44 1e-45 1e-44 1e-45\n"  // subnormal floats
               "2020-01-02 14:00  1.12 1.10 1.20 1.00\n");  // open above, close below
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 4);
  EXPECT_EQ(bar(0).open, 1.10f);
  EXPECT_EQ(bar(0).close, 1.10f);
  EXPECT_EQ(bar(1).open, 1.10f);
  EXPECT_EQ(bar(1).close, 1.12f);
  EXPECT_EQ(bar(2).open, 1e-44f);
  EXPECT_EQ(bar(2).close, 1e-45f);
  EXPECT_EQ(bar(3).open, 1.12f);
  EXPECT_EQ(bar(3).close, 1.10f);
}

TEST_F(HistoryFilesTest, MultiplierAndInversion) {
  writeHistory("History/EURUSD_2020.t6", "2020-01-02 10:00  2.0 1.0 1.25 1.6 0.01 5\n");
  asset->PriceMultiplier = 10;
  asset->PriceOffset = 1;
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 1);
  EXPECT_EQ(bar(0).high, 21.0f);
  EXPECT_EQ(bar(0).low, 11.0f);
  EXPECT_EQ(bar(0).open, 13.5f);
  EXPECT_EQ(bar(0).close, 17.0f);
  EXPECT_EQ(bar(0).value, 0.01f) << "the spread column is no price";

  asset->PriceMultiplier = 0;
  g->DetrendMode = 0x80;
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 1);
  EXPECT_EQ(bar(0).high, 1.0f);
  EXPECT_EQ(bar(0).low, 0.5f);
  EXPECT_EQ(bar(0).open, 0.8f);
  EXPECT_EQ(bar(0).close, 0.625f);
}

TEST_F(HistoryFilesTest, ShuffleKeepsTheFirstPriceAndValidCandles) {
  std::string text;
  for (int h = 0; h < 40; ++h) {
    char line[128];
    double p = 1.1 + 0.001 * h;
    std::snprintf(line, sizeof line, "2020-01-02 %02d:%02d  %.4f %.4f %.4f %.4f\n", h / 2 + 1,
                  (h % 2) * 30, p + 0.002, p - 0.002, p - 0.001, p + 0.001);
    text += line;
  }
  writeHistory("History/EURUSD_2020.t6", text);
  g->DetrendMode = 0x20;
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 40);
  EXPECT_NEAR(bar(0).close, 1.101, 1e-6);
  for (int i = 0; i < 40; ++i) {
    EXPECT_LE(bar(i).low, std::fmin(bar(i).open, bar(i).close) + 1e-6) << i;
    EXPECT_GE(bar(i).high, std::fmax(bar(i).open, bar(i).close) - 1e-6) << i;
  }
}

TEST_F(HistoryFilesTest, PriceRecordPrependsOneBarPerBar) {
  g->RunState |= kRunTrade;
  g->DataFlags |= kDataCandles;
  g->BarOffset = 0;
  g->MaxBars = 4;
  g->NumBars = 3;
  g->BarTimes = static_cast<BarTimeRecord*>(allocZeroed(4 * sizeof(BarTimeRecord), "BAR"));
  double* arrays[4];
  for (double*& a : arrays) a = static_cast<double*>(allocZeroed(4 * sizeof(double), "BAR"));
  asset->OpenArray = arrays[0];
  asset->HighArray = arrays[1];
  asset->LowArray = arrays[2];
  asset->CloseArray = arrays[3];
  asset->OpenArray[1] = 1.1;
  asset->HighArray[1] = 1.3;
  asset->LowArray[1] = 1.0;
  asset->CloseArray[1] = 1.2;
  asset->Spread = 0.0002;
  g->CurrentBar = 1;
  g->BarTimes[1].time = kJan1st2020 + 1;

  EXPECT_EQ(priceRecord(), 2);
  EXPECT_EQ(priceRecord(), 2);
  struct tm now;
  calendarOf(nowUtc(0), &now);
  std::string name = historyFileName("EUR/USD", kHistoryBars, now.tm_year + 1900);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string file = readText(name);
  ASSERT_EQ(file.size(), 32u) << "a second call within the bar writes nothing";
  BarRecord r;
  std::memcpy(&r, file.data(), sizeof r);
  EXPECT_NEAR(r.time, kJan1st2020 + 1 + 0.1 / 86400, 1e-9);
  EXPECT_EQ(r.high, 1.3f);
  EXPECT_EQ(r.low, 1.0f);
  EXPECT_EQ(r.open, 1.1f);
  EXPECT_EQ(r.close, 1.2f);
  EXPECT_EQ(r.value, 0.0002f);

  g->CurrentBar = 2;
  g->BarTimes[2].time = kJan1st2020 + 1 + 1.0 / 24;
  asset->CloseArray[2] = 1.25;
  EXPECT_EQ(priceRecord(), 2);
  file = readText(name);
  ASSERT_EQ(file.size(), 64u);
  std::memcpy(&r, file.data(), sizeof r);
  EXPECT_EQ(r.close, 1.25f) << "the new bar goes to the front";

  g->RunState &= ~kRunTrade;
  EXPECT_EQ(priceRecord(), 0) << "only while trading";
  EXPECT_FALSE(std::filesystem::exists(name + ".~tmp"));
  EXPECT_EQ(fileAccessDepth(), 0);
}

TEST_F(HistoryFilesTest, PriceRecordOfTicksWritesAskAndBid) {
  g->RunState |= kRunTrade;
  g->DataFlags |= kDataT1 | kDataSingleFile;
  g->BarOffset = 0;
  g->MaxBars = 3;
  g->NumBars = 2;
  g->BarTimes = static_cast<BarTimeRecord*>(allocZeroed(3 * sizeof(BarTimeRecord), "BAR"));
  g->CurrentBar = 1;
  g->BarTimes[1].time = kJan1st2020 + 5;
  asset->Price = 1.2002;
  asset->Spread = 0.0002;
  EXPECT_EQ(priceRecord(), 2);
  std::string file = readText("History/EURUSD.t1");
  ASSERT_EQ(file.size(), 24u);
  TickRecord t[2];
  std::memcpy(t, file.data(), sizeof t);
  EXPECT_EQ(t[0].price, 1.2002f);
  EXPECT_EQ(t[1].price, static_cast<float>(0.0002 - 1.2002));
  EXPECT_EQ(t[0].time, t[1].time);
}

TEST_F(HistoryFilesTest, UnloadFreesPricesAndResetsCounters) {
  writeHistory("History/EURUSD_2020.t6", "2020-01-02 10:00 1.12 1.11 1.11 1.12\n");
  ASSERT_EQ(loadHistoryFiles(asset, kHistoryBars, 2020, 1), 1);
  asset->MeanArray = static_cast<double*>(allocZeroed(80, "BAR"));
  asset->AssetFlags |= kAssetUsed | kAssetNoSymbol;
  const uint32_t flags = asset->AssetFlags;
  asset->NetPosition = 3;
  asset->HourZone = 5;
  g->BarTimes = static_cast<BarTimeRecord*>(allocZeroed(160, "BAR"));
  g->MaxBars = g->NumBars = g->AssetCount = 10;
  unloadPrices();
  EXPECT_EQ(asset->HistoryBuffer, nullptr);
  EXPECT_EQ(asset->HistoryFirst, nullptr);
  EXPECT_EQ(asset->MeanArray, nullptr);
  EXPECT_EQ(asset->AssetFlags, flags & kAssetKeptOnUnload);
  EXPECT_TRUE(asset->AssetFlags & kAssetNoSymbol);
  EXPECT_FALSE(asset->AssetFlags & kAssetUsed);
  EXPECT_EQ(asset->NetPosition, 0);
  EXPECT_EQ(asset->HourZone, -24);
  EXPECT_EQ(asset->DayMark, 1);
  EXPECT_EQ(g->BarTimes, nullptr);
  EXPECT_EQ(g->MaxBars + g->NumBars + g->AssetCount, 0);
}

}  // namespace
}  // namespace engine
