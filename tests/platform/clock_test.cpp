// OLE date conversions against dates computed with Python's datetime, and the
// clocks' basic contracts.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <iomanip>
#include <tuple>
#include <vector>

namespace {

// Year and month are calendar values; makeTm turns them into the offsets of struct tm, so 2024 and
// 2 become tm_year 124 and tm_mon 1.
struct DateCase {
  int year, mon, mday, hour, min, sec;
  // Days since 1899-12-30 on one straight line, also before it: -0.25 is six hours before that
  // midnight, 18:00 on 29 December.
  double ole;
  int wday, yday;
};

// Expected OLE dates, weekdays and year days from Python's datetime.
const DateCase kDates[] = {
    {1899, 12, 30, 0, 0, 0, 0.0, 6, 363},
    {1970, 1, 1, 0, 0, 0, 25569.0, 4, 0},
    {2000, 1, 1, 12, 0, 0, 36526.5, 6, 0},
    {1800, 1, 1, 0, 0, 0, -36522.0, 3, 0},
    {1899, 12, 29, 18, 0, 0, -0.25, 5, 362},
    {1600, 3, 1, 0, 0, 0, -109511.0, 3, 60},
    {2024, 2, 29, 0, 0, 0, 45351.0, 4, 59},
    {2024, 2, 29, 23, 59, 59, 45351.0 + 86399.0 / 86400.0, 4, 59},
    {2100, 3, 1, 6, 0, 0, 73110.25, 1, 59},
    {1900, 2, 28, 23, 59, 59, 60.0 + 86399.0 / 86400.0, 3, 58},
    {1900, 3, 1, 0, 0, 0, 61.0, 4, 59},
    {1899, 12, 31, 0, 0, 0, 1.0, 0, 364},
    {2000, 2, 29, 12, 30, 15, 36585.0 + 45015.0 / 86400.0, 2, 59},
    {2100, 2, 28, 0, 0, 0, 73109.0, 0, 58},
    {2024, 12, 31, 23, 59, 59, 45657.0 + 86399.0 / 86400.0, 2, 365},
    {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399.0 / 86400.0, 5, 364},
    {1582, 10, 15, 0, 0, 0, -115858.0, 5, 287},
    {1, 1, 1, 0, 0, 0, -693593.0, 1, 0},
};

// Leaves tm_wday and tm_yday at 0, so oleFromTm has to get its result from the date and time
// fields alone.
struct tm makeTm(const DateCase& c) {
  struct tm t = {};
  t.tm_year = c.year - 1900;
  t.tm_mon = c.mon - 1;
  t.tm_mday = c.mday;
  t.tm_hour = c.hour;
  t.tm_min = c.min;
  t.tm_sec = c.sec;
  return t;
}

TEST(ClockTest, OleDatesFromCalendarAndBack) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.mon << "-" << c.mday);
    EXPECT_NEAR(platform::oleFromTm(makeTm(c)), c.ole, 1e-9);
    // Uninitialised, so tmFromOle has to set every field compared below.
    struct tm t;
    platform::tmFromOle(c.ole, &t);
    EXPECT_EQ(t.tm_year, c.year - 1900);
    EXPECT_EQ(t.tm_mon, c.mon - 1);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.min);
    EXPECT_EQ(t.tm_sec, c.sec);
    EXPECT_EQ(t.tm_wday, c.wday);
    EXPECT_EQ(t.tm_yday, c.yday);
  }
}

TEST(ClockTest, SplittingRoundsToTheNearestMillisecond) {
  struct tm t;
  platform::tmFromOle(36526.5 - 1e-9, &t);  // 0.09 ms before noon
  EXPECT_EQ(t.tm_hour, 12);
  EXPECT_EQ(t.tm_min, 0);
  EXPECT_EQ(t.tm_sec, 0);
  platform::tmFromOle(36526.0 - 1e-9, &t);  // just before midnight: the next day
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_year, 100);
  EXPECT_EQ(t.tm_hour, 0);
  // 1.4 s is 1400 ms, which rounding to a millisecond leaves alone; only the split into whole
  // seconds drops the 400.
  platform::tmFromOle(45351.0 + 1.4 / 86400.0, &t);  // fractions of a second are cut
  EXPECT_EQ(t.tm_sec, 1);
}

