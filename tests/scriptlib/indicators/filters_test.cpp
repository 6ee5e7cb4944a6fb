// The recursive filters against their difference equations, computed here
// from the closes of the fixture, with the start values and the edge cases
// that matter (start at the input or at 0, defaults, clamps, the alpha and
// period forms).
#include "scriptlib/indicators/filters.h"

#include <cmath>

#include "tests/scriptlib/indicators/filter_reference.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

// Runs each filter over the fixture's bars and compares it, bar by bar, with a recursion written
// out here. The reference helpers take their input as a function x(b, k), the value k bars before
// bar b, so the output of one stage can feed the next through seriesOf; the tests of Roof and UO
// chain them this way. The start value given to recurse matters as much as the coefficients,
// because it stands for the outputs before the first bar.
constexpr double kPi = 3.14159265358979323846;

class FiltersTest : public FilterTest {
 protected:
  // The reference of the two-pole low-pass over any input x(b, k).
  static std::vector<double> lowPass(int period, const std::function<double(int, int)>& x) {
    // A period of 10 gives a = 2/11, about 0.182.
    const double a = 2.0 / (period + 1);
    return recurse(x(kFirst, 0), [&](int b, const Past& y) {
      // The input weights add up to a * a and the feedback weights to 1 - a * a, so a constant
      // passes unchanged. That is why starting at the first input makes the first output equal to
      // it.
      return (a - a * a / 4) * x(b, 0) + a * a / 2 * x(b, 1) - (a - 0.75 * a * a) * x(b, 2) +
             2 * (1 - a) * y(1) - (1 - a) * (1 - a) * y(2);
    });
  }
  std::function<double(int, int)> input() const {
    // The function keeps the fixture pointer and must not outlive the test. Reads before the first
    // bar return the first close.
    return [this](int b, int k) { return in(b, k); };
  }
  // The two-pole high-pass with the 0.707 cutoff.
  std::vector<double> highPass2(int period) const {
    const double w = 0.707 * 2 * kPi / period;
    // For period 48, w is about 0.0925 and a about 0.0885.
    const double a = (std::sin(w) - 1) / std::cos(w) + 1;
    return recurse(0.0, [&](int b, const Past& y) {
      // The input weights 1, -2, 1 cancel a constant, so with a start of 0 the first output is 0.
      return (1 - a / 2) * (1 - a / 2) * (in(b, 0) - 2 * in(b, 1) + in(b, 2)) +
             2 * (1 - a) * y(1) - (1 - a) * (1 - a) * y(2);
    });
  }
  // The super smoother over an input x(b, k), started at x(kFirst, 0).
  static std::vector<double> smooth(int period, const std::function<double(int, int)>& x) {
    const double w = 0.707 * 2 * kPi / period;
    // c1 is what c2 and c3 leave of 1, so a constant input keeps its level.
    const double a = std::exp(-w), c2 = 2 * a * std::cos(w), c3 = -a * a, c1 = 1 - c2 - c3;
    return recurse(x(kFirst, 0), [&](int b, const Past& y) {
      return c1 * (x(b, 0) + x(b, 1)) / 2 + c2 * y(1) + c3 * y(2);
    });
  }
  // A series that a filter builds from per-bar values v: v at the bar, the
  // first value before it.
  static std::function<double(int, int)> seriesOf(const std::vector<double>& v) {
    // Holds v by reference, so the vector must outlive the returned function. Bar 1 with k = 3
    // would be bar -2 and reads the first value instead.
    return [&v](int b, int k) { return v[std::max(b - k, kFirst) - kFirst]; };
  }
  std::vector<double> bandPass(int period, double width, bool clamp) const {
    const double beta = std::cos(2 * kPi / period);
    double gamma = std::cos(width * 4 * kPi / period);
    // A gamma near 0 would make the reciprocal below huge; the clamp keeps it within about 33.3
    // either way. Exactly 0 goes to -0.03. Passing clamp = false gives the contrast for the clamp
    // test.
    if (clamp && std::fabs(gamma) < 0.03) gamma = gamma > 0 ? 0.03 : -0.03;
    gamma = 1 / gamma;
    // The reciprocal of a cosine is at least 1 in size, so the root is real. Period 20 and width
    // 0.5 give gamma 1.0515 and a about 0.727.
    const double a = gamma - std::sqrt(gamma * gamma - 1);
    return recurse(0.0, [&](int b, const Past& y) {
      return (1 - a) / 2 * (in(b, 0) - in(b, 2)) + beta * (1 + a) * y(1) - a * y(2);
    });
  }
  static std::vector<double> scaled(std::vector<double> v, double f) {
    for (double& d : v) d *= f;
    return v;
  }
  // Automatic gain control over x(b, k) with decay alpha.
  static std::vector<double> agc(double alpha, const std::function<double(int, int)>& x) {
    std::vector<double> gain;
    // Here the recursion carries the peak, not the output: the gains are collected on the side and
    // the returned peaks are dropped.
    recurse(x(kFirst, 0), [&](int b, const Past& peak) {
      const double p = std::max(std::fabs(x(b, 0)), alpha * peak(1));
      // The peak is 0 only while the input has been 0 throughout; the test avoids dividing 0 by 0.
      gain.push_back(p > 0 ? x(b, 0) / p : 0.0);
      return p;
    });
    return gain;
  }
};

