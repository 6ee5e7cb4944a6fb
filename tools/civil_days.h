// Civil dates as day numbers, shared by the history tools (the fixture writer
// and the synthetic history generator). Header only; it includes no engine
// header, so the tools date their records independently of the engine.
#pragma once

namespace tools {

// OLE date of 1970-01-01 00:00.
constexpr double kOleUnixEpoch = 25569.0;

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
inline long daysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// Day of the week of a day number, 0 = Sunday .. 6 = Saturday.
inline int weekdayOf(long days) { return static_cast<int>(((days + 4) % 7 + 7) % 7); }

}  // namespace tools
