// The open trades of a component after a refused entry, and virtual hedging:
// the pool trades that carry the net of an asset's virtual trades at the
// broker. Changes the asset's pool position and reserve; enters and closes
// pool trades through the entry and exit code. GUI thread only.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_entry.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"

namespace engine {

namespace {


// The real open trades of the asset on one side, in list order.
std::vector<TradeRecord*> poolSide(const AssetRecord* a, bool shortSide) {
  // The pointers are copied out, so the caller can close trades while walking the result without
  // its loop depending on the open list.
  std::vector<TradeRecord*> side;
  for (TradeRecord* t : openTrades())
    if ((t->Flags & kTradeOpen) && !tradeIsPhantom(t) && tradeAsset(t) == a &&
        tradeIsLong(t) != shortSide)
      side.push_back(t);
  return side;
}

}  // namespace

// When withinLimits refuses an entry under a positive side limit, the trades already open in the
// component take over its stop, target and lifetime.
void adjustOpenTrades(ComponentStatus* c, double price, double stop, double takeProfit) {
  if (!c) return;
  const size_t n = openTrades().size();
  for (size_t i = 0; i < n && i < openTrades().size(); ++i) {
    TradeRecord* t = openTrades()[i];
    if (t->Component != c || !(t->Flags & kTradeOpen) || tradeIsOption(t) || tradeIsPool(t)) continue;
    if (t->Flags & (kTradeStop | kTradeTarget)) continue;
    const bool isLong = tradeIsLong(t);
    if (stop > 0) {
      // A value below half the price is a distance, anything else a level: at price 1.20 a long
      // stop of 0.01 gives 1.19, while 1.19 is taken as it is. The stop moves only toward the
      // price; a short's StopLevel of 0 means no stop yet and must not win the minimum.
      const double level = stop < price / 2 ? (isLong ? price - stop : price + stop) : stop;
      if (isLong)
        t->StopLevel = static_cast<float>(std::max<double>(t->StopLevel, level));
      else
        t->StopLevel = static_cast<float>(t->StopLevel > 0 ? std::min<double>(t->StopLevel, level) : level);
    }
    if (takeProfit > 0) {
      const double level =
          takeProfit < price / 2 ? (isLong ? price + takeProfit : price - takeProfit) : takeProfit;
      t->TakeProfit = static_cast<float>(level);
    }
    // Counted from the entry bar so that the trade lives as long as a fresh entry would: entered
    // at bar 100, now bar 110 with LifeTime 5 gives 16, ending at bar 116.
    if (g->LifeTime) t->ExitBars = g->CurrentBar - t->EntryBar + 1 + g->LifeTime;
  }
}

void updatePoolTrades(TradeRecord* trade, AssetRecord* a, double price, double time) {
  if (isTrainRun() || isLookBack()) return;
  if (trade) {
    const bool deferred = (g->DataFlags & kDataInRun) && (g->TradeMode & kTradeModePartialClose) &&
                          !(trade->Flags & (kTradeClosed | kTradeCancelled));
    if (deferred) return;  // the end of the bar brings the pool in line
    a = tradeAsset(trade);
  }
  if (!a) return;
  // Signed lots still to be traded, positive for buying: virtual 3 against pool -2 gives 5.
  int d = a->VirtualPosition - a->PoolPosition;
  if (d == 0) return;
  // A reserve of the same sign is used up first: with d = 5, a reserve of 8 shrinks to 3 and ends
  // the call, a reserve of 2 leaves d = 3.
  if (a->PoolReserve != 0 && signOf(a->PoolReserve) == signOf(d)) {
    if (std::abs(a->PoolReserve) >= std::abs(d)) {
      a->PoolReserve -= d;
      return;
    }
    d -= a->PoolReserve;
    a->PoolReserve = 0;
  }
  const bool reduceShort = d > 0;  // more long is needed
  int need = std::abs(d);
  const uint32_t reason = kTradePool | (trade ? trade->Flags & kTradeClosed : 0);
  const bool partly = (g->TradeMode & kTradeModePartialClose) != 0;
  std::vector<TradeRecord*> side = poolSide(a, reduceShort);
  if (partly) {
    for (TradeRecord* t : side)
      if (t->Lots == need) {
        closeTrade(t, price, time, 0, reason, 0);
        return;
      }
  }
  // Whole closes that fit: with 5 needed and trades of 3, 4 and 2 lots, the 3 and the 2 are closed
  // and the 4 is passed over.
  for (TradeRecord* t : side) {
    if (need < 1) break;
    if (!(t->Flags & kTradeOpen) || t->Lots > need) continue;
    need -= t->Lots;
    closeTrade(t, price, time, 0, reason, 0);
  }
  for (TradeRecord* t : side) {
    if (need < 1) break;
    if (!(t->Flags & kTradeOpen)) continue;
    if (partly) {
      closeTrade(t, price, time, 0, reason, need);
      return;
    }
    need -= t->Lots;
    closeTrade(t, price, time, 0, reason, 0);
  }
  if (need < 1 || (trade && (trade->Flags & kTradeClosed)) || g->Lots == 0) return;
  // The cap belongs here because parametersValid lets pool entries through without testing
  // MaxLots.
  const int lots = std::min(need, a->MaxLots);
  const char* algo = trade && trade->Component ? trade->Component->AlgoName
                     : (g->AlgoName && *g->AlgoName) ? "NET"
                                                     : "";
  // enterTrade takes its asset from g->CurrentAsset, so the pool's asset is put there for the call
  // and the script's own restored afterwards.
  AssetRecord* current = g->CurrentAsset;
  g->CurrentAsset = a;
  const uint32_t type = kTradePool | (reduceShort ? kEnterLong : kEnterShort);
  TradeRecord* pool = enterTrade(type, algo, lots, time);
  g->CurrentAsset = current;
  if (pool && (pool->Flags & (kTradeOpen | kTradePending)))
    a->PoolPosition += reduceShort ? pool->Lots : -pool->Lots;
}

}  // namespace engine
