// Daylight-saving windows by zone group, computed from each group's switch
// rules, and the zone offsets built on them. Never consults the machine's time
// zone settings.
#include "engine/core/time_zones.h"

#include <ctime>

#include "platform/clock.h"

namespace engine {

namespace {

constexpr int kFirstRuleYear = 2000;
constexpr int kLastRuleYear = 2031;

enum class ZoneGroup { Americas, Europe, South, None };

ZoneGroup groupOf(int zone) {
  if (zone > 12) return ZoneGroup::None;
  if (zone < -3) return ZoneGroup::Americas;
  if (zone <= 9) return ZoneGroup::Europe;
  return ZoneGroup::South;
}

double oleOfDay(int year, int month, int day) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return platform::oleFromTm(t);
}

// Weekday of a date, 0 Sunday .. 6 Saturday (OLE day 0 is a Saturday).
int weekdayOf(int year, int month, int day) {
  long ole = static_cast<long>(oleOfDay(year, month, day));
  return static_cast<int>(((ole + 6) % 7 + 7) % 7);
}

int daysInMonth(int year, int month) {
  return static_cast<int>(oleOfDay(year, month + 1, 1) - oleOfDay(year, month, 1));
}

// Day of the month of the n-th Sunday (n >= 1), or of the last one (n = 0).
int sunday(int year, int month, int n) {
  if (n == 0) {
    int last = daysInMonth(year, month);
    return last - weekdayOf(year, month, last);
  }
  int first = 1 + (7 - weekdayOf(year, month, 1)) % 7;
  return first + 7 * (n - 1);
}

int mmdd(int month, int day) { return month * 100 + day; }

DstWindow americasWindow(int year) {
  if (year >= 2007)  // second Sunday of March to the first Sunday of November
    return {mmdd(3, sunday(year, 3, 2)), mmdd(11, sunday(year, 11, 1)) - 1};
  // first Sunday of April to the last Sunday of October
  return {mmdd(4, sunday(year, 4, 1)), mmdd(10, sunday(year, 10, 0)) - 1};
}

DstWindow europeWindow(int year) {
  return {mmdd(3, sunday(year, 3, 0)), mmdd(10, sunday(year, 10, 0)) - 1};
}

DstWindow southWindow(int year) {
  if (year >= 2008)  // summer time ends on the first Sunday of April, starts on the first of October
    return {mmdd(4, sunday(year, 4, 1)) + 1, mmdd(10, sunday(year, 10, 1))};
  if (year == 2000)  // started early, on the last Sunday of August
    return {mmdd(3, sunday(year, 3, 0)) + 1, mmdd(8, sunday(year, 8, 0))};
  if (year == 2006)  // ended late, on the first Sunday of April
    return {mmdd(4, sunday(year, 4, 1)) + 1, mmdd(10, sunday(year, 10, 0))};
  return {mmdd(3, sunday(year, 3, 0)) + 1, mmdd(10, sunday(year, 10, 0))};
}

DstWindow computeDstWindow(int zone, int year) {
  bool ruled = year >= kFirstRuleYear && year <= kLastRuleYear;
  switch (groupOf(zone)) {
    case ZoneGroup::Americas:
      return ruled ? americasWindow(year) : DstWindow{309, 1101};
    case ZoneGroup::Europe:
      return ruled ? europeWindow(year) : DstWindow{329, 1025};
    case ZoneGroup::South:
      return ruled ? southWindow(year) : DstWindow{407, 1005};
    case ZoneGroup::None:
      break;
  }
  return {0, 0};
}

}  // namespace

// Every tick asks for the same window, so the last answer is kept (per thread).
DstWindow dstWindow(int zone, int year) {
  struct Kept {
    bool valid = false;
    int zone = 0, year = 0;
    DstWindow window{0, 0};
  };
  thread_local Kept kept;
  if (!kept.valid || kept.zone != zone || kept.year != year) {
    kept.window = computeDstWindow(zone, year);
    kept.zone = zone;
    kept.year = year;
    kept.valid = true;
  }
  return kept.window;
}

namespace {

int daylightSavingOfDay(int zone, double t) {
  ZoneGroup group = groupOf(zone);
  if (group == ZoneGroup::None) return 0;
  struct tm day;
  platform::tmFromOle(t, &day);
  int md = mmdd(day.tm_mon + 1, day.tm_mday);
  DstWindow w = dstWindow(zone, day.tm_year + 1900);
  bool inside = md >= w.first && md <= w.last;
  return (group == ZoneGroup::South ? !inside : inside) ? 1 : 0;
}

}  // namespace

// Asked per bar and asset with times of the same day; the answer depends on
// the zone and the day (of the time rounded to the millisecond) only, so the
// last one is kept.
int isDaylightSaving(int zone, double t) {
  int32_t day = 0, ms = 0;
  if (!platform::splitOle(t, &day, &ms)) return daylightSavingOfDay(zone, t);
  struct Kept {
    bool valid = false;
    int zone = 0;
    int32_t day = 0;
    int answer = 0;
  };
  thread_local Kept kept;
  if (!kept.valid || kept.zone != zone || kept.day != day)
    kept = Kept{true, zone, day, daylightSavingOfDay(zone, t)};
  return kept.answer;
}

int zoneOffset(int zone, double t) {
  if (zone > 12) return zone - 24;
  return zone + isDaylightSaving(zone, t);
}

}  // namespace engine
