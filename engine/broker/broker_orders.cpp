// Broker order calls: opening, polling, moving the stop of and closing a
// trade at the broker (callBrokerBuy, callBrokerTrade, callBrokerStop,
// callBrokerSell), the conversion between lots and broker units, the host
// identifiers of orders that the broker accepts without one.
// The slot of each call comes from connectBroker and goes along as an
// argument. GUI thread only.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/broker_units.h"
#include "engine/broker/plugin_host.h"
#include "engine/core/dates.h"
#include "engine/core/timer.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_services.h"
#include "platform/clock.h"

namespace engine {

namespace {

constexpr int kMessage = kPrintWindow | kPrintLog;
constexpr int kFaultMessage = kPrintWindow | kPrintLog | kPrintAlert;
constexpr const char* kNoData = ": No Data!";
constexpr int kIdTexts = 1000;
constexpr int kFirstHostId = 1001;

// The order identifier texts of trades: a ring of a thousand buffers. A text
// lives as long as its trade unless a thousand later orders came without an
// identifier while it was open.
char idTexts[kIdTexts][broker::kOrderIdTextSize];
int nextIdText = 0;
int nextHostId = kFirstHostId;

bool isIdText(const void* p) {
  const char* c = static_cast<const char*>(p);
  return c >= &idTexts[0][0] && c < &idTexts[0][0] + sizeof idTexts;
}

bool isContract(const TradeRecord* t) { return t->ContractKind != 0; }

bool takesNoOrders() { return windowPort().accountTakesNoOrders(); }

double roundTo(double x, double step) { return step > 0 ? std::round(x / step) * step : x; }

// The asset's lot amount when it is below 1 (BrokerCommand 139 before an order call).
void sendSmallLotAmount(int slot, AssetRecord* a) {
  if (a->LotAmount < 1) brokerCommandRaw(slot, broker::kCommandLotAmount, reinterpret_cast<intptr_t>(&a->LotAmount));
}

const char* orderSymbol(TradeRecord* t, AssetRecord* a) {
  if (t->ContractKind & kContractAny) return tradeServices().contractText(t);
  return a->OrderSymbol;
}

// The order connection of the trade's asset: its asset, with *slot the
// connection's slot; null when there is none.
AssetRecord* orderConnection(TradeRecord* t, int* slot) {
  AssetRecord* a = t ? tradeAsset(t) : nullptr;
  if (!a) return nullptr;
  *slot = connectBroker(a, a->OrderAccount);
  if (*slot == kNoBrokerConnection) return nullptr;
  return brokerSlot(*slot).module ? a : nullptr;
}

// The identifier a call addresses the trade with: -1 after the identifier
// text went out with BrokerCommand 155.
int tradeIdForBroker(int slot, TradeRecord* t) {
  if (brokerDiagnostics()) writeDiagnostics(" %i: ", t->Id);
  if (isIdText(t->Extra) && *static_cast<const char*>(t->Extra)) {
    brokerCommandRaw(slot, broker::kCommandOrderIdIn, reinterpret_cast<intptr_t>(t->Extra));
    return -1;
  }
  return t->Id;
}

// A host identifier for a trade that the broker accepted without one; the
// plug-in writes the order's identifier text (BrokerCommand 154).
int newBrokerOrderId(int slot, TradeRecord* t) {
  char* text = idTexts[nextIdText];
  nextIdText = (nextIdText + 1) % kIdTexts;
  std::memset(text, 0, broker::kOrderIdTextSize);
  t->Extra = text;
  brokerCommandRaw(slot, broker::kCommandOrderIdOut, reinterpret_cast<intptr_t>(text));
  text[broker::kOrderIdTextSize - 1] = 0;
  return nextHostId++;
}

// An opening order (or, in NFA mode, a closing one) through BrokerBuy2 or
// BrokerBuy. *fill gets the filled units (0 from BrokerBuy).
int sendBuy(const BrokerSlot& s, const char* symbol, int amount, double stop, double limit,
            double* price, int* fill, bool locked) {
  int result = 0;
  *fill = 0;
  const auto buy2 = s.BrokerBuy2;
  const auto buy = s.BrokerBuy;
  g->DataFlags |= kDataOrderInFlight;
  if (locked) lockBrokerApi();
  const bool ok = pluginCall([&] {
    result = buy2 ? buy2(symbol, amount, stop, limit, price, fill) : buy(symbol, amount, stop, price);
  });
  if (!ok) {
    printMessage(kFaultMessage, "\nBrokerBuy%s", kNoData);
    result = 0;
  }
  if (locked) unlockBrokerApi();
  g->DataFlags &= ~kDataOrderInFlight;
  return result;
}

}  // namespace

int unitsFromLots(const TradeRecord* t, double lots) {
  if (isContract(t)) return static_cast<int>(lots);
  const AssetRecord* a = tradeAsset(t);
  if (a && a->LotAmount > 1) return static_cast<int>(lots * a->LotAmount);
  return static_cast<int>(lots);
}

int lotsFromUnits(const TradeRecord* t, int units) {
  if (units == 0) return 0;
  if (isContract(t)) return units;
  const AssetRecord* a = tradeAsset(t);
  if (a && a->LotAmount > 1) {
    // A negative answer says the trade is closed, whatever its size: a
    // plug-in that marks a closed trade with -1 unit must not read as
    // "unknown" once divided by the lot amount.
    const int lots = units / static_cast<int>(a->LotAmount);
    return units < 0 && lots == 0 ? -1 : lots;
  }
  return units;
}

int callBrokerBuy(TradeRecord* t, double stopDistance, double limit, double* price, int* filledLots) {
  if (filledLots) *filledLots = 0;
  if (takesNoOrders()) return 0;
  writeDiagnostics("\nBrokerBuy");
  int slot = 0;
  AssetRecord* a = orderConnection(t, &slot);
  if (!a) return 0;
  const BrokerSlot& s = brokerSlot(slot);
  if (!s.BrokerBuy2 && !s.BrokerBuy) return 0;
  int amount = unitsFromLots(t, t->Lots);
  if (tradeIsShort(t)) amount = -amount;
  sendSmallLotAmount(slot, a);
  if (g->EntryFlags & kEntryGtc) {
    if (brokerCommandRaw(slot, broker::kCommandOrderKind, broker::kOrderKindGtc) != 0) t->Flags |= kTradeGtc;
  } else {
    brokerCommandRaw(slot, broker::kCommandOrderKind, broker::kOrderKindNormal);
  }
  if (limit > 0) brokerCommandRaw(slot, broker::kCommandLimit, reinterpret_cast<intptr_t>(&limit));
  const char* symbol = orderSymbol(t, a);
  if (t->ContractKind & kContractAny) stopDistance = 0;
  writeDiagnostics(" %s: ", symbol);
  if (stopDistance > 0) stopDistance = roundTo(stopDistance, brokerDistanceFromHost(a, a->PIP));
  const double start = brokerClockMs();
  double fillPrice = price ? *price : 0;
  int fill = 0;
  const int result = sendBuy(s, symbol, amount, stopDistance, limit, &fillPrice, &fill, true);
  if (price) *price = fillPrice;
  if (filledLots) *filledLots = lotsFromUnits(t, fill);
  if (isTradeRun() && verbosityLevel() >= 4)
    printMessage(kPrintLog, "\nBrokerBuy %s: %.f ms", a->Name, brokerClockMs() - start);
  writeDiagnostics(" (r=%d n=%d p=%.5f s=%.5f)", result, amount, fillPrice, stopDistance);
  if (result == -2) {
    const std::string when = calendarText("on %m-%d %H:%M:%S UTC", platform::utcNowOle());
    reportOrphanedTrade(amount, symbol, when.c_str());
    return 0;
  }
  if (result == 1) return kBuyFilledWithoutTrade;
  if (result == -1) return newBrokerOrderId(slot, t);
  return result;
}

int callBrokerTrade(TradeRecord* t, double* open, double* close, double* cost, double* profit) {
  writeDiagnostics("\nBrokerTrade");
  int slot = 0;
  AssetRecord* a = orderConnection(t, &slot);
  if (!a) return 0;
  const auto call = brokerSlot(slot).BrokerTrade;
  if (!call) return 0;
  const int id = tradeIdForBroker(slot, t);
  brokerCommandRaw(slot, broker::kCommandSymbol, reinterpret_cast<intptr_t>(a->OrderSymbol));
  sendSmallLotAmount(slot, a);
  const double start = brokerClockMs();
  int units = 0;
  lockBrokerApi();
  profileStart(kProfileBrokerTrade);
  if (!pluginCall([&] { units = call(id, open, close, cost, profit); })) {
    printMessage(kFaultMessage, "\nBrokerTrade %i%s", id, kNoData);
    units = 0;
  }
  profileStop(kProfileBrokerTrade);
  unlockBrokerApi();
  writeDiagnostics(" %i %f ms", units, brokerClockMs() - start);
  return lotsFromUnits(t, units);
}

int callBrokerStop(TradeRecord* t, double stop) {
  if (takesNoOrders()) return 0;
  writeDiagnostics("\nBrokerStop");
  int slot = 0;
  AssetRecord* a = orderConnection(t, &slot);
  if (!a) return 0;
  stop = roundTo(stop, brokerDistanceFromHost(a, a->PIP));
  const auto call = brokerSlot(slot).BrokerStop;
  if ((g->ModeFlags & kModeNfa) || !call) return 0;
  const int id = tradeIdForBroker(slot, t);
  sendSmallLotAmount(slot, a);
  const double start = brokerClockMs();
  int answer = 0;
  lockBrokerApi();
  if (!pluginCall([&] { answer = call(id, stop); })) {
    printMessage(kFaultMessage, "\nBrokerStop %i%s", id, kNoData);
    answer = 0;
  }
  unlockBrokerApi();
  writeDiagnostics(" %i %f ms", answer, brokerClockMs() - start);
  return lotsFromUnits(t, answer);
}

int callBrokerSell(TradeRecord* t, int lots, double limit, double* price, int* filledLots) {
  if (filledLots) *filledLots = 0;
  if (takesNoOrders()) return 0;
  writeDiagnostics("\nBrokerSell");
  int slot = 0;
  AssetRecord* a = orderConnection(t, &slot);
  if (!a) return 0;
  const BrokerSlot& s = brokerSlot(slot);
  const bool partial = lots < t->Lots;
  int amount = unitsFromLots(t, lots);
  if (amount == 0) return 0;
  if (tradeIsShort(t)) amount = -amount;
  const int id = tradeIdForBroker(slot, t);
  sendSmallLotAmount(slot, a);
  if (t->Flags & kTradeGtc) {
    brokerCommandRaw(slot, broker::kCommandSymbol, reinterpret_cast<intptr_t>(a->OrderSymbol));
    brokerCommandRaw(slot, broker::kCommandCancel, id);
  }
  if (limit > 0) brokerCommandRaw(slot, broker::kCommandLimit, reinterpret_cast<intptr_t>(&limit));
  writeDiagnostics(" %i ", amount);
  const double start = brokerClockMs();
  int result = 0;
  if (!(g->ModeFlags & kModeNfa)) {
    const auto call = s.BrokerSell;
    if (!call) {
      printMessage(kMessage, "\nClosing prohibited - check NFA flag!");
      return 0;
    }
    g->DataFlags |= kDataOrderInFlight;
    brokerCommandRaw(slot, broker::kCommandOrderKind, broker::kOrderKindNormal);
    lockBrokerApi();
    if (!pluginCall([&] { result = call(id, amount); })) {
      printMessage(kFaultMessage, "\nBrokerSell %i%s", t->Id, kNoData);
      result = 0;
    }
    unlockBrokerApi();
    g->DataFlags &= ~kDataOrderInFlight;
  } else {
    // NFA: the trade is closed by an opposite order, without the broker lock.
    if (!s.BrokerBuy2 && !s.BrokerBuy) return 0;
    double fillPrice = price ? *price : 0;
    int fill = 0;
    result = sendBuy(s, orderSymbol(t, a), -amount, -1, limit, &fillPrice, &fill, false);
    if (price) *price = fillPrice;
    if (filledLots) *filledLots = lotsFromUnits(t, std::abs(fill));
    if (result == -2) return 0;
    if (result == -1) {
      if (!partial) return t->Id;
      result = newBrokerOrderId(slot, t);
    }
  }
  if (result == 0) return 0;
  if (result > 1 && partial) t->Id = result;
  if (isTradeRun() && verbosityLevel() >= 4)
    printMessage(kPrintLog, "\nBrokerSell %s: %.f ms", a->Name, brokerClockMs() - start);
  writeDiagnostics(" %i", result);
  return t->Id;
}

// ---- the host's order calls

int PluginBrokerHost::buy(TradeRecord* t, double stopDistance, double limit, double* price, int* filledLots) {
  return callBrokerBuy(t, stopDistance, limit, price, filledLots);
}

int PluginBrokerHost::trade(TradeRecord* t, double* open, double* close, double* roll, double* profit) {
  return callBrokerTrade(t, open, close, roll, profit);
}

int PluginBrokerHost::sell(TradeRecord* t, int lots, double limit, double* price, int* filledLots) {
  return callBrokerSell(t, lots, limit, price, filledLots);
}

int PluginBrokerHost::stop(TradeRecord* t, double level) { return callBrokerStop(t, level); }

}  // namespace engine
