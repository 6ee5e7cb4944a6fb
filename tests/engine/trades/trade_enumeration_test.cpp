// The trade lists as scripts and the trade handler walk them: the purge and its
// reuse marks (every exit bit, Cancelled and Exercise included, keeps a slot
// from reuse), the engine iterator under removal, the filters of `forTrade`,
// and `results`.
#include <cmath>

#include "trade_fixture.h"

namespace engine {
namespace {

using TradeListTest = TradeTest;

struct PurgeCase {
  const char* what;
  uint32_t flags;
  bool stays;
  bool reusable;
};

TEST_F(TradeListTest, PurgeDropsEndedTradesAndMarksOnlyUnbookedOnesReusable) {
  const PurgeCase cases[] = {
      {"open", kTradeOpen, true, false},
      {"pending", kTradePending, true, false},
      {"ended without exit", 0, false, true},
      {"removed before opening", kTradeRemoved, false, true},
      {"stop", kTradeStop, false, false},
      {"target", kTradeTarget, false, false},
      {"time", kTradeTime, false, false},
      {"expired", kTradeExpired, false, false},
      {"sold", kTradeSold, false, false},
      {"exit", kTradeExitByTmf, false, false},
      {"closed", kTradeClosed, false, false},
      {"reverse", kTradeReverse, false, false},
      {"cancelled", kTradeCancelled, false, false},
      {"exercised", kTradeExercised, false, false},
  };
  for (const PurgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    clearTradeLists(3);
    TradeRecord* t = trade("EUR/USD", "TRND", c.flags, 0, 1201);
    purgeOpenList();
    EXPECT_EQ(openTrades().size(), c.stays ? 1u : 0u);
    EXPECT_EQ((t->Flags2 & kTrade2Dropped) != 0, c.reusable);
    EXPECT_EQ(allTrades().size(), 1u);
  }
}

TEST_F(TradeListTest, PurgeWaitsWhileATradeFunctionOrTheHandlerRuns) {
  trade("EUR/USD", "", kTradeStop);
  for (uint32_t bit : {kStatusInTick, kStatusInTradeLoop}) {
    g->StatusFlags = bit;
    purgeOpenList();
    EXPECT_EQ(openTrades().size(), 1u);
  }
  g->StatusFlags = 0;
  g->OptionFlags |= kOptDiagnostics;
  openTrades()[0]->Id = 1305;
  purgeOpenList();
  EXPECT_TRUE(openTrades().empty());
  EXPECT_TRUE(printed("\nRemoved: 1305"));
}

TEST_F(TradeListTest, IteratorContinuesWhenTheCurrentTradeIsRemoved) {
  for (int id = 1; id <= 4; ++id) trade("EUR/USD", "", kTradeOpen, 0, id);
  std::vector<int> seen;
  for (TradeRecord* t = nextTrade(0); t; t = nextTrade(1)) {
    seen.push_back(t->Id);
    if (t->Id % 2) removeFromOpenList(t);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(openTrades().size(), 2u);
  EXPECT_EQ(nextTrade(2)->Id, 1);  // the list of all trades keeps every one
}

// Six trades: A open long, B closed short, C pending long of another
// algorithm, D open on another asset, E a pool trade, F a virtual trade.
class ForTradeTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    trade("EUR/USD", "TRND", kTradeOpen, 0, 'A');
    trade("EUR/USD", "TRND", kTradeShort | kTradeStop, 0, 'B');
    trade("EUR/USD", "MOM", kTradePending, 0, 'C');
    trade("GBP/USD", "TRND", kTradeOpen, 0, 'D');
    trade("EUR/USD", "TRND", kTradeOpen | kTradePool, 0, 'E');
    trade("EUR/USD", "TRND", kTradeOpen | kTradeVirtual, 0, 'F');
  }
  static std::string loop(int mode) {
    std::string ids;
    for (int on = forTrade(mode); on; on = forTrade(mode | kLoopNext)) {
      ids += static_cast<char>(g->CurrentTrade->Id);
      EXPECT_EQ(g->CurrentAsset, g->CurrentTrade->Component->Asset);
      EXPECT_EQ(g->AssetLoop, 1);
    }
    return ids;
  }
};

struct LoopCase {
  int mode;
  const char* algo;
  const char* expected;
};

TEST_F(ForTradeTest, FiltersByListStateAndComponent) {
  const LoopCase cases[] = {
      {kLoopAllTrades, "", "ABCDEF"},
      {kLoopNewestFirst, "", "FEDCBA"},
      {kLoopNewestFirst | kLoopAllTrades, "", "FEDCBA"},
      {kLoopAllTrades | kLoopClosed, "", "B"},
      {kLoopAllTrades | kLoopComponent, "", "ABCF"},
      {kLoopAllTrades | kLoopComponent, "TRND", "ABF"},
      {kLoopAllTrades | kLoopComponent, "TRND:L", "ABF"},
      {kLoopNewestFirst | kLoopComponent, "MOM", "C"},
      {0, "", "ACDEF"},  // the open list, purged first: B is gone
      {kLoopComponent, "TRND", "AF"},
  };
  AssetRecord* eur = findAsset("EUR/USD");
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.mode);
    g->CurrentAsset = eur;
    setAlgoName(c.algo);
    EXPECT_EQ(loop(c.mode), c.expected);
  }
}

