// Calendar fields, date numbers, date texts and Unix times.
#include "engine/core/dates.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"

namespace engine {

namespace {

// Converts between OLE dates, packed date numbers, texts and Unix seconds. What needs calendar
// fields of an OLE date takes them from calendarOf, which also settles what an out-of-range date
// yields. Texts are written through writeCalendarText and read through wdatef, which joins a day
// from dateOf with a time of day. Nothing is kept between calls; global state is read only for the
// date number check and the StartDate test.
int splitYear(int ymd) { return ymd <= 9999 ? ymd : ymd / 10000; }
int splitMonth(int ymd) { return ymd <= 9999 ? 1 : ymd / 100 % 100; }
int splitDay(int ymd) { return ymd <= 9999 ? 1 : ymd % 100; }

// struct tm counts years from 1900 and months from 0, so 2024-03-15 goes in as 124, 2, 15. The
// time fields stay zero, which gives 00:00.
double dateOf(int year, int month, int day) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return platform::oleFromTm(t);
}

// Seconds with fraction from a '.' fraction text ("0.25" style), or 0.
double fractionOf(const char* text) {
  if (!text || *text != '.') return 0.0;
  // The leading "0" turns ".25" into "0.25". strncat may add 38 characters, which with the "0" and
  // the terminator fill the 40 bytes.
  char digits[40] = "0";
  std::strncat(digits, text, sizeof digits - 2);
  return std::strtod(digits, nullptr);
}

}  // namespace

bool calendarOf(double date, struct tm* fields) {
  bool valid = std::isfinite(date) && date >= kFirstCalendarDate && date < kEndCalendarDate;
  // Day 0 stands in for an unusable date, so callers that ignore the result still read defined
  // fields.
  platform::tmFromOle(valid ? date : 0.0, fields);
  return valid;
}

int yearOfDate(int ymd) { return splitYear(ymd); }
int monthOfDate(int ymd) { return splitMonth(ymd); }
int dayOfYmd(int ymd) { return splitDay(ymd); }

int ymdFromDate(double date) {
  struct tm t;
  calendarOf(date, &t);
  // Fields 124, 2, 15 become 20240000 + 300 + 15 = 20240315.
  return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

double dateFromYmd(int ymd) {
  int month = splitMonth(ymd);
  double date = dateOf(splitYear(ymd), month, splitDay(ymd));
  struct tm t;
  calendarOf(date, &t);
  bool noHistoryTest = isTestRun() && g->NumYears < 0;
  // Only the month is compared: 20230431 that comes back as 1 May has month 5 instead of 4. A bare
  // year has month 1 and day 1.
  if (t.tm_mon + 1 != month && !noHistoryTest)
    printMessage(kPrintClass1 | kPrintLog | kPrintWindow, "\nError 016: Invalid date %d", ymd);
  return date;
}

// The sign is ignored, so -20240101 counts as a full date too.
int startDateIsFull() { return std::abs(g->StartDate) > 9999 ? 1 : 0; }

double parseUnixTime(const char* text) {
  if (!text) return 0.0;
  double n = std::strtod(text, nullptr);
  // 1700000000000 is taken as milliseconds and becomes 1700000000 seconds.
  if (n > 9999999999.0) n /= 1000.0;
  return platform::oleFromUnix(n);
}

int millisecondsOf(double date) {
  if (!std::isfinite(date)) return 0;
  // Rounding over the whole day comes before the remainder, so 0.9996 s becomes 1000 ms and yields
  // 0, not 1000.
  double msOfDay = std::round((date - std::floor(date)) * 86400000.0);
  return static_cast<int>(std::fmod(msOfDay, 1000.0));
}

double utm(double date) { return std::trunc((date - platform::kUnixEpochOle) * platform::kSecondsPerDay); }

int daysOfMonthOf(double date) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  struct tm t;
  calendarOf(date, &t);
  int year = t.tm_year + 1900;
  if (t.tm_mon == 1 && year % 4 == 0) return 29;
  // calendarOf keeps the index within 0..11; a date outside the calendar reads as day 0, in
  // December, and gives 31.
  return days[t.tm_mon];
}

