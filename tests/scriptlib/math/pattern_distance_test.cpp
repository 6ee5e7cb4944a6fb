// frechet against the discrete Fréchet distance computed here as the
// smallest largest gap over every monotone coupling of the two curves
// (enumerated for small curves), with the curves scaled as the function
// states: pattern oldest first by its range, series newest first by the factor.
#include "scriptlib/math/pattern_distance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/scriptlib/math/math_fixture.h"

namespace math_test {
namespace {

using namespace scriptlib;

struct Point {
  double x, y;
};

// Pattern values (oldest first) as points: x from 0 to 1, y from its minimum
// (inverted: from its maximum, upside down) over max(range, 1).
std::vector<Point> patternCurve(const std::vector<double>& pattern, bool inverted) {
  const int n = static_cast<int>(pattern.size());
  const double lo = *std::min_element(pattern.begin(), pattern.end());
  const double hi = *std::max_element(pattern.begin(), pattern.end());
  const double range = std::max(hi - lo, 1.0);
  std::vector<Point> out;
  for (int i = 0; i < n; i++) {
    const double v = pattern[n - 1 - i];
    out.push_back({static_cast<double>(i) / (n - 1), (inverted ? hi - v : v - lo) / range});
  }
  return out;
}

// The newest m series values as points: x from 0 to 1, y from their minimum over |factor|.
std::vector<Point> seriesCurve(const std::vector<double>& series, int m, double factor) {
  const double lo = *std::min_element(series.begin(), series.begin() + m);
  std::vector<Point> out;
  for (int j = 0; j < m; j++) out.push_back({static_cast<double>(j) / (m - 1), (series[j] - lo) / std::fabs(factor)});
  return out;
}

// min over monotone couplings from (0, 0) to (n-1, m-1) of the largest gap.
double couplingDistance(const std::vector<Point>& a, const std::vector<Point>& b, int i, int j, double worst) {
  const double gap = std::hypot(a[i].x - b[j].x, a[i].y - b[j].y);
  worst = std::max(worst, gap);
  if (i == static_cast<int>(a.size()) - 1 && j == static_cast<int>(b.size()) - 1) return worst;
  double best = HUGE_VAL;
  if (i + 1 < static_cast<int>(a.size())) best = std::min(best, couplingDistance(a, b, i + 1, j, worst));
  if (j + 1 < static_cast<int>(b.size())) best = std::min(best, couplingDistance(a, b, i, j + 1, worst));
  if (i + 1 < static_cast<int>(a.size()) && j + 1 < static_cast<int>(b.size()))
    best = std::min(best, couplingDistance(a, b, i + 1, j + 1, worst));
  return best;
}

// The pattern with its terminator, as a script passes it.
std::vector<double> terminated(const std::vector<double>& pattern) {
  std::vector<double> p = pattern;
  p.push_back(0);
  return p;
}

class PatternDistanceTest : public MathTest {};

TEST_F(PatternDistanceTest, AgainstEveryCoupling) {
  Lcg r(21);
  struct Case {
    int patternLength, length;
    double factor;
  };
  for (const Case& c : {Case{4, 0, 2.0}, Case{5, 7, 3.5}, Case{6, 4, -1.5}, Case{3, 8, 0.7}, Case{7, 6, -4.0}}) {
    std::vector<double> pattern(c.patternLength);
    for (double& v : pattern) v = 1 + 5 * r.uniform();
    std::vector<double> series(12);
    for (double& v : series) v = 50 + 3 * r.symmetric();
    const int m = c.length ? c.length : c.patternLength;
    const double d = couplingDistance(patternCurve(pattern, c.factor < 0), seriesCurve(series, m, c.factor), 0, 0, 0);
    std::vector<double> p = terminated(pattern);
    EXPECT_NEAR(frechet(series.data(), c.length, c.factor, p.data()), 10 / d, 1e-9 * (10 / d))
        << c.patternLength << " " << c.length;
    EXPECT_EQ(p.back(), -1.0) << "the terminator is marked";
  }
}

TEST_F(PatternDistanceTest, SeriesFollowingThePatternExactly) {
  const std::vector<double> pattern = {2, 3, 6, 4, 5};  // range 4
  std::vector<double> series(pattern.rbegin(), pattern.rend());  // newest first
  for (double& v : series) v += 100;
  std::vector<double> p = terminated(pattern);
  EXPECT_EQ(frechet(series.data(), 0, 4.0, p.data()), 100.0);
  // Upside down it matches the mirrored series.
  for (double& v : series) v = 200 - v;
  EXPECT_EQ(frechet(series.data(), 5, -4.0, p.data()), 100.0);
}

TEST_F(PatternDistanceTest, PatternChangedInPlaceIsReadAgain) {
  std::vector<double> series = {5, 4, 3, 2, 1, 0};
  std::vector<double> p = terminated({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(frechet(series.data(), 0, 5.0, p.data()), 100.0);
  std::vector<double> pattern = {6, 5, 4, 3, 2, 1};
  std::copy(pattern.begin(), pattern.end(), p.begin());
  const double d = couplingDistance(patternCurve(pattern, false), seriesCurve(series, 6, 5.0), 0, 0, 0);
  EXPECT_NEAR(frechet(series.data(), 0, 5.0, p.data()), 10 / d, 1e-9);
}

TEST_F(PatternDistanceTest, BadInputAndTheSetUpCall) {
  std::vector<double> series(20, 1.0);
  std::vector<double> one = terminated({3});
  std::vector<double> p = terminated({1, 2, 3});
  EXPECT_EQ(frechet(series.data(), 5, 1.0, one.data()), -1.0);
  EXPECT_EQ(frechet(series.data(), 5, 0.0, p.data()), -1.0);
  EXPECT_EQ(frechet(series.data(), 5, 1.0, nullptr), -1.0);
  EXPECT_EQ(frechet(nullptr, 5, 1.0, p.data()), -1.0);

  // A length below 3 compares 3 values.
  std::vector<double> ramp = {3, 2, 1, 0, 7};
  const double d = couplingDistance(patternCurve({1, 2, 3}, false), seriesCurve(ramp, 3, 1.0), 0, 0, 0);
  EXPECT_NEAR(frechet(ramp.data(), 2, 1.0, p.data()), d == 0 ? 100 : 10 / d, 1e-9);

  g->RunState |= engine::kRunSetup;
  g->TimeFrame = 4;
  g->LookBack = 10;
  frechet(series.data(), 0, 1.0, terminated({1, 2, 3, 4, 5, 6, 7}).data());
  EXPECT_EQ(g->LookBack, 28) << "the pattern's length x TimeFrame";
}

}  // namespace
}  // namespace math_test
