// The date and time functions that scripts call. Most take an int time
// argument n: a bar offset in time frames when below 30001 (0 = the current
// bar, at its latest price), the current time for -999999 (NowTime when set,
// else the clock), otherwise a date in whole days. Zones are whole hours from
// UTC with daylight saving by zone group (time_zones.h). Without a bar-time
// array, a bar offset below 30000 makes a function return 0 unless noted.
// GUI thread only.
#pragma once

#include "platform/clock.h"

namespace engine {

// Calendar fields of the time; -1 when it has no calendar date.
int year(int n);
int month(int n);
int day(int n);
int hour(int n);
// trunc((t - floor t) * 1440 + 0.00001) mod 60.
int minute(int n);
// Seconds with fraction: s = (t - floor t) * 86400 + 0.0005, then
// s - floor s + (floor s mod 60).
double second(int n);
double second(double date);
// 1 Monday .. 7 Sunday.
int dow(int n);
// Which occurrence of its weekday in the month: (day - 1) / 7 + 1.
int ndow(int n);
// Week of the year as "%W" numbers it.
int week(int n);
// Days of the month, with February 29 in every year divisible by 4; 30
// without bar times.
int dom(int n);
// Weekdays (Monday..Friday, without 25 and 26 December) from the first bar of
// the time's month (searched back at most 31 days of bars; day 1 for a date
// argument) to the end of the month; 20 without bar times.
int tom(int n);
// The trading day of the month of the time: the days that tom counts, from
// the same first day of the same month, up to the time's day; a time on a
// Sunday counts up to the Monday after it, or, when the Sunday ends its
// month, counts no day of its own. 1 = the month's first trading day; 0
// without bar times.
int tradingDayOfMonth(int n);
// isBusinessDay of the time (holidays count).
int workday(int n);
// isDaylightSaving of the zone at the time.
int dst(int zone, int n);
// Local hour: zoneOffset of the zone at the time plus the UTC hour, in 0..23.
int lhour(int zone, int n);
// The same of a time t itself, 0..23 (lhour(zone, 0) is localHourAt(zone,
// currentTickTime()) with bar times, else 0). Asked on every bar for every
// asset: within one hour of one calendar date the answer depends on the zone
// only, so the last one is kept (per thread) with the span of
// t * kMillisecondsPerDay that rounds into that hour, and answered inline.
struct KeptLocalHour {
  bool valid;
  int zone;
  double low, high;  // t * kMillisecondsPerDay in [low, high)
  int answer;
};
inline thread_local KeptLocalHour keptLocalHour;  // zeroed: nothing kept
int computeLocalHour(int zone, double t);
inline int localHourAt(int zone, double t) {
  const KeptLocalHour& kept = keptLocalHour;
  const double ms = t * platform::kMillisecondsPerDay;
  if (kept.valid && kept.zone == zone && ms >= kept.low && ms < kept.high) return kept.answer;
  return computeLocalHour(zone, t);
}
// Local weekday: dow, one less in a zone west of UTC when the local hour is
// above the UTC hour, one more in a zone east of it when below.
int ldow(int zone, int n);
// YYYYMMDD of the time.
int date(int n);
int date();
// YYYYMMDD of a date value (0 = now).
int ymd(double date);
// hhmm, UTC or local.
int tod(int n);
int tod();
int ltod(int zone, int n);
int ltod(int zone);
// Weekday * 10000 + hhmm, UTC or local.
int tow(int n);
int tow();
int ltow(int zone, int n);
int ltow(int zone);
// Whether the local time in the zone lies inside StartMarket..EndMarket.
int market(int zone, int n);
int market(int zone);
// Minutes from the tick time of bar n to the current tick time, rounded half a
// second away from zero and truncated.
int minutesAgo(int n);
// Minutes of bar n's latest price after its bar time.
double minutesWithin(int n);
// Bar offset of the bar at the given local time of the zone, days back from
// the current bar; 0 without bar times or at the last bar. Negative offsets
// point to bars after the current one.
int timeOffset(int zone, int days, int hour, int minute);
// The time itself (barTimeAt); without bar times, for a bar offset below
// 30000, the current time.
double wdate(int n);
double wdate();
// Tick time of bar index bar (not an offset); 0 without bar times.
double wdateBar(int bar);
// The time formatted with strftime-style codes, in a temporary text of the
// message formatters (valid for ten further formatter texts); "NaD" for a date
// below 1000.
const char* strdate(const char* format, int n);
const char* strdate(const char* format, double date);

}  // namespace engine
