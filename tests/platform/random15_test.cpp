// The engine's generator must give the classic LCG sequence that samples and
// stored results depend on.
#include "platform/random15.h"

#include <gtest/gtest.h>

namespace {

TEST(Random15Test, SeedOneSequence) {
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int round = 0; round < 2; ++round) {
    platform::seedRandom15(1);
    for (int v : expected) EXPECT_EQ(platform::random15(), v);
  }
}

TEST(Random15Test, StaysInFifteenBits) {
  platform::seedRandom15(0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    int v = platform::random15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

}  // namespace
