// The equity bookkeeping of the bar loop in full Test runs: the session loop,
// the bar loop with its price advance, trade handler and valuation, and the
// cycle end, driven by the plan library (plan_strategy.cpp), whose `run`
// calls the plan of the test. Checked against drawdowns, peaks, down times,
// per-bar curves and margins worked out by hand below; and the margin of an
// asset whose margin follows its leverage, recomputed from the price of every
// bar.
//
// Fixture: 24 hourly records of EUR/USD on Monday 2020-01-06 (record k ends
// k hours after 00:00), traded without costs (no spread, commission or
// rollover) at 1000 units a lot and 10 lots a trade, so that a price move of
// one pip (0.0001) is 1.00 of profit. LookBack 2 puts StartBar at bar 2;
// bar n of the plan is bar n + 2. Closes, in pips above 1.1000, by plan bar:
//   n     0  1  2  3  4  5  6  7  8  9 10 11 12 13 14..
//   pips  0  3  5  2 -1 -4  1  6  6  6  3  1 -2  2  2
// Plan: buy at n 0 (1.1000), sell at n 7 (+6); buy at n 9 (1.1006), sell at
// n 13 (2 - 6 = -4). Entries and exits fill at the bar's close, after the
// bar's valuation, so the equity e of each bar (closed profit plus the open
// trade's value) is:
//   n     0  1  2  3  4  5  6  7  8  9 10 11 12 13 14..
//   e     0  3  5  2 -1 -4  1  6  6  6  3  1 -2  2  2
//   closed 0 ...           0  6  6  6  6  6  6  2  2
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/history_files.h"
#include "engine/messages/message_printer.h"
#include "engine/run/bar_loop.h"
#include "engine/run/daily_arrays.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_entry.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "tests/engine/assets/assets_test_support.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace engine {
namespace {

constexpr double kMonday = 43836;  // 2020-01-06 00:00 UTC
constexpr int kRecords = 24;
constexpr int kStartBar = 2;

// Closes in pips by plan bar; the lookback bars and bars after the table
// keep the neighbouring value.
const int kPips[] = {0, 3, 5, 2, -1, -4, 1, 6, 6, 6, 3, 1, -2, 2};
constexpr int kPlanBars = sizeof kPips / sizeof kPips[0];

double closeOfRecord(int k) {
  const int n = std::clamp(k - kStartBar, 0, kPlanBars - 1);
  return 1.1000 + 0.0001 * kPips[n];
}

std::string fixture() {
  std::string text = "# time high low open close\n";
  char line[160];
  for (int k = 0; k < kRecords; ++k) {
    const double c = closeOfRecord(k);
    std::snprintf(line, sizeof line, "%.12f %.6f %.6f %.6f %.6f\n", kMonday + k / 24.0, c + 0.00005,
                  c - 0.00005, c, c);
    text += line;
  }
  return text;
}

// No costs; the margin either 11 a lot or, with MarginCost 0, from a
// leverage of 100: Price / 100 x PIPCost / PIP = 10 x Price a lot.
const char* const kAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n"
    "EUR/USD,1.1,0,0,0,0.0001,0.1,11,0,1000,0,EURUSD\n";
const char* const kLeveredAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n"
    "EUR/USD,1.1,0,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n";

void enter10() { enterLong(10, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0); }

// What the plan saw at each bar, before its own entries and exits.
struct Seen {
  double marginCost, marginSum;
};
std::vector<Seen> seen;
uint32_t modeFlags = 0;
double capital = 0;
uint32_t curveFlags = 0;
double fitWeightScale = 0;  // 0: the default

// A test's own step at every plan bar (n), before the plan's entries and
// exits, and in the set-up call (-1).
std::function<void(int)> onPlanBar;

void planSetup() {
  if (onPlanBar) onPlanBar(-1);
  g->BarPeriod = 60;
  g->LookBack = kStartBar;
  g->StartDate = 20200106;
  g->EndDate = 20200106;
  g->Slippage = 0;
  g->TradeMode = 2;
  g->ModeFlags |= modeFlags;
  g->Capital = capital;
  g->CurveFlags |= curveFlags;
  if (fitWeightScale > 0) g->FitWeightScale = fitWeightScale;
}

void planBar(int n) {
  if (onPlanBar) onPlanBar(n);
  seen.push_back({g->CurrentAsset ? g->CurrentAsset->MarginCost : 0, g->MarginSum});
  if (n == 0 || n == 9) enter10();
  if (n == 7 || n == 13) exitLong("*", 0, 0);
}

class EquityRunTest : public assets_test::AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    seen.clear();
    onPlanBar = nullptr;
    modeFlags = 0;
    capital = 0;
    curveFlags = 0;
    fitWeightScale = 0;
    std::filesystem::create_directories("Strategy");
    writeHistory("History/EURUSD_2020.t6", fixture());
    attachScriptFunctions();
    window.install();
    window.answers.title = "Tavro";
    window.answers.runMode = engine::kRunModeTest;
    window.answers.assetName = "EUR/USD";
    window.answers.scriptName = "Plan";
    window.answers.scriptPath = "Strategy/Plan.c";
    std::filesystem::copy_file(std::string(STRATEGY_DIR) + "/Plan.so", "Strategy/Plan.so");
    // The session opens the same library; this handle keeps it loaded so that
    // the plan given here is the one the run calls.
    library = dlopen(std::filesystem::absolute("Strategy/Plan.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto use = reinterpret_cast<void (*)(void (*)(), void (*)(int))>(dlsym(library, "usePlan"));
    ASSERT_NE(use, nullptr);
    use(planSetup, planBar);
  }
  void TearDown() override {
    clearTradeLists(3);
    unloadPrices();
    closeSessionLog();
    if (library) dlclose(library);
    initGlobalState(0);
    AssetsTest::TearDown();
  }

  void run(const char* assetList, size_t trades = 2) {
    writeText("History/AssetsFix.csv", assetList);
    ASSERT_EQ(runSession(), 0) << messages();
    ASSERT_EQ(g->StartBar, kStartBar);
    ASSERT_EQ(allTrades().size(), trades);
  }

  engine_test::RecordingWindow window;
  void* library = nullptr;
};

// The bookkeeping bar by bar, with P the peak of min(e, closed), EP the
// highest equity, DL the lowest equity since P's bar:
//   n0  e 0: m = 0 >= P 0: P 0, DL 0, P's bar 2.
//   n1  e 3, n2 e 5: m = min(e, 0) = 0 >= P: P's bar moves on (3, 4), DL = e;
//       EP 3, then 5 (bar 4).
//   n3  e 2: m 0: P's bar 5, DL 2. MAE drawdown EP - e = 3.
//   n4  e -1: below DL: DL -1 at bar 6, 6 - 5 = 1 bar down: longest 1 from
//       bar 5. Below P: 1 bar below the peak, drawdown P - e = 1; MAE 6.
//   n5  e -4: longest 2 bars from bar 5; 2 bars below; drawdown 4; MAE 9.
//   n6  e 1: m 0 >= P: P's bar 8, DL 1.
//   n7  e 6, closed 6: P 6 (bar 9), EP 6 (bar 9).
//   n8, n9  e 6: P's bar 10, then 11.
//   n10 e 3: DL 3 at bar 12, 1 bar from 11; 3 bars below; drawdown 3.
//   n11 e 1: DL 1, 2 bars (not longer than 2); 4 below; drawdown 5.
//   n12 e -2: DL -2 at bar 14, 3 bars from bar 11: longest 3 from bar 11;
//       5 below; drawdown 8; MAE 6 + 2 = 8 < 9.
//   n13 e 2 (closed 2): 6 below.
// Every later bar stays 4 below P: the bars below the peak are 6 + the bars
// from plan bar 14 to the end of the run, the end-of-bars pass included.
TEST_F(EquityRunTest, DrawdownBookkeepingOverTwoTrades) {
  run(kAssetList);
  const PerformanceStats& s = g->Stats;
  EXPECT_NEAR(s.GrossWin, 6, 1e-3);
  EXPECT_NEAR(s.GrossLoss, 4, 1e-3);
  EXPECT_NEAR(s.MaxDrawdown, 8, 1e-3);
  EXPECT_NEAR(s.MaxAdverseDrawdown, 9, 1e-3);
  EXPECT_EQ(s.MaxDownBars, 3);
  EXPECT_EQ(g->LongestDrawdownStart, kStartBar + 9);
  EXPECT_NEAR(g->ProfitPeak, 6, 1e-3);
  EXPECT_EQ(g->ProfitPeakBar, kStartBar + 9);
  EXPECT_NEAR(g->EquityPeak, 6, 1e-3);
  EXPECT_EQ(g->EquityPeakBar, kStartBar + 7);
  EXPECT_NEAR(g->EquityLow, -2, 1e-3);
  EXPECT_EQ(g->EquityLowBar, kStartBar + 12);
  EXPECT_NEAR(g->DrawdownLow, -2, 1e-3);
  EXPECT_EQ(g->DrawdownLowBar, kStartBar + 12);
  // Run bars 2 .. NumBars - 1, then the end-of-bars pass at NumBars.
  const int lastPass = g->StartBar + g->RunBars;
  EXPECT_EQ(s.DownBars, 6 + (lastPass - (kStartBar + 14) + 1));
  // Margin: 11 a lot, 10 lots, held at the bookkeeping of plan bars 0..6 and
  // 9..12: 11 bars of 110, spread over the run's bars.
  EXPECT_NEAR(g->MeanMargin, 11 * 110.0 / g->RunBars, 1e-6);
  // Every bar of the history is 0.0001 high (close +- 0.00005), and every
  // pass over a bar, lookback bars included, adds its range. The set-up call
  // leaves CurrentBar at 0, so the first pass is max(StartBar - LookBack, 0 +
  // 1) = bar 1; the passes over bars 1 .. NumBars - 1 add their ranges, the
  // end-of-bars pass past the last bar adds nothing.
  EXPECT_EQ(g->StartBar - g->LookBack, 0);
  EXPECT_NEAR(g->BarRangeSum, 0.0001 * (g->NumBars - 1), 1e-7 * g->NumBars);
}

// The drawdowns are divided by the square root of FitWeightScale: with 4,
// MaxDrawdown 8 / 2 = 4 and the MAE drawdown 9 / 2 = 4.5; the bars and
// levels are those of the run above.
TEST_F(EquityRunTest, DrawdownsScaledByTheFitWeightScale) {
  fitWeightScale = 4;
  run(kAssetList);
  const PerformanceStats& s = g->Stats;
  EXPECT_NEAR(s.MaxDrawdown, 4, 1e-3);
  EXPECT_NEAR(s.MaxAdverseDrawdown, 4.5, 1e-3);
  EXPECT_EQ(s.MaxDownBars, 3);
  EXPECT_EQ(g->LongestDrawdownStart, kStartBar + 9);
  EXPECT_NEAR(g->ProfitPeak, 6, 1e-3);
  EXPECT_NEAR(g->EquityLow, -2, 1e-3);
}

// The per-bar curves: the equity curve holds e; the profit curve e plus the
// capital of a Test, unless CurveFlags 0x400 leaves it out; the drawdown curve
// e below the peak of min(e, closed), or below the highest equity with
// ModeFlags 0x40; with ModeFlags 0x10000000 both curves use the closed profit
// instead of e.
struct CurveCase {
  const char* what;
  uint32_t modeFlags;
  double capital;
  uint32_t curveFlags;
  double profit[kPlanBars];
  double drawdown[kPlanBars];
};

const CurveCase kCurveCases[] = {
    {"from the equity, below the closed peak", 0, 0, 0,
     {0, 3, 5, 2, -1, -4, 1, 6, 6, 6, 3, 1, -2, 2},
     {0, 0, 0, 0, -1, -4, 0, 0, 0, 0, -3, -5, -8, -4}},
    // EP: 0, 3, 5, 5, 5, 5, 5, 6, ...
    {"from the equity, below the highest equity", 0x40, 0, 0,
     {0, 3, 5, 2, -1, -4, 1, 6, 6, 6, 3, 1, -2, 2},
     {0, 0, 0, -3, -6, -9, -4, 0, 0, 0, -3, -5, -8, -4}},
    // The closed profit: 0 up to n 6, 6 from n 7, 2 from n 13; its peak P.
    {"from the closed profit", 0x10000000, 0, 0,
     {0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6, 6, 6, 2},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4}},
    // A capital of 1000 lifts the profit curve, not the drawdowns.
    {"with the capital", 0, 1000, 0,
     {1000, 1003, 1005, 1002, 999, 996, 1001, 1006, 1006, 1006, 1003, 1001, 998, 1002},
     {0, 0, 0, 0, -1, -4, 0, 0, 0, 0, -3, -5, -8, -4}},
    {"without the capital", 0, 1000, 0x400,
     {0, 3, 5, 2, -1, -4, 1, 6, 6, 6, 3, 1, -2, 2},
     {0, 0, 0, 0, -1, -4, 0, 0, 0, 0, -3, -5, -8, -4}},
};

