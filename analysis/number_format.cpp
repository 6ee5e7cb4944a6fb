// Number formatting: the ring of temporary texts and the formatters on top of it.
#include "analysis/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/run/global_state.h"

namespace analysis {
namespace {

using engine::g;

char ring[kTempStringCount][kTempStringSize];
int ringIndex = 0;
int lastPricePrecision = 0;  // remembered by formatPrice for mode -1

int verbosity() { return int(g->OptionFlags & engine::kOptVerbosity); }

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr int kMaxFastDecimals = 9;
// Scaled values below 2^49, where every half of an integer is a double.
constexpr double kMaxFastScaled = 562949953421312.0;  // 2^49

// The number of decimal digits of n (1 for 0).
inline int digitCount(uint32_t n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}
inline int digitCount(uint64_t n) {
  int count = 0;
  while (n > 0xFFFFFFFFu) {
    n /= 10;
    ++count;
  }
  return count + digitCount(static_cast<uint32_t>(n));
}

// The digits of n written backwards from end (count of them, leading zeros
// where n has fewer).
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void writeDigitsBackwards(char* end, uint32_t n, int count) {
  for (; count >= 2; count -= 2) {  // two digits a step
    const uint32_t pair = (n % 100) * 2;
    n /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (count > 0) *--end = char('0' + n % 10);
}
inline void writeDigitsBackwards(char* end, uint64_t n, int count) {
  while (n > 0xFFFFFFFFu && count > 0) {
    *--end = char('0' + n % 10);
    n /= 10;
    --count;
  }
  writeDigitsBackwards(end, static_cast<uint32_t>(n), count);
}

// n / 10^decimals, with the rest in *rest (decimals 1 to 9).
template <uint32_t kUnit>
inline uint32_t splitBy(uint32_t n, uint32_t* rest) {
  *rest = n % kUnit;
  return n / kUnit;
}
inline uint32_t splitDecimals(uint32_t n, int decimals, uint32_t* rest) {
  switch (decimals) {
    case 1: return splitBy<10>(n, rest);
    case 2: return splitBy<100>(n, rest);
    case 3: return splitBy<1000>(n, rest);
    case 4: return splitBy<10000>(n, rest);
    case 5: return splitBy<100000>(n, rest);
    case 6: return splitBy<1000000>(n, rest);
    case 7: return splitBy<10000000>(n, rest);
    case 8: return splitBy<100000000>(n, rest);
    default: return splitBy<1000000000>(n, rest);
  }
}

// The digits of the value rounded to `decimals` places as printf rounds (to
// the nearest, ties to even on the exact binary value), into out; false
// when the value needs the library.
bool fixedDigits(char* out, int size, int* length, double value, int decimals) {
  if (decimals < 0 || decimals > kMaxFastDecimals) return false;
  const double a = std::fabs(value);
  const double scaled = a * kPowersOfTen[decimals];
  if (!(scaled < kMaxFastScaled)) return false;  // NaN and infinities too
  // The whole part by a 32-bit conversion where it fits (no call).
  const bool small = scaled < 2147483648.0;
  const int32_t whole32 = small ? static_cast<int32_t>(scaled) : 0;
  const double whole = small ? static_cast<double>(whole32) : std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  // Rounding the product keeps its order to every double, so the rounded
  // product lies on the same side of whole + 0.5 as the exact one, or on it:
  // only then (a tie, or a product within half a step of one) the library
  // decides.
  if (fraction == 0.5) return false;
  const uint64_t wholeUnits = small ? static_cast<uint64_t>(static_cast<uint32_t>(whole32))
                                    : static_cast<uint64_t>(whole);
  const uint64_t rounded = wholeUnits + (fraction > 0.5 ? 1 : 0);
  uint64_t units = rounded;
  uint32_t part = 0;
  if (decimals > 0) {
    const uint32_t unit = static_cast<uint32_t>(kPowersOfTen[decimals]);
    if (rounded <= 0xFFFFFFFFu) {  // 32-bit division by a constant where it suffices
      units = splitDecimals(static_cast<uint32_t>(rounded), decimals, &part);
    } else {
      units = rounded / unit;
      part = static_cast<uint32_t>(rounded % unit);
    }
  }
  const bool negative = std::signbit(value);
  const bool units32 = units <= 0xFFFFFFFFu;
  const int unitDigits = units32 ? digitCount(static_cast<uint32_t>(units)) : digitCount(units);
  const int n = (negative ? 1 : 0) + unitDigits + (decimals > 0 ? decimals + 1 : 0);
  if (n >= size) return false;
  char* p = out;
  if (negative) *p++ = '-';
  p += unitDigits;
  if (units32)
    writeDigitsBackwards(p, static_cast<uint32_t>(units), unitDigits);
  else
    writeDigitsBackwards(p, units, unitDigits);
  if (decimals > 0) {
    *p++ = '.';
    p += decimals;
    writeDigitsBackwards(p, part, decimals);
  }
  *p = '\0';
  *length = n;
  return true;
}

}  // namespace

// The amount text of formatAmount, written into a caller's buffer so that the
// signed and money forms take one ring entry only.
int writeAmount(char* out, int size, double value) {
  if (value == 0) return snprintf(out, size, "0000");
  int digits;
  if (g->AccountDigit != 0) {
    digits = g->AccountDigit;
  } else {
    double a = std::fabs(value);
    digits = a < 0.00999 ? 7 : a < 0.1 ? 4 : a < 100 ? 2 : 0;
  }
  return writeFixed(out, size, value, digits);
}

int writeFixed(char* out, int size, double value, int decimals) {
  int length;
  if (fixedDigits(out, size, &length, value, decimals)) return length;
  return snprintf(out, size, "%.*f", decimals, value);
}

char* nextTempString() {
  ringIndex = (ringIndex + 1) % kTempStringCount;
  return ring[ringIndex];
}

const char* sftoa(double value, int digits) {
  char* out = nextTempString();
  if (value == 0) {
    snprintf(out, kTempStringSize, "%s", std::abs(digits) < 1 ? "0" : "0.0");
    return out;
  }
  int d = std::abs(digits);
  if (digits > 0) {
    double v = std::fabs(value);
    while (d >= 1) {
      v /= 10;
      if (!(v > 0.1)) break;
      d--;
    }
  }
  double w = std::fabs(value);
  while (d < 9) {
    w *= 10;
    if (!(w < 1)) break;
    d++;
  }
  writeFixed(out, kTempStringSize, value, d);
  return out;
}

const char* formatNumber(double value) {
  char* out = nextTempString();
  double a = std::fabs(value);
  int digits = 0;
  if (value != std::floor(value)) digits = a < 2 ? 3 : a < 20 ? 2 : a < 200 ? 1 : 0;
  writeFixed(out, kTempStringSize, value, digits);
  return out;
}

const char* formatPrice(double value, int mode) {
  if (mode == -1) return sftoa(value, lastPricePrecision);
  int p;
  if (value >= 10)
    p = mode != 0 ? -2 : 4;
  else if (mode == 0)
    p = 5;
  else if (mode == 1)
    p = 6;
  else
    p = verbosity() > 1 ? 5 : 4;
  lastPricePrecision = p;
  return sftoa(value, p);
}

const char* formatAmount(double value) {
  char* out = nextTempString();
  writeAmount(out, kTempStringSize, value);
  return out;
}

const char* formatSignedAmount(double value) {
  char* out = nextTempString();
  if (value == 0) {
    snprintf(out, kTempStringSize, "0");
  } else if (value > 0) {
    out[0] = '+';
    writeAmount(out + 1, kTempStringSize - 1, value);
  } else {
    writeAmount(out, kTempStringSize, value);
  }
  return out;
}

const char* formatMoney(double value) {
  char* out = nextTempString();
  if (value == 0) {
    snprintf(out, kTempStringSize, "0%c", char(g->AccountSymbol));
    return out;
  }
  char amount[kTempStringSize - 8];
  writeAmount(amount, sizeof amount, value);
  snprintf(out, kTempStringSize, "%s%c", amount, char(g->AccountSymbol));
  return out;
}

const char* formatDuration(int minutes) {
  char* out = nextTempString();
  if (minutes < 180)
    snprintf(out, kTempStringSize, "%i minutes", minutes);
  else if (minutes < 4320)
    snprintf(out, kTempStringSize, "%i hours", minutes / 60);
  else if (minutes < 43200)
    snprintf(out, kTempStringSize, "%i days", minutes / 1440);
  else
    snprintf(out, kTempStringSize, "%i weeks", minutes / 10080);
  return out;
}

const char* barsDuration(int bars) {
  int64_t m = int64_t(bars * g->BarPeriod);
  // A year of trading days (252 x 1440 minutes) is stretched to a calendar year.
  if (m > 10080) m = m * 525960 / 362880;
  return formatDuration(int(m));
}

PeriodUnit periodUnit(double minutes) {
  if (minutes < 1) return {int(minutes * 60 + 0.0008333), "sec"};
  if (minutes >= 60 && std::fmod(minutes, 60) == 0) {
    int hours = int(minutes / 60);
    return {hours, hours == 1 ? "hour" : "hours"};
  }
  return {int(minutes), "min"};
}

}  // namespace analysis
