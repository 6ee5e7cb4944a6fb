// Cycle analysis on synthetic sines (the dominant period and the spectrum's
// peak recover the sine's period, the phase advances by 2 pi / period per
// bar), the generated test signals by their periods, ZigZag on a hand-made
// zigzag series with its legs on the chart, and the currency strength table
// on a small forex portfolio.
#include "scriptlib/indicators/cycles.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/plot_store.h"
#include "engine/assets/asset_map.h"
#include "scriptlib/indicators/currency_strength.h"
#include "scriptlib/indicators/zigzag.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

constexpr double kPi = 3.14159265358979323846;

class CyclesTest : public IndicatorTest {
 protected:
  static double sine(int b, double period) { return 1.2 + 0.01 * std::sin(2 * kPi * b / period); }
  // The loop of a script that feeds a sine of the period to f.
  std::vector<double> onSine(double period, const std::function<double(double*)>& f) {
    return runBars(0, kBars - 1, [&](int b) { return f(engine::series(sine(b, period), 0)); });
  }
};

TEST_F(CyclesTest, DominantPeriodOfASine) {
  for (double period : {14.0, 20.0, 30.0}) {
    const auto got = onSine(period, [](double* x) { return DominantPeriod(x, 0); });
    EXPECT_DOUBLE_EQ(got[0], 40.0 * 0.95 + 0.05 * (0.67 * 40 + 0.33 * (2 * kPi / 0.3 + 0.5)))
        << "the first bar starts from 40";
    for (int b = 300; b < kBars; b++) ASSERT_NEAR(got[b], period, 0.05 * period) << "period " << period << " bar " << b;
    EXPECT_EQ(g->rDominantPeriod, got.back());
    EXPECT_EQ(g->TimePeriod, 0);
  }
}

TEST_F(CyclesTest, DominantPhaseAdvancesWithTheCycle) {
  const double period = 20;
  const auto got = onSine(period, [](double* x) { return DominantPhase(x, 0); });
  double step = 0;
  int n = 0;
  for (int b = 300; b < kBars; b++) {
    ASSERT_GE(got[b], 0.0);
    ASSERT_LE(got[b], 2 * kPi);
    step += std::remainder(got[b] - got[b - 1], 2 * kPi);
    n++;
  }
  EXPECT_NEAR(step / n, 2 * kPi / period, 0.05 * 2 * kPi / period);
  EXPECT_EQ(g->rDominantPhase, got.back());
}

TEST_F(CyclesTest, SpectrumPeaksAtTheSinePeriod) {
  const std::vector<int> periods = {10, 14, 17, 20, 24, 28, 34, 40};
  std::vector<double> power(periods.size());
  runBars(0, kBars - 1, [&](int b) {
    double* x = engine::series(sine(b, 20), 0);
    for (size_t i = 0; i < periods.size(); i++) power[i] = Spectrum(x, periods[i]);
    return 0.0;
  });
  const size_t peak = std::max_element(power.begin(), power.end()) - power.begin();
  EXPECT_EQ(periods[peak], 20);
  EXPECT_GT(power[peak], 3 * power.front());
  EXPECT_GT(power[peak], 3 * power.back());
}

TEST_F(CyclesTest, GeneratedSignals) {
  g->NumBars = 2000;
  for (int b = 0; b < 100; b++) {
    g->CurrentBar = b;
    const double v = genSine(20, 0), square = genSquare(20, 0);
    EXPECT_NEAR(v, 0.5 + 0.5 * std::sin(2 * kPi * b / 20), 1e-12);
    EXPECT_EQ(square, b % 20 <= 10 ? 1.0 : 0.0) << b;
    g->CurrentBar = b + 20;
    EXPECT_EQ(genSine(20, 0), v) << "repeats exactly";
  }
  g->CurrentBar = 7;
  EXPECT_EQ(genSine(0.5, 0), genSine(1, 0)) << "periods below 1 are 1";

  // A chirp from period 10 to 30: rising crossings of 0.5 are 10 bars apart at
  // the start and 30 at the end.
  std::vector<double> crossings;
  double previous = 0;
  for (int b = 0; b <= 2000; b++) {
    g->CurrentBar = b;
    const double v = genSine(10, 30) - 0.5;
    if (b > 0 && previous < 0 && v >= 0) crossings.push_back(b - v / (v - previous));
    previous = v;
  }
  ASSERT_GT(crossings.size(), 10u);
  EXPECT_NEAR(crossings[1] - crossings[0], 10, 0.5);
  EXPECT_NEAR(crossings.back() - crossings[crossings.size() - 2], 30, 1.0);
}

