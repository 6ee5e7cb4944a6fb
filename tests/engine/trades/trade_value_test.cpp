// Trade value: long and short values with rollover, excursions and the
// training weight; binary payout; fixed results; option values at expiry and
// exercise; the exit price check and detrending; the broker road with its
// poll cache, units, profit and late fills; and markToMarket's totals.
#include "engine/trades/trade_value.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/trades/entry_fixture.h"

namespace engine {
namespace {

constexpr double kValue = 1e-3;  // values are f32 in the record

struct ValueCase {
  const char* what;
  bool isShort;
  int lots;
  double price, days;  // valued at price, days after the entry
  bool exactDays;
  double profit, roll;
};

// Entered at 1.1000 (units factor 1000, commission 0.06 a lot, spread
// 0.0002). Rollover per lot and day: long -0.4 x 0.1 = -0.04, short 0.1 x 0.1
// = 0.01; whole days, none up to half a day, unless the asset rolls by exact
// days.
const ValueCase kValueCases[] = {
    // v = 1.1050 - 1.1000 - 0.0002 = 0.0048 -> 9.6 - 0.12
    {"long, 0.4 days", false, 2, 1.1050, 0.4, false, 9.48, 0},
    // 1.6 days count 2: roll -0.04 x 2 x 2 = -0.16
    {"long, 1.6 days", false, 2, 1.1050, 1.6, false, 9.32, -0.16},
    // exact days: -0.04 x 2 x 1.6 = -0.128
    {"long, 1.6 exact days", false, 2, 1.1050, 1.6, true, 9.352, -0.128},
    // v = 1.1000 - 1.0950 - 0.0002 = 0.0048 -> 4.8 - 0.06 + 0.01 x 1 day
    {"short, 0.6 days", true, 1, 1.0950, 0.6, false, 4.75, 0.01},
    // v = 1.1000 - 1.1030 - 0.0002 = -0.0032 -> -9.6 - 0.18
    {"short at a loss", true, 3, 1.1030, 0, false, -9.78, 0},
};

TEST_F(EntryTest, ValuesFromPrices) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    eur->RollLong = -0.4;
    eur->RollShort = 0.1;
    if (c.exactDays) eur->AssetFlags |= kAssetExactRollDays;
    TradeRecord* t = c.isShort ? enterShort(c.lots) : enterLong(c.lots);
    ASSERT_NE(t, nullptr);
    const double v = updateTradeValue(t, c.price, kValueNormal, t->EntryTime + c.days);
    EXPECT_NEAR(v, c.profit, kValue);
    EXPECT_NEAR(t->Profit, c.profit, kValue);
    EXPECT_NEAR(t->Roll, c.roll, kValue);
    EXPECT_FLOAT_EQ(t->Price, static_cast<float>(c.price));
  }
}

TEST_F(EntryTest, ExcursionsAndTrainingWeight) {
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  updateTradeValue(t, 1.1050, kValueNormal, 0);
  updateTradeValue(t, 1.0950, kValueNormal, 0);
  EXPECT_NEAR(t->MFE, 0.0048, 1e-6);  // 1.1050 - 1.1000 - 0.0002
  EXPECT_NEAR(t->MAE, 0.0052, 1e-6);  // 1.1000 - 1.0950 + 0.0002
  g->FitWeight = 0.5f;
  EXPECT_NEAR(updateTradeValue(t, 1.1050, kValueNormal, 0), (4.8 - 0.06) * 0.5, kValue);
}

struct ExcursionCase {
  const char* what;
  bool isShort;
  int lots;
  uint32_t flags;        // added to the trade's flags
  double fixedResult;
  double spreadAfter;    // the asset's spread after the entry
  double low, high, close;
};

// Entered at 1.1000 (spread 0.0002); valued at a bar's low, high and close,
// a day later, with rollover.
const ExcursionCase kExcursionCases[] = {
    {"long", false, 2, 0, 0, 0.0002, 1.0950, 1.1050, 1.1010},
    {"short", true, 3, 0, 0, 0.0002, 1.0950, 1.1050, 1.0990},
    {"long, prices that round as floats", false, 1, 0, 0, 0.0002, 1.0987654321, 1.1012345678, 1.1000000001},
    {"long, the spread moved", false, 1, 0, 0, 0.00037, 1.0990, 1.1020, 1.1005},
    {"short, the spread moved", true, 1, 0, 0, 0.00037, 1.0990, 1.1020, 1.1005},
    {"long, a bad low", false, 1, 0, 0, 0.0002, 0.0, 1.1020, 1.1005},
    {"long, a fixed result", false, 2, 0, 5, 0.0002, 1.0950, 1.1050, 1.1010},
    {"long, cancelled", false, 1, kTradeCancelled, 0, 0.0002, 1.0950, 1.1050, 1.1010},
    {"short, detrended", true, 1, kTradeDetrended, 0, 0.0002, 1.0950, 1.1050, 1.0990},
};

