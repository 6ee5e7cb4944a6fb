// Script date and time functions over bar times, dates and the current time.
#include "engine/core/script_time.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <ctime>

#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/market_hours.h"
#include "engine/core/time_zones.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"

namespace engine {

namespace {

// Room taken in a temporary formatter text; dates are far shorter.
constexpr int kDateTextSize = 256;

bool isBarOffset(int n) { return n < kFirstDateArgument && n != kNowArgument; }

// The time of argument n; false when there are no bar times and n is a bar
// offset below 30000. caller names the script's function in a LookBack error.
bool timeOf(int n, double* t, const char* caller) {
  if (!g->BarTimes && n < kFirstDateArgument - 1 && n != kNowArgument) {
    *t = 0.0;
    return false;
  }
  *t = barTimeAt(n, caller);
  return true;
}

int minuteOfDate(double t) {
  double minutes = std::trunc((t - std::floor(t)) * 1440.0 + 0.00001);
  return static_cast<int>(std::fmod(minutes, 60.0));
}

int weekdayOf(const struct tm& fields) { return fields.tm_wday == 0 ? 7 : fields.tm_wday; }

using platform::kMillisecondsPerDay;
constexpr double kMsPerHour = 3600000.0;

int localWeekdayOf(int zone, double t) {
  struct tm fields;
  calendarOf(t, &fields);
  int d = weekdayOf(fields);
  int localHour = localHourAt(zone, t);
  if (zone < 0 && localHour > fields.tm_hour) d -= 1;
  if (zone >= 0 && localHour < fields.tm_hour) d += 1;
  if (d == 8) d = 1;
  if (d == 0) d = 7;
  return d;
}

double dateOfDay(int year, int month, int day) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return platform::oleFromTm(t);
}

// Day of the month of the first bar of the month of bar offset n, scanning back
// over at most 31 days' worth of bars.
int firstBarDayOfMonth(int n, const struct tm& fields) {
  int frames = g->TimeFrame > 1 ? g->TimeFrame : 1;
  double barsPerDay = g->BarPeriod > 0 ? 1440.0 / (frames * g->BarPeriod) : 1.0;
  int limit = static_cast<int>(barsPerDay * 31);
  int bar = g->CurrentBar - g->FrameFactor * n;
  int first = fields.tm_mday;
  for (int k = 1; k <= limit && bar - k >= 0; k++) {
    struct tm older;
    calendarOf(barTickTime(bar - k), &older);
    if (older.tm_mon != fields.tm_mon || older.tm_year != fields.tm_year) break;
    first = older.tm_mday;
  }
  return first;
}

}  // namespace

int year(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  return calendarOf(t, &f) ? f.tm_year + 1900 : -1;
}

int month(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  return calendarOf(t, &f) ? f.tm_mon + 1 : -1;
}

int day(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  return calendarOf(t, &f) ? f.tm_mday : -1;
}

int hour(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  return calendarOf(t, &f) ? f.tm_hour : -1;
}

int minute(int n) {
  double t;
  return timeOf(n, &t, __func__) ? minuteOfDate(t) : 0;
}

double second(double date) {
  double s = (date - std::floor(date)) * 86400.0 + 0.0005;
  double whole = std::floor(s);
  return s - whole + std::fmod(whole, 60.0);
}

double second(int n) {
  double t;
  return timeOf(n, &t, __func__) ? second(t) : 0.0;
}

int dow(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  calendarOf(t, &f);
  return weekdayOf(f);
}

int ndow(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  calendarOf(t, &f);
  return (f.tm_mday - 1) / 7 + 1;
}

int week(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  calendarOf(t, &f);
  return weekOfYear(f);
}

int dom(int n) {
  double t;
  return timeOf(n, &t, __func__) ? daysOfMonthOf(t) : 30;
}

namespace {

// Trading days (Monday to Friday, without 25 and 26 December) of a month from
// day `from` to day `to`, both counted.
int tradingDaysBetween(int y, int m, int from, int to) {
  int count = 0;
  for (int d = from; d <= to; d++) {
    struct tm dayFields;
    calendarOf(dateOfDay(y, m, d), &dayFields);
    bool weekday = dayFields.tm_wday >= 1 && dayFields.tm_wday <= 5;
    bool christmas = m == 12 && (d == 25 || d == 26);
    if (weekday && !christmas) count++;
  }
  return count;
}

int lastDayOfMonth(int y, int m) { return static_cast<int>(dateOfDay(y, m + 1, 1) - dateOfDay(y, m, 1)); }

}  // namespace

int tom(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 20;
  struct tm f;
  calendarOf(t, &f);
  int y = f.tm_year + 1900, m = f.tm_mon + 1;
  int first = isBarOffset(n) ? firstBarDayOfMonth(n, f) : 1;
  return tradingDaysBetween(y, m, first, lastDayOfMonth(y, m));
}

// The days that tom counts, up to the time's trading day, in the month that
// tom counts: a Sunday (the market's Sunday-evening bars) is the Monday after
// it, so that Friday's bars and the Sunday bars before a Monday never count a
// day of their own. A Sunday that ends its month stays in it and counts no
// day (its Monday is the next month's, whose first bar starts that month's
// count). So tdm(0) == tom(0) holds on the bars from the month's last trading
// day on.
int tradingDayOfMonth(int n) {
  double t;
  if (!timeOf(n, &t, "tdm")) return 0;
  struct tm f;
  if (!calendarOf(t, &f)) return 0;
  const int y = f.tm_year + 1900, m = f.tm_mon + 1;
  int last = f.tm_mday;
  if (f.tm_wday == 0 && last < lastDayOfMonth(y, m)) last += 1;
  const int first = isBarOffset(n) ? firstBarDayOfMonth(n, f) : 1;
  return tradingDaysBetween(y, m, first, last);
}

