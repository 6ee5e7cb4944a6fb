// Bar times and the script time functions over a fixture of hourly bars,
// local times by zone, market hours, business days and weekends, the current
// time and the test-period defaults. Calendar values (weekdays, month lengths,
// weekday counts) were checked with Python's datetime.
#include "engine/core/bar_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/asset_facts.h"
#include "engine/core/dates.h"
#include "engine/core/market_hours.h"
#include "engine/core/script_time.h"
#include "engine/core/test_period.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "tests/engine/service_doubles.h"

namespace engine {
namespace {

constexpr double kHour = 1.0 / 24;
constexpr double kMonday = 44200.0;  // 2021-01-04 00:00 UTC, a Monday
constexpr double kSunday = 44199.0;  // 2021-01-03

// 100 hourly bars; bar i ends at Monday 2021-01-04 00:00 + i hours (UTC).
class BarTimeTest : public ::testing::Test {
 protected:
  static constexpr int kBars = 100;

  void SetUp() override {
    initGlobalState(0);
    recordMessages(true);
    clearRecordedMessages();
    bars.assign(kBars + 1, BarTimeRecord{0.0, 0.0});
    for (int i = 0; i < kBars; i++) bars[i].time = kMonday + i * kHour;
    g->BarTimes = bars.data();
    g->NumBars = kBars;
    g->MaxBars = kBars;
    g->BarOffset = 0;
    g->CurrentBar = 60;  // Wednesday 2021-01-06 12:00
    g->LookBack = 1000;
  }
  void TearDown() override {
    g->BarTimes = nullptr;
    recordMessages(false);
    setAssetFacts(nullptr);
  }

