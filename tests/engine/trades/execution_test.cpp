// The two sides of the execution: the fill settings that only a simulation
// takes from FillMode, the order delay and the tick flag; the exits that the
// live side sends to the broker, against those it simulates (phantom trades,
// trades without lots, trades closed or cancelled outside the program); and
// no side at all before one is chosen.
#include "engine/trades/execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/core/flags.h"
#include "engine/state/global_state.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/trades/trade_fixture.h"

namespace engine {
namespace {

using ExecutionTest = TradeTest;

TEST_F(ExecutionTest, FillSettingsAreTheSimulations) {
  struct Settings {
    bool delayed, nextBar, orderDelayHolds;
  };
  const struct {
    const char* name;
    uint32_t fillMode;
    double orderDelay;  // seconds
    bool ticks;
    Settings simulated;
  } cases[] = {
      {"a plain fill", 1, 30, false, {false, false, false}},
      {"the delay bit", kFillDelayed | 1, 30, false, {true, true, false}},
      {"next-bar exits", 3, 30, false, {false, true, false}},
      {"a delay over the bar period", 1, 61 * 60, false, {false, false, true}},
      {"on ticks", 1, 30, true, {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g->FillMode = c.fillMode;
    g->OrderDelay = c.orderDelay;
    g->BarPeriod = 60;
    g->ModeFlags = c.ticks ? kModeTicks : 0;
    Execution& simulated = simulatedExecution();
    EXPECT_EQ(simulated.delayedFills(), c.simulated.delayed);
    EXPECT_EQ(simulated.fillsAtNextBar(), c.simulated.nextBar);
    EXPECT_EQ(simulated.entriesWaitOrderDelay(), c.simulated.orderDelayHolds);
    Execution& live = liveExecution();
    EXPECT_FALSE(live.delayedFills()) << "the broker fills";
    EXPECT_FALSE(live.fillsAtNextBar());
    EXPECT_TRUE(live.entriesWaitOrderDelay());
  }
}

TEST_F(ExecutionTest, TheLiveSideSendsOnlyTheBrokersTradesExits) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  const struct {
    const char* name;
    uint32_t flags;
    int lots;
    uint32_t reason;
    bool sent;
  } cases[] = {
      {"an open trade", kTradeOpen, 2, kTradeScriptExit, true},
      {"a stop", kTradeOpen, 2, kTradeStop, true},
      {"a phantom trade", kTradeOpen | kTradePhantom, 2, kTradeScriptExit, false},
      {"no lots", kTradeOpen, 0, kTradeScriptExit, false},
      {"closed at the broker", kTradeOpen, 2, kTradeClosed, false},
      {"cancelled", kTradeOpen, 2, kTradeCancelled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    broker.calls.clear();
    TradeRecord* t = trade("EUR/USD", "", c.flags, 0, 7);
    t->Lots = c.lots;
    int lots = c.lots;
    double price = 1.1;
    liveExecution().fillExit(t, c.reason, &lots, &price, 0, true);
    const bool sold = std::find(broker.calls.begin(), broker.calls.end(), "sell 7 2 0") != broker.calls.end();
    EXPECT_EQ(sold, c.sent);
    broker.calls.clear();
    EXPECT_TRUE(simulatedExecution().fillExit(t, c.reason, &lots, &price, 0, true));
    EXPECT_TRUE(broker.calls.empty()) << "the simulated side asks no broker";
  }
}

using ExecutionDeathTest = TradeTest;

// Trade code that asks for the execution before a run chose a side ends the
// program naming it, instead of simulating fills in silence.
TEST_F(ExecutionDeathTest, NoSideChosenEndsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        detail::chosenExecution = nullptr;
        execution().delayedFills();
      },
      "service Execution not installed");
  EXPECT_EQ(&execution(), &simulatedExecution()) << "the test's own side is untouched";
}

// Asked before the exit order, the broker reports the trade closed (another
// tool, a margin call): no order goes out, and the trade is marked closed at
// the broker for the trade handler to book. Not in NFA mode, where the
// broker keeps positions, not trades.
TEST_F(ExecutionTest, ATradeThatTheBrokerClosedGetsNoExitOrder) {
  class ClosingBroker : public engine_test::RecordingBroker {
   public:
    int trade(TradeRecord* t, double* open, double* close, double* roll, double* profit) override {
      RecordingBroker::trade(t, open, close, roll, profit);
      return answer;
    }
    int answer = 0;
  } broker;
  setBrokerHost(&broker);
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  const struct {
    const char* name;
    int answer;
    uint32_t modeFlags;
    bool sent;
  } cases[] = {
      {"open at the broker", 2, 0, true},
      {"closed at the broker", -2, 0, false},
      {"closed at the broker, NFA mode", -2, kModeNfa, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    broker.calls.clear();
    broker.answer = c.answer;
    g->ModeFlags = c.modeFlags;
    TradeRecord* t = trade("EUR/USD", "", kTradeOpen, 0, 7);
    t->Lots = 2;
    int lots = 2;
    double price = 1.1;
    liveExecution().fillExit(t, kTradeScriptExit, &lots, &price, 0, true);
    const bool sold = std::find(broker.calls.begin(), broker.calls.end(), "sell 7 2 0") != broker.calls.end();
    EXPECT_EQ(sold, c.sent);
    EXPECT_EQ((t->Flags & kTradeBrokerClosed) != 0, !c.sent);
    EXPECT_EQ(broker.calls.front(), "trade 7");
  }
  g->ModeFlags = 0;
  setBrokerHost(nullptr);
}

}  // namespace
}  // namespace engine
