// Move percentiles against sorted windows of the fixture's closes, and the
// seasonal functions on calendars of hourly and daily bars. The seasonal
// series is the bar number itself, so that every move over m bars is m and a
// sample's value tells which bar was taken; the expected bars follow from the
// calendar (2024-01-01 is a Monday and a holiday, 2024 a leap year).
#include "scriptlib/indicators/seasons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/bar_time_record.h"
#include "tests/scriptlib/indicators/bar_history.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

// Element k of the sorted values, or the mean with the next for an even count.
double percentileOf(std::vector<double> w, double p) {
  std::sort(w.begin(), w.end());
  const int n = static_cast<int>(w.size()), k = static_cast<int>((n - 1) * p) / 100;
  return n % 2 || k + 1 >= n ? w[k] : (w[k] + w[k + 1]) / 2;
}

TEST_F(IndicatorTest, MovePercentiles) {
  checkAtBars({
      {"predictMove", [&](int b) { return predictMove(close(b), 50, 5, 80); },
       [&](int b) {
         std::vector<double> moves;
         for (int i = 0; i < 45; i++) moves.push_back(std::fabs(bars.close[b - i] - bars.close[b - i - 5]));
         return percentileOf(moves, 80);
       }, 1e-15},
      {"move0", [&](int b) { return move0(close(b), 40, 4, 50); },
       [&](int b) {
         std::vector<double> moves;
         for (int i = 0; i < 36; i++)
           moves.push_back((bars.close[b - i] - bars.close[b - i - 4]) * 100 / bars.close[b - i - 4]);
         return percentileOf(moves, 50);
       }, 1e-12},
  }, {120, 250, 399});
  EXPECT_EQ(predictMove(close(200), 5, 5, 50), 0.0) << "n <= m";
  EXPECT_EQ(move0(close(200), 3, 5, 50), 0.0);
}

class CalendarTest : public IndicatorTest {
 protected:
  static constexpr double kJan1 = 45292.0;  // 2024-01-01 00:00, Monday

  void SetUp() override {
    IndicatorTest::SetUp();
    g->BarOffset = 0;
    g->LookBack = 300;
    for (int b = 0; b < kBars; b++) numbers.push_back(b);
    rNumbers.assign(numbers.rbegin(), numbers.rend());
  }
  void TearDown() override {
    g->BarTimes = nullptr;
    IndicatorTest::TearDown();
  }
  // Bar i ends at first + (i + 1) x step days.
  void calendar(double first, double step) {
    times.assign(kBars + 1, engine::BarTimeRecord{0.0, 0.0});
    for (int i = 0; i < kBars; i++) times[i].time = first + (i + 1) * step;
    g->BarTimes = times.data();
    g->BarPeriod = step * 1440;
  }
  double* x(int b) { return Bars::at(rNumbers, b); }
  // 1 Monday .. 7 Sunday of an OLE date.
  static int weekday(double t) { return static_cast<int>(std::fmod(std::floor(t + 1e-9) + 5, 7.0)) + 1; }

  std::vector<engine::BarTimeRecord> times;
  std::vector<double> numbers, rNumbers;
};

TEST_F(CalendarTest, SeasonOfTheHourAndTheWeekday) {
  calendar(kJan1, 1.0 / 24);
  g->CurrentBar = 350;  // ends Monday 15th 15:00
  // The same hour on the 8 earlier days within 200 bars.
  double before = 0;
  for (int i = 24; i < 200; i += 24) before += 350 - i;
  EXPECT_DOUBLE_EQ(season0(x(350), 200, 3, 1), 8 * 3 * 100 / before);

  // Monday a week earlier: the bars whose time lies on that Monday.
  before = 0;
  int count = 0;
  for (int i = 24; i < 200; i++)
    if (weekday(times[350 - i].time) == 1) before += 350 - i, count++;
  ASSERT_EQ(count, 24);
  EXPECT_DOUBLE_EQ(season0(x(350), 200, 5, 2), count * 5 * 100 / before);
  EXPECT_EQ(season0(x(350), 3, 5, 2), 0.0) << "n <= m";
}

TEST_F(CalendarTest, PredictSeasonOnHourlyBars) {
  calendar(kJan1, 1.0 / 24);
  g->CurrentBar = 350;
  times[350].tickOffset = 0.5 / 24;  // the latest price came at :30, between the bar times
  // Days back: the newest bar, then the bar after each day's target time.
  EXPECT_DOUBLE_EQ(predictSeason(x(350), 100, 0, 1), 350 - (0 + 23 + 47 + 71) / 4.0);
  EXPECT_DOUBLE_EQ(predictSeason(x(350), 100, 2, 1), 2.0) << "every move over 2 bars is 2";
  EXPECT_DOUBLE_EQ(predictSeason(x(350), 300, 0, 2), 350 - (0 + 167) / 2.0);
  EXPECT_EQ(predictSeason(x(350), 20, 0, 1), 0.0) << "less than a day: no sample";
}

TEST_F(CalendarTest, PredictSeasonByMonthKeepsTheDayInTheMonth) {
  calendar(kJan1 + 90 - 391, 1.0);  // daily bars; bar 390 ends on 2024-03-31
  g->CurrentBar = 390;
  times[390].tickOffset = 0.5;  // the latest price came at noon
  // Targets March 31, February 29 (the 31st does not exist), January 29,
  // December 29: the bars after them lie 0, 30, 61 and 92 bars back.
  EXPECT_DOUBLE_EQ(predictSeason(x(390), 100, 0, 3), 390 - (0 + 30 + 61 + 92) / 4.0);
}

TEST_F(CalendarTest, TradingDayOfTheMonth) {
  EXPECT_EQ(tdm(5), 0) << "no bar times";
  g->LookBack = 400;  // the walk back to the month's first bar reads that far
  calendar(kJan1, 1.0 / 24);
  g->CurrentBar = 350;  // Monday 15th 15:00
  // Business days from January 2nd (the 1st is a holiday): 2-5, 8-12, 15.
  EXPECT_EQ(tdm(0), 10);
  EXPECT_EQ(tdm(72), 9) << "Friday 12th";
  EXPECT_EQ(tdm(30), 9) << "Sunday 14th";
  EXPECT_EQ(tdm(350 - 23), 1) << "Tuesday 2nd, its first bar";
  EXPECT_EQ(tdm(static_cast<int>(kJan1) + 14), 10) << "a date";

  calendar(kJan1 + 90 - 391, 1.0);
  g->CurrentBar = 390;  // March 31st, a Sunday
  // March 2024: business days 1, 4-8, 11-15, 18-22, 25-29.
  EXPECT_EQ(tdm(0), 21);
  EXPECT_EQ(tdm(30), 1) << "March 1st";
  EXPECT_EQ(tdm(31), 21) << "February 29th: 1-2, 5-9, 12-16, 19-23, 26-29";
  EXPECT_TRUE(texts().empty()) << texts().front();
}

}  // namespace
}  // namespace indicators_test
