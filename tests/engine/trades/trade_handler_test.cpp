// The trade handler's short road for plain open trades of a simulated bar,
// against the whole way: for every case of a table the same trade over the
// same bar is handled once with the short road and once without it, followed
// by markToMarket, and the trade's record, the run's and the component's open
// figures and the messages must be the same byte for byte. The cases take
// the short road (longs and shorts inside their levels, trailing with step
// and lock, a bar of one price, rollover, spread and weight changes, marks of
// a trade function) or leave it at some step (a stop or take-profit touched,
// the margin check, an exit time, binary payout, a detrended price, a bad
// price), and excursions reached before the bar (none, one or both reached
// again, a NaN). Also: the mark right after the pass takes the pass's values only
// while nothing ran in between (a `tick` that changes the spread).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/run/run_session.h"
#include "engine/trades/trade_entry.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_value.h"
#include "engine/trades/execution.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/trades/entry_fixture.h"

namespace engine {
namespace {

struct RoadCase {
  const char* what;
  bool isShort;
  int lots;
  double o, h, l, c;    // the bar after the entry bar; entered at 1.1000
  uint32_t flags = 0;       // added to the trade's flags
  double daysLater = 0;     // the bar's time moved on by this many days
  double spreadAfter = 0;   // the asset's spread from the bar on (0: unchanged)
  float fitWeight = 0;      // 0: unchanged (1)
  double capital = 0;       // with leverage: the margin check
  float trailStep = 0, trailLock = 0;
  int exitBars = 0;
  bool binary = false;
  bool closedBefore = false;  // a closed trade stays in the open list before it
  float mfe = 0, mae = 0;  // excursions set before the bar (0: as the quiet bar left them)
};

// Stop 0.0030, take-profit 0.0050 and trail 0.0020 from 1.1000: a long has
// its stop at 1.0970, its target at 1.1050 and its trail level at 1.1020; a
// short 1.1030, 1.0950 and 1.0980.
const RoadCase kRoadCases[] = {
    {"long inside its levels", false, 2, 1.1000, 1.1015, 1.0985, 1.1010},
    {"short inside its levels", true, 3, 1.1000, 1.1015, 1.0985, 1.0990},
    {"long, a closed trade before it", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 0, 0, 0, 0,
     false, true},
    {"long, stop touched", false, 1, 1.0990, 1.1000, 1.0965, 1.0975},
    {"short, stop touched", true, 1, 1.1010, 1.1035, 1.1005, 1.1020},
    {"long, take-profit touched", false, 1, 1.1030, 1.1055, 1.1020, 1.1040},
    {"short, take-profit touched", true, 1, 1.0970, 1.0975, 1.0945, 1.0960},
    {"long, trailing", false, 1, 1.1010, 1.1035, 1.1005, 1.1030},
    {"long, trailing by less than the pips that are noted", false, 1, 1.1010, 1.10202, 1.1005, 1.1015},
    {"short, trailing by less than the pips that are noted", true, 1, 1.0990, 1.0995, 1.09798, 1.0985},
    {"short, trailing with step and lock", true, 2, 1.0990, 1.0995, 1.0960, 1.0965, 0, 0, 0, 0, 0, 0.5f,
     0.3f},
    {"long, trailing with a lock", false, 1, 1.1010, 1.1045, 1.1005, 1.1040, 0, 0, 0, 0, 0, 0, 0.4f},
    {"long, a bar of one price", false, 1, 1.1008, 1.1008, 1.1008, 1.1008},
    {"long, three days on, spread and weight changed", false, 2, 1.1000, 1.1015, 1.0985, 1.1010, 0, 3,
     0.0004, 0.5f},
    {"short, six days on, exact days", true, 1, 1.1000, 1.1015, 1.0985, 1.0990, 0, 6.2},
    {"long, marks 8 and 16 of a trade function", false, 1, 1.1000, 1.1015, 1.0985, 1.1010,
     kTradeTmfEvent | kTradeTmfMark16 | kTradeTmfMark8},
    {"long, mark 16 alone", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, kTradeTmfEvent | kTradeTmfMark16},
    {"long, margin checked", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 2000},
    {"long, margin call", false, 50, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 1},
    {"long, exit time reached", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 0, 0, 0, 2},
    {"short, binary payout", true, 1, 1.1000, 1.1015, 1.0985, 1.0990, 0, 0, 0, 0, 0, 0, 0, 0, true},
    {"long, detrended", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, kTradeDetrended},
    {"long, a bad low", false, 1, 1.1000, 1.1015, 0, 1.1010},
    // Excursions reached before: the bar reaches neither, one or both.
    {"long, a bar inside both excursions", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 0, 0, 0, 0,
     false, false, 0.0025f, 0.0025f},
    {"short, a bar inside both excursions", true, 2, 1.1000, 1.1015, 1.0985, 1.0990, 0, 0, 0, 0, 0, 0, 0, 0,
     false, false, 0.0025f, 0.0025f},
    {"long, a new favourable excursion only", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 0, 0, 0,
     0, false, false, 0.0005f, 0.0025f},
    {"short, a new adverse excursion only", true, 1, 1.1000, 1.1015, 1.0985, 1.0990, 0, 0, 0, 0, 0, 0, 0, 0,
     false, false, 0.0025f, 0.0005f},
    {"long, excursions of a NaN", false, 1, 1.1000, 1.1015, 1.0985, 1.1010, 0, 0, 0, 0, 0, 0, 0, 0, false,
     false, __builtin_nanf(""), -__builtin_nanf("")},
};

// What a pass and the mark after it leave behind.
struct Outcome {
  std::vector<uint8_t> record;  // the stored form and the run-time words without pointers
  std::vector<double> figures;  // the run's and the components' open figures
  std::vector<std::string> messages;
  bool currentTradeIsIt = false;
};

class ShortRoadTest : public EntryTest {
 protected:
  void TearDown() override {
    setShortRoad(true);
    entryPoints.tick = nullptr;
    EntryTest::TearDown();
  }