TEST_F(FiltersTest, LowPassFollowsItsDifferenceEquation) {
  const auto got = run([](double* x) { return LowPass(x, 10); });
  expectSame(got, lowPass(10, input()));
  EXPECT_DOUBLE_EQ(got[0], bars.close[kFirst]) << "the first output is the first input";
  EXPECT_EQ(g->TimePeriod, 0);
}

TEST_F(FiltersTest, LowPassOfAConstantIsTheConstant) {
  const auto got = runBars(kFirst, kLast, [](int) { return LowPass(engine::series(1.25, 0), 7); });
  for (double v : got) EXPECT_NEAR(v, 1.25, 1e-12);
}

TEST_F(FiltersTest, LowPassStateFormMatchesTheSeriesForm) {
  // The caller owns the state. Starting from zeros, the first call must still begin at the input,
  // since the reference does; afterwards elements 3 and 4 hold the last two inputs, newest first.
  double state[5] = {};
  std::vector<double> got;
  for (int b = kFirst; b <= kLast; b++) got.push_back(LowPass(state, bars.close[b], 10));
  expectSame(got, lowPass(10, input()));
  EXPECT_EQ(state[3], bars.close[kLast]);
  EXPECT_EQ(state[4], bars.close[kLast - 1]);
}

TEST_F(FiltersTest, HighPassFiltersTheFir4SmoothedInput) {
  const auto got = run([](double* x) { return HighPass(x, 0); });
  // Period 0 selects 20, hence 2 / (20 + 1).
  const double a = 2.0 / 21;
  const auto fir4 = [&](int b, int k) {
    return (in(b, k) + 2 * in(b, k + 1) + 2 * in(b, k + 2) + in(b, k + 3)) / 6;
  };
  expectSame(got, recurse(0.0, [&](int b, const Past& y) {
    return (1 - a / 2) * (1 - a / 2) * (fir4(b, 0) - 2 * fir4(b, 1) + fir4(b, 2)) +
           2 * (1 - a) * y(1) - (1 - a) * (1 - a) * y(2);
  }));
  EXPECT_EQ(got[0], 0.0) << "starts from 0";
}

TEST_F(FiltersTest, HighPass1IsOnePole) {
  const auto got = run([](double* x) { return HighPass1(x, 0); });
  // Period 0 means 20 here too, but the angle lacks the 0.707 factor of the two-pole form; a is
  // about 0.273.
  const double w = 2 * kPi / 20;
  const double a = (std::sin(w) - 1) / std::cos(w) + 1;
  expectSame(got, recurse(0.0, [&](int b, const Past& y) {
    return (1 - a / 2) * (in(b, 0) - in(b, 1)) + (1 - a) * y(1);
  }));
}

TEST_F(FiltersTest, HighPass2AndDecycle) {
  // Period 0 means 48. Decycle is then the input less its high-pass, which keeps the slow part.
  expectSame(run([](double* x) { return HighPass2(x, 0); }), highPass2(48));
  const auto hp = highPass2(30);
  std::vector<double> decycled;
  for (int b = kFirst; b <= kLast; b++) decycled.push_back(in(b, 0) - hp[b - kFirst]);
  expectSame(run([](double* x) { return Decycle(x, 30); }), decycled);
}

TEST_F(FiltersTest, SmoothAndButterworthStartAtTheInput) {
  expectSame(run([](double* x) { return Smooth(x, 0); }), smooth(10, input()));
  // Period 0 means 8 for Butterworth and 10 for Smooth. k1 completes the weights to 1, so the
  // start at the input holds.
  const double a = std::exp(-kPi / 8), b1 = 2 * a * std::cos(1.738 * kPi / 8), c = a * a;
  const double k2 = b1 + c, k3 = -(b1 * c + c), k4 = c * c, k1 = 1 - k2 - k3 - k4;
  const auto got = run([](double* x) { return Butterworth(x, 0); });
  expectSame(got, recurse(in(kFirst, 0), [&](int b, const Past& y) {
    return k1 * in(b, 0) + k2 * y(1) + k3 * y(2) + k4 * y(3);
  }));
  EXPECT_DOUBLE_EQ(got[0], bars.close[kFirst]);
}

