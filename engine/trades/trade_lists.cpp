// The open list and the list of all trades, the engine's list iterator, the
// purge of ended trades and the resets of the lists between runs and cycles.
// Owns both lists and the iterator cursor; the records belong to the pool.
// GUI thread only.
#include "engine/trades/trade_lists.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_value.h"

namespace engine {

namespace {

// Booked trades taken off the open list by tidyOpenList (tradeLists.setAside)
// are kept in list order by the place of every trade appended to the list.
std::vector<TradeRecord*>& setAside = tradeLists.setAside;
std::unordered_map<const TradeRecord*, uint64_t> listPosition;
uint64_t lastListPosition = 0;
// Broker tickets of the run's trades that no record holds (noteTradeTicket).
std::unordered_set<int> notedTickets;

// The printer keeps the window's switch for the run: while it and OptionFlags
// say no diagnostics, the switch is not asked again.
bool diagnosticsOn() {
  if (!printerQuick.windowDiagnostics && !(g->OptionFlags & kOptDiagnostics)) return false;
  return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics);
}

// The position counters and pool marks of every asset.
void clearAssetPositions() {
  for (auto& entry : assetMap()) {
    AssetRecord& a = entry.second;
    a.NetPosition = a.PoolPosition = a.ClosedExternally = a.PhantomPosition = 0;
    a.VirtualPosition = a.PoolReserve = 0;
    a.AssetFlags &= ~(kAssetPoolCheck | kAssetNewPrice);
  }
}

bool byPosition(const TradeRecord* a, const TradeRecord* b) { return listPosition[a] < listPosition[b]; }

// The open list as it was before tidyOpenList took trades off it.
void putBackBookedTrades() {
  if (setAside.empty()) return;
  std::vector<TradeRecord*>& openList = tradeLists.open;
  std::vector<TradeRecord*> merged;
  merged.reserve(openList.size() + setAside.size());
  std::merge(setAside.begin(), setAside.end(), openList.begin(), openList.end(), std::back_inserter(merged),
             byPosition);
  openList.swap(merged);
  setAside.clear();
}

}  // namespace

void removeFromOpenList(TradeRecord* trade) {
  std::vector<TradeRecord*>& openList = tradeLists.open;
  auto it = std::find(openList.begin(), openList.end(), trade);
  if (it == openList.end()) return;
  openList.erase(it);
  listPosition.erase(trade);
  if (tradeLists.cursor != 0) --tradeLists.cursor;
}

void purgeOpenList() {
  if (g->StatusFlags & (kStatusInTick | kStatusInTradeLoop)) return;
  putBackBookedTrades();
  auto ended = [](TradeRecord* t) { return !(t->Flags & (kTradeOpen | kTradePending)); };
  std::vector<TradeRecord*>& openList = tradeLists.open;
  for (TradeRecord* t : openList) {
    if (!ended(t)) continue;
    if (!tradeHasExit(t)) t->Flags2 |= kTrade2Dropped;
    if (diagnosticsOn()) printMessage(kPrintDiagOnly, "\nRemoved: %i", t->Id);
  }
  auto firstEnded = std::stable_partition(openList.begin(), openList.end(), [&](TradeRecord* t) { return !ended(t); });
  for (auto it = firstEnded; it != openList.end(); ++it) listPosition.erase(*it);
  openList.erase(firstEnded, openList.end());
}

void appendToOpenList(TradeRecord* trade) {
  tradeLists.open.push_back(trade);
  listPosition[trade] = ++lastListPosition;
}

void emptyOpenList() {
  tradeLists.open.clear();
  setAside.clear();
  listPosition.clear();
}

void tidyOpenList() {
  if (g->StatusFlags & (kStatusInTick | kStatusInTradeLoop)) return;
  if (!setAside.empty() && diagnosticsOn()) return putBackBookedTrades();
  std::vector<TradeRecord*>& openList = tradeLists.open;
  auto booked = [](TradeRecord* t) { return !(t->Flags & (kTradeOpen | kTradePending)) && tradeHasExit(t); };
  // Most bars have no booked trade on the list: nothing to set aside.
  if (std::none_of(openList.begin(), openList.end(), booked)) return;
  if (diagnosticsOn() || g->AssetLoop || isTradeRun()) return;
  // Trades listed by other ways than appendToOpenList have no place to go back to.
  for (TradeRecord* t : openList)
    if (!listPosition.count(t)) return;
  auto firstBooked = std::stable_partition(openList.begin(), openList.end(), [&](TradeRecord* t) { return !booked(t); });
  const auto earlier = static_cast<std::ptrdiff_t>(setAside.size());
  setAside.insert(setAside.end(), firstBooked, openList.end());
  openList.erase(firstBooked, openList.end());
  std::inplace_merge(setAside.begin(), setAside.begin() + earlier, setAside.end(), byPosition);
}

void noteTradeTicket(int id) {
  if (id != 0) notedTickets.insert(id);
}

bool isTradeTicket(int id) {
  if (id == 0) return false;
  if (notedTickets.count(id)) return true;
  // A phantom trade's identifier is the program's own, no broker ticket.
  return std::any_of(tradeLists.all.begin(), tradeLists.all.end(),
                     [id](const TradeRecord* t) { return t->Id == id && !tradeIsPhantom(t); });
}

void clearTradeLists(int level) {
  forgetValuedPass();
  emptyOpenList();
  tradeLists.all.clear();
  notedTickets.clear();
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
