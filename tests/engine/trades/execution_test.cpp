// The two sides of the execution: the fill settings that only a simulation
// takes from FillMode, the order delay and the tick flag; the exits that the
// live side sends to the broker, against those it simulates (phantom trades,
// trades without lots, trades closed or cancelled outside the program); the
// closing of every trade at the end, the account and where the bars come
// from; and no side at all before one is chosen and between runs, where the
// script's trade functions do nothing.
#include "engine/trades/execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/core/flags.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_entry.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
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
    int rest = 0;
    liveExecution().fillExit(t, c.reason, &lots, &price, 0, true, &rest);
    const bool sold = std::find(broker.calls.begin(), broker.calls.end(), "sell 7 2 0") != broker.calls.end();
    EXPECT_EQ(sold, c.sent);
    broker.calls.clear();
    EXPECT_TRUE(simulatedExecution().fillExit(t, c.reason, &lots, &price, 0, true, &rest));
    EXPECT_TRUE(broker.calls.empty()) << "the simulated side asks no broker";
  }
}

// At the end of a run a simulation closes every open trade, phantom ones too,
// with the order delay and limits cleared; the live side sends the exit order
// of the broker's trade only, and takes the phantom trades, open or pending,
// off the open list unclosed. Each side answers the same way whichever run
// mode the state shows.
TEST_F(ExecutionTest, ClosingEveryTradeIsEachSidesOwn) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  const struct {
    const char* name;
    bool live;
    uint32_t runState;
  } cases[] = {
      {"simulated", false, kRunTest},
      {"live", true, kRunTrade},
      {"simulated in a trade run's state", false, kRunTrade},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearTradeLists(3);
    broker.calls.clear();
    g->RunState = (g->RunState & ~(kRunTest | kRunTrade)) | c.runState;
    g->OrderDelay = 30;
    g->OrderLimit = 1;
    g->CurrentAsset = asset("EUR/USD");
    g->CurrentAsset->ExitLimit = 1.2;
    TradeRecord* atBroker = trade("EUR/USD", "", kTradeOpen, 0, 7);
    TradeRecord* phantom = trade("EUR/USD", "", kTradeOpen | kTradePhantom, 0, 8);
    TradeRecord* pendingPhantom = trade("GBP/USD", "", kTradePending | kTradePhantom, 0, 9);
    useExecution(c.live ? liveExecution() : simulatedExecution());
    closeAllTrades();
    const auto listed = [](const TradeRecord* t) {
      return std::find(openTrades().begin(), openTrades().end(), t) != openTrades().end();
    };
    const bool sold = std::find(broker.calls.begin(), broker.calls.end(), "sell 7 1 1.2") != broker.calls.end();
    EXPECT_EQ(sold, c.live) << "at the exit limit kept: " << ::testing::PrintToString(broker.calls);
    EXPECT_EQ(std::count_if(broker.calls.begin(), broker.calls.end(),
                            [](const std::string& s) { return s.rfind("sell", 0) == 0; }),
              c.live ? 1 : 0)
        << "no order for a phantom trade";
    EXPECT_FALSE(phantom->Flags & kTradeOpen);
    EXPECT_NE(listed(phantom), c.live) << "closed trades stay listed until the purge; dropped ones leave";
    EXPECT_NE(listed(pendingPhantom), c.live);
    EXPECT_EQ((pendingPhantom->Flags & kTradePending) != 0, !c.live);
    if (!c.live) EXPECT_FALSE(atBroker->Flags & kTradeOpen);
    EXPECT_EQ(g->OrderDelay, c.live ? 30 : 0);
    EXPECT_EQ(g->OrderLimit, c.live ? 1 : 0);
    EXPECT_EQ(g->CurrentAsset->ExitLimit, c.live ? 1.2 : 0);
  }
  useExecution(simulatedExecution());
  setBrokerHost(nullptr);
}

// The simulation keeps the account from the trades and takes a balance set
// before its first cycle as the start; the live side asks the broker after
// the trades, and its bars come by the clock.
TEST_F(ExecutionTest, AccountAndBarsAreEachSidesOwn) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "simulated");
    broker.calls.clear();
    g->RunState = kRunActive | kRunFirstCycle | kRunTrade;
    g->Capital = 0;
    g->StartBalance = 0;
    g->Balance = 500;
    g->Stats.GrossWin = 300;
    g->Stats.GrossLoss = 100;
    g->WinValue = 50;
    g->LossValue = 20;
    g->MarginSum = 75;
    Execution& side = live ? liveExecution() : simulatedExecution();
    side.keepAccount();
    EXPECT_EQ(g->StartBalance, live ? 0 : 500);
    EXPECT_EQ(g->Balance, live ? 200 : 700);  // the broker gave no figures
    EXPECT_EQ(g->Equity, live ? 230 : 730);
    EXPECT_EQ(g->MarginValue, 75);
    EXPECT_EQ(broker.calls.size(), live ? 1u : 0u);
    EXPECT_EQ(side.barsByClock(), live);
  }
  setBrokerHost(nullptr);
}

// Between runs no side is chosen: the script's trade functions (a control
// panel's click after a Trade run) neither enter, exit, cancel, close nor
// exercise, send nothing to the broker and leave the open trade as it is,
// instead of ending the program.
TEST_F(ExecutionTest, TradeFunctionsDoNothingBetweenRuns) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  g->RunState = (g->RunState & ~(kRunTest | kRunActive)) | kRunTrade;  // a Trade run's state after it
  g->CurrentAsset = asset("EUR/USD");
  TradeRecord* open = trade("EUR/USD", "", kTradeOpen, 0, 7);
  open->Lots = 2;
  g->CurrentTrade = open;
  const size_t trades = allTrades().size();
  clearExecution();
  EXPECT_EQ(enterLong(1), nullptr);
  EXPECT_EQ(enterShort(1), nullptr);
  exitLong("*", 0, 0);
  EXPECT_EQ(exitTrade(open, 0, 0), 0);
  EXPECT_EQ(exitTrade(open, 0.01, 0), 0) << "nor moves its stop";
  EXPECT_EQ(cancelTrade(7), 0);
  EXPECT_EQ(closeTrade(open, 1.1, 0, 0, 0, 0), 0);
  EXPECT_EQ(contractExercise(open, 1.1), 0);
  useExecution(simulatedExecution());
  EXPECT_TRUE(open->Flags & kTradeOpen);
  EXPECT_EQ(open->Lots, 2);
  EXPECT_EQ(open->StopLevel, 0);
  EXPECT_EQ(allTrades().size(), trades);
  EXPECT_TRUE(broker.calls.empty()) << ::testing::PrintToString(broker.calls);
  setBrokerHost(nullptr);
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
    int rest = 0;
    liveExecution().fillExit(t, kTradeScriptExit, &lots, &price, 0, true, &rest);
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
