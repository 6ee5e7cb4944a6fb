// Steps of every bar of the loop that take a shorter way when they can, each
// against its full way over a table of cases.
//
// The equity bookkeeping of a flat bar (e, the closed profit and the peak and
// low marks one finite value, no margin in use: every bar of a run without
// trades) against the full steps: for every case of the table, the flat
// steps either decline and write nothing, or write exactly what the full
// steps write, to the bit (the global state's bytes and the three per-bar
// curves). The loop's bookkeeping of bars in a row, which answers a bar
// whose figures are those of the last flat bar from a kept quiet bar,
// against the full steps, with every kind of change between the bars. And
// the run's equity, answered from the last computed one while the trade
// figures stay, against the sum worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/run/bar_tick_times.h"
#include "engine/run/equity_bookkeeping.h"
#include "engine/state/global_state.h"
#include "platform/numerics.h"

namespace engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kBars = 8;
constexpr int kBar = 5;

struct Case {
  const char* name;
  bool flat;  // the flat steps take the bar
  double winValue, grossWin, grossLoss, lossValue;
  double profitPeak, drawdownLow, equityPeak, equityLow;
  double maxAdverse, marginSum, meanMargin;
  double capital;
  uint32_t curveFlags, modeFlags, runState;
  int sampleCycles;
  double fitWeightScale;
  double profitEntry, drawdownEntry;  // the curves' entries of the bar before it
  bool curves;
};

const double Z = 0.0, MZ = -0.0;