  // A trade of the case entered on bar 5, its case's bar is bar 7.
  TradeRecord* enterCase(const RoadCase& c, bool shortRoad) {
    freshRun();
    setShortRoad(shortRoad);
    g->TradeMode = 2;  // the case's trades don't reverse each other
    eur->RollLong = -0.4;
    eur->RollShort = 0.1;
    if (c.daysLater > 6) eur->AssetFlags |= kAssetExactRollDays;
    if (c.closedBefore) {
      TradeRecord* closed = enterWith(c.isShort, 1, 0, 0.0030, 0, 0);
      if (!closed) return nullptr;
      closeTradeForCase(closed);
    }
    TradeRecord* t = enterWith(c.isShort, c.lots, 0, 0.0030, 0.0050, 0.0020);
    if (!t) return nullptr;
    // A quiet bar first: its pass links the component's partner, as the bars
    // after an entry do.
    g->CurrentBar = 6;
    handleTrades(currentTickTime(), 0, kHandleBar);
    markToMarket();
    t->Flags |= c.flags;
    t->TrailStep = c.trailStep;
    t->TrailLock = c.trailLock;
    t->ExitBars = c.exitBars;
    g->Capital = c.capital;
    if (c.binary) g->ModeFlags |= kModeBinary;
    if (c.fitWeight != 0) g->FitWeight = c.fitWeight;
    if (c.spreadAfter != 0) eur->Spread = c.spreadAfter;
    if (c.mfe != 0 || c.mae != 0) t->MFE = c.mfe, t->MAE = c.mae;
    g->CurrentBar = 7;
    times[7].time += c.daysLater;
    open[7] = c.o, high[7] = c.h, low[7] = c.l, close[7] = c.c;
    eur->Price = c.c;
    return t;
  }

  static void closeTradeForCase(TradeRecord* t) {
    t->Flags = (t->Flags & ~kTradeOpen) | kTradeSold;
    g->ActiveTradeCount -= 1;
  }

  Outcome capture(const TradeRecord* t) const {
    Outcome o;
    constexpr size_t kRunTimeWords = sizeof(TradeRecord) - offsetof(TradeRecord, Flags2);
    o.record.resize(kTradeStoredSize + kRunTimeWords);
    std::memcpy(o.record.data(), t, kTradeStoredSize);
    std::memcpy(o.record.data() + kTradeStoredSize, &t->Flags2, kRunTimeWords);
    o.figures = {g->WinValue,           g->LossValue,          g->MarginSum,
                 g->Stats.MaxOpenMargin, double(g->ActiveTradeCount), double(g->PendingCount),
                 double(g->OpenLongCount), double(g->OpenShortCount), double(g->WinningOpenCount),
                 double(g->LosingOpenCount), double(g->SecuredWinCount), double(g->RunState),
                 g->Stats.GrossWin,     g->Stats.GrossLoss};
    for (const auto& entry : componentMap()) {
      const ComponentStatus& s = entry.second;
      o.figures.insert(o.figures.end(), {s.WinValue, s.LossValue, double(s.WinningOpen),
                                         double(s.LosingOpen), double(s.PendingCount)});
    }
    for (const PrintedMessage& m : recordedMessages()) o.messages.push_back(m.text);
    o.currentTradeIsIt = g->CurrentTrade == t;
    return o;
  }

