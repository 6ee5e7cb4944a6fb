// Performance statistics against figures computed from their definitions:
// closed forms for the annual figures, and plain re-computations over small
// hand-made account curves for returns, deviation, Ulcer index and R2.
#include "analysis/performance_stats.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

constexpr double kYear = 525960;  // minutes of 365.25 days

// Single-precision results: compare with a relative tolerance.
void expectClose(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 2e-6 + 1e-9) << what;
}

class PerformanceStatsTest : public AnalysisFixture {
 protected:
  engine::PerformanceStats& s = g->Stats;
  std::vector<float> curve;

  // Puts the curve into EquityCurve with the test part from `start` to the last value.
  void useCurve(std::vector<float> values, int start) {
    curve = std::move(values);
    g->EquityCurve = curve.data();
    g->StartBar = start;
    g->CurrentBar = int(curve.size()) - 1;
  }
};

TEST_F(PerformanceStatsTest, AnnualAndDrawdownFactors) {
  const struct {
    double minutes;
    double annual;
    double drawdown;
  } cases[] = {
      {kYear, 1, std::sqrt(3.0)},
      {3 * kYear, 1.0 / 3, 1},     // three years: no scaling
      {kYear / 3, 3, 3},           // four months: sqrt(9), the cap
      {kYear / 12, 12, 3},         // one month: capped
      {12 * kYear, 1.0 / 12, 0.5},
  };
  for (const auto& c : cases) {
    g->RunMinutes = int(c.minutes);
    expectClose(annualFactor(), c.annual, "annualFactor");
    expectClose(drawdownFactor(), c.drawdown, "drawdownFactor");
  }
}

TEST_F(PerformanceStatsTest, CompoundGrowthRate) {
  g->Capital = 1000;
  g->RunMinutes = int(2 * kYear);  // half a period per year
  s.GrossWin = 310;
  s.GrossLoss = 100;  // +21 % in two years
  expectClose(growthFactor(s), 1.21, "growth");
  expectClose(compoundGrowthRate(s), 0.1, "CAGR");  // sqrt(1.21) - 1
  g->Capital = -1000;                                // the amount counts
  expectClose(compoundGrowthRate(s), 0.1, "CAGR, negative capital");

  s.GrossWin = 0;
  s.GrossLoss = 1000;  // everything lost: (0)^0.5 - 1
  expectClose(compoundGrowthRate(s), -1, "CAGR, all lost");
  s.GrossLoss = 1500;  // more than everything lost
  EXPECT_EQ(compoundGrowthRate(s), 0);

  // A one-day test that doubled the capital stays a finite number.
  g->RunMinutes = 1440;
  s.GrossWin = 1000;
  s.GrossLoss = 0;
  EXPECT_TRUE(std::isfinite(compoundGrowthRate(s)));
  EXPECT_EQ(compoundGrowthRate(s), FLT_MAX);
}

// One record, three capital settings: the drawdown conversion, the required
// capital and the return figure in each of its forms.
class CapitalTest : public PerformanceStatsTest {
 protected:
  void SetUp() override {
    PerformanceStatsTest::SetUp();
    g->RunMinutes = int(kYear);  // A = 1, drawdown factor sqrt(3)
    s.GrossWin = 310;
    s.GrossLoss = 100;
    s.MaxDrawdown = 300;
    s.MaxAdverseDrawdown = 400;
    s.MaxOpenMargin = 500;
  }
  const double root3 = std::sqrt(3.0);
};

TEST_F(CapitalTest, DrawdownEstimateConvertsToTheRecordsBasis) {
  expectClose(drawdownEstimate(s, 200), 300.0 * 200 / 400, "balance basis");
  expectClose(drawdownEstimate(s, 0), 0.001 / 400, "floor");
  g->ModeFlags |= engine::kModeEquityDrawdown;
  expectClose(drawdownEstimate(s, 200), 200, "equity basis");
  expectClose(drawdownEstimate(s, 0), 0.001, "equity floor");
}

