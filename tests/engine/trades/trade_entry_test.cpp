// Trade entry: every skip reason and message of `enterLong`, reached by a
// table of cases; the sizing of entries from lots, amount, margin and risk;
// the side of negative lots, the trade-function form, phantom and virtual
// entries, delayed entries and the counters of an entry.
#include "engine/trades/trade_entry.h"

#include <functional>
#include <vector>

#include "engine/assets/contract_entry.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/trades/execution.h"
#include "tests/engine/linkage/call_layout.h"
#include "tests/engine/trades/entry_fixture.h"

namespace engine {
namespace {

ContractEntry contract{};

struct SkipCase {
  const char* what;
  std::function<void(AssetRecord* eur)> setup;
  std::function<TradeRecord*()> call;
  const char* message;  // a recorded text; "" = no message at all
  bool made;            // the entry returns a trade
};

// An entry sized by the settings: the lots setting 1 gives 1 lot.
TradeRecord* plainLong() { return enterLong(0); }

// Bar 5 ends at 06:00 on Monday; its price is 1.1000. A plain entry names
// the component [EUR/USD::L].
const SkipCase kSkipCases[] = {
    {"before the trading range", [](AssetRecord*) { g->CurrentBar = 1; }, plainLong,
     "\n[EUR/USD::L] Skipped (outside bars 2..9)", false},
    {"the first bar says nothing", [](AssetRecord*) { g->CurrentBar = 0; }, plainLong, "", false},
    {"in the lookback", [](AssetRecord*) { g->RunState |= kRunLookBack; }, plainLong,
     "\n[EUR/USD::L] Skipped (outside bars 2..9)", false},
    {"a skipped period",
     [](AssetRecord*) {
       g->ModeFlags |= kModeSkip1;  // bars 0..9 of SkipPeriod 10 are period 0
       g->SkipPeriod = 10;
     },
     plainLong, "\n[EUR/USD::L] Skipped (in-sample)", false},
    {"an in-sample bar of a walk-forward test",
     [](AssetRecord*) {
       g->WFOCycle = 1;
       g->CycleStartBar = 4;
       g->InSampleBars = 3;
     },
     plainLong, "\n[EUR/USD::L] Skipped (in-sample)", false},
    {"quit by the script", [](AssetRecord*) { g->RunState |= kRunQuit; }, plainLong,
     "\n[EUR/USD::L] Skipped (quit)", false},
    {"a stop request", [](AssetRecord*) { g->StatusFlags |= kStatusStop; }, plainLong,
     "\n[EUR/USD::L] Skipped (quit)", false},
    {"not at a time-frame boundary", [](AssetRecord*) { g->TimeFrame = 4; }, plainLong,
     "\n[EUR/USD::L] Skipped (frame)", false},
    {"on a Saturday",
     [](AssetRecord*) { g->BarTimes[5].time = 43841.5; },  // 2020-01-11 12:00
     plainLong, "\n[EUR/USD::L] Skipped (market hours)", false},
    {"a stop of twice the price", [](AssetRecord*) {},
     [] { return longWith(0, 0, 2.2, 0); },
     "\nError 010: Invalid EUR/USD Stop: 2.20000 Price: 1.10000", false},
    {"a negative take-profit", [](AssetRecord*) {},
     [] { return longWith(0, 0, 0, -1); },
     "\nError 010: Invalid EUR/USD TakeProfit: -1.0000", false},
    {"a margin setting too large", [](AssetRecord*) { g->Margin = 999999; }, plainLong,
     "\nError 010: Invalid EUR/USD Margin: 999999.00", false},
    {"more lots than the asset allows", [](AssetRecord*) {}, [] { return enterLong(2000000); },
     "\nError 010: Invalid EUR/USD Lots: 2000000 (max 1000000)", false},
    {"no pip cost", [](AssetRecord* a) { a->PIPCost = 0; }, plainLong,
     "\nError 010: Invalid EUR/USD parameters (MarginCost 11.0000 PIPCost 0.0000)", false},
    {"an option without expiry",
     [](AssetRecord*) {
       contract = {};
       contract.type = kContractCall;
       contract.strike = 1.1f;
       g->CurrentContract = &contract;
     },
     plainLong, "\nError 010: Invalid EUR/USD contract (Mult 0 Exp 0 Strk 1.10000)", false},
    {"no lots", [](AssetRecord*) { g->Lots = 0; }, plainLong,
     "\n[EUR/USD::L] Skipped (Amount = 0)", false},
    {"no lots for a limit entry", [](AssetRecord*) { g->Lots = 0; },
     [] { return longWith(0, -0.001, 0, 0); }, "\n[EUR/USD::L] Skipped (Lots 0)",
     false},
    // Risk per lot at a stop of 0.0050: (0.0050 + 0.0002) x 1000 + 0.06 = 5.26;
    // one lot risks more than twice the risk setting 1.
    {"risk above twice the limit",
     [](AssetRecord*) {
       g->ModeFlags |= kModeRiskLimit;
       g->Risk = 1;
     },
     [] { return longWith(0, 0, 0.005, 0); },
     "\n[EUR/USD::L] Skipped (Risk 1  Min 5)", false},
    // One lot takes a margin of 11, more than twice the margin setting 4.
    {"margin above twice the limit",
     [](AssetRecord*) {
       g->ModeFlags |= kModeMarginLimit;
       g->Margin = 4;
     },
     plainLong, "\n[EUR/USD::L] Skipped (Margin 4  Min 11)", false},
    // Live: risk 100 at the stop 0.0050 sizes 19 lots (100 / 5.26 + 0.5);
    // 350 - 50 (risk of open trades) - (11 + 5.26) x 19 is negative.
    {"the account's risk",
     [](AssetRecord*) {
       g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
       engine::useExecution(engine::liveExecution());
       g->ModeFlags |= kModeRiskLimit;
       g->Risk = 100;
       g->Balance = 350;
       g->RiskTotal = 50;
     },
     [] { return longWith(0, 0, 0.005, 0); },
     "\n[EUR/USD::L] Skipped (Total Risk 50)", false},
    // Live: margin 100 sizes 9 lots (100 / 11 + 0.5); 120 - 20 (margin in use)
    // - (11 + 0.26) x 9 is negative.
    {"the account's margin",
     [](AssetRecord*) {
       g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
       engine::useExecution(engine::liveExecution());
       g->ModeFlags |= kModeMarginLimit;
       g->Margin = 100;
       g->Equity = 120;
       g->MarginSum = 20;
     },
     plainLong, "\n[EUR/USD::L] Skipped (Total Margin 20)", false},
    {"the most long trades",
     [](AssetRecord*) {
       g->MaxLong = 1;
       findComponentStatus("EUR/USD", "", 0)->WinningOpen = 1;
     },
     plainLong, "\n[EUR/USD::L] Skipped (Max 1)", false},
    {"a short-only algorithm", [](AssetRecord*) { setAlgoName("TRND:S"); }, plainLong,
     "\n[EUR/USD:TRND:L] Skipped (Lots 1)", false},
    {"the entry line of a limit entry", [](AssetRecord*) {},
     [] { return longWith(1, -0.001, 0, 0); },
     "\nEnter 1 L EUR/USD Entry -0.00100 at 06:00:00", true},
    {"the limit of a pending entry", [](AssetRecord*) {},
     [] { return longWith(1, -0.001, 0, 0); },
     "\n(EUR/USD::L) Long 1@1.09900 Entry limit", true},
    {"the delay of an entry", [](AssetRecord*) { g->OrderDelay = 7200; }, plainLong,
     "\nEnter 1 L EUR/USD Delay 7200.0 at 06:00:00", true},
    {"an option without price",
     [](AssetRecord* a) {
       contract = {};
       contract.type = kContractCall;
       contract.strike = 1.1f;
       contract.expiry = 20200320;
       g->CurrentContract = &contract;
       a->ContractMultiplier = 100;
     },
     plainLong, "\nWarning 010: Unknown contract price for EUR/USD Exp 20200320 Strk 1.10000",
     true},
    {"diagnostics: units and price", [](AssetRecord*) { g->OptionFlags |= kOptDiagnostics; },
     plainLong, "\nTrade: units 1000.00 price 1.10000", true},
    {"diagnostics: a pending entry", [](AssetRecord*) { g->OptionFlags |= kOptDiagnostics; },
     [] { return longWith(1, -0.001, 0, 0); }, " - pending", true},
    {"diagnostics: a failed opening", [](AssetRecord*) { g->OptionFlags |= kOptDiagnostics; },
     [] { return longWith(1, 0, 0, 1.0); }, "\nBuy: failed", false},
    {"a take-profit level below a long's entry", [](AssetRecord*) {},
     [] { return longWith(1, 0, 0, 1.0); },
     "\n(EUR/USD::L) skipped: bad TP 1.00000 at entry 1.10000", false},
    {"the trade line", [](AssetRecord*) {}, plainLong, "\n[EUR/USD::L0501] Long 1@1.10000  at 06:00:00",
     true},
    {"no asset with delayed fills",
     [](AssetRecord*) {
       g->FillMode = kFillDelayed;
       g->CurrentAsset = nullptr;
     },
     plainLong, "", false},
    {"a pool entry in the lookback", [](AssetRecord*) { g->RunState |= kRunLookBack; },
     [] { return enterTrade(kEnterLong | kTradePool, "", 1, 0); }, "", false},
};

TEST_F(EntryTest, EverySkipReasonAndMessage) {
  for (const SkipCase& c : kSkipCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    c.setup(eur);
    TradeRecord* t = c.call();
    EXPECT_EQ(t != nullptr, c.made);
    if (*c.message) {
      EXPECT_TRUE(printed(c.message)) << "recorded:\n" << [] {
        std::string all;
        for (const PrintedMessage& m : recordedMessages()) all += "[" + m.text + "]\n";
        return all;
      }();
    } else {
      EXPECT_TRUE(recordedMessages().empty()) << recordedMessages().front().text;
    }
    if (!c.made) EXPECT_TRUE(openTrades().empty() || !(openTrades().back()->Flags & (kTradeOpen | kTradePending)));
  }
}

TEST_F(EntryTest, SkipMessagesNeedVerbosityAboveTwo) {
  g->OptionFlags = 2;
  g->CurrentBar = 1;
  EXPECT_EQ(enterLong(1), nullptr);
  EXPECT_TRUE(recordedMessages().empty());
}

TEST_F(EntryTest, AnErrorMessageStopsNothingButTheEntry) {
  longWith(0, 0, 2.2, 0);
  ASSERT_FALSE(recordedMessages().empty());
  EXPECT_EQ(recordedMessages().back().printMode, 0x125);
  EXPECT_EQ(g->StatusFlags & kStatusStopped, 0u);
}

// The number of lots of an entry, by settings: the price 1.1000, MarginCost
// 11, a risk per lot of 5.26 at a stop of 0.0050.
struct SizeCase {
  const char* what;
  std::function<void()> setup;
  int lots;     // the lots argument
  double stop;  // the stop parameter
  int expected;
};

const SizeCase kSizeCases[] = {
    {"margin 16.5 rounds half up to 2 lots", [] { g->Margin = 16.5; }, 0, 0, 2},
    {"margin 16.4 stays at 1 lot", [] { g->Margin = 16.4; }, 0, 0, 1},
    {"never below the lots setting", [] {
       g->Lots = 3;
       g->Margin = 11;
     }, 0, 0, 3},
    // M = 10 / 5.26 x 11 = 20.91 -> 20.91 / 11 + 0.5 = 2.40; r = 10 / 5.26 + 0.5 = 2.40.
    {"risk 10 at a stop of 0.0050", [] { g->Risk = 10; }, 0, 0.005, 2},
    // The margin setting 11 (1 or more) limits M: 11 / 11 + 0.5 = 1.5.
    {"risk limited by the margin setting", [] {
       g->Risk = 10;
       g->Margin = 11;
     }, 0, 0.005, 1},
    // Amount 0.03 standard lots of a currency pair: 0.03 / 1000 x 100000 = 3.
    {"an amount of a currency pair", [] { g->Amount = 0.03; }, 0, 0, 3},
    {"a lots argument", [] {}, 7, 0, 7},
    {"one lot in training", [] { g->RunState = (g->RunState & ~kRunTest) | kRunTrain; }, 7, 0, 1},
    {"training with trade sizes", [] {
       g->RunState = (g->RunState & ~kRunTest) | kRunTrain;
       g->TrainMode = kTrainTradeSizes;
     }, 7, 0, 7},
    {"binary payout mode takes the margin setting", [] {
       g->ModeFlags |= kModeBinary;
       g->Margin = 5;
     }, 0, 0, 5},
    // A carried margin of 11 plus the margin setting 5.5: 16.5 / 11 + 0.5 = 2.
    {"margin carried over from skipped entries", [] {
       g->ModeFlags |= kModeCarryMargin;
       g->Margin = 5.5;
       findComponentStatus("EUR/USD", "", 0)->CarriedMargin = 11;
     }, 0, 0, 2},
};

TEST_F(EntryTest, LotsFromTheSettings) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.what);
    freshRun();
    c.setup();
    TradeRecord* t = longWith(c.lots, 0, c.stop, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Lots, c.expected);
    EXPECT_EQ(t->LotsAtEntry, c.expected);
    EXPECT_EQ(t->Component->CarriedMargin, 0);
  }
}

