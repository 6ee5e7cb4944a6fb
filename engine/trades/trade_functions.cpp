// Trade management functions and trailing.
#include "engine/trades/trade_functions.h"

#include <cmath>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/script_time.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/trades/order_opening.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"

namespace engine {

namespace {

using platform::kSecondsPerDay;

// Carries the call through the guard's single void pointer both ways: function and parameters in,
// return code out.
struct TmfCall {
  TradeFunction tmf;
  const float* p;
  int result;
};
void tmfTrampoline(void* data) {
  auto* call = static_cast<TmfCall*>(data);
  const float* p = call->p;
  call->result = call->tmf(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// The trade function inside the crash guard; 0 after a crash (reported).
int callGuarded(TradeRecord* t) {
  TmfCall call{t->Tmf, t->TmfParameters, 0};
  // A nonzero answer means the script crashed; returning 0 makes the caller see no request and no
  // marks.
  if (guardedScriptCall(tmfTrampoline, &call) != 0) {
    reportCrash("trade function");
    return 0;
  }
  return call.result;
}

}  // namespace

int runTradeFunction(TradeRecord* t, double price) {
  if (!t || !t->Tmf) return 0;
  forgetValuedPass();
  AssetRecord* a = tradeAsset(t);
  g->StatusFlags |= kStatusInTick;
  // Calls can nest, as an exit may ask a trade function too, so the outer trade is put back
  // afterwards.
  TradeRecord* previous = g->CurrentTrade;
  g->CurrentTrade = t;
  const double savedPrice = a ? a->Price : 0;
  if (price > 0 && a) a->Price = price;
  const int r = callGuarded(t);
  // The replaced price lasts only for the call; with price 0 the asset's price is left alone.
  if (a && price > 0) a->Price = savedPrice;
  g->CurrentTrade = previous;
  g->StatusFlags &= ~kStatusInTick;
  // While the trade lives, ExitBar holds the bar of the last call; checkTradeExits compares it to
  // keep a mark 8 trade to one regular call per bar.
  t->ExitBar = g->CurrentBar;

  if (r < 0 || r >= kTmfLimit) printMessage(kPrintWindowLogClass2, "\nError 017: Bad return value %d in TMF", r);
  t->Flags &= ~kTradeTmfEvent;
  if (r > 0 && (r & kTmfMark8))
    t->Flags |= kTradeTmfMark8;
  else
    t->Flags &= ~kTradeTmfMark8;
  if (r & kTmfMark16)
    t->Flags |= kTradeTmfMark16;
  else
    t->Flags &= ~kTradeTmfMark16;
  // The status bit marks an order retry and a call from an exit alike: the
  // function can't exit or enter the trade that is being exited or retried.
  if (!(g->StatusFlags & kStatusInTradeExit)) {
    if ((r & kTmfExit) && (t->Flags & (kTradeOpen | kTradePending))) {
      // Set before closing: if the trade stays open with this flag, handleOpenTrade closes it at
      // the open of a later bar.
      t->Flags |= kTradeExitByTmf;
      if (t->Flags & kTradeOpen)
        closeTrade(t, tradeCurrentPrice(t), currentTickTime(), 0, 0, 0);
      else
        removePendingEntry(t, "TMF");
      return r;
    }
    // Exit is tested first, so a return of 3 removes a pending trade instead of opening it.
    if ((r & kTmfEnter) && (t->Flags & kTradePending)) {
      t->Flags |= kTradeOpenByTmf;
      if (!openTrade(t, tradeCurrentPrice(t), currentTickTime()) && diagnosticsMode())
        printMessage(kPrintDiagOnly, "\nBuy in TMF: failed");
      return r;
    }
  }
  if (r & kTmfHold)
    t->Flags2 |= kTrade2Held;
  else
    t->Flags2 &= ~kTrade2Held;
  return r;
}

int retryOrderByTmf(TradeRecord* t, double time, int isExit) {
  if (!t || !t->Tmf) return 0;
  AssetRecord* a = tradeAsset(t);
  if (!a) return 0;
  // A reference, so the function's change to OrderLimit is written back below to the asset, whose
  // other trades share this limit.
  double& limit = isExit ? a->ExitLimit : a->EntryLimit;
  if (limit == 0) return 0;
  g->OrderLimit = limit;
  // Makes runTradeFunction skip its own exit and entry; the bits only come back here as the
  // answer.
  g->StatusFlags |= kStatusInTradeExit;
  t->Flags |= kTradeNotFilled | kTradeTmfEvent;
  const int r = runTradeFunction(t, 0);
  t->Flags &= ~kTradeTmfEvent;
  g->StatusFlags &= ~kStatusInTradeExit;
  limit = g->OrderLimit;
  // Times count in days and the delay in seconds: 43200 seconds move the order by 0.5.
  const double due = time + g->OrderDelay / kSecondsPerDay;
  if (isExit) {
    t->ExitTime = due;
    if (r & kTmfExit) {
      // Otherwise the handler would still close the trade on the old request.
      t->Flags &= ~kTradeExitRequested;
      return 1;
    }
    return 0;
  }
  t->EntryTime = due;
  return (r & kTmfEnter) ? 1 : 0;
}

void expireGtcOrder(TradeRecord* t, double time) {
  if (!(g->OrderDuration > 0) || !(t->Flags & kTradeGtc)) return;
  if (t->EntryTime + g->OrderDuration / kSecondsPerDay > time) return;
  // With 10 lots at entry and 4 filled, only the open rest is cancelled; the trade keeps its 4.
  if (t->LotsAtEntry != 0 && t->Lots < t->LotsAtEntry)
    brokerHost().command(tradeAsset(t), kBrokerCancelOrder, t->Id);
  else if (t->Lots == 0 && !retryOrderByTmf(t, time, 0))
    cancelTradeRecord(t, kTradeRemoved);
  // Cleared in every case, so an order that its function keeps alive does not expire here a second
  // time.
  t->Flags &= ~kTradeGtc;
}

void trailTrade(TradeRecord* t, double time) {
  if (!trailMoveDue(t)) return;
  if (tradeLineWanted()) {
    AnalysisServices& f = analysisServices();
    const std::string entry = f.formatPrice(t->EntryPrice, 0);
    const std::string stop = f.formatPrice(t->StopLevel, 0);
    printMessage(kPrintTradeLine, "\n%s Trail %i@%s Stop %s at %s", strtr(t), t->Lots, entry.c_str(),
                 stop.c_str(), strdate("%H:%M:%S", time));
  }
  execution().stopMoved(t);
  // Updated only after a reported move, so small steps add up: two of 1.5 pips pass the two-pip
  // threshold together. stopMoved runs first and can still read the previous stop.
  t->BrokerStop = t->StopLevel;
}

}  // namespace engine
