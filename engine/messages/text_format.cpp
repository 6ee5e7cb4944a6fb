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
constexpr uint32_t kPowersOfTen32[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int kMaxFastDecimals = 9;
// Scaled values below 2^49, where every half of an integer is a double.
constexpr double kMaxFastScaled = 562949953421312.0;  // 2^49
constexpr double kMaxSmallScaled = 2147483648.0;      // 2^31: an int32 conversion

// The number of decimal digits of n (1 for 0).
inline int digitCount(uint32_t n) {
  int count = 1;
  while (count < 10 && n >= kPowersOfTen32[count]) ++count;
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

// The last `count` digits of n written backwards from end (leading zeros
// where n has fewer); returns what is left of n in front of them.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline uint32_t writeDigitsBackwards(char* end, uint32_t n, int count) {
  for (; count >= 2; count -= 2) {  // two digits a step
    const uint32_t pair = (n % 100) * 2;
    n /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (count > 0) {
    *--end = char('0' + n % 10);
    n /= 10;
  }
  return n;
}
inline void writeDigitsBackwards(char* end, uint64_t n, int count) {
  while (n > 0xFFFFFFFFu && count > 0) {
    *--end = char('0' + n % 10);
    n /= 10;
    --count;
  }
  writeDigitsBackwards(end, static_cast<uint32_t>(n), count);
}

// The text of `rounded` units of 10^-decimals with the sign: its digits, at
// least decimals + 1 of them, the point in front of the last `decimals`.
// Returns the length, or 0 when the text does not fit in size - 1 characters.
template <typename Units>
int writeUnits(char* out, int size, Units rounded, int decimals, bool negative) {
  const bool small = sizeof rounded == sizeof(uint32_t) || rounded <= 0xFFFFFFFFu;
  int digits = small ? digitCount(static_cast<uint32_t>(rounded)) : digitCount(rounded);
  if (digits <= decimals) digits = decimals + 1;
  const int n = (negative ? 1 : 0) + digits + (decimals > 0 ? 1 : 0);
  if (n >= size) return 0;
  char* p = out + n;
  *p = '\0';
  if (decimals > 0) {  // the digits behind the point first
    const uint32_t unit = kPowersOfTen32[decimals];
    const uint32_t part = small ? static_cast<uint32_t>(rounded) : static_cast<uint32_t>(rounded % unit);
    const uint32_t rest = writeDigitsBackwards(p, part, decimals);
    rounded = small ? rest : rounded / unit;
    p -= decimals;
    *--p = '.';
  }
  if (small)
    writeDigitsBackwards(p, static_cast<uint32_t>(rounded), digits - decimals);
  else
    writeDigitsBackwards(p, rounded, digits - decimals);
  if (negative) out[0] = '-';
  return n;
}

}  // namespace

// The digits of the value rounded to `decimals` places as printf rounds (to
// the nearest, ties to even on the exact binary value); the library writes
// what is not done here. Rounding the product keeps its order to every
// double, so the rounded product lies on the same side of whole + 0.5 as the
// exact one, or on it: only then (a tie, or a product within half a step of
// one) the library decides.
int writeFixed(char* out, int size, double value, int decimals) {
  if (decimals >= 0 && decimals <= kMaxFastDecimals) {
    const double scaled = std::fabs(value) * kPowersOfTen[decimals];
    if (scaled < kMaxSmallScaled) {  // the common case: the whole part by a 32-bit conversion
      const int32_t whole = static_cast<int32_t>(scaled);
      const double fraction = scaled - static_cast<double>(whole);  // exact
      if (fraction != 0.5) {
        const uint32_t rounded = static_cast<uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
        const int n = writeUnits(out, size, rounded, decimals, std::signbit(value));
        if (n > 0) return n;
      }
    } else if (scaled < kMaxFastScaled) {  // NaN and infinities not
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;  // exact
      if (fraction != 0.5) {
        const uint64_t rounded = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
        const int n = writeUnits(out, size, rounded, decimals, std::signbit(value));
        if (n > 0) return n;
      }
    }
  }
  return snprintf(out, size, "%.*f", decimals, value);
}

namespace {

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
