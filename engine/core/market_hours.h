// Market hours, business days and weekends: the tests that decide whether a
// time lies in the trading week (StartWeek..EndWeek), on a holiday, or inside
// the day's market hours (StartMarket..EndMarket). Read GlobalState only.
// GUI thread only.
#pragma once

namespace engine {

struct AssetRecord;

// Whether the local time hour:minute lies in StartMarket .. EndMarket: the hour
// must lie between the start and end hours (a range past midnight wraps), not
// before the start minute in the start hour, and before the end minute in the
// end hour.
int isWithinMarketHours(int hour, int minute);
// isWithinMarketHours of the hour and minute of a date.
int marketHoursAt(double date);

// Whether t lies in the trading week: a weekday strictly between the weekdays
// of StartWeek and EndWeek, or the start day from the start hour on, or the end
// day before the end hour (minutes are not compared). Unless skipHolidays,
// 25 December and 1 January are never business days.
int isBusinessDay(double t, int skipHolidays);

// 0 when the weekend level (WeekendMode bits 0-1) is 0 or below level, else
// whether t is not a business day.
int isWeekendClosed(double t, int skipHolidays, int level);

// 1 when WeekendMode uses the asset's market hours (bit 0x8), the asset has a
// market zone and t lies outside the market hours of that zone; else
// isWeekendClosed.
int isMarketClosed(double t, int skipHolidays, const AssetRecord* asset, int level);

// The weekend level at which trades are entered and expire by time: any
// WeekendMode from 1 up keeps them from happening while the market is closed.
constexpr int kEntryMarket = 1;

}  // namespace engine
