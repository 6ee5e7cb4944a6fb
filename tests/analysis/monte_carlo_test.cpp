// Monte Carlo drawdown analysis: quantiles against a re-computation from the
// definition (the engine's LCG seeded with 12345, swap shuffles, drawdown of
// each resampled curve, sorted), bounds that every permutation must respect,
// and the generator hand-over to the script.
#include "analysis/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/random15.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

// The generator from its definition: multiplier 214013, increment 2531011, bits 16..30.
struct Lcg {
  uint32_t state;
  int next() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
};

// Sorted drawdowns of `runs` resampled curves, computed from the definition.
std::vector<float> referenceDrawdowns(const std::vector<double>& e, int start, int end, int runs) {
  const int n = end - start;
  std::vector<float> a(n);
  a[0] = start > 0 ? float(e[start] - e[start - 1]) : 0.0f;
  for (int i = 1; i < n; i++) a[i] = float(e[start + i] - e[start + i - 1]);
  Lcg rng{12345};
  std::vector<float> out;
  for (int k = 0; k < runs; k++) {
    for (int i = 1; i < n; i++) {
      int j = int(double(rng.next()) * i / 32767);
      std::swap(a[i], a[j]);
    }
    float sum = 0, peak = 0, worst = 0;
    for (float d : a) {
      sum += d;
      peak = std::max(peak, sum);
      worst = std::max(worst, peak - sum);
    }
    out.push_back(worst);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class MonteCarloTest : public AnalysisFixture {
 protected:
  std::vector<double> curve;
  double quantiles[kDrawdownQuantileCount];

  // A wavy curve with a drift: 60 bars, test part from bar 10.
  void useWavyCurve() {
    curve.clear();
    for (int i = 0; i < 60; i++) curve.push_back(1000 + 3 * i + 40 * std::sin(i * 0.7) + 15 * std::cos(i * 2.3));
    g->StartBar = 10;
    g->CurrentBar = 59;
  }
  void run() {
    std::fill(std::begin(quantiles), std::end(quantiles), -1.0);
    monteCarloAnalysis(curve.data(), quantiles);
  }
};

TEST_F(MonteCarloTest, QuantilesMatchTheResamplingDefinition) {
  useWavyCurve();
  g->MonteCarloRuns = 200;
  g->Confidence = 95;
  run();
  const std::vector<float> ref = referenceDrawdowns(curve, 10, 59, 200);
  for (int q = 0; q < kDrawdownQuantileCount; q++)
    EXPECT_EQ(quantiles[q], ref[(q + 1) * 200 / 20 - 1]) << "quantile " << q;
  EXPECT_EQ(quantiles[19], ref.back());
  // 95 % of 200 runs: the 190th smallest drawdown, the same as the 95 % quantile.
  EXPECT_EQ(g->ConfidenceDrawdown, ref[189]);
  EXPECT_EQ(g->ConfidenceDrawdown, quantiles[18]);
}

TEST_F(MonteCarloTest, ResampledDrawdownsBracketTheCurve) {
  useWavyCurve();
  run();
  double ownDrawdown = 0, peak = curve[10], largestLoss = 0, totalLoss = 0;
  for (int i = 11; i <= 59; i++) {
    peak = std::max(peak, curve[i]);
    ownDrawdown = std::max(ownDrawdown, peak - curve[i]);
    double d = curve[i] - curve[i - 1];
    if (d < 0) {
      largestLoss = std::max(largestLoss, -d);
      totalLoss -= d;
    }
  }
  // Any order holds the largest single loss and no more than all losses together.
  EXPECT_GE(quantiles[0], largestLoss * (1 - 1e-6));
  EXPECT_LE(quantiles[19], totalLoss * (1 + 1e-6));
  EXPECT_LE(quantiles[0], ownDrawdown);
  EXPECT_GE(quantiles[19], ownDrawdown);
  EXPECT_TRUE(std::is_sorted(std::begin(quantiles), std::end(quantiles)));
}

TEST_F(MonteCarloTest, SameCurveSameQuantilesWhileTheScriptSequenceGoesOn) {
  useWavyCurve();
  platform::seedRandom15(7);
  run();
  std::vector<double> first(std::begin(quantiles), std::end(quantiles));
  const int afterFirst = platform::random15();
  run();
  EXPECT_EQ(std::vector<double>(std::begin(quantiles), std::end(quantiles)), first);
  const int afterSecond = platform::random15();
  // The script's numbers continue from its own sequence, not from the fixed seed.
  Lcg fixed{kMonteCarloSeed};
  EXPECT_NE(afterFirst, afterSecond);
  EXPECT_NE(afterFirst, fixed.next());
}

TEST_F(MonteCarloTest, OneLossGivesItsSizeInEveryRun) {
  curve = {0, 10, 20, 30, 5, 15, 25, 35, 45};  // one drop of 25
  g->StartBar = 1;
  g->CurrentBar = 8;
  g->Confidence = 50;
  run();
  for (double q : quantiles) EXPECT_EQ(q, 25);
  EXPECT_EQ(g->ConfidenceDrawdown, 25);
}

TEST_F(MonteCarloTest, RisingCurveHasNoDrawdown) {
  curve = {100, 101, 103, 103, 110, 111, 120};
  g->StartBar = 0;  // the first change counts as 0
  g->CurrentBar = 6;
  run();
  for (double q : quantiles) EXPECT_EQ(q, 0);
}

TEST_F(MonteCarloTest, FewRunsKeepEveryIndexInRange) {
  useWavyCurve();
  g->MonteCarloRuns = 5;
  g->Confidence = 10;  // 5 x 10 / 100 - 1 would be -1
  run();
  const std::vector<float> ref = referenceDrawdowns(curve, 10, 59, 5);
  for (int q = 0; q < 3; q++) EXPECT_EQ(quantiles[q], ref[0]) << q;  // lowest entries: the smallest
  EXPECT_EQ(quantiles[3], ref[0]);                                    // 4 x 5 / 20 - 1 = 0
  EXPECT_EQ(quantiles[19], ref[4]);
  EXPECT_EQ(g->ConfidenceDrawdown, ref[0]);
  g->Confidence = 250;  // above 100 counts as 100
  run();
  EXPECT_EQ(g->ConfidenceDrawdown, ref[4]);
}

TEST_F(MonteCarloTest, NothingToResampleLeavesTheTable) {
  useWavyCurve();
  g->CurrentBar = g->StartBar;  // no test bars
  g->ConfidenceDrawdown = 3;
  g->Confidence = 90;
  run();
  for (double q : quantiles) EXPECT_EQ(q, -1);
  g->CurrentBar = 59;
  g->MonteCarloRuns = 0;
  run();
  for (double q : quantiles) EXPECT_EQ(q, -1);
  EXPECT_EQ(g->ConfidenceDrawdown, 3);
}

// The step asks the stop check after its first run: a stop requested there
// ends it with no drawdowns at all (never those of the runs so far); a run
// stopped before the step (a Test analysed on the bars before its stop) is
// analysed whole, the check only pumping.
TEST_F(MonteCarloTest, AStopDuringTheStepEndsItWithoutDrawdowns) {
  useWavyCurve();
  g->MonteCarloRuns = 200;
  g->Confidence = 95;
  g->ConfidenceDrawdown = 7;
  links.stopAtCheck = 1;
  run();
  EXPECT_GE(links.stopChecks, 1);
  for (double q : quantiles) EXPECT_EQ(q, 0.0);
  EXPECT_EQ(g->ConfidenceDrawdown, 0.0);
  EXPECT_TRUE(monteCarloStopped());

  links.stopAtCheck = 0;
  links.stopped = true;
  links.stopChecks = 0;
  run();
  EXPECT_GE(links.stopChecks, 1) << "the window is pumped";
  EXPECT_FALSE(monteCarloStopped());
  const std::vector<float> ref = referenceDrawdowns(curve, 10, 59, 200);
  for (int q = 0; q < kDrawdownQuantileCount; q++)
    EXPECT_EQ(quantiles[q], ref[(q + 1) * 200 / 20 - 1]) << "quantile " << q;
}

}  // namespace
}  // namespace analysis
