// Clocks and OLE dates. An OLE date is a double of days since 1899-12-30 00:00 UTC.
#pragma once
#include <cstdint>
#include <ctime>

namespace platform {

// Calendar constants of OLE dates, the one definition of each.
constexpr double kUnixEpochOle = 25569.0;  // 1970-01-01 00:00 UTC as an OLE date
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kMillisecondsPerDay = 86400000.0;
constexpr double kHour = 1.0 / 24;                // one hour of an OLE date, in days
constexpr double kSecond = 1.0 / kSecondsPerDay;  // one second of an OLE date, in days
constexpr double kMinute = 1.0 / kMinutesPerDay;  // one minute of an OLE date, in days

uint32_t millisecondsSinceStart();  // monotonic, from process start
int64_t performanceCounter();        // monotonic ticks
int64_t performanceFrequency();      // ticks per second
// The processor's cycle counter, for totals of many short spans: no system
// call, a few cycles to read; cpuTicksPerSecond measures its rate once
// against the monotonic clock (over the time since the program started, at
// least 20 ms) and gives that from then on.
int64_t cpuTicks();
double cpuTicksPerSecond();
double utcNowOle();                  // now, UTC, as an OLE date
int64_t unixSecondsNow();            // now, whole seconds since 1970-01-01 00:00 UTC

// Suspends the calling thread for at least `ms` milliseconds (0 just yields).
void sleepMilliseconds(uint32_t ms);

double oleFromUnix(double unixSeconds);
double unixFromOle(double ole);
// Calendar fields (UTC) <-> OLE date; tm fields as in <ctime> (tm_year from 1900,
// tm_mon 0..11, tm_wday 0 = Sunday). Seconds carry no fraction in tm.
double oleFromTm(const struct tm& t);
void tmFromOle(double ole, struct tm* t);
// The OLE day number and the millisecond of that day that tmFromOle reads
// from a date (rounded to the millisecond); false, with nothing written, for a
// date too far away (beyond some 100,000 years) or not finite.
bool splitOle(double ole, int32_t* day, int32_t* msOfDay);

}  // namespace platform