TEST_F(EntryTest, NegativeLotsEnterTheOtherSide) {
  TradeRecord* t = enterLong(-2);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->Flags & kTradeShort);
  EXPECT_EQ(t->Lots, 2);
  EXPECT_EQ(t->Component, findComponentStatus("EUR/USD", "", 1));
  EXPECT_TRUE(g->RunState & kRunShortTrades);
  TradeRecord* l = enterShort(-1);
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->Flags & kTradeShort);
}

int tradeFunction(double, double, double, double, double, double, double, double) { return 0; }

TEST_F(EntryTest, TheTradeFunctionFormKeepsTheGlobalLevels) {
  g->Stop = 0.0030;
  g->DataFlags |= kDataLibrary;
  TradeRecord* t = enterLong(&tradeFunction, 5.0, 10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Tmf, &tradeFunction);
  EXPECT_FLOAT_EQ(t->TmfParameters[0], 5);
  EXPECT_FLOAT_EQ(t->TmfParameters[1], 10);
  EXPECT_FLOAT_EQ(t->TmfParameters[2], 0);
  EXPECT_EQ(t->Lots, 1);
  EXPECT_EQ(t->EntryLimit, 0);            // 5 was not taken as an entry limit
  EXPECT_NEAR(t->StopLevel, 1.0970, 1e-6);  // the global stop, not 10
  // The next entry has no trade function.
  g->DataFlags &= ~kDataLibrary;
  TradeRecord* next = enterLong(1);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Tmf, nullptr);
}

