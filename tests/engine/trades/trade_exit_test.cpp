// The exit, handler and trade-function rules one at a time, on the entry
// fixture (EUR/USD at 1.1000, units factor 1000, commission 0.06 a lot,
// spread 0.0002, the current bar 5): fills of a stop by the fill setting,
// return codes of trade functions, a stop held by its function, the limits of
// exitTrade, next-bar exits, the stop moves that trailing reports and sends,
// and the live road through a broker double (refused exits and their retries,
// an exit refused for a trade the broker no longer holds, cancelled trades,
// OrderLimit on entry and exit orders and a trade function's second chance
// for a refused one, good-till-cancelled expiry).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/trades/order_opening.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_functions.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "engine/trades/execution.h"
#include "platform/folders.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/trades/entry_fixture.h"

namespace engine {
namespace {

constexpr double kValue = 1e-3;

// A broker double: records the orders, exits, stops and commands sent (the
// asset has no price scale, so broker prices are host prices); answers as
// told.
class ExitBroker : public engine_test::RecordingBroker {
 public:
  int buy(TradeRecord*, double, double limit, double*, int* filled) override {
    buyLimits.push_back(limit);
    if (buyFill >= 0) *filled = buyFill;
    return buyAnswer;
  }
  int sell(TradeRecord* t, int lots, double limit, double* price, int* filled) override {
    sells.push_back(lots);
    sellLimits.push_back(limit);
    *price = 0;
    *filled = 0;
    return sellAnswer ? t->Id : 0;
  }
  int trade(TradeRecord*, double*, double*, double*, double*) override { return tradeAnswer; }
  int stop(TradeRecord*, double level) override {
    stops.push_back(level);
    return 1;
  }
  double command(AssetRecord*, int code, intptr_t argument) override {
    commands.push_back({code, static_cast<int>(argument)});
    return 0;
  }
  std::vector<int> sells;
  std::vector<double> buyLimits, sellLimits, stops;
  std::vector<std::pair<int, int>> commands;
  bool sellAnswer = false;
  int buyAnswer = 77;
  int tradeAnswer = 0;  // BrokerTrade: lots held, 0 unknown
  int buyFill = -1;  // -1 leaves the requested lots
};

int tmfAnswer = 0;
int tmfCalls = 0;
int answeringTmf(double, double, double, double, double, double, double, double) {
  ++tmfCalls;
  return tmfAnswer;
}

// A trade function that moves a refused limit order: on its retry call it
// finds the refused limit in OrderLimit, moves it by `limitStep` and keeps
// the order (1 for a requested exit, else 2 for the entry); at other calls it
// does nothing.
double limitStep = 0;
int limitRetries = 0;
int movingLimitTmf(double, double, double, double, double, double, double, double) {
  TradeRecord* t = g->CurrentTrade;
  if (!t || !(t->Flags & kTradeNotFilled) || !(g->StatusFlags & kStatusInTradeExit)) return 0;
  ++limitRetries;
  g->OrderLimit += limitStep;
  return (t->Flags & kTradeExitRequested) ? 1 : 2;
}

class ExitRulesTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    g->TradeMode = 2;
    tmfAnswer = tmfCalls = 0;
    limitStep = 0;
    limitRetries = 0;
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    EntryTest::TearDown();
  }
  // A bar of prices at the current bar.
  void bar(double o, double h, double l, double c) {
    open[5] = o, high[5] = h, low[5] = l, close[5] = c;
  }
  TradeRecord* longWithTmf() {
    setPendingTradeFunction(answeringTmf, nullptr, 0);
    return enterTrade(kEnterLong, "", 1, 0);
  }
  void goLive() {
    g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
    engine::useExecution(engine::liveExecution());
  }
};

TEST_F(ExitRulesTest, StopFillByTheFillSetting) {
  // A long stopped at 1.0980 in a bar that opens below it (1.0970): fill
  // setting 0 fills at the level, another setting at the open; a bar of one
  // price fills at that price.
  struct Case {
    uint32_t fill;
    double o, h, l, c, price;
  } cases[] = {
      {0, 1.0970, 1.0990, 1.0960, 1.0975, 1.0980},
      {1, 1.0970, 1.0990, 1.0960, 1.0975, 1.0970},
      {1, 1.0985, 1.0990, 1.0960, 1.0975, 1.0980},  // opened above: at the level
      {1, 1.0975, 1.0975, 1.0975, 1.0975, 1.0975},  // one price
  };
  for (const Case& k : cases) {
    freshRun();
    g->TradeMode = 2;
    g->FillMode = k.fill;
    TradeRecord* t = longWith(1, 0, 0.0020, 0);
    ASSERT_NE(t, nullptr);
    bar(k.o, k.h, k.l, k.c);
    EXPECT_EQ(checkTradeExits(t, k.c, k.o, k.h, k.l, 0, 0), 1);
    EXPECT_TRUE(t->Flags & kTradeStop);
    EXPECT_NEAR(t->Price, k.price, 1e-6) << "fill " << k.fill << " open " << k.o;
  }
}