TEST_F(EntryTest, ExcursionsAtTheExtremesAndTheCloseLeaveTheRecordAsWholeValuations) {
  // The same trade valued in full at low, high and close, and with only the
  // excursions at low and high: every byte of the two records the same, and
  // the same messages.
  for (const ExcursionCase& c : kExcursionCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    eur->RollLong = -0.4;
    eur->RollShort = 0.1;
    g->CurrentBar = 3;
    TradeRecord* t = c.isShort ? enterShort(c.lots) : enterLong(c.lots);
    ASSERT_NE(t, nullptr);
    t->Flags |= c.flags;
    t->FixedResult = static_cast<float>(c.fixedResult);
    eur->Spread = c.spreadAfter;
    g->CurrentBar = 5;
    const double time = t->EntryTime + 1.25;
    TradeRecord whole = *t, excursions = *t;
    clearRecordedMessages();
    updateTradeValue(&whole, c.low, kValueNormal, time);
    updateTradeValue(&whole, c.high, kValueNormal, time);
    updateTradeValue(&whole, c.close, kValueNormal, time);
    const std::vector<PrintedMessage> wholeMessages = recordedMessages();
    clearRecordedMessages();
    updateTradeExcursion(&excursions, c.low, time);
    updateTradeExcursion(&excursions, c.high, time);
    updateTradeValue(&excursions, c.close, kValueNormal, time);
    EXPECT_EQ(std::memcmp(&whole, &excursions, sizeof whole), 0)
        << "MFE " << whole.MFE << " " << excursions.MFE << ", MAE " << whole.MAE << " " << excursions.MAE
        << ", spread " << whole.Spread << " " << excursions.Spread;
    ASSERT_EQ(recordedMessages().size(), wholeMessages.size());
    for (size_t i = 0; i < wholeMessages.size(); ++i) EXPECT_EQ(recordedMessages()[i].text, wholeMessages[i].text);
  }
}

TEST_F(EntryTest, BinaryPayout) {
  g->ModeFlags |= kModeBinary;
  eur->WinPayout = 80;
  eur->LossPayout = 0;
  TradeRecord* t = enterLong(2);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(updateTradeValue(t, 1.1010, kValueNormal, 0), 1.6, 1e-6);   // 2 x 0.01 x 80
  EXPECT_NEAR(updateTradeValue(t, 1.0990, kValueNormal, 0), -2.0, 1e-6);  // 2 x 0.01 x (0 - 100)
}

TEST_F(EntryTest, AFixedResultReplacesTheValue) {
  TradeRecord* t = enterLong(2);
  ASSERT_NE(t, nullptr);
  t->FixedResult = 5;
  EXPECT_NEAR(updateTradeValue(t, 1.0, kValueNormal, 0), 5, 1e-6);
  EXPECT_NEAR(t->MFE, 5.0 / 2000, 1e-7);  // in price units: 5 / (2 lots x 1000)
}

TEST_F(EntryTest, ACancelledTradeIsWorthNothing) {
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  t->Flags |= kTradeCancelled;
  EXPECT_EQ(updateTradeValue(t, 1.2, kValueNormal, 0), 0);
  EXPECT_EQ(t->Profit, 0);
}

struct OptionCase {
  const char* what;
  uint32_t kind;
  bool isShort;
  double underlying;
  double value;  // price units; the current price is the underlying, or 0 out of the money
  double price;
};

// Strike 1.1000, premium (entry) 0.0100, spread at entry 0.0010 (a short
// receives 0.0090), the asset's spread 0.0002: ub = underlying - 0.0002.
const OptionCase kOptionCases[] = {
    {"long call out of the money loses its premium", kContractCall, false, 1.08, -0.0100, 0},
    {"short call out of the money keeps its premium", kContractCall, true, 1.08, 0.0090, 0},
    // (ub - strike) - premium = (1.1198 - 1.1) - 0.01
    {"long call in the money", kContractCall, false, 1.12, 0.0098, 1.12},
    // (strike - u) - premium = (1.1 - 1.08) - 0.01
    {"long put in the money", kContractPut, false, 1.08, 0.0100, 1.08},
    // (strike - u) + premium = (1.1 - 1.12) + 0.009
    {"short call in the money", kContractCall, true, 1.12, -0.0110, 1.12},
    // (ub - strike) + premium = (1.0798 - 1.1) + 0.009
    {"short put in the money", kContractPut, true, 1.08, -0.0112, 1.08},
};

TEST_F(EntryTest, OptionsAtExpiry) {
  for (const OptionCase& c : kOptionCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    TradeRecord* t = trade("EUR/USD", "", kTradeOpen | kTradeExpired | (c.isShort ? kTradeShort : 0));
    t->ContractKind = c.kind;
    t->Strike = 1.1f;
    t->EntryPrice = 0.01f;
    t->Spread = 0.001f;
    t->ContractPrice = static_cast<float>(c.underlying);
    t->Units = 100;  // no commission: profit = lots x units x v
    EXPECT_NEAR(updateTradeValue(t, 0, kValueNormal, 0), 100 * c.value, 1e-3);
    EXPECT_NEAR(t->Price, c.price, 1e-6);
  }
}

TEST_F(EntryTest, AnOpenOptionIsValuedAtItsOwnPrice) {
  TradeRecord* t = trade("EUR/USD", "", kTradeOpen);
  t->ContractKind = kContractCall;
  t->EntryPrice = 0.01f;
  t->Price = 0.015f;  // set by the contract code
  t->Spread = 0.001f;
  t->Units = 100;
  // v = 0.015 - 0.01 - 0.001; the price argument is not taken for options.
  EXPECT_NEAR(updateTradeValue(t, 5, kValueNormal, 0), 0.4, 1e-4);
  EXPECT_FLOAT_EQ(t->Price, 0.015f);
}

