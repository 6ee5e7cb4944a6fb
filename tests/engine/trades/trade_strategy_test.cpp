// A strategy library enters long and short trades over a fixture of hourly
// bars, for a forex pair and for an index CFD; entry prices, costs, levels and
// the values of the open trades bar by bar are checked against numbers worked
// out by hand in the comments.
//
// The bars are driven by the harness of strategy_run.h, without the trade
// handler: the plan enters at market only, and the stop and target levels are
// checked as levels, not as exits (the exit tests run the handler).
#include <cmath>
#include <string>

#include "tests/engine/trades/strategy_run.h"

namespace engine {
namespace {

using namespace strategy_run;

class StrategyRunTest : public StrategyRun {
 protected:
  void SetUp() override {
    libraryPath = TRADE_STRATEGY;
    StrategyRun::SetUp();
  }
};

// The recorded messages joined, and whether one of them is text.
bool printedText(const std::string& text) {
  for (const auto& m : recordedMessages())
    if (m.text == text) return true;
  return false;
}

constexpr double kValue = 1e-3;  // values are f32 in the record

// Bar n holds fixture record n (StartBar 3 with LookBack 3): its close (an
// f32 of the history file) and its latest price time, hour n after Monday
// 00:00.
void expectBarsAreRecords(const AssetRecord* a, double (*close)(int)) {
  ASSERT_EQ(g->StartBar, 3);
  ASSERT_EQ(g->EndBar, 70);
  for (int n : {5, 7, 8, 20, 21, 30, 70}) {
    EXPECT_NEAR(a->CloseArray[n], close(n), 1e-6) << "bar " << n;
    EXPECT_EQ(StrategyRunAccess::record(n), n);
  }
}

TEST_F(StrategyRunTest, ForexPairLongAndShort) {
  runStrategy("EUR/USD");
  AssetRecord* a = findAsset("EUR/USD");
  expectBarsAreRecords(a, eurClose);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* lng = allTrades()[0];
  TradeRecord* sht = allTrades()[1];

  // The long: StartBar + 2 = bar 5, at its close 1.1025; identifier
  // bar x 100 + 1. No stop: no levels.
  EXPECT_EQ(lng->Flags & (kTradeOpen | kTradePending | kTradeShort), kTradeOpen);
  EXPECT_EQ(lng->Id, 501);
  EXPECT_EQ(lng->Lots, 2);
  EXPECT_EQ(lng->LotsAtEntry, 2);
  EXPECT_EQ(lng->EntryBar, 5);
  EXPECT_NEAR(lng->EntryTime, kMon6Jan2020 + 5 / 24.0, 1e-9);
  EXPECT_FLOAT_EQ(lng->EntryPrice, 1.1025f);
  EXPECT_FLOAT_EQ(lng->Units, 1000);            // 0.1 / 0.0001
  EXPECT_FLOAT_EQ(lng->CommissionPerLot, 0.6f);
  EXPECT_FLOAT_EQ(lng->MarginCost, 11);
  EXPECT_EQ(lng->StopLevel, 0);
  EXPECT_EQ(lng->TakeProfit, 0);
  EXPECT_TRUE(printedText("\n[EUR/USD::L0501] Long 2@1.10250  at 05:00:00"));

  // The short: bar 8 at 1.1040, stop 0.0020 above and take-profit 0.0040
  // below; a short pays the spread at entry. Risk at the stop:
  // -(0.0020 x 1000 x 3) - 0.0002 x 1000 x 3 - 0.06 x 3 = -6.78 -> "Risk 7";
  // its bid 1.1040 - 0.0002.
  EXPECT_EQ(sht->Flags & (kTradeOpen | kTradePending | kTradeShort), kTradeOpen | kTradeShort);
  EXPECT_EQ(sht->Id, 801);
  EXPECT_EQ(sht->Lots, 3);
  EXPECT_FLOAT_EQ(sht->EntryPrice, 1.1040f);
  EXPECT_FLOAT_EQ(sht->Spread, 0.0002f);
  EXPECT_NEAR(sht->StopLevel, 1.1060, 1e-6);
  EXPECT_NEAR(sht->StopDistance, 0.0020, 1e-6);  // signed towards the loss side
  EXPECT_NEAR(sht->TakeProfit, 1.1000, 1e-6);
  EXPECT_NEAR(sht->BrokerStop, 1.1060, 1e-6);
  EXPECT_TRUE(printedText("\nEnter 3 S EUR/USD Stop 0.00200 TP 0.00400 at 08:00:00"));
  EXPECT_TRUE(printedText("\n[EUR/USD::S0801] Short 3@1.10400 Risk 7 p Bid 1.10380 at 08:00:00"));

  // Values, (lots x 1000 x v + roll - commission); a long's v is close -
  // entry - spread, a short's entry - close - spread at entry. Rollover
  // counts whole days from the entry, none up to half a day.
  //   bar 5, long:   v = -0.0002 -> -0.4 - 0.12 = -0.52 (the cost of entry)
  //   bar 8, long:   v = 1.1040 - 1.1025 - 0.0002 = 0.0013 -> 2.6 - 0.12 = 2.48
  //   bar 8, short:  v = -0.0002 -> -0.6 - 0.18 = -0.78
  //   bar 20, short: 12 hours, no rollover: v = 1.1040 - 1.1100 - 0.0002 = -0.0062
  //                  -> -18.6 - 0.18 = -18.78
  //   bar 21, short: 13 hours, one day at 0.01 x 3: v = -0.0067 -> -20.1 + 0.03 - 0.18 = -20.25
  //   bar 30, long:  25 hours, one day at -0.04 x 2: v = 1.1150 - 1.1025 - 0.0002 = 0.0123
  //                  -> 24.6 - 0.08 - 0.12 = 24.40
  //   bar 70, long:  65 hours, three days: v = 0.0323 -> 64.6 - 0.24 - 0.12 = 64.24
  //   bar 70, short: 62 hours, three days: v = 1.1040 - 1.1350 - 0.0002 = -0.0312
  //                  -> -93.6 + 0.09 - 0.18 = -93.69
  EXPECT_NEAR(profits[5][0], -0.52, kValue);
  EXPECT_NEAR(profits[8][0], 2.48, kValue);
  EXPECT_NEAR(profits[8][1], -0.78, kValue);
  EXPECT_NEAR(profits[20][1], -18.78, kValue);
  EXPECT_NEAR(profits[21][1], -20.25, kValue);
  EXPECT_NEAR(profits[30][0], 24.40, kValue);
  EXPECT_NEAR(profits[70][0], 64.24, kValue);
  EXPECT_NEAR(profits[70][1], -93.69, kValue);
  EXPECT_NEAR(lng->Roll, -0.24, kValue);
  EXPECT_NEAR(sht->Roll, 0.09, kValue);
  // Excursions in price units: the long never lost more than its spread, the
  // short's worst is its last bar.
  EXPECT_NEAR(lng->MAE, 0.0002, 1e-6);
  EXPECT_NEAR(lng->MFE, 0.0323, 1e-6);
  EXPECT_NEAR(sht->MAE, 0.0312, 1e-6);

  // The run's open figures after the last bar. Margin 11 a lot x 5 lots.
  // Risk amounts: the long without a stop (0.0002 x 2000 + 0.12 + 1.1025 x
  // 0.01 x 2000 = 22.57), the short (0.0022 x 3000 + 0.18 = 6.78).
  EXPECT_NEAR(g->WinValue, 64.24, kValue);
  EXPECT_NEAR(g->LossValue, 93.69, kValue);
  EXPECT_EQ(g->OpenLongCount, 1);
  EXPECT_EQ(g->OpenShortCount, 1);
  EXPECT_EQ(g->WinningOpenCount, 1);
  EXPECT_EQ(g->LosingOpenCount, 1);
  EXPECT_EQ(g->ActiveTradeCount, 2);
  EXPECT_EQ(g->PendingCount, 0);
  EXPECT_EQ(g->MaxOpenTrades, 2);
  EXPECT_NEAR(g->MarginSum, 55, 1e-9);
  EXPECT_NEAR(g->RiskTotal, 22.57 + 6.78, kValue);
  EXPECT_NEAR(g->Stats.MaxOpenRisk, 29.35, kValue);
  EXPECT_NEAR(g->Stats.CommissionSum, -0.30, kValue);
  EXPECT_EQ(a->NetPosition, -1);
  EXPECT_NEAR(lng->Component->WinValue, 64.24, kValue);
  EXPECT_EQ(lng->Component->WinningOpen, 1);
  EXPECT_NEAR(sht->Component->LossValue, 93.69, kValue);
  EXPECT_EQ(sht->Component->LosingOpen, 1);
}

TEST_F(StrategyRunTest, IndexCfdShortAndLong) {
  runStrategy("SPX500");
  AssetRecord* a = findAsset("SPX500");
  expectBarsAreRecords(a, spxClose);
  ASSERT_EQ(allTrades().size(), 2u);
  TradeRecord* sht = allTrades()[0];
  TradeRecord* lng = allTrades()[1];

  // The short: bar 5 at 3290; units factor 0.01 / 0.1 = 0.1; commission 2 x
  // 0.1 a lot. Cost of entry: 0.1 x 0.5 x 1 + 0.2 = 0.25.
  EXPECT_EQ(sht->Id, 501);
  EXPECT_FLOAT_EQ(sht->EntryPrice, 3290);
  EXPECT_FLOAT_EQ(sht->Units, 0.1f);
  EXPECT_FLOAT_EQ(sht->Spread, 0.5f);
  EXPECT_NEAR(profits[5][0], -0.25, kValue);

  // The long: bar 7 at 3286, 4 lots; stop distance 20 gives the level 3266;
  // 3400 is more than half the price, so it is the take-profit level itself.
  // Risk at the stop: -0.8 - 0.1 x 0.5 x 4 + (3266 - 3286) x 0.4 = -9.
  EXPECT_EQ(lng->Id, 701);
  EXPECT_FLOAT_EQ(lng->EntryPrice, 3286);
  EXPECT_FLOAT_EQ(lng->StopLevel, 3266);
  EXPECT_FLOAT_EQ(lng->StopDistance, -20);
  EXPECT_FLOAT_EQ(lng->TakeProfit, 3400);
  EXPECT_TRUE(printedText("\n[SPX500::L0701] Long 4@3286.0000 Risk 9 p at 07:00:00"));
  EXPECT_NEAR(profits[7][1], -1.0, kValue);  // 0.1 x 0.5 x 4 + 0.8

  //   bar 30, short: 25 hours, one day at -0.2 x 1:
  //                  v = 3290 - 3240 - 0.5 = 49.5 -> 4.95 - 0.2 - 0.2 = 4.55
  //   bar 30, long:  23 hours, one day at -0.3 x 4:
  //                  v = 3240 - 3286 - 0.5 = -46.5 -> -18.6 - 1.2 - 0.8 = -20.6
  //   bar 70, short: 65 hours, three days: v = 3290 - 3160 - 0.5 = 129.5
  //                  -> 12.95 - 0.6 - 0.2 = 12.15
  //   bar 70, long:  63 hours, three days: v = 3160 - 3286 - 0.5 = -126.5
  //                  -> -50.6 - 3.6 - 0.8 = -55.0
  EXPECT_NEAR(profits[30][0], 4.55, kValue);
  EXPECT_NEAR(profits[30][1], -20.6, kValue);
  EXPECT_NEAR(profits[70][0], 12.15, kValue);
  EXPECT_NEAR(profits[70][1], -55.0, kValue);
  EXPECT_NEAR(g->MarginSum, 33 * 5, 1e-9);
  EXPECT_EQ(a->NetPosition, 3);
  EXPECT_NEAR(g->Stats.CommissionSum, -1.0, kValue);
}

}  // namespace
}  // namespace engine
