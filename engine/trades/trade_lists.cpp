// The open list and the list of all trades, the engine's list iterator, the
// purge of ended trades and the resets of the lists between runs and cycles.
// Owns both lists and the iterator cursor; the records belong to the pool.
// GUI thread only.
#include "engine/trades/trade_lists.h"

#include <algorithm>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/messages/message_printer.h"
#include "engine/run/global_state.h"
#include "engine/run/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_value.h"

namespace engine {

namespace {

bool diagnosticsOn() { return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics); }

// The position counters and pool marks of every asset.
void clearAssetPositions() {
  for (auto& entry : assetMap()) {
    AssetRecord& a = entry.second;
    a.NetPosition = a.PoolPosition = a.ClosedExternally = a.PhantomPosition = 0;
    a.VirtualPosition = a.PoolReserve = 0;
    a.AssetFlags &= ~(kAssetPoolCheck | kAssetNewPrice);
  }
}

}  // namespace

void removeFromOpenList(TradeRecord* trade) {
  std::vector<TradeRecord*>& openList = tradeLists.open;
  auto it = std::find(openList.begin(), openList.end(), trade);
  if (it == openList.end()) return;
  openList.erase(it);
  if (tradeLists.cursor != 0) --tradeLists.cursor;
}

void purgeOpenList() {
  if (g->StatusFlags & (kStatusInTick | kStatusInTradeLoop)) return;
  auto ended = [](TradeRecord* t) { return !(t->Flags & (kTradeOpen | kTradePending)); };
  std::vector<TradeRecord*>& openList = tradeLists.open;
  for (TradeRecord* t : openList) {
    if (!ended(t)) continue;
    if (!tradeHasExit(t)) t->Flags2 |= kTrade2Dropped;
    if (diagnosticsOn()) printMessage(kPrintDiagOnly, "\nRemoved: %i", t->Id);
  }
  openList.erase(std::remove_if(openList.begin(), openList.end(), ended), openList.end());
}

void clearTradeLists(int level) {
  forgetValuedPass();
  tradeLists.open.clear();
  tradeLists.all.clear();
  tradeLists.cursor = 0;
  dropTradeLoop();
  closeReuseWindow();
  resetSimTradeIds();
  clearAssetPositions();
  if (level >= 1) {
    resetComponentStatus(level);
    if (tradesHandedOut() > tradePoolSize() / (std::max(g->SampleCycles, 0) + 2))
      releaseTradePool();
  }
  if (level >= 2) releaseTradePool();
}

}  // namespace engine