// The conversion as plain 64-bit arithmetic (rounding, floor division and the
// civil-date formulas), the reference for the faster conversion.
struct tm referenceTm(double ole) {
  struct tm t = {};
  // Must come before llround, whose result for NaN or an infinity is unspecified. At 1e9 days the
  // product is 8.64e16, well inside 64 bits.
  if (!std::isfinite(ole) || std::fabs(ole) > 1e9) ole = 0;
  const int64_t ms = std::llround(ole * 86400000.0);
  int64_t day = ms / 86400000;
  // Division cuts toward zero, so a negative remainder needs one day less. For -0.25, ms is
  // -21600000: the quotient 0 becomes day -1, and msOfDay is 64800000, which is 18:00.
  if (ms % 86400000 < 0) --day;
  const int64_t msOfDay = ms - day * 86400000;
  const int64_t unixDay = day - 25569;
  // Counts from 1 March of year 0, so that a leap day is the last day of its counted year.
  // 2024-02-29 has unixDay 19782 and z 739250, giving era 5 and doe 8765.
  int64_t z = unixDay + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so the last day of a leap year stays in its
  // year: (8765 - 6) / 365 is 23, and doy becomes 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each run of five from there has 153 days. A doy of 365 gives
  // mp 11, hence mday 29 and mon 2.
  const int64_t mp = (5 * doy + 2) / 153;
  const int mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int mon = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year: 23 + 2000 + 1 is 2024.
  const int64_t year = yoe + era * 400 + (mon <= 2);
  // 1 January of the year, the same way.
  const int64_t y = year - 1;
  const int64_t jEra = (y >= 0 ? y : y - 399) / 400;
  const int64_t jYoe = y - jEra * 400;
  // 306 is the number of days from 1 March to 1 January, which is why the count starts from the
  // year before. For 2024 this gives 19723, and 19782 - 19723 is year day 59.
  const int64_t jan1 = jEra * 146097 + jYoe * 365 + jYoe / 4 - jYoe / 100 + 306 - 719468;
  t.tm_year = static_cast<int>(year - 1900);
  t.tm_mon = mon - 1;
  t.tm_mday = mday;
  t.tm_hour = static_cast<int>(msOfDay / 3600000);
  t.tm_min = static_cast<int>(msOfDay / 60000 % 60);
  t.tm_sec = static_cast<int>(msOfDay / 1000 % 60);
  // Day 0 was a Thursday, 4. The second + 7 keeps days before 1970 from giving a negative weekday:
  // for -25570 the inner remainder is -2, and the result 5.
  t.tm_wday = static_cast<int>(((unixDay + 4) % 7 + 7) % 7);
  t.tm_yday = static_cast<int>(unixDay - jan1);
  return t;
}

// Dates on and around day and millisecond boundaries, before 1899-12-30 and
// far away, compared field by field with the reference; the days alternate so
// that a kept day that is not replaced would show.
TEST(ClockTest, SplittingAgreesWithPlainArithmetic) {
  const double ms = 1.0 / 86400000.0;
  // Clustered around half a millisecond, where rounding decides the millisecond, and just below 1,
  // where it can also move the time into the next day.
  const double offsets[] = {0.0,       0.25,       0.5,          0.999,       1 - 0.4 * ms, 1 - 0.5 * ms,
                            1 - 0.6 * ms, 1 - 1e-12, 0.5 * ms,   0.4999 * ms, 0.5001 * ms, 1.5 * ms,
                            -0.5 * ms, -0.4 * ms, -1e-12, 12.5 / 24, 59999.5 * ms};
  std::vector<double> days = {-693594, -109512, -36523, -2, -1, 0, 1, 59, 60, 61, 25568, 25569,
                              36525, 36585, 45351, 45657, 73109, 2958465, 1e6, 5.2e7 - 1, 5.3e7, 1e8,
                              -5.2e7, -1e8, 999999999, -999999999};
  for (double d = -800000; d < 3000000; d += 997.3) days.push_back(std::floor(d));
  int compared = 0;
  for (double offset : offsets) {
    for (double day : days) {
      for (double ole : {day + offset, -day - offset, day + offset}) {
        struct tm t;
        platform::tmFromOle(ole, &t);
        const struct tm r = referenceTm(ole);
        ASSERT_EQ(std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday,
                                  t.tm_yday),
                  std::make_tuple(r.tm_year, r.tm_mon, r.tm_mday, r.tm_hour, r.tm_min, r.tm_sec, r.tm_wday,
                                  r.tm_yday))
            << std::setprecision(17) << ole;
        // Hides the loop's day; the checks below need only ole.
        int32_t day = 0, msOfDay = 0;
        if (platform::splitOle(ole, &day, &msOfDay)) {
          const int64_t whole = std::llround(ole * 86400000.0);
          // Floor division again, so that msOfDay is never negative for dates before day 0.
          const int64_t referenceDay = whole / 86400000 - (whole % 86400000 < 0 ? 1 : 0);
          ASSERT_EQ(day, referenceDay) << std::setprecision(17) << ole;
          ASSERT_EQ(msOfDay, whole - referenceDay * 86400000) << std::setprecision(17) << ole;
        } else {
          ASSERT_GT(std::fabs(ole), 5e7);  // only dates this far take the 64-bit path
        }
        ++compared;
      }
    }
  }
  // Values that are no number or lie beyond 1e9 days count as 0, the same rule as in referenceTm.
  for (double ole : {double(NAN), double(INFINITY), -double(INFINITY), 1e9 + 1, -1e12}) {
    struct tm t;
    platform::tmFromOle(ole, &t);
    EXPECT_EQ(t.tm_year, -1) << ole;  // day 0: 1899-12-30
    EXPECT_EQ(t.tm_mday, 30) << ole;
  }
  // Guards against loops that ran over too little to prove anything.
  EXPECT_GT(compared, 10000);
}