TEST_F(EntryTest, ARefusedEntryLeavesNoTradeFunctionBehind) {
  g->CurrentBar = 1;  // outside the range
  g->DataFlags |= kDataLibrary;
  EXPECT_EQ(enterLong(&tradeFunction, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0), nullptr);
  g->CurrentBar = 5;
  g->DataFlags &= ~kDataLibrary;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Tmf, nullptr);
}

// Compiled code records the layout of a variadic call with `paraNumber`
// before it calls: three bits per argument (4 an int, 6 a double). Only the numbers it announced are read, each by its type; a call
// without an announcement passes none.
constexpr int kInt = 4, kDouble = 6;

TEST_F(EntryTest, ScriptsPassTheAnnouncedParameters) {
  // enterLong(1, 0.0, 0.0020): lots, entry, stop.
  paraNumber(linkage_test::callLayout({kInt, kDouble, kDouble}), 3);
  TradeRecord* t = enterLong(1, 0.0, 0.0020);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->StopLevel, 1.0980, 1e-6);
  // enterLong(1, 0, 0.0020): the entry an int.
  paraNumber(linkage_test::callLayout({kInt, kInt, kDouble}), 3);
  t = enterLong(1, 0, 0.0020);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->StopLevel, 1.0980, 1e-6);
  EXPECT_EQ(t->EntryLimit, 0);
  // The layout is used once: the next call announced nothing.
  t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->StopLevel, 0);
}

