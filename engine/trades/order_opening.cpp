// The entry trigger of pending trades and the opening of an order.
#include "engine/trades/order_opening.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/broker/broker_host.h"
#include "engine/core/dates.h"
#include "engine/core/flags.h"
#include "engine/core/script_time.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/messages/text_format.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"

namespace engine {

namespace {

constexpr uint32_t kDetailFlag = 0x4;  // OptionFlags: verbosity 4 and above

std::string priceText(double value) { return analysisServices().formatPrice(value, 0); }
std::string clockText(double time) { return strdate("%H:%M:%S", time); }

// The script's `order` (mode, trade) inside the crash guard; 0 after a crash.
struct OrderCall {
  void* entry;
  int mode;
  TradeRecord* trade;
  int result;
};
void orderTrampoline(void* p) {
  auto* call = static_cast<OrderCall*>(p);
  // The entry point is held untyped and gets its real signature back here, as the guard runs only
  // a function that takes one pointer; arguments and answer therefore travel in the OrderCall.
  call->result = reinterpret_cast<int (*)(int, TradeRecord*)>(call->entry)(call->mode, call->trade);
}
}  // namespace

// The live side calls this with mode 1 for an entry and 2 for an exit. It takes 0 as a refusal, so
// a crashed script function goes the same way as an order that was not filled.
int callOrderFunction(int mode, TradeRecord* trade) {
  OrderCall call{entryPoints.order, mode, trade, 0};
  if (guardedScriptCall(orderTrampoline, &call) != 0) {
    reportCrash("order");
    return 0;
  }
  return call.result;
}

namespace {

// Steps 6 to 8: stop, take-profit and trail distances become price levels.
// False after an invalid level (the trade is cancelled then).
bool setLevels(TradeRecord* t) {
  // The direction of a win: distances times d lie on the winning side of the entry, times -d on
  // the losing side. The sign that a distance came with doesn't matter, since each one goes
  // through fabs first.
  const double d = tradeIsLong(t) ? 1 : -1;
  const double entry = t->EntryPrice;
  if (t->TakeProfit != 0) {
    t->TakeProfit = static_cast<float>(levelFromDistance(std::fabs(t->TakeProfit) * d, entry));
    if (!checkTradeLevel(t, "TP", !tradeIsLong(t), t->TakeProfit)) return false;
  }
  if (t->StopDistance != 0) {
    const double stop = std::fabs(t->StopDistance);
    // Must come before StopDistance is overwritten and before the fill: the live entry order sends
    // a stop made from StopDistance.
    t->StopLevel = static_cast<float>(levelFromDistance(-d * stop, entry));
    // From here on the distance carries a sign: negative for a long and positive for a short, the
    // reverse of TrailDistance. Readers that want its size take fabs.
    t->StopDistance = static_cast<float>(stopDistance(stop, entry) * -d);
    if (!checkTradeLevel(t, "Stop", tradeIsLong(t), t->StopLevel)) return false;
    t->BrokerStop = t->StopLevel;
  }
  if (t->TrailDistance != 0) {
    const double trail = std::fabs(t->TrailDistance);
    t->TrailLevel = static_cast<float>(levelFromDistance(trail * d, entry));
    t->TrailDistance = static_cast<float>(stopDistance(trail, entry) * d);
  }
  return true;
}

// Step 15: the trade line.
void printTradeLine(const TradeRecord* t, double time, bool partial) {
  if (!tradeLineWanted()) return;
  const AssetRecord* a = tradeAsset(t);
  char text[kMessageSize];
  int used = 0;
  auto add = [&](const char* format, auto... values) {
    // Once the text is full nothing more is added; without the test the unsigned remaining size
    // would wrap around to a huge number.
    if (used < kMessageSize) used += formatText(text + used, sizeof text - used, format, values...);
  };
  const char* side = tradeIsLong(t) ? "Long" : "Short";
  const char* mark = partial ? "%" : "";
  if (tradeIsOption(t)) {
    // An option line gives contracts first and lots last: 2 lots with a multiplier of 100 read
    // "Buy 200 ... 2@price".
    const int multiplier = a ? a->ContractMultiplier : 1;
    add("\n%s %s %i %s %d %s %s%i@%s", strtr(t), tradeIsLong(t) ? "Buy" : "Write",
        t->Lots * multiplier, optionTypeName(t->ContractKind), ymdFromDate(t->ExitTime),
        priceText(t->Strike).c_str(), mark, t->Lots, priceText(t->EntryPrice).c_str());
    if (!isTradeRun()) {
      const ContractEntry* c = g->CurrentContract;
      // The current contract may be another one than the trade's, so its value is shown only when
      // expiry time and strike agree.
      if (c && c->time == t->ContractTime && c->strike == t->Strike && c->value != 0)
        add(" Val %.2f", static_cast<double>(c->value));
      add(" Unl %s", priceText(tradeMarketPrice(nullptr)).c_str());
    }
  } else {
    add("\n%s %s %s%i@%s", strtr(t), side, mark, t->Lots, priceText(t->EntryPrice).c_str());
    if (tradeIsPool(t)) {
      add(" Pool");
    } else {
      if (t->StopLevel > 0) add(" Risk %.0f", -tradeRisk(t));
      // One letter for each exit level in use: a trade with a take profit and a trail level, but
      // neither lock nor step, ends in "pt".
      add(" %s%s%s%s", t->TakeProfit > 0 ? "p" : "", t->TrailLevel > 0 ? "t" : "",
          t->TrailLock > 0 ? "l" : "", t->TrailStep > 0 ? "s" : "");
    }
    // At the broker delayedFills() is false, so there the bid of a short appears only from
    // verbosity 2 on. It relies on t->Spread, which openTrade sets before printing.
    const bool bid = execution().delayedFills() || verbosityLevel() >= 2;
    if (!tradeIsLong(t) && bid) add(" Bid %s", priceText(t->EntryPrice - t->Spread).c_str());
  }
  add(" at %s", clockText(time).c_str());
  printMessage(kPrintTradeLine, "%s", text);
}

// Step 16: the details at verbosity 3 and above.
void printTradeDetails(const TradeRecord* t, double commission) {
  if (verbosityLevel() <= 2 || tradeIsPool(t)) return;
  const AssetRecord* a = tradeAsset(t);
  AnalysisServices& f = analysisServices();
  std::string text = "\n";
  char part[256];
  if (t->StopLevel > 0 || t->TakeProfit > 0) {
    std::snprintf(part, sizeof part, "Stop %s  Trail %s  TP %s  ", priceText(t->StopLevel).c_str(),
                  priceText(t->TrailLevel).c_str(), priceText(t->TakeProfit).c_str());
    text += part;
  }
  const std::string com = f.formatAmount(commission);
  const std::string margin = f.formatAmount(marginPerLot(t) * t->Lots);
  std::snprintf(part, sizeof part, "Com %s  Mrg %s  Net %i", com.c_str(), margin.c_str(),
                a ? a->NetPosition : 0);
  text += part;
  if (tradeIsOption(t)) {
    // For example, an entry at 2.50 with a spread of 0.10, 3 lots and a multiplier of 100 give
    // 2.40 * 300 = 720.
    const double premium = (t->EntryPrice - t->Spread) * t->Lots * (a ? a->ContractMultiplier : 1);
    text += "  Prem ";
    text += f.formatAmount(premium);
  }
  printMessage(kPrintLogLastCycle, "%s", text.c_str());
  if (g->OptionFlags & kDetailFlag)
    printMessage(kPrintLogLastCycle, "\nUnits %.4f  MTotal %.2f  MCost %.4f PCost %.5f Opn %i",
                 static_cast<double>(t->Units), g->Margin, a ? a->MarginCost : 0,
                 a ? a->PIPCost : 0, t->EntryBar);
}

// Step 17: the counters of the run, the component and the asset.
void countOpenedTrade(TradeRecord* t, double commission, double time) {
  AssetRecord* a = tradeAsset(t);
  const int signedLots = tradeIsLong(t) ? t->Lots : -t->Lots;
  if (!tradeIsPhantom(t)) {
    g->PendingCount -= 1;
    if (tradeIsLong(t))
      g->OpenLongCount += 1;
    else
      g->OpenShortCount += 1;
    // Costs are summed as negative amounts, so a commission of 2 lowers the sum by 2.
    g->Stats.CommissionSum -= commission;
    if (!execution().delayedFills()) {
      // Profit holds just the negated entry costs at this point: with -3, LossValue grows by 3.
      if (t->Profit >= 0)
        g->WinValue += t->Profit;
      else
        g->LossValue -= t->Profit;
    }
    g->MarginSum += marginPerLot(t) * t->Lots;
    g->Stats.MaxOpenMargin = std::max(g->Stats.MaxOpenMargin, g->MarginSum);
    // Options stay out of the net position, though their margin was added above.
    if (a && !tradeIsOption(t)) a->NetPosition += signedLots;
    return;
  }
  g->PhantomCount += 1;
  if (!a) return;
  // kTradeVirtual is a mask of several bits: only a trade with all of them set moves the virtual
  // position and the pool trades; other phantom trades count in PhantomPosition.
  if ((t->Flags & kTradeVirtual) == kTradeVirtual) {
    a->VirtualPosition += signedLots;
    a->AssetFlags |= kAssetPoolCheck;
    tradeParts().updatePoolTrades(t, t->EntryPrice, time);
  } else {
    a->PhantomPosition += signedLots;
  }
}

}  // namespace

// Returns 1 when the trade is to be opened now and 0 when it goes on waiting. EntryPrice starts as
// the current price and is replaced where a limit decides the fill.
int checkEntryHit(TradeRecord* t, double time, double price, double high, double low) {
  t->EntryPrice = static_cast<float>(price);
  const double limit = t->EntryLimit;
  const bool isLong = tradeIsLong(t);
  if (t->EntryTime > 0 && t->EntryTime <= time) {
    // A due entry with a limit fills halfway between the price and the bar's better extreme, but
    // not beyond the limit: a long with limit 100, low 98 and price 104 gets max(100, 101) = 101.
    if (!isTrainRun() && testFlag(static_cast<int>(kModeTicks)) && g->FillMode > 0 && limit > 0 &&
        low < high)
      t->EntryPrice = static_cast<float>(isLong ? std::max(limit, (low + price) / 2)
                                                : std::min(limit, (high + price) / 2));
    return 1;
  }
  // Without a limit or an entry time there is nothing to wait for; a trade function's request to
  // open overrides both.
  if ((t->Flags & kTradeOpenByTmf) || (limit == 0 && t->EntryTime == 0)) return 1;
  if ((t->Flags2 & (kTrade2InTmf | kTrade2Held)) || limit == 0) return 0;
  const bool stopEntry = (t->Flags & kTradeStopEntry) != 0;
  // A stop entry triggers when the price moves through the limit in the trade's direction, a limit
  // entry when it comes back to it.
  const bool hit = isLong ? (stopEntry ? high >= limit : low <= limit)
                          : (stopEntry ? low <= limit : high >= limit);
  if (!hit) return 0;
  // With FillMode 0 the limit is the fill. Otherwise a stop entry gets the worse of limit and
  // price: a long stop at 100 fills at 102 when the price is 102, and at 100 when it is 99. On a
  // bar without range the current price stays.
  if (g->FillMode == 0)
    t->EntryPrice = static_cast<float>(limit);
  else if (low < high)
    t->EntryPrice = static_cast<float>(!stopEntry ? limit
                                       : isLong   ? std::max(limit, price)
                                                  : std::min(limit, price));
  printMessage(kPrintTradeLine, "\n%s Entry %s %s hit at %s", strtr(t), stopEntry ? "stop" : "limit",
               priceText(limit).c_str(), clockText(time).c_str());
  if (t->Tmf) {
    t->Flags |= kTradeTmfEvent;
    tradeParts().runTradeFunction(t, price);
    // The trade function may have asked for an exit, opened the trade itself or put it on hold;
    // answering 1 then would open it regardless.
    if ((t->Flags & (kTradeExitByTmf | kTradeOpen)) || (t->Flags2 & kTrade2Held)) return 0;
  }
  return 1;
}

// Returns 0 when the trade was cancelled, refused or kept pending, and 1 when it is open or was no
// longer pending. The order of steps matters: levels come from the price before the fill, while
// costs, risk and counters need the price and lots that were filled.
int openTrade(TradeRecord* t, double price, double time) {
  forgetValuedPass();
  g->StatusFlags &= ~(kStatusStep | kStatusRunOn);
  // With a limit, and no delayed fill, the entry price found by checkEntryHit stays.
  if (execution().delayedFills() || (price > 0 && t->EntryLimit == 0))
    t->EntryPrice = static_cast<float>(price);
  if (!tradeIsOption(t)) tradeParts().closeOppositeTrades(t->Component, t->EntryPrice, time, 0);
  // Asked after the opposite trades were closed, since this trade's own state may have changed
  // meanwhile.
  if (!(t->Flags & kTradePending)) return 1;
  if (t->Lots == 0) {
    printSkipped(strtr(t), "Amount = 0");
    cancelTradeRecord(t, 0);
    return 0;
  }
  if (!setLevels(t)) return 0;

  // Step 9 or 10: the simulated or the broker's fill.
  bool partial = false;
  // On false the fill has already cancelled the trade or left it pending, so no counter is touched
  // here.
  if (!execution().fillEntry(t, time, &partial)) return 0;

  AssetRecord* a = tradeAsset(t);
  t->Price = t->EntryPrice;
  t->MAE = t->MFE = 0;
  t->EntryTime = time;
  t->Flags &= ~(kTradePending | kTradeOpenByTmf);
  t->Flags |= kTradeOpen;
  t->EntryBar = g->CurrentBar;
  if (t->Component) {
    t->Component->PendingCount -= 1;
    t->Component->LosingOpen += 1;
  }
  if (!tradeIsPhantom(t) && a) {
    t->MarginCost = static_cast<float>(a->MarginCost);
    t->CommissionPerLot = static_cast<float>(commissionPerLot(a));
  }
  const double commission = tradeCommission(t);
  if (!tradeIsOption(t)) {
    // Only a short keeps the spread, yet both sides pay it below: 1000 units, a spread of 0.0002
    // and 5 lots cost 1, and with a commission of 0.5 and weight 1 Profit starts at -1.5.
    t->Spread = static_cast<float>(tradeIsLong(t) || !a ? 0 : a->Spread);
    const double spreadCost = static_cast<double>(t->Units) * (a ? a->Spread : 0) * t->Lots;
    t->Profit = static_cast<float>(-(spreadCost + commission) * g->FitWeight);
  } else {
    t->Profit = static_cast<float>(-(commission * g->FitWeight));
  }
  const uint32_t kind = t->Flags & kTradeVirtual;
  // Either none or all of the mask's bits: a trade with just some of them adds no risk.
  if (kind == 0 || kind == kTradeVirtual) {
    g->RiskTotal += tradeRiskAmount(t);
    g->Stats.MaxOpenRisk = std::max(g->Stats.MaxOpenRisk, g->RiskTotal);
  }
  printTradeLine(t, time, partial);
  printTradeDetails(t, commission);
  countOpenedTrade(t, commission, time);
  // Comes last, when the trade and the run's counters are up to date.
  if (isTradeRun()) brokerHost().saveTradeStatus();
  return 1;
}

}  // namespace engine
