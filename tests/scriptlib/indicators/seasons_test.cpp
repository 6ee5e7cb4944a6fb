// Move percentiles against sorted windows of the fixture's closes, and the
// seasonal functions on calendars of hourly and daily bars. The seasonal
// series is the bar number itself, so that every move over m bars is m and a
// sample's value tells which bar was taken; the expected bars follow from the
// calendar (2024-01-01 is a Monday and a holiday, 2024 a leap year).
#include "scriptlib/indicators/seasons.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/bar_time_record.h"
#include "engine/core/script_time.h"
#include "tests/scriptlib/indicators/bar_history.h"
#include "tests/scriptlib/indicators/trading_days_reference.h"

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
  // Bar i ends at first + (i + 1) x step days; with a closed day, the bars
  // that would end on it and those after it end a day later.
  void calendar(double first, double step, double closed = 0) {
    times.assign(kBars + 1, engine::BarTimeRecord{0.0, 0.0});
    for (int i = 0; i < kBars; i++) {
      times[i].time = first + (i + 1) * step;
      if (closed && times[i].time >= closed) times[i].time += 1;
    }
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

// The trading day of the month against the calendar: the weekdays (without
// 25 and 26 December, the days that tom counts) from the day of the month's
// first bar up to the bar's day, a Sunday's bar counting up to the Monday
// after it unless the Sunday ends its month (then it counts no day of its
// own). From the month's last trading day on tdm(0) == tom(0).
TEST_F(CalendarTest, TradingDayOfTheMonth) {
  namespace ch = std::chrono;
  EXPECT_EQ(tdm(5), 0) << "no bar times";
  g->LookBack = kBars;  // offsets back to the first bar
  const auto dayOf = [](double t) { return ch::sys_days{ch::days{static_cast<long>(std::floor(t)) - 25569}}; };
  using trading_days_reference::tradingDays;
  // The reference of bar b: its trading day in its own month, counted from
  // the day of the month's first bar.
  const auto reference = [&](int b, bool* lastOfMonth) {
    const ch::sys_days barDay = dayOf(times[b].time);
    const ch::year_month_day own{barDay};
    const ch::sys_days monthEnd = ch::sys_days{own.year() / own.month() / ch::last};
    const bool sunday = ch::weekday{barDay} == ch::Sunday;
    const ch::sys_days target = sunday && barDay < monthEnd ? barDay + ch::days{1} : barDay;
    ch::sys_days from = barDay;
    for (int i = b; i >= 0; i--) {
      const ch::year_month_day older{dayOf(times[i].time)};
      if (older.year() != own.year() || older.month() != own.month()) break;
      from = dayOf(times[i].time);
    }
    *lastOfMonth = tradingDays(target + ch::days{1}, monthEnd) == 0;
    return tradingDays(from, target);
  };
  const struct {
    const char* name;
    double first, step;
    int current;
    bool monthEnds;  // the bars reach a month's last trading day
    double closed;   // a day without bars
  } cases[] = {
      {"hourly from Monday 2024-01-01", kJan1, 1.0 / 24, kBars - 1, false, 0},
      {"hourly from the middle of January", kJan1 + 9.5, 1.0 / 24, kBars - 1, false, 0},
      {"hourly over Christmas and New Year", kJan1 - 12, 1.0 / 24, kBars - 1, true, 0},
      {"hourly over New Year without bars on 1 January", kJan1 - 12, 1.0 / 24, kBars - 1, true, kJan1},
      {"hourly over Sunday 2024-03-31", kJan1 + 79, 1.0 / 24, kBars - 1, true, 0},
      {"daily to Sunday 2024-03-31", kJan1 + 90 - 391, 1.0, 390, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calendar(c.first, c.step, c.closed);
    g->CurrentBar = c.current;
    int lastDays = 0;
    for (int k = 0; k <= c.current; k++) {
      const int b = c.current - k;
      bool lastOfMonth = false;
      const int expected = reference(b, &lastOfMonth);
      ASSERT_EQ(tdm(k), expected) << "bar " << b << " at " << times[b].time;
      if (lastOfMonth) {
        EXPECT_EQ(tdm(k), engine::tom(k)) << "bar " << b;
        lastDays++;
      }
    }
    EXPECT_EQ(lastDays > 0, c.monthEnds) << "bars on a month's last trading day";
  }

  // Without bars on 1 January: the bars of Sunday 31 December are
  // December's, 6 of 6 as tom counts them from the first bar's day (20-22,
  // 27-29), and the first bar of Tuesday 2 January is January's 1st trading
  // day, the only one that carries 1.
  calendar(kJan1 - 12, 1.0 / 24, kJan1);
  g->CurrentBar = 12 * 24 - 2;  // Sunday 31st 23:00
  ASSERT_NEAR(times[g->CurrentBar].time, kJan1 - 1.0 / 24, 1e-9);
  EXPECT_EQ(tdm(0), 6);
  EXPECT_EQ(engine::tom(0), 6);
  g->CurrentBar += 1;  // Tuesday 2nd 00:00
  ASSERT_NEAR(times[g->CurrentBar].time, kJan1 + 1, 1e-9);
  EXPECT_EQ(tdm(0), 1);
  EXPECT_EQ(tdm(1), 6) << "Sunday 31st";
  g->CurrentBar += 24;  // Wednesday 3rd 00:00
  EXPECT_EQ(tdm(0), 2);

  // On hourly bars from Monday 2024-01-01: Monday 15th is January's 11th
  // trading day (1-5, 8-12, 15), and so are the Sunday 14th before it and
  // the dates of both.
  calendar(kJan1, 1.0 / 24);
  g->CurrentBar = 350;  // Monday 15th 15:00
  EXPECT_EQ(tdm(0), 11);
  EXPECT_EQ(tdm(30), 11) << "Sunday 14th";
  EXPECT_EQ(tdm(72), 10) << "Friday 12th";
  EXPECT_EQ(tdm(static_cast<int>(kJan1) + 14), 11) << "a date";
  EXPECT_EQ(tdm(static_cast<int>(kJan1) + 13), 11) << "a Sunday's date";
  EXPECT_TRUE(texts().empty()) << texts().front();
}

}  // namespace
}  // namespace indicators_test
