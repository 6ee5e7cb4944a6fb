// The library's own averages against references computed here: the EMA by
// its recursion, the zero-lag gain search, Hull and KAMA2 from closed-form
// WMA and efficiency ratio, ALMA and Gauss from their kernels, Coral against
// TA-Lib's T3, and the FIR smoothers; with their edge cases.
#include "scriptlib/indicators/moving_averages.h"

#include <ta_libc.h>

#include <cmath>

#include "scriptlib/indicators/oscillators.h"
#include "scriptlib/indicators/talib_functions.h"
#include "tests/scriptlib/indicators/filter_reference.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

class AveragesTest : public FilterTest {
 protected:
  // The exponential average with factor a over x(b, k), started at x(kFirst, 0).
  static std::vector<double> ema(double a, const std::function<double(int, int)>& x) {
    // y(1) is the average one bar earlier, so the weights a and 1 - a add up to 1 and a constant
    // input keeps its level.
    return recurse(x(kFirst, 0), [&](int b, const Past& y) { return a * x(b, 0) + (1 - a) * y(1); });
  }
  std::function<double(int, int)> input() const {
    // The returned function holds this, so it may be used only while the fixture lives.
    return [this](int b, int k) { return in(b, k); };
  }
  // Linearly weighted average of n elements, the newest weighing n.
  static double wma(const std::function<double(int)>& x, int n) {
    double sum = 0;
    for (int k = 0; k < n; k++) sum += (n - k) * x(k);
    return sum / (n * (n + 1) / 2.0);
  }
  // Net move over n steps divided by the sum of the single moves, which reads n + 1 elements. A
  // flat stretch has a path of 0 and counts as 0 instead of 0 / 0.
  double efficiencyRatio(int b, int n) const {
    double path = 0;
    for (int i = 0; i < n; i++) path += std::fabs(in(b, i) - in(b, i + 1));
    return path > 0 ? std::fabs(in(b, 0) - in(b, n)) / path : 0.0;
  }
};

TEST_F(AveragesTest, AlphaEmaFollowsItsRecursion) {
  expectSame(run([](double* x) { return EMA(x, 0.2); }), ema(0.2, input()));
  EXPECT_EQ(g->TimePeriod, 0);
  // A factor of 1 gives the previous average the weight 0, so the result must equal the close
  // exactly.
  const auto same = run([](double* x) { return EMA(x, 1.0); });
  for (int b = kFirst; b <= kLast; b++) EXPECT_EQ(same[b - kFirst], bars.close[b]);
}

TEST_F(AveragesTest, AlphaAboveOneIsTheTaLibPeriod) {
  g->CurrentBar = 300;
  g->LookBack = 200;
  EXPECT_DOUBLE_EQ(EMA(close(300), 10.0), EMA(close(300), 10));
  // The fraction is cut off, not rounded: 10.9 counts as period 10.
  EXPECT_DOUBLE_EQ(EMA(close(300), 10.9), EMA(close(300), 10));
  EXPECT_EQ(g->TimePeriod, 10);
}

TEST_F(AveragesTest, ZeroLagSearchesTheBestGain) {
  const int n = 10;
  const double a = 2.0 / (n + 1);
  const auto e = ema(a, input());
  double leastError = 0;
  const auto want = recurse(in(kFirst, 0), [&](int b, const Past& y) {
    double best = 0, least = 1e6;
    // Gains run from -5.0 to 4.9 in steps of 0.1. For period 10, a is 2 / 11.
    for (int i = 0; i < 100; i++) {
      const double gain = -5.0 + i / 10.0;
      const double err = std::fabs(in(b, 0) - (a * (e[b] + gain * (in(b, 0) - y(1))) + (1 - a) * y(1)));
      // The strict comparison keeps the first of equally good gains, which is the lowest one.
      if (err < least) least = err, best = gain;
    }
    // Overwritten on each bar, so after the recursion it holds the error of the last bar, the one
    // that the global reports.
    leastError = least;
    return a * (e[b] + best * (in(b, 0) - y(1))) + (1 - a) * y(1);
  });
  expectSame(run([](double* x) { return ZMA(x, 10); }), want);
  EXPECT_NEAR(g->ZmaLeastError, leastError, 1e-12);
  EXPECT_DOUBLE_EQ(g->ZmaEma, e.back());
  EXPECT_EQ(g->TimePeriod, 10);
}

