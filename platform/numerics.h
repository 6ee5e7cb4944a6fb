// Floating-point and number-format environment of the process: the x87 control
// word at 53-bit precision, round to nearest, all exceptions masked, and the C
// locale for every number that is formatted or parsed.
#pragma once

#include <bit>
#include <cstdint>

namespace platform {

void setDefaultFpuState();      // x87 control word 0x027F and MXCSR 0x1F80
unsigned short fpuControlWord();
void useCLocaleForNumbers();    // LC_NUMERIC "C" for the process

// static_cast<int>(std::floor(x)) without the library call, which on this
// 32-bit build saves and restores the whole x87 environment and costs more
// than the rest of a bar's date arithmetic. Outside the int range and for NaN
// the result is INT_MIN, as the conversion of the library's floor gives.
inline int floorToInt(double x) {
  constexpr int kLowest = -2147483647 - 1;
  if (!(x >= -2147483648.0 && x < 2147483648.0)) return kLowest;
  int i = static_cast<int>(x);  // toward zero
  if (static_cast<double>(i) > x && i != kLowest) --i;
  return i;
}

// The bits of a double, and tests of them that take no floating-point
// comparison (one costs far more than an integer test where floating point
// is emulated).
constexpr uint64_t kMinusZeroBits = 0x8000000000000000ull;
inline uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }
inline double doubleOf(uint64_t bits) { return std::bit_cast<double>(bits); }
// Neither infinite nor NaN: the exponent is not all ones.
inline bool finiteBits(uint64_t bits) { return (static_cast<uint32_t>(bits >> 32) & 0x7FF00000u) != 0x7FF00000u; }
inline bool finiteDouble(double x) { return finiteBits(bitsOf(x)); }
inline bool nanBits(uint64_t bits) { return (bits & ~kMinusZeroBits) > 0x7FF0000000000000ull; }

}  // namespace platform
