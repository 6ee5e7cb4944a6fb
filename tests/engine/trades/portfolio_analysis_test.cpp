// The portfolio analysis: optimal f against the closed-form Kelly fraction of
// simple result sets, the OptF compression (ratio and mean from its closed
// form), the row format, which rows the table has, and the factor file
// written from the table read back by the factor lookup.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/trades/trade_reports.h"
#include "trade_fixture.h"

namespace engine {
namespace {

class PortfolioTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    g->RunState = kRunTest;
    g->Capital = 0;
  }
  // Closed trades of one component, one lot each, booked into its record.
  static ComponentStatus* results(const char* algo, std::initializer_list<float> perLot,
                                  int side = 0, const char* assetName = "EUR/USD") {
    ComponentStatus* c = nullptr;
    for (float r : perLot) {
      TradeRecord* t = trade(assetName, algo, (side ? kTradeShort : 0) | kTradeTarget, r);
      c = t->Component;
      if (r > 0) {
        c->WinSum += r, c->WinCount++;
      } else {
        c->LossSum -= r, c->LossCount++;
        c->LargestLossPerLot = std::max(c->LargestLossPerLot, double(-r));
      }
    }
    return c;
  }
  static std::vector<std::string> table() {
    std::vector<std::string> pieces;
    printPortfolioAnalysis([&pieces](const char* text) { pieces.push_back(text); }, runTestCycles());
    return pieces;
  }
};

TEST_F(PortfolioTest, OptimalFIsTheKellyFraction) {
  findAsset("EUR/USD")->MarginCost = 1;
  // (1 + 2f)(1 - f) is largest at f = 1/4; (1 + f)^2 (1 - f) at f = 1/3.
  ComponentStatus* a = results("A", {2, -1, 2, -1});
  EXPECT_NEAR(optimalF(a, nullptr, 1), 0.25, 1e-9);
  ComponentStatus* b = results("B", {1, -1, 1});
  EXPECT_NEAR(optimalF(b, nullptr, 1), 0.333, 1e-9);
  // Scaled by MarginCost / largest loss per lot.
  findAsset("EUR/USD")->MarginCost = 3;
  EXPECT_NEAR(optimalF(a, nullptr, 1), 0.75, 1e-9);
  // Results per lot: two lots of +4 and -2 are one lot of +2 and -1.
  TradeRecord* t = allTrades()[0];
  t->Lots = 2, t->Profit = 4;
  EXPECT_NEAR(optimalF(a, nullptr, 1), 0.75, 1e-9);
}

TEST_F(PortfolioTest, OptimalFOfAFixedTradeListMatchesTheContinuousMaximum) {
  // Seven trades; the largest loss per lot is 2. log TWR(f) = sum of log(1 +
  // f r / 2) is concave, so its maximum f* is the root of its derivative
  // sum (r / 2) / (1 + f r / 2), found here by bisection. The engine steps f
  // by 0.001 and stops at the first fall: its f is the grid point next to f*
  // with the larger TWR, scaled by MarginCost / 2.
  const std::vector<double> perLot = {3.5, -2, 1.2, -0.8, 2.7, -1.5, 0.4};
  findAsset("EUR/USD")->MarginCost = 11;
  ComponentStatus* c = nullptr;
  for (double r : perLot) c = results("F", {static_cast<float>(r)});
  const double maxLoss = 2;
  auto slope = [&](double f) {
    double d = 0;
    for (double r : perLot) d += (static_cast<float>(r) / maxLoss) / (1 + f * static_cast<float>(r) / maxLoss);
    return d;
  };
  double lo = 0, hi = 0.999;
  ASSERT_GT(slope(lo), 0);
  ASSERT_LT(slope(hi), 0);
  for (int i = 0; i < 100; ++i) (slope((lo + hi) / 2) > 0 ? lo : hi) = (lo + hi) / 2;
  const double best = lo;
  auto twr = [&](double f) {
    double p = 1;
    for (double r : perLot) p *= 1 + f * static_cast<float>(r) / maxLoss;
    return p;
  };
  const double below = std::floor(best * 1000) / 1000, above = below + 0.001;
  const double gridBest = twr(below) >= twr(above) ? below : above;
  EXPECT_NEAR(optimalF(c, nullptr, maxLoss), gridBest * 11 / maxLoss, 1e-9);
}

TEST_F(PortfolioTest, OptimalFEdges) {
  ComponentStatus* loser = results("L", {1, -2});
  EXPECT_EQ(optimalF(loser, nullptr, 2), 0);
  ComponentStatus* winner = results("W", {1, 1});
  EXPECT_EQ(optimalF(winner, nullptr, 0), 1);
  // A pair counts both sides: the loser's partner makes it profitable.
  EXPECT_GT(optimalF(loser, winner, 2), 0);
  // Without a component the run's totals decide.
  g->Stats.GrossWin = 1, g->Stats.GrossLoss = 2;
  EXPECT_EQ(optimalF(nullptr, nullptr, 2), 0);
}

