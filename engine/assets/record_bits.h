// Integer answers to the floating-point questions that the history load asks
// of every record: whether two times lie less than a limit apart, and whether
// two prices lie surely within the outlier ratio. Each gives, to the bit, what
// the floating-point arithmetic gives, or says that it can't tell (the caller
// then asks the arithmetic).
// Where i386 code runs emulated every floating-point compare, conversion and
// arithmetic operation calls a helper of the emulator, many times dearer than
// the integer instructions here. Pure functions, no state.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace engine::record_bits {

// The two 32-bit halves of a double. The tests below work on halves: on
// i386 a 64-bit comparison or subtraction carries between the halves, and
// each carry makes the emulator compute the flags in a helper call.
struct Halves {
  uint32_t low, high;
};
inline Halves halvesOf(double x) { return std::bit_cast<Halves>(x); }
inline uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }

// The question "newer - older < limit" for times of one binade: two positive
// normal doubles with the same exponent differ by a whole number of units
// in their last place, exactly (the difference is representable), so the
// answer is a comparison of that number with the limit counted in those units
// (rounded up to a whole number), made on the 32-bit halves.
class DifferenceBelow {
 public:
  // limit: a positive normal double (else nothing is answered).
  explicit DifferenceBelow(double limit) : limit_(std::bit_cast<uint64_t>(limit)) {
    const uint32_t e = static_cast<uint32_t>(limit_ >> 52);
    if (e == 0 || e >= 0x7FF) limit_ = 0;
  }

  // 1 or 0: the answer; -1: not two positive normal doubles of one binade,
  // ask the arithmetic.
  int operator()(double newer, double older) {
    const Halves n = halvesOf(newer), o = halvesOf(older);
    const uint32_t top = n.high >> 20;
    if (top != o.high >> 20 || top == 0 || top >= 0x7FF || limit_ == 0) return -1;
    if (top != binade_) useBinade(top);
    if (beyond_) return 1;          // no difference within a binade reaches the limit
    if (n.high < o.high) return 1;  // a negative difference
    // The difference is d * 2^32 plus the difference of the low halves, which
    // borrows one from d when the newer low half is the smaller.
    const uint32_t d = n.high - o.high;
    const bool borrow = n.low < o.low;
    const uint32_t lowDifference = n.low - o.low;  // modulo 2^32
    if (d < unitsHigh_) return 1;
    if (d == unitsHigh_) return borrow || lowDifference < unitsLow_ ? 1 : 0;
    if (d - 1 == unitsHigh_) return borrow && lowDifference < unitsLow_ ? 1 : 0;
    return 0;
  }

  // Once per binade of the times asked about.
  void useBinade(uint32_t top) {
    const uint64_t units = unitsOfLimit(top);
    unitsHigh_ = static_cast<uint32_t>(units >> 32);
    unitsLow_ = static_cast<uint32_t>(units);
    beyond_ = units == UINT64_MAX;
    binade_ = top;
  }

  // The smallest whole number of units (2^(top - 1075)) that is not below the limit.
  uint64_t unitsOfLimit(uint32_t top) const {
    const uint64_t m = (limit_ & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;  // 53 bits
    const int s = static_cast<int>(limit_ >> 52) - static_cast<int>(top);  // limit = m * 2^s units
    if (s >= 0) return s <= 10 ? m << s : UINT64_MAX;
    if (s <= -63) return 1;
    const uint64_t below = m & ((1ull << -s) - 1);
    return (m >> -s) + (below != 0 ? 1 : 0);
  }

 private:
  uint64_t limit_;
  uint32_t binade_ = 0;     // no binade yet
  uint32_t unitsHigh_ = 0, unitsLow_ = 0;  // the limit in units, as halves
  bool beyond_ = false;  // the limit is 2^64 units or more
};

// Steps of the float grid within which two positive normal floats surely lie
// within a ratio r of each other: one step changes a value by a factor of at
// most 1 + 2^-23, and the steps allowed reach only the square root of r, far
// inside what the divisions and products of a ratio test round to.
// -1 (nothing surely within) for ratios below 1.0001, infinite or NaN.
inline int32_t ratioSteps(double r) {
  if (!(r >= 1.0001) || !std::isfinite(r)) return -1;
  const double steps = 0.5 * std::log(r) * 8388608.0;
  return steps >= 8388608.0 ? 8388608 : static_cast<int32_t>(steps);
}

// Two floats positive, normal and at most `steps` (ratioSteps) apart on the grid.
inline bool withinSteps(uint32_t a, uint32_t b, int32_t steps) {
  constexpr uint32_t kLowest = 0x00800000u, kHighest = 0x7F7FFFFFu;  // FLT_MIN, FLT_MAX
  if (a - kLowest > kHighest - kLowest || b - kLowest > kHighest - kLowest || steps < 0) return false;
  const uint32_t apart = a > b ? a - b : b - a;
  return apart <= static_cast<uint32_t>(steps);
}

}  // namespace engine::record_bits