TEST_F(FiltersTest, BandPassScalesByWidth) {
  // The output is scaled by 0.2 / width, a factor of 0.4 here and 2 at the default width.
  expectSame(run([](double* x) { return BandPass(x, 20, 0.5); }),
             scaled(bandPass(20, 0.5, true), 0.2 / 0.5));
  // Width 0 means 0.1.
  expectSame(run([](double* x) { return BandPass(x, 0, 0); }),
             scaled(bandPass(20, 0.1, true), 0.2 / 0.1));
}

TEST_F(FiltersTest, BandPassClampsANearZeroGamma) {
  // cos(width x 4 pi / 20) = sin(0.01): below 0.03, so it becomes 0.03.
  const double width = (kPi / 2 - 0.01) * 20 / (4 * kPi);
  const auto got = run([width](double* x) { return BandPass(x, 20, width); });
  expectSame(got, scaled(bandPass(20, width, true), 0.2 / width));
  // Without this contrast the test could not show that the clamp changes the result.
  const auto unclamped = scaled(bandPass(20, width, false), 0.2 / width);
  EXPECT_GT(std::fabs(got[kLast - kFirst] - unclamped[kLast - kFirst]), 1e-6);
}

TEST_F(FiltersTest, RoofSmoothsTheHighPass) {
  const auto hp = highPass2(48);
  // The high-pass starts at 0, so the smoother does as well.
  expectSame(run([](double* x) { return Roof(x, 10, 48); }), smooth(10, seriesOf(hp)));
  EXPECT_EQ(g->TimePeriod, 0);
}

TEST_F(FiltersTest, UniversalOscillatorChainsItsStages) {
  // The first difference is 0 because earlier bars repeat the first close, so the chain starts at
  // 0 and the gain control returns 0 there.
  std::vector<double> half;
  for (int b = kFirst; b <= kLast; b++) half.push_back((in(b, 0) - in(b, 2)) / 2);
  const auto smoothed = smooth(12, seriesOf(half));
  expectSame(run([](double* x) { return UO(x, 12); }), agc(0.991, seriesOf(smoothed)));
}

TEST_F(FiltersTest, AgcDividesByTheDecayingPeak) {
  // Up to 1 the parameter is the decay itself. A period is truncated first, so 5.7 counts as 5 and
  // gives about 0.933; 0 selects 0.991.
  expectSame(run([](double* x) { return AGC(x, 0.95); }), agc(0.95, input()));
  // Above 1 the alpha is a period: 0.841^(2/5).
  expectSame(run([](double* x) { return AGC(x, 5.7); }), agc(std::pow(0.841, 2.0 / 5), input()));
  expectSame(run([](double* x) { return AGC(x, 0); }), agc(0.991, input()));
}

TEST_F(FiltersTest, AgcOfZeroIsZero) {
  for (double v : runBars(kFirst, kLast, [](int) { return AGC(engine::series(0, 0), 0.9); }))
    EXPECT_EQ(v, 0.0);
}

TEST_F(FiltersTest, LaguerreFourElements) {
  for (double alpha : {0.8, 4.0}) {
    // An alpha of 4 is a period and becomes 2/5 = 0.4; 0.8 is used as it is.
    const double a = alpha > 1 ? 2.0 / (static_cast<int>(alpha) + 1) : alpha;
    const double d = 1 - a;
    // All four elements start at the first input, and the output weights 1, 2, 2, 1 over 6 then
    // return that input on the first bar.
    double l0 = in(kFirst, 0), l1 = l0, l2 = l0, l3 = l0;
    std::vector<double> want;
    for (int b = kFirst; b <= kLast; b++) {
      // Each element needs the previous bar's values and the new value of the element before it,
      // so the old ones are saved first and the updates run from l0 to l3.
      const double p0 = l0, p1 = l1, p2 = l2, p3 = l3;
      l0 = a * in(b, 0) + d * p0;
      l1 = p0 - d * l0 + d * p1;
      l2 = p1 - d * l1 + d * p2;
      l3 = p2 - d * l2 + d * p3;
      want.push_back((l0 + 2 * l1 + 2 * l2 + l3) / 6);
    }
    expectSame(run([alpha](double* x) { return Laguerre(x, alpha); }), want);
  }
}

}  // namespace
}  // namespace indicators_test
