// Number texts and the hand formatter of the log's lines. Every text is the
// one snprintf makes; what is not done by hand goes to snprintf itself.
#include "engine/messages/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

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

constexpr uint32_t kPowersOfTen32[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The text of rounded units of 10^-decimals, with the sign, into out: the
// case of every value below 2^31 units, in 32-bit arithmetic. False when it
// does not fit in size - 1 characters.
bool writeUnits32(char* out, int size, int* length, uint32_t rounded, int decimals, bool negative) {
  uint32_t units = rounded, part = 0;
  if (decimals > 0) units = splitDecimals(rounded, decimals, &part);
  int unitDigits = 1;
  while (unitDigits < 10 && units >= kPowersOfTen32[unitDigits]) ++unitDigits;
  const int n = (negative ? 1 : 0) + unitDigits + (decimals > 0 ? decimals + 1 : 0);
  if (n >= size) return false;
  char* p = out + n;
  *p = '\0';
  if (decimals > 0) {
    writeDigitsBackwards(p, part, decimals);
    p -= decimals;
    *--p = '.';
  }
  writeDigitsBackwards(p, units, unitDigits);
  if (negative) out[0] = '-';
  *length = n;
  return true;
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
  if (small)
    return writeUnits32(out, size, length, static_cast<uint32_t>(whole32) + (fraction > 0.5 ? 1u : 0u), decimals,
                        std::signbit(value));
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

// The text of format by hand into out; its length, or -1 when the format
// has a conversion not done here or the text does not fit in size - 1
// characters (out is then undefined).
int formatByHand(char* out, size_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  char* p = out;
  char* const last = out + size - 1;  // the place of the terminator at the latest
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      if (p == last) return -1;
      *p++ = *f;
      continue;
    }
    int decimals = 6;
    switch (*++f) {
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) text = "(null)";
        const size_t count = std::strlen(text);
        if (count > static_cast<size_t>(last - p)) return -1;
        std::memcpy(p, text, count);
        p += count;
        continue;
      }
      case 'i':
      case 'd': {
        const std::to_chars_result r = std::to_chars(p, last, va_arg(args, int));
        if (r.ec != std::errc()) return -1;
        p = r.ptr;
        continue;
      }
      case 'u': {
        const std::to_chars_result r = std::to_chars(p, last, va_arg(args, unsigned));
        if (r.ec != std::errc()) return -1;
        p = r.ptr;
        continue;
      }
      case 'c':
        if (p == last) return -1;
        *p++ = static_cast<char>(va_arg(args, int));
        continue;
      case '%':
        if (p == last) return -1;
        *p++ = '%';
        continue;
      case '.':  // %.Nf with one or two digits
        if (f[1] < '0' || f[1] > '9') return -1;
        decimals = *++f - '0';
        if (f[1] >= '0' && f[1] <= '9') decimals = decimals * 10 + (*++f - '0');
        if (f[1] != 'f') return -1;
        ++f;
        [[fallthrough]];
      case 'f': {
        const int room = static_cast<int>(last - p) + 1;
        const int n = writeFixed(p, room, va_arg(args, double), decimals);
        if (n < 0 || n >= room) return -1;
        p += n;
        continue;
      }
      default:
        return -1;
    }
  }
  *p = '\0';
  return static_cast<int>(p - out);
}

}  // namespace

int writeFixed(char* out, int size, double value, int decimals) {
  int length;
  if (fixedDigits(out, size, &length, value, decimals)) return length;
  return snprintf(out, size, "%.*f", decimals, value);
}

int formatTextV(char* out, size_t size, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = formatByHand(out, size, format, copy);
  va_end(copy);
  return n >= 0 ? n : std::vsnprintf(out, size, format, args);
}

int formatText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = formatTextV(out, size, format, args);
  va_end(args);
  return n;
}

}  // namespace engine
