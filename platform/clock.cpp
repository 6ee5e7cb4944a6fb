// Clocks and OLE date arithmetic. Calendar conversions are pure arithmetic in
// UTC (proleptic Gregorian calendar) and never consult the time zone.
#include "platform/clock.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <cerrno>
#include <sched.h>
#include <x86intrin.h>

namespace platform {

namespace {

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

int64_t cpuTicks() { return static_cast<int64_t>(__rdtsc()); }

namespace {
// Both clocks when the program loads: the span that measures the rate.
const int64_t ticksAtLoad = cpuTicks();
const int64_t nsAtLoad = monotonicNs();
}  // namespace

double cpuTicksPerSecond() {
  static double rate = 0;  // measured once, so that every conversion agrees
  if (rate > 0) return rate;
  constexpr int64_t kLeastSpanNs = 20000000;
  int64_t ns = monotonicNs();
  while (ns - nsAtLoad < kLeastSpanNs) {
    sleepMilliseconds(static_cast<uint32_t>((kLeastSpanNs - (ns - nsAtLoad)) / 1000000 + 1));
    ns = monotonicNs();
  }
  rate = static_cast<double>(cpuTicks() - ticksAtLoad) * 1e9 / static_cast<double>(ns - nsAtLoad);
  return rate;
}

int64_t performanceFrequency() { return 1000000000; }

double utcNowOle() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return oleFromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9);
}

int64_t unixSecondsNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

double oleFromUnix(double unixSeconds) { return unixSeconds / kSecondsPerDay + kUnixEpochOle; }

double unixFromOle(double ole) { return (ole - kUnixEpochOle) * kSecondsPerDay; }

// Fields out of their range carry over, as with timegm (month 12 is January of
// the next year, day 0 the last day of the month before).
double oleFromTm(const struct tm& t) {
  int64_t year = 1900LL + t.tm_year + floorDiv(t.tm_mon, 12);
  int mon = static_cast<int>(t.tm_mon - floorDiv(t.tm_mon, 12) * 12);
  int64_t days = daysFromCivil(year, mon + 1, 1) + (t.tm_mday - 1);
  int64_t seconds = t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
  return static_cast<double>(days) + kUnixEpochOle + seconds / kSecondsPerDay;
}

namespace {

// Calendar fields of one day, as tmFromOle fills them.
struct CivilDay {
  int32_t unixDay = INT32_MIN;  // days since 1970-01-01; INT32_MIN: nothing kept yet
  int year = 0, mon = 0, mday = 0, wday = 0, yday = 0;
};

// The same arithmetic as civilFromDays/daysFromCivil in 32 bits, for days
// within +-1.2e8 of 1970 (no 64-bit divisions on this machine).
CivilDay civilDayOf(int32_t unixDay) {
  CivilDay c;
  c.unixDay = unixDay;
  const int32_t z = unixDay + 719468;
  const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int32_t doe = z - era * 146097;
  const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int32_t mp = (5 * doy + 2) / 153;
  c.mday = doy - (153 * mp + 2) / 5 + 1;
  c.mon = mp < 10 ? mp + 3 : mp - 9;
  c.year = yoe + era * 400 + (c.mon <= 2);
  c.wday = ((unixDay + 4) % 7 + 7) % 7;  // 1970-01-01: Thursday
  // Day of the year: doy counts from 1 March.
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  c.yday = doy >= 306 ? doy - 306 : doy + 59 + (leap ? 1 : 0);
  return c;
}

// Largest |ms| for which the fast path's double arithmetic is exact.
constexpr double kExactMs = 9007199254740992.0 / 2;  // 2^52

// llround of a double below 2^52 in magnitude (half away from zero), without
// a library call: adding 2^52 rounds to the nearest integer, ties to even, and
// a tie that went down is moved up.
double roundHalfAway(double x) {
  const double a = std::fabs(x);
  double r = (a + kExactMs) - kExactMs;
  if (a - r == 0.5) r += 1;
  return x < 0 ? -r : r;
}

}  // namespace

bool splitOle(double ole, int32_t* day, int32_t* msOfDay) {
  const double product = ole * static_cast<double>(kMsPerDay);
  if (!(std::fabs(product) < kExactMs)) return false;
  // Whole milliseconds as an exact double; the day by truncation, then moved
  // so that the remainder lies in 0 .. kMsPerDay-1.
  const double ms = roundHalfAway(product);
  int32_t d = static_cast<int32_t>(ms / static_cast<double>(kMsPerDay));
  double rest = ms - static_cast<double>(d) * static_cast<double>(kMsPerDay);
  if (rest < 0) {
    --d;
    rest += static_cast<double>(kMsPerDay);
  } else if (rest >= static_cast<double>(kMsPerDay)) {
    ++d;
    rest -= static_cast<double>(kMsPerDay);
  }
  *day = d;
  *msOfDay = static_cast<int32_t>(rest);
  return true;
}

// Rounds to the nearest millisecond first, so that 12:00:00 stored as
// 11:59:59.9999 reads as 12:00:00. A date that is not finite reads as day 0.
// Dates within some 100,000 years of 1970 take the 32-bit path and keep the
// calendar fields of the last day per thread, since callers ask for the same
// day over and over; farther dates take the 64-bit arithmetic. Both give the
// same fields.
void tmFromOle(double ole, struct tm* t) {
  if (!t) return;
  std::memset(t, 0, sizeof(*t));
  if (!std::isfinite(ole) || std::fabs(ole) > 1e9) ole = 0;
  int64_t year;
  int mon, mday, wday, yday;
  int32_t oleDay, msOfDay;
  if (splitOle(ole, &oleDay, &msOfDay)) {
    const int32_t unixDay = oleDay - static_cast<int32_t>(kUnixEpochOle);
    thread_local CivilDay last;
    if (last.unixDay != unixDay) last = civilDayOf(unixDay);
    year = last.year;
    mon = last.mon;
    mday = last.mday;
    wday = last.wday;
    yday = last.yday;
  } else {
    int64_t ms = std::llround(ole * static_cast<double>(kMsPerDay));
    int64_t farDay = floorDiv(ms, kMsPerDay);
    msOfDay = static_cast<int32_t>(ms - farDay * kMsPerDay);
    int64_t unixDay = farDay - static_cast<int64_t>(kUnixEpochOle);
    civilFromDays(unixDay, &year, &mon, &mday);
    wday = static_cast<int>(((unixDay + 4) % 7 + 7) % 7);  // 1970-01-01: Thursday
    yday = static_cast<int>(unixDay - daysFromCivil(year, 1, 1));
  }
  t->tm_year = static_cast<int>(year - 1900);
  t->tm_mon = mon - 1;
  t->tm_mday = mday;
  const int32_t sec = msOfDay / 1000;
  t->tm_hour = sec / 3600;
  t->tm_min = sec / 60 % 60;
  t->tm_sec = sec % 60;
  t->tm_wday = wday;
  t->tm_yday = yday;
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