// OptF values 0.2, 0.25, 0.375 and 0.5 (max/min 2.5) with ratio 2.
TEST_F(PortfolioTest, CompressionBringsTheSpreadToTheRatioAndKeepsTheMean) {
  findAsset("EUR/USD")->MarginCost = 1;
  ComponentStatus* c[] = {results("A", {1, -1, 1, -1, 1}), results("B", {2, -1}),
                          results("C", {4, -1}), results("D", {2, -1, 2})};
  const double before[] = {0.2, 0.25, 0.375, 0.5};
  g->OptFRatio = 2;
  printPortfolioAnalysis(nullptr, runTestCycles());
  double lo = 1, hi = 0, sum = 0;
  for (ComponentStatus* s : c)
    lo = std::min(lo, s->Factor), hi = std::max(hi, s->Factor), sum += s->Factor;
  EXPECT_NEAR(hi / lo, 2, 1e-9);
  EXPECT_NEAR(sum / 4, (before[0] + before[1] + before[2] + before[3]) / 4, 1e-9);
  // Linear, so the order is kept: A stays the smallest, D the largest.
  EXPECT_DOUBLE_EQ(c[0]->Factor, lo);
  EXPECT_DOUBLE_EQ(c[3]->Factor, hi);

  // Done once per run: new results change nothing until the reset.
  results("A", {5, 5, 5});
  const double a = c[0]->Factor;
  printPortfolioAnalysis(nullptr, runTestCycles());
  EXPECT_EQ(c[0]->Factor, a);
}

TEST_F(PortfolioTest, NoCompressionWithThreeValuesOrWithinTheRatio) {
  findAsset("EUR/USD")->MarginCost = 1;
  ComponentStatus* a = results("A", {1, -1, 1, -1, 1});
  ComponentStatus* d = results("D", {2, -1, 2});
  results("B", {2, -1});
  g->OptFRatio = 2;
  printPortfolioAnalysis(nullptr, runTestCycles());
  EXPECT_NEAR(a->Factor, 0.2, 1e-9);
  EXPECT_NEAR(d->Factor, 0.5, 1e-9);
}

TEST_F(PortfolioTest, OptFOnlyInSimulationsWithoutCapitalOrInTraining) {
  findAsset("EUR/USD")->MarginCost = 1;
  ComponentStatus* a = results("A", {2, -1});
  a->Factor = 0.7;
  g->Capital = 1000;
  printPortfolioAnalysis(nullptr, runTestCycles());
  EXPECT_EQ(a->Factor, 0.7);
  g->RunState = kRunTrade;
  g->Capital = 0;
  printPortfolioAnalysis(nullptr, runTestCycles());
  EXPECT_EQ(a->Factor, 0.7);
  g->RunState = kRunTrain;
  g->Capital = 1000;
  printPortfolioAnalysis(nullptr, runTestCycles());
  EXPECT_NEAR(a->Factor, 0.25, 1e-9);
}

TEST_F(PortfolioTest, RowFormat) {
  ComponentStatus r{};
  r.Factor = 0.25, r.WinSum = 4, r.LossSum = 2, r.WinCount = 2, r.LossCount = 2;
  g->Stats.GrossWin = 6, g->Stats.GrossLoss = 4;
  EXPECT_EQ(formatAnalysisRow("EUR/USD:TRND:L", &r, nullptr, runTestCycles()),
            "EUR/USD:TRND:L      .250  2.00    2/2    100.0\n");

  ComponentStatus p{};
  p.WinSum = 1, p.WinCount = 1;
  EXPECT_EQ(formatAnalysisRow("EUR/USD:TRND:S", &r, &p, runTestCycles()),
            "EUR/USD:TRND        .250  2.50    3/2    150.0\n");

  ComponentStatus wins{};
  wins.WinSum = 3, wins.WinCount = 1;
  EXPECT_EQ(formatAnalysisRow("A:S", &wins, nullptr, runTestCycles()),
            "A:S                 .000  ++++    1/0    150.0\n");
  ComponentStatus none{};
  none.Factor = 0.999;
  EXPECT_EQ(formatAnalysisRow("A", &none, nullptr, runTestCycles()),
            "A                   .999  ----    0/0      0.0\n");

  g->RunState = kRunTrade;
  EXPECT_EQ(formatAnalysisRow("A", &r, nullptr, runTestCycles()),
            "A                   .250  2.00    2/2       +2 \n");

  // Walk-forward cycles: one mark per cycle but the last.
  g->RunState = kRunTest;
  g->NumWFOCycles = -4;
  r.WinMarks = 0x3, r.LossMarks = 0x6;
  EXPECT_EQ(formatAnalysisRow("A", &r, nullptr, runTestCycles()),
            "A                   .250  2.00    2/2    100.0  /X\\\n");
  // A Test that stopped in its second test cycle marks the two that ran.
  EXPECT_EQ(formatAnalysisRow("A", &r, nullptr, 2), "A                   .250  2.00    2/2    100.0  /X\n");
  g->Stats.GrossWin = g->Stats.GrossLoss;  // no net result of the run: no weight
  r.WinMarks = r.LossMarks = 0;
  EXPECT_EQ(formatAnalysisRow("A", &r, nullptr, runTestCycles()),
            "A                   .250  2.00    2/2      0.0  ...\n");
}