TEST_F(ExitRulesTest, StopComesBeforeTargetInOneBar) {
  TradeRecord* t = longWith(1, 0, 0.0020, 0.0020);  // stop 1.0980, target 1.1020
  bar(1.1000, 1.1030, 1.0970, 1.1000);
  EXPECT_EQ(checkTradeExits(t, 1.1000, 1.1000, 1.1030, 1.0970, 0, 0), 1);
  EXPECT_EQ(t->Flags & (kTradeStop | kTradeTarget), kTradeStop);
}

TEST_F(ExitRulesTest, TradeFunctionReturnCodes) {
  // 33 is out of range: Error 017, and its exit bit still closes the trade.
  TradeRecord* t = longWithTmf();
  ASSERT_NE(t, nullptr);
  tmfAnswer = 33;
  EXPECT_EQ(runTradeFunction(t, 0), 33);
  EXPECT_TRUE(printed("\nError 017: Bad return value 33 in TMF"));
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_TRUE(t->Flags & kTradeExitByTmf);

  // Inside an order retry an exit bit closes nothing; marks 8 and 16 and the
  // hold bit are kept.
  TradeRecord* u = longWithTmf();
  g->StatusFlags |= kStatusInTradeExit;
  tmfAnswer = 1 | 4 | 8 | 16;
  runTradeFunction(u, 0);
  g->StatusFlags &= ~kStatusInTradeExit;
  EXPECT_TRUE(u->Flags & kTradeOpen);
  EXPECT_EQ(u->Flags & (kTradeTmfMark8 | kTradeTmfMark16), kTradeTmfMark8 | kTradeTmfMark16);
  EXPECT_TRUE(u->Flags2 & kTrade2Held);
  tmfAnswer = 0;
  runTradeFunction(u, 0);
  EXPECT_FALSE(u->Flags & (kTradeTmfMark8 | kTradeTmfMark16));
  EXPECT_FALSE(u->Flags2 & kTrade2Held);

  // Mark 8 allows one regular call per bar; mark 16 alone none.
  tmfCalls = 0;
  u->Flags |= kTradeTmfMark8;
  u->ExitBar = g->CurrentBar;
  checkTradeExits(u, 1.1, 1.1, 1.1, 1.1, 0, 0);
  EXPECT_EQ(tmfCalls, 0);
  u->Flags = (u->Flags & ~kTradeTmfMark8) | kTradeTmfMark16;
  checkTradeExits(u, 1.1, 1.1, 1.1, 1.1, 0, 0);
  EXPECT_EQ(tmfCalls, 0);
  u->Flags &= ~kTradeTmfMark16;
  checkTradeExits(u, 1.1, 1.1, 1.1, 1.1, 0, 0);
  EXPECT_EQ(tmfCalls, 1);
}

TEST_F(ExitRulesTest, TradeFunctionHoldsAStopExit) {
  g->Stop = 0.0020;
  TradeRecord* t = longWithTmf();
  ASSERT_NE(t, nullptr);
  tmfAnswer = 4;  // hold
  EXPECT_EQ(closeTrade(t, 1.0980, 0, 0, kTradeStop, 0), 0);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  tmfAnswer = 0;
  EXPECT_EQ(closeTrade(t, 1.0980, 0, 0, kTradeStop, 0), 1);
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_EQ(t->Tmf, nullptr);  // called once more after the exit, then let go
}