TEST_F(AveragesTest, ZeroLagWithPeriodOneIsTheInput) {
  // By the reference formula above, period 1 gives a = 2 / 2 = 1. The gain 0 (i = 50) then hits
  // the input with an error of 0.
  const auto got = run([](double* x) { return ZMA(x, 1); });
  for (int b = kFirst; b <= kLast; b++) EXPECT_DOUBLE_EQ(got[b - kFirst], bars.close[b]);
  EXPECT_EQ(g->TimePeriod, 1);
}

TEST_F(AveragesTest, HullAveragesTheRawDifference) {
  const int period = 9, s = 3, h = 5;  // int(sqrt(9) + 0.5), int(0.5 + 9 / 2.0)
  std::vector<double> raw;
  for (int b = kFirst; b <= kLast; b++) {
    const auto x = [&](int k) { return in(b, k); };
    raw.push_back(2 * wma(x, h) - wma(x, period));
  }
  std::vector<double> want;
  // Raw differences exist only from kFirst on, so an index before it is clamped to the first one:
  // at b = kFirst + 1, elements 1 and 2 both read raw[0].
  for (int b = kFirst; b <= kLast; b++)
    want.push_back(wma([&](int k) { return raw[std::max(b - k, kFirst) - kFirst]; }, s));
  expectSame(run([](double* x) { return HMA(x, 9); }), want);
  // The period left behind is that of the final smoothing, 3, not the 9 passed in.
  EXPECT_EQ(g->TimePeriod, s);
}

TEST_F(AveragesTest, Kama2AdaptsByTheEfficiencyRatio) {
  const double fast = 2.0 / 3, slow = 2.0 / 31;
  const auto want = recurse(in(kFirst, 0), [&](int b, const Past& y) {
    // The ratio blends the two factors before squaring: a flat stretch gives c = 2/31 and a
    // straight line c = 2/3, so c * c lies between about 0.004 and 0.444.
    const double c = slow + (fast - slow) * efficiencyRatio(b, 10);
    return c * c * (in(b, 0) - y(1)) + y(1);
  });
  expectSame(run([](double* x) { return KAMA2(x, 10, 2, 30); }), want);
}

TEST_F(AveragesTest, EfficiencyRatioOfLineAndFlat) {
  // Ratio 10 reads elements 0 to 10, so 12 elements are enough.
  double line[12], flat[12];
  for (int i = 0; i < 12; i++) line[i] = 2.0 - 0.1 * i, flat[i] = 1.5;
  EXPECT_DOUBLE_EQ(ER(line, 10), 1.0);
  EXPECT_EQ(ER(flat, 10), 0.0);
  EXPECT_EQ(g->TimePeriod, 10);
}

TEST_F(AveragesTest, AlmaWeighsAGaussianFromTheOldestBar) {
  g->CurrentBar = 100;
  const auto alma = [&](int n, int sigma, double offset) {
    // k counts from the oldest bar. For n = 9 and offset 0.85, m = floor(6.8) = 6, so the peak
    // falls on element 9 - 1 - 6 = 2.
    const double m = std::floor(offset * (n - 1));
    // An integer division: 9 / 6 gives a width of 1 and 20 / 3 gives 6.
    const double s = n / sigma;
    double sum = 0, weights = 0;
    for (int k = 0; k < n; k++) {
      const double w = std::exp(-(k - m) * (k - m) / (2 * s * s));
      sum += w * in(100, n - 1 - k);
      weights += w;
    }
    return sum / weights;
  };
  EXPECT_DOUBLE_EQ(ALMA(close(100), 9), alma(9, 6, 0.85));
  EXPECT_EQ(g->TimePeriod, 9);
  EXPECT_DOUBLE_EQ(ALMA(close(100), 20, 3, 0.5), alma(20, 3, 0.5));
  EXPECT_DOUBLE_EQ(ALMA(close(100), 1), ALMA(close(100), 2)) << "at least two bars";
  EXPECT_EQ(g->TimePeriod, 2);
}