TEST_F(CapitalTest, DrawdownCapitalAndRequiredCapital) {
  expectClose(drawdownCapital(s), root3 * 300, "balance drawdown");
  expectClose(requiredCapital(s), 500 + root3 * 300, "margin + drawdown");
  expectClose(returnBaseCapital(s), 500 + root3 * 300, "base = required");

  g->ModeFlags |= engine::kModeEquityDrawdown;
  expectClose(drawdownCapital(s), root3 * 400, "equity drawdown");
  g->ModeFlags &= ~engine::kModeEquityDrawdown;

  g->Confidence = 95;
  g->ConfidenceDrawdown = 200;  // Monte Carlo drawdown, converted: 150
  expectClose(drawdownCapital(s), root3 * 150, "confidence drawdown");
  g->Confidence = 0;

  g->DataFlags |= engine::kDataMarginCapital;
  expectClose(requiredCapital(s), 500, "margin only");
  g->DataFlags &= ~engine::kDataMarginCapital;

  g->Capital = 1000;  // the need is divided by the growth of the capital
  expectClose(requiredCapital(s), (500 + root3 * 300) / 1.21, "with capital");
  expectClose(returnBaseCapital(s), 1000, "base = capital");
  g->RunState |= engine::kRunTrain;  // training ignores the capital
  expectClose(requiredCapital(s), 500 + root3 * 300, "training");
  expectClose(returnBaseCapital(s), 500 + root3 * 300, "training base");

  s = {};  // nothing at all: the floors hold
  EXPECT_GE(requiredCapital(s), 0.001f);
  EXPECT_GT(drawdownCapital(s), 0);
}

TEST_F(CapitalTest, ReturnFigures) {
  const double net = 210;
  expectClose(marginReturn(s), net / 500, "margin return");
  expectClose(annualReturnOn(s, 100), net / 600, "return on 100");
  expectClose(annualReturnOnCapital(s, 100), net / (500 + root3 * 100) * 100, "AR on Monte Carlo drawdown");

  expectClose(annualReturnPercent(s), net / (500 + root3 * 300) * 100, "AR");
  g->DataFlags |= engine::kDataMarginCapital;
  expectClose(annualReturnPercent(s), net / 500 * 100, "ROI");
  g->DataFlags &= ~engine::kDataMarginCapital;
  g->Capital = 1000;
  g->RunMinutes = int(2 * kYear);
  expectClose(annualReturnPercent(s), 10, "CAGR");  // 21 % over two years
}

// Curve 0, 10, 10, 30, 20, 20, 50 after two lookback bars, capital 100: bar
// returns 0.1, 0.2 and -0.1 (the two flat bars and the last bar do not count),
// one bar 10 below the peak of 30, the highest account value 50.
class CycleTest : public PerformanceStatsTest {
 protected:
  void SetUp() override {
    PerformanceStatsTest::SetUp();
    useCurve({5, -3, 0, 10, 10, 30, 20, 20, 50}, 2);
    g->Capital = 100;
    g->EquityPeak = 50;
    g->RunMinutes = int(kYear / 4);  // A = 4
    s.WinCount = 2;
    s.LossCount = 1;
  }

  // R2 from its definition over the test part, against the line from the
  // first value that rises by (last - first) / m per bar.
  static double r2(const std::vector<float>& c, int first, int last) {
    const int m = last - first + 1;
    double mean = 0;
    for (int i = first; i <= last; i++) mean += c[i];
    mean /= m;
    double res = 0, tot = 0;
    for (int i = first; i <= last; i++) {
      double line = c[first] + (i - first) * (double(c[last]) - c[first]) / m;
      res += (c[i] - line) * (c[i] - line);
      tot += (c[i] - mean) * (c[i] - mean);
    }
    return 1 - res / tot;
  }
};