TEST_F(ExitRulesTest, ExitLimitsSetTargetOrTightenStop) {
  TradeRecord* t = longWith(1, 0, 0.0030, 0);  // stop 1.0970
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(exitTrade(t, -0.0040, 0), 1);  // a take-profit 0.0040 above
  EXPECT_NEAR(t->TakeProfit, 1.1040, 1e-6);
  EXPECT_NEAR(t->StopLevel, 1.0970, 1e-6);
  EXPECT_EQ(exitTrade(t, 0.0050, 0), 1);  // a wider stop: not taken
  EXPECT_NEAR(t->StopLevel, 1.0970, 1e-6);
  EXPECT_EQ(exitTrade(t, 0.0010, 0), 1);  // a closer stop: taken
  EXPECT_NEAR(t->StopLevel, 1.0990, 1e-6);
  EXPECT_TRUE(t->Flags & kTradeOpen);
}

TEST_F(ExitRulesTest, FillSettingThreeExitsAtTheNextBarsOpen) {
  g->FillMode = 3;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  openTrade(t, 1.1, 0);
  EXPECT_EQ(exitTrade(t, 0, 0), 1);
  EXPECT_TRUE(t->Flags & kTradeOpen);  // requested only
  EXPECT_TRUE(t->Flags & kTradeExitRequested);
  g->CurrentBar = 6;
  open[6] = 1.1010;
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_NEAR(t->Price, 1.1010, 1e-6);
  EXPECT_NEAR(t->Profit, 1000 * (1.1010 - 1.1 - 0.0002) - 0.06, kValue);
}

// A trade function that switches the diagnostics on.
int diagnosticsOnTmf(double, double, double, double, double, double, double, double) {
  g->OptionFlags |= kOptDiagnostics;
  return 0;
}

TEST_F(ExitRulesTest, TheTradeLoopNotesItsStepsWhileDiagnosticsAreOn) {
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  openTrade(t, 1.1, 0);
  bar(1.1, 1.1005, 1.0995, 1.1);
  handleTrades(currentTickTime(), 0, kHandleBar);  // off: no notes
  EXPECT_FALSE(printedPart("Handle:"));
  EXPECT_FALSE(printedPart(" - ok"));

  // Switched on by the trade's function inside the loop: the notes after it
  // in the same pass are written.
  setPendingTradeFunction(diagnosticsOnTmf, nullptr, 0);
  TradeRecord* u = enterTrade(kEnterLong, "", 1, 0);
  ASSERT_NE(u, nullptr);
  openTrade(u, 1.1, 0);
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_FALSE(printedPart("Handle:"));
  EXPECT_TRUE(printedPart(" - ok"));
  g->OptionFlags &= ~kOptDiagnostics;
}

TEST_F(ExitRulesTest, TradeLinesThatNothingReadsStillSetTheMessageMark) {
  // Without log, list or diagnostics a trade line's text is not put
  // together, but the mark that the line sets is set all the same.
  recordMessages(false);
  g->ModeFlags &= ~kModeLogs;
  g->OptionFlags &= ~kOptVerbosity;  // no other trade lines than entry and exit
  ASSERT_FALSE(printReaches(kPrintLiveLogLastCycle));
  g->StatusFlags &= ~kStatusMessageMark;
  TradeRecord* t = enterLong(1);  // opened at once: the entry line
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Flags & kTradeOpen);
  EXPECT_TRUE(g->StatusFlags & kStatusMessageMark);
  g->StatusFlags &= ~kStatusMessageMark;
  EXPECT_EQ(exitTrade(t, 0, 0), 1);  // the exit line
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_TRUE(g->StatusFlags & kStatusMessageMark);
  recordMessages(true);
}

TEST_F(ExitRulesTest, ABarsHighAndLowCountForTheExcursionsWithOrWithoutMarginCheck) {
  // A long from 1.1000 (spread 0.0002) over a bar 1.0950 to 1.1050 closing at
  // 1.1010: the excursions come from the extremes, value and price from the
  // close; without capital the extremes are not valued in full, with capital
  // (margin checked) they are, and both give the same.
  for (const double capital : {0.0, 2000.0}) {
    SCOPED_TRACE(capital);
    freshRun();
    g->Capital = capital;
    TradeRecord* t = enterLong(1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Flags & kTradeOpen);
    ASSERT_GT(eur->Leverage, 1);
    bar(1.1, 1.1050, 1.0950, 1.1010);
    handleTrades(currentTickTime(), 0, kHandleBar);
    ASSERT_TRUE(t->Flags & kTradeOpen);
    EXPECT_NEAR(t->MFE, 0.0048, 1e-6);  // 1.1050 - 1.1000 - 0.0002
    EXPECT_NEAR(t->MAE, 0.0052, 1e-6);  // 1.1000 - 1.0950 + 0.0002
    EXPECT_FLOAT_EQ(t->Price, 1.1010f);
    EXPECT_NEAR(t->Profit, 0.0008 * 1000 - 0.06, kValue);  // (1.1010 - 1.1000 - 0.0002) x 1000 - commission
  }
}

