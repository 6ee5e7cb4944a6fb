// Opening an order: stop, take-profit and trail levels from distances and
// levels, invalid levels, the simulated fill with its slippage, the live fill
// through the broker calls (units, stops, limits, partial fills, refusals)
// and the script's `order` function, the entry trigger of pending trades, the
// detail lines, and the simulated trade identifiers.
#include "engine/trades/order_opening.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/run/run_session.h"
#include "engine/state/run_parts.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/execution.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/service_doubles.h"
#include "tests/engine/trades/entry_fixture.h"

namespace engine {
namespace {

struct LevelCase {
  const char* what;
  bool isShort;
  double stop, takeProfit, trail;
  double stopLevel, stopDistance, takeProfitLevel, trailLevel, trailDistance;
};

// At the price 1.1000. Values of at most half the price are distances, larger
// ones levels; the stop distance is signed towards the loss side, the trail
// distance towards the profit side.
const LevelCase kLevelCases[] = {
    {"long, distances", false, 0.0020, 0.0040, 0.0010, 1.0980, -0.0020, 1.1040, 1.1010, 0.0010},
    {"long, levels", false, 1.09, 1.2, 1.12, 1.09, -0.01, 1.2, 1.12, 0.02},
    {"short, distances", true, 0.0020, 0.0040, 0.0010, 1.1020, 0.0020, 1.0960, 1.0990, -0.0010},
    {"short, levels", true, 1.11, 1.0, 1.09, 1.11, 0.01, 1.0, 1.09, -0.01},
    {"half the price is a distance", false, 0.55, 0, 0, 0.55, -0.55, 0, 0, 0},
};

TEST_F(EntryTest, LevelsFromDistancesAndLevels) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    TradeRecord* t = enterWith(c.isShort, 1, 0, c.stop, c.takeProfit, c.trail);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->StopLevel, c.stopLevel, 1e-6);
    EXPECT_NEAR(t->StopDistance, c.stopDistance, 1e-6);
    EXPECT_NEAR(t->TakeProfit, c.takeProfitLevel, 1e-6);
    EXPECT_NEAR(t->TrailLevel, c.trailLevel, 1e-6);
    EXPECT_NEAR(t->TrailDistance, c.trailDistance, 1e-6);
    EXPECT_FLOAT_EQ(t->BrokerStop, t->StopLevel);
  }
}

TEST_F(EntryTest, ALevelOnTheWrongSideCancelsTheEntry) {
  // A long's stop level above its entry.
  EXPECT_EQ(enterWith(false, 1, 0, 1.2, 0, 0), nullptr);
  EXPECT_TRUE(printed("\n(EUR/USD::L) skipped: bad Stop 1.20000 at entry 1.10000"));
  ASSERT_EQ(openTrades().size(), 1u);
  EXPECT_EQ(openTrades()[0]->Flags, kTradeRemoved);
  // A short's take-profit level above its entry.
  EXPECT_EQ(enterWith(true, 1, 0, 0, 1.15, 0), nullptr);
  EXPECT_TRUE(printed("\n(EUR/USD::S) skipped: bad TP 1.15000 at entry 1.10000"));
  EXPECT_EQ(g->OpenLongCount + g->OpenShortCount, 0);
}

TEST_F(EntryTest, OpeningWithoutLotsIsSkipped) {
  TradeRecord* t = trade("EUR/USD", "", kTradePending);
  t->Lots = 0;
  EXPECT_EQ(openTrade(t, 1.1, kMonday), 0);
  EXPECT_TRUE(printed("\n(EUR/USD::L) Skipped (Amount = 0)"));
  EXPECT_EQ(t->Flags, 0u);
}

struct SlipCase {
  const char* what;
  bool isShort;
  double setting, move;  // Slippage and the asset's SlipMove
  double entry, slippage;
};

// Slippage in price units = SlipMove x |Slippage| = 0.0001 x 5 = 0.0005; the
// entry price moves by it, the trade books units x lots x the change (a loss
// negative). A positive setting takes only adverse moves.
const SlipCase kSlipCases[] = {
    {"a long pays a rising price", false, 5, 0.0001, 1.1005, -0.5},
    {"a short takes no favourable slip", true, 5, 0.0001, 1.1000, 0},
    {"a negative setting slips both ways", true, -5, 0.0001, 1.1005, 0.5},
    {"a short pays a falling price", true, 5, -0.0001, 1.0995, -0.5},
    {"no slippage setting", false, 0, 0.0001, 1.1000, 0},
};

