// Daylight saving by zone group: the switch days of every year from 2000 to
// 2031 against the switch days of the IANA rules (New York, London, Sydney),
// the default windows outside those years, and zone offsets.
#include "engine/core/time_zones.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

namespace engine {
namespace {

// Local dates (month * 100 + day) on which daylight saving starts and ends,
// printed by tests/engine/core/dst_switch_days.py from Python's zoneinfo.
struct SwitchDays {
  int year;
  int americasOn, americasOff;  // America/New_York
  int europeOn, europeOff;      // Europe/London
  int southOn, southOff;        // Australia/Sydney (on in spring, off in autumn)
};

const SwitchDays kSwitchDays[] = {
    {2000, 402, 1029, 326, 1029, 827, 326},
    {2001, 401, 1028, 325, 1028, 1028, 325},
    {2002, 407, 1027, 331, 1027, 1027, 331},
    {2003, 406, 1026, 330, 1026, 1026, 330},
    {2004, 404, 1031, 328, 1031, 1031, 328},
    {2005, 403, 1030, 327, 1030, 1030, 327},
    {2006, 402, 1029, 326, 1029, 1029, 402},
    {2007, 311, 1104, 325, 1028, 1028, 325},
    {2008, 309, 1102, 330, 1026, 1005, 406},
    {2009, 308, 1101, 329, 1025, 1004, 405},
    {2010, 314, 1107, 328, 1031, 1003, 404},
    {2011, 313, 1106, 327, 1030, 1002, 403},
    {2012, 311, 1104, 325, 1028, 1007, 401},
    {2013, 310, 1103, 331, 1027, 1006, 407},
    {2014, 309, 1102, 330, 1026, 1005, 406},
    {2015, 308, 1101, 329, 1025, 1004, 405},
    {2016, 313, 1106, 327, 1030, 1002, 403},
    {2017, 312, 1105, 326, 1029, 1001, 402},
    {2018, 311, 1104, 325, 1028, 1007, 401},
    {2019, 310, 1103, 331, 1027, 1006, 407},
    {2020, 308, 1101, 329, 1025, 1004, 405},
    {2021, 314, 1107, 328, 1031, 1003, 404},
    {2022, 313, 1106, 327, 1030, 1002, 403},
    {2023, 312, 1105, 326, 1029, 1001, 402},
    {2024, 310, 1103, 331, 1027, 1006, 407},
    {2025, 309, 1102, 330, 1026, 1005, 406},
    {2026, 308, 1101, 329, 1025, 1004, 405},
    {2027, 314, 1107, 328, 1031, 1003, 404},
    {2028, 312, 1105, 326, 1029, 1001, 402},
    {2029, 311, 1104, 325, 1028, 1007, 401},
    {2030, 310, 1103, 331, 1027, 1006, 407},
    {2031, 309, 1102, 330, 1026, 1005, 406},
};

// Noon UTC of a day given as year and month * 100 + day; day may be 0 or
// one past the month's end and carries over.
double noonOf(int year, int mmdd) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = mmdd / 100 - 1;
  t.tm_mday = mmdd % 100;
  t.tm_hour = 12;
  return platform::oleFromTm(t);
}

// Northern groups: on from the switch day on, off again on the switch-back day.
void expectNorthern(int zone, int year, int on, int off) {
  SCOPED_TRACE(testing::Message() << "zone " << zone << " year " << year);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, on) - 1), 0);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, on)), 1);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, off) - 1), 1);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, off)), 0);
}

// Southern group: still on during the autumn switch day, on again from the
// day after the spring switch day.
void expectSouthern(int zone, int year, int on, int off) {
  SCOPED_TRACE(testing::Message() << "zone " << zone << " year " << year);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, off)), 1);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, off) + 1), 0);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, on)), 0);
  EXPECT_EQ(isDaylightSaving(zone, noonOf(year, on) + 1), 1);
}