TEST_F(ExitRulesTest, TrailingReportsAndSendsMovesOfMoreThanTwoPips) {
  ExitBroker broker;
  setBrokerHost(&broker);
  TradeRecord* t = longWith(1, 0, 0.0020, 0);  // stop 1.0980
  ASSERT_NE(t, nullptr);
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  engine::useExecution(engine::liveExecution());
  t->StopLevel = static_cast<float>(1.0980 + 0.0002);  // two pips: nothing
  trailTrade(t, 0);
  EXPECT_TRUE(broker.stops.empty());
  EXPECT_FALSE(printedPart(" Trail 1@"));
  t->StopLevel = 1.0985f;  // five pips from the last sent
  trailTrade(t, 0);
  ASSERT_EQ(broker.stops.size(), 1u);
  // (1.0985 - 1.1000) x StopFactor 1.5 + 1.1000 - spread 0.0002
  EXPECT_NEAR(broker.stops[0], 1.09755, 1e-6);
  EXPECT_NEAR(t->BrokerStop, 1.0985, 1e-6);
  EXPECT_TRUE(printedPart(" Trail 1@1.10000 Stop 1.09850"));
}

TEST_F(ExitRulesTest, RefusedLiveExitIsRetriedAndFinallyDropped) {
  ExitBroker broker;
  setBrokerHost(&broker);
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  engine::useExecution(engine::liveExecution());
  const double now = currentTickTime();
  EXPECT_EQ(closeTrade(t, 1.1, now, 0, 0, 0), 0);
  EXPECT_TRUE(printedPart("\nError 075 [EUR/USD::L0501] - can't close 1@1.10000"));
  EXPECT_EQ(g->FailedExits, 1);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  EXPECT_TRUE(t->Flags & kTradeExitFailed);
  ASSERT_EQ(broker.sells.size(), 1u);

  // The handler retries at once (no attempt yet), then after 1, 2, ...
  // minutes: a pass a minute later retries once more only after the wait.
  t->LastCloseTime = now;
  handleTrades(now, 0, kHandleLive);
  EXPECT_EQ(broker.sells.size(), 2u);
  EXPECT_EQ(t->CloseAttempts, 1);
  handleTrades(now + 0.5 / 1440, 0, kHandleLive);  // half a minute: 1 > 0
  EXPECT_EQ(broker.sells.size(), 2u);
  handleTrades(now + 1.0 / 1440, 0, kHandleLive);
  EXPECT_EQ(broker.sells.size(), 3u);

  // Beyond 110 attempts the trade is cancelled and reported as orphaned.
  t->CloseAttempts = 110;
  t->LastCloseTime = 0;
  handleTrades(now + 2.0 / 1440, 0, kHandleLive);
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_TRUE(t->Flags & kTradeCancelled);
  EXPECT_TRUE(printedPart(" removed from trade list"));
  EXPECT_TRUE(printedPart("\nWarning 070 - possibly orphaned trade\n1 "));
}

// The broker holds 1 lot of a 3-lot trade (2 were closed outside the
// program): the exit books those 2 as closed and closes the 1 that is open,
// which the broker takes; the position is flat.
TEST_F(ExitRulesTest, ALiveExitClosesWhatTheBrokerHolds) {
  ExitBroker broker;
  broker.sellAnswer = true;
  broker.tradeAnswer = 1;
  setBrokerHost(&broker);
  TradeRecord* t = enterLong(3);
  ASSERT_NE(t, nullptr);
  goLive();
  EXPECT_EQ(closeTrade(t, 1.1, currentTickTime(), 0, 0, 0), 1);
  EXPECT_EQ(broker.sells, std::vector<int>{1});
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_TRUE(printedPart("[EUR/USD::L0501] Closed % 2@"));
  EXPECT_TRUE(printedPart("[EUR/USD::L0501] Sell 1@"));
  EXPECT_FALSE(printedPart("can't close"));
  EXPECT_EQ(eur->NetPosition, 0);
}

