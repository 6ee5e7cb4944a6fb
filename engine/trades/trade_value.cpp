// Trade values from prices and from the broker, and the per-bar valuation of
// all open trades.
#include "engine/trades/trade_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/broker/broker_units.h"
#include "engine/broker/plugin_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/flags.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "platform/clock.h"
#include "platform/numerics.h"

namespace engine {

namespace {

constexpr uint32_t kPatchProfit = 2 | 4;  // BrokerPatch: the broker's profit is not taken
constexpr double kCacheMove = 0.01;      // of a PIP
constexpr int kBrokerAsks = 5;            // asks of a ticket the broker answers 0 for
constexpr uint32_t kBrokerAskWaitMs = 20;  // between them



// The value of an exercised or expired option in price units; sets its
// current price (the underlying, or 0 out of the money).
double settledOptionValue(TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  const double u = t->ContractPrice > 0 ? t->ContractPrice : (a ? a->Price : 0);
  t->Price = static_cast<float>(u);
  const double ub = u - (a ? a->Spread : 0);
  const double strike = t->Strike;
  const bool isLong = tradeIsLong(t);
  const double premium = t->EntryPrice - (isLong ? 0 : t->Spread);
  const bool call = (t->ContractKind & kContractCall) != 0;
  const bool inTheMoney = call ? ub > strike : strike > u;
  if (!inTheMoney) {
    t->Price = 0;
    if (isLong) t->Spread = 0;
    return isLong ? -premium : premium;
  }
  if (isLong) return call ? (ub - strike) - premium : (strike - u) - premium;
  return call ? (strike - u) + premium : (ub - strike) + premium;
}

// The value of the trade in price units.
double priceUnitsValue(TradeRecord* t) {
  const bool settled = (t->Flags & (kTradeExercised | kTradeExpired)) != 0;
  if (tradeIsOption(t) && settled) return settledOptionValue(t);
  const double spread = tradeSpread(t);
  const double entry = t->EntryPrice, current = t->Price;
  return tradeIsLong(t) ? current - entry - spread : entry - current - spread;
}

// The bodies of setTradeExitPrice and accrueRollover, inline in the valuation
// that runs for every open trade several times a bar.
inline void setExitPrice(TradeRecord* t, double price) {
  if (tradeIsOption(t)) return;
  if (price <= 0) printMessage(kPrintWindowLogClass1, "\nError 015: trade %s bad exit price %.4f", strtr(t), price);
  t->Price = static_cast<float>(price);
  const AssetRecord* a = tradeAsset(t);
  if (isTradeRun() || !(t->Flags & kTradeDetrended) || !a || !a->CloseArray) return;
  if (g->RunBars < 2 || g->CurrentBar < a->FirstPriceBar) return;
  const int last = std::min(g->StartBar + g->RunBars, a->EndPriceBar);
  const int bars = last - g->StartBar;
  if (bars <= 0) return;
  const double slope = (a->CloseArray[last] - a->CloseArray[g->StartBar]) / bars;
  const int n = std::max(g->CurrentBar - t->EntryBar, 1);
  t->Price = static_cast<float>(t->Price - slope * n);
}

inline void accrue(TradeRecord* t, double time) { accrueInline(t, time); }

// The excursions of a trade valued from prices alone at price: what a
// valuation at price leaves that the valuation at another price and the same
// time does not replace.
inline void excursionAt(TradeRecord* t, double price) {
  setExitPrice(t, price);
  const double v = priceUnitsValue(t);
  t->MFE = static_cast<float>(std::max<double>(t->MFE, v));
  t->MAE = static_cast<float>(std::max<double>(t->MAE, -v));
}

// The whole valuation of a trade valued from prices alone (valuedFromPrice):
// its price, rollover, spread, excursions and profit.
inline double valueAt(TradeRecord* t, double price, double time) {
  setExitPrice(t, price);
  accrue(t, time);
  const double v = priceUnitsValue(t);
  t->MFE = static_cast<float>(std::max<double>(t->MFE, v));
  t->MAE = static_cast<float>(std::max<double>(t->MAE, -v));
  const double size = static_cast<double>(t->Lots) * t->Units;
  t->Profit = static_cast<float>((size * v + t->Roll - tradeCommission(t)) * g->FitWeight);
  return t->Profit;
}

// The broker closed the trade with fewer lots than it holds (its answer):
// the broker split it and closed one part. The part is booked, and the trade
// follows the rest to the identifier the broker names, polled there at once
// (that answer is returned; a rest closed as well is then marked closed at
// the broker), or its rest is left to the user (the answer, closed, is
// returned for a trade that no longer is the program's): so it is when the
// broker names a ticket that is not the rest (an advisor's answer to a
// command it doesn't know may be anything). A broker that splits no trades
// changes nothing.
int followSplitTrade(TradeRecord* t, int answer) {
  const int rest = restOfSplitTrade(t, t->Id);
  if (rest == 0) return answer;
  const RestAtBroker held = rest > 0 ? restAtBroker(t, rest, t->Lots + answer).held : RestAtBroker::kNotTheRest;
  bookSplitTrade(t, -answer, rest, held, currentTickTime());
  return restFollowed(held) ? updateTradeFromBroker(t) : answer;
}

}  // namespace

double updateTradeValue(TradeRecord* t, double price, int mode, double time) {
  if (valuedFromPrice(t)) return valueAt(t, price, time);
  if (t->Flags & kTradeCancelled) {
    t->Profit = 0;
    return 0;
  }
  const AssetRecord* a = tradeAsset(t);
  if (execution().valuedAtBroker(t, mode)) {
    if (!tradeIsOption(t)) {
      const bool unmoved = a && std::fabs(t->Price - price) < a->PIP * kCacheMove;
      if (t->Profit != 0 && mode == kValueNormal && !(t->Flags & kTradeGtc) && unmoved)
        return t->Profit;
      setExitPrice(t, price);
      accrue(t, time);
      t->Profit = 0;
      const int r = updateTradeFromBroker(t);
      if (!(t->Flags & kTradeOpen)) return 0;  // its rest was left to the user
      if (r < 0) t->Flags |= kTradeBrokerClosed;
      if (r > 0) t->Flags &= ~kTradeBrokerClosed;
    } else {
      t->Profit = 0;
    }
  } else {
    if (!tradeIsOption(t)) {
      setExitPrice(t, price);
      accrue(t, time);
    }
    t->Profit = 0;
  }

  double v;
  if (t->FixedResult != 0) {
    t->Profit = t->FixedResult;
    const double size = static_cast<double>(t->Lots) * t->Units;
    v = size != 0 ? t->FixedResult / size : 0;
  } else {
    v = priceUnitsValue(t);
  }
  t->MFE = static_cast<float>(std::max<double>(t->MFE, v));
  t->MAE = static_cast<float>(std::max<double>(t->MAE, -v));

  if (testFlag(static_cast<int>(kModeBinary))) {
    const double payout = v > 0 ? (a ? a->WinPayout : 0) : (a ? a->LossPayout : 0) - 100;
    t->Profit = static_cast<float>(t->Lots * 0.01 * payout);
    return t->Profit;
  }
  if (t->Profit == 0) {
    const double size = static_cast<double>(t->Lots) * t->Units;
    t->Profit = static_cast<float>((size * v + t->Roll - tradeCommission(t)) * g->FitWeight);
  }
  return t->Profit;
}

void updateTradeExcursion(TradeRecord* t, double price, double time) {
  if ((t->Flags & (kTradeCancelled | kTradeDetrended)) || tradeIsOption(t) || t->FixedResult != 0 ||
      isTradeRun()) {
    updateTradeValue(t, price, kValueNormal, time);
    return;
  }
  excursionAt(t, price);
}

namespace {

// Whether the broker's answer tells of the trade itself. In NFA mode the
// broker keeps positions, not trades, and answers for the order that the
// trade's ID names: its entry order until a part of the trade is closed,
// then that part's exit order, whose lots and prices are nothing of the
// trade.
bool answerIsOfTheTrade(const TradeRecord* t) {
  return !((g->ModeFlags & kModeNfa) && (t->Flags2 & kTrade2PartClosed));
}

// The broker's answer r as a late fill of the entry order: more lots than
// the trade holds, no more than it asked for, and no part of the trade closed
// yet (after a partial exit the trade holds what is left; an exit cancels
// what a good-till-cancelled entry had not filled).
bool isLateFill(const TradeRecord* t, int r) {
  return !(t->Flags2 & kTrade2PartClosed) && r <= t->LotsAtEntry && r > t->Lots;
}

}  // namespace

int updateTradeFromBroker(TradeRecord* t) {
  double open = -1, close = 0, roll = 0, profit = 0;
  const int r = brokerHost().trade(t, &open, &close, &roll, &profit);
  if (!answerIsOfTheTrade(t)) return r;
  if (r != 0) takeBrokerFigures(t, open, close, roll, profit);
  if (splitByBroker(t, r)) return followSplitTrade(t, r);
  if (isLateFill(t, r)) {
    printMessage(kPrintLiveLogLastCycle, "\n%s filled %i lots of %i", strtr(t), r, t->LotsAtEntry);
    t->Lots = r;
  } else if (r > 0 && r < t->Lots && !(t->Flags & kTradeGtc) && !(g->ModeFlags & kModeNfa)) {
    // The broker holds less than the trade: the rest was closed outside the
    // program. Not so for a good-till-cancelled order, which may still be
    // filling, nor in NFA mode: there the broker keeps positions, not
    // trades, its answer is what an order got, and a partial exit makes its
    // opposite order the trade's ID.
    tradeParts().closeOutsidePart(t, t->Lots - r, currentTickTime());
  }
  return r;
}

void takeBrokerFigures(TradeRecord* t, double open, double close, double roll, double profit) {
  const AssetRecord* a = tradeAsset(t);
  const bool isLong = tradeIsLong(t);
  if (open > 0) t->EntryPrice = static_cast<float>(hostPriceFromBroker(a, open, isLong ? 0 : t->Spread));
  if (close > 0) t->Price = static_cast<float>(hostPriceFromBroker(a, close, isLong && a ? a->Spread : 0));
  if (roll != 0) t->Roll = static_cast<float>(roll);
  if (profit != 0 && !(g->BrokerPatch & kPatchProfit))
    t->Profit = static_cast<float>(profit - tradeCommission(t));
}

bool splitByBroker(const TradeRecord* t, int answer) {
  return answer < 0 && -answer < t->Lots && !(t->Flags & kTradeGtc) && !(g->ModeFlags & kModeNfa);
}

int askBrokerForTrade(TradeRecord* t, BrokerFigures* figures) {
  const BrokerFigures asked = *figures;
  int answer = 0;
  for (int i = 0; i < kBrokerAsks && answer == 0; i++) {
    if (i > 0) {
      windowPort().pumpMessages(true);
      platform::sleepMilliseconds(kBrokerAskWaitMs);
    }
    *figures = asked;
    answer = brokerHost().trade(t, &figures->open, &figures->close, &figures->roll, &figures->profit);
  }
  return answer;
}

int restOfSplitTrade(const TradeRecord* t, int ticket) {
  return static_cast<int>(brokerHost().command(tradeAsset(t), kBrokerRestOfTrade, ticket));
}

RestLook restAtBroker(TradeRecord* t, int restId, int restLots) {
  RestLook look;
  if (restLots <= 0 || isTradeTicket(restId)) return look;
  const int id = t->Id;
  t->Id = restId;
  BrokerFigures& f = look.figures;
  f.open = -1;
  look.answer = askBrokerForTrade(t, &f);
  t->Id = id;
  const int answer = look.answer;
  if (answer == 0) {
    look.held = RestAtBroker::kUnknown;
    return look;
  }
  const bool lotsOfTheRest = answer == restLots || (answer < 0 && -answer <= restLots);
  if (!lotsOfTheRest || !(f.open > 0)) return look;
  const AssetRecord* a = tradeAsset(t);
  const double entry = hostPriceFromBroker(a, f.open, tradeIsLong(t) ? 0 : t->Spread);
  const double tolerance = std::max((a ? a->PIP : 0) * kCacheMove, std::fabs(t->EntryPrice) * 1e-6);
  if (std::fabs(entry - t->EntryPrice) > tolerance) return look;
  if (answer > 0)
    look.held = RestAtBroker::kOpen;
  else
    look.held = -answer < restLots ? RestAtBroker::kSplitAgain : RestAtBroker::kClosed;
  return look;
}

bool followRest(TradeRecord* t, int restId, RestAtBroker held, double time) {
  if (restFollowed(held)) {
    takeBrokerId(t, restId);
    return true;
  }
  tradeParts().leaveTradeToUser(t, held == RestAtBroker::kUnknown ? restId : t->Id, time);
  return false;
}

void bookSplitTrade(TradeRecord* t, int closedLots, int restId, RestAtBroker held, double time) {
  tradeParts().closeOutsidePart(t, closedLots, time);
  if (followRest(t, restId, held, time) && isTradeRun()) brokerHost().saveTradeStatus();
}

void setTradeExitPrice(TradeRecord* t, double price) { setExitPrice(t, price); }

void accrueRollover(TradeRecord* t, double time) { accrue(t, time); }

int checkTradeLevel(TradeRecord* t, const char* name, int above, double level) {
  if (tradeIsOption(t)) return 1;
  const bool ok = above ? t->EntryPrice >= level : t->EntryPrice <= level;
  if (ok) return 1;
  AnalysisServices& f = analysisServices();
  const std::string levelText = f.formatPrice(level, 0);
  const std::string entryText = f.formatPrice(t->EntryPrice, 0);
  printMessage(kPrintTradeLine, "\n%s skipped: bad %s %s at entry %s", strtr(t), name, levelText.c_str(),
               entryText.c_str());
  cancelTradeRecord(t, kTradeRemoved);
  return 0;
}

namespace {

// The run's open-trade totals and every component's open figures before the
// trades are counted.
void clearOpenFigures() {
  g->LossValue = g->WinValue = 0;
  g->PhantomCount = g->PendingCount = g->ActiveTradeCount = 0;
  g->OpenLongCount = g->OpenShortCount = 0;
  g->WinningOpenCount = g->LosingOpenCount = g->SecuredWinCount = 0;
  g->MarginSum = 0;
  for (ComponentStatus* c : componentRecords()) {
    c->WinValue = c->LossValue = 0;
    c->WinningOpen = c->LosingOpen = c->PendingCount = 0;
  }
}

// Counts and values the trades of the open list; valued: their values stand
// (the handler's pass valued them at this bar and time).
void markOpenTrades(const std::vector<TradeRecord*>& trades, double now, bool valued) {
  for (TradeRecord* t : trades) {
    const uint32_t flags = t->Flags;
    const bool pending = (flags & kTradePending) != 0;
    const bool open = (flags & kTradeOpen) != 0;
    const bool phantom = (flags & kTradePhantom) != 0;
    if (phantom) {
      g->PhantomCount += 1;
      if (pending && (flags & kTradeVirtual) == kTradeVirtual) g->PendingCount += 1;
    } else if (pending) {
      g->ActiveTradeCount += 1;
      g->PendingCount += 1;
    } else if (open) {
      g->ActiveTradeCount += 1;
      if (flags & kTradeShort)
        g->OpenShortCount += 1;
      else
        g->OpenLongCount += 1;
    }
    ComponentStatus* c = t->Component;
    if (pending) {
      if (c) c->PendingCount += 1;
      continue;
    }
    if (!open) continue;
    g->MarginSum += marginPerLot(t) * t->Lots;
    const double v = valued ? t->Profit : updateTradeValue(t, tradeCurrentPrice(t), kValueNormal, now);
    const bool countComponent = c && !tradeIsPool(t);
    if (v >= 0) {
      if (countComponent) {
        c->WinValue += v;
        c->WinningOpen += 1;
      }
      if (!phantom) {
        g->WinValue += v;
        g->WinningOpenCount += 1;
        if (stopIsInProfit(t)) g->SecuredWinCount += 1;
      }
    } else {
      if (countComponent) {
        c->LossValue -= v;
        c->LosingOpen += 1;
      }
      if (!phantom) {
        g->LossValue -= v;
        g->LosingOpenCount += 1;
      }
    }
  }
}

}  // namespace

namespace {

void markOpenTradesNow(const ValuedPass& pass) {
  clearOpenFigures();
  const std::vector<TradeRecord*>& trades = openTrades();
  if (!trades.empty()) {  // the bars without trades need no time
    const double now = currentTickTime();
    // Right after a pass of the handler that valued every open trade at its
    // current price and this time, with nothing run in between, the trades'
    // values stand: a valuation now would leave every byte as it is.
    const bool valued = pass.valid && pass.bar == g->CurrentBar && pass.time == now &&
                        !(g->DataFlags & kDataInRun);
    markOpenTrades(trades, now, valued);
  }
  g->Stats.MaxOpenMargin = std::max(g->Stats.MaxOpenMargin, g->MarginSum);
  g->MaxOpenTrades = std::max(g->MaxOpenTrades, g->OpenLongCount + g->OpenShortCount);
}

}  // namespace

void markToMarket() {
  const ValuedPass pass = valuedPass;
  valuedPass.valid = false;
  if (runStopped()) return;
  markOpenTradesNow(pass);
}

void markToMarketAtStop() {
  valuedPass.valid = false;
  markOpenTradesNow(ValuedPass{});
}

}  // namespace engine