TEST(TimeZonesTest, SwitchDaysFollowTheRulesOfEachGroup) {
  for (const SwitchDays& s : kSwitchDays) {
    for (int zone : {-12, -5, -4})
      expectNorthern(zone, s.year, s.americasOn, s.americasOff);
    for (int zone : {-3, 0, 1, 9})
      expectNorthern(zone, s.year, s.europeOn, s.europeOff);
    for (int zone : {10, 12})
      expectSouthern(zone, s.year, s.southOn, s.southOff);
  }
}

// Alternating zones on one day, and times a fraction of a millisecond before
// midnight (they read as the next day) right after the day before.
TEST(TimeZonesTest, AnswersFollowZoneAndDayFromCallToCall) {
  const double july15 = noonOf(2021, 715);
  EXPECT_EQ(isDaylightSaving(1, july15), 1);
  EXPECT_EQ(isDaylightSaving(10, july15), 0);
  EXPECT_EQ(isDaylightSaving(1, july15), 1);
  EXPECT_EQ(isDaylightSaving(-5, july15), 1);
  const double ms = 1.0 / 86400000.0;
  const double switchDay = noonOf(2021, 328) - 0.5;  // Europe's switch on, 00:00 UTC
  EXPECT_EQ(isDaylightSaving(1, switchDay - 0.5), 0);
  EXPECT_EQ(isDaylightSaving(1, switchDay - 0.4 * ms), 1);
  EXPECT_EQ(isDaylightSaving(1, switchDay - 0.6 * ms), 0);
  EXPECT_EQ(isDaylightSaving(1, switchDay), 1);
}

TEST(TimeZonesTest, NamedDaysOfTheGroups) {
  EXPECT_EQ(isDaylightSaving(1, noonOf(2021, 331)), 1);
  EXPECT_EQ(isDaylightSaving(1, noonOf(2021, 325)), 0);
  EXPECT_EQ(isDaylightSaving(-5, noonOf(2021, 314)), 1);
  EXPECT_EQ(isDaylightSaving(10, noonOf(2010, 715)), 0);
  EXPECT_EQ(isDaylightSaving(10, noonOf(2010, 1215)), 1);
  for (int zone = 13; zone <= 23; zone++) {
    EXPECT_EQ(isDaylightSaving(zone, noonOf(2021, 715)), 0) << zone;
    EXPECT_EQ(isDaylightSaving(zone, noonOf(2021, 115)), 0) << zone;
  }
}

TEST(TimeZonesTest, YearsOutsideTheRulesUseTheDefaultWindows) {
  struct Case {
    int zone;
    DstWindow window;
  };
  const Case cases[] = {{-5, {309, 1101}}, {1, {329, 1025}}, {10, {407, 1005}}};
  for (const Case& c : cases)
    for (int year : {1990, 1999, 2032, 2040}) {
      SCOPED_TRACE(testing::Message() << "zone " << c.zone << " year " << year);
      DstWindow w = dstWindow(c.zone, year);
      EXPECT_EQ(w.first, c.window.first);
      EXPECT_EQ(w.last, c.window.last);
    }
  // The window bounds are inclusive.
  EXPECT_EQ(isDaylightSaving(-5, noonOf(1999, 309)), 1);
  EXPECT_EQ(isDaylightSaving(-5, noonOf(1999, 1101)), 1);
  EXPECT_EQ(isDaylightSaving(-5, noonOf(1999, 1102)), 0);
  EXPECT_EQ(isDaylightSaving(10, noonOf(2040, 407)), 0);
  EXPECT_EQ(isDaylightSaving(10, noonOf(2040, 406)), 1);
}

TEST(TimeZonesTest, ZoneOffsets) {
  const double winter = noonOf(2021, 115), summer = noonOf(2021, 715);
  struct Case {
    int zone;
    int winterOffset, summerOffset;
  };
  const Case cases[] = {
      {0, 0, 1},     {1, 1, 2},     {-5, -5, -4},  {9, 9, 10},   {10, 11, 10},
      {12, 13, 12},  {13, -11, -11}, {19, -5, -5}, {23, -1, -1}, {24, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zoneOffset(c.zone, winter), c.winterOffset) << c.zone;
    EXPECT_EQ(zoneOffset(c.zone, summer), c.summerOffset) << c.zone;
  }
}

}  // namespace
}  // namespace engine
