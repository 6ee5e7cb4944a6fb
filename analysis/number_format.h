// Number formatting for the message window, the logs and the reports: prices,
// amounts, money, durations and bar periods as short texts. Every text that a
// formatter returns lives in a ring of ten static buffers, so one print call can
// take up to ten formatter texts; the eleventh overwrites the first.
// GUI thread only; the formatters read their settings from GlobalState and
// never change it.
#pragma once

#include "engine/messages/text_format.h"

namespace analysis {

inline constexpr int kTempStringCount = 10;
inline constexpr int kTempStringSize = 512;  // holds any double with 9 decimals

// The next buffer of the ring (after the tenth comes the first).
char* nextTempString();

// snprintf(out, size, "%.*f", decimals, value) by hand: the writer the
// engine's trade lines use too.
using engine::writeFixed;

// Script function `sftoa`: the value with `digits` significant digits when
// digits > 0, or with at least |digits| decimals when digits <= 0; small values
// always show their first significant digit (up to 9 decimals).
const char* sftoa(double value, int digits);

// The text of formatAmount into out, cut at size - 1 characters as snprintf
// cuts; returns the length snprintf would return.
int writeAmount(char* out, int size, double value);

// "%.0f" for whole numbers, else 3, 2, 1 or 0 decimals below 2, 20, 200 and above.
const char* formatNumber(double value);

// A price with a precision chosen by magnitude and mode (0 normal, 1 more
// digits, others by verbosity); mode -1 repeats the precision of the last call.
const char* formatPrice(double value, int mode);

// formatPrice(value, 0) written into out (room for kTempStringSize bytes),
// without terminator; returns its length. The text of the last value is kept
// while the value stays the same to the bit (the bar line's close).
int writePrice(char* out, double value);

// An amount: "0000" for 0, `AccountDigit` decimals when set, else 7, 4, 2 or 0
// decimals by magnitude.
const char* formatAmount(double value);
// "0" for 0, "+" and the amount for positive values, the amount for negative ones.
const char* formatSignedAmount(double value);
// The amount followed by the account currency character ("0$" for 0).
const char* formatMoney(double value);

// "%i minutes" below 180, "%i hours" below 4320, "%i days" below 43200, else weeks.
const char* formatDuration(int minutes);
// Duration of a number of bars; above one week trading minutes become calendar minutes.
const char* barsDuration(int bars);

// Count and unit of a bar period: seconds ("sec") below one minute, whole hours
// ("hour"/"hours"), else minutes ("min").
struct PeriodUnit {
  int count;
  const char* unit;
};
PeriodUnit periodUnit(double minutes);

}  // namespace analysis
