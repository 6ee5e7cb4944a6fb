// Market-hour, business-day and weekend tests.
#include "engine/core/market_hours.h"

#include <cmath>
#include <ctime>

#include "engine/core/asset_facts.h"
#include "engine/core/dates.h"
#include "engine/core/time_zones.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"

namespace engine {

namespace {

// lo <= x <= hi, or for a wrapped range (lo > hi) x >= lo or x <= hi.
bool between(int x, int lo, int hi) { return lo <= hi ? (x >= lo && x <= hi) : (x >= lo || x <= hi); }

// Minute of the hour as the script function `minute` counts it.
int minuteOf(double t) {
  double minutes = std::trunc((t - std::floor(t)) * 1440.0 + 0.00001);
  return static_cast<int>(std::fmod(minutes, 60.0));
}

int weekday(int weekTime) { return weekTime / 10000 % 7; }  // 7 (Sunday) counts as 0
int hourOf(int weekTime) { return weekTime % 10000 / 100; }

// isBusinessDay without the kept answer.
int businessDayAnswer(double t, int skipHolidays);

}  // namespace

int isWithinMarketHours(int hour, int minute) {
  int startHour = g->StartMarket / 100, startMinute = g->StartMarket % 100;
  int endHour = g->EndMarket / 100, endMinute = g->EndMarket % 100;
  if (!between(hour, startHour, endHour)) return 0;
  if (hour == startHour && minute < startMinute) return 0;
  return (hour != endHour || minute < endMinute) ? 1 : 0;
}

int marketHoursAt(double date) {
  struct tm t;
  calendarOf(date, &t);
  return isWithinMarketHours(t.tm_hour, minuteOf(date));
}

// The trade handling asks several times per tick (per trade, at entry and
// exit checks). The answer depends on the day and the hour only, of the time
// rounded to the millisecond as calendarOf reads it, so the last answer is
// kept for its hour with the settings it depends on.
int isBusinessDay(double t, int skipHolidays) {
  int32_t day = 0, ms = 0;
  if (!(t >= kFirstCalendarDate && t < kEndCalendarDate) || !platform::splitOle(t, &day, &ms))
    return businessDayAnswer(t, skipHolidays);
  struct Kept {
    bool valid = false;
    int32_t hour = 0;
    int skipHolidays = 0, startWeek = 0, endWeek = 0, answer = 0;
  };
  thread_local Kept kept;
  const int32_t hour = day * 24 + ms / 3600000;
  if (kept.valid && kept.hour == hour && kept.skipHolidays == skipHolidays && kept.startWeek == g->StartWeek &&
      kept.endWeek == g->EndWeek)
    return kept.answer;
  const int answer = businessDayAnswer(t, skipHolidays);
  kept = Kept{true, hour, skipHolidays, g->StartWeek, g->EndWeek, answer};
  return answer;
}

namespace {

int businessDayAnswer(double t, int skipHolidays) {
  struct tm day;
  calendarOf(t, &day);
  if (!skipHolidays) {
    if (day.tm_mon == 11 && day.tm_mday == 25) return 0;
    if (day.tm_mon == 0 && day.tm_mday == 1) return 0;
  }
  int d = day.tm_wday;
  int startDay = weekday(g->StartWeek), endDay = weekday(g->EndWeek);
  bool inside = startDay <= endDay ? (d > startDay && d < endDay) : (d > startDay || d < endDay);
  if (inside) return 1;
  if (d == startDay && day.tm_hour >= hourOf(g->StartWeek)) return 1;
  if (d == endDay && day.tm_hour < hourOf(g->EndWeek)) return 1;
  return 0;
}

}  // namespace

int isWeekendClosed(double t, int skipHolidays, int level) {
  int weekendLevel = static_cast<int>(g->WeekendMode & kWeekendLevel);
  if (weekendLevel == 0 || weekendLevel < level) return 0;
  return isBusinessDay(t, skipHolidays) ? 0 : 1;
}

int isMarketClosed(double t, int skipHolidays, const AssetRecord* asset, int level) {
  if (g->WeekendMode & kWeekendAssetHours) {
    int zone = assetFacts().marketZone(asset);
    if (zone > kNoMarketZone) {
      struct tm day;
      calendarOf(t, &day);
      int localHour = ((day.tm_hour + zoneOffset(zone, t)) % 24 + 24) % 24;
      if (!isWithinMarketHours(localHour, minuteOf(t))) return 1;
    }
  }
  return isWeekendClosed(t, skipHolidays, level);
}

}  // namespace engine
