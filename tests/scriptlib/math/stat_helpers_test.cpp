// verify and CBI against counts made here and the chance 1 - C(N-k, M) /
// C(N, M) computed as a product of fractions.
#include "scriptlib/math/stat_helpers.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/random15.h"
#include "scriptlib/indicators/distributions.h"
#include "tests/scriptlib/math/math_fixture.h"

namespace math_test {
namespace {

using namespace scriptlib;

// Differences x[i] - x[i + d], i = 0 .. n - d (negated for rises), that are
// at or below -|t|: n + 1 values are read.
int count(const std::vector<double>& x, int n, double t, int d, bool rises) {
  int k = 0;
  for (int i = 0; i + d <= n; i++) {
    const double diff = rises ? x[i + d] - x[i] : x[i] - x[i + d];
    k += diff <= -std::fabs(t);
  }
  return k;
}

// 100 x (1 - C(n - k, m) / C(n, m)) = 100 x (1 - prod (n - k - j) / (n - j)).
double chance(int n, int m, int k) {
  double q = 1;
  for (int j = 0; j < m; j++) q *= std::max(0.0, static_cast<double>(n - k - j)) / (n - j);
  return 100 * (1 - q);
}

std::vector<double> randomSeries(int n, uint64_t seed) {
  Lcg r(seed);
  std::vector<double> x(n);
  double v = 100;
  for (double& e : x) e = v += r.symmetric();
  return x;
}

class StatHelpersTest : public MathTest {};

TEST_F(StatHelpersTest, VerifyAgainstCountsAndTheChanceFormula) {
  std::vector<double> x = randomSeries(301, 3);
  struct Case {
    int length;
    double threshold;
    int d1, d2;
  };
  for (const Case& c : {Case{300, 1.5, 3, 0}, Case{300, -1.5, 3, 3}, Case{200, 2.0, 5, 12}, Case{-250, 1.0, 2, 9},
                        Case{100, 0.5, 1, 40}}) {
    const int n = std::abs(c.length) + 1 - c.d1;
    const int d2 = c.d2 ? c.d2 : c.d1;
    const int m = d2 - c.d1 + 1;
    const int k = count(x, std::abs(c.length), c.threshold, c.d1, c.length < 0);
    ASSERT_GT(k, 0) << c.length << " " << c.d1;
    const double want = m == 1 ? 100.0 * k / n : chance(n, m, k);
    EXPECT_NEAR(verify(x.data(), c.length, c.threshold, c.d1, c.d2), want, 1e-9 * want)
        << c.length << " " << c.d1 << " " << c.d2;
  }
}

TEST_F(StatHelpersTest, VerifyEdges) {
  // A steady fall of 1 a bar (newest first: rising values going back).
  std::vector<double> fall(51);
  for (int i = 0; i < 51; i++) fall[i] = i;
  EXPECT_EQ(verify(fall.data(), 50, 2.0, 2, 0), 100.0);   // every difference is -2
  EXPECT_EQ(verify(fall.data(), -50, 2.0, 2, 0), 0.0);    // no rises
  EXPECT_EQ(verify(fall.data(), 50, 2.5, 2, 0), 0.0);     // no drop reaches 2.5
  EXPECT_EQ(verify(fall.data(), 50, 2.0, 2, 10), 100.0);  // more drops than the window can avoid

  // The first |Length| + 1 values are read, no more.
  std::vector<double> x = randomSeries(42, 5);
  const double full = verify(x.data(), 40, 1.0, 4, 8);
  x[41] = 1e9;
  EXPECT_EQ(verify(x.data(), 40, 1.0, 4, 8), full);
  // One window position by hand: length 4 at distance 2 gives N = 4 + 1 - 2
  // = 3 differences x[0] - x[2], x[1] - x[3], x[2] - x[4]; for 1, 2, 3, 4, 5
  // (newest first) all are drops of 2.
  std::vector<double> down = {1, 2, 3, 4, 5};
  EXPECT_EQ(verify(down.data(), 4, 2.0, 2, 0), 100.0);
  std::vector<double> mixed = {1, 2, 1, 4, 5};  // 1-1 = 0, 2-4 = -2, 1-5 = -4: k = 2 of N = 3
  EXPECT_NEAR(verify(mixed.data(), 4, 2.0, 2, 0), 100.0 * 2 / 3, 1e-12);

  EXPECT_EQ(verify(nullptr, 40, 1.0, 4, 0), 0.0);
  EXPECT_EQ(verify(x.data(), 40, 1.0, 0, 0), 0.0);   // no distance
  EXPECT_EQ(verify(x.data(), 40, 1.0, 5, 4), 0.0);   // no window
  EXPECT_EQ(verify(x.data(), 9, 1.0, 4, 9), 0.0);    // 6 differences for 6 positions
  EXPECT_EQ(verify(x.data(), 40, 1e6, 4, 8), 0.0);  // nothing to count
}

TEST_F(StatHelpersTest, CbiAveragesTheCountsOfShuffledCopies) {
  std::vector<double> x = randomSeries(121, 11);
  g->RoundStep = 0.25;
  EXPECT_EQ(CBI(x.data(), 120, 1, 1.0, 3, 7), verify(x.data(), 120, 1.0, 3, 7));

  // The same shuffles made here with the engine's generator.
  const int runs = 6;
  platform::seedRandom15(1234);
  int total = count(x, 120, 1.0, 3, false);
  std::vector<double> copy(121);
  for (int r = 1; r < runs; r++) {
    randomize(32, copy.data(), x.data(), 121);
    total += count(copy, 120, 1.0, 3, false);
  }
  const int k = static_cast<int>(std::floor(static_cast<double>(total) / runs + 0.499999999));
  platform::seedRandom15(1234);
  EXPECT_NEAR(CBI(x.data(), 120, runs, 1.0, 3, 7), chance(118, 5, k), 1e-9);
  EXPECT_EQ(g->RoundStep, 0.25) << "the script's rounding step stays";

  // A shuffle keeps the steps, so at distance 1 every copy counts alike: the
  // chance of many runs is that of one.
  std::vector<double> y = randomSeries(81, 13);
  const double one = verify(y.data(), 80, 0.8, 1, 5);
  ASSERT_GT(one, 0);
  ASSERT_LT(one, 100);
  EXPECT_NEAR(CBI(y.data(), 80, 10, 0.8, 1, 5), one, 1e-9);
  EXPECT_EQ(CBI(nullptr, 60, 10, 1.0, 2, 5), 0.0);
}

}  // namespace
}  // namespace math_test
