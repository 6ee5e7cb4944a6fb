// `random` and `seed` on the engine's 15-bit generator, checked against the
// generator's published recurrence (multiplier 214013, increment 2531011,
// bits 16..30).
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine {
namespace {

// The unsigned state wraps modulo 2^32, as the recurrence needs. State 1 becomes 2745024, whose
// bits 16 to 30 are 41, so the first value is (41 - 16383) / 16383, about -0.9975.
std::vector<double> reference(uint32_t state, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    state = state * 214013u + 2531011u;
    const int r = static_cast<int>((state >> 16) & 0x7FFF);
    out.push_back((r - 16383) / 16383.0);
  }
  return out;
}

TEST(RandomTest, SeededSequenceFollowsTheGenerator) {
  for (int s : {1, 12345, 0x7FFFFFFF}) {
    seed(s);
    const std::vector<double> expected = reference(static_cast<uint32_t>(s), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(random(), expected[i]) << "seed " << s << " #" << i;
  }
}

TEST(RandomTest, ValuesStayWithinMinusOneAndOneAndReachBothEnds) {
  seed(7);
  double low = 2, high = -2;
  // 200000 draws are about six for each of the 32768 possible values, and the fixed seed makes the
  // outcome repeatable.
  for (int i = 0; i < 200000; ++i) {
    const double r = random();
    ASSERT_GE(r, -1.0);
    // The highest draw, 32767, gives 16384 / 16383, slightly above 1.
    ASSERT_LE(r, 16384 / 16383.0);
    low = r < low ? r : low;
    high = r > high ? r : high;
  }
  EXPECT_EQ(low, -1.0);
  EXPECT_EQ(high, 16384 / 16383.0);
}

}  // namespace
}  // namespace engine