  std::vector<BarTimeRecord> bars;
};

TEST_F(BarTimeTest, TimeArgumentsReadBarsBackByTimeFrames) {
  bars[60].tickOffset = 30.0 / 1440;  // the latest price came 30 minutes after the bar time
  EXPECT_DOUBLE_EQ(barTimeAt(0), kMonday + 60 * kHour + 30.0 / 1440);
  EXPECT_DOUBLE_EQ(barTimeAt(3), kMonday + 57 * kHour);
  EXPECT_DOUBLE_EQ(barTimeAt(44200), 44200.0);
  g->NowTime = 45000.25;
  EXPECT_DOUBLE_EQ(barTimeAt(kNowArgument), 45000.25);
  g->FrameFactor = 4;
  EXPECT_DOUBLE_EQ(barTimeAt(2), kMonday + 52 * kHour);
  g->FrameFactor = 1;
  EXPECT_DOUBLE_EQ(minutesWithin(0), 30.0);
  EXPECT_EQ(minutesAgo(3), 210);
  EXPECT_EQ(minutesAgo(0), 0);
  EXPECT_EQ(hour(0), 12);
  EXPECT_EQ(minute(0), 30);
  EXPECT_DOUBLE_EQ(wdate(1), kMonday + 59 * kHour);
  EXPECT_DOUBLE_EQ(wdateBar(10), kMonday + 10 * kHour);
  // Bars back beyond the first bar read bar 0; beyond LookBack the gate reports.
  g->LookBack = 80;
  EXPECT_DOUBLE_EQ(barTimeAt(75), kMonday);
  ASSERT_EQ(recordedMessages().size(), 0u);
  g->RunState &= ~kRunSetup;
  barTimeAt(90);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text, "\nError 046: IDX LookBack exceeded by 10 bars (90)");
}

// A script time function that reads beyond LookBack is named in the error,
// not the bar lookup under it.
TEST_F(BarTimeTest, TimeFunctionsNameThemselvesBeyondLookBack) {
  g->LookBack = 80;
  g->RunState &= ~kRunSetup;
  const struct {
    const char* name;
    void (*read)();
  } kReaders[] = {
      {"tom", [] { tom(90); }},
      {"hour", [] { hour(90); }},
      {"dow", [] { dow(90); }},
      {"wdate", [] { wdate(90); }},
      {"minutesWithin", [] { minutesWithin(90); }},
  };
  for (const auto& reader : kReaders) {
    clearRecordedMessages();
    g->StatusFlags &= ~kStatusLookBackError;
    reader.read();
    ASSERT_EQ(recordedMessages().size(), 1u) << reader.name;
    EXPECT_EQ(recordedMessages()[0].text,
              std::string("\nError 046: ") + reader.name + " LookBack exceeded by 10 bars (90)");
  }
}

// The bar-time array holds MaxBars entries; the bar after the last one (the
// report's period line asks for StartBar + RunBars) reads the last entry, not
// the slot behind the array.
TEST_F(BarTimeTest, BarAfterTheLastReadsTheLastEntry) {
  EXPECT_DOUBLE_EQ(barTimeOf(kBars), barTimeOf(kBars - 1));
  EXPECT_DOUBLE_EQ(barTimeOf(kBars + 50), kMonday + (kBars - 1) * kHour);
  EXPECT_DOUBLE_EQ(barTimeOf(-3), kMonday);
}

TEST_F(BarTimeTest, StoredTimesAreShiftedByBarOffsetAndZone) {
  // Bar times stored in Central European time: UTC+1 in winter, UTC+2 in summer.
  g->BarZone = 1;
  const double winter = kMonday + 10 * kHour, summer = 44392.5;  // 2021-07-15 12:00
  EXPECT_DOUBLE_EQ(applyBarOffset(winter), winter - kHour);
  EXPECT_DOUBLE_EQ(applyBarOffset(summer), summer - 2 * kHour);
  EXPECT_DOUBLE_EQ(utcToLocal(localToUtc(summer)), summer);
  // The same time right after a change of the offset or the zone.
  EXPECT_DOUBLE_EQ(applyBarOffset(winter), winter - kHour);
  g->BarOffset = 30;
  EXPECT_NEAR(applyBarOffset(winter), winter - kHour + 30.0 / 1440, 1e-12);
  EXPECT_NEAR(barTimeOf(10), winter - kHour + 30.0 / 1440, 1e-12);
  // Zone 24 (the default) is UTC.
  g->BarZone = 24;
  EXPECT_NEAR(barTimeOf(10), winter + 30.0 / 1440, 1e-12);
  g->BarOffset = 0;
  EXPECT_DOUBLE_EQ(barTimeOf(10), winter);
}

// A zone without daylight saving (13..24: zone - 24 hours) shifts every
// time by the same amount: the bar time is the stored time plus BarOffset
// less the zone's hours, to the bit the same as localToUtc gives, for every
// offset and on both sides of the daylight-saving dates.
TEST_F(BarTimeTest, FixedZonesShiftBarTimesByTheirHours) {
  const struct {
    int zone, offset;
  } cases[] = {{24, 0}, {24, 30}, {24, -60}, {13, 0}, {13, 940}, {20, 15}, {23, -1}, {18, 1439}};
  const double times[] = {kMonday + 10 * kHour, 44392.5, 44283.0 + 1.5 * kHour, 44500.0 + 59.0 / 1440};
  for (const auto& c : cases) {
    g->BarZone = c.zone;
    g->BarOffset = c.offset;
    for (double t : times) {
      SCOPED_TRACE("zone " + std::to_string(c.zone) + ", offset " + std::to_string(c.offset) + ", time " +
                   std::to_string(t));
      const double expected = t + c.offset / 1440.0 - (c.zone - 24) / 24.0;
      EXPECT_NEAR(applyBarOffset(t), expected, 1e-9);
      EXPECT_EQ(applyBarOffset(t), localToUtc(t + c.offset / 1440.0));
    }
  }
}

// Bar indices are held to the entries that may be read: 0 up to the larger
// of NumBars and MaxBars, less one.
TEST_F(BarTimeTest, BarIndicesAreHeldToTheArray) {
  const struct {
    int numBars, maxBars, bar, index;
  } cases[] = {{100, 100, 0, 0},  {100, 100, 99, 99}, {100, 100, 100, 99}, {100, 100, -1, 0},
               {100, 60, 70, 70}, {100, 60, 100, 99}, {50, 100, 80, 80},   {50, 100, 120, 99},
               {100, 0, 40, 40},  {100, -5, 40, 40},  {100, -5, 150, 99},  {0, 100, -7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("NumBars " + std::to_string(c.numBars) + ", MaxBars " + std::to_string(c.maxBars) + ", bar " +
                 std::to_string(c.bar));
    g->NumBars = c.numBars;
    g->MaxBars = c.maxBars;
    EXPECT_EQ(clampedBarIndex(c.bar), c.index);
  }
}

TEST_F(BarTimeTest, BarAtTimeFindsTheLastBarNotAfterTheTime) {
  EXPECT_EQ(barAtTime(kMonday + 5.5 * kHour), 5);
  EXPECT_EQ(barAtTime(kMonday + 5 * kHour), 5);
  EXPECT_EQ(barAtTime(kMonday - 1), 0);
  EXPECT_EQ(barAtTime(kMonday + 500 * kHour), 0);  // no bar exceeds the time
  g->NumBars = 1;
  EXPECT_EQ(barAtTime(kMonday + 5.5 * kHour), 0);
}

// The bar at whose close something was done: the newest bar that had ended
// by its time. A bar's run comes after the bar's end, so a trade entered
// there bears a time inside the next bar's period. Laid out as after a
// restart: bars 0-9 of the history, each complete (its latest price an hour
// after its start), bar 10 under way since 20 minutes, the entries behind it
// not built yet.
TEST_F(BarTimeTest, LastBarEndedByATimeIsTheBarItsRunWasAt) {
  constexpr double kSecond = 1.0 / 86400, kMinute = 1.0 / 1440;
  for (int i = 0; i < kBars; i++) bars[i] = BarTimeRecord{i <= 10 ? kMonday + i * kHour : 0.0, kHour};
  bars[10].tickOffset = 20 * kMinute;
  g->NumBars = kBars - 1;  // as while trading: the array's length
  const struct {
    double time;
    int bar;
    const char* what;
  } cases[] = {
      {kMonday + 6 * kHour + kSecond, 5, "a second after bar 5's end: at its run"},
      {kMonday + 6 * kHour, 5, "at bar 5's end"},
      {kMonday + 6 * kHour - kSecond, 4, "within bar 5 (a tick function): bar 4 is the last one ended"},
      {kMonday + 10 * kHour + 30 * kSecond, 9, "after the newest bar of the history: that bar"},
      {kMonday + 10 * kHour + 10 * kMinute, 9, "before the latest price of the bar under way"},
      {kMonday + 10 * kHour + 30 * kMinute, 10, "after the latest price of the bar under way"},
      {kMonday + 0.5 * kHour, 0, "within bar 0"},
      {kMonday - 1, 0, "before every bar"},
  };
  for (const auto& c : cases) EXPECT_EQ(lastBarEndedBy(c.time), c.bar) << c.what;
  // A gap: bar 4 ended on Monday 05:00, bar 5 begins a day later; a time in
  // the gap belongs to bar 4.
  for (int i = 5; i <= 10; i++) bars[i].time += 1;
  EXPECT_EQ(lastBarEndedBy(kMonday + 12 * kHour), 4);
  EXPECT_EQ(lastBarEndedBy(kMonday + 1 + 6 * kHour + kSecond), 5);
  // A simulation's bars, all complete: a time after the last one is the last.
  for (int i = 0; i < kBars; i++) bars[i] = BarTimeRecord{kMonday + i * kHour, kHour};
  g->NumBars = kBars;
  EXPECT_EQ(lastBarEndedBy(kMonday + 200 * kHour), kBars - 1);
  g->BarTimes = nullptr;
  EXPECT_EQ(lastBarEndedBy(kMonday + 6 * kHour), 0);
}

TEST_F(BarTimeTest, WithoutBarTimesOffsetsGiveDefaults) {
  g->BarTimes = nullptr;
  EXPECT_EQ(year(0), 0);
  EXPECT_EQ(hour(5), 0);
  EXPECT_EQ(dow(0), 0);
  EXPECT_EQ(dom(0), 30);
  EXPECT_EQ(tom(0), 20);
  EXPECT_EQ(minutesAgo(1), 0);
  EXPECT_EQ(timeOffset(0, 0, 9, 0), 0);
  EXPECT_DOUBLE_EQ(wdateBar(3), 0.0);
  EXPECT_DOUBLE_EQ(barTime(&bars[3]), 0.0);
  double before = nowUtc(0);
  double now = wdate(0);
  EXPECT_GE(now, before);
  EXPECT_LE(now, nowUtc(0));
  EXPECT_EQ(year(44200), 2021);  // dates need no bars
}

TEST_F(BarTimeTest, LocalTimesByZone) {
  g->CurrentBar = 2;  // Monday 02:00 UTC
  EXPECT_EQ(dow(0), 1);
  EXPECT_EQ(lhour(-5, 0), 21);
  EXPECT_EQ(ldow(-5, 0), 7);
  EXPECT_EQ(ltod(-5, 0), 2100);
  EXPECT_EQ(ltow(-5, 0), 72100);
  EXPECT_EQ(lhour(1, 0), 3);
  EXPECT_EQ(ldow(1, 0), 1);
  g->CurrentBar = 20;  // Monday 20:00 UTC: Tuesday 05:00 in zone 9
  EXPECT_EQ(lhour(9, 0), 5);
  EXPECT_EQ(ldow(9, 0), 2);
  g->NowTime = kSunday + 20 * kHour;  // Sunday 20:00 UTC: Monday in zone 9
  EXPECT_EQ(dow(kNowArgument), 7);
  EXPECT_EQ(ldow(9, kNowArgument), 1);

  g->NowTime = 44392.0 + 14 * kHour;  // 2021-07-15 14:00 UTC
  struct Case {
    int zone, localHour, daylightSaving;
  };
  const Case cases[] = {{1, 16, 1}, {0, 15, 1}, {-5, 10, 1}, {10, 0, 0}, {13, 3, 0}, {23, 13, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(lhour(c.zone, kNowArgument), c.localHour) << c.zone;
    EXPECT_EQ(dst(c.zone, kNowArgument), c.daylightSaving) << c.zone;
  }
}

// Shifted bar times are kept between calls: asked for two bars in turn while
// the script changes BarOffset and BarZone, each answer is the stored time
// plus the offset minus the zone's hours (January: no daylight saving).
TEST_F(BarTimeTest, ShiftedTimesFollowOffsetAndZoneChanges) {
  const struct {
    int offset, zone, zoneHours;
  } cases[] = {{0, 24, 0}, {15, 24, 0}, {15, 1, 1}, {-1, 1, 1}, {-1, 24, 0}, {0, 24, 0}, {0, -5, -5}};
  for (const auto& c : cases) {
    g->BarOffset = c.offset;
    g->BarZone = c.zone;
    for (int pass = 0; pass < 2; pass++)
      for (int bar : {59, 60, 59}) {
        const double expected = kMonday + bar * kHour + c.offset / 1440.0 - c.zoneHours * kHour;
        EXPECT_NEAR(barTimeOf(bar), expected, 1e-9) << "offset " << c.offset << " zone " << c.zone;
      }
    // As the bar loop asks: the new bar, the previous one, the new one again.
    for (int bar = 50; bar < 54; bar++)
      for (int b : {bar, bar - 1, bar, bar - 2}) {
        const double expected = kMonday + b * kHour + c.offset / 1440.0 - c.zoneHours * kHour;
        EXPECT_NEAR(barTimeOf(b), expected, 1e-9) << "bar " << b << " offset " << c.offset;
      }
  }
}

// The local hour is kept between calls of the same zone and hour: walked
// minute by minute over two days around the spring change of the European
// and the American zones, with the zones asked in turn and times just below
// a full hour (which the calendar rounds up), it stays the UTC hour plus the
// zone plus its daylight saving of that day, also when the same hour of the
// next day is asked in between.
TEST_F(BarTimeTest, LocalHourMinuteByMinuteAcrossHoursDaysAndZones) {
  const double kMarch27 = 44282.0;  // 2021-03-27, the day before the European change
  const double kMinute = 1.0 / 1440;
  const double kNearlyHour = kHour - 0.0001 / 86400;  // 0.1 ms before the full hour: the next hour
  const double kJustInHour = kHour - 0.0006 / 86400;  // 0.6 ms before: still this hour
  auto check = [](double t, int zone) {
    g->NowTime = t;
    const int expected = ((hour(kNowArgument) + zone + dst(zone, kNowArgument)) % 24 + 24) % 24;
    EXPECT_EQ(lhour(zone, kNowArgument), expected) << "time " << t << " zone " << zone;
    return lhour(zone, kNowArgument) == expected;
  };
  for (double start : {kMarch27, kMarch27 - 14}) {  // 14 days earlier: the American change
    for (int m = 0; m < 2 * 1440; m++) {
      const double t0 = start + m * kMinute;
      const double hourStart = start + std::floor(m / 60.0) * kHour;
      // One zone asked over and over: the same minute a day later (the same
      // UTC hour on another day) and times just below the end of the hour.
      for (int zone : {1, -5, 9})
        for (double t : {t0, t0 + 1, t0, hourStart + kJustInHour, hourStart + kNearlyHour,
                         hourStart + kJustInHour, t0})
          ASSERT_TRUE(check(t, zone));
      // The zones in turn.
      for (int zone : {1, 0, -5, 1, 9}) ASSERT_TRUE(check(t0, zone));
    }
  }
}

TEST_F(BarTimeTest, MarketHours) {
  struct Case {
    int startMarket, endMarket, hour, minute, inside;
  };
  const Case cases[] = {
      {930, 1600, 9, 29, 0},  {930, 1600, 9, 30, 1},  {930, 1600, 12, 0, 1},
      {930, 1600, 15, 59, 1}, {930, 1600, 16, 0, 0},  {930, 1600, 8, 45, 0},
      {2200, 500, 21, 59, 0}, {2200, 500, 22, 0, 1},  {2200, 500, 23, 30, 1},
      {2200, 500, 0, 0, 1},   {2200, 500, 4, 59, 1},  {2200, 500, 5, 0, 0},
      {2200, 500, 12, 0, 0},
  };
  for (const Case& c : cases) {
    g->StartMarket = c.startMarket;
    g->EndMarket = c.endMarket;
    EXPECT_EQ(isWithinMarketHours(c.hour, c.minute), c.inside)
        << c.startMarket << "-" << c.endMarket << " at " << c.hour << ":" << c.minute;
  }
  // New York, 9:30 to 16:00 local: 14:30 to 21:00 UTC in January.
  g->StartMarket = 930;
  g->EndMarket = 1600;
  const double monday = kMonday;
  g->NowTime = monday + (14 * 60 + 29) / 1440.0;
  EXPECT_EQ(market(-5, kNowArgument), 0);
  g->NowTime = monday + (14 * 60 + 30) / 1440.0;
  EXPECT_EQ(market(-5, kNowArgument), 1);
  EXPECT_EQ(marketHoursAt(utcToLocal(g->NowTime) - 5 * kHour), 1);
  g->NowTime = monday + 21 * kHour;
  EXPECT_EQ(market(-5, kNowArgument), 0);
  g->CurrentBar = 15;  // Monday 15:00 UTC
  EXPECT_EQ(market(-5), 1);
}

TEST_F(BarTimeTest, BusinessDaysOfTheDefaultTradingWeek) {
  // StartWeek 72300 (Sunday 23:00), EndWeek 52000 (Friday 20:00).
  ASSERT_EQ(g->StartWeek, 72300);
  ASSERT_EQ(g->EndWeek, 52000);
  struct Case {
    double time;
    int skipHolidays, business;
  };
  const Case cases[] = {
      {kSunday + 22 * kHour + 59.0 / 1440, 0, 0},
      {kSunday + 23 * kHour, 0, 1},
      {kMonday + 12 * kHour, 0, 1},
      {kMonday + 4 + 19 * kHour + 59.0 / 1440, 0, 1},  // Friday 19:59
      {kMonday + 4 + 20 * kHour, 0, 0},                // Friday 20:00
      {kMonday + 5 + 12 * kHour, 0, 0},                // Saturday
      {44190.5, 0, 0},                                 // Friday 2020-12-25
      {44190.5, 1, 1},
      {44197.5, 0, 0},  // Friday 2021-01-01
      {44197.5, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(isBusinessDay(c.time, c.skipHolidays), c.business) << c.time;
  g->CurrentBar = 12;
  EXPECT_EQ(workday(0), 1);
  // A week from Saturday 00:00 to Friday 22:00 wraps around Sunday; the same
  // time asked right before and after the change gets the new week's answer.
  EXPECT_EQ(isBusinessDay(kMonday + 4 + 21 * kHour, 0), 0);
  g->StartWeek = 60000;
  g->EndWeek = 52200;
  EXPECT_EQ(isBusinessDay(kMonday + 4 + 21 * kHour, 0), 1);
  EXPECT_EQ(isBusinessDay(kSunday + 12 * kHour, 0), 1);
  EXPECT_EQ(isBusinessDay(kMonday + 4 + 22 * kHour, 0), 0);
}

TEST_F(BarTimeTest, WeekendAndMarketClosure) {
  const double saturday = kMonday + 5 + 12 * kHour, monday = kMonday + 12 * kHour;
  struct Case {
    unsigned weekendMode;
    int level, closedSaturday;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 1}, {2, 3, 0}};
  for (const Case& c : cases) {
    g->WeekendMode = c.weekendMode;
    EXPECT_EQ(isWeekendClosed(saturday, 0, c.level), c.closedSaturday) << c.weekendMode << "/" << c.level;
    EXPECT_EQ(isWeekendClosed(monday, 0, c.level), 0);
  }

  class Facts : public service_doubles::RecordingAssetFacts {
   public:
    int zone = -5;
    int marketZone(const AssetRecord*) const override { return zone; }
  } facts;
  setAssetFacts(&facts);
  g->WeekendMode = 2 | 8;  // weekend level 2, asset market hours
  EXPECT_EQ(isMarketClosed(monday, 0, nullptr, 2), 1);  // 07:00 in New York
  EXPECT_EQ(isMarketClosed(monday + 3 * kHour, 0, nullptr, 2), 0);
  EXPECT_EQ(isMarketClosed(saturday + 3 * kHour, 0, nullptr, 2), 1);
  facts.zone = kNoMarketZone;
  EXPECT_EQ(isMarketClosed(monday, 0, nullptr, 2), 0);
  EXPECT_EQ(isMarketClosed(saturday, 0, nullptr, 2), 1);
  g->WeekendMode = 2;
  facts.zone = -5;
  EXPECT_EQ(isMarketClosed(monday, 0, nullptr, 2), 0);
}

TEST_F(BarTimeTest, TimeOffsetFindsTheBarBeforeALocalTime) {
  // Current bar 60: Wednesday 12:00 UTC.
  struct Case {
    int zone, days, hour, minute, offset;
  };
  const Case cases[] = {
      {0, 0, 9, 0, 4},     // the last bar before 09:00 ends at 08:00
      {0, 1, 9, 0, 28},    // Tuesday 08:00
      {0, 0, 8, 30, 4},
      {0, 0, 7, 90, 4},    // 90 minutes carry into the hour
      {-5, 0, 4, 0, 4},    // 04:00 in New York is 09:00 UTC
      {0, 0, 15, 0, -2},   // later than the next bar: a bar ahead
      {0, 0, 33, 0, -20},  // 33 hours: Thursday 09:00
      {9, 0, 18, 0, 4},    // 18:00 in zone 9 is 09:00 UTC
  };
  for (const Case& c : cases)
    EXPECT_EQ(timeOffset(c.zone, c.days, c.hour, c.minute), c.offset)
        << c.zone << " " << c.days << " " << c.hour << ":" << c.minute;
  g->CurrentBar = kBars - 1;
  EXPECT_EQ(timeOffset(0, 0, 9, 0), 0);
}

TEST_F(BarTimeTest, TradingDaysOfTheMonth) {
  // The bars start on Monday the 4th, so January counts from there.
  EXPECT_EQ(tom(0), 20);
  EXPECT_EQ(tom(44200), 21);  // a date counts from the 1st
  g->NowTime = 44531.0;       // 2021-12-01: 25 and 26 December fall on a weekend
  EXPECT_EQ(tom(kNowArgument), 23);
  g->NowTime = 44166.0;  // 2020-12-01: 25 December is a Friday
  EXPECT_EQ(tom(kNowArgument), 22);
}

TEST_F(BarTimeTest, NowNeverGoesBack) {
  // The largest time is kept for the whole process: stay close to the clock.
  g->NowOffset = 2.0 / 86400;
  double ahead = nowUtc(0);
  g->NowOffset = 0.0;
  EXPECT_GE(nowUtc(0), ahead);
  EXPECT_GE(nowUtc(1), ahead);
  g->NowTime = 0;
  EXPECT_GE(wdate(kNowArgument), ahead);
}

struct PeriodCase {
  const char* name;
  double barPeriod;
  int barOffset, sampleCycles, sampleCycle, startDate, endDate, numYears, numDays;
  unsigned runMode;
  // Expected:
  int barOffsetAfter, sampleCycleAfter, startDateAfter, numYearsAfter;
};

TEST_F(BarTimeTest, TestPeriodDefaults) {
  const PeriodCase cases[] = {
      {"hourly", 60, -1, 1, 0, 0, 20201231, 0, 0, kRunTest, 0, 0, 2015, 6},
      {"daily", 1440, -1, 1, 0, 0, 20201231, 0, 0, kRunTest, 940, 0, 2015, 6},
      {"daily, offset set", 1440, 60, 1, 0, 0, 20201231, 0, 0, kRunTest, 60, 0, 2015, 6},
      {"sample cycles", 60, -1, 4, 0, 0, 2020, 0, 0, kRunTest, 45, 1, 2015, 6},
      {"sample cycle 3", 60, 0, 4, 3, 0, 2020, 0, 0, kRunTest, 15, 3, 2015, 6},
      {"sample cycles live", 60, -1, 4, 0, 0, 2020, 0, 0, kRunTrade, 0, 0, 2015, 6},
      {"years from start", 60, -1, 1, 0, 2012, 2020, 0, 0, kRunTest, 0, 0, 2012, 9},
      {"years from days", 60, -1, 1, 0, 0, 2020, 3, 400, kRunTest, 0, 0, 2019, 2},
      {"at most 32 years", 60, -1, 1, 0, 0, 2020, 40, 0, kRunTest, 0, 0, 1981, 32},
      {"no history", 60, -1, 1, 0, 20200101, 2020, -1, 0, kRunTest, 0, 0, 20200101, -1},
  };
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.name);
    initGlobalState(0);
    g->RunState = (g->RunState & ~kRunModes) | c.runMode;
    g->BarPeriod = c.barPeriod;
    g->BarOffset = c.barOffset;
    g->SampleCycles = c.sampleCycles;
    g->SampleCycle = c.sampleCycle;
    g->StartDate = c.startDate;
    g->EndDate = c.endDate;
    g->NumYears = c.numYears;
    g->NumDays = c.numDays;
    setupTestPeriod();
    EXPECT_EQ(g->BarOffset, c.barOffsetAfter);
    EXPECT_EQ(g->SampleCycle, c.sampleCycleAfter);
    EXPECT_EQ(g->StartDate, c.startDateAfter);
    EXPECT_EQ(g->NumYears, c.numYearsAfter);
    EXPECT_EQ(g->EndDate, c.endDate);
  }
}

TEST_F(BarTimeTest, TestPeriodFromTodayAndOutlierRatio) {
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  int today = (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;

  initGlobalState(0);
  g->StartDate = -999999;
  setupTestPeriod();
  EXPECT_EQ(g->StartDate, today);
  EXPECT_EQ(g->EndDate, today);
  EXPECT_TRUE(g->DataFlags & kDataNextBarNow);
  EXPECT_EQ(g->NumYears, 1);

  initGlobalState(0);
  g->RunState |= kRunTest;
  setupTestPeriod();
  EXPECT_EQ(g->EndDate, utc.tm_year + 1900 - (utc.tm_mon == 0 ? 1 : 0));
  EXPECT_DOUBLE_EQ(g->OutlierRatio, 1 + 2 * std::sqrt(60.0 / 1440));

  struct Case {
    double barPeriod, ratio, ratioAfter;
  };
  const Case cases[] = {{1440, 2.0, 3.0}, {360, 2.0, 2.0}, {1440, 1.5, 1.5}};
  for (const Case& c : cases) {
    initGlobalState(0);
    g->EndDate = 2020;
    g->BarPeriod = c.barPeriod;
    g->OutlierRatio = c.ratio;
    setupTestPeriod();
    EXPECT_DOUBLE_EQ(g->OutlierRatio, c.ratioAfter) << c.barPeriod;
  }
}

}  // namespace
}  // namespace engine
