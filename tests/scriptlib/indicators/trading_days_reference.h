// The reference count of trading days for the tdm and tom tests: a calendar
// walk with std::chrono, independent of the program's own date code.
#pragma once

#include <chrono>

namespace trading_days_reference {

// Weekdays without 25 and 26 December from `from` to `to`, both counted.
inline int tradingDays(std::chrono::sys_days from, std::chrono::sys_days to) {
  namespace ch = std::chrono;
  int count = 0;
  for (ch::sys_days d = from; d <= to; d += ch::days{1}) {
    const ch::year_month_day ymd{d};
    const unsigned wd = ch::weekday{d}.c_encoding();  // 0 Sunday
    const bool christmas = ymd.month() == ch::December && (ymd.day() == ch::day{25} || ymd.day() == ch::day{26});
    if (wd >= 1 && wd <= 5 && !christmas) count++;
  }
  return count;
}

}  // namespace trading_days_reference