// The broker refuses the exit and, asked again, reports the trade closed: it
// refused because the trade no longer exists. The exit did not fail (no
// Error 075, nothing to retry); the trade is marked closed at the broker, and
// the handler's next pass books it closed outside the program at the last
// price the program knew, without an order, and writes the status file. A
// broker that still holds the trade or can't tell gets the failed exit as
// before, and so does every refusal in NFA mode, where trades are not asked.
TEST_F(ExitRulesTest, ARefusedExitOfATradeTheBrokerNoLongerHoldsIsBookedClosedOutside) {
  class RefusingBroker : public ExitBroker {
   public:
    int trade(TradeRecord*, double*, double*, double*, double*) override {
      return sells.empty() ? tradeAnswer : answerAfterExit;
    }
    int answerAfterExit = 0;
  };
  const struct {
    const char* name;
    int before, after;  // BrokerTrade's answers before and after the exit order
    uint32_t modeFlags;
    bool failed;
  } cases[] = {
      {"no longer at the broker", 0, -1, 0, false},
      {"no longer at the broker, open when asked before", 1, -1, 0, false},
      {"still open", 1, 1, 0, true},
      {"unknown", 0, 0, 0, true},
      {"NFA mode", 0, -1, kModeNfa, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshRun();
    RefusingBroker broker;
    broker.tradeAnswer = c.before;
    broker.answerAfterExit = c.after;
    setBrokerHost(&broker);
    TradeRecord* t = enterLong(1);
    ASSERT_NE(t, nullptr);
    goLive();
    g->ModeFlags |= c.modeFlags;
    const float last = t->Price;
    const double now = currentTickTime();
    EXPECT_EQ(closeTrade(t, 1.1, now, 0, 0, 0), 0);
    EXPECT_EQ(broker.sells, std::vector<int>{1});
    EXPECT_EQ(printedPart("Error 075"), c.failed);
    EXPECT_EQ(g->FailedExits, c.failed ? 1 : 0);
    EXPECT_EQ((t->Flags & kTradeExitFailed) != 0, c.failed);
    EXPECT_EQ((t->Flags & kTradeBrokerClosed) != 0, !c.failed);
    EXPECT_TRUE(t->Flags & kTradeOpen);
    if (!c.failed) {
      broker.calls.clear();
      handleTrades(now, 0, kHandleLive);
      EXPECT_FALSE(t->Flags & kTradeOpen);
      EXPECT_TRUE(t->Flags & kTradeClosed);
      EXPECT_TRUE(printedPart("[EUR/USD::L0501] Closed 1@"));
      EXPECT_FLOAT_EQ(t->Price, last);
      EXPECT_EQ(broker.sells.size(), 1u) << "no order for a trade the broker closed";
      EXPECT_EQ(std::count(broker.calls.begin(), broker.calls.end(), "saveTradeStatus"), 1);
      EXPECT_EQ(eur->NetPosition, 0);
    }
    setBrokerHost(nullptr);
  }
}

TEST_F(ExitRulesTest, CancelTradeSendsNoOrderAndCountsTheLotsAsClosedOutside) {
  ExitBroker broker;
  broker.sellAnswer = true;
  setBrokerHost(&broker);
  TradeRecord* t = enterLong(2);
  ASSERT_NE(t, nullptr);
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  engine::useExecution(engine::liveExecution());
  EXPECT_EQ(cancelTrade(501), 1);
  EXPECT_TRUE(broker.sells.empty());
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_TRUE(t->Flags & kTradeCancelled);
  EXPECT_TRUE(printedPart("[EUR/USD::L0501] Cancelled 2@"));
  EXPECT_EQ(eur->NetPosition, 0);
  EXPECT_EQ(eur->ClosedExternally, 2);
  EXPECT_EQ(cancelTrade(501), 0);  // no longer open
}

// exitLong with a number where the filter text belongs: an invalid
// parameter (Error 011 from verbosity 2 on, nothing below), 0, nothing closed.
TEST_F(ExitRulesTest, NumericFilterIsAnInvalidParameter) {
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  for (int verbosity : {1, 2}) {
    clearRecordedMessages();
    g->OptionFlags = verbosity;
    EXPECT_EQ(exitLong(reinterpret_cast<const char*>(uintptr_t{12}), 0, 0), 0);
    EXPECT_EQ(printedPart("Error 011: exitTradeN invalid parameters"), verbosity >= 2) << verbosity;
    EXPECT_FALSE(printedPart("Error 013")) << verbosity;
    EXPECT_TRUE(t->Flags & kTradeOpen);
  }
}

// An option closed outside the program lapsed unless it was exercised or
// expired; other trades closed outside say "Closed".
TEST_F(ExitRulesTest, OptionClosedOutsideLapsed) {
  const struct {
    uint32_t kind, reason;
    const char* word;
  } cases[] = {{kContractCall, kTradeClosed, "Lapsed"},
               {kContractPut, kTradeClosed | kTradeExpired, "Closed"},
               {0, kTradeClosed, "Closed"}};
  for (const auto& c : cases) {
    clearRecordedMessages();
    TradeRecord* t = enterLong(1);
    ASSERT_NE(t, nullptr);
    t->ContractKind = c.kind;
    EXPECT_EQ(closeTrade(t, 1.1, currentTickTime(), 0, c.reason, 0), 1);
    EXPECT_TRUE(printedPart(std::string("] ") + c.word + " ")) << c.word;
  }
}

// The trade list names each exit by what ended it: a partial exitLong or
// exitShort is sold ("Sold", the Lots column the lots closed) like a whole
// one, not reversed ("Reverse" is a trade closed by an opposite entry); an
// exercised option says "Exercise".
TEST_F(ExitRulesTest, TheTradeListNamesPartialExitsAndExercises) {
  service_doubles::RecordingTradeServices texts;
  service_doubles::RecordingAssetServices settings;
  setTradeServices(&texts);
  setAssetServices(&settings);
  std::filesystem::create_directories("Log");
  const std::string list = "Log\\exit_types.csv";
  std::remove(platform::convertPath(list).c_str());
  g->TradeListFile = list.c_str();

  TradeRecord* bought = enterLong(3);
  TradeRecord* sold = enterShort(2);
  TradeRecord* call = enterLong(1);
  ASSERT_TRUE(bought && sold && call);
  call->ContractKind = kContractCall;
  call->Strike = 1.05f;
  EXPECT_EQ(exitLong(nullptr, 0, 1), 1);
  EXPECT_TRUE(printedPart("Sell % 1@"));
  EXPECT_EQ(exitShort(nullptr, 0, 1), 1);
  EXPECT_EQ(exitTrade(bought, 0, 0), 1);
  EXPECT_EQ(contractExercise(call, 0), 1);
  EXPECT_TRUE(printedPart("Exercise 1 Call"));
  closeRunTradeList();
  g->TradeListFile = nullptr;

  std::ifstream in(platform::convertPath(list));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Long", "1"}, {"Short", "1"}, {"Long", "2"}, {"Long Call", "1"}};
  const char* exitTypes[] = {"Sold", "Sold", "Sold", "Exercise"};
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream row(lines[i + 1]);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 12u) << lines[i + 1];
    EXPECT_EQ(fields[1], expected[i].first) << lines[i + 1];
    EXPECT_EQ(fields[4], expected[i].second) << lines[i + 1];
    EXPECT_EQ(fields[11], exitTypes[i]) << lines[i + 1];
  }
}