TEST(ClockTest, OutOfRangeFieldsCarryOver) {
  struct tm t = {};
  t.tm_year = 123;
  t.tm_mon = 12;  // January 2024
  t.tm_mday = 0;  // the last day before: 2023-12-31
  t.tm_hour = 25;  // +1 day, 01:00
  struct tm expected = {};
  expected.tm_year = 124;
  expected.tm_mon = 0;
  expected.tm_mday = 1;
  expected.tm_hour = 1;
  // The expected fields are all in range, a case the date table checks against fixed values.
  EXPECT_NEAR(platform::oleFromTm(t), platform::oleFromTm(expected), 1e-9);
}

TEST(ClockTest, UnixAndOleAgreeWithTheCLibrary) {
  EXPECT_DOUBLE_EQ(platform::oleFromUnix(0), 25569.0);
  EXPECT_DOUBLE_EQ(platform::unixFromOle(25569.0), 0.0);
  EXPECT_DOUBLE_EQ(platform::unixFromOle(36526.5), 946728000.0);
  EXPECT_DOUBLE_EQ(platform::oleFromUnix(-86400.0 * 25569), 0.0);
  // gmtime of the C library is the reference for whole seconds.
  for (time_t s : {time_t(0), time_t(951782400), time_t(1709251199), time_t(-1), time_t(2147483647)}) {
    struct tm ref;
    gmtime_r(&s, &ref);
    struct tm t;
    // Most whole seconds have no exact fraction of a day in a double; rounding to the millisecond
    // keeps such a time from showing the second before.
    platform::tmFromOle(platform::oleFromUnix(static_cast<double>(s)), &t);
    EXPECT_EQ(t.tm_year, ref.tm_year) << s;
    EXPECT_EQ(t.tm_yday, ref.tm_yday) << s;
    EXPECT_EQ(t.tm_wday, ref.tm_wday) << s;
    EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec,
              ref.tm_hour * 3600 + ref.tm_min * 60 + ref.tm_sec) << s;
    // Doubles near 45000 lie about 7e-12 days apart, or 0.6 microseconds, so 1e-4 s leaves ample
    // room.
    EXPECT_NEAR(platform::unixFromOle(platform::oleFromTm(ref)), static_cast<double>(s), 1e-4);
  }
}

TEST(ClockTest, ClocksRunForward) {
  EXPECT_EQ(platform::performanceFrequency(), 1000000000);
  int64_t a = platform::performanceCounter();
  uint32_t ms = platform::millisecondsSinceStart();
  // Two readings may fall on the same tick, so equal values pass.
  EXPECT_GE(platform::performanceCounter(), a);
  EXPECT_GE(platform::millisecondsSinceStart(), ms);
  double now = platform::utcNowOle();
  // time() drops the fraction of the second, so up to a second of difference is normal; five are
  // allowed.
  EXPECT_NEAR(now, platform::oleFromUnix(static_cast<double>(time(nullptr))), 5.0 / 86400.0);
}

// The cycle counter runs forward, and its rate turns the ticks of a sleep
// into at least the time slept.
TEST(ClockTest, CpuTicksMeasureTheTimeBetweenThem) {
  const int64_t before = platform::cpuTicks();
  platform::sleepMilliseconds(50);
  const int64_t after = platform::cpuTicks();
  ASSERT_GT(after, before);
  const double rate = platform::cpuTicksPerSecond();
  ASSERT_GT(rate, 0);
  // No upper bound, as a sleep may last longer than asked; the 5 ms below 50 leave room for an
  // inexact rate.
  EXPECT_GE(static_cast<double>(after - before) / rate, 0.045);
}

}  // namespace
