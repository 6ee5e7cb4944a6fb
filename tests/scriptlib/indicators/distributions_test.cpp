// The normal distribution against the C library's erfc (cdf, and qnorm by
// bisection on it), rounding to a step, the random functions against the
// engine's 15-bit generator, the random walks by their invariants, and the
// weight distribution on hand-computed portfolios.
#include "scriptlib/indicators/distributions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/random15.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

// Compares the distribution and random functions with references built here. The erfc-based cdf is
// the root: it checks cdf directly, and its bisected inverse checks qnorm. The random tests reseed
// the shared engine generator before each sequence they compare, since a draw moves it on. The
// rounding rows pass state to each other through the global RoundStep, so their order matters.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The x with normalCdf(x) = p, by bisection.
double normalQuantile(double p) {
  // Needs p strictly between 0 and 1. normalCdf rises with x, so each halving keeps the root
  // bracketed; 200 halvings of a width of 80 go far below double precision.
  double lo = -40, hi = 40;
  for (int i = 0; i < 200; i++) {
    const double mid = (lo + hi) / 2;
    (normalCdf(mid) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

class DistributionsTest : public IndicatorTest {
 protected:
  void SetUp() override {
    IndicatorTest::SetUp();
    // Verbosity 2 lets parameter reports print; DistributeWeights reads one.
    g->OptionFlags = 2;
  }
};

TEST_F(DistributionsTest, CdfWithinTheApproximationError) {
  for (double z : {-6.0, -2.5, -1.0, -0.3, 0.0, 0.1, 0.8, 1.96, 3.0, 7.0})
    EXPECT_NEAR(cdf(z), normalCdf(z), 1.5e-7) << z;
  EXPECT_NEAR(cdf(0), 0.5, 1e-9);
}

TEST_F(DistributionsTest, QnormInvertsTheDistribution) {
  for (double p : {1e-12, 1e-5, 0.01, 0.02425, 0.1, 0.3, 0.5, 0.575, 0.9, 0.975, 1 - 1e-7}) {
    const double want = normalQuantile(p);
    // The tolerance grows with the quantile: 1e-9 at p = 0.5, about 8e-9 at p = 1e-12, where x is
    // near -7.
    EXPECT_NEAR(qnorm(p), want, 1e-9 * (1 + std::fabs(want))) << p;
  }
  // Outside the open interval the result is 0, and so it is at both ends, where the true quantile
  // is infinite.
  EXPECT_EQ(qnorm(-0.1), 0.0);
  EXPECT_EQ(qnorm(1.5), 0.0);
  EXPECT_EQ(qnorm(0.0), 0.0);
  EXPECT_EQ(qnorm(1.0), 0.0);
}

TEST_F(DistributionsTest, DnormIsTheDensity) {
  const double sqrt2pi = std::sqrt(2 * 3.14159265358979323846);
  for (const auto& [x, mu, sigma] : std::vector<std::array<double, 3>>{{0, 0, 1}, {1.5, 1, 0.5}, {-3, 2, 4}}) {
    // For x = 1.5, mu = 1, sigma = 0.5, z is 1 and the density 0.6065 / (0.5 * 2.5066), about
    // 0.484.
    const double z = (x - mu) / sigma;
    EXPECT_NEAR(dnorm(x, mu, sigma), std::exp(-z * z / 2) / (sigma * sqrt2pi), 1e-8) << x;
  }
}

TEST_F(DistributionsTest, RoundtoSteps) {
  struct Row { double x, step, want, stepAfter; };
  g->RoundStep = 0;
  EXPECT_EQ(roundto(3.7, 0), 3.7) << "no step ever given";
  // The second row passes 0 and relies on the 0.01 left by the first. Rounding picks the nearest
  // multiple: 7.3 / 2 = 3.65 becomes 4, giving 8.
  for (const Row& r : std::vector<Row>{
           {1.2345, 0.01, 1.23, 0.01},
           {1.2367, 0, 1.24, 0.01},   // the last step
           {-1.2345, 0.01, -1.23, 0.01},
           {2.6, 1, 3, 1},
           {2.5, 1, 2, 1},            // half rounds down
           {7.3, 2, 8, 2},
           {7.3, 0.5, 7.5, 0.5},
           {0.33, 0.25, 0.25, 0.25},  // fraction to quarters
       }) {
    EXPECT_NEAR(roundto(r.x, r.step), r.want, 1e-12) << r.x << " step " << r.step;
    EXPECT_EQ(g->RoundStep, r.stepAfter);
  }
}

TEST_F(DistributionsTest, RandomUsesTheEngineGenerator) {
  platform::seedRandom15(77);
  // The same seed replays these raw draws, so each call below must consume exactly one; genNoise
  // gets the fifth.
  std::vector<int> draws;
  for (int i = 0; i < 5; i++) draws.push_back(platform::random15());
  platform::seedRandom15(77);
  for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(random(2.5), draws[i] * 2.5 / 32767) << i;
  EXPECT_DOUBLE_EQ(genNoise(), draws[4] / 32767.0);
}

TEST_F(DistributionsTest, RandomWalks) {
  const std::vector<double> in = {10, 12, 11, 15, 14, 18, 17, 21};
  const int n = static_cast<int>(in.size());
  std::vector<double> src = in, out(n);
  const auto steps = [](const std::vector<double>& w) {
    std::vector<double> s;
    for (size_t i = 1; i < w.size(); i++) s.push_back(w[i] - w[i - 1]);
    return s;
  };

  EXPECT_EQ(randomize(0, out.data(), src.data(), n), 21.0);
  EXPECT_EQ(out, in) << "no flags: the walk repeats the input";

  // The rise of 11 over 7 steps is about 1.571 per bar; removing it brings the last value from 21
  // back to 10.
  const double trend = (21.0 - 10.0) / 7;
  EXPECT_NEAR(randomize(4, out.data(), src.data(), n), 10.0, 1e-12) << "detrended";
  for (int i = 0; i < n; i++) EXPECT_NEAR(out[i], in[i] - i * trend, 1e-12);

  platform::seedRandom15(5);
  EXPECT_NEAR(randomize(32, out.data(), src.data(), n), 21.0, 1e-12) << "a shuffle keeps the sum";
  EXPECT_EQ(out[0], 10.0);
  // The order must differ while the steps, repeats included, stay the same, so sorting waits until
  // after the inequality check.
  auto shuffled = steps(out), original = steps(in);
  EXPECT_NE(shuffled, original);
  std::sort(shuffled.begin(), shuffled.end());
  std::sort(original.begin(), original.end());
  for (size_t i = 0; i < original.size(); i++) EXPECT_NEAR(shuffled[i], original[i], 1e-12);

  platform::seedRandom15(9);
  const double drawn = randomize(64, out.data(), src.data(), n);
  for (double s : steps(out))
    EXPECT_TRUE(std::any_of(original.begin(), original.end(), [&](double o) { return std::fabs(o - s) < 1e-12; }))
        << "every drawn step is a step of the input: " << s;
  platform::seedRandom15(9);
  // The output array may be null; the end value is still returned.
  EXPECT_EQ(randomize(64, nullptr, src.data(), n), drawn) << "the same seed draws the same walk";

  EXPECT_EQ(randomize(0, out.data(), src.data(), 1), 0.0);
  EXPECT_EQ(src, in) << "the input stays";
}

TEST_F(DistributionsTest, DistributeWeights) {
  double w[4];
  double v[] = {3, -1, 1, 2};
  // Only the 2 largest values, 3 and 2, share the whole: 3/5 and 2/5. A cap of 0 sets no limit, as
  // 0.6 shows.
  EXPECT_EQ(distribute(w, v, 4, 2, 0.0), 1.0);
  EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{0.6, 0, 0, 0.4}));

  double negative[] = {-3, -1, -2};
  // Stale values prove that the weights are overwritten with 0.
  w[0] = w[1] = w[2] = 9;
  EXPECT_EQ(distribute(w, negative, 3, 3, 0.0), 0.0);
  EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{0, 0, 0}));

  // Capped at 0.4: the excess of the first goes to the others in proportion.
  double v1[] = {5, 3, 2};
  EXPECT_NEAR(distribute(w, v1, 3, 3, 0.4), 1.0, 1e-12);
  EXPECT_NEAR(w[0], 0.4, 1e-12);
  EXPECT_NEAR(w[1], 0.36, 1e-12);
  EXPECT_NEAR(w[2], 0.24, 1e-12);
  // ... and a share that then passes its cap is cut as well.
  double v2[] = {0.5, 6, 3.5};
  // Raw shares are 0.05, 0.6, 0.35. Cutting 0.6 to 0.4 frees 0.2, which lifts the others to 0.075
  // and 0.525; cutting the latter frees 0.125 for the first, giving 0.2.
  EXPECT_NEAR(distribute(w, v2, 3, 3, 0.4), 1.0, 1e-12);
  EXPECT_NEAR(w[0], 0.2, 1e-12);
  EXPECT_NEAR(w[1], 0.4, 1e-12);
  EXPECT_NEAR(w[2], 0.4, 1e-12);
  // Caps per element, and caps that cannot hold the whole: the sum is less.
  double caps[] = {0.1, 0.1, 0.9};
  // The 2 largest start at 0.625 and 0.375, and both are cut to 0.1, with no uncapped element left
  // to take the excess.
  EXPECT_NEAR(distribute(w, v1, 3, 2, caps), 0.2, 1e-12);
  EXPECT_NEAR(w[0], 0.1, 1e-12);
  EXPECT_NEAR(w[1], 0.1, 1e-12);
  EXPECT_EQ(w[2], 0.0) << "not among the 2 largest";

  EXPECT_EQ(distribute(w, v, 4, 0, 0.0), 0.0);
  // A single message also shows that the calls before this one reported nothing.
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: distribute0 invalid parameters");
}

}  // namespace
}  // namespace indicators_test