TEST_F(EntryTest, ABadExitPriceIsReportedAndStored) {
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  setTradeExitPrice(t, 0);
  EXPECT_TRUE(printed("\nError 015: trade [EUR/USD::L0501] bad exit price 0.0000"));
  EXPECT_EQ(recordedMessages().back().printMode, kPrintClass1 | kPrintLog | kPrintWindow);
  EXPECT_EQ(t->Price, 0);
}

TEST_F(EntryTest, ADetrendedTradeLosesTheTrend) {
  // Closes rise by 0.001 a bar: from StartBar 2 to min(2 + 8, bar 10) the
  // slope is (1.110 - 1.102) / 8 = 0.001. Entered at bar 3, valued at bar 5:
  // two bars of trend come off the price.
  for (int n = 0; n < kBars; ++n) close[n] = 1.1 + 0.001 * n;
  g->DetrendMode = 1;
  g->CurrentBar = 3;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->Flags & kTradeDetrended);
  g->CurrentBar = 5;
  setTradeExitPrice(t, 1.105);
  EXPECT_NEAR(t->Price, 1.103, 1e-6);
}

// The broker's view of open trades: counts the polls; its answers are set by
// the test, prices in the broker's units.
class PolledBroker : public engine_test::RecordingBroker {
 public:
  int trade(TradeRecord* t, double* open, double* close, double* roll, double* profit) override {
    ++polls;
    EXPECT_EQ(*open, -1);  // the open price is asked for
    *open = answerOpen;
    *close = answerClose;
    *roll = answerRoll;
    *profit = answerProfit;
    return lotsOf.count(t->Id) ? lotsOf[t->Id] : answerLots;
  }
  // An exit order: the broker's answer names it by a new ID (sellId) and
  // fills the lots asked for.
  int sell(TradeRecord* t, int lotsToClose, double limit, double* price, int* filledLots) override {
    RecordingBroker::sell(t, lotsToClose, limit, price, filledLots);
    *filledLots = lotsToClose;
    return sellId;
  }
  int polls = 0;
  double answerOpen = 0, answerClose = 0, answerRoll = 0, answerProfit = 0;
  int answerLots = 1;
  std::map<int, int> lotsOf;  // answers of particular tickets, before answerLots
  int sellId = 90;
};

class BrokerValueTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    setBrokerHost(&broker);
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    EntryTest::TearDown();
  }
  // A live open trade of EUR/USD, which the broker quotes in cents on a scale
  // of 0.01 with an offset of 0.1 (host 1.1000 = 10000 cents).
  TradeRecord* liveTrade(uint32_t flags, int lots) {
    g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
    engine::useExecution(engine::liveExecution());
    eur->SourceFlags |= kSourceCents;
    eur->PriceMultiplier = 0.01;
    eur->PriceOffset = 0.1;
    TradeRecord* t = trade("EUR/USD", "", kTradeOpen | flags);
    t->Lots = t->LotsAtEntry = lots;
    t->Id = 77;
    t->Units = 1000;
    t->EntryPrice = t->Price = 1.1f;
    t->CommissionPerLot = 0.6f;
    return t;
  }
  PolledBroker broker;
};

TEST_F(BrokerValueTest, APriceWithinAHundredthPipPollsOnce) {
  TradeRecord* t = liveTrade(0, 1);
  broker.answerProfit = 7.5;
  EXPECT_NEAR(updateTradeValue(t, 1.1050, kValueNormal, 0), 7.44, kValue);  // 7.5 - 0.06
  EXPECT_NEAR(updateTradeValue(t, 1.1050 + 0.0000005, kValueNormal, 0), 7.44, kValue);
  EXPECT_EQ(broker.polls, 1);
  updateTradeValue(t, 1.1051, kValueNormal, 0);  // a move of a PIP
  EXPECT_EQ(broker.polls, 2);
  updateTradeValue(t, 1.1051, kValueBeforeExit, 0);  // no cache before an exit
  EXPECT_EQ(broker.polls, 3);
  updateTradeValue(t, 1.1051, kValueFinal, 0);  // no poll at the exit itself
  EXPECT_EQ(broker.polls, 3);
}

TEST_F(BrokerValueTest, BrokerPricesInHostUnits) {
  TradeRecord* t = liveTrade(kTradeShort, 1);
  t->Spread = 0.0002f;
  broker.answerOpen = 10000;   // the short's bid 1.1000 -> ask 1.1002
  broker.answerClose = 10050;  // the ask at which it buys back: 1.1050
  broker.answerRoll = -0.3;
  updateTradeValue(t, 1.1050, kValueNormal, 0);
  EXPECT_NEAR(t->EntryPrice, 1.1002, 1e-6);
  EXPECT_NEAR(t->Price, 1.1050, 1e-6);
  EXPECT_FLOAT_EQ(t->Roll, -0.3f);
  // No profit from the broker: v = 1.1002 - 1.1050 - 0.0002 = -0.0050 -> -5 - 0.3 - 0.06.
  EXPECT_NEAR(t->Profit, -5.36, kValue);

  TradeRecord* l = liveTrade(0, 1);
  broker.answerOpen = 0;
  broker.answerClose = 10050;  // a long closes at the bid: the ask is 0.0002 above
  broker.answerRoll = 0;
  updateTradeValue(l, 1.1052, kValueNormal, 0);
  EXPECT_NEAR(l->Price, 1.1052, 1e-6);
  EXPECT_FLOAT_EQ(l->EntryPrice, 1.1f);
}

