// polyfit against the weighted normal equations (X'WX) c = X'Wy solved here
// in long double, the fit quality against its correlation formula, polynom,
// and predict on curves whose zero crossings are known.
#include "scriptlib/math/polynomial_fit.h"

#include <cmath>
#include <vector>

#include "tests/scriptlib/math/math_fixture.h"

namespace math_test {
namespace {

using namespace scriptlib;

double weight(int i, int n, double f) { return 2 * ((f - 1) * (n - i) / n + 1) / (1 + f); }

// The weighted normal equations of the fit of the given order to y[0..n-1],
// by Gauss-Jordan elimination with partial pivoting in long double.
std::vector<double> normalEquations(const std::vector<double>& y, int n, int order, double f) {
  const int k = order + 1;
  std::vector<std::vector<long double>> a(k, std::vector<long double>(k + 1, 0));
  for (int i = 0; i < n; i++) {
    const long double w = weight(i, n, f);
    for (int r = 0; r < k; r++) {
      for (int c = 0; c < k; c++) a[r][c] += w * std::pow(static_cast<long double>(i), r + c);
      a[r][k] += w * std::pow(static_cast<long double>(i), r) * y[i];
    }
  }
  for (int col = 0; col < k; col++) {
    int p = col;
    for (int r = col + 1; r < k; r++)
      if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
    std::swap(a[p], a[col]);
    for (int r = 0; r < k; r++) {
      if (r == col) continue;
      const long double m = a[r][col] / a[col][col];
      for (int c = col; c <= k; c++) a[r][c] -= m * a[col][c];
    }
  }
  std::vector<double> c(k);
  for (int r = 0; r < k; r++) c[r] = static_cast<double>(a[r][k] / a[r][r]);
  return c;
}

double value(const std::vector<double>& c, double x) {
  double s = 0;
  for (size_t i = c.size(); i-- > 0;) s = s * x + c[i];
  return s;
}

// The quality: correlation of w y with w p, means over the weight sum.
double quality(const std::vector<double>& y, int n, const std::vector<double>& c, double f) {
  double sw = 0, sa = 0, sp = 0;
  for (int i = 0; i < n; i++) sw += weight(i, n, f), sa += weight(i, n, f) * y[i], sp += weight(i, n, f) * value(c, i);
  double sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < n; i++) {
    const double a = weight(i, n, f) * y[i] - sa / sw, p = weight(i, n, f) * value(c, i) - sp / sw;
    sxy += a * p, sxx += a * a, syy += p * p;
  }
  return sxy / std::sqrt(sxx * syy);
}

std::vector<double> noisyCurve(int n, uint64_t seed) {
  Lcg r(seed);
  std::vector<double> y(n);
  for (int i = 0; i < n; i++) y[i] = 1.3 + 0.02 * i - 0.0004 * i * i + std::sin(i / 5.0) * 0.05 + 0.03 * r.symmetric();
  return y;
}

class PolynomialFitTest : public MathTest {};

TEST_F(PolynomialFitTest, CoefficientsSolveTheNormalEquations) {
  struct Case {
    int n, order;
    double factor;
  };
  for (const Case& c : {Case{20, 1, 1}, Case{30, 2, 3}, Case{50, 3, 0.5}, Case{12, 5, 2}, Case{60, 4, 0}, Case{7, 6, 1}}) {
    std::vector<double> y = noisyCurve(c.n, c.n);
    const double f = c.factor == 0 ? 1 : c.factor;
    const std::vector<double> want = normalEquations(y, c.n, c.order, f);
    double got[8];
    std::fill(got, got + 8, 99.0);
    const double q = polyfit(got, y.data(), c.n, c.order, c.factor);
    for (int i = 0; i < c.n; i++)
      EXPECT_NEAR(value(std::vector<double>(got, got + c.order + 1), i), value(want, i), 1e-9) << c.n << " " << i;
    for (int j = 0; j <= c.order; j++)
      EXPECT_NEAR(got[j], want[j], 1e-7 * std::max(1.0, std::fabs(want[j]))) << c.n << " c" << j;
    for (int j = c.order + 1; j < 8; j++) EXPECT_EQ(got[j], 99.0) << "only order + 1 values are written";
    EXPECT_NEAR(q, quality(y, c.n, want, f), 1e-6) << c.n;  // kept as a float
    EXPECT_NEAR(polynom(nullptr, 0), got[0], 1e-12);
    EXPECT_NEAR(polynom(nullptr, 2.5), value(want, 2.5), 1e-8);
  }
}

TEST_F(PolynomialFitTest, ExactPolynomialOfTheHighestOrder) {
  const std::vector<double> c = {2, -0.5, 3e-2, -4e-4, 5e-6, -3e-8, 1e-10, -2e-13};
  std::vector<double> y(400);
  for (int i = 0; i < 400; i++) y[i] = value(c, i);
  double got[8];
  g->LookBack = 400;
  EXPECT_NEAR(polyfit(got, y.data(), 400, 9, 1.5), 1.0, 1e-7);  // order 9 fits order 7
  for (int j = 0; j < 8; j++) EXPECT_NEAR(got[j], c[j], 1e-7 * std::fabs(c[j])) << j;
}

TEST_F(PolynomialFitTest, PointsLimitedByLookBack) {
  std::vector<double> y = noisyCurve(100, 9);
  g->LookBack = 40;
  double a[8], b[8];
  const double qa = polyfit(a, y.data(), 100, 2, 2);
  const double qb = polyfit(b, y.data(), 40, 2, 2);
  EXPECT_EQ(qa, qb);
  EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(b, b + 3));
}

