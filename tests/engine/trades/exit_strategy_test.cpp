// Complete backtests of a strategy library over hourly fixture bars with the
// trade handler running every bar: stops and targets hit inside a bar, a
// trailing stop that follows the price and is hit when the price turns, an
// exit by time, a reversal, pending entries removed and expired, a margin
// call, virtual hedging that nets a long against a short through pool trades,
// a partial close, an exit by a trade function, the trailing settings (slope,
// lock, step, factor) and the slippage of entries and exits. Every stop level,
// exit price, result and statistic is worked out by hand in the comments.
//
// EUR/USD as in strategy_run.h: units factor 1000 per price unit and lot,
// commission 0.06 a lot, spread 0.0002, margin 11 a lot, RollLong -0.04 a lot
// and day. The close rises by 0.0005 an hour to 1.1100 at bar 20 and falls by
// 0.0005 an hour after: close(k) = 1.1000 + 0.0005 k up to k = 20; high =
// close + 0.0003, low = close - 0.0004, open = close - 0.0001. Bar k holds
// record k and its time is hour k after Monday 00:00. StartBar is 3, so the
// plan's bar n is bar n + 3: every entry at n 2 is made at bar 5's close
// 1.1025, bar 9 (close 1.1045) has high 1.1048 and low 1.1041.
// A long's value is (exit - entry - spread) x 1000 x lots - commission, a
// short's (entry - exit - spread at entry) x 1000 x lots - commission.
#include <cstdio>
#include <ostream>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "tests/engine/trades/strategy_run.h"

namespace engine {
namespace {

using namespace strategy_run;

constexpr double kValue = 1e-3;  // values and prices are f32 in the record

double peakClose(int k) { return k <= 20 ? 1.1000 + 0.0005 * k : 1.1100 - 0.0005 * (k - 20); }

// The plain formatters, with the amount texts of exit lines and messages.
class ExitFormats : public assets_test::PlainAnalysis {
 public:
  using PlainAnalysis::PlainAnalysis;
  const char* formatAmount(double value) override {
    char* out = nextTempString();
    std::snprintf(out, 512, "%.2f", value);
    return out;
  }
  const char* formatSignedAmount(double value) override {
    char* out = nextTempString();
    std::snprintf(out, 512, value > 0 ? "+%.2f" : value < 0 ? "%.2f" : "0", value);
    return out;
  }
  const char* formatMoney(double value) override {
    char* out = nextTempString();
    std::snprintf(out, 512, "%.2f$", value);
    return out;
  }
};

class ExitRunTest : public StrategyRun {
 protected:
  void SetUp() override {
    StrategyRun::SetUp();
    writeHistory("History/EURUSD_2020.t6", fixture(peakClose, 0.0001));
    setAnalysisServices(&formats);
    libraryPath = EXIT_STRATEGY;
    withTradeHandler = true;
  }
  void beforeMain() override {
    *entry<int*>("scenario") = scenario_;
    *entry<double*>("trailSlope") = trailSlope;
    *entry<double*>("trailLock") = trailLock;
    *entry<double*>("trailStep") = trailStep;
    *entry<double*>("trailPercent") = trailPercent;
    *entry<int*>("trailShort") = trailShort ? 1 : 0;
    *entry<double*>("slippage") = slippage;
  }