int workday(int n) {
  double t;
  return timeOf(n, &t, __func__) ? isBusinessDay(t, 0) : 0;
}

int dst(int zone, int n) {
  double t;
  return timeOf(n, &t, __func__) ? isDaylightSaving(zone, t) : 0;
}

int lhour(int zone, int n) {
  double t;
  return timeOf(n, &t, __func__) ? localHourAt(zone, t) : 0;
}

// localHourAt past its kept answer: computes the hour and keeps it.
int computeLocalHour(int zone, double t) {
  const double ms = t * kMillisecondsPerDay;
  struct tm fields;
  const bool calendarDate = calendarOf(t, &fields);
  const int answer = ((zoneOffset(zone, t) + fields.tm_hour) % 24 + 24) % 24;
  int32_t day = 0, msOfDay = 0;
  if (calendarDate && ms > 0 && platform::splitOle(t, &day, &msOfDay)) {
    // A positive product rounds half away from zero: n - 0.5 <= ms < n + 0.5 reads as n.
    const double first = day * kMillisecondsPerDay + std::floor(msOfDay / kMsPerHour) * kMsPerHour;
    keptLocalHour = KeptLocalHour{true, zone, first - 0.5, first + kMsPerHour - 0.5, answer};
  }
  return answer;
}

int ldow(int zone, int n) {
  double t;
  return timeOf(n, &t, __func__) ? localWeekdayOf(zone, t) : 0;
}

int date(int n) {
  double t;
  return timeOf(n, &t, __func__) ? ymdFromDate(t) : 0;
}

int date() { return date(0); }

int ymd(double value) {
  double saved = g->NowTime;
  g->NowTime = value;
  int result = date(kNowArgument);
  g->NowTime = saved;
  return result;
}

int tod(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  calendarOf(t, &f);
  return f.tm_hour * 100 + minuteOfDate(t);
}

int tod() { return tod(0); }

int ltod(int zone, int n) {
  double t;
  return timeOf(n, &t, __func__) ? localHourAt(zone, t) * 100 + minuteOfDate(t) : 0;
}

int ltod(int zone) { return ltod(zone, 0); }

int tow(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  struct tm f;
  calendarOf(t, &f);
  return weekdayOf(f) * 10000 + f.tm_hour * 100 + minuteOfDate(t);
}

int tow() { return tow(0); }

int ltow(int zone, int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  return localWeekdayOf(zone, t) * 10000 + localHourAt(zone, t) * 100 + minuteOfDate(t);
}

int ltow(int zone) { return ltow(zone, 0); }

int market(int zone, int n) {
  double t;
  return timeOf(n, &t, __func__) ? isWithinMarketHours(localHourAt(zone, t), minuteOfDate(t)) : 0;
}

int market(int zone) { return market(zone, 0); }

int minutesAgo(int n) {
  double t;
  if (!timeOf(n, &t, __func__)) return 0;
  double minutes = (currentTickTime() - t) * 1440.0;
  return static_cast<int>(minutes + (minutes >= 0 ? 0.5 : -0.5) / 60.0);
}

double minutesWithin(int n) {
  if (!g->BarTimes || !isBarOffset(n)) return 0.0;
  return barTimeRecordAt(g->FrameFactor * n, __func__)->tickOffset * 1440.0;
}

int timeOffset(int zone, int days, int hour, int minute) {
  const int bar = g->CurrentBar;
  if (!g->BarTimes || bar >= g->NumBars - 1) return 0;
  double now = currentTickTime();
  hour -= zoneOffset(zone, now);
  if (minute >= 60) {
    hour += minute / 60;
    minute %= 60;
  }
  for (; hour >= 24; hour -= 24) days--;
  for (; hour < 0; hour += 24) days++;
  double target = std::floor(now - days) + hour / 24.0 + minute / 1440.0;

  int found = INT_MIN;
  for (int offset = -1; offset <= bar - 3; offset++)
    if (barTickTime(bar - offset) < target) {
      found = offset;
      break;
    }
  if (found >= 0) return found;
  if (found == INT_MIN && bar - 2 >= 0) return bar - 2;
  // The bar after the current one is already before the target: look ahead.
  int lastBar = g->NumBars - 1;
  if (lastBar <= bar + 1) return bar - lastBar;
  for (int i = lastBar; i >= bar + 2; i--)
    if (barTickTime(i) < target) return bar - i;
  return -1;
}

double wdate(int n) {
  if (!g->BarTimes && n < kFirstDateArgument - 1 && n != kNowArgument) return nowUtc(0);
  return barTimeAt(n, __func__);
}

double wdate() { return wdate(0); }

double wdateBar(int bar) { return g->BarTimes ? barTickTime(bar) : 0.0; }

const char* strdate(const char* format, double date) {
  return formatDate(analysisServices().nextTempString(), kDateTextSize, format, date);
}

const char* strdate(const char* format, int n) {
  double t;
  timeOf(n, &t, __func__);
  return strdate(format, t);
}

}  // namespace engine