// A hand-made zigzag: up from 0 to 10, down to 4, up to 12, down to 7, up.
const std::vector<double> kZigZag = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 6, 4, 6, 8, 10, 12, 10, 8, 7, 9, 11, 13};

struct Pivot {
  int confirmedAt;  // the bar whose value confirms it
  int bar;
  double price;
};

class ZigZagTest : public CyclesTest {
 protected:
  void SetUp() override {
    CyclesTest::SetUp();
    analysis::resetPlots();
  }
  void TearDown() override {
    analysis::resetPlots();
    CyclesTest::TearDown();
  }
  struct State { double slope, length, peak, sign; };
  std::vector<State> run(double depth, int length, int color) {
    std::vector<State> out;
    runBars(0, static_cast<int>(kZigZag.size()) - 1, [&](int b) {
      const double slope = ZigZag(engine::series(kZigZag[b], 0), depth, length, color);
      if (!(g->RunState & engine::kRunSetup)) out.push_back({slope, g->rLength, g->rPeak, g->rSign});
      return slope;
    });
    return out;
  }
};

TEST_F(ZigZagTest, FindsThePivots) {
  const std::vector<Pivot> pivots = {{12, 10, 10}, {15, 13, 4}, {19, 17, 12}, {22, 20, 7}};
  const auto got = run(3, 1, 0x0000FF);
  // Between confirmations the state holds the last leg.
  Pivot last{0, 0, 0};
  size_t next = 0;
  double sign = 0;
  for (int b = 0; b < static_cast<int>(got.size()); b++) {
    Pivot previous = last;
    if (next < pivots.size() && pivots[next].confirmedAt == b) {
      last = pivots[next++];
      sign = last.price > previous.price ? -1 : 1;
      EXPECT_DOUBLE_EQ(got[b].slope, (last.price - previous.price) / (last.bar - previous.bar)) << b;
      EXPECT_EQ(got[b].length, last.bar - previous.bar) << b;
    }
    EXPECT_EQ(got[b].peak, b - last.bar) << b;
    EXPECT_EQ(got[b].sign, sign) << b;
  }
  EXPECT_EQ(next, pivots.size());

  // The chart: one point pair on the first bar, then one leg per pivot, each
  // from the last pivot to the new one and closed by a gap.
  const analysis::PlotElement* e = analysis::findPlotElement("ZigZag");
  ASSERT_NE(e, nullptr);
  std::vector<std::pair<double, double>> points;
  for (int n = 0; n < e->pointCount; n++)
    if (e->values[n] != analysis::kNoValue) points.push_back({e->second[n], e->values[n]});
  std::vector<std::pair<double, double>> want = {{0, 0}, {0, 0}};
  Pivot from{0, 0, 0};
  for (const Pivot& p : pivots) {
    want.push_back({from.bar, from.price});
    want.push_back({p.bar, p.price});
    from = p;
  }
  EXPECT_EQ(points, want);
  EXPECT_EQ(e->colour, 0x0000FF);
}

TEST_F(ZigZagTest, TopsReachTheDepthBottomsExceedIt) {
  // Depth 2: the top at 10 is confirmed by 8 (10 - 8 = 2), the bottom at 4
  // not by 6 (6 - 4 = 2) but by 8.
  const auto got = run(2, 1, 0);
  EXPECT_EQ(got[10].sign, 0);
  EXPECT_EQ(got[11].sign, -1) << "top confirmed at the depth";
  EXPECT_EQ(got[14].sign, -1) << "bottom not confirmed at the depth";
  EXPECT_EQ(got[15].sign, 1);
  EXPECT_EQ(analysis::findPlotElement("ZigZag"), nullptr) << "no colour, no chart";
}