TEST_F(BrokerValueTest, TheBrokersProfitUnlessPatched) {
  TradeRecord* t = liveTrade(0, 2);
  broker.answerLots = 2;
  broker.answerProfit = 10;
  EXPECT_NEAR(updateTradeValue(t, 1.1050, kValueNormal, 0), 10 - 0.12, kValue);
  g->BrokerPatch = 2;
  // 2 lots x 1000 x (1.1050 - 1.1000 - 0.0002) - 0.12
  EXPECT_NEAR(updateTradeValue(t, 1.1050, kValueBeforeExit, 0), 9.48, kValue);
}

TEST_F(BrokerValueTest, ClosedAtTheBrokerAndLateFills) {
  TradeRecord* t = liveTrade(0, 2);
  t->LotsAtEntry = 3;
  broker.answerLots = 3;
  updateTradeValue(t, 1.1050, kValueBeforeExit, 0);
  EXPECT_EQ(t->Lots, 3);
  EXPECT_TRUE(printed("\n[EUR/USD::L0077] filled 3 lots of 3"));
  EXPECT_FALSE(t->Flags & kTradeBrokerClosed);
  broker.answerLots = -3;
  updateTradeValue(t, 1.1050, kValueBeforeExit, 0);
  EXPECT_TRUE(t->Flags & kTradeBrokerClosed);
  broker.answerLots = 3;
  updateTradeValue(t, 1.1050, kValueBeforeExit, 0);
  EXPECT_FALSE(t->Flags & kTradeBrokerClosed);
}

// A partial exit of 2 of 3 lots, after which the broker answers 2 lots and
// a price: in NFA mode that is what the exit order (the trade's ID since the
// exit) got, elsewhere more than the trade holds. Neither is a late fill of
// the entry: the trade holds the lot that is left, keeps its entry price,
// and its exit sells that lot.
TEST_F(BrokerValueTest, AnAnswerAfterAPartialExitIsNoLateFill) {
  for (const bool nfa : {true, false}) {
    SCOPED_TRACE(nfa ? "NFA" : "trades at the broker");
    g->ModeFlags = nfa ? (g->ModeFlags | kModeNfa) : (g->ModeFlags & ~kModeNfa);
    broker.calls.clear();
    clearTradeLists(0);  // a run of its own: the ticket 90 of the last is none of this run's trades
    TradeRecord* t = liveTrade(0, 3);
    broker.answerLots = 3;
    broker.lotsOf = {{90, 1}};  // the rest under 90, opened where 77 was
    broker.answerOpen = 10000;
    ASSERT_EQ(closeTrade(t, 1.1050, 0, 0, 0, 2), 1);
    EXPECT_EQ(t->Lots, 1);
    EXPECT_EQ(t->Id, 90);
    broker.lotsOf.clear();
    broker.answerLots = 2;
    broker.answerOpen = 10050;
    updateTradeValue(t, 1.1060, kValueNormal, 0);
    EXPECT_EQ(t->Lots, 1);
    EXPECT_FALSE(printedPart("filled 2 lots of 3"));
    if (nfa) EXPECT_FLOAT_EQ(t->EntryPrice, 1.1f);
    ASSERT_EQ(closeTrade(t, 1.1060, 0, 0, 0, 0), 1);
    EXPECT_FALSE(t->Flags & kTradeOpen);
    const std::vector<std::string> sells = {"sell 77 2 0", "sell 90 1 0"};
    std::vector<std::string> sent;
    for (const std::string& c : broker.calls)
      if (c.rfind("sell ", 0) == 0) sent.push_back(c);
    EXPECT_EQ(sent, sells);
    broker.answerOpen = 0;
  }
}