void PrintTo(const CurveCase& c, std::ostream* out) { *out << c.what; }

class EquityCurveTest : public EquityRunTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(EquityCurveTest, PerBarCurves) {
  const CurveCase& c = GetParam();
  modeFlags = c.modeFlags;
  capital = c.capital;
  curveFlags = c.curveFlags;
  run(kAssetList);
  ASSERT_NE(g->EquityCurve, nullptr);
  ASSERT_NE(g->ProfitCurve, nullptr);
  ASSERT_NE(g->DrawdownCurve, nullptr);
  for (int n = 0; n < kPlanBars; ++n) {
    const int bar = kStartBar + n;
    EXPECT_NEAR(g->EquityCurve[bar], kCurveCases[0].profit[n], 1e-3) << "bar " << bar;
    EXPECT_NEAR(g->ProfitCurve[bar], c.profit[n], 1e-3) << "bar " << bar;
    EXPECT_NEAR(g->DrawdownCurve[bar], c.drawdown[n], 1e-3) << "bar " << bar;
  }
  // No bookkeeping in the lookback.
  EXPECT_EQ(g->ProfitCurve[kStartBar - 1], 0);
  EXPECT_EQ(g->EquityCurve[kStartBar - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, EquityCurveTest, ::testing::ValuesIn(kCurveCases),
                         [](const auto& info) { return std::to_string(info.index); });

// MarginCost 0 with Leverage 100 in the asset list: the margin of a lot
// follows the price on every bar, 10 x Price (bar n 5: 10 x 1.0996 =
// 10.996). A trade keeps the margin of its entry bar: the first 10 x 11.000
// = 110, the second 10 x 11.006 = 110.06; the run's margin is their sum
// while they are open.
TEST_F(EquityRunTest, MarginFollowsTheLeverageOnEveryBar) {
  run(kLeveredAssetList);
  ASSERT_EQ(seen.size(), static_cast<size_t>(g->RunBars) + 1) << "the bars and the pass that ends them";
  for (int n = 0; n < kPlanBars; ++n)
    EXPECT_NEAR(seen[n].marginCost, 10 * (1.1000 + 0.0001 * kPips[n]), 1e-5) << "n " << n;
  const TradeRecord* first = allTrades()[0];
  const TradeRecord* second = allTrades()[1];
  EXPECT_NEAR(first->MarginCost, 11.000, 1e-5);
  EXPECT_NEAR(second->MarginCost, 11.006, 1e-5);
  EXPECT_NEAR(seen[1].marginSum, 110.0, 1e-4);   // after the first entry
  EXPECT_NEAR(seen[8].marginSum, 0, 1e-4);       // after the first exit
  EXPECT_NEAR(seen[10].marginSum, 110.06, 1e-4);  // after the second entry
  EXPECT_NEAR(g->MeanMargin, (7 * 110.0 + 4 * 110.06) / g->RunBars, 1e-4);
  EXPECT_NEAR(findAsset("EUR/USD")->Leverage, 100, 1e-9);
}

// ---- the short ways of bars without trades

// Runs whose bars without trades take the short ways (setQuietBars: the
// handler's and the valuation's answers asked inline, the kept quiet bar's
// bookkeeping) against the same runs with the handler, markToMarket and the
// full steps on every bar: the account and open figures that the plan sees
// at each bar, the per-bar curves, the daily equity and the statistics, to
// the bit. After plan bar 13 no trade is open, and the plan moves the peak
// and low marks to the equity (2) at plan bar 14, so that the bars after it
// are flat; each case changes, from plan bar 16 on, something a kept answer
// would miss.
struct QuietCase {
  const char* what;
  double capital;
  void (*step)(int n);
  size_t trades = 2;
};

const QuietCase kQuietCases[] = {
    {"a trade after flat bars", 0,
     [](int n) {
       if (n == 17) enter10();
       if (n == 19) exitLong("*", 0, 0);
     },
     3},
    {"the capital changed", 1000, [](int n) { if (n == 16) g->Capital = 2500; }},
    {"the capital left out of the curves", 1000, [](int n) { if (n == 16) g->CurveFlags |= kCurveNoCapital; }},
    {"drawdown and margin figures of -0 and below zero", 0,
     [](int n) {
       if (n == 16) g->Stats.MaxAdverseDrawdown = -3;
       if (n == 17) g->MeanMargin = -0.0;
       if (n == 18) g->Stats.MaxAdverseDrawdown = -std::numeric_limits<double>::quiet_NaN();
     }},
    {"open figures written by the script", 0,
     [](int n) {
       if (n == 16) g->Stats.MaxOpenMargin = -2, g->MaxOpenTrades = -1;
       if (n == 17) g->WinValue = -0.0, g->PendingCount = 3;
       if (n == 18) g->MarginSum = -0.0;
       if (n == 19)
         for (ComponentStatus* c : componentRecords()) c->WinValue = 1, c->LosingOpen = 2;
     }},
    {"the account written by the script", 0, [](int n) { if (n == 16) g->Balance = 77, g->Equity = -0.0; }},
    {"-0 and NaN in the next curve entries", 0,
     [](int n) {
       if (n != 16) return;
       g->ProfitCurve[g->CurrentBar + 1] = -0.0;
       g->DrawdownCurve[g->CurrentBar + 1] = std::numeric_limits<double>::quiet_NaN();
       g->EquityCurve[g->CurrentBar + 2] = -0.0f;
     }},
};

void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.what; }

// The bytes of n values.
template <typename T>
std::vector<unsigned char> bytesOf(const T* p, size_t n) {
  std::vector<unsigned char> b(sizeof(T) * n);
  if (p && n) std::memcpy(b.data(), p, b.size());
  return b;
}

// What a run leaves, and what its plan saw at each bar, as bytes.
struct RunBytes {
  std::vector<unsigned char> seen, equity, profit, drawdown, daily, stats, marks;
};

class QuietBarTest : public EquityRunTest, public ::testing::WithParamInterface<QuietCase> {
 protected:
  void TearDown() override {
    setQuietBars(true);
    EquityRunTest::TearDown();
  }