TEST_F(EntryTest, SimulatedSlippage) {
  for (const SlipCase& c : kSlipCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    g->Slippage = c.setting;
    eur->SlipMove = c.move;
    TradeRecord* t = c.isShort ? enterShort(1) : enterLong(1);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->EntryPrice, c.entry, 1e-6);
    EXPECT_NEAR(t->Slippage, c.slippage, 1e-4);
    EXPECT_NEAR(eur->Price, c.entry, 1e-6);
  }
  freshRun();
  g->RunState = (g->RunState & ~kRunTest) | kRunTrain;
  eur->SlipMove = 0.0001;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->EntryPrice, 1.1f);
}

// The broker side of live fills: records what the engine sends; its answers
// are set by the test. Prices are in the broker's units.
class FillBroker : public engine_test::RecordingBroker {
 public:
  struct Buy {
    double stopDistance, limit, price;
    int lots;
  };
  int buy(TradeRecord* t, double stopDistance, double limit, double* price,
          int* filledLots) override {
    buys.push_back({stopDistance, limit, *price, t->Lots});
    if (answerPrice != 0) *price = answerPrice;
    if (answerFill >= 0) *filledLots = answerFill;
    return answerId;
  }
  double command(AssetRecord*, int code, intptr_t argument) override {
    commands.push_back({code, static_cast<int>(argument)});
    return 0;
  }
  std::vector<Buy> buys;
  std::vector<std::pair<int, int>> commands;
  int answerId = 77;
  double answerPrice = 0;
  int answerFill = -1;  // -1 leaves the requested lots
};

class RecordingSounds : public service_doubles::RecordingRunParts {
 public:
  void playSound(const char* wavFile) override { sounds.push_back(wavFile); }
  std::vector<std::string> sounds;
};

class LiveFillTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    setBrokerHost(&broker);
    setRunParts(&runParts_);
    goLive();
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    setRunParts(nullptr);
    entryPoints.order = nullptr;
    EntryTest::TearDown();
  }
  // Trade mode; EUR/USD quoted by the broker in cents on a scale of 0.01 with
  // an offset of 0.1: host 1.1000 = (1.1 - 0.1) / 0.01 = 100 = 10000 cents.
  void goLive() {
    g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
    engine::useExecution(engine::liveExecution());
    eur->SourceFlags |= kSourceCents;
    eur->PriceMultiplier = 0.01;
    eur->PriceOffset = 0.1;
  }
  FillBroker broker;
  RecordingSounds runParts_;
};

TEST_F(LiveFillTest, ALongFillsAtTheBrokersAsk) {
  broker.answerPrice = 10010;  // 100.10 x 0.01 + 0.1 = 1.1010
  TradeRecord* t = enterLong(2);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(broker.buys.size(), 1u);
  EXPECT_NEAR(broker.buys[0].price, 10000, 1e-3);  // the requested 1.1000 in broker units
  EXPECT_EQ(broker.buys[0].stopDistance, 0);
  EXPECT_EQ(broker.buys[0].limit, 0);
  EXPECT_EQ(t->Id, 77);
  EXPECT_NEAR(t->EntryPrice, 1.1010, 1e-6);
  // 0.0010 above the requested price, 2 lots of 1000 units: a loss of 2.
  EXPECT_NEAR(t->Slippage, -2.0, 1e-3);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  EXPECT_EQ(runParts_.sounds, std::vector<std::string>{"trade.wav"});
}

TEST_F(LiveFillTest, AShortsBidBecomesAnAsk) {
  broker.answerPrice = 10000;  // the bid 1.1000; the ask is 0.0002 above
  TradeRecord* t = enterShort(1);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->EntryPrice, 1.1002, 1e-6);
  // Sold at the bid 1.1000 where the requested ask 1.1000 meant a bid of
  // 1.0998: a gain of 0.0002 x 1000.
  EXPECT_NEAR(t->Slippage, 0.2, 1e-3);
  EXPECT_FLOAT_EQ(t->Spread, 0.0002f);
}

