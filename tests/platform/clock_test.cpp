// OLE date conversions against dates computed with Python's datetime, and the
// clocks' basic contracts.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

struct DateCase {
  int year, mon, mday, hour, min, sec;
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
};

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
  platform::tmFromOle(45351.0 + 1.4 / 86400.0, &t);  // fractions of a second are cut
  EXPECT_EQ(t.tm_sec, 1);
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
    platform::tmFromOle(platform::oleFromUnix(static_cast<double>(s)), &t);
    EXPECT_EQ(t.tm_year, ref.tm_year) << s;
    EXPECT_EQ(t.tm_yday, ref.tm_yday) << s;
    EXPECT_EQ(t.tm_wday, ref.tm_wday) << s;
    EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec,
              ref.tm_hour * 3600 + ref.tm_min * 60 + ref.tm_sec) << s;
    EXPECT_NEAR(platform::unixFromOle(platform::oleFromTm(ref)), static_cast<double>(s), 1e-4);
  }
}

TEST(ClockTest, ClocksRunForward) {
  EXPECT_EQ(platform::performanceFrequency(), 1000000000);
  int64_t a = platform::performanceCounter();
  uint32_t ms = platform::millisecondsSinceStart();
  EXPECT_GE(platform::performanceCounter(), a);
  EXPECT_GE(platform::millisecondsSinceStart(), ms);
  double now = platform::utcNowOle();
  EXPECT_NEAR(now, platform::oleFromUnix(static_cast<double>(time(nullptr))), 5.0 / 86400.0);
}

}  // namespace