TEST_F(ExitRulesTest, FindTradeByNameAndIdentifier) {
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(findTrade("*"), t);
  EXPECT_EQ(findTrade("EUR/USD"), t);  // no algorithm current: the asset name
  EXPECT_EQ(findTrade("GBP/USD"), nullptr);
  EXPECT_EQ(findTradeById(501), t);
  t->Id = 1230501;
  EXPECT_EQ(findTradeById(501), t);  // its last four digits
  EXPECT_EQ(findTradeById(502), nullptr);
}

// OrderLimit in live trading: the limit of the next entry or exit order.
// The entry sends it with the buy order; exitTrade makes it the asset's exit
// limit, which the sell order carries. Monday 05:00, the market is open.
TEST_F(ExitRulesTest, OrderLimitGoesOutWithLiveEntriesAndExits) {
  ExitBroker broker;
  broker.sellAnswer = true;
  setBrokerHost(&broker);
  goLive();
  g->OrderLimit = 1.0990;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(broker.buyLimits.size(), 1u);
  EXPECT_NEAR(broker.buyLimits[0], 1.0990, 1e-9);
  EXPECT_NEAR(t->OrderLimit, 1.0990, 1e-9);
  EXPECT_TRUE(t->Flags & kTradeOpen);

  g->OrderLimit = 1.1010;
  EXPECT_EQ(exitTrade(t, 0, 0), 1);
  ASSERT_EQ(broker.sellLimits.size(), 1u);
  EXPECT_NEAR(broker.sellLimits[0], 1.1010, 1e-9);
  EXPECT_FALSE(t->Flags & kTradeOpen);

  // A market order again: no limit.
  g->OrderLimit = 0;
  ASSERT_NE(enterLong(1), nullptr);
  ASSERT_EQ(broker.buyLimits.size(), 2u);
  EXPECT_EQ(broker.buyLimits[1], 0);
}