  void runScenario(int n) {
    scenario_ = n;
    runStrategy("EUR/USD");
  }
  TradeRecord* trade(size_t i) {
    EXPECT_LT(i, allTrades().size());
    return i < allTrades().size() ? allTrades()[i] : nullptr;
  }
  static bool printedText(const std::string& text) {
    for (const auto& m : recordedMessages())
      if (m.text == text) return true;
    return false;
  }
  static bool printedPart(const std::string& part) {
    for (const auto& m : recordedMessages())
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  // The stop level of trade i after bar k.
  double stopAfter(int k, size_t i = 0) const {
    return k < static_cast<int>(stops.size()) && i < stops[k].size() ? stops[k][i] : -1;
  }

  ExitFormats formats{&services};
  int scenario_ = 0;
  // The settings of scenarios 10 (trailing) and 11 (slippage).
  double trailSlope = 100, trailLock = 0, trailStep = 0, trailPercent = 100;
  bool trailShort = false;
  double slippage = 0;
};

TEST_F(ExitRunTest, StopAndTargetHitInsideABar) {
  runScenario(1);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* sht = trade(0);
  TradeRecord* lng = trade(1);
  // Both at 1.1025: the short's stop 1.1045, the long's take-profit 1.1045.
  // Bar 8's high 1.1043 touches neither; bar 9's high 1.1048 both. The fill
  // setting 1 lets a gap fill at the open, but bar 9 opens at 1.1044, below
  // the stop: the short is stopped at max(1.1045, 1.1044) = 1.1045, the long
  // takes its profit at the level.
  //   short: (1.1025 - 1.1045 - 0.0002) x 1000 - 0.06 = -2.26
  //   long:  (1.1045 - 1.1025 - 0.0002) x 1000 - 0.06 = +1.74
  EXPECT_EQ(sht->Flags & (kTradeOpen | kTradeStop), kTradeStop);
  EXPECT_EQ(lng->Flags & (kTradeOpen | kTradeTarget), kTradeTarget);
  EXPECT_NEAR(sht->Price, 1.1045, 1e-6);
  EXPECT_NEAR(lng->Price, 1.1045, 1e-6);
  EXPECT_NEAR(sht->Profit, -2.26, kValue);
  EXPECT_NEAR(lng->Profit, 1.74, kValue);
  EXPECT_EQ(sht->ExitBar, 9);
  EXPECT_EQ(lng->ExitBar, 9);
  EXPECT_TRUE(printedText("\n[EUR/USD::S0501] Stop 1@1.10450: -2.26 at 09:00:00"));
  EXPECT_TRUE(printedText("\n[EUR/USD::L0502] Target 1@1.10450: +1.74 Bid 1.10430 at 09:00:00"));

  // The run: one win and one loss, 4 bars each; pips 17.4 - 22.6; the spread
  // paid 0.0002 x 1000 per trade; nothing left open.
  const PerformanceStats& s = g->Stats;
  EXPECT_EQ(s.WinCount, 1);
  EXPECT_EQ(s.LossCount, 1);
  EXPECT_NEAR(s.GrossWin, 1.74, kValue);
  EXPECT_NEAR(s.GrossLoss, 2.26, kValue);
  EXPECT_NEAR(s.LargestWin, 1.74, kValue);
  EXPECT_NEAR(s.LargestLoss, 2.26, kValue);
  EXPECT_NEAR(s.NetPips, -5.2, 1e-2);
  EXPECT_EQ(s.TradeBars, 8);
  EXPECT_EQ(s.WinBars, 4);
  EXPECT_EQ(s.LossBars, 4);
  EXPECT_NEAR(s.SpreadCost, -0.4, kValue);
  EXPECT_EQ(g->ActiveTradeCount, 0);
  EXPECT_NEAR(g->MarginSum, 0, 1e-9);
  EXPECT_TRUE(openTrades().empty() || !(openTrades()[0]->Flags & kTradeOpen));
  // The components: the long side's win, the short side's loss per lot.
  EXPECT_EQ(lng->Component->WinCount, 1);
  EXPECT_NEAR(lng->Component->WinSum, 1.74, kValue);
  EXPECT_NEAR(lng->Component->Results[0], 0.00174, 1e-6);  // per unit and lot
  EXPECT_EQ(sht->Component->LossCount, 1);
  EXPECT_NEAR(sht->Component->LargestLossPerLot, 2.26, kValue);
}

TEST_F(ExitRunTest, TrailingStopFollowsThePriceAndIsHitWhenItTurns) {
  runScenario(2);
  ASSERT_EQ(allTrades().size(), 1u);
  TradeRecord* t = trade(0);
  // Entry 1.1025, stop 1.1005 (distance -0.0020), trail level 1.1035 (trail
  // distance 0.0010), slope 100%, trail factor 1. Once the high passes the
  // trail level the stop is c = (level - entry) + (high - level) + entry -
  // 0.0020 - 0.0010 = high - 0.0030:
  //   bar 6: high 1.1033, below the trail level: the stop stays 1.1005
  //   bar 7: high 1.1038 -> 1.1008 (a move of 3 pips is reported)
  //   bar 20: high 1.1103 -> 1.1073; bar 21: high 1.1098 -> 1.1068, the
  //   stop does not move back.
  // Bar 25 (close 1.1075) has low 1.1071 <= 1.1073 and opens at 1.1074: the
  // stop fills at min(1.1073, 1.1074) = 1.1073. 20 hours from entry are one
  // rollover day at -0.04:
  //   (1.1073 - 1.1025 - 0.0002) x 1000 - 0.04 - 0.06 = +4.50
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Trail 1@1.10250 Stop 1.10080 at 07:00:00"));
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Trail 1@1.10250 Stop 1.10730 at 20:00:00"));
  EXPECT_FALSE(printedPart("at 21:00:00"));
  EXPECT_EQ(t->Flags & (kTradeOpen | kTradeStop), kTradeStop);
  EXPECT_EQ(t->ExitBar, 25);
  EXPECT_NEAR(t->StopLevel, 1.1073, 1e-6);
  EXPECT_NEAR(t->BrokerStop, 1.1073, 1e-6);  // the stop last reported
  EXPECT_NEAR(t->Roll, -0.04, kValue);
  EXPECT_NEAR(t->Profit, 4.50, kValue);
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Stop 1@1.10730: +4.50 Bid 1.10710 at 01:00:00"));
  EXPECT_NEAR(g->Stats.RolloverSum, -0.04, kValue);
  EXPECT_EQ(g->Stats.WinCount, 1);
}

TEST_F(ExitRunTest, ExitByTimeAtTheOpenOfTheDueBar) {
  runScenario(3);
  ASSERT_EQ(allTrades().size(), 1u);
  TradeRecord* t = trade(0);
  // ExitBars 3: entered at bar 5, due at bar 5 + 3 = 8, closed at its open
  // 1.1040 - 0.0001 = 1.1039: (1.1039 - 1.1025 - 0.0002) x 1000 - 0.06 = +1.14
  EXPECT_EQ(t->ExitBars, 3);
  EXPECT_EQ(t->Flags & (kTradeOpen | kTradeTime), kTradeTime);
  EXPECT_EQ(t->ExitBar, 8);
  EXPECT_NEAR(t->Profit, 1.14, kValue);
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Expired 1@1.10390: +1.14 Bid 1.10370 at 08:00:00"));
  EXPECT_EQ(g->Stats.WinBars, 3);
}

TEST_F(ExitRunTest, ReversalClosesTheLongWhenTheShortOpens) {
  runScenario(4);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* lng = trade(0);
  TradeRecord* sht = trade(1);
  // Trade mode 0: the short entered at bar 8 (1.1040) closes the long first:
  //   (1.1040 - 1.1025 - 0.0002) x 1000 - 0.06 = +1.24
  EXPECT_EQ(lng->Flags & (kTradeOpen | kTradeReverse), kTradeReverse);
  EXPECT_EQ(lng->ExitBar, 8);
  EXPECT_NEAR(lng->Profit, 1.24, kValue);
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Reverse 1@1.10400: +1.24 Bid 1.10380 at 08:00:00"));
  EXPECT_TRUE(sht->Flags & kTradeOpen);
  EXPECT_EQ(sht->Id, 801);
  EXPECT_NEAR(sht->EntryPrice, 1.1040, 1e-6);
  EXPECT_EQ(g->Stats.WinCount, 1);
  EXPECT_EQ(findAsset("EUR/USD")->NetPosition, -1);
}

TEST_F(ExitRunTest, PendingEntriesAreRemovedOrExpire) {
  runScenario(5);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* first = trade(0);
  TradeRecord* second = trade(1);
  // Two long limit entries 0.0010 below bar 5's 1.1025: 1.1015. The lows
  // (close - 0.0004) never reach it. The first is exited at bar 7 while
  // pending; the second, with EntryBars 3, misses its entry when 5 + 3 <
  // the current bar, at bar 9.
  EXPECT_NEAR(first->EntryLimit, 1.1015, 1e-6);
  EXPECT_TRUE(printedPart(" Entry 1.10150 removed (exit)"));
  EXPECT_EQ(first->Flags & (kTradeOpen | kTradePending | kTradeRemoved), kTradeRemoved);
  EXPECT_EQ(first->ExitBar, 7);
  EXPECT_TRUE(printedPart(" Missed entry 1.10150 after 3 bars"));
  EXPECT_EQ(second->Flags & (kTradeOpen | kTradePending | kTradeRemoved), kTradeRemoved);
  EXPECT_EQ(second->ExitBar, 9);
  EXPECT_TRUE(openTrades().empty());
  EXPECT_EQ(g->ActiveTradeCount, 0);
  EXPECT_EQ(g->Stats.WinCount + g->Stats.LossCount, 0);
  EXPECT_EQ(first->Component->PendingCount, 0);
}

TEST_F(ExitRunTest, MarginCallClosesTheTradeAtTheWorstPrice) {
  runScenario(6);
  ASSERT_EQ(allTrades().size(), 1u);
  TradeRecord* t = trade(0);
  // 150 lots short at 1.1025 with Capital 2000: margin 150 x 11 = 1650, so
  // the equity may fall to -350. Valued at a bar's high the trade loses
  // (high - 1.1025 + 0.0002) x 150000 + 9 (commission):
  //   bar 8: high 1.1043 -> 309, 2000 - 1650 - 309 = 41, no call
  //   bar 9: high 1.1048 -> 384, 2000 - 1650 - 384 = -34: margin call,
  //   closed at the high with -384.
  EXPECT_TRUE(printedText("\nMargin call in 2020 (Loss 384.00$ Margin 1650.00$)"));
  EXPECT_TRUE(g->RunState & kRunMarginCall);
  EXPECT_FALSE(g->RunState & kRunQuit);  // the script's quit bit is another one
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_EQ(t->ExitBar, 9);
  EXPECT_NEAR(t->Price, 1.1048, 1e-6);
  EXPECT_NEAR(t->Profit, -384, 0.05);
  EXPECT_TRUE(printedPart("[EUR/USD::S0501] Cover 150@1.10480: -384.0"));
  EXPECT_NEAR(g->Stats.GrossLoss, 384, 0.05);
}

TEST_F(ExitRunTest, VirtualHedgingNetsLongAgainstShort) {
  runScenario(7);
  // Bar 5: a virtual long of 2 lots (501) needs 2 lots long at the broker: a
  // pool long of 2 (502) at 1.1025.
  // Bar 8: a virtual short of 1 (801) nets the virtual position to +1: the
  // pool long is closed partly, 1 lot at 1.1040. Its value for 2 lots is
  //   (1.1040 - 1.1025 - 0.0002) x 2000 - 0.12 = 2.48, the closed half 1.24.
  // Bar 12: exitLong("*") closes the virtual long at 1.1060 (no commission on
  // a virtual trade): (1.1060 - 1.1025 - 0.0002) x 2000 = +6.60. The virtual
  // position is -1: the pool long's last lot closes,
  //   (1.1060 - 1.1025 - 0.0002) x 1000 - 0.06 = +3.24,
  // and a pool short of 1 lot (1201) opens at 1.1060.
  ASSERT_GE(allTrades().size(), 4u);
  TradeRecord* virtualLong = trade(0);
  TradeRecord* poolLong = trade(1);
  TradeRecord* virtualShort = trade(2);
  TradeRecord* poolShort = trade(3);
  EXPECT_EQ(virtualLong->Flags & kTradeVirtual, kTradeVirtual);
  EXPECT_EQ(poolLong->Flags & kTradeVirtual, kTradePool);
  EXPECT_EQ(poolLong->Id, 502);
  EXPECT_EQ(poolLong->LotsAtEntry, 2);
  EXPECT_TRUE(printedText("\n[EUR/USD::L0502] Sell % 1@1.10400: +1.24 Bid 1.10380 at 08:00:00"));
  EXPECT_TRUE(printedText("\n{EUR/USD::l0501} Sell 2@1.10600: +6.60 Bid 1.10580 at 12:00:00"));
  EXPECT_TRUE(printedText("\n[EUR/USD::L0502] Sell 1@1.10600: +3.24 Bid 1.10580 at 12:00:00"));
  EXPECT_EQ(virtualShort->Flags & (kTradeVirtual | kTradeOpen | kTradeShort),
            kTradeVirtual | kTradeOpen | kTradeShort);
  EXPECT_EQ(poolShort->Flags & (kTradeVirtual | kTradeOpen | kTradeShort),
            kTradePool | kTradeOpen | kTradeShort);
  EXPECT_EQ(poolShort->Id, 1201);
  EXPECT_EQ(poolShort->Lots, 1);
  EXPECT_NEAR(poolShort->EntryPrice, 1.1060, 1e-6);
  const AssetRecord* a = findAsset("EUR/USD");
  EXPECT_EQ(a->VirtualPosition, -1);
  EXPECT_EQ(a->PoolPosition, -1);
  EXPECT_EQ(a->NetPosition, -1);
  // Virtual results go to the virtual sums and the component, pool results
  // to neither: the run books no trade.
  EXPECT_NEAR(g->Stats.VirtualWin, 6.60, kValue);
  EXPECT_NEAR(virtualLong->Component->WinSum, 6.60, kValue);
  EXPECT_EQ(g->Stats.WinCount + g->Stats.LossCount, 0);
}

TEST_F(ExitRunTest, PartialCloseTakesLotsFromTheFirstTradesOn) {
  runScenario(8);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* first = trade(0);
  TradeRecord* second = trade(1);
  // exitLong("*", 0, 3) at bar 9 (1.1045): the first trade (2 lots at
  // 1.1025) closes whole, (1.1045 - 1.1025 - 0.0002) x 2000 - 0.12 = +3.48;
  // one lot of the second (2 lots at 1.1030) follows: its value for 2 lots
  // (1.1045 - 1.1030 - 0.0002) x 2000 - 0.12 = 2.48, the closed lot 1.24.
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Sell 2@1.10450: +3.48 Bid 1.10430 at 09:00:00"));
  EXPECT_TRUE(printedText("\n[EUR/USD::L0601] Sell % 1@1.10450: +1.24 Bid 1.10430 at 09:00:00"));
  EXPECT_FALSE(first->Flags & kTradeOpen);
  EXPECT_TRUE(second->Flags & kTradeOpen);
  EXPECT_EQ(second->Lots, 1);
  EXPECT_EQ(second->LotsAtEntry, 2);
  EXPECT_EQ(g->Stats.WinCount, 2);
  EXPECT_NEAR(g->Stats.GrossWin, 3.48 + 1.24, kValue);
  // Both closing lines count with the bars their lots were held, the partial
  // one too: 9 - 5 of the first trade, 9 - 6 of the second's closed lot.
  EXPECT_EQ(g->Stats.TradeBars, 4 + 3);
  EXPECT_EQ(g->Stats.WinBars, 4 + 3);
  EXPECT_EQ(findAsset("EUR/USD")->NetPosition, 1);
  EXPECT_FALSE(printedPart("Warning 073"));
}

TEST_F(ExitRunTest, TradeFunctionExitsAtItsFourthCall) {
  runScenario(9);
  ASSERT_EQ(allTrades().size(), 1u);
  TradeRecord* t = trade(0);
  // Entered at bar 5; the handler calls the function once a bar from bar 6
  // on; at bar 9 it returns 1 and the trade closes at the close 1.1045 as
  // "Exit": +1.74. The function is called once more after the exit.
  EXPECT_EQ(t->Flags & (kTradeOpen | kTradeExitByTmf), kTradeExitByTmf);
  EXPECT_EQ(t->ExitBar, 9);
  EXPECT_NEAR(t->Profit, 1.74, kValue);
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Exit 1@1.10450: +1.74 Bid 1.10430 at 09:00:00"));
  EXPECT_EQ(entry<int (*)()>("tradeFunctionCalls")(), 5);
  EXPECT_EQ(t->Tmf, nullptr);
}


// Trailing settings, one case each (scenario 10). The long enters at bar 5
// at 1.1025 with its stop at 1.1005 and its trail level at 1.1035 (stop
// distance -0.0020, trail distance 0.0010); the short enters at bar 22 at
// 1.1090 with its stop at 1.1110 and its trail level at 1.1080 (+0.0020,
// -0.0010). Up to bar 20 a bar k has the high H = 1.1003 + 0.0005 k and the
// low 1.0996 + 0.0005 k; after it H = 1.1103 - 0.0005 (k - 20), the low
// 1.1096 - 0.0005 (k - 20) and the open 1.1099 - 0.0005 (k - 20). Trailing
// starts once the high passes the trail level (bar 7; for the short, the low
// 1.1076 of bar 24). For a long, with f the trail factor (TrailPercent /
// 100 until the stop secures the entry plus the spread, 1.1027, else 1):
//   c = (1.1035 - 1.1025) f + f (H - 1.1035) slope + 1.1025 - 0.0020 - 0.0010
//   step: c = max(c, stop + (H - stop) step f), once a bar
//   lock: c = max(c, 1.1025 + (H - 1.1025) lock)
//   stop = max(stop, min(c, low)).
// The stop fills at min(stop, open) (fill setting 1). Slippage is 0, so a
// stop's exit slippage is the gap of its fill below the stop: (fill - stop) x
// 1000 for the lot, 0 when it fills at the level.
struct TrailCase {
  const char* what;
  bool isShort;
  double slope, lock, step, percent;     // the settings, in percent
  std::vector<std::pair<int, double>> stops;  // bar, stop level after it
  int exitBar;                           // 0: not checked
  double exitPrice;
  double exitSlippage = 0;
};

const TrailCase kTrailCases[] = {
    // Slope 1: c = H - 0.0030 (bar 7: 1.1038 - 0.0030); the stop stays at
    // bar 20's 1.1073 while the price falls; bar 25 (low 1.1071, open 1.1074)
    // stops it at the level.
    {"the stop follows the high at the trail distance", false, 100, 0, 0, 100,
     {{6, 1.1005}, {7, 1.1008}, {10, 1.1023}, {20, 1.1073}, {21, 1.1073}}, 25, 1.1073, 0},
    // Slope 0.5: c = 1.1005 + 0.5 (H - 1.1035) = 1.0989 + 0.00025 k: bar 7
    // 1.10065, bar 10 1.1014, bar 20 1.1039. The low reaches 1.1039 at bar 32
    // (1.1036; bar 31: 1.1041), which opens at 1.1039.
    {"a slope of one half moves the stop by half the rise", false, 50, 0, 0, 100,
     {{7, 1.10065}, {10, 1.1014}, {20, 1.1039}, {24, 1.1039}}, 32, 1.1039, 0},
    // Factor 0.5 while the stop is below 1.1027: c = 0.5 (H - 1.1025) +
    // 1.0995 = 1.0984 + 0.00025 k: bars 7 and 8 give 1.10015 and 1.1004,
    // below the stop; bar 9 1.10065, bar 17 1.10265, bar 18 1.1029. From
    // then on the stop secures the entry and f = 1: bar 19 1.1098 - 0.0030 =
    // 1.1068, bar 20 1.1073, as with the full factor.
    {"the trail factor slows the stop until it secures the entry", false, 100, 0, 0, 50,
     {{7, 1.1005}, {8, 1.1005}, {9, 1.10065}, {17, 1.10265}, {18, 1.1029}, {19, 1.1068}, {20, 1.1073}},
     25, 1.1073, 0},
    // Slope 0 leaves c = 1.1005; a step of one half moves the stop half way to
    // the high once a bar: bar 7 1.1005 + 0.5 (1.1038 - 1.1005) = 1.10215,
    // bar 8 (1.10215 + 1.1043) / 2 = 1.103225, bar 9 (1.103225 + 1.1048) / 2
    // = 1.1040125; bar 10 would give 1.10465625, above its low 1.1046, which
    // holds it; from then on the stop is the bar's low (bar 20: 1.1096). Bar 21
    // (low 1.1091) opens at 1.1094, below the stop: filled at the open,
    // (1.1094 - 1.1096) x 1000 = -0.20 of slippage.
    {"a step moves the stop half way to the high once a bar", false, 0, 0, 50, 100,
     {{7, 1.10215}, {8, 1.103225}, {9, 1.1040125}, {10, 1.1046}, {20, 1.1096}}, 21, 1.1094, -0.20},
    // Slope 0 and a lock of one fifth: the stop keeps a fifth of the rise
    // above the entry, 1.1025 + 0.2 (H - 1.1025): bar 7 1.10276, bar 10
    // 1.10306, bar 20 1.10406. Bar 31's low 1.1041 stays above it; bar 32
    // (low 1.1036) opens at 1.1039: (1.1039 - 1.10406) x 1000 = -0.16.
    {"a lock keeps a fraction of the rise", false, 0, 20, 0, 100,
     {{7, 1.10276}, {10, 1.10306}, {20, 1.10406}, {31, 1.10406}}, 32, 1.1039, -0.16},
    // The short mirrors it: c = (1.1080 - 1.1090) + (low - 1.1080) + 1.1090 +
    // 0.0020 + 0.0010 = low + 0.0030 once the low is below 1.1080; bar 23's
    // low 1.1081 is not; bar 24 1.1076 + 0.0030, bar 30 1.1046 + 0.0030.
    {"a short's stop follows the low", true, 100, 0, 0, 100,
     {{23, 1.1110}, {24, 1.1106}, {30, 1.1076}}, 0, 0},
    // The short's lock: min(stop, 1.1090 + (low - 1.1090) 0.2): bar 24
    // 1.1090 - 0.2 x 0.0014 = 1.10872, bar 30 1.1090 - 0.2 x 0.0044 = 1.10812.
    {"a short's lock keeps a fraction of the fall", true, 0, 20, 0, 100,
     {{24, 1.10872}, {30, 1.10812}}, 0, 0},
};

void PrintTo(const TrailCase& c, std::ostream* out) { *out << c.what; }

class TrailRunTest : public ExitRunTest, public ::testing::WithParamInterface<TrailCase> {};

TEST_P(TrailRunTest, StopLevelsAndExit) {
  const TrailCase& c = GetParam();
  trailSlope = c.slope;
  trailLock = c.lock;
  trailStep = c.step;
  trailPercent = c.percent;
  trailShort = c.isShort;
  runScenario(10);
  ASSERT_EQ(allTrades().size(), 1u);
  TradeRecord* t = trade(0);
  EXPECT_NEAR(t->EntryPrice, c.isShort ? 1.1090 : 1.1025, 1e-6);
  EXPECT_NEAR(t->TrailLevel, c.isShort ? 1.1080 : 1.1035, 1e-6);
  for (const auto& [bar, level] : c.stops) EXPECT_NEAR(stopAfter(bar), level, 2e-6) << "bar " << bar;
  if (c.exitBar == 0) return;
  EXPECT_EQ(t->Flags & (kTradeOpen | kTradeStop), kTradeStop);
  EXPECT_EQ(t->ExitBar, c.exitBar);
  EXPECT_NEAR(t->Price, c.exitPrice, 2e-6);
  // These trades have no trade function: the gap counts all the same.
  EXPECT_EQ(t->Tmf, nullptr);
  EXPECT_NEAR(t->Slippage, c.exitSlippage, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Settings, TrailRunTest, ::testing::ValuesIn(kTrailCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Slippage of entries and exits (scenario 11): 3 lots short at bar 5
// (1.1025, stop 0.0020) and 3 lots long at bar 6 (1.1030, take-profit
// 0.0020), in a bar loop where the next bar always moves its high - open =
// 0.0004 up (close above open). The price move per slippage unit is 0.0004 /
// max(sqrt(60 x 60), |Slippage|) = 0.0004 / 60; with Slippage 5 a fill moves
// by s = 0.0004 x 5 / 60 = 1/30000, which costs 3000 x s = 0.10 for 3 lots.
// A positive setting moves only fills that the rise hurts (a long's entry, a
// short's cover); a negative one every fill. The levels come from the price
// before the slippage: the short's stop 1.1045, the long's target 1.1050.
// Bar 9 (high 1.1048, open 1.1044) stops the short at max(1.1045, 1.1044);
// bar 10 (high 1.1053) takes the long's profit at 1.1050. Results: short
// (entry - exit - 0.0002) x 3000 - 0.18, long (exit - entry - 0.0002) x
// 3000 - 0.18; slippage = (requested - filled) x 3000, turned for a short.
struct SlipRunCase {
  double setting;
  double shortEntry, shortExit, shortSlippage, shortResult;
  double longEntry, longExit, longSlippage, longResult;
};

const SlipRunCase kSlipRunCases[] = {
    // Short: sold at 1.1025 (the rise favours it), covered at 1.1045 + s:
    //   (1.1025 - 1.10453333 - 0.0002) x 3000 - 0.18 = -6.88, slippage -0.10.
    // Long: bought at 1.1030 + s, sold at 1.1050:
    //   (1.1050 - 1.10303333 - 0.0002) x 3000 - 0.18 = +5.12, slippage -0.10.
    {5, 1.1025, 1.10453333, -0.10, -6.88, 1.10303333, 1.1050, -0.10, 5.12},
    // Every fill moves by s: the short sells 0.10 better and covers 0.10 worse,
    //   (1.10253333 - 1.10453333 - 0.0002) x 3000 - 0.18 = -6.78;
    // the long buys 0.10 worse and sells 0.10 better,
    //   (1.10503333 - 1.10303333 - 0.0002) x 3000 - 0.18 = +5.22.
    {-5, 1.10253333, 1.10453333, 0, -6.78, 1.10303333, 1.10503333, 0, 5.22},
    // Without slippage: -6.78 and (1.1050 - 1.1030 - 0.0002) x 3000 - 0.18 = +5.22.
    {0, 1.1025, 1.1045, 0, -6.78, 1.1030, 1.1050, 0, 5.22},
};

void PrintTo(const SlipRunCase& c, std::ostream* out) { *out << "Slippage " << c.setting; }

class SlippageRunTest : public ExitRunTest, public ::testing::WithParamInterface<SlipRunCase> {};

TEST_P(SlippageRunTest, FillsMoveByTheNextBarsMove) {
  const SlipRunCase& c = GetParam();
  slippage = c.setting;
  runScenario(11);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* sht = trade(0);
  TradeRecord* lng = trade(1);
  EXPECT_NEAR(sht->EntryPrice, c.shortEntry, 1e-6);
  EXPECT_NEAR(sht->StopLevel, 1.1045, 1e-6);
  EXPECT_EQ(sht->Flags & (kTradeOpen | kTradeStop), kTradeStop);
  EXPECT_EQ(sht->ExitBar, 9);
  EXPECT_NEAR(sht->Price, c.shortExit, 1e-6);
  EXPECT_NEAR(sht->Slippage, c.shortSlippage, 2e-3);
  EXPECT_NEAR(sht->Profit, c.shortResult, 5e-3);
  EXPECT_NEAR(lng->EntryPrice, c.longEntry, 1e-6);
  EXPECT_NEAR(lng->TakeProfit, 1.1050, 1e-6);
  EXPECT_EQ(lng->Flags & (kTradeOpen | kTradeTarget), kTradeTarget);
  EXPECT_EQ(lng->ExitBar, 10);
  EXPECT_NEAR(lng->Price, c.longExit, 1e-6);
  EXPECT_NEAR(lng->Slippage, c.longSlippage, 2e-3);
  EXPECT_NEAR(lng->Profit, c.longResult, 5e-3);
  // The run's slippage: only losses, 0.10 a trade with the positive setting.
  EXPECT_NEAR(g->Stats.SlippageWin, 0, 1e-6);
  EXPECT_NEAR(g->Stats.SlippageLoss, -(c.shortSlippage + c.longSlippage), 2e-3);
  EXPECT_NEAR(g->Stats.GrossWin - g->Stats.GrossLoss, c.shortResult + c.longResult, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Settings, SlippageRunTest, ::testing::ValuesIn(kSlipRunCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace engine
