// Calendar arithmetic on OLE dates (UTC) and date numbers (YYYYMMDD, or a bare
// year), date texts and their parsing, and Unix seconds. Calendar fields come
// from the platform's OLE conversions; nothing here consults the machine's time
// zone. GUI thread only.
#pragma once
#include <cstddef>
#include <ctime>
#include <string>

namespace engine {

// OLE dates that have a calendar date: years 100 to 9999.
constexpr double kFirstCalendarDate = -657434.0;
constexpr double kEndCalendarDate = 2958466.0;  // 10000-01-01

// Splits a date into calendar fields (struct tm as in <ctime>); false, with the
// fields of day 0, when the date is not finite or outside the calendar range.
bool calendarOf(double date, struct tm* fields);

// Fields of a date number: a number up to 9999 is a bare year (month and day 1),
// else YYYYMMDD.
int yearOfDate(int ymd);
int monthOfDate(int ymd);
int dayOfYmd(int ymd);
// YYYYMMDD of a date.
int ymdFromDate(double date);
// The date of a date number at 00:00. When the month of the result differs
// from the month given (an impossible day or month), prints "Error 016:
// Invalid date" unless a Test run loads no history; the date is returned anyway.
double dateFromYmd(int ymd);
// 1 when |StartDate| > 9999 (a full date, not a bare year).
int startDateIsFull();

// Date of a Unix time text: seconds, or milliseconds when above 9999999999.
double parseUnixTime(const char* text);
// Milliseconds of the date within its second, 0..999 (rounded to the nearest
// millisecond first).
int millisecondsOf(double date);
// Script function `utm`: Unix seconds, trunc((date - 25569) * 86400). Returned
// as a double, so times after 2038 keep their value.
double utm(double date);

// Days of the month of a date, counting February 29 in every year divisible
// by 4.
int daysOfMonthOf(double date);
// Week of the year as "%W" numbers it: weeks start on Monday, days before the
// year's first Monday are week 0.
int weekOfYear(const struct tm& fields);

// The date formatted with strftime-style codes into out (size bytes, always
// terminated); "NaD" for a date below 1000. Returns out.
char* formatDate(char* out, size_t size, const char* format, double date);

// The date's calendar fields formatted with strftime-style codes, for
// messages, logs and reports; at most 63 characters. Unlike formatDate no
// "NaD": a date outside the calendar gives the text of day 0.
std::string calendarText(const char* format, double date);

// Script function `wdatef`: the date that text gives under format, or 0 when
// it does not match. Format "%t" reads Unix seconds (or milliseconds). A '.'
// fraction after the text is kept as fractional seconds when the format ends
// with 'S'. Without a year in the format the result is the time of day only.
double wdatef(const char* format, const char* text);

// Script function `dmy`: the date of a YYYYMMDD number, parsed as
// "%Y %m %d" from the number split into its three fields; 0 when invalid.
double dmy(int ymd);

}  // namespace engine
