// The per-bar trade handler.
#include "engine/trades/trade_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/price_advance.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/market_hours.h"
#include "engine/core/script_time.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "engine/trades/execution.h"
#include "engine/trades/order_opening.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_functions.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"
#include "platform/numerics.h"

namespace engine {

namespace {

constexpr int kRemovedMode = kPrintWindowLog | kPrintAlert;
constexpr uint32_t kOptTradeLog = 0x10;  // OptionFlags: note every stop and target hit
constexpr int kExitMarket = 3;  // the weekend level of exits (kEntryMarket: entries)
constexpr int kMostRetryMinutes = 30;
constexpr int kMostCloseAttempts = 110;
constexpr uint32_t kWeekendHold = 3;  // WeekendMode: no exits while the market is closed
using platform::kMinutesPerDay;

// The diagnostics switch of the window, read once for a pass of the trade
// loop: it comes from the command line and does not change during a run. -1
// outside the loop, where every note asks diagnosticsMode itself.
int loopWindowSwitch = -1;

bool shortRoadOn = true;  // setShortRoad

// Keeps the switch for one pass of the loop and restores the outer value.
// The printer keeps the window's switch for the run (renewed at the start of
// every bar loop); while it and OptionFlags say no diagnostics, the switch is
// not asked again.
struct LoopSwitch {
  int outer = loopWindowSwitch;
  LoopSwitch() {
    const bool surelyOff = !printerQuick.windowDiagnostics && !(g->OptionFlags & kOptDiagnostics);
    loopWindowSwitch = !surelyOff && stateSources().diagnostics() ? 1 : 0;
  }
  ~LoopSwitch() { loopWindowSwitch = outer; }
};

// diagnosticsMode, with the window's switch kept for the loop.
bool diagnosticsOn() {
  if (loopWindowSwitch < 0) return diagnosticsMode();
  return loopWindowSwitch != 0 || (g->OptionFlags & kOptDiagnostics);
}

[[gnu::always_inline]] inline void diag(const char* format, auto... values) {
  if (diagnosticsOn()) printMessage(kPrintDiagOnly, format, values...);
}

std::string priceText(double value) { return analysisServices().formatPrice(value, 0); }

double barPrice(const double* array, const AssetRecord* a) {
  const int n = g->CurrentBar;
  if (!array || n < 0 || n >= g->MaxBars) return a->Price;
  return array[n];
}

// The current component, kept around each trade of the loop.
struct SavedSelection {
  AssetRecord* asset;
  ComponentStatus* longStatus;
  ComponentStatus* shortStatus;
  void restore() const {
    g->CurrentAsset = asset;
    g->LongStatus = longStatus;
    g->ShortStatus = shortStatus;
  }
};

// Step 3 of updatePendingEntries: a pending entry past its life is dropped.
bool expirePendingEntry(TradeRecord* t, double time) {
  const AssetRecord* a = tradeAsset(t);
  if (!(t->Flags & kTradePending) || t->EntryTime != 0) return false;
  if (isMarketClosed(time, 0, a, kEntryMarket)) return false;
  if (!(t->EntryBar + t->EntryBars < g->CurrentBar)) return false;
  if (t->EntryLimit == 0) {
    const double minutes = (barTimeOf(g->CurrentBar) - barTimeOf(t->EntryBar)) * kMinutesPerDay;
    printMessage(kPrintLogLastCycle, "\n%s Order expired after %s", strtr(t),
                 analysisServices().formatDuration(static_cast<int>(std::lround(minutes))));
  } else {
    printMessage(kPrintLogLastCycle, "\n%s Missed entry %s after %i bar%s", strtr(t),
                 priceText(t->EntryLimit).c_str(), t->EntryBars, t->EntryBars >= 2 ? "s" : "");
  }
  t->Flags = (t->Flags & (kTradePhantom | kTradeShort)) | kTradeRemoved;
  t->ExitBar = g->CurrentBar;
  g->ActiveTradeCount -= 1;
  if (t->Component) t->Component->PendingCount -= 1;
  removeFromOpenList(t);
  return true;
}

// One step of updatePendingEntries: fill, then exits. True ends the trade's
// work for this pass.
bool handleStep(TradeRecord* t, double close, double open, double high, double low, double time) {
  const AssetRecord* a = tradeAsset(t);
  const bool filling = (t->Flags & (kTradePending | kTradeNotFilled)) != 0;
  const bool weekendHold = (g->WeekendMode & kWeekendHold) == kWeekendHold;
  // The market hours matter only to an entry that waits for its fill and to
  // the weekend hold; an open trade without the hold does not ask for them.
  const bool marketOpen = !(filling || weekendHold) || !isMarketClosed(time, 0, a, kEntryMarket);
  if (filling && marketOpen && checkEntryHit(t, time, open, high, low)) {
    openTrade(t, t->EntryPrice, time);
    diag("\nOpened");
  }
  if (!marketOpen && weekendHold) return false;
  return checkTradeExits(t, close, open, high, low, time, 0) == 1;
}

// The tick walk of one trade over the current bar's stored records.
void walkTicks(TradeRecord* t, AssetRecord* a) {
  const int n = g->CurrentBar;
  const uint8_t* record = a->BarTickArray[n];
  const uint8_t* end = n + 1 < g->MaxBars && a->BarTickArray[n + 1] ? a->BarTickArray[n + 1]
                                                                     : a->HistoryEnd;
  const int stride = std::max(g->HistoryStride, 1);
  saveBarPrices(a);
  for (; record && record < end && record < a->HistoryEnd; record += stride) {
    if (runStopped() || !(t->Flags & (kTradeOpen | kTradePending))) break;
    double tickTime;
    std::memcpy(&tickTime, record, sizeof tickTime);
    if (t->EntryLimit == 0 && (t->Flags & kTradePending) && tickTime < t->EntryTime) continue;
    const RecordPrices p = recordPrices(record);
    if (handleStep(t, p.close, p.open, p.high, p.low, tickTime)) break;
  }
  restoreBarPrices(a);
}

}  // namespace

void retryFailedLiveExit(TradeRecord* t, double time) {
  const double n = std::min(t->CloseAttempts, static_cast<double>(kMostRetryMinutes));
  const double minutes = (time - t->LastCloseTime) * kMinutesPerDay;
  if (n <= std::floor(minutes)) {
    closeTrade(t, t->Price, time, 0, 0, 0);
    t->LastCloseTime = time;
    t->CloseAttempts += 1;
  }
  if (t->CloseAttempts > kMostCloseAttempts) {
    closeTrade(t, t->Price, time, 0, kTradeCancelled, 0);
    printMessage(kRemovedMode, "\n%s removed from trade list", strtr(t));
    const AssetRecord* a = tradeAsset(t);
    char id[32];
    std::snprintf(id, sizeof id, " ID %d", t->Id);
    reportOrphanedTrade(t->Lots, a ? a->OrderSymbol : "", id);
  } else {
    diag(" close command %i", static_cast<int>(t->CloseAttempts));
  }
}

namespace {

// Steps 5 to 10 of the handler for an open trade.
void handleOpenTrade(TradeRecord* t, double time, int closedFlag, uint32_t mode) {
  AssetRecord* a = tradeAsset(t);
  if (t->Flags & kTradeBrokerClosed) {
    diag(" closed externally");
    closeTrade(t, t->Price, time, closedFlag, kTradeClosed, 0);
    return;
  }
  if (execution().retryFailedExit(t, time)) return;
  if ((t->Flags & (kTradeExitRequested | kTradeExitByTmf)) &&
      !isMarketClosed(time, closedFlag, a, kExitMarket)) {
    diag(" sold in next bar");
    closeTrade(t, a ? barPrice(a->OpenArray, a) : t->Price, time, closedFlag, 0, 0);
    return;
  }
  if (checkExitTime(t, time, closedFlag)) return;
  if (!isTradeRun() && a && g->CurrentBar >= a->EndPriceBar) {
    if (g->ModeFlags & kModeKeepOpen) {
      t->Flags = (t->Flags & ~(kTradeOpen | kTradePending)) | kTradeExitFailed;
      removeFromOpenList(t);
    } else {
      closeTrade(t, tradeCurrentPrice(t), time, closedFlag, 0, 0);
    }
    diag(" - no more prices");
    return;
  }
  updatePendingEntries(t, time, mode);
  if (t->Flags & kTradeOpen) checkExitTime(t, time, closedFlag);
}

// The hourly save of the trade status file while trading.
[[gnu::always_inline]] inline void hourlySave(double time, int closedFlag) {
  const auto keyOf = [](double t, int closed) {
    return closed == 0 ? platform::floorToInt(t * 24) : -platform::floorToInt(t);
  };
  if (isTradeRun() && !isLookBack()) {
    const int last = lastHourCall.made ? keyOf(lastHourCall.time, lastHourCall.closedFlag) : INT32_MIN;
    if (keyOf(time, closedFlag) != last) brokerHost().saveTradeStatus();
  }
  lastHourCall = LastHourCall{time, closedFlag, true};
}

void noteHit(const char* what, double level, double time, double open, double high, double low,
             double close) {
  if (!(g->OptionFlags & kOptTradeLog)) return;
  printMessage(kPrintLogLastCycle, "\n%s %.4f hit at %s %.4f/%.4f\\%.4f/%.4f", what, level,
               strdate("%H:%M:%S", time), open, high, low, close);
}

// Step 6: stop before target. 1 after a hit.
int checkLevels(TradeRecord* t, double close, double open, double high, double low, double time,
                int closedFlag) {
  const bool isLong = tradeIsLong(t);
  const double stop = t->StopLevel, target = t->TakeProfit;
  const bool range = isLong ? low < high : high > low;
  if (stop > 0 && (isLong ? low <= stop : high >= stop)) {
    double price = stop;
    if (g->FillMode != 0) price = range ? (isLong ? std::min(stop, open) : std::max(stop, open)) : close;
    noteHit("Stop", stop, time, open, high, low, close);
    closeTrade(t, price, time, closedFlag, kTradeStop, 0);
    return 1;
  }
  if (target > 0 && (isLong ? high >= target : low <= target)) {
    const double price = low < high ? target : close;
    noteHit("TP", target, time, open, high, low, close);
    closeTrade(t, price, time, closedFlag, kTradeTarget, 0);
    return 1;
  }
  return 0;
}

// Step 7: the stop follows the price once it passed the trail level; it
// never moves against the trade. The new level alone: trailStop below notes
// and reports it.
[[gnu::always_inline]] inline bool trailStopLevel(TradeRecord* t, double high, double low) {
  const bool isLong = tradeIsLong(t);
  const AssetRecord* a = tradeAsset(t);
  const double spread = a ? a->Spread : 0;
  const double entry = t->EntryPrice, stop = t->StopLevel, level = t->TrailLevel;
  if (!(stop > 0) || t->TrailDistance == 0) return false;
  if (isLong ? !(high > level) : !(low < level)) return false;
  const double extreme = isLong ? high : low;
  const bool secured = isLong ? stop >= entry + spread : stop <= entry - spread;
  const double f = secured ? 1 : t->TrailFactor;
  double c = (level - entry) * f + f * (extreme - level) * t->TrailSlope + entry + t->StopDistance -
             (isLong ? std::max(0.0f, t->TrailDistance) : std::min(0.0f, t->TrailDistance));
  if (t->TrailStep > 0 && t->TrailStepBar != g->CurrentBar) {
    const double stepped = stop + (extreme - stop) * t->TrailStep * f;
    c = isLong ? std::max(c, stepped) : std::min(c, stepped);
    t->TrailStepBar = g->CurrentBar;
  }
  if (t->TrailLock > 0) {
    const double move = extreme - entry;
    const bool ahead = isLong ? extreme >= entry : extreme <= entry;
    const double locked = entry + (ahead ? move * t->TrailLock : move / t->TrailLock);
    c = isLong ? std::max(c, locked) : std::min(c, locked);
  }
  if (isLong)
    t->StopLevel = static_cast<float>(std::max(stop, std::min(c, low)));
  else
    t->StopLevel = static_cast<float>(std::min(stop, std::max(c, high)));
  return true;
}

void trailStop(TradeRecord* t, double high, double low, double time) {
  if (!trailStopLevel(t, high, low)) return;
  diag(" stop");
  trailTrade(t, time);
}

// What the short road asks once a pass: whether it is open at all, and the
// bar and settings that every trade of the pass shares.
struct RoadPass {
  bool open;                     // a simulated bar, no diagnostics, weekend hold or binary payout
  bool marginChecked;            // the margin check of trades with leverage above 1
  bool delayedFill;              // kFillDelayed: the market price is the asset's price
  bool barInRange;               // the bar arrays hold the current bar
  int bar;
  const BarTimeRecord* barRecord;  // of assetTickIsCurrent
};

[[gnu::always_inline]] inline RoadPass roadPass(uint32_t mode) {
  RoadPass p{};
  p.open = shortRoadOn && (mode & (kHandleLive | kHandleTickWalk | kHandleNewTicks)) == 0 && !isTradeRun() &&
           (g->WeekendMode & kWeekendHold) != kWeekendHold && !diagnosticsOn() &&
           !testFlag(static_cast<int>(kModeBinary));
  if (!p.open) return p;
  p.marginChecked = !isTrainRun() && g->Capital != 0;
  p.delayedFill = (g->FillMode & kFillDelayed) != 0;
  p.bar = g->CurrentBar;
  p.barInRange = p.bar >= 0 && p.bar < g->MaxBars;
  p.barRecord = currentBarRecord();
  return p;
}

// tradeMarketPrice of a trade that is no option, in a simulation.
inline double marketPrice(AssetRecord* a, const RoadPass& p) {
  if (p.delayedFill) return a->Price;
  if (p.barRecord) {
    if (a->TickTime > 0 && a->TickTime >= p.barRecord->time) return a->Price;
    if (a->BarTickArray && tickOfBarMadeCurrent(a, p.barRecord)) return a->Price;
  }
  return a->CloseArray && p.barInRange ? a->CloseArray[p.bar] : a->Price;
}

// A stop that the short road moved far enough to print or send: trailed with
// the trade's component selected, as on the whole way. Most bars move no
// stop that far.
void noteTrailedStop(TradeRecord* t, double time) {
  const SavedSelection saved{g->CurrentAsset, g->LongStatus, g->ShortStatus};
  selectComponent(t->Component);
  trailTrade(t, time);
  saved.restore();
}

// The short road of a plain open trade in a simulated bar. It compares the
// bar's high and low with the trade's stop and take-profit; when neither is
// touched it values the trade over the bar (excursions at low and high;
// price, rollover and profit at the close) and trails the stop when the price
// passed the trail level, leaving the record, the run and the messages as the
// whole way through handleOpenTrade does. False, with nothing changed, for a
// trade that must go the whole way: a stop or take-profit touched, an exit
// due or requested, a trade function, a pending or unfilled entry, the margin
// check, a trade not valued from its price alone (valuedFromPrice), or a
// trade whose component has no partner yet (the whole way links one); the
// pass's own conditions (p.open) close it for every trade.
bool shortRoad(TradeRecord* t, AssetRecord* a, double time, const RoadPass& p) {
  constexpr uint32_t kWholeWay = kTradePending | kTradeNotFilled | kTradeBrokerClosed | kTradeExitRequested |
                                 kTradeExitByTmf | kTradeExitFailed | kTradeCancelled | kTradeDetrended;
  if ((t->Flags & (kWholeWay | kTradeOpen)) != kTradeOpen || t->Tmf || !a) return false;
  if (!t->Component->Partner || (t->ContractKind & kContractOption) || t->FixedResult != 0) return false;
  if (p.marginChecked && a->Leverage > 1) return false;
  const int bar = p.bar;
  if (bar >= a->EndPriceBar || (t->ExitBars > 0 && t->EntryBar + t->ExitBars <= bar)) return false;
  if (t->ExitTime > 0 && t->ExitTime <= time) return false;
  if ((t->TrailLevel > 0 && t->TrailDistance == 0) || (t->StopLevel > 0 && t->StopDistance == 0))
    return false;
  const double high = a->HighArray && p.barInRange ? a->HighArray[bar] : a->Price;
  const double low = a->LowArray && p.barInRange ? a->LowArray[bar] : a->Price;
  const bool isLong = !(t->Flags & kTradeShort);
  const double stop = t->StopLevel, target = t->TakeProfit, level = t->TrailLevel;
  if (stop > 0 && (isLong ? low <= stop : high >= stop)) return false;
  if (target > 0 && (isLong ? high >= target : low <= target)) return false;
  const bool trails = stop > 0 && t->TrailDistance != 0 && (isLong ? high > level : low < level);
  const double close = marketPrice(a, p);
  if (!(low > 0 && high > 0 && close > 0)) return false;  // the whole way reports the bad price

  g->CurrentTrade = t;
  valueOverBar(t, a, low, high, close, time);
  if (trails && trailStopLevel(t, high, low) && trailMoveDue(t)) noteTrailedStop(t, time);
  // What the whole way's call of the (absent) trade function leaves.
  const uint32_t marks = t->Flags & (kTradeTmfMark8 | kTradeTmfMark16);
  if (marks != kTradeTmfMark16 && !((marks & kTradeTmfMark8) && t->ExitBar == bar)) t->Flags &= ~kTradeTmfEvent;
  t->Flags2 &= ~kTrade2InTmf;
  return true;
}

}  // namespace

void setShortRoad(bool on) { shortRoadOn = on; }

namespace {

// The whole way of one trade of the pass: the handler's steps with the
// trade's component selected, and the selection restored.
void handleTradeWholeWay(TradeRecord* t, double time, int closedFlag, uint32_t mode) {
  const SavedSelection saved{g->CurrentAsset, g->LongStatus, g->ShortStatus};
  g->CurrentTrade = t;
  if (t->Component) selectComponent(t->Component);
  if (!(t->Flags & kTradeOpen)) {
    updatePendingEntries(t, time, mode);
    if (t->Flags & kTradeOpen) checkExitTime(t, time, closedFlag);
  } else {
    handleOpenTrade(t, time, closedFlag, mode);
  }
  saved.restore();
}

// The pass's diagnostics lines.
void diagPassStart() { diag("\nHandle:"); }
void diagPassEnd() { diag(" - ok"); }
void diagPassTrade(const TradeRecord* t) {
  diag(" %x %d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(t)), t->Id);
}

// The pass over the open list of handleTrades, when it holds a trade or a
// trade is counted open. Written into handleTrades (a call and a return less
// on every bar with trades); the short road, the whole way and the
// diagnostics are calls out of it.
[[gnu::always_inline]] inline void handleListedTrades(double time, int closedFlag, uint32_t mode, bool anyOpen) {
  const LoopSwitch diagnostics;
  // A pass over a simulated bar takes the short road for plain open trades;
  // while it is open the diagnostics are off. A trade that goes the whole way
  // may run its function, which may change what the road asks: it is asked
  // again after such a trade.
  RoadPass road = roadPass(mode);
  if (anyOpen && !road.open) diagPassStart();
  g->StatusFlags |= kStatusInTradeLoop;
  bool allShort = road.open;  // every open trade valued on the short road
  for (TradeRecord* t = nextTrade(0); t; t = nextTrade(1)) {
    if (!road.open) diagPassTrade(t);
    AssetRecord* a = tradeAsset(t);
    if ((mode & kHandleNewTicks) && !(a && (a->AssetFlags & kAssetNewPrice))) continue;
    if (!(t->Flags & (kTradeOpen | kTradePending))) continue;
    if (road.open && shortRoad(t, a, time, road)) {
      if (stopRequested()) break;
      continue;
    }
    allShort = false;
    handleTradeWholeWay(t, time, closedFlag, mode);
    if (stopRequested()) break;
    road = roadPass(mode);
  }
  g->StatusFlags &= ~kStatusInTradeLoop;
  if (allShort && !stopRequested())
    noteValuedPass(time);
  else
    forgetValuedPass();
  hourlySave(time, closedFlag);
  if (anyOpen && !road.open) diagPassEnd();
}

}  // namespace

// The pass over the open list written in: a bar without trades (most bars
// of most runs) leaves early, a bar with trades returns once instead of twice.
void handleTrades(double time, int closedFlag, uint32_t mode) {
  if (runStopped()) {
    forgetValuedPass();
    return;
  }
  if (!openListIdle() && openListUntidy()) tidyOpenList();
  const bool anyOpen = g->ActiveTradeCount > 0 || g->PhantomCount > 0;
  if (!anyOpen && openTrades().empty()) {  // nothing to handle, nothing to note
    forgetValuedPass();
    nextTrade(0);  // the loop's cursor starts again, as the loop would leave it
    g->StatusFlags &= ~kStatusInTradeLoop;
    hourlySave(time, closedFlag);
    return;
  }
  handleListedTrades(time, closedFlag, mode, anyOpen);
}

void updatePendingEntries(TradeRecord* t, double time, uint32_t mode) {
  AssetRecord* a = tradeAsset(t);
  if (!a) return;
  if (expirePendingEntry(t, time)) return;
  if ((mode & kHandleTickWalk) && a->BarTickArray && g->CurrentBar >= 0 && g->CurrentBar < g->MaxBars) {
    walkTicks(t, a);
  } else if (mode & kHandleLive) {
    handleStep(t, a->Price, a->Price, a->Price, a->Price, time);
    diag(" tick");
  } else {
    const bool waits = t->EntryLimit == 0 && (t->Flags & kTradePending) &&
                       t->EntryTime > currentTickTime();
    if (!waits)
      handleStep(t, tradeCurrentPrice(t), barPrice(a->OpenArray, a), barPrice(a->HighArray, a),
                 barPrice(a->LowArray, a), time);
  }
  t->Flags2 &= ~kTrade2InTmf;
}

int checkTradeExits(TradeRecord* t, double close, double open, double high, double low,
                    double time, int closedFlag) {
  if (t->Flags & kTradeOpen) {
    if (execution().marginCall(t, high, low, time, closedFlag)) return 1;
    updateTradeValue(t, close, kValueNormal, time);
    if (!(t->Flags & kTradeOpen)) return 1;  // the broker's answer left it to the user
    if (t->ExitTime > 0 && t->ExitTime <= time) {
      const AssetRecord* a = tradeAsset(t);
      closeTrade(t, close, time, closedFlag, a && a->ExitLimit != 0 ? 0 : kTradeExpired, 0);
      return 1;
    }
    if (execution().checkOrders(t, time)) diag(" limits");
    if (t->TrailLevel > 0 && t->TrailDistance == 0)
      t->TrailDistance = static_cast<float>(t->TrailLevel - close);
    if (t->StopLevel > 0 && t->StopDistance == 0)
      t->StopDistance = static_cast<float>(t->StopLevel - close);
    if (checkLevels(t, close, open, high, low, time, closedFlag)) return 1;
    trailStop(t, high, low, time);
  }
  const bool mark8 = (t->Flags & kTradeTmfMark8) != 0;
  const bool mark16 = (t->Flags & kTradeTmfMark16) != 0;
  if ((!mark16 || mark8) && !(mark8 && t->ExitBar == g->CurrentBar)) {
    t->Flags &= ~kTradeTmfEvent;
    const int r = runTradeFunction(t, 0);
    if (r & (kTmfExit | kTmfEnter)) return r & kTmfExit;
  }
  return 0;
}

int checkExitTime(TradeRecord* t, double time, int closedFlag) {
  const AssetRecord* a = tradeAsset(t);
  if (!a || t->ExitBars <= 0) return 0;
  if (t->EntryBar + t->ExitBars > g->CurrentBar && !execution().livedBarsOfTime(t, time, t->ExitBars)) return 0;
  if (isMarketClosed(time, closedFlag, a, kEntryMarket)) return 0;
  diag(" exit time");
  closeTrade(t, barPrice(a->OpenArray, a), time, closedFlag, kTradeTime, 0);
  return 1;
}

void fillDelayedOrders(double time) {
  purgeOpenList();
  if (runStopped()) return;
  g->StatusFlags |= kStatusInTradeLoop;
  const size_t n = openTrades().size();
  for (size_t i = 0; i < n && i < openTrades().size(); ++i) {
    TradeRecord* t = openTrades()[i];
    AssetRecord* a = tradeAsset(t);
    if (!a || !(a->AssetFlags & kAssetNewPrice)) continue;
    if ((t->Flags & kTradePending) && time >= t->EntryTime)
      openTrade(t, a->Price, t->EntryTime);
    else if ((t->Flags & kTradeExitRequested) && (t->Flags & kTradeOpen) && time >= t->ExitTime)
      closeTrade(t, a->Price, t->ExitTime, 0, 0, 0);
  }
  g->StatusFlags &= ~kStatusInTradeLoop;
}

}  // namespace engine
