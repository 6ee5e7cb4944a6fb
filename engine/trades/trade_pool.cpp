// The trade pool: one block of capacity x 276 bytes per run, from which every
// trade record is handed out. Owns the block, its capacity, the handed-out
// count and the reuse window of dropped slots. Records are never moved or
// freed one by one; the whole block is released by the list resets.
// GUI thread only.
#include <algorithm>
#include <cstring>

#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"

namespace engine {

namespace {

TradeRecord* pool = nullptr;
int capacity = 0;
int handedOut = 0;
// Slots below this index were handed out before the lists were last emptied;
// they are no longer listed, so they are not handed out again.
int reuseFloor = 0;

// What `CurrentTrade` points to when its record went with the pool.
TradeRecord standInTrade;

// without an exit; null when there is none.
TradeRecord* droppedSlot() {
  for (int i = std::max(handedOut - kTradeReuseWindow, reuseFloor); i < handedOut; ++i)
    if (pool[i].Flags2 & kTrade2Dropped) return &pool[i];
  return nullptr;
}

}  // namespace

int tradePoolCapacity() {
  int64_t n = 1;
  if (g->TradeMode >= 2) n = 2;
  if ((g->TradeMode & kTradeModeVirtualHedging) && !isTrainRun() && g->Lots >= 0) n = 3;
  if (isTrainRun() || testFlag(static_cast<int>(kModeKeepTrades)))
    n *= std::max(g->SampleCycles, 1);
  n *= std::max(g->AssetCount, 1);
  if (g->SeriesFactor > 1) n = g->SeriesFactor;
  const int64_t records = (static_cast<int64_t>(std::max(g->NumBars, 0)) + 1) * n + 1000;
  return static_cast<int>(std::min<int64_t>(records, kMaxTradePool));
}

TradeRecord* newTradeRecord() {
  if (!pool) {
    const int n = tradePoolCapacity();
    pool = static_cast<TradeRecord*>(
        allocMemory(static_cast<uint64_t>(n) * sizeof(TradeRecord), "TRD"));
    if (!pool) return nullptr;
    capacity = n;
    handedOut = 0;
    reuseFloor = 0;
  }
  if (handedOut >= capacity) {
    printMessage(kPrintWindowLog, "\nError 049: Too many trades per bar (%i at bar %i)", capacity,
                 g->CurrentBar);
    return nullptr;
  }
  TradeRecord* slot = droppedSlot();
  if (!slot) {
    slot = &pool[handedOut++];
    allTrades().push_back(slot);
  }
  std::memset(slot, 0, sizeof *slot);
  return slot;
}

int tradesHandedOut() { return handedOut; }

int tradePoolSize() { return capacity; }

void releaseTradePool() {
  if (!pool) return;
  if (g->CurrentTrade >= pool && g->CurrentTrade < pool + capacity) {
    std::memset(&standInTrade, 0, sizeof standInTrade);
    g->CurrentTrade = &standInTrade;
  }
  freeMemory(pool);
  pool = nullptr;
  capacity = 0;
  handedOut = 0;
  reuseFloor = 0;
}

void closeReuseWindow() { reuseFloor = handedOut; }

}  // namespace engine