TEST_F(CycleTest, ReturnsDeviationUlcerAndR2) {
  computeCycleStatistics(1, s);
  const std::vector<double> returns = {0.1, 0.2, -0.1};
  double mean = (0.1 + 0.2 - 0.1) / 3, var = 0;
  for (double r : returns) var += (r - mean) * (r - mean);
  var /= 3;  // population variance, two-pass
  EXPECT_EQ(s.ReturnCount, 3);
  EXPECT_EQ(s.BarsBelowPeak, 1);
  expectClose(s.MeanReturn, mean, "mean");
  expectClose(s.ReturnDeviation, std::sqrt(var), "deviation");
  expectClose(s.UlcerIndex, std::sqrt(std::pow(10.0 / 50 * 100, 2) / 3), "Ulcer");
  expectClose(s.R2, 55300.0 / 78400, "R2 closed form");  // 1 - (23100/49) / 1600
  expectClose(s.R2, r2(curve, 2, 8), "R2 by definition");
  // Sharpe: sqrt(4 x 3) x mean / deviation = 0.2 x sqrt(12 / 0.14).
  expectClose(sharpeRatio(s), 0.2 * std::sqrt(12 / 0.14), "Sharpe");
}

TEST_F(CycleTest, ReturnsOnTheRequiredCapitalWithoutCapital) {
  g->Capital = 0;
  g->DataFlags |= engine::kDataMarginCapital;
  s.MaxOpenMargin = 200;  // required capital 200: half the returns
  computeCycleStatistics(1, s);
  expectClose(s.MeanReturn, 0.1 / 3, "mean");
  expectClose(s.ReturnDeviation, std::sqrt(0.14) / 6, "deviation");
}

TEST_F(CycleTest, SamplingStepAndDeviationFloor) {
  computeCycleStatistics(2, s);  // bars 4 and 6: +10 and +10 on 100
  EXPECT_EQ(s.ReturnCount, 2);
  EXPECT_EQ(s.BarsBelowPeak, 0);
  expectClose(s.MeanReturn, 0.1, "mean");
  expectClose(s.ReturnDeviation, std::sqrt(1e-7), "deviation floor");
  EXPECT_EQ(s.UlcerIndex, 0);
}

TEST_F(CycleTest, NothingToMeasureLeavesTheOtherFigures) {
  s.ReturnDeviation = 7;
  s.UlcerIndex = 8;
  s.R2 = 0.5;
  s.MeanReturn = s.ReturnCount = s.BarsBelowPeak = 9;
  s.WinCount = s.LossCount = 0;  // no trades
  computeCycleStatistics(1, s);
  EXPECT_EQ(s.MeanReturn, 0);
  EXPECT_EQ(s.ReturnCount, 0);
  EXPECT_EQ(s.BarsBelowPeak, 0);
  EXPECT_EQ(s.ReturnDeviation, 7);
  EXPECT_EQ(s.UlcerIndex, 8);
  EXPECT_EQ(s.R2, 0.5);
  EXPECT_EQ(sharpeRatio(s), 0);

  s.WinCount = 1;
  computeCycleStatistics(0, s);  // step 0
  EXPECT_EQ(s.R2, 0.5);
  g->StartBar = 7;  // one bar left: 7 + 1 >= 8
  computeCycleStatistics(1, s);
  EXPECT_EQ(s.R2, 0.5);
}

TEST_F(PerformanceStatsTest, StraightLineR2IsNearButBelowOne) {
  // C[i] = 1000 + 10 i over 0..e: residuals i / (e + 1), so
  // R2 = 1 - 2 (2e + 1) / ((e + 1)^2 (e + 2)).
  const int e = 10;
  std::vector<float> line;
  for (int i = 0; i <= e; i++) line.push_back(1000 + 10 * i);
  useCurve(line, 0);
  g->Capital = 1000;
  s.WinCount = 1;
  computeCycleStatistics(1, s);
  expectClose(s.R2, 1 - 2.0 * (2 * e + 1) / ((e + 1) * (e + 1) * (e + 2)), "R2");
  EXPECT_LT(s.R2, 1);
  EXPECT_EQ(s.BarsBelowPeak, 0);
}

