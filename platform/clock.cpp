// Clocks and OLE date arithmetic. Calendar conversions are pure arithmetic in
// UTC (proleptic Gregorian calendar) and never consult the time zone.
#include "platform/clock.h"

#include <cmath>
#include <cstring>

#include <cerrno>
#include <sched.h>

namespace platform {

namespace {

constexpr double kUnixEpochOle = 25569.0;  // 1970-01-01 as an OLE date
constexpr int64_t kMsPerDay = 86400000;

int64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t startNs() {
  static const int64_t start = monotonicNs();
  return start;
}
// Fixes the start when the program loads, not at the first call.
const int64_t startAtLoad = startNs();

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a civil date (month 1..12).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

uint32_t millisecondsSinceStart() {
  (void)startAtLoad;
  return static_cast<uint32_t>((monotonicNs() - startNs()) / 1000000);
}

int64_t performanceCounter() { return monotonicNs(); }

int64_t performanceFrequency() { return 1000000000; }

double utcNowOle() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return oleFromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9);
}

double oleFromUnix(double unixSeconds) { return unixSeconds / 86400.0 + kUnixEpochOle; }

double unixFromOle(double ole) { return (ole - kUnixEpochOle) * 86400.0; }

// Fields out of their range carry over, as with timegm (month 12 is January of
// the next year, day 0 the last day of the month before).
double oleFromTm(const struct tm& t) {
  int64_t year = 1900LL + t.tm_year + floorDiv(t.tm_mon, 12);
  int mon = static_cast<int>(t.tm_mon - floorDiv(t.tm_mon, 12) * 12);
  int64_t days = daysFromCivil(year, mon + 1, 1) + (t.tm_mday - 1);
  int64_t seconds = t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
  return static_cast<double>(days) + kUnixEpochOle + seconds / 86400.0;
}

// Rounds to the nearest millisecond first, so that 12:00:00 stored as
// 11:59:59.9999 reads as 12:00:00. A date that is not finite reads as day 0.
void tmFromOle(double ole, struct tm* t) {
  if (!t) return;
  std::memset(t, 0, sizeof(*t));
  if (!std::isfinite(ole) || std::fabs(ole) > 1e9) ole = 0;
  int64_t ms = std::llround(ole * static_cast<double>(kMsPerDay));
  int64_t oleDay = floorDiv(ms, kMsPerDay);
  int64_t msOfDay = ms - oleDay * kMsPerDay;
  int64_t unixDay = oleDay - static_cast<int64_t>(kUnixEpochOle);
  int64_t year;
  int mon, mday;
  civilFromDays(unixDay, &year, &mon, &mday);
  t->tm_year = static_cast<int>(year - 1900);
  t->tm_mon = mon - 1;
  t->tm_mday = mday;
  int64_t sec = msOfDay / 1000;
  t->tm_hour = static_cast<int>(sec / 3600);
  t->tm_min = static_cast<int>(sec / 60 % 60);
  t->tm_sec = static_cast<int>(sec % 60);
  t->tm_wday = static_cast<int>(((unixDay + 4) % 7 + 7) % 7);  // 1970-01-01: Thursday
  t->tm_yday = static_cast<int>(unixDay - daysFromCivil(year, 1, 1));
  t->tm_isdst = 0;
#ifdef __USE_MISC
  t->tm_zone = "UTC";
#endif
}

void sleepMilliseconds(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal cuts the sleep short; the rest is slept again.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