const Case kCases[] = {
    // name, flat, win value, gross win, gross loss, loss value, profit peak, drawdown low, equity peak,
    // equity low, max adverse, margin sum, mean margin, capital, curve flags, mode flags, run state,
    // sample cycles, fit weight scale, profit entry, drawdown entry, curves
    {"no trades", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"no trades, capital", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1000, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"capital left out of the curves", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, -1000, kCurveNoCapital, 0,
     kRunTest, 0, 1, Z, Z, true},
    {"live: no capital in the curves", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 500, 0, 0, kRunTrade, 0, 1, Z, Z,
     true},
    {"third sample cycle adds a third", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1000, 0, 0, kRunTest, 3, 1, 500.25,
     -7.5, true},
    {"closed trades, none open, at the peak", true, Z, 400, 150, Z, 250, 250, 250, 250, 3, Z, 0.5, 0, 0, 0,
     kRunTest, 0, 1, Z, Z, true},
    {"at a negative peak", true, Z, 100, 150, Z, -50, -50, -50, -50, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"a -0 mean margin becomes +0", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, MZ, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"a -0 margin sum keeps a -0 mean", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, MZ, MZ, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"a negative max adverse drawdown becomes +0", true, Z, Z, Z, Z, Z, Z, Z, Z, -5, Z, Z, 0, 0, 0, kRunTest, 0, 1,
     Z, Z, true},
    {"a -0 max adverse drawdown stays", true, Z, Z, Z, Z, Z, Z, Z, Z, MZ, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"a NaN max adverse drawdown stays", true, Z, Z, Z, Z, Z, Z, Z, Z, -kNaN, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"a -0 drawdown entry becomes +0", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, MZ, MZ,
     true},
    {"NaN and infinite entries", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, kNaN, -kInf,
     true},
    {"equity of -0", true, MZ, MZ, Z, Z, MZ, MZ, MZ, MZ, Z, Z, Z, 0, kCurveNoCapital, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"curves from closed profit, equity drawdown", true, Z, 10, Z, Z, 10, 10, 10, 10, Z, Z, Z, 100, 0,
     kModeCurveFromProfit | kModeEquityDrawdown, kRunTest, 0, 1, Z, Z, true},
    {"weight scale", true, Z, Z, Z, Z, Z, Z, Z, Z, -1, Z, Z, 0, 0, 0, kRunTrain, 0, 4, Z, Z, true},
    {"no curves", true, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1000, 0, 0, kRunTest, 0, 1, Z, Z, false},
    {"an open trade", false, 30, Z, Z, Z, Z, Z, Z, Z, Z, 11, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"an open trade at a loss", false, Z, Z, Z, 20, Z, Z, Z, Z, Z, 11, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"margin in use", false, Z, Z, Z, Z, Z, Z, Z, Z, Z, 75, Z, 0, 0, 0, kRunTest, 2, 1, Z, Z, true},
    {"below the equity peak", false, Z, 100, Z, Z, 100, 100, 180, 100, 80, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"below the profit peak", false, Z, 100, Z, Z, 120, 100, 100, 100, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"above the equity low only", false, Z, 100, Z, Z, 100, 100, 100, 90, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"first bar: marks still 0", false, Z, 40, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"-0 against +0 marks", false, MZ, MZ, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"infinite equity", false, Z, kInf, Z, Z, kInf, kInf, kInf, kInf, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z,
     true},
    {"NaN equity", false, Z, kNaN, Z, Z, kNaN, kNaN, kNaN, kNaN, Z, Z, Z, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
    {"NaN mean margin", false, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, kNaN, 0, 0, 0, kRunTest, 0, 1, Z, Z, true},
};

// The global state and the three curves as bytes.
struct Snapshot {
  std::vector<unsigned char> state, equity, profit, drawdown;
  bool operator==(const Snapshot&) const = default;
};

class FlatEquityTest : public ::testing::Test {
 protected:
  void SetUp() override { initGlobalState(0); }
  void TearDown() override { initGlobalState(0); }

  void setUpCase(const Case& c) {
    initGlobalState(0);
    g->RunState = kRunActive | c.runState;
    g->WinValue = c.winValue;
    g->Stats.GrossWin = c.grossWin;
    g->Stats.GrossLoss = c.grossLoss;
    g->LossValue = c.lossValue;
    g->ProfitPeak = c.profitPeak;
    g->DrawdownLow = c.drawdownLow;
    g->EquityPeak = c.equityPeak;
    g->EquityLow = c.equityLow;
    g->Stats.MaxAdverseDrawdown = c.maxAdverse;
    g->Stats.MaxDrawdown = 2;
    g->Stats.DownBars = 3;
    g->MarginSum = c.marginSum;
    g->MeanMargin = c.meanMargin;
    g->Capital = c.capital;
    g->CurveFlags = c.curveFlags;
    g->ModeFlags = c.modeFlags;
    g->SampleCycles = c.sampleCycles;
    g->FitWeightScale = c.fitWeightScale;
    g->RunBars = kBars;
    g->CurrentBar = kBar;
    g->ProfitPeakBar = g->DrawdownLowBar = g->EquityPeakBar = g->EquityLowBar = 1;
    equity.assign(kBars, 7.0f);
    profit.assign(kBars, 0.0);
    drawdown.assign(kBars, 0.0);
    profit[kBar] = c.profitEntry;
    drawdown[kBar] = c.drawdownEntry;
    g->EquityCurve = c.curves ? equity.data() : nullptr;
    g->ProfitCurve = c.curves ? profit.data() : nullptr;
    g->DrawdownCurve = c.curves ? drawdown.data() : nullptr;
  }

  template <typename T>
  static std::vector<unsigned char> bytesOf(const T* p, size_t n) {
    std::vector<unsigned char> b(sizeof(T) * n);
    std::memcpy(b.data(), p, b.size());
    return b;
  }
  Snapshot snapshot() const {
    return {bytesOf(g, 1), bytesOf(equity.data(), equity.size()), bytesOf(profit.data(), profit.size()),
            bytesOf(drawdown.data(), drawdown.size())};
  }
  void restore(const Snapshot& s) {
    std::memcpy(g, s.state.data(), s.state.size());
    std::memcpy(equity.data(), s.equity.data(), s.equity.size());
    std::memcpy(profit.data(), s.profit.data(), s.profit.size());
    std::memcpy(drawdown.data(), s.drawdown.data(), s.drawdown.size());
  }

  std::vector<float> equity;
  std::vector<double> profit, drawdown;
};

uint64_t bitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST_F(FlatEquityTest, FlatStepsWriteWhatTheFullStepsWrite) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setUpCase(c);
    const double e = equityNow();
    EXPECT_EQ(bitsOf(e), bitsOf(c.winValue + c.grossWin - c.grossLoss - c.lossValue));
    const Snapshot before = snapshot();
    equityBookkeepingFully(e);
    const Snapshot full = snapshot();
    restore(before);
    const bool flat = flatEquityBookkeeping(e);
    EXPECT_EQ(flat, c.flat);
    if (!flat) {
      EXPECT_TRUE(snapshot() == before) << "declined, yet wrote";
      equityBookkeeping(e);  // the full steps through the choice
    } else {
      EXPECT_TRUE(snapshot().state == full.state) << "global state differs";
    }
    const Snapshot got = snapshot();
    EXPECT_TRUE(got.equity == full.equity) << "equity curve differs";
    EXPECT_TRUE(got.profit == full.profit) << "profit curve differs: " << profit[kBar];
    EXPECT_TRUE(got.drawdown == full.drawdown) << "drawdown curve differs: " << drawdown[kBar];
    EXPECT_TRUE(got == full);
  }
}