TEST_F(LiveFillTest, ANegativeBrokerPriceIsABid) {
  broker.answerPrice = -10000;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->EntryPrice, 1.1002, 1e-6);
}

TEST_F(LiveFillTest, APartialFillKeepsTheFilledLots) {
  broker.answerPrice = 10000;
  broker.answerFill = 2;
  TradeRecord* t = enterLong(3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Lots, 2);
  EXPECT_EQ(t->LotsAtEntry, 3);
  EXPECT_TRUE(printed("\n[EUR/USD::L0077] Long %2@1.10000  at 06:00:00"));
}

TEST_F(LiveFillTest, StopsAndLimitsGoOutInBrokerUnits) {
  // StopFactor 1.5: 0.0020 x 1.5 = 0.0030 host = 0.30 at the broker's scale = 30 cents.
  g->OrderLimit = 1.095;  // (1.095 - 0.1) / 0.01 x 100 = 9950
  enterWith(false, 1, 0, 0.0020, 0, 0);
  ASSERT_EQ(broker.buys.size(), 1u);
  EXPECT_NEAR(broker.buys[0].stopDistance, 30, 1e-4);
  EXPECT_NEAR(broker.buys[0].limit, 9950, 1e-4);
  // A tiny stop is raised to a tenth of a PIP: 0.00001 host = 0.1 cents.
  g->StopFactor = 0.5;
  enterWith(false, 1, 0, 0.00001, 0, 0);
  ASSERT_EQ(broker.buys.size(), 2u);
  EXPECT_NEAR(broker.buys[1].stopDistance, 0.1, 1e-4);
  // In NFA mode no stop goes out.
  g->ModeFlags |= kModeNfa;
  enterWith(false, 1, 0, 0.0020, 0, 0);
  ASSERT_EQ(broker.buys.size(), 3u);
  EXPECT_EQ(broker.buys[2].stopDistance, 0);
}

TEST_F(LiveFillTest, ARefusedOrderIsCancelled) {
  broker.answerId = 0;
  EXPECT_EQ(enterWith(false, 1, 0, 0.0020, 0, 0), nullptr);
  EXPECT_TRUE(printed("\nError 075: (EUR/USD::L) - can't open 1@1.10000 Stop 30.0000 at 06:00:00"));
  ASSERT_EQ(openTrades().size(), 1u);
  EXPECT_EQ(openTrades()[0]->Flags, kTradeRemoved);
  EXPECT_EQ(g->PendingCount, 0);
  EXPECT_TRUE(runParts_.sounds.empty());
}

// The broker filled the order against an opposite position that another
// tool holds on an account that nets positions: the position was reduced or
// closed, no trade opened. That is what the message says, not that the order
// failed; nothing is booked, and the trade function gets no second chance to
// keep the order alive (a retry would fill it again), which it does get for a
// refused order.
TEST_F(LiveFillTest, AnOrderFilledAgainstAnotherPositionOpensNoTrade) {
  class RetryingParts : public service_doubles::RecordingTradeParts {
   public:
    int retryOrderByTmf(TradeRecord*, double, int) override { return ++retries, 0; }
    int retries = 0;
  } parts;
  setTradeParts(&parts);
  broker.answerId = kBuyFilledWithoutTrade;
  EXPECT_EQ(enterLong(1), nullptr);
  EXPECT_TRUE(printed("\n(EUR/USD::L) - 1@1.10000 filled against another position, no trade opened - "
                      "check the account at 06:00:00"));
  EXPECT_FALSE(printedPart("Error 075"));
  ASSERT_EQ(openTrades().size(), 1u);
  EXPECT_EQ(openTrades()[0]->Flags, kTradeRemoved);
  EXPECT_EQ(g->PendingCount, 0);
  EXPECT_EQ(eur->NetPosition, 0);
  EXPECT_EQ(parts.retries, 0);
  EXPECT_TRUE(runParts_.sounds.empty());
  broker.answerId = 0;
  EXPECT_EQ(enterLong(1), nullptr);
  EXPECT_EQ(parts.retries, 1);
}

