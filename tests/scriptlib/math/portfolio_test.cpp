// The efficient frontier by its optimality conditions: every turning point
// and every point between them is a feasible portfolio (weights sum to 1,
// within 0 and the caps), and no random feasible portfolio reaches the same
// return with a smaller variance, or a higher return with no more variance.
// Where all weights are inside their bounds the frontier is checked against
// the closed form of the minimum variance for a return; the degenerate inputs
// against their stated results.
#include "scriptlib/math/portfolio.h"

#include <cmath>
#include <algorithm>
#include <numeric>
#include <vector>

#include "tests/scriptlib/math/math_fixture.h"

namespace math_test {
namespace {

using namespace scriptlib;

constexpr double kAnnual = 252;

struct Market {
  int n;
  std::vector<double> cov;  // daily, n x n row-major
  std::vector<double> mean;
};

// A random positive definite covariance (B B' + diagonal) and random means.
Market randomMarket(int n, uint64_t seed) {
  Lcg r(seed);
  Market m{n, std::vector<double>(n * n), std::vector<double>(n)};
  std::vector<double> b(n * n);
  for (double& x : b) x = 0.01 * r.symmetric();
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = i == j ? 2e-5 * (1 + r.uniform()) : 0.0;
      for (int k = 0; k < n; k++) s += b[i * n + k] * b[j * n + k];
      m.cov[i * n + j] = s;
    }
  for (double& x : m.mean) x = 0.001 * (0.2 + r.uniform());
  return m;
}

double annualVariance(const Market& m, const double* w) {
  double v = 0;
  for (int i = 0; i < m.n; i++)
    for (int j = 0; j < m.n; j++) v += w[i] * m.cov[i * m.n + j] * w[j];
  return kAnnual * v;
}

double meanReturn(const Market& m, const double* w) {
  double r = 0;
  for (int i = 0; i < m.n; i++) r += w[i] * m.mean[i];
  return r;
}

// A feasible portfolio: weights summing to 1 within the caps.
void expectFeasible(const double* w, int n, const std::vector<double>& caps, const char* what) {
  double sum = 0;
  for (int i = 0; i < n; i++) {
    sum += w[i];
    EXPECT_GE(w[i], -1e-12) << what << " asset " << i;
    if (!caps.empty()) EXPECT_LE(w[i], caps[i] + 1e-12) << what << " asset " << i;
  }
  EXPECT_NEAR(sum, 1.0, 1e-12) << what;
}

// Random feasible portfolios: the vertices and the equal mix where the caps
// allow them, and random points of the simplex (without the assets capped at
// 0) whose weights above a cap are cut and given to the others in proportion
// to the room they have left.
std::vector<std::vector<double>> randomPortfolios(int n, const std::vector<double>& caps, int count) {
  Lcg r(77);
  std::vector<std::vector<double>> out;
  auto within = [&](const std::vector<double>& w) {
    for (int i = 0; i < n; i++)
      if (!caps.empty() && w[i] > caps[i]) return false;
    return true;
  };
  for (int i = 0; i < n; i++) {
    std::vector<double> vertex(n, 0.0);
    vertex[i] = 1;
    if (within(vertex)) out.push_back(vertex);
  }
  if (within(std::vector<double>(n, 1.0 / n))) out.push_back(std::vector<double>(n, 1.0 / n));
  while (static_cast<int>(out.size()) < count) {
    std::vector<double> w(n);
    const double sharpen = 1 + 3 * r.uniform();  // from spread out to concentrated
    for (int i = 0; i < n; i++)
      w[i] = !caps.empty() && caps[i] <= 0 ? 0.0 : std::pow(-std::log(1 - r.uniform()), sharpen);
    const double s = std::accumulate(w.begin(), w.end(), 0.0);
    for (double& x : w) x /= s;
    if (!caps.empty()) {
      double excess = 0, room = 0;
      for (int i = 0; i < n; i++) {
        excess += std::fmax(0.0, w[i] - caps[i]);
        w[i] = std::fmin(w[i], caps[i]);
        room += caps[i] - w[i];
      }
      for (int i = 0; i < n && excess > 0; i++) w[i] += excess * (caps[i] - w[i]) / room;
    }
    out.push_back(w);
  }
  return out;
}

class PortfolioTest : public MathTest {
 protected:
  // The frontier of a market with caps (empty: none), checked point by point
  // and against random portfolios.
  void checkFrontier(const Market& m, std::vector<double> caps, int leastPoints = 2, int trials = 3000) {
    const int n = m.n;
    std::vector<double> cov = m.cov, mean = m.mean;
    const double result = markowitz(cov.data(), mean.data(), n, caps.empty() ? nullptr : caps.data());
    const int points = markowitzPoints();
    ASSERT_GE(points, leastPoints);
    double best = -HUGE_VAL, rMin = HUGE_VAL, rMax = -HUGE_VAL, bestVariance = 0;
    for (int p = 0; p < points; p++) {
      double r, v;
      const double* w = markowitzPoint(p, &r, &v);
      expectFeasible(w, n, caps, "turning point");
      EXPECT_NEAR(r, meanReturn(m, w), 1e-15);
      EXPECT_NEAR(v, annualVariance(m, w), 1e-12);
      if (p > 0) {
        double rPrev, vPrev;
        markowitzPoint(p - 1, &rPrev, &vPrev);
        EXPECT_LE(r, rPrev + 1e-15) << "returns fall along the frontier";
        EXPECT_LE(v, vPrev + 1e-15) << "and so do variances";
      }
      if (r / std::sqrt(v) > best) best = r / std::sqrt(v), bestVariance = v;
      rMin = std::fmin(rMin, r);
      rMax = std::fmax(rMax, r);
    }
    EXPECT_EQ(result, points > 1 ? bestVariance : 0.0) << "the variance of the best-ratio turning point";

    std::vector<double> w(n);
    for (const auto& trial : randomPortfolios(n, caps, trials)) {
      const double r = meanReturn(m, trial.data()), v = annualVariance(m, trial.data());
      double vMin, vMax;
      markowitzPoint(points - 1, nullptr, &vMin);
      markowitzPoint(0, nullptr, &vMax);
      EXPECT_LE(r, rMax * (1 + 1e-12)) << "more return than the first turning point";
      EXPECT_GE(v, vMin * (1 - 1e-9)) << "less variance than the last turning point";
      if (r > rMin && r < rMax) {
        const double fv = markowitzVariance(w.data(), r);
        expectFeasible(w.data(), n, caps, "frontier point");
        EXPECT_NEAR(meanReturn(m, w.data()), r, 1e-15);
        EXPECT_NEAR(annualVariance(m, w.data()), fv, 1e-12);
        EXPECT_LE(fv, v * (1 + 1e-9)) << "a feasible portfolio with less variance at return " << r;
      }
      if (v > vMin && v < vMax) {
        const double fr = markowitzReturn(w.data(), v);
        expectFeasible(w.data(), n, caps, "frontier point");
        EXPECT_NEAR(annualVariance(m, w.data()), v, 1e-9 * v);
        EXPECT_NEAR(meanReturn(m, w.data()), fr, 1e-15);
        EXPECT_GE(fr, r * (1 - 1e-9)) << "a feasible portfolio with more return at variance " << v;
      }
    }
    EXPECT_TRUE(texts().empty());
  }
};

TEST_F(PortfolioTest, FrontierWithoutCaps) {
  for (uint64_t seed : {1u, 2u, 3u}) checkFrontier(randomMarket(6, seed), {});
}

TEST_F(PortfolioTest, FrontierWithCaps) {
  checkFrontier(randomMarket(6, 4), std::vector<double>(6, 0.3));
  checkFrontier(randomMarket(5, 5), {0.5, 0.25, 0.6, 0.4, 0.3});
  // The second form: one cap for all.
  Market m = randomMarket(5, 6);
  const double one = markowitz(m.cov.data(), m.mean.data(), 5, 0.3);
  std::vector<double> caps(5, 0.3);
  EXPECT_EQ(markowitz(m.cov.data(), m.mean.data(), 5, caps.data()), one);
  EXPECT_GT(one, 0);
}

// Three assets whose frontier keeps every weight inside: the minimum
// variance for a return r is (A r^2 - 2 B r + C) / (A C - B^2) with
// A = 1'S^-1 1, B = 1'S^-1 mu, C = mu'S^-1 mu, and the minimum-variance
// portfolio is S^-1 1 / A.
TEST_F(PortfolioTest, InteriorFrontierMatchesTheClosedForm) {
  std::vector<double> cov = {0.0004, 0.0001, 0.00005, 0.0001, 0.0003, 0.00002, 0.00005, 0.00002, 0.0005};
  std::vector<double> mean = {0.0006, 0.0005, 0.0008};
  double s[3][3];
  for (int i = 0; i < 9; i++) s[i / 3][i % 3] = kAnnual * cov[i];
  auto cof = [&](int r, int c) {
    const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2, c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
    const double minor = s[r0][c0] * s[r1][c1] - s[r0][c1] * s[r1][c0];
    return (r + c) % 2 ? -minor : minor;
  };
  const double det = s[0][0] * cof(0, 0) + s[0][1] * cof(0, 1) + s[0][2] * cof(0, 2);
  double inv[3][3];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) inv[r][c] = cof(c, r) / det;
  double a = 0, b = 0, c = 0, mvp[3] = {};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      a += inv[i][j];
      b += inv[i][j] * mean[j];
      c += mean[i] * inv[i][j] * mean[j];
      mvp[i] += inv[i][j];
    }
  for (double& x : mvp) x /= a;

  ASSERT_GT(markowitz(cov.data(), mean.data(), 3, nullptr), 0);
  std::vector<double> w(3);
  const double vMvp = markowitzReturn(w.data(), 0.0);  // below the frontier: its minimum
  for (int i = 0; i < 3; i++) EXPECT_NEAR(w[i], mvp[i], 1e-12);
  EXPECT_NEAR(markowitzVariance(w.data(), -1.0), 1 / a, 1e-15);
  (void)vMvp;

  // Returns near the minimum-variance return keep all three weights inside.
  const double rMvp = b / a;
  for (double r : {rMvp + 0.00001, rMvp + 0.00003, rMvp + 0.00005}) {
    const double v = markowitzVariance(w.data(), r);
    ASSERT_GT(w[0], 0);
    ASSERT_GT(w[1], 0);
    ASSERT_GT(w[2], 0);
    EXPECT_NEAR(v, (a * r * r - 2 * b * r + c) / (a * c - b * b), 1e-12) << r;
  }
}

