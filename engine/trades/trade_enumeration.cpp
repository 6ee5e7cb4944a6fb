// The script's trade loops: `forTrade` walks the open list or the list of all
// trades with filters, making each trade current; `results` sums over the
// most recent trades through it. Owns the loop cursor and what was current
// when the loop started. A loop that a script leaves early must be ended with
// kLoopEnd; until then a new loop is refused. GUI thread only.
#include <cmath>
#include <cstring>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"

namespace engine {

namespace {

struct TradeLoop {
  bool running = false;
  size_t cursor = 0;
  AssetRecord* savedAsset = nullptr;
  TradeRecord* savedTrade = nullptr;
  int savedLoopFlag = 0;
  // The component filter of kLoopComponent, taken at loop start.
  AssetRecord* asset = nullptr;
  char algo[kComponentNameLength + 1] = "";
};

TradeLoop loop;


void endLoop() {
  g->CurrentAsset = loop.savedAsset;
  g->CurrentTrade = loop.savedTrade;
  g->AssetLoop = loop.savedLoopFlag;
  loop.running = false;
  loop.cursor = 0;
}

void startLoop(int mode) {
  if (!(mode & kLoopAllTrades)) purgeOpenList();
  loop.running = true;
  loop.cursor = 0;
  loop.savedAsset = g->CurrentAsset;
  loop.savedTrade = g->CurrentTrade;
  loop.savedLoopFlag = g->AssetLoop;
  g->AssetLoop = 1;
  loop.asset = g->CurrentAsset;
  std::strncpy(loop.algo, currentAlgoBase(), kComponentNameLength);
  loop.algo[kComponentNameLength] = '\0';
}

bool passes(const TradeRecord* t, int mode) {
  if (!(mode & (kLoopAllTrades | kLoopNewestFirst)) && !(t->Flags & (kTradeOpen | kTradePending)))
    return false;
  if ((mode & kLoopClosed) && !tradeHasExit(t)) return false;
  if (mode & kLoopComponent) {
    const ComponentStatus* c = t->Component;
    if (tradeIsPool(t) || !c || c->Asset != loop.asset) return false;
    if (loop.algo[0] && std::strncmp(c->AlgoName, loop.algo, kComponentNameLength) != 0)
      return false;
  }
  return true;
}

}  // namespace

TradeRecord* tradeAtCursor(int mode) {
  const std::vector<TradeRecord*>& list =
      (mode & (kLoopNewestFirst | kLoopAllTrades)) ? allTrades() : openTrades();
  if (loop.cursor >= list.size()) return nullptr;
  if (mode & kLoopNewestFirst) return list[list.size() - 1 - loop.cursor];
  return list[loop.cursor];
}

int forTrade(int mode) {
  if (mode & kLoopEnd) {
    if (loop.running) endLoop();
    return 0;
  }
  if (!(mode & kLoopNext)) {
    if (loop.running) {
      printMessage(kPrintWindowLog, "\nWarning 048: trade loop recursion");
      return 0;
    }
    startLoop(mode);
  } else if (!loop.running) {
    return 0;
  }
  while (TradeRecord* t = tradeAtCursor(mode)) {
    ++loop.cursor;
    if (!passes(t, mode)) continue;
    g->CurrentTrade = t;
    if (t->Component && t->Component->Asset) g->CurrentAsset = t->Component->Asset;
    return 1;
  }
  endLoop();
  return 0;
}

void dropTradeLoop() {
  if (loop.running) g->AssetLoop = loop.savedLoopFlag;
  loop = TradeLoop{};
}

double results(int mode, int n) {
  if (n <= 0) return 0;
  const int loopMode =
      kLoopNewestFirst | ((mode & 16) ? kLoopClosed : 0) | ((mode & 32) ? kLoopComponent : 0);
  const bool losing = (mode & 4) != 0;
  double sum = 0;
  int counted = 0;
  for (int on = forTrade(loopMode); on; on = forTrade(loopMode | kLoopNext)) {
    const TradeRecord* t = g->CurrentTrade;
    if ((t->Flags & kTradePending) || tradeIsPool(t)) continue;
    if ((t->Profit <= 0) == losing) {
      if (mode & 1)
        sum += 1;
      else if (mode & 2)
        sum += tradeIsShort(t) ? static_cast<double>(t->EntryPrice) - t->Price
                               : static_cast<double>(t->Price) - t->EntryPrice;
      else
        sum += t->Profit;
    }
    if (++counted >= n) {
      forTrade(kLoopEnd);
      break;
    }
  }
  return std::fabs(sum);
}

}  // namespace engine