TEST_F(LiveFillTest, ABrokerThatAnswersNothingOpensNothing) {
  engine_test::RecordingBroker silent;
  setBrokerHost(&silent);
  EXPECT_EQ(enterLong(1), nullptr);
  EXPECT_TRUE(printed("\nError 075: (EUR/USD::L) - can't open 1@1.10000 at 06:00:00"));
}

TEST_F(LiveFillTest, PhantomTradesFillInTheSimulation) {
  g->Lots = -1;
  TradeRecord* t = enterLong(0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(broker.buys.empty());
  EXPECT_EQ(t->Id, 501);
}

std::vector<std::pair<int, TradeRecord*>> orderCalls;
int orderFunction(int mode, TradeRecord* t) {
  orderCalls.push_back({mode, t});
  return 1;
}

TEST_F(LiveFillTest, TheScriptsOrderFunctionTakesTheOrder) {
  orderCalls.clear();
  entryPoints.order = reinterpret_cast<void*>(&orderFunction);
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(orderCalls.size(), 1u);
  EXPECT_EQ(orderCalls[0].first, 1);
  EXPECT_EQ(orderCalls[0].second, t);
  EXPECT_TRUE(broker.buys.empty());
  EXPECT_EQ(t->Id, 501);
  EXPECT_FLOAT_EQ(t->EntryPrice, 1.1f);
  EXPECT_EQ(t->Slippage, 0);
}

struct HitCase {
  const char* what;
  bool isShort, stopEntry;
  double limit, price, high, low;
  int fillMode;
  int result;
  double entry;
};

const HitCase kHitCases[] = {
    {"long limit reached by the low", false, false, 1.095, 1.100, 1.101, 1.094, 1, 1, 1.095},
    {"long limit not reached", false, false, 1.095, 1.100, 1.101, 1.096, 1, 0, 1.100},
    {"long stop reached by the high", false, true, 1.105, 1.107, 1.108, 1.100, 1, 1, 1.107},
    {"long stop not reached", false, true, 1.105, 1.103, 1.104, 1.100, 1, 0, 1.103},
    {"short limit reached by the high", true, false, 1.105, 1.100, 1.106, 1.099, 1, 1, 1.105},
    {"short stop reached by the low", true, true, 1.095, 1.093, 1.100, 1.092, 1, 1, 1.093},
    {"fill setting 0 fills at the limit", false, true, 1.105, 1.107, 1.108, 1.100, 0, 1, 1.105},
    {"without a range the price stays", false, false, 1.095, 1.090, 1.090, 1.090, 1, 1, 1.090},
};

TEST_F(EntryTest, TheEntryTrigger) {
  for (const HitCase& c : kHitCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    g->FillMode = static_cast<uint32_t>(c.fillMode);
    TradeRecord* t = trade("EUR/USD", "", kTradePending | (c.isShort ? kTradeShort : 0));
    t->EntryLimit = static_cast<float>(c.limit);
    if (c.stopEntry) t->Flags |= kTradeStopEntry;
    EXPECT_EQ(checkEntryHit(t, kMonday + 6 * kHour, c.price, c.high, c.low), c.result);
    EXPECT_NEAR(t->EntryPrice, c.entry, 1e-6);
    if (c.result) {
      char text[128];
      std::snprintf(text, sizeof text, "\n(EUR/USD::%s) Entry %s %.5f hit at 06:00:00",
                    c.isShort ? "S" : "L", c.stopEntry ? "stop" : "limit", c.limit);
      EXPECT_TRUE(printed(text)) << text;
    }
  }
}

TEST_F(EntryTest, MarketDelayedAndHeldEntries) {
  const double now = kMonday + 6 * kHour;
  TradeRecord* t = trade("EUR/USD", "", kTradePending);
  EXPECT_EQ(checkEntryHit(t, now, 1.1, 1.1, 1.1), 1);  // a market entry
  t->EntryTime = now + kHour;
  EXPECT_EQ(checkEntryHit(t, now, 1.1, 1.1, 1.1), 0);  // its delay has not passed
  EXPECT_EQ(checkEntryHit(t, now + kHour, 1.1, 1.1, 1.1), 1);
  t->EntryTime = 0;
  t->EntryLimit = 1.2f;
  t->Flags2 |= kTrade2InTmf;  // entered inside a trade function
  EXPECT_EQ(checkEntryHit(t, now, 1.1, 1.3, 1.0), 0);
  t->Flags |= kTradeOpenByTmf;  // opened on the trade function's request
  EXPECT_EQ(checkEntryHit(t, now, 1.1, 1.1, 1.1), 1);
}

// A trade function that holds the entry at its entry event.
class HoldingTradeFunction : public service_doubles::RecordingTradeParts {
 public:
  int runTradeFunction(TradeRecord* t, double) override {
    events.push_back(t->Flags & kTradeTmfEvent);
    t->Flags2 |= kTrade2Held;
    return 4;
  }
  std::vector<uint32_t> events;
};

int someTradeFunction(double, double, double, double, double, double, double, double) { return 0; }

TEST_F(EntryTest, ATradeFunctionMayHoldAHitEntry) {
  HoldingTradeFunction parts;
  setTradeParts(&parts);
  TradeRecord* t = trade("EUR/USD", "", kTradePending);
  t->EntryLimit = 1.095f;
  t->Tmf = &someTradeFunction;
  EXPECT_EQ(checkEntryHit(t, kMonday, 1.1, 1.1, 1.09), 0);
  EXPECT_EQ(parts.events, std::vector<uint32_t>{kTradeTmfEvent});
}

TEST_F(EntryTest, DetailLinesAtHigherVerbosity) {
  g->OptionFlags = 3 | 4;
  // Risk at the stop: -0.06 - 0.0002 x 1000 + (1.0980 - 1.1000) x 1000 = -2.26.
  TradeRecord* t = enterWith(false, 1, 0, 0.0020, 0.0040, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(printed("\n[EUR/USD::L0501] Long 1@1.10000 Risk 2 p at 06:00:00"));
  EXPECT_TRUE(printed("\nStop 1.09800  Trail 0.00000  TP 1.10400  Com 0.06  Mrg 11.00  Net 0"));
  EXPECT_TRUE(printed("\nUnits 1000.0000  MTotal 0.00  MCost 11.0000 PCost 0.10000 Opn 5"));
}

TEST_F(EntryTest, OpeningCountsTheTradeInTheRun) {
  // Cost of entry, 2 lots: spread 0.0002 x 1000 x 2 + commission 0.06 x 2 = 0.52.
  TradeRecord* t = enterWith(false, 2, 0, 0.0020, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->Profit, -0.52, 1e-4);
  EXPECT_NEAR(g->LossValue, 0.52, 1e-4);
  EXPECT_NEAR(g->MarginSum, 22, 1e-9);
  EXPECT_NEAR(g->Stats.MaxOpenMargin, 22, 1e-9);
  EXPECT_NEAR(g->Stats.CommissionSum, -0.12, 1e-6);
  // Risk amount: (0.0020 + 0.0002) x 1000 x 2 + 0.12 = 4.52.
  EXPECT_NEAR(g->RiskTotal, 4.52, 1e-4);
  EXPECT_EQ(eur->NetPosition, 2);
  EXPECT_EQ(g->OpenLongCount, 1);
  EXPECT_EQ(g->PendingCount, 0);
}

TEST(SimTradeIdTest, BarTimesHundredPlusCountAndUniqueBeyond) {
  resetSimTradeIds();
  g->CurrentBar = 12;
  EXPECT_EQ(newSimTradeId(1), 1201);
  EXPECT_EQ(newSimTradeId(1), 1202);
  g->CurrentBar = 13;
  EXPECT_EQ(newSimTradeId(1), 1301);
  g->CurrentBar = 14;
  for (int n = 1; n <= 100; ++n) ASSERT_EQ(newSimTradeId(1), 1400 + n);
  const int a = newSimTradeId(1), b = newSimTradeId(1);
  EXPECT_EQ(a, kOverflowTradeId + 1);
  EXPECT_EQ(b, kOverflowTradeId + 2);
  g->CurrentBar = 15;
  EXPECT_EQ(newSimTradeId(1), 1501);  // 1500 was the hundredth of bar 14
  resetSimTradeIds();
}

}  // namespace
}  // namespace engine