TEST_F(PortfolioTest, TableRowsPerPairAssetAndAlgorithm) {
  findAsset("EUR/USD")->MarginCost = 1;
  findAsset("GBP/USD")->MarginCost = 1;
  results("TRND", {2, -1});
  results("MOM", {1, 1, -1});
  results("NET", {3});
  results("TRND", {-1}, 0, "GBP/USD");
  findComponentStatus("EUR/USD", "IDLE", 0);
  for (const char* algo : {"TRND", "MOM", "NET", "IDLE"}) {
    ComponentStatus* l = findComponentStatus("EUR/USD", algo, 0);
    ComponentStatus* s = findComponentStatus("EUR/USD", algo, 1);
    l->Partner = s, s->Partner = l;
  }
  ComponentStatus* gl = findComponentStatus("GBP/USD", "TRND", 0);
  ComponentStatus* gs = findComponentStatus("GBP/USD", "TRND", 1);
  gl->Partner = gs, gs->Partner = gl;
  g->Stats.GrossWin = 8, g->Stats.GrossLoss = 3;

  std::vector<std::string> rows = table();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "\nPortfolio analysis  OptF  ProF  Win/Loss  Wgt%\n\n");
  std::vector<std::string> names;
  for (size_t i = 1; i < rows.size(); ++i) names.push_back(rows[i].substr(0, rows[i].find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{
                       "EUR/USD:", "GBP/USD:", "IDLE:", "MOM:", "NET:", "TRND:", "EUR/USD:MOM:L",
                       "EUR/USD:TRND:L", "GBP/USD:TRND:L"}));
  EXPECT_EQ(rows[1].substr(0, 13), "EUR/USD: avg ");
  EXPECT_EQ(rows[7], "EUR/USD:MOM:L       .333  2.00    2/1     20.0\n");

  // With short trades each pair gets its combined row and one row per side.
  results("TRND", {1}, 1);
  g->RunState |= kRunShortTrades;
  g->NumWFOCycles = 1;
  rows = table();
  names.clear();
  for (size_t i = 1; i < rows.size(); ++i) names.push_back(rows[i].substr(0, rows[i].find(' ')));
  EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.end()),
            (std::vector<std::string>{"EUR/USD:MOM", "EUR/USD:MOM:L", "EUR/USD:MOM:S",
                                      "EUR/USD:TRND", "EUR/USD:TRND:L", "EUR/USD:TRND:S",
                                      "GBP/USD:TRND", "GBP/USD:TRND:L", "GBP/USD:TRND:S"}));

  // Parameter or rule training: OptF only, no table.
  g->RunState = kRunTrain | kRunTrainParameters;
  EXPECT_TRUE(table().empty());
  // Live: the result column.
  g->RunState = kRunTrade;
  EXPECT_EQ(table()[0], "\nPortfolio analysis  OptF  ProF  Win/Loss  Result\n\n");
}

TEST_F(PortfolioTest, CyclesColumnWithWalkForward) {
  g->NumWFOCycles = 3;
  EXPECT_EQ(table()[0], "\nPortfolio analysis  OptF  ProF  Win/Loss  Wgt%  Cycles\n\n");
}

// The factor phase writes this table as the factor file; the next run reads
// each side's OptF back by its component key.
TEST_F(PortfolioTest, FactorFileFromTheTableIsReadBack) {
  findAsset("EUR/USD")->MarginCost = 1;
  ComponentStatus* l = results("TRND", {2, -1});
  ComponentStatus* s = results("TRND", {1, -1, 1}, 1);
  l->Partner = s, s->Partner = l;
  g->RunState = kRunTrain | kRunTrainFactors | kRunShortTrades;
  std::strcpy(g->FactorText, portfolioAnalysisText(runTestCycles()).c_str());
  EXPECT_NE(std::strstr(g->FactorText, "EUR/USD:TRND:L      .250"), nullptr);

  clearTradeLists(3);
  g->RunState = kRunTest;
  g->ModeFlags = kModeTrainFactors;
  EXPECT_DOUBLE_EQ(findComponentStatus("EUR/USD", "TRND", 0)->Factor, 0.25);
  ComponentStatus* shortSide = findComponentStatus("EUR/USD", "TRND", 1);
  EXPECT_DOUBLE_EQ(shortSide->Factor, 0.333);
  EXPECT_DOUBLE_EQ(shortSide->PartnerFactor, 0.25);
}

}  // namespace
}  // namespace engine