TEST_F(ForTradeTest, TheLoopRestoresWhatWasCurrent) {
  TradeRecord* before = g->CurrentTrade;
  g->CurrentAsset = findAsset("GBP/USD");
  ASSERT_EQ(forTrade(kLoopAllTrades), 1);
  EXPECT_EQ(g->CurrentAsset, findAsset("EUR/USD"));
  EXPECT_EQ(forTrade(kLoopAllTrades), 0);  // nested
  EXPECT_TRUE(printed("\nWarning 048: trade loop recursion"));
  EXPECT_EQ(forTrade(kLoopEnd), 0);
  EXPECT_EQ(g->CurrentTrade, before);
  EXPECT_EQ(g->CurrentAsset, findAsset("GBP/USD"));
  EXPECT_EQ(g->AssetLoop, 0);
  EXPECT_EQ(loop(kLoopAllTrades), "ABCDEF");  // a new loop runs again
  EXPECT_EQ(g->CurrentTrade, before);
}

// Newest first: +10 closed, -5 closed short, +3 pending, +100 pool, 0 closed,
// +7 open.
class ResultsTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    TradeRecord* t = trade("EUR/USD", "TRND", kTradeOpen, 7);
    t->EntryPrice = 1.0f, t->Price = 1.5f;
    t = trade("EUR/USD", "TRND", kTradeSold, 0);
    t->EntryPrice = 2.0f, t->Price = 2.0f;
    trade("EUR/USD", "TRND", kTradeOpen | kTradePool, 100);
    trade("EUR/USD", "TRND", kTradePending, 3);
    t = trade("EUR/USD", "MOM", kTradeShort | kTradeStop, -5);
    t->EntryPrice = 1.5f, t->Price = 1.75f;
    t = trade("EUR/USD", "TRND", kTradeTarget, 10);
    t->EntryPrice = 1.0f, t->Price = 1.25f;
    g->CurrentAsset = findAsset("EUR/USD");
  }
};

struct ResultsCase {
  int mode, n;
  double expected;
};

TEST_F(ResultsTest, SumsOverTheMostRecentTrades) {
  const ResultsCase cases[] = {
      {0, 10, 17},      // wins: 10 + 7
      {1, 10, 2},       // count of wins
      {4, 10, 5},       // losses -5 + 0, as an absolute value
      {5, 10, 2},       // count of losses
      {2, 10, 0.75},    // price moves of the wins
      {6, 10, 0.25},    // price moves of the losses: -0.25 + 0
      {0, 1, 10},       // only the newest
      {4, 1, 0},        // the newest is no loss
      {1, 3, 1},        // pending and pool trades are not counted towards n
      {0, 4, 17},       // the same with the values
      {16, 10, 10},     // closed trades only
      {17 | 4, 10, 2},  // closed losses
      {32, 10, 17},     // the current component: no MOM trade
      {32 | 4, 10, 0},  // its losses
      {0, 0, 0},        // no trades asked for
  };
  for (const ResultsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " n " << c.n);
    setAlgoName((c.mode & 32) ? "TRND" : "");
    EXPECT_DOUBLE_EQ(results(c.mode, c.n), c.expected);
    EXPECT_EQ(g->AssetLoop, 0);
  }
}

}  // namespace
}  // namespace engine