TEST_F(AveragesTest, AlmaNarrowerThanOneBarIsTheBarAtTheOffset) {
  g->CurrentBar = 100;
  // Period 4 with sigma 6: width 4 / 6 = 0; m = floor(0.85 x 3) = 2, so all
  // weight falls on element 4 - 1 - 2 = 1.
  const double v = ALMA(close(100), 4);
  // With a width of 0 the plain kernel has 0 / 0 at its centre. The lambda of the test above would
  // give NaN here, so the expected bar is named directly.
  EXPECT_FALSE(std::isnan(v));
  EXPECT_EQ(v, in(100, 1));
}

TEST_F(AveragesTest, GaussKernel) {
  g->CurrentBar = 100;
  const auto kernel = [&](int period) {
    // Period 3 reads elements 0 to 2, but an even period reads one more than its number: period 4
    // has c = h = 2 and reads elements 0 to 4.
    const int c = period / 2, h = std::max(period, 3) / 2;
    const double sigma = (h + 1) * 0.25;
    double sum = 0;
    for (int k = -h; k <= h; k++)
      sum += std::exp(-k * k / (2 * sigma * sigma)) / (sigma * 2.5066283 * 0.9998) * in(100, c + k);
    return sum;
  };
  // Periods 1 and 2 don't use the kernel: they are the bar itself and the plain mean of two bars.
  EXPECT_EQ(Gauss(close(100), 1), in(100, 0));
  EXPECT_EQ(Gauss(close(100), 2), (in(100, 0) + in(100, 1)) / 2);
  for (int p : {3, 4, 7, 20}) EXPECT_DOUBLE_EQ(Gauss(close(100), p), kernel(p)) << "period " << p;
  // The weights sum to about 1, so a flat series keeps its level.
  double flat[30];
  std::fill(flat, flat + 30, 1.2);
  EXPECT_NEAR(Gauss(flat, 20), 1.2, 1e-3);
}

TEST_F(AveragesTest, GaussAsksForItsPeriodOnEveryBar) {
  g->CurrentBar = 100;
  Gauss(close(100), 60);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 046: Gauss LookBack exceeded by 10 bars (60)");
}

TEST_F(AveragesTest, CoralIsT3WithPeriod60) {
  g->LookBack = 399;
  g->CurrentBar = 399;
  const int lb = TA_T3_Lookback(60, 0.4);
  double want = 0;
  int begin = 0, count = 0;
  // Start and end index are both lb, and the input pointer is set so that index lb is bar 399.
  // TA-Lib therefore returns exactly one value, for the newest bar.
  ASSERT_EQ(TA_T3(lb, lb, bars.close.data() + 399 - lb, 60, 0.4, &begin, &count, &want), TA_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(Coral(close(399)), want);
}

TEST_F(AveragesTest, FirSmoothers) {
  // The last element is far larger than the rest and lies outside all three windows, so a filter
  // that read too far would miss its value clearly. FIR6 gives 49 / 12.
  double x[] = {6, 1, 3, 8, 2, 4, 100};
  EXPECT_DOUBLE_EQ(FIR3(x), (6 + 2 * 1 + 3) / 4.0);
  EXPECT_DOUBLE_EQ(FIR4(x), (6 + 2 * 1 + 2 * 3 + 8) / 6.0);
  EXPECT_DOUBLE_EQ(FIR6(x), (6 + 2 * 1 + 3 * 3 + 3 * 8 + 2 * 2 + 4) / 12.0);
}

}  // namespace
}  // namespace indicators_test