TEST_F(EntryTest, TheParametersOfTheNextTradeFunction) {
  // setTmfParameters(5.0, 7): two numbers, the second an int.
  paraNumber(linkage_test::callLayout({kDouble, kInt}), 2);
  EXPECT_EQ(setTmfParameters(5.0, 7), 5.0);
  setPendingTradeFunction(&tradeFunction, nullptr, 0);
  paraNumber(linkage_test::callLayout({kDouble, kInt}), 2);
  setTmfParameters(5.0, 7);
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Tmf, &tradeFunction);
  EXPECT_FLOAT_EQ(t->TmfParameters[0], 5);
  EXPECT_FLOAT_EQ(t->TmfParameters[1], 7);
  EXPECT_FLOAT_EQ(t->TmfParameters[2], 0);
}

TEST_F(EntryTest, AMarketEntryOpensAndCountsAtOnce) {
  TradeRecord* t = enterLong(2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Flags & (kTradeOpen | kTradePending), kTradeOpen);
  EXPECT_EQ(t->EntryBar, 5);
  EXPECT_NEAR(t->EntryTime, kMonday + 6 * kHour, 1e-9);
  EXPECT_EQ(t->EntryBars, 1);  // the pending life setting
  EXPECT_FLOAT_EQ(t->TrailFactor, 1);
  EXPECT_FLOAT_EQ(t->TrailSlope, 1);
  EXPECT_EQ(openTrades().size(), 1u);
  EXPECT_EQ(g->ActiveTradeCount, 1);
  EXPECT_EQ(g->PendingCount, 0);
  EXPECT_EQ(g->OpenLongCount, 1);
  EXPECT_EQ(t->Component->PendingCount, 0);
  EXPECT_EQ(t->Component->LosingOpen, 1);
  EXPECT_TRUE(g->RunState & kRunNoStatusFile);
  EXPECT_FALSE(g->RunState & kRunShortTrades);
}

