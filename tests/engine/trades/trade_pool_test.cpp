// The trade pool: its capacity from the run settings, the reuse window of
// dropped slots, the full pool, and what the list resets keep and release.
#include <cstring>

#include "engine/core/memory.h"
#include "trade_fixture.h"

namespace engine {
namespace {

using TradePoolTest = TradeTest;

struct CapacityCase {
  const char* what;
  int tradeMode;
  bool training;
  double lots;
  bool keepTrades;
  int sampleCycles, assetCount, seriesFactor, numBars;
  int expected;
};

TEST_F(TradePoolTest, CapacityFollowsHedgingCyclesAssetsAndBars) {
  const CapacityCase cases[] = {
      {"defaults", 1, false, 1, false, 0, 0, 1, 0, 1001},
      {"trade mode 2 doubles", 2, false, 1, false, 0, 0, 1, 99, 1200},
      {"virtual hedging triples", 4, false, 0, false, 0, 0, 1, 99, 1300},
      {"hedging with negative lots", 4, false, -1, false, 0, 0, 1, 99, 1200},
      {"hedging in training, sample cycles", 4, true, 1, false, 3, 0, 1, 99, 1600},
      {"kept trades, sample cycles", 1, false, 1, true, 2, 0, 1, 99, 1200},
      {"sample cycles outside training", 1, false, 1, false, 5, 0, 1, 99, 1100},
      {"assets", 1, false, 1, false, 0, 5, 1, 99, 1500},
      {"series factor replaces the product", 2, false, 1, false, 0, 5, 3, 99, 1300},
      {"capped", 1, false, 1, false, 0, 0, 1, 10000000, kMaxTradePool},
  };
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(c.what);
    g->TradeMode = c.tradeMode;
    g->RunState = c.training ? kRunTrain : kRunTest;
    g->Lots = c.lots;
    g->ModeFlags = c.keepTrades ? kModeKeepTrades : 0;
    g->SampleCycles = c.sampleCycles;
    g->AssetCount = c.assetCount;
    g->SeriesFactor = c.seriesFactor;
    g->NumBars = c.numBars;
    EXPECT_EQ(tradePoolCapacity(), c.expected);
  }
}

TEST_F(TradePoolTest, RecordsAreZeroFilledAndListedInAllocationOrder) {
  TradeRecord* a = newTradeRecord();
  a->Id = 7;
  TradeRecord* b = newTradeRecord();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(b->Id, 0);
  EXPECT_EQ(allTrades(), (std::vector<TradeRecord*>{a, b}));
  EXPECT_TRUE(openTrades().empty());  // the entry code appends to the open list
  EXPECT_EQ(tradePoolSize(), 1001);
}

// Slots dropped without an exit may be handed out again, but only among the
// last 30 handed out; a reused slot keeps its place in the list of all trades.
TEST_F(TradePoolTest, DroppedSlotsAreReusedOnlyWithinTheLast30) {
  std::vector<TradeRecord*> slots;
  for (int i = 0; i < 40; ++i) slots.push_back(newTradeRecord());
  slots[5]->Flags2 = kTrade2Dropped;  // older than the window 10..39
  TradeRecord* fresh = newTradeRecord();
  EXPECT_EQ(fresh, slots[39] + 1);
  EXPECT_EQ(allTrades().size(), 41u);

  slots[15]->Flags2 = kTrade2Dropped;
  slots[15]->Id = 99;
  TradeRecord* reused = newTradeRecord();
  EXPECT_EQ(reused, slots[15]);
  EXPECT_EQ(reused->Id, 0);
  EXPECT_EQ(reused->Flags2, 0u);
  EXPECT_EQ(allTrades().size(), 41u);
  EXPECT_EQ(allTrades()[15], reused);
}

TEST_F(TradePoolTest, AFullPoolRefusesWithError049) {
  g->CurrentBar = 7;
  for (int i = 0; i < 1001; ++i) ASSERT_NE(newTradeRecord(), nullptr);
  EXPECT_EQ(newTradeRecord(), nullptr);
  EXPECT_TRUE(printed("\nError 049: Too many trades per bar (1001 at bar 7)"));
}

// Once the lists are emptied, the slots handed out before are listed nowhere;
// handing one of them out again would lose the new trade from the list of all
// trades.
TEST_F(TradePoolTest, SlotsFromBeforeAListResetAreNotReused) {
  TradeRecord* old = nullptr;
  for (int i = 0; i < 5; ++i) old = newTradeRecord();
  old->Flags2 = kTrade2Dropped;
  clearTradeLists(0);
  TradeRecord* t = newTradeRecord();
  EXPECT_EQ(t, old + 1);
  EXPECT_EQ(allTrades(), std::vector<TradeRecord*>{t});
}

TEST_F(TradePoolTest, ResetLevelsKeepOrReleaseThePool) {
  for (int i = 0; i < 10; ++i) newTradeRecord();
  clearTradeLists(1);  // 10 of 1001 handed out: kept
  EXPECT_EQ(tradePoolSize(), 1001);
  EXPECT_EQ(tradesHandedOut(), 10);
  EXPECT_TRUE(allTrades().empty());

  for (int i = 0; i < 491; ++i) newTradeRecord();  // 501 > 1001 / (0 + 2)
  clearTradeLists(1);
  EXPECT_EQ(tradePoolSize(), 0);
  EXPECT_EQ(tradesHandedOut(), 0);

  newTradeRecord();
  clearTradeLists(0);
  EXPECT_EQ(tradePoolSize(), 1001);
  clearTradeLists(2);
  EXPECT_EQ(tradePoolSize(), 0);
}

TEST_F(TradePoolTest, ReleasingThePoolNeverLeavesCurrentTradeDangling) {
  TradeRecord* t = newTradeRecord();
  t->Id = 5;
  g->CurrentTrade = t;
  const int blocks = memory(2);
  clearTradeLists(2);
  EXPECT_EQ(memory(2), blocks - 1);
  ASSERT_NE(g->CurrentTrade, nullptr);
  EXPECT_NE(g->CurrentTrade, t);
  EXPECT_EQ(g->CurrentTrade->Id, 0);
  EXPECT_EQ(g->CurrentTrade->Component, nullptr);
}

TEST_F(TradePoolTest, ResetsClearThePositionCountersAndPoolMarksOfEveryAsset) {
  AssetRecord* a = asset("EUR/USD");
  AssetRecord* b = asset("GBP/USD");
  for (AssetRecord* x : {a, b}) {
    x->NetPosition = x->PoolPosition = x->ClosedExternally = x->PhantomPosition = 3;
    x->VirtualPosition = x->PoolReserve = -2;
    x->AssetFlags |= kAssetPoolCheck | kAssetNewPrice | kAssetComponent;
  }
  clearTradeLists(0);
  for (AssetRecord* x : {a, b}) {
    EXPECT_EQ(x->NetPosition | x->PoolPosition | x->ClosedExternally | x->PhantomPosition, 0);
    EXPECT_EQ(x->VirtualPosition | x->PoolReserve, 0);
    EXPECT_EQ(x->AssetFlags & (kAssetPoolCheck | kAssetNewPrice), 0u);
    EXPECT_TRUE(x->AssetFlags & kAssetComponent);
  }
}

}  // namespace
}  // namespace engine