  Outcome handleCase(const RoadCase& c, bool shortRoad) {
    TradeRecord* t = enterCase(c, shortRoad);
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    clearRecordedMessages();
    handleTrades(currentTickTime(), 0, kHandleBar);
    markToMarket();
    return capture(t);
  }
};

TEST_F(ShortRoadTest, EveryCaseLeavesTheBytesOfTheWholeWay) {
  for (const RoadCase& c : kRoadCases) {
    SCOPED_TRACE(c.what);
    const Outcome whole = handleCase(c, false);
    const Outcome shortRoad = handleCase(c, true);
    ASSERT_EQ(whole.record.size(), shortRoad.record.size());
    for (size_t i = 0; i < whole.record.size(); ++i)
      EXPECT_EQ(whole.record[i], shortRoad.record[i]) << "record byte " << i;
    ASSERT_EQ(whole.figures.size(), shortRoad.figures.size());
    for (size_t i = 0; i < whole.figures.size(); ++i)
      EXPECT_EQ(std::memcmp(&whole.figures[i], &shortRoad.figures[i], sizeof(double)), 0)
          << "figure " << i << ": " << whole.figures[i] << " " << shortRoad.figures[i];
    EXPECT_EQ(whole.messages, shortRoad.messages);
    EXPECT_EQ(whole.currentTradeIsIt, shortRoad.currentTradeIsIt);
  }
}

TEST_F(ShortRoadTest, TheCasesMoveTheTrade) {
  // The comparison above means something only when the bar changed the
  // trade: a long inside its levels is valued at the close (and its
  // excursions at the extremes), a trailing long's stop moves up, a touched
  // stop closes the trade.
  TradeRecord* t = enterCase(kRoadCases[0], true);
  ASSERT_NE(t, nullptr);
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_FLOAT_EQ(t->Price, 1.1010f);
  EXPECT_NEAR(t->MFE, 0.0013, 1e-6);  // 1.1015 - 1.1000 - 0.0002
  EXPECT_NEAR(t->MAE, 0.0017, 1e-6);  // 1.1000 - 1.0985 + 0.0002
  EXPECT_NEAR(t->Profit, 2 * 1000 * 0.0008 - 0.12, 1e-3);

  t = enterCase(kRoadCases[7], true);
  ASSERT_NE(t, nullptr);
  const float stop = t->StopLevel;
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_GT(t->StopLevel, stop);

  t = enterCase(kRoadCases[3], true);
  ASSERT_NE(t, nullptr);
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_TRUE(t->Flags & kTradeStop);

  // A stop trailed by two pips or less moves without being noted (the stop
  // last noted stays); a larger move is noted.
  for (const int n : {7, 8, 9}) {
    SCOPED_TRACE(kRoadCases[n].what);
    t = enterCase(kRoadCases[n], true);
    ASSERT_NE(t, nullptr);
    const float stopBefore = t->StopLevel, notedBefore = t->BrokerStop;
    handleTrades(currentTickTime(), 0, kHandleBar);
    EXPECT_NE(t->StopLevel, stopBefore);
    if (n == 7)
      EXPECT_EQ(t->BrokerStop, t->StopLevel);
    else
      EXPECT_EQ(t->BrokerStop, notedBefore);
  }
}

// A `tick` function that widens the spread.
AssetRecord* tickAsset = nullptr;
void wideningTick() { tickAsset->Spread = 0.0010; }

TEST_F(ShortRoadTest, TheMarkRevaluesWhenSomethingRanAfterThePass) {
  // A `tick` between the pass and the mark widens the spread: the long's
  // value at the mark follows it, on both roads alike.
  double values[2];
  for (const bool shortRoad : {false, true}) {
    TradeRecord* t = enterCase(kRoadCases[0], shortRoad);
    ASSERT_NE(t, nullptr);
    tickAsset = eur;
    entryPoints.tick = reinterpret_cast<void*>(&wideningTick);
    handleTrades(currentTickTime(), 0, kHandleBar);
    const float beforeTick = t->Profit;
    tickCall(0);
    markToMarket();
    EXPECT_NE(t->Profit, beforeTick);
    EXPECT_NEAR(t->Profit, 2 * 1000 * (1.1010 - 1.1 - 0.0010) - 0.12, 1e-3);
    values[shortRoad] = g->WinValue - g->LossValue;
    entryPoints.tick = nullptr;
  }
  EXPECT_EQ(values[0], values[1]);
}

TEST_F(ShortRoadTest, TheMarkOfAnotherTimeRevalues) {
  // The pass valued the trade at the bar's time; a mark at a later time (the
  // bar's latest price moved on) values it again, with its rollover.
  TradeRecord* t = enterCase(kRoadCases[0], true);
  ASSERT_NE(t, nullptr);
  handleTrades(currentTickTime(), 0, kHandleBar);
  EXPECT_EQ(t->Roll, 0);
  times[7].tickOffset += 2;  // two days later
  markToMarket();
  EXPECT_NEAR(t->Roll, -0.04 * 2 * 2, 1e-6);
}

// A trade function that switches the diagnostics on.
int diagnosticsOnTmf(double, double, double, double, double, double, double, double) {
  g->OptionFlags |= kOptDiagnostics;
  return 0;
}

TEST_F(ShortRoadTest, ATradeThatGoesTheWholeWayOpensTheQuestionsOfTheRoadAgain) {
  // The first trade's function switches the diagnostics on in the pass: the
  // plain trade after it goes the whole way and is noted, on both roads
  // alike, as the whole way asks the diagnostics for every trade.
  Outcome outcomes[2];
  for (const bool shortRoad : {false, true}) {
    freshRun();
    setShortRoad(shortRoad);
    g->TradeMode = 2;
    setPendingTradeFunction(diagnosticsOnTmf, nullptr, 0);
    TradeRecord* first = enterWith(false, 1, 0, 0.0030, 0.0050, 0.0020);
    TradeRecord* plain = enterWith(false, 2, 0, 0.0030, 0.0050, 0.0020);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(first->Tmf, nullptr);
    ASSERT_EQ(plain->Tmf, nullptr);
    g->CurrentBar = 6;
    handleTrades(currentTickTime(), 0, kHandleBar);
    markToMarket();
    g->OptionFlags &= ~kOptDiagnostics;
    g->CurrentBar = 7;
    open[7] = 1.1000, high[7] = 1.1015, low[7] = 1.0985, close[7] = 1.1010;
    eur->Price = 1.1010;
    clearRecordedMessages();
    handleTrades(currentTickTime(), 0, kHandleBar);
    markToMarket();
    EXPECT_TRUE(g->OptionFlags & kOptDiagnostics);
    char note[32];
    std::snprintf(note, sizeof note, " %x %d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(plain)),
                  plain->Id);
    EXPECT_TRUE(printedPart(note)) << note;
    EXPECT_TRUE(printedPart(" - ok"));
    outcomes[shortRoad] = capture(plain);
    outcomes[shortRoad].messages.clear();  // they name the records' addresses
    g->OptionFlags &= ~kOptDiagnostics;
  }
  EXPECT_EQ(outcomes[0].record, outcomes[1].record);
  EXPECT_EQ(outcomes[0].figures, outcomes[1].figures);
}

// LifeTime of a trade resumed in live trading counts the bars of time since
// its entry: entered a second after the close of bar 5 with LifeTime 2 (an
// exit time of 3 bars, the bar in progress counted), of which the restarted
// program saw one (its first live bar, 6, came late and stood for two
// hours), it is due at the close of the second hour after bar 5, not a
// moment before. In a test, and for a trade entered in the session, the bars
// alone count.
TEST_F(EntryTest, AResumedTradesLifeTimeCountsTheBarsOfTimeSinceItsEntry) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  g->BarPeriod = 60;
  g->WeekendMode = 0;
  g->CurrentBar = 6;
  g->StartBar = 6;  // the first live bar
  const double second = 1.0 / 86400;
  const double due = kMonday + 7 * kHour;
  auto lifeTimeTrade = [&](int id) {
    TradeRecord* t = trade("EUR/USD", "", kTradeOpen, 0, id);
    t->EntryTime = kMonday + 5 * kHour + second;
    t->EntryBar = 5;
    t->ExitBars = 3;
    return t;
  };
  TradeRecord* simulated = lifeTimeTrade(76);
  EXPECT_EQ(checkExitTime(simulated, due + second, 0), 0);
  g->RunState = (g->RunState & ~kRunTest) | kRunTrade;
  useExecution(liveExecution());
  TradeRecord* t = lifeTimeTrade(77);
  EXPECT_EQ(checkExitTime(t, due - second, 0), 0);
  EXPECT_TRUE(broker.calls.empty());
  EXPECT_EQ(checkExitTime(t, due + second, 0), 1);
  EXPECT_EQ(std::count(broker.calls.begin(), broker.calls.end(), "sell 77 1 0"), 1);
  g->StartBar = 5;  // entered in the session: its bars alone count
  TradeRecord* session = lifeTimeTrade(78);
  EXPECT_EQ(checkExitTime(session, due + second, 0), 0);
  setBrokerHost(nullptr);
}

}  // namespace
}  // namespace engine