TEST_F(PortfolioTest, EqualWeightsWithoutData) {
  std::vector<double> mean = {0.1, 0.2};
  std::vector<double> w(2, -1);
  EXPECT_EQ(markowitz(nullptr, mean.data(), 2, nullptr), 1.0);
  markowitzReturn(w.data(), 0.5);
  EXPECT_EQ(w, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(markowitzPoints(), 1);

  // Lowered to the caps, then renormalised.
  std::vector<double> caps = {0.1, 1, 1, 1};
  std::vector<double> w4(4);
  EXPECT_EQ(markowitz(nullptr, nullptr, 4, caps.data()), 1.0);
  markowitzVariance(w4.data(), 0);
  EXPECT_NEAR(w4[0], 0.1 / 0.85, 1e-15);
  EXPECT_NEAR(w4[3], 0.25 / 0.85, 1e-15);
}

TEST_F(PortfolioTest, CapsRaisedToAnEqualShare) {
  Market m = randomMarket(4, 8);
  markowitz(m.cov.data(), m.mean.data(), 4, 0.2);  // 0.2 x 4 < 1: each cap becomes 0.25
  std::vector<double> w(4);
  markowitzReturn(w.data(), 1.0);
  EXPECT_EQ(w, std::vector<double>(4, 0.25));
  markowitzVariance(w.data(), 0.0);
  EXPECT_EQ(w, std::vector<double>(4, 0.25));
}

TEST_F(PortfolioTest, AssetWithCapZeroIsLeftOut) {
  Market m = randomMarket(5, 9);
  // Make asset 1 the most attractive one, so that leaving it out matters.
  m.mean[1] = 0.01;
  m.cov[1 * 5 + 1] /= 10;
  std::vector<double> caps = {1, 0, 1, 1, 1};
  ASSERT_GT(markowitz(m.cov.data(), m.mean.data(), 5, caps.data()), 0);
  for (int p = 0; p < markowitzPoints(); p++) EXPECT_EQ(markowitzPoint(p, nullptr, nullptr)[1], 0.0) << p;
  checkFrontier(m, {1, 0, 1, 1, 1});
}

// Markets of 3 to 15 assets, some with caps (a few at 0), some with two or
// all means tied (the return then leaves shares open that the variance must
// decide), some with two identical assets.
TEST_F(PortfolioTest, RandomMarkets) {
  Lcg r(999);
  int frontiers = 0;
  for (uint64_t seed = 100; seed < 130; seed++) {
    const int n = 3 + static_cast<int>(r.uniform() * 13);
    Market m = randomMarket(n, seed);
    if (seed % 5 == 0) m.mean[1] = m.mean[0];
    if (seed % 7 == 0) std::fill(m.mean.begin(), m.mean.end(), 0.0005);
    if (seed % 11 == 0)
      for (int j = 0; j < n; j++) m.cov[1 * n + j] = m.cov[j * n + 1] = j == 1 ? m.cov[0] : m.cov[j];
    std::vector<double> caps;
    if (seed % 2) {
      caps.resize(n);
      for (double& c : caps) c = r.uniform() < 0.1 ? 0.0 : 0.05 + 0.4 * r.uniform();
      if (std::accumulate(caps.begin(), caps.end(), 0.0) < 1.05) continue;
    }
    SCOPED_TRACE(seed);
    checkFrontier(m, caps, 1, 500);
    frontiers += markowitzPoints() > 1;
  }
  EXPECT_GT(frontiers, 10);
}

// With all means alike the frontier is one point: the minimum-variance
// portfolio S^-1 1 / 1'S^-1 1 where that keeps every weight inside.
TEST_F(PortfolioTest, TiedMeansGiveTheMinimumVariancePortfolio) {
  std::vector<double> cov = {0.0004, 0.0001, 0.00005, 0.0001, 0.0003, 0.00002, 0.00005, 0.00002, 0.0005};
  std::vector<double> mean(3, 0.0005);
  // S^-1 1 by Cramer's rule on S w = 1.
  auto det3 = [](const double* a) {
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  };
  const double d = det3(cov.data());
  double want[3], sum = 0;
  for (int c = 0; c < 3; c++) {
    std::vector<double> a = cov;
    for (int r = 0; r < 3; r++) a[r * 3 + c] = 1;
    want[c] = det3(a.data()) / d;
    sum += want[c];
  }
  EXPECT_EQ(markowitz(cov.data(), mean.data(), 3, nullptr), 0.0) << "one point is no frontier";
  ASSERT_EQ(markowitzPoints(), 1);
  std::vector<double> w(3);
  markowitzReturn(w.data(), 1.0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(w[i], want[i] / sum, 1e-12) << i;
}

TEST_F(PortfolioTest, NoFrontier) {
  Market m = randomMarket(4, 10);
  std::vector<double> w(4, -1);
  EXPECT_EQ(markowitz(m.cov.data(), m.mean.data(), 0, nullptr), 0.0);
  EXPECT_EQ(markowitzReturn(w.data(), 0.1), 0.0);
  EXPECT_EQ(markowitz(m.cov.data(), m.mean.data(), 2, nullptr), 0.0);  // too few assets
  EXPECT_EQ(markowitzVariance(w.data(), 0.1), 0.0);
  std::vector<double> caps = {0.2, 0.2, 0.2, 0.2};  // the caps leave part of the budget
  EXPECT_EQ(markowitz(m.cov.data(), m.mean.data(), 4, caps.data()), 0.0);
  EXPECT_EQ(markowitzReturn(w.data(), 0.1), 0.0);
  EXPECT_EQ(w, std::vector<double>(4, -1));
  EXPECT_TRUE(texts().empty());
}

TEST_F(PortfolioTest, MemoryRefusedIsReported) {
  double one = 1;
  EXPECT_EQ(markowitz(&one, &one, 20000, nullptr), 0.0);  // a 3.2 GB covariance matrix
  EXPECT_EQ(texts(), std::vector<std::string>{"\nVecMat error: out of memory"});
  EXPECT_EQ(markowitzPoints(), 0);
  std::vector<double> w(3, -1);
  EXPECT_EQ(markowitzReturn(w.data(), 0.1), 0.0);
}

}  // namespace
}  // namespace math_test