// Fewer lots at the broker than the trade holds: the rest was closed outside
// the program. That part is booked as closed at the trade's price (an exit
// line marked partial, the asset's externally closed lots, the status file
// written), and the trade goes on with the lots the broker holds. A
// good-till-cancelled order, which may still be filling, keeps its lots; so
// does every trade in NFA mode, where the broker's answer is what an order
// got (a partial exit's opposite order becomes the trade's ID).
TEST_F(BrokerValueTest, FewerLotsAtTheBrokerWereClosedOutside) {
  TradeRecord* t = liveTrade(0, 5);
  broker.answerLots = 2;
  updateTradeValue(t, 1.1050, kValueNormal, 0);
  EXPECT_EQ(t->Lots, 2);
  EXPECT_TRUE(t->Flags & kTradeOpen);
  EXPECT_FALSE(t->Flags & kTradeBrokerClosed);
  EXPECT_TRUE(printedPart("[EUR/USD::L0077] Closed % 3@1.10500"));
  EXPECT_EQ(eur->ClosedExternally, 3);
  EXPECT_EQ(std::count(broker.calls.begin(), broker.calls.end(), "saveTradeStatus"), 1);
  updateTradeValue(t, 1.1060, kValueNormal, 0);  // nothing more closed
  EXPECT_EQ(t->Lots, 2);
  EXPECT_EQ(std::count(broker.calls.begin(), broker.calls.end(), "saveTradeStatus"), 1);

  TradeRecord* gtc = liveTrade(kTradeGtc, 5);
  gtc->Id = 78;
  updateTradeValue(gtc, 1.1050, kValueNormal, 0);
  EXPECT_EQ(gtc->Lots, 5);
  EXPECT_FALSE(printedPart("L0078] Closed"));

  g->ModeFlags |= kModeNfa;
  TradeRecord* nfa = liveTrade(0, 5);
  nfa->Id = 79;
  updateTradeValue(nfa, 1.1050, kValueNormal, 0);
  EXPECT_EQ(nfa->Lots, 5);
  EXPECT_FALSE(printedPart("L0079] Closed"));
  EXPECT_EQ(eur->ClosedExternally, 3);
}

// A broker that splits trades as a terminal closes part of a position: the
// ticket it closed answers the lots closed (negative), the rest goes on under
// another ticket, which broker command 302 names (-1: it can't name it; 0, the
// answer to an unknown command: it splits no trades). Answers per ticket
// (first the ticket's queue of first answers, if any); a ticket it doesn't
// list holds 2 lots; every ticket was opened at 10000 cents (1.1000) unless
// opens says otherwise, and is closed at answerClose unless closes says
// otherwise. A ticket that it sold is closed with the lots sold.
class SplittingBroker : public PolledBroker {
 public:
  int trade(TradeRecord* t, double* open, double* close, double* roll, double* profit) override {
    RecordingBroker::trade(t, open, close, roll, profit);
    answerLots = sold.count(t->Id) ? -sold[t->Id] : answers.count(t->Id) ? answers[t->Id] : 2;
    if (!firstAnswers[t->Id].empty()) {
      answerLots = firstAnswers[t->Id].front();
      firstAnswers[t->Id].pop_front();
    }
    answerOpen = opens.count(t->Id) ? opens[t->Id] : 10000;
    const double usualClose = answerClose;
    if (closes.count(t->Id)) answerClose = closes[t->Id];
    const int r = PolledBroker::trade(t, open, close, roll, profit);
    answerClose = usualClose;
    return r;
  }
  int sell(TradeRecord* t, int lotsToClose, double limit, double* price, int* filledLots) override {
    sold[t->Id] = lotsToClose;
    return PolledBroker::sell(t, lotsToClose, limit, price, filledLots);
  }
  double command(AssetRecord* a, int code, intptr_t argument) override {
    RecordingBroker::command(a, code, argument);
    const int ticket = static_cast<int>(argument);
    return code == kBrokerRestOfTrade && rests.count(ticket) ? rests[ticket] : 0;
  }
  std::map<int, int> answers, rests, sold;
  std::map<int, double> opens, closes;
  std::map<int, std::deque<int>> firstAnswers;
};

