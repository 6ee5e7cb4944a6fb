// The bars of the common run (the first asset of candle files, bars of fixed
// length, a zone without daylight saving: a loop of its own) against the
// general loop of the bar building, which the same records take when the
// asset keeps per-bar record pointers for a tick replay: bar times, open,
// high, low, close, mean, value, volume and the first priced bar the same to
// the bit, for each case of a table of bar periods, offsets, weekend modes
// and records (gaps, several records a bar, a weekend, values of 0 and NaN,
// NaN volumes, equal highs and lows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/bar_building.h"
#include "engine/core/bar_time_record.h"
#include "engine/state/global_state.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::expectSameBarArrays;

constexpr double kFriday = 43840;  // 2020-01-10 00:00 UTC
constexpr double kMinute = 1.0 / 1440;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Records from Friday 18:00 to Monday 02:00, oldest first: one a minute with
// gaps, two in some minutes, none over the weekend.
std::vector<BarRecord> records() {
  std::vector<BarRecord> r;
  uint32_t seed = 7;
  for (int m = 18 * 60; m < (3 * 24 + 2) * 60; ++m) {
    const double t = kFriday + (m + 1) * kMinute;
    const int day = m / 1440;  // 0 Friday, 1 Saturday, 2 Sunday, 3 Monday
    if ((day == 0 && m >= 21 * 60) || day == 1 || (day == 2 && m < 2 * 1440 + 23 * 60)) continue;
    if (m % 17 == 3 || m % 29 == 5) continue;  // gaps: bars without a record
    seed = seed * 1664525u + 1013904223u;
    const float p = 1.1f + static_cast<float>(seed >> 20) * 1e-6f;
    BarRecord b{t, p + 0.0002f, p - 0.0001f, p, p + 0.00005f, 0.0001f, 10.0f};
    if (m % 7 == 0) b.value = 0;
    if (m % 11 == 0) b.value = kNaN;
    if (m % 13 == 0) b.volume = kNaN;
    if (m % 19 == 0) b.high = b.low;  // a bar of one price
    r.push_back(b);
    if (m % 5 == 0) {  // a second record within the same minute
      BarRecord c = b;
      c.time = t - 0.3 * kMinute;
      c.high = p + 0.0004f;
      c.low = p - 0.0003f;
      c.volume = 3.5f;
      r.insert(r.end() - 1, c);
    }
  }
  return r;
}

struct Built {
  std::vector<BarTimeRecord> times;
  std::vector<double> open, high, low, close, mean, value, volume;
  int bars = 0, firstPriceBar = 0;
};

struct Case {
  const char* name;
  double period;
  int barOffset, weekendMode;
};

Built build(const Case& c, std::vector<BarRecord>& history, bool general) {
  constexpr int kMax = 8000;
  Built b;
  b.times.assign(kMax, BarTimeRecord{});
  for (auto* v : {&b.open, &b.high, &b.low, &b.close, &b.mean, &b.value, &b.volume}) v->assign(kMax, -1.0);
  std::vector<uint8_t*> pointers(kMax, nullptr);
  initGlobalState(0);
  g->RunState |= kRunTest;
  g->DataFlags |= kDataCandles;
  g->HistoryStride = sizeof(BarRecord);
  g->BarPeriod = c.period;
  g->BarOffset = c.barOffset;
  g->BarZone = 24;
  g->WeekendMode = c.weekendMode;
  g->MaxBars = kMax;
  g->BarTimes = b.times.data();
  AssetRecord a{};
  std::strcpy(a.Name, "EUR/USD");
  a.HistoryFirst = reinterpret_cast<uint8_t*>(history.data());
  a.HistoryEnd = reinterpret_cast<uint8_t*>(history.data() + history.size());
  a.HistoryCount = static_cast<int>(history.size());
  a.OpenArray = b.open.data();
  a.HighArray = b.high.data();
  a.LowArray = b.low.data();
  a.CloseArray = b.close.data();
  a.MeanArray = b.mean.data();
  a.ValueArray = b.value.data();
  a.VolumeArray = b.volume.data();
  if (general) a.BarTickArray = pointers.data();  // the general loop keeps them
  const double first = history.front().time, last = history.back().time;
  const BarPlan plan{true, alignToBarGrid(first + recordTimeShift(&a)), last, first, 0};
  b.bars = buildBars(&a, plan);
  b.firstPriceBar = a.FirstPriceBar;
  initGlobalState(0);
  return b;
}

TEST(PlainBarsTest, SameBarsAsTheGeneralLoop) {
  const Case cases[] = {
      {"1-minute bars", 1, 0, 0},
      {"1-minute bars, weekend skipped", 1, 0, 2},
      {"5-minute bars", 5, 0, 0},
      {"5-minute bars, weekend skipped", 5, 0, 3},
      {"1-minute bars, bar offset", 1, 3, 0},
      {"hourly bars, bar offset", 60, -30, 2},
      {"bars of 7 minutes", 7, 0, 0},
  };
  std::vector<BarRecord> history = records();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built plain = build(c, history, false);
    const Built general = build(c, history, true);
    ASSERT_GT(plain.bars, 4);
    EXPECT_EQ(plain.bars, general.bars);
    EXPECT_EQ(plain.firstPriceBar, general.firstPriceBar);
    expectSameBarArrays(plain, general);
  }
}

}  // namespace
}  // namespace engine