int weekOfYear(const struct tm& fields) {
  int daysSinceMonday = (fields.tm_wday + 6) % 7;
  // Adding 7 keeps the sum positive. A 1 January on Monday gives (0 + 7 - 0) / 7 = 1, on Sunday (0
  // + 7 - 6) / 7 = 0.
  return (fields.tm_yday + 7 - daysSinceMonday) / 7;
}

namespace {

// strftime's text of formats made of %Y (years 1000 to 9999), %m, %d, %H,
// %M, %S and plain characters (the trade lines' and the trade list's), by
// hand; false for any other format or a text that does not fit.
bool writeCalendarByHand(char* out, size_t size, const char* format, const struct tm& t) {
  size_t n = 0;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      if (n + 1 >= size) return false;
      out[n++] = *f;
      continue;
    }
    int value, digits = 2;
    // A lone '%' at the end reads the terminator here and leaves through default, before the loop
    // could step past it.
    switch (*++f) {
      case 'Y': value = t.tm_year + 1900, digits = 4; break;
      case 'm': value = t.tm_mon + 1; break;
      case 'd': value = t.tm_mday; break;
      case 'H': value = t.tm_hour; break;
      case 'M': value = t.tm_min; break;
      case 'S': value = t.tm_sec; break;
      default: return false;
    }
    if (value < (digits == 4 ? 1000 : 0) || value >= (digits == 4 ? 10000 : 100) || n + digits >= size)
      return false;
    // Digits are filled from the last place backwards, which pads with zeros: 7 becomes "07".
    for (size_t i = n + digits; i-- > n; value /= 10) out[i] = static_cast<char>('0' + value % 10);
    n += digits;
  }
  out[n] = '\0';
  return true;
}

// The calendar fields of the date through strftime into out (size > 0); ""
// when the text does not fit.
char* writeCalendarText(char* out, size_t size, const char* format, double date) {
  out[0] = '\0';
  struct tm t;
  calendarOf(date, &t);
  // strftime starts again at out[0], so a partial text from the hand-written attempt is
  // overwritten. When it returns 0 the buffer contents are unspecified, hence the reset.
  if (format && *format && !writeCalendarByHand(out, size, format, t) && std::strftime(out, size, format, &t) == 0)
    out[0] = '\0';
  return out;
}

}  // namespace

char* formatDate(char* out, size_t size, const char* format, double date) {
  if (!out || size == 0) return out;
  if (date < 1000.0) {
    std::snprintf(out, size, "NaD");
    return out;
  }
  return writeCalendarText(out, size, format, date);
}

std::string calendarText(const char* format, double date) {
  char text[64];
  // A text too long for the buffer comes back empty, not cut.
  return writeCalendarText(text, sizeof text, format, date);
}

double wdatef(const char* format, const char* text) {
  if (!format || !text) return 0.0;
  if (std::strcmp(format, "%t") == 0) return parseUnixTime(text);
  struct tm t = {};
  t.tm_year = INT_MIN;  // tells whether the format holds a year
  // Day 1 holds when the format names no day, so "%Y %m" gives the first of the month.
  t.tm_mday = 1;
  const char* rest = strptime(text, format, &t);
  if (!rest) return 0.0;
  size_t length = std::strlen(format);
  double fraction = (length > 0 && format[length - 1] == 'S') ? fractionOf(rest) : 0.0;
  // "12:30:15.5" under "%H:%M:%S" gives 45015.5 / 86400, about 0.521.
  double timeOfDay = (t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + fraction) / 86400.0;
  if (t.tm_year == INT_MIN) return timeOfDay;
  return dateOf(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) + timeOfDay;
}

double dmy(int ymd) {
  char text[40];
  // 20240315 becomes "2024 3 15". Bare years are not expanded as in dateFromYmd: 2024 becomes "0
  // 20 24".
  std::snprintf(text, sizeof text, "%i %i %i", ymd / 10000, ymd / 100 % 100, ymd % 100);
  return wdatef("%Y %m %d", text);
}

}  // namespace engine