// A trade of 5 lots under ticket 77 that the broker closed with 3. Each part
// is booked "Closed" under the ticket the broker closed, at the broker's
// price; the trade follows the rest to the ticket the broker names (88, and
// after a second split 99), or, where the broker can't name it, the rest is
// left to the user: no close is booked for it, the warning says so, and the
// trade is no longer the program's (not open, no value, out of the asset's
// position). A broker that splits no trades sees the whole trade closed at
// the broker.
TEST_F(BrokerValueTest, ATradeThatTheBrokerSplitBooksEachPartUnderTheTicketItClosed) {
  SplittingBroker splitting;
  setBrokerHost(&splitting);
  std::strcpy(eur->OrderSymbol, "EURUSD");
  // The broker's close: 10040 cents, the bid 1.1040 on the asset's scale; the
  // long's exit line gives the ask, 0.0002 above.
  splitting.answerClose = 10040;
  struct Case {
    const char* name;
    std::map<int, int> answers, rests;
    int id, lots;
    bool open, closedAtBroker;
    int closedOutside, positionChange, saves;
    std::vector<std::string> shown, notShown;
  };
  const Case cases[] = {
      {"the rest named",
       {{77, -3}},
       {{77, 88}},
       88, 2, true, false, 3, -3, 2,
       {"[EUR/USD::L0077] Closed % 3@1.10420"},
       {"L0088] Closed", "Warning 070"}},
      {"named twice",
       {{77, -3}, {88, -1}, {99, 1}},
       {{77, 88}, {88, 99}},
       99, 1, true, false, 4, -4, 4,
       {"[EUR/USD::L0077] Closed % 3@1.10420", "[EUR/USD::L0088] Closed % 1@1.10420"},
       {"L0099] Closed", "Warning 070"}},
      {"the rest not named",
       {{77, -3}},
       {{77, -1}},
       77, 2, false, false, 3, -5, 2,
       {"[EUR/USD::L0077] Closed % 3@1.10420", "[EUR/USD::L0077] Rest 2 left to the user at ",
        "Warning 070 - possibly orphaned trade\n2000 EURUSD rest of ID 77 - left to the user"},
       {"Closed 2@", "Closed % 2@"}},
      // Named, but closed at the broker as well: the trade follows it and is
      // marked closed at the broker (the trade handler books it).
      {"the rest named and closed too",
       {{77, -3}, {88, -2}},
       {{77, 88}},
       88, 2, true, true, 3, -3, 2,
       {"[EUR/USD::L0077] Closed % 3@1.10420"},
       {"Warning 070"}},
      // What the broker names is no rest where it doesn't hold it (302: an
      // advisor's echo of the command), holds other lots, or holds it at
      // another open price (another asset or side): left to the user.
      {"a ticket it doesn't hold",
       {{77, -3}, {302, 0}},
       {{77, 302}},
       77, 2, false, false, 3, -5, 2,
       {"[EUR/USD::L0077] Closed % 3@1.10420", "[EUR/USD::L0077] Rest 2 left to the user at "},
       {"L0302]"}},
      {"a ticket of other lots",
       {{77, -3}, {88, 1}},
       {{77, 88}},
       77, 2, false, false, 3, -5, 2,
       {"[EUR/USD::L0077] Rest 2 left to the user at "},
       {"L0088]"}},
      {"a ticket opened at another price",
       {{77, -3}},
       {{77, 88}},
       77, 2, false, false, 3, -5, 2,
       {"[EUR/USD::L0077] Rest 2 left to the user at "},
       {"L0088]"}},
      {"no splits at the broker", {{77, -3}}, {}, 77, 5, true, true, 0, 0, 0, {}, {"Closed", "Warning 070"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRecordedMessages();
    clearTradeLists(0);  // a run of its own: the tickets of the last are none of this run's trades
    splitting.calls.clear();
    splitting.answers = c.answers;
    splitting.rests = c.rests;
    splitting.opens.clear();
    if (std::string(c.name) == "a ticket opened at another price") splitting.opens[88] = 9980;
    eur->ClosedExternally = eur->NetPosition = 0;
    TradeRecord* t = liveTrade(0, 5);
    const double value = updateTradeValue(t, 1.1050, kValueNormal, 0);
    EXPECT_EQ(t->Id, c.id);
    EXPECT_EQ(t->Lots, c.lots);
    EXPECT_EQ((t->Flags & kTradeOpen) != 0, c.open);
    EXPECT_EQ((t->Flags & kTradeBrokerClosed) != 0, c.closedAtBroker);
    EXPECT_EQ(eur->ClosedExternally, c.closedOutside);
    EXPECT_EQ(eur->NetPosition, c.positionChange);
    EXPECT_EQ(std::count(splitting.calls.begin(), splitting.calls.end(), "saveTradeStatus"), c.saves);
    EXPECT_EQ(std::count(splitting.calls.begin(), splitting.calls.end(), "command EUR/USD 302 77"), 1);
    if (!c.open) {
      EXPECT_EQ(value, 0);
      EXPECT_EQ(t->Profit, 0);
    }
    for (const std::string& text : c.shown) EXPECT_TRUE(printedPart(text)) << text;
    for (const std::string& text : c.notShown) EXPECT_FALSE(printedPart(text)) << text;
  }
  setBrokerHost(&broker);
}

// A part of a trade closed by the script, which the broker closes under the
// trade's ticket 77 while the rest goes on under the ticket of its answer
// (90, as a terminal's partial close): the part's exit is booked under 77 at
// the broker's close of 77 (10040 cents: the bid 1.1040, an ask of 1.10420),
// as the close's answer carries no price, and the trade then goes on under
// 90. An answer naming a ticket that doesn't hold the rest (its lots) leaves
// the rest to the user. In NFA mode the answer names the exit order, which
// names the part, and the broker's close of the trade's ID is nothing of it.
TEST_F(BrokerValueTest, APartClosedByTheScriptIsBookedUnderTheTicketTheBrokerClosed) {
  SplittingBroker splitting;
  setBrokerHost(&splitting);
  splitting.answerClose = 10040;
  for (const bool nfa : {false, true})
    for (const int restLots : {1, 2}) {
      SCOPED_TRACE(std::string(nfa ? "NFA" : "trades at the broker") + (restLots == 1 ? "" : ", other lots"));
      if (nfa && restLots != 1) continue;
      g->ModeFlags = nfa ? (g->ModeFlags | kModeNfa) : (g->ModeFlags & ~kModeNfa);
      clearRecordedMessages();
      clearTradeLists(0);
      splitting.sold.clear();
      splitting.answers = {{77, 3}, {90, restLots}};
      TradeRecord* t = liveTrade(0, 3);
      ASSERT_EQ(closeTrade(t, 1.1050, 0, 0, 0, 2), 1);
      EXPECT_EQ(t->Lots, 1);
      EXPECT_EQ(printedPart("[EUR/USD::L0077] Sell % 2@1.10420"), !nfa);
      EXPECT_EQ(printedPart("[EUR/USD::L0090] Sell % 2@1.10500"), nfa);
      const bool followed = nfa || restLots == 1;
      EXPECT_EQ(t->Id, followed ? 90 : 77);
      EXPECT_EQ((t->Flags & kTradeOpen) != 0, followed);
      EXPECT_EQ(printedPart("[EUR/USD::L0077] Rest 1 left to the user at "), !followed);
    }
  g->ModeFlags &= ~kModeNfa;
  setBrokerHost(&broker);
}

// The broker split trade 77 (3 lots closed of 5) and names a ticket for the
// rest that a trade of the run holds or held: another trade's, open (2 lots,
// opened at the same price, as the rest would be) or closed; one that
// another trade left to follow its own rest; or 77 itself (1 lot closed of
// 3, the ticket answering the lot it closed). None is the rest, whatever
// the broker says of it: the part is booked, the rest left to the user under
// 77, and the other trade is left as it was.
TEST_F(BrokerValueTest, ATicketThatATradeOfTheRunHoldsOrHeldIsNoRest) {
  SplittingBroker splitting;
  setBrokerHost(&splitting);
  std::strcpy(eur->OrderSymbol, "EURUSD");
  struct Case {
    const char* name;
    int lots, closed;  // of trade 77
    int named;         // the rest's ticket as the broker names it
    std::map<int, int> answers;
    uint32_t otherFlags;  // the other trade's (none: 0)
    int otherId;          // its ticket when the broker is asked, after it left otherLeft (0: none)
    int otherLeft;
  };
  const Case cases[] = {
      {"another trade's open ticket", 5, 3, 88, {{77, -3}, {88, 2}}, kTradeOpen, 88, 0},
      {"another trade's closed ticket", 5, 3, 88, {{77, -3}, {88, -2}}, kTradeClosed, 88, 0},
      {"a ticket another trade left", 5, 3, 66, {{77, -3}, {66, 2}}, kTradeOpen, 99, 66},
      {"the trade's own ticket", 3, 1, 77, {{77, -1}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRecordedMessages();
    clearTradeLists(0);
    eur->ClosedExternally = eur->NetPosition = 0;
    splitting.answers = c.answers;
    splitting.rests = {{77, c.named}};
    TradeRecord* other = nullptr;
    if (c.otherFlags) {
      other = liveTrade(0, 2);
      other->Flags = c.otherFlags;
      other->Id = c.otherLeft ? c.otherLeft : c.otherId;
      if (c.otherLeft) takeBrokerId(other, c.otherId);
    }
    TradeRecord* t = liveTrade(0, c.lots);
    splitting.calls.clear();
    updateTradeValue(t, 1.1050, kValueNormal, 0);
    const std::string closed = "[EUR/USD::L0077] Closed % " + std::to_string(c.closed) + "@1.10500";
    EXPECT_TRUE(printedPart(closed)) << closed;
    const int rest = c.lots - c.closed;
    EXPECT_TRUE(printedPart("[EUR/USD::L0077] Rest " + std::to_string(rest) + " left to the user at "));
    EXPECT_TRUE(printedPart(std::to_string(rest * 1000) + " EURUSD rest of ID 77 - left to the user"));
    EXPECT_EQ(t->Id, 77);
    EXPECT_FALSE(t->Flags & kTradeOpen);
    EXPECT_EQ(eur->ClosedExternally, c.closed);
    EXPECT_EQ(std::count(splitting.calls.begin(), splitting.calls.end(), "trade " + std::to_string(c.named)),
              c.named == 77 ? 1 : 0)
        << "not asked for";
    if (other) {
      EXPECT_EQ(other->Id, c.otherId);
      EXPECT_EQ(other->Lots, 2);
      EXPECT_EQ(other->Flags, c.otherFlags);
    }
  }
  setBrokerHost(&broker);
}

// The rest named by the broker (88), whose first answers are 0 (unknown, or
// no answer in time): it is asked again, up to five times in all, and
// followed once it answers; never answered for, the rest is left to the user
// under 88, where the broker said it holds it.
TEST_F(BrokerValueTest, ARestIsAskedAgainWhileTheBrokerAnswersNothingForIt) {
  SplittingBroker splitting;
  setBrokerHost(&splitting);
  std::strcpy(eur->OrderSymbol, "EURUSD");
  struct Case {
    const char* name;
    std::deque<int> first;  // the first answers for 88, then 2 lots
    int asks;
    bool followed;
  };
  const Case cases[] = {
      {"answered at the second ask", {0}, 2, true},
      {"answered at the fifth ask", {0, 0, 0, 0}, 5, true},
      {"never answered", {0, 0, 0, 0, 0}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRecordedMessages();
    clearTradeLists(0);
    splitting.answers = {{77, -3}};
    splitting.rests = {{77, 88}};
    splitting.firstAnswers = {{88, c.first}};
    TradeRecord* t = liveTrade(0, 5);
    splitting.calls.clear();
    updateTradeValue(t, 1.1050, kValueNormal, 0);
    EXPECT_TRUE(printedPart("[EUR/USD::L0077] Closed % 3@1.10500"));
    // Followed, the trade is asked for once more under 88 (its value).
    EXPECT_EQ(std::count(splitting.calls.begin(), splitting.calls.end(), "trade 88"), c.asks + (c.followed ? 1 : 0));
    EXPECT_EQ(t->Id, c.followed ? 88 : 77);
    EXPECT_EQ((t->Flags & kTradeOpen) != 0, c.followed);
    EXPECT_EQ(printedPart("[EUR/USD::L0077] Rest 2 left to the user at "), !c.followed);
    EXPECT_EQ(printedPart("2000 EURUSD rest of ID 88 - left to the user"), !c.followed);
    EXPECT_FALSE(printedPart("rest of ID 77"));
  }
  setBrokerHost(&broker);
}

// The exit of trade 77 (5 lots), which the broker split before the exit
// reached it: the poll before the order finds 3 lots closed under 77 at
// 10040 cents, and the rest under 88, which the order closes; the broker
// closed 88 at 10010 cents, which the close's answer doesn't give. Each row
// carries the broker's close of its own ticket: the rest's exit 1.1010 (the
// long's line gives the ask, 0.0002 above), not 77's.
TEST_F(BrokerValueTest, TheExitOfARestFoundAtTheExitIsBookedAtTheRestsClose) {
  SplittingBroker splitting;
  setBrokerHost(&splitting);
  splitting.answerClose = 10040;
  splitting.closes = {{88, 10010}};
  splitting.answers = {{77, -3}};
  splitting.rests = {{77, 88}};
  splitting.sellId = 88;  // the whole rest closed
  TradeRecord* t = liveTrade(0, 5);
  ASSERT_EQ(closeTrade(t, 1.1050, 0, 0, 0, 0), 1);
  EXPECT_TRUE(printedPart("[EUR/USD::L0077] Closed % 3@1.10420"));
  EXPECT_TRUE(printedPart("[EUR/USD::L0088] Sell 2@1.10120"));
  EXPECT_FALSE(printedPart("Sell 2@1.10420"));
  EXPECT_EQ(std::count(splitting.calls.begin(), splitting.calls.end(), "sell 88 2 0"), 1);
  EXPECT_FALSE(t->Flags & kTradeOpen);
  setBrokerHost(&broker);
}

TEST_F(BrokerValueTest, PhantomTradesAreNeverPolled) {
  TradeRecord* t = liveTrade(kTradePhantom, 1);
  updateTradeValue(t, 1.1050, kValueNormal, 0);
  EXPECT_EQ(broker.polls, 0);
  EXPECT_NEAR(t->Profit, 4.74, kValue);  // 1000 x 0.0048 - 0.06
}

TEST_F(EntryTest, MarkToMarketRebuildsTheOpenFigures) {
  g->TradeMode = 2;  // hedging: the short leaves the long open
  TradeRecord* lng = enterLong(1);
  TradeRecord* sht = enterShort(1);
  TradeRecord* pending = longWith(1, -0.0050, 0, 0);  // a limit entry 0.0050 below
  g->Lots = -1;
  TradeRecord* phantom = enterLong(0);
  g->Lots = 1;
  TradeRecord* closed = enterLong(1);
  ASSERT_TRUE(lng && sht && pending && phantom && closed);
  closed->Flags = kTradeStop;  // closed, still on the open list
  lng->StopLevel = 1.101f;     // its stop secures a profit
  close[5] = 1.105;
  g->MarginSum = 999;  // rebuilt, not accumulated
  g->WinValue = 999;

  markToMarket();
  // long: 1000 x (1.1050 - 1.1000 - 0.0002) - 0.06 = 4.74
  // phantom long: no commission is booked for a phantom: 4.80
  // short: 1000 x (1.1000 - 1.1050 - 0.0002) - 0.06 = -5.26
  EXPECT_NEAR(lng->Profit, 4.74, kValue);
  EXPECT_NEAR(sht->Profit, -5.26, kValue);
  EXPECT_NEAR(g->WinValue, 4.74, kValue);
  EXPECT_NEAR(g->LossValue, 5.26, kValue);
  EXPECT_EQ(g->WinningOpenCount, 1);
  EXPECT_EQ(g->LosingOpenCount, 1);
  EXPECT_EQ(g->SecuredWinCount, 1);
  EXPECT_EQ(g->OpenLongCount, 1);
  EXPECT_EQ(g->OpenShortCount, 1);
  EXPECT_EQ(g->ActiveTradeCount, 3);  // two open, one pending
  EXPECT_EQ(g->PendingCount, 1);
  EXPECT_EQ(g->PhantomCount, 1);
  EXPECT_EQ(g->MaxOpenTrades, 2);
  EXPECT_NEAR(g->MarginSum, 22, 1e-9);  // a phantom takes no margin
  ComponentStatus* longSide = lng->Component;
  EXPECT_EQ(phantom->Component, longSide);
  EXPECT_NEAR(phantom->Profit, 4.80, kValue);
  EXPECT_NEAR(longSide->WinValue, 4.74 + 4.80, kValue);  // components count phantoms too
  EXPECT_EQ(longSide->WinningOpen, 2);
  EXPECT_EQ(longSide->PendingCount, 1);
  EXPECT_NEAR(sht->Component->LossValue, 5.26, kValue);
  EXPECT_EQ(sht->Component->LosingOpen, 1);

  g->StatusFlags |= kStatusStop;
  g->WinValue = 123;
  markToMarket();
  EXPECT_EQ(g->WinValue, 123);  // nothing when stopped
}

}  // namespace
}  // namespace engine