  RunBytes runWith(bool quiet) {
    const QuietCase& c = GetParam();
    RunBytes r;
    setQuietBars(quiet);
    capital = c.capital;
    onPlanBar = [&r, &c](int n) {
      if (n < 0) return;
      const double figures[] = {g->Balance, g->Equity, g->MarginValue, g->WinValue, g->LossValue, g->MarginSum,
                                g->MeanMargin, g->Stats.MaxOpenMargin, g->Stats.MaxAdverseDrawdown};
      const int counts[] = {g->MaxOpenTrades, g->PendingCount, g->ActiveTradeCount, g->OpenLongCount};
      for (const auto& b : {bytesOf(figures, std::size(figures)), bytesOf(counts, std::size(counts))})
        r.seen.insert(r.seen.end(), b.begin(), b.end());
      for (const ComponentStatus* s : componentRecords()) {
        const auto b = bytesOf(s, 1);
        r.seen.insert(r.seen.end(), b.begin(), b.end());
      }
      if (n == 14)
        g->ProfitPeak = g->DrawdownLow = g->EquityPeak = g->EquityLow = g->Stats.GrossWin - g->Stats.GrossLoss;
      c.step(n);
    };
    run(kAssetList, c.trades);
    const size_t bars = static_cast<size_t>(g->NumBars);
    r.equity = bytesOf(g->EquityCurve, bars);
    r.profit = bytesOf(g->ProfitCurve, bars);
    r.drawdown = bytesOf(g->DrawdownCurve, bars);
    r.daily = bytesOf(g->DailyEquity, static_cast<size_t>(recordedDays()));
    r.stats = bytesOf(&g->Stats, 1);
    const double marks[] = {g->ProfitPeak, g->DrawdownLow, g->EquityPeak, g->EquityLow,
                            g->MeanMargin, g->Balance,     g->Equity,     g->MarginValue};
    const int bars2[] = {g->ProfitPeakBar, g->DrawdownLowBar, g->EquityPeakBar, g->EquityLowBar, g->MaxOpenTrades};
    r.marks = bytesOf(marks, std::size(marks));
    const auto b = bytesOf(bars2, std::size(bars2));
    r.marks.insert(r.marks.end(), b.begin(), b.end());
    return r;
  }
};

TEST_P(QuietBarTest, SameAsTheFullWay) {
  const RunBytes full = runWith(false);
  TearDown();
  SetUp();
  const RunBytes quiet = runWith(true);
  EXPECT_FALSE(full.seen.empty());
  EXPECT_TRUE(quiet.seen == full.seen) << "what the plan saw differs";
  EXPECT_TRUE(quiet.equity == full.equity) << "equity curve differs";
  EXPECT_TRUE(quiet.profit == full.profit) << "profit curve differs";
  EXPECT_TRUE(quiet.drawdown == full.drawdown) << "drawdown curve differs";
  EXPECT_TRUE(quiet.daily == full.daily) << "daily equity differs";
  EXPECT_TRUE(quiet.stats == full.stats) << "statistics differ";
  EXPECT_TRUE(quiet.marks == full.marks) << "peaks, lows or account differ";
}

INSTANTIATE_TEST_SUITE_P(Cases, QuietBarTest, ::testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- the diagnostics notes of every bar

// The bar loop leaves out its diagnostics notes around `run` when they would
// reach nothing, asking the state on every bar: switched on in the middle of
// a run by the script's flag (at plan bar 3 = bar 5, inside its `run`, so that
// bar's "run" note is past) they come back at once, and go again when it is
// switched off (plan bar 6). The window's switch ("-diag") is kept from the
// start of the bar loop: set after the window was attached, and with the
// script's flag cleared on every bar, it alone keeps the notes coming.
struct DiagnosticsCase {
  const char* what;
  bool windowSwitch;
  const char* file;  // the switch is on before the session's log names are set
  std::vector<std::string> present, absent;
};

const DiagnosticsCase kDiagnosticsCases[] = {
    {"the script's flag", false, "Log/Plandiag.txt", {"\nreturn\n", "\nrun 6", "\nrun 8"}, {"\nrun 5", "\nrun 9"}},
    {"the window's switch", true, "diag.txt", {"\nrun 5", "\nrun 9", "\nrun 15"}, {}},
};

void PrintTo(const DiagnosticsCase& c, std::ostream* out) { *out << c.what; }

class DiagnosticsNoteTest : public EquityRunTest, public ::testing::WithParamInterface<DiagnosticsCase> {};

TEST_P(DiagnosticsNoteTest, FollowTheSwitchesMidRun) {
  const DiagnosticsCase& c = GetParam();
  window.answers.diagnostics = c.windowSwitch;
  onPlanBar = [&c](int n) {
    if (c.windowSwitch) g->OptionFlags &= ~kOptDiagnostics;
    if (!c.windowSwitch && n == 3) g->OptionFlags |= kOptDiagnostics;
    if (!c.windowSwitch && n == 6) g->OptionFlags &= ~kOptDiagnostics;
  };
  run(kAssetList);
  resetMessagePrinter();  // closes the diagnostics file
  const std::string text = readText(c.file);
  for (const std::string& piece : c.present) EXPECT_NE(text.find(piece), std::string::npos) << piece;
  for (const std::string& piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece;
}

INSTANTIATE_TEST_SUITE_P(Switches, DiagnosticsNoteTest, ::testing::ValuesIn(kDiagnosticsCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace engine