TEST_F(ZigZagTest, LengthDelaysTheConfirmation) {
  const auto got = run(3, 3, 0);
  EXPECT_EQ(got[12].sign, 0) << "two bars after the top";
  EXPECT_EQ(got[13].sign, -1) << "three bars after it";
  EXPECT_EQ(got[13].length, 10);
}

class CurrencyTest : public IndicatorTest {
 protected:
  void TearDown() override {
    engine::clearAssetMap();
    IndicatorTest::TearDown();
  }
  engine::AssetRecord* pair(const char* name) {
    engine::AssetRecord* a = engine::findAsset(name);
    std::snprintf(a->Name, sizeof a->Name, "%s", name);
    a->AssetFlags |= engine::kAssetCurrencyPair;
    engine::appendListedAsset(a);
    return a;
  }
  void set(engine::AssetRecord* a, double v) {
    g->CurrentAsset = a;
    ccySet(v);
  }
};

TEST_F(CurrencyTest, StrengthTable) {
  ccyReset();
  auto* eurusd = pair("EUR/USD");
  set(eurusd, 1);
  EXPECT_EQ(ccyStrength("EUR/USD"), 2.0) << "EUR +1, USD -1";
  EXPECT_EQ(eurusd->CurrencyStrength, 2.0);
  auto* usdjpy = pair("USD/JPY");
  auto* eurjpy = pair("EUR/JPY");
  set(usdjpy, -0.5);
  set(eurjpy, 0.5);
  // EUR: +1, +0.5 over 2; USD: -1, -0.5 over 2; JPY: +0.5, -0.5 over 2.
  EXPECT_EQ(ccyStrength("EUR"), 0.75);
  EXPECT_EQ(ccyStrength("USD"), -0.75);
  EXPECT_EQ(ccyStrength("JPY"), 0.0);
  EXPECT_EQ(ccyStrength("EUR/USD"), 1.5);
  EXPECT_EQ(ccyStrength("EURUSD"), 0.75) << "without the slash: the first currency";
  EXPECT_EQ(ccyStrength("EU"), 0.0);
  EXPECT_EQ(ccyStrength(nullptr), 0.0);
  EXPECT_EQ(usdjpy->CurrencyStrength, -0.75 - 0.5);
  EXPECT_EQ(eurjpy->CurrencyStrength, 0.75 - 0.0);
  EXPECT_STREQ(ccyMax(), "EUR/USD");
  EXPECT_STREQ(ccyMin(), "USD/JPY");

  auto* index = engine::findAsset("SPX500");
  std::snprintf(index->Name, sizeof index->Name, "%s", "SPX500");
  set(index, 5);
  EXPECT_EQ(index->CurrencyStrength, 0.0) << "not a currency pair";

  eurusd->CurrencyStrength = eurjpy->CurrencyStrength = -1;
  EXPECT_STREQ(ccyMax(), "USD/JPY") << "nothing positive: the last answer of either";

  ccyReset();
  EXPECT_EQ(ccyStrength("EUR"), 0.0);
  set(eurusd, 3);
  EXPECT_EQ(ccyStrength("EUR/USD"), 6.0);

  // The table holds 32 currencies; a pair beyond them changes nothing.
  for (int i = 0; i < 40; i++) {
    char name[8];
    std::snprintf(name, sizeof name, "Q%02d", i);
    ccyStrength(name);  // a lookup enters the name
  }
  auto* full = pair("ZZZ/YYY");
  set(full, 1);
  EXPECT_EQ(full->CurrencyStrength, 0.0);
  EXPECT_EQ(ccyStrength("EUR/USD"), 6.0);
}

}  // namespace
}  // namespace indicators_test