// A limit order that the broker refuses gets a second chance from its trade
// function, which finds the refused limit in OrderLimit and may move it; the
// order is then sent again with the new limit when its due time comes (the
// order delay after the refusal; none here, so at the next pass).
TEST_F(ExitRulesTest, RefusedLimitOrdersAreMovedByTheTradeFunctionAndSentAgain) {
  ExitBroker broker;
  setBrokerHost(&broker);
  goLive();
  const double now = currentTickTime();

  // Entry at 1.0990 refused; the function raises it by 0.0005 and keeps the
  // order pending; the next pass buys with 1.0995.
  broker.buyAnswer = 0;
  limitStep = 0.0005;
  g->OrderLimit = 1.0990;
  setPendingTradeFunction(movingLimitTmf, nullptr, 0);
  TradeRecord* t = enterTrade(kEnterLong, "", 1, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(limitRetries, 1);
  EXPECT_TRUE(t->Flags & kTradePending);
  EXPECT_FALSE(printedPart("Error 075"));
  EXPECT_NEAR(eur->EntryLimit, 1.0995, 1e-9);
  broker.buyAnswer = 77;
  handleTrades(now, 0, kHandleLive);
  ASSERT_EQ(broker.buyLimits.size(), 2u);
  EXPECT_NEAR(broker.buyLimits[0], 1.0990, 1e-9);
  EXPECT_NEAR(broker.buyLimits[1], 1.0995, 1e-9);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  EXPECT_EQ(t->Id, 77);

  // Exit at 1.1010 refused; the function lowers it by 0.0005; the next pass
  // sells with 1.1005, as a plain exit (no reason: it has an exit limit).
  limitStep = -0.0005;
  g->OrderLimit = 1.1010;
  EXPECT_EQ(exitTrade(t, 0, 0), 1);
  EXPECT_EQ(limitRetries, 2);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  EXPECT_FALSE(t->Flags & kTradeExitFailed);
  EXPECT_FALSE(printedPart("Error 075"));
  EXPECT_NEAR(eur->ExitLimit, 1.1005, 1e-9);
  broker.sellAnswer = true;
  handleTrades(now, 0, kHandleLive);
  ASSERT_EQ(broker.sellLimits.size(), 2u);
  EXPECT_NEAR(broker.sellLimits[0], 1.1010, 1e-9);
  EXPECT_NEAR(broker.sellLimits[1], 1.1005, 1e-9);
  EXPECT_FALSE(t->Flags & kTradeOpen);
  EXPECT_EQ(t->Flags & (kTradeExpired | kTradeTime | kTradeStop), 0u);
  EXPECT_TRUE(printedPart("[EUR/USD::L0077] Sell 1@"));
}

// A good-till-cancelled order lives OrderDuration seconds from its entry;
// then the unfilled rest of a partly filled order is cancelled at the
// broker (command 301 with the trade's identifier), once. The mark comes from
// the broker's order call when it takes the order as good-till-cancelled.
TEST_F(ExitRulesTest, GoodTillCancelledOrdersExpireAfterTheirDuration) {
  ExitBroker broker;
  setBrokerHost(&broker);
  goLive();
  g->OrderDuration = 60;
  broker.buyFill = 2;  // 2 of 3 lots
  TradeRecord* t = enterLong(3);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Lots, 2);
  ASSERT_EQ(t->LotsAtEntry, 3);
  t->Flags |= kTradeGtc;
  const double second = 1.0 / 86400;
  handleTrades(t->EntryTime + 59 * second, 0, kHandleLive);
  EXPECT_TRUE(broker.commands.empty());
  EXPECT_TRUE(t->Flags & kTradeGtc);
  handleTrades(t->EntryTime + 60 * second, 0, kHandleLive);
  EXPECT_EQ(broker.commands, (std::vector<std::pair<int, int>>{{kBrokerCancelOrder, 77}}));
  EXPECT_FALSE(t->Flags & kTradeGtc);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  EXPECT_EQ(t->Lots, 2);
  handleTrades(t->EntryTime + 120 * second, 0, kHandleLive);
  EXPECT_EQ(broker.commands.size(), 1u);

  // Without a duration an order lives on.
  g->OrderDuration = 0;
  TradeRecord* u = enterLong(3);
  ASSERT_NE(u, nullptr);
  u->Flags |= kTradeGtc;
  handleTrades(u->EntryTime + 3600 * second, 0, kHandleLive);
  EXPECT_EQ(broker.commands.size(), 1u);
  EXPECT_TRUE(u->Flags & kTradeGtc);
}