TEST_F(PerformanceStatsTest, UlcerIndexIsCappedAndR2NeverNegative) {
  useCurve({0, 100, -1000, 100, -1000, 100}, 0);  // drawdowns far beyond the peak
  g->Capital = 1000;
  g->EquityPeak = 5;
  s.LossCount = 2;
  computeCycleStatistics(1, s);
  EXPECT_EQ(s.UlcerIndex, 100);
  EXPECT_EQ(s.BarsBelowPeak, 2);
  EXPECT_EQ(s.R2, 0);
}

TEST_F(PerformanceStatsTest, SharpeRatioIsNeverNaN) {
  s.WinCount = 3;  // winners, but no returns measured
  EXPECT_EQ(sharpeRatio(s), 0);
  s.ReturnCount = 5;
  s.MeanReturn = 0.01;  // no deviation
  EXPECT_EQ(sharpeRatio(s), 0);
  s.WinCount = 0;
  s.ReturnDeviation = 0.02;
  EXPECT_EQ(sharpeRatio(s), 0);
}

TEST_F(PerformanceStatsTest, AddCycleStatisticsSumsAllButTwoFields) {
  engine::PerformanceStats total{}, cycle{};
  double engine::PerformanceStats::*doubles[] = {
      &engine::PerformanceStats::GrossWin,       &engine::PerformanceStats::GrossLoss,
      &engine::PerformanceStats::NetPips,        &engine::PerformanceStats::LargestWin,
      &engine::PerformanceStats::LargestLoss,    &engine::PerformanceStats::MaxDrawdown,
      &engine::PerformanceStats::MaxAdverseDrawdown, &engine::PerformanceStats::CommissionSum,
      &engine::PerformanceStats::VirtualWin,     &engine::PerformanceStats::VirtualLoss,
      &engine::PerformanceStats::MaxOpenMargin,  &engine::PerformanceStats::MaxOpenRisk,
      &engine::PerformanceStats::TradeVolume,    &engine::PerformanceStats::ObjectiveResult,
      &engine::PerformanceStats::R2,             &engine::PerformanceStats::MeanReturn,
      &engine::PerformanceStats::ReturnDeviation, &engine::PerformanceStats::UlcerIndex,
      &engine::PerformanceStats::SpreadCost,     &engine::PerformanceStats::SlippageWin,
      &engine::PerformanceStats::SlippageLoss,   &engine::PerformanceStats::RolloverSum};
  int32_t engine::PerformanceStats::*summedInts[] = {
      &engine::PerformanceStats::WinCount,  &engine::PerformanceStats::LossCount,
      &engine::PerformanceStats::WinStreakMax, &engine::PerformanceStats::LossStreakMax,
      &engine::PerformanceStats::DownBars,  &engine::PerformanceStats::BarsBelowPeak,
      &engine::PerformanceStats::MaxDownBars, &engine::PerformanceStats::WinBars,
      &engine::PerformanceStats::LossBars,  &engine::PerformanceStats::TradeBars};
  int k = 1;
  for (auto f : doubles) {
    total.*f = 100.0 * k;
    cycle.*f = k++;
  }
  for (auto f : summedInts) {
    total.*f = 100 * k;
    cycle.*f = k++;
  }
  total.ReturnCount = 40;
  cycle.ReturnCount = 7;
  total.MaxTradeBars = 12;
  cycle.MaxTradeBars = 30;

  addCycleStatistics(total, cycle);
  k = 1;
  for (auto f : doubles) EXPECT_EQ(total.*f, 101.0 * k++) << "double field " << k - 1;
  for (auto f : summedInts) EXPECT_EQ(total.*f, 101 * k++) << "int field " << k - 1;
  EXPECT_EQ(total.ReturnCount, 40);
  EXPECT_EQ(total.MaxTradeBars, 30);
  cycle.MaxTradeBars = 5;
  addCycleStatistics(total, cycle);
  EXPECT_EQ(total.MaxTradeBars, 30);
}

}  // namespace
}  // namespace analysis