TEST_F(PolynomialFitTest, FailuresAndTheSetUpCall) {
  std::vector<double> y = noisyCurve(10, 4);
  EXPECT_EQ(polyfit(nullptr, y.data(), 3, 5, 1), -1.0);  // 3 points for 6 coefficients
  EXPECT_EQ(polynom(nullptr, 4), 0.0) << "a failed fit leaves no curve";
  EXPECT_EQ(polyfit(nullptr, y.data(), 10, 2, -1), -1.0);
  std::vector<double> flat(10, 5.0);
  EXPECT_EQ(polyfit(nullptr, flat.data(), 10, 1, 1), 0.0) << "no spread: quality not finite";
  EXPECT_NEAR(polynom(nullptr, 3), 5.0, 1e-12);

  g->RunState |= engine::kRunSetup;
  g->LookBack = 80;
  EXPECT_EQ(polyfit(nullptr, y.data(), 150, 1, 1), 0.0);
  EXPECT_EQ(g->LookBack, 150);
  EXPECT_EQ(polynom(nullptr, 3), 0.0);
}

TEST_F(PolynomialFitTest, PolynomOfGivenCoefficients) {
  double c[8] = {1, -2, 0.5, 0, 0, 0, 0, 0};
  EXPECT_EQ(polynom(c, 3), 1 - 6 + 4.5);
  double high[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(polynom(high, 2), 128.0);
}

// Newest first: y[i] is the curve at offset i; future offsets are negative.
std::vector<double> sampled(int n, double (*p)(double)) {
  std::vector<double> y(n);
  for (int i = 0; i < n; i++) y[i] = p(i);
  return y;
}

TEST_F(PolynomialFitTest, PredictFindsTheZeroCrossing) {
  // A line rising towards the present: p(x) = -2.2 - 0.5 x is -0.2 at -4 and 0.3 at -5.
  std::vector<double> line = sampled(30, [](double x) { return -2.2 - 0.5 * x; });
  EXPECT_EQ(predict(0, line.data(), 30, 0.4), -4);
  EXPECT_NEAR(g->rMomentum, 0.5, 1e-9);
  EXPECT_EQ(predict(0, line.data(), 30, 0.6), -30) << "steps smaller than the limit";
  EXPECT_EQ(predict(0, line.data(), 3, 0.4), -3) << "crossing beyond n bars";
  // The slope of a parabola: p(x) = -x^2 - 3x has p'(x) = -2x - 3, -1 at -1 and 1 at -2.
  std::vector<double> parabola = sampled(30, [](double x) { return -x * x - 3 * x; });
  EXPECT_EQ(predict(0x400000 | 0x100000, parabola.data(), 30, 1.5), -1);
  EXPECT_EQ(predict(0x400000 | 0x100000, parabola.data(), 30, 2.5), -30);
  // Swapped, X = p'(i) and Y = p'(i - 1): the mirrored parabola's slope 2x + 3 is 1 at -1, -1 at -2.
  std::vector<double> mirrored = sampled(30, [](double x) { return x * x + 3 * x; });
  EXPECT_EQ(predict(0x800000 | 0x100000, mirrored.data(), 30, 1.5), -1);
  EXPECT_EQ(predict(0x400000 | 0x100000, mirrored.data(), 30, 1.5), -30);
  // A parabola itself (order 2): -x^2 - 3x - 1 is -1 now and 1 a bar ahead.
  std::vector<double> lower = sampled(30, [](double x) { return -x * x - 3 * x - 1; });
  EXPECT_EQ(predict(0x100000, lower.data(), 30, 1.5), 0);
  EXPECT_NEAR(g->rMomentum, 2.0, 1e-9);

  // Differences y[i + 1] - y[i] of -0.25 x^2 - x: -1.25 - 0.5 x, -0.25 at -2 and 0.25 at -3.
  std::vector<double> curve = sampled(30, [](double x) { return -0.25 * x * x - x; });
  EXPECT_EQ(predict(0x400000, curve.data(), 30, 0.45), -2);
  EXPECT_NEAR(g->rMomentum, 0.5, 1e-9);
  // A line's differences are constant: no fit quality.
  EXPECT_EQ(predict(0x800000, line.data(), 30, 0.1), -30);

  std::vector<double> flat(30, 1.0);
  EXPECT_EQ(predict(0, flat.data(), 30, 0.1), -30) << "quality 0";
  g->RunState |= engine::kRunSetup;
  EXPECT_EQ(predict(0, line.data(), 30, 0.4), -30);
}

}  // namespace
}  // namespace math_test