// A script that only reverses never calls an exit or a trade loop, so no
// purge takes its closed trades off the open list; the trade handler sets
// them aside, so that it doesn't walk every trade ever made on every bar.
// Where the list is written out or a loop is counting on it, the closed
// trade stays.
TEST_F(ExitRulesTest, TheHandlerTakesReversedTradesOffTheOpenListWhereNothingWatches) {
  const struct {
    const char* what;
    bool diagnostics, scriptLoop, inTick;
    bool kept;
  } cases[] = {
      {"nothing watches", false, false, false, false},
      {"diagnostics on", true, false, false, true},
      {"a script loop over trades runs", false, true, false, true},
      {"a tick function runs", false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearTradeLists(0);
    g->TradeMode = 0;
    TradeRecord* t = enterLong(1);
    ASSERT_NE(t, nullptr);
    openTrade(t, 1.1, 0);
    TradeRecord* u = enterShort(1);
    ASSERT_NE(u, nullptr);
    openTrade(u, 1.1, 0);
    ASSERT_FALSE(t->Flags & kTradeOpen);
    ASSERT_TRUE(t->Flags & kTradeReverse);
    ASSERT_EQ(openTrades().size(), 2u);
    if (c.diagnostics) g->OptionFlags |= kOptDiagnostics;
    if (c.scriptLoop) g->AssetLoop = 1;
    if (c.inTick) g->StatusFlags |= kStatusInTick;
    bar(1.1, 1.1005, 1.0995, 1.1);
    handleTrades(currentTickTime(), 0, kHandleBar);
    g->OptionFlags &= ~kOptDiagnostics;
    g->AssetLoop = 0;
    g->StatusFlags &= ~kStatusInTick;
    const std::vector<TradeRecord*> expected =
        c.kept ? std::vector<TradeRecord*>{t, u} : std::vector<TradeRecord*>{u};
    EXPECT_EQ(openTrades(), expected);
    EXPECT_FALSE(t->Flags2 & kTrade2Dropped);  // booked: its slot is never reused
  }
}

// Trades set aside at different bars go back in their places when the
// diagnostics are switched on, so the handler lists what it always listed;
// a purge removes them as it would have.
TEST_F(ExitRulesTest, TradesSetAsideComeBackInTheirPlacesForTheDiagnostics) {
  TradeRecord* t[4];
  for (TradeRecord*& u : t) {
    u = enterLong(1);
    ASSERT_NE(u, nullptr);
    openTrade(u, 1.1, 0);
  }
  bar(1.1, 1.1005, 1.0995, 1.1);
  closeTrade(t[2], 1.1, currentTickTime(), 0, kTradeScriptExit, 0);
  handleTrades(currentTickTime(), 0, kHandleBar);
  closeTrade(t[0], 1.1, currentTickTime(), 0, kTradeScriptExit, 0);
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_EQ(openTrades(), (std::vector<TradeRecord*>{t[1], t[3]}));

  g->OptionFlags |= kOptDiagnostics;
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_EQ(openTrades(), (std::vector<TradeRecord*>{t[0], t[1], t[2], t[3]}));
  g->OptionFlags &= ~kOptDiagnostics;

  handleTrades(currentTickTime(), 0, kHandleBar);  // aside again, then purged
  purgeOpenList();
  EXPECT_EQ(openTrades(), (std::vector<TradeRecord*>{t[1], t[3]}));
  g->OptionFlags |= kOptDiagnostics;
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_EQ(openTrades(), (std::vector<TradeRecord*>{t[1], t[3]}));
  g->OptionFlags &= ~kOptDiagnostics;
  for (TradeRecord* u : {t[0], t[2]}) EXPECT_FALSE(u->Flags2 & kTrade2Dropped);
}

}  // namespace
}  // namespace engine