// A run of bars: flat ones, then a trade opens (not flat), closes at a
// profit (flat at the new peak), with the kept answers carried from bar to
// bar; each bar's result the same as the full steps'.
TEST_F(FlatEquityTest, KeptAnswersFollowTheTradeFigures) {
  setUpCase(kCases[1]);
  struct Step {
    double winValue, grossWin;
  } steps[] = {{0, 0}, {0, 0}, {12.5, 0}, {30, 0}, {0, 30}, {0, 30}, {0, 30}, {0, 30}};
  int flatBars = 0;
  for (int bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(bar);
    g->CurrentBar = bar;
    g->WinValue = steps[bar].winValue;
    g->Stats.GrossWin = steps[bar].grossWin;
    const double e = equityNow();
    EXPECT_EQ(e, steps[bar].winValue + steps[bar].grossWin);
    const Snapshot before = snapshot();
    equityBookkeepingFully(e);
    const Snapshot full = snapshot();
    restore(before);
    if (flatEquityBookkeeping(e)) ++flatBars;
    else equityBookkeepingFully(e);
    EXPECT_TRUE(snapshot() == full);
  }
  EXPECT_EQ(flatBars, 5);  // bars 0, 1 and the three after the close that found the peak
}

// The loop's bookkeeping of bars in a row (barBookkeeping: the kept quiet bar
// while the words of the last flat bar hold, else the flat or the full
// steps) against the full steps: each case's bar and the two after it, with
// one change made before the second, where a kept quiet bar would answer
// with the figures of the bar before. The kept bar is carried from case to
// case, as from cycle to cycle of a session.
struct Change {
  const char* name;
  void (*apply)();
};
const Change kChanges[] = {
    {"nothing", [] {}},
    {"capital", [] { g->Capital = 2500; }},
    {"capital's sign", [] { g->Capital = -g->Capital; }},
    {"sample cycles", [] { g->SampleCycles = 2; }},
    {"many sample cycles", [] { g->SampleCycles += 65536; }},
    {"capital left out", [] { g->CurveFlags ^= kCurveNoCapital; }},
    {"trading", [] { g->RunState ^= kRunTrade; }},
    {"a trade opens", [] { g->WinValue = 12.5, g->MarginSum = 11; }},
    {"a trade closes at a profit", [] { g->Stats.GrossWin += 30; }},
    {"a loss of -0", [] { g->Stats.GrossLoss = -0.0; }},
    {"the adverse drawdown below zero", [] { g->Stats.MaxAdverseDrawdown = -5; }},
    {"a -0 mean margin", [] { g->MeanMargin = -0.0; }},
    {"a -0 margin sum", [] { g->MarginSum = -0.0; }},
    {"the profit peak moved", [] { g->ProfitPeak += 1; }},
    {"the equity low moved", [] { g->EquityLow = -1; }},
    {"-0 and NaN in the next entries", [] {
       if (g->ProfitCurve) g->ProfitCurve[g->CurrentBar + 1] = -0.0;
       if (g->DrawdownCurve) g->DrawdownCurve[g->CurrentBar + 1] = kNaN;
     }},
    {"the curves taken away", [] { g->ProfitCurve = nullptr, g->DrawdownCurve = nullptr; }},
};

TEST_F(FlatEquityTest, QuietBarsWriteWhatTheFullStepsWrite) {
  for (const Case& c : kCases) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(std::string(c.name) + ", then " + change.name);
      setUpCase(c);
      for (int bar = kBar; bar < kBars; ++bar) {
        SCOPED_TRACE(bar);
        g->CurrentBar = bar;
        if (bar == kBar + 1) change.apply();
        const Snapshot before = snapshot();
        const double e = equityNow();
        equityBookkeepingFully(e);
        const Snapshot full = snapshot();
        restore(before);
        EXPECT_EQ(bitsOf(barBookkeeping()), bitsOf(e));
        const Snapshot got = snapshot();
        EXPECT_TRUE(got.state == full.state) << "global state differs";
        EXPECT_TRUE(got.equity == full.equity) << "equity curve differs";
        EXPECT_TRUE(got.profit == full.profit) << "profit curve differs: " << profit[bar];
        EXPECT_TRUE(got.drawdown == full.drawdown) << "drawdown curve differs: " << drawdown[bar];
      }
    }
  }
}

// The day number of a date, by integer steps for dates of 1 .. 2^31 days,
// against platform::floorToInt for dates of every kind: whole days, the last
// representable time before midnight, below 1, negative, huge, infinite, NaN.
TEST(DayNumberTest, SameAsTheFloor) {
  const double before = std::nextafter(45000.0, 0.0);
  const double times[] = {45000.0,       45000.5,     before,      1.0,         std::nextafter(1.0, 0.0),
                          0.75,          0.0,         -0.0,        -0.25,       -1.0,
                          -45000.5,      1e-300,      2147483647.5, 2147483648.0, 4e9,
                          -2147483648.0, -3e9,        kInf,        -kInf,       kNaN,
                          -kNaN,         1073741824.0, 2.0 - 1e-15, 36526.0 + 1.0 / 1440, 3.0};
  for (double t : times) {
    SCOPED_TRACE(t);
    EXPECT_EQ(dayNumberOf(t), platform::floorToInt(t));
  }
  for (double t = 0.5; t < 3e9; t = t * 1.37 + 0.013) EXPECT_EQ(dayNumberOf(t), platform::floorToInt(t)) << t;
}

}  // namespace
}  // namespace engine