TEST_F(EntryTest, ALongDelayWaitsAndAShortOneDoesNot) {
  g->OrderDelay = 7200;  // more than the bar period of 3600 seconds
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->Flags & kTradePending);
  EXPECT_NEAR(t->EntryTime, kMonday + 6 * kHour + 2 * kHour, 1e-9);
  EXPECT_EQ(g->PendingCount, 1);
  EXPECT_EQ(t->Component->PendingCount, 1);
  g->OrderDelay = 60;
  TradeRecord* u = enterLong(1);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(u->Flags & kTradeOpen);
}

TEST_F(EntryTest, DelayedFillsSkipTheChecksAndWaitForTheirTime) {
  // Orders that fill after the order delay at the latest price: no range or
  // market checks, the entry waits for the latest price time + the delay.
  g->FillMode = kFillDelayed;
  g->CurrentBar = 1;  // outside the trading range
  g->LastQuoteTime = kMonday + 1.5 * kHour;
  g->OrderDelay = 30;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->Flags & kTradePending);
  EXPECT_NEAR(t->EntryTime, kMonday + 1.5 * kHour + 30 / 86400.0, 1e-9);
  EXPECT_FALSE(printedPart("Skipped"));
}

TEST_F(EntryTest, PhantomAndVirtualEntries) {
  g->Lots = -1;  // a negative lots setting: phantom trades
  TradeRecord* p = enterLong(0);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Flags & kTradePhantom);
  EXPECT_EQ(p->Lots, 1);
  EXPECT_EQ(g->PhantomCount, 1);
  EXPECT_EQ(eur->PhantomPosition, 1);
  EXPECT_EQ(eur->NetPosition, 0);
  EXPECT_EQ(g->ActiveTradeCount, 0);
  EXPECT_EQ(p->MarginCost, 0);  // a phantom takes no margin

  g->Lots = 1;
  g->TradeMode = 4;  // virtual hedging
  TradeRecord* v = enterShort(2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Flags & kTradeVirtual, kTradeVirtual);
  EXPECT_EQ(eur->VirtualPosition, -2);
  EXPECT_TRUE(eur->AssetFlags & kAssetPoolCheck);
  EXPECT_EQ(g->PhantomCount, 2);
}

// The advise functions' side: the signals of the last advise call, and the
// buffers that trades take for their copies.
class AdviseStore : public PlainFormats {
 public:
  const double* adviseSignals() override { return signals; }
  double* allocSignalBuffer(int n) override {
    requested.push_back(n);
    return buffer;
  }
  double signals[4] = {0.5, -1.5, 2.5, 9};
  double buffer[4] = {};
  std::vector<int> requested;
};

TEST_F(EntryTest, ATradeCopiesTheWaitingAdviseSignals) {
  AdviseStore store;
  setAnalysisServices(&store);
  ComponentStatus* c = findComponentStatus("EUR/USD", "", 0);
  c->SignalCount = 2;
  c->Flags |= kComponentSignalsWaiting;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(store.requested, std::vector<int>{3});  // count + 1
  EXPECT_EQ(t->Extra, store.buffer);
  EXPECT_EQ(store.buffer[0], 0.5);
  EXPECT_EQ(store.buffer[2], 2.5);
  EXPECT_EQ(store.buffer[3], 0);
  EXPECT_FALSE(c->Flags & kComponentSignalsWaiting);
  // Without waiting signals nothing is copied.
  TradeRecord* u = enterLong(1);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Extra, nullptr);
  EXPECT_EQ(store.requested.size(), 1u);
  setAnalysisServices(&formats);
}

TEST_F(EntryTest, TrainingEntriesArePhantomOnlyWhenAsked) {
  g->RunState = (g->RunState & ~kRunTest) | kRunTrain;
  g->EntryFlags = kEntryPhantom;
  TradeRecord* t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->Flags & kTradePhantom);
  g->TrainMode = kTrainPhantom;
  t = enterLong(1);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->Flags & kTradePhantom);
}

}  // namespace
}  // namespace engine
