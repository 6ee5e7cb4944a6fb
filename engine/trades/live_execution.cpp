// The live side of the execution: entries, exits, stops, exercise and values
// of the trades held at the broker, through the broker host (or the script's
// `order` function), with the broker's prices converted in broker_units.h.
// Phantom trades and trades without lots are simulated.
#include "engine/trades/execution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/broker/broker_units.h"
#include "engine/core/bar_time.h"
#include "engine/core/flags.h"
#include "engine/core/market_hours.h"
#include "engine/core/script_time.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/window_port.h"
#include "engine/trades/account_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/order_opening.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_functions.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"

namespace engine {

namespace {

constexpr int kFirstComboLeg = 0x200;
constexpr double kMinBrokerStop = 0.1;  // of a PIP

std::string priceText(double value) { return analysisServices().formatPrice(value, 0); }
std::string clockText(double time) { return strdate("%H:%M:%S", time); }

// A trade that the broker holds: not a phantom, with lots.
bool atBroker(const TradeRecord* t) { return !tradeIsPhantom(t) && t->Lots > 0; }

bool phantomSwitch() { return windowPort().phantomTrading(); }

// The stop distance sent with a live order, in host units.
double brokerStopDistance(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  double stop = 0;
  if (!testFlag(static_cast<int>(kModeNfa))) {
    stop = std::fabs(t->StopDistance * g->StopFactor);
    if (stop > 0) stop = std::max(stop, a->PIP * kMinBrokerStop);
  }
  if (tradeIsPool(t) && g->PoolStop > 0) stop = t->EntryPrice * g->PoolStop;
  return stop;
}

// The lots of an entry order as its messages give them: contracts of an
// option.
int orderSize(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  return t->Lots * (tradeIsOption(t) && a ? a->ContractMultiplier : 1);
}

// The entry order. False when the trade was not opened (cancelled, or kept
// pending by its trade function); *partial tells a partial fill. An order
// that the broker filled against another position, opening no trade, is
// told as such and the trade cancelled, without the trade function's second
// chance.
bool liveFill(TradeRecord* t, double time, bool* partial) {
  AssetRecord* a = tradeAsset(t);
  const double stop = brokerStopDistance(t);
  const double brokerStop = brokerDistanceFromHost(a, stop);
  double brokerPrice = brokerLevelFromHost(a, t->EntryPrice);
  int fill = t->Lots;
  int id;
  if (!entryPoints.order) {
    if ((t->ContractKind & kComboLegMask) == kFirstComboLeg)
      brokerHost().command(a, kBrokerComboLegs, tradeParts().comboLegs());
    const double limit = a->EntryLimit > 0 ? brokerLevelFromHost(a, a->EntryLimit) : 0;
    id = brokerHost().buy(t, brokerStop, limit, &brokerPrice, &fill);
  } else {
    enterTradeComponent(t);
    id = callOrderFunction(1, t) ? newSimTradeId(1) : 0;
    restoreComponent();
    brokerPrice = 0;
  }
  if (id == kBuyFilledWithoutTrade) {
    // The order went through: a second chance by the trade function would
    // fill it again.
    printMessage(kPrintTradeLine,
                 "\n%s - %i@%s filled against another position, no trade opened - check the account at %s",
                 strtr(t), orderSize(t), priceText(t->EntryPrice).c_str(), clockText(time).c_str());
    g->PendingCount -= 1;
    cancelTradeRecord(t, kTradeRemoved);
    return false;
  }
  if (id == 0) {
    if (tradeParts().retryOrderByTmf(t, time, 0)) return false;
    const int size = orderSize(t);
    char text[kMessageSize];
    int used = std::snprintf(text, sizeof text, "\nError 075: %s - can't open %i@%s", strtr(t),
                             size, priceText(t->EntryPrice).c_str());
    if (brokerStop != 0 && used < kMessageSize)
      used += std::snprintf(text + used, sizeof text - used, " Stop %s",
                            priceText(brokerStop).c_str());
    if (used < kMessageSize)
      std::snprintf(text + used, sizeof text - used, " at %s", clockText(time).c_str());
    printMessage(kPrintTradeLine, "%s", text);
    g->PendingCount -= 1;
    cancelTradeRecord(t, kTradeRemoved);
    return false;
  }
  t->Id = id;
  if (fill != 0) {
    t->Flags &= ~kTradeNotFilled;
    if (fill < t->Lots) {
      t->Lots = fill;
      *partial = true;
    }
  }
  const double requested = t->EntryLimit > 0 ? t->EntryLimit : t->EntryPrice;
  double filled = t->EntryPrice;
  if (brokerPrice != 0) {
    const bool bid = brokerPrice < 0 || !tradeIsLong(t);
    filled = hostPriceFromBroker(a, std::fabs(brokerPrice), bid ? a->Spread : 0);
  }
  // A long that fills above the requested price, or a short below it, loses.
  double s = requested - filled;
  if (!tradeIsLong(t)) s = -s;
  t->Slippage += static_cast<float>(static_cast<double>(t->Units) * t->Lots * s);
  t->EntryPrice = static_cast<float>(filled);
  runParts().playSound("trade.wav");
  return true;
}

// The price at which the broker closed the trade's ticket, by its figures of
// the ticket (BrokerTrade): for a close whose answer carries no price. 0
// when the broker doesn't report the ticket closed with a close price (as
// for the part of a trade whose ticket stays open).
double closePriceAtBroker(TradeRecord* t) {
  double open = -1, close = 0, roll = 0, profit = 0;
  return brokerHost().trade(t, &open, &close, &roll, &profit) < 0 && close > 0 ? close : 0;
}

// Polls the trade before its exit order: true when the broker closed it
// (not in NFA mode, where the broker keeps positions, not trades); the trade
// is then marked closed at the broker.
bool closedAtBroker(TradeRecord* t) {
  if (updateTradeFromBroker(t) >= 0 || testFlag(static_cast<int>(kModeNfa))) return false;
  t->Flags |= kTradeBrokerClosed;
  return true;
}

// The exit order. False when it was not closed (the trade function keeps the
// order pending, the broker refused, or the broker no longer holds the trade:
// then it is marked closed at the broker); *lots becomes the lots the broker
// closed, *price the fill. A part that the broker closed under the trade's
// identifier, holding the rest under a new one, keeps the trade's until it is
// booked: the new one goes to *restId (not in NFA mode, where the exit
// order's identifier names the part, nor for the script's `order` function,
// whose answer the trade takes as its identifier).
bool liveExit(TradeRecord* t, int* lots, double* price, double time, bool fullExit, int* restId) {
  AssetRecord* a = tradeAsset(t);
  int oldId = t->Id;  // the ticket the exit order closes
  int id;
  int filled = 0;
  double brokerPrice = 0;
  if (entryPoints.order) {
    saveComponent();
    enterTradeComponent(t);
    id = callOrderFunction(2, t);
    restoreComponent();
  } else {
    // What the broker holds is what can be closed: a part closed outside
    // the program was booked by the update. A trade that the broker closed
    // gets no order; the trade handler books it closed.
    if (closedAtBroker(t)) return false;
    // The poll may have found the trade split and followed it to its rest:
    // the order, and the close price of the ticket it closed, are the rest's.
    oldId = t->Id;
    *lots = std::min(*lots, t->Lots);
    const double limit = a && a->ExitLimit > 0 ? brokerLevelFromHost(a, a->ExitLimit) : 0;
    id = brokerHost().sell(t, *lots, limit, &brokerPrice, &filled);
  }
  if (id == 0) {
    // A close refused because the trade no longer exists at the broker (it
    // says so from then on): the trade handler books it closed outside the
    // program, and the exit did not fail.
    if (!entryPoints.order && closedAtBroker(t)) return false;
    if (retryOrderByTmf(t, time, 1)) return false;
    const int size = tradeIsOption(t) && a ? a->ContractMultiplier : 1;
    printMessage(kPrintTradeLine, "\nError 075 %s - can't close %i@%s at %s", strtr(t), size,
                 priceText(*price).c_str(), clockText(time).c_str());
    g->FailedExits += 1;
    if (tradeIsOption(t)) t->Flags &= ~kTradeExitRequested;
    if (fullExit) t->Flags |= kTradeExitFailed;
    return false;
  }
  if (filled != 0 && filled != *lots) *lots = filled;
  if (brokerPrice == 0 && !entryPoints.order && !testFlag(static_cast<int>(kModeNfa))) {
    // The close's answer gave no price (a terminal's never does): the row
    // carries the broker's close of the ticket it closed, not the program's
    // quote, which may be older than the close (an answer that came late).
    const int answered = t->Id;
    t->Id = oldId;
    brokerPrice = closePriceAtBroker(t);
    t->Id = answered;
  }
  if (id != oldId && *lots < t->Lots && !entryPoints.order && !testFlag(static_cast<int>(kModeNfa))) {
    t->Id = oldId;
    *restId = id;
  } else if (id != oldId) {
    t->Id = oldId;
    takeBrokerId(t, id);
  }
  if (*lots >= t->Lots) t->Flags &= ~kTradeOpen;
  t->Flags &= ~kTradeNotFilled;
  if (brokerPrice != 0 && a) {
    const bool bid = brokerPrice < 0 || tradeIsLong(t);
    *price = hostPriceFromBroker(a, std::fabs(brokerPrice), bid ? a->Spread : 0);
  }
  double reference = t->Price;
  if (t->Flags & kTradeStop) reference = t->StopLevel;
  if (t->Flags & kTradeTarget) reference = t->TakeProfit;
  double d = reference - *price;
  if (!tradeIsLong(t)) d = -d;
  t->Slippage += static_cast<float>(d * t->Units * *lots);
  return true;
}

constexpr int kMostPeriodsCounted = 100000;
constexpr double kGridTolerance = 0.001 / platform::kSecondsPerDay;  // bar times carry half a millisecond

// Whether `bars` bars of time have passed since a trade's entry: the bar in
// progress counts as in the bar loop, so the bar ends on the grid of the live
// bars, from the close of the bar at which it was entered up to time, at
// which the market was open, must number bars - 1. Bars that the program
// didn't see (it was down, or the first live bar came late and stood for two)
// count; a closed market, over which one live bar stands, doesn't.
bool barsOfTimeSinceEntry(const TradeRecord* t, const AssetRecord* a, double time, int bars) {
  const double period = g->BarPeriod / platform::kMinutesPerDay;
  if (!(period > 0) || !(t->EntryTime > 0)) return false;
  const int ends = bars - 1;
  if (time - t->EntryTime < (ends - 1) * period) return false;
  const double shift = applyBarOffset(t->EntryTime) - t->EntryTime;
  const double entered = std::floor((t->EntryTime - shift) / period + kGridTolerance / period) * period + shift;
  int passed = 0;
  for (int k = 1; k <= kMostPeriodsCounted && passed < ends; ++k) {
    const double end = entered + k * period;
    if (end > time + kGridTolerance) break;
    if (!isMarketClosed(end, 0, a, kEntryMarket)) ++passed;
  }
  return passed >= ends;
}

class LiveExecution final : public Execution {
 public:
  bool delayedFills() override { return false; }
  bool fillsAtNextBar() override { return false; }
  bool entriesWaitOrderDelay() override { return true; }

  bool fillEntry(TradeRecord* t, double time, bool* partial) override {
    if (atBroker(t)) return liveFill(t, time, partial);
    simulateEntryFill(t, false, tradeIsPhantom(t));
    return true;
  }

  bool fillExit(TradeRecord* t, uint32_t reason, int* lots, double* price, double time, bool fullExit,
                int* restId) override {
    if (atBroker(t) && !(reason & (kTradeClosed | kTradeCancelled)))
      return liveExit(t, lots, price, time, fullExit, restId);
    simulateExitFill(t, reason, *lots, price, tradeIsPhantom(t));
    return true;
  }

  int exercise(TradeRecord* t, double) override { return tradeParts().exerciseAtBroker(t); }

  // Not while the phantom switch holds a demo account's trades, nor when the
  // script's `order` function trades, nor for a trade closed at the broker.
  bool valuedAtBroker(const TradeRecord* t, int mode) override {
    if (!atBroker(t) || mode < 0) return false;
    if (phantomSwitch() && (g->RunState & kRunDemo)) return false;
    if (entryPoints.order) return false;
    return (t->Flags & kTradeOpen) && !(t->Flags & kTradeClosed);
  }

  // The broker stop follows the stop level at StopFactor times its distance
  // (not with the NFA flag, nor with StopFactor 0); a long's at the bid.
  void stopMoved(TradeRecord* t) override {
    AssetRecord* a = tradeAsset(t);
    if (t->StopLevel <= 0 || !atBroker(t) || !a) return;
    runParts().playSound("trail.wav");
    if (testFlag(static_cast<int>(kModeNfa)) || !(g->StopFactor > 0)) return;
    double level = (t->StopLevel - a->Price) * std::fabs(g->StopFactor) + a->Price;
    if (tradeIsLong(t)) level -= a->Spread;
    brokerHost().stop(t, brokerLevelFromHost(a, level));
  }

  bool retryFailedExit(TradeRecord* t, double time) override {
    if (!atBroker(t) || !(t->Flags & kTradeExitFailed)) return false;
    retryFailedLiveExit(t, time);
    return true;
  }

  bool checkOrders(TradeRecord* t, double time) override {
    if (!atBroker(t)) return false;
    expireGtcOrder(t, time);
    return true;
  }

  bool marginCall(TradeRecord*, double, double, double, int) override { return false; }

  bool livedBarsOfTime(const TradeRecord* t, double time, int bars) override {
    const AssetRecord* a = tradeAsset(t);
    return a && t->EntryBar < g->StartBar && barsOfTimeSinceEntry(t, a, time, bars);
  }

  // Phantom trades have no order to close at the broker.
  void closeAll() override {
    closeOpenTrades(false);
    dropPhantomTrades();
  }
  void keepAccount() override {
    accountStateFromTrades();
    accountFromBroker();
  }
  bool barsByClock() override { return true; }
};

}  // namespace

Execution& liveExecution() {
  static LiveExecution side;
  return side;
}

}  // namespace engine
