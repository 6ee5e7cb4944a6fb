// The entry core and the entry script functions.
#include "engine/trades/trade_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/flags.h"
#include "engine/core/market_hours.h"
#include "engine/core/script_time.h"
#include "engine/core/series.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/messages/message_printer.h"
#include "engine/messages/text_format.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "engine/trades/execution.h"
#include "engine/trades/order_opening.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"

namespace engine {

namespace {

constexpr int kInvalidMode = kPrintWindowLogLastCycle | kPrintAlert;   // "Error 010"
constexpr int kMarketLevel = 1;       // weekend level of the market-hours test of entries
using platform::kSecondsPerDay;
constexpr double kCurrencyLotUnits = 100000;  // Amount of a currency pair counts standard lots
constexpr double kMaxMargin = 999999;
constexpr int kMostLots = 1000000000;    // sizing never goes beyond an asset's largest MaxLots

// Levels passed as arguments of one entry. enterTrade clears them when it ends, refused or not, so
// they cannot leak into the next entry.
double entryParameters[kEntryParameters];
// The trade function waiting for the next trade. createTrade moves it into the record and clears
// it; while it is set, takeLevels ignores entryParameters.
TradeFunction pendingTmf = nullptr;
double tmfParameters[kEntryParameters];

// The numbers that follow `fixed` fixed arguments of a variadic call, into
// out (room for `most` values; those not passed are 0): from a strategy
// library `most` doubles; from compiled code as many as its call announced,
// at most `most`, each read by its type; none when no call was announced.
// Returns the count read.
int readVariadic(va_list* args, int fixed, double* out, int most = kEntryParameters) {
  // Cleared before the early return below, so callers can use the whole array even when nothing
  // was announced.
  std::fill(out, out + most, 0.0);
  int count = 0;
  uint32_t layout = 0;
  const bool library = (g->DataFlags & kDataLibrary) != 0;
  if (!library && !takeCallSignature(&count, &layout)) return 0;
  // The announced count includes the fixed arguments: 4 announced with 1 fixed leaves 3 to read.
  // The clamp turns a negative rest into 0 and keeps the loop inside out.
  const int n = library ? most : std::clamp(count - fixed, 0, most);
  for (int i = 0; i < n; ++i) {
    const int type = library ? 6 : argumentTypeCode(layout, fixed + i, 6);
    out[i] = variadicNumber(type, args);
  }
  return n;
}

bool phantomSwitch() { return windowPort().phantomTrading(); }

// One entry under way.
struct Entry {
  uint32_t type = 0;
  const char* algo = "";
  // When not 0 it replaces the computed lots and bypasses the sizing from margin and risk.
  int lotsArgument = 0;
  double time = 0;
  AssetRecord* asset = nullptr;
  ContractEntry* contract = nullptr;  // null unless a contract is entered
  bool isShort = false, pool = false, phantom = false, option = false;
  double lots = 0;  // before sizing
  // The sign of entry carries the kind: positive for a stop entry, negative for a limit entry, 0
  // for entering at the market.
  double entry = 0, stop = 0, takeProfit = 0, trail = 0, slope = 0, lock = 0, step = 0;
  double price = 0;
  double units = 0;
  double riskPerLot = 0;
  // The final number of lots; anything below 1 makes withinLimits refuse the entry.
  int n = 0;
  // Set once a reason was printed, so that withinLimits does not add a second one for the same
  // refusal.
  bool skipPrinted = false;
  ComponentStatus* component = nullptr;
};

// "[asset:algo:L]" of an entry that has no trade yet.
std::string entryName(const Entry& e) {
  char text[64];
  std::snprintf(text, sizeof text, "[%.15s:%.15s:%s]", e.asset ? e.asset->Name : "", e.algo,
                sideLetter(e.type));
  return text;
}

void skip(Entry& e, const char* format, ...) __attribute__((format(printf, 2, 3)));
void skip(Entry& e, const char* format, ...) {
  if (verbosityLevel() <= 2) return;
  char reason[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  printSkipped(entryName(e).c_str(), reason);
  e.skipPrinted = true;
}

std::string priceText(double value) { return analysisServices().formatPrice(value, 0); }
std::string clockText(double time) { return strdate("%H:%M:%S", time); }

// Step 1: the checks that skip an entry. False ends it.
bool passesSkipChecks(Entry& e) {
  if (!e.asset || !executionChosen()) return false;  // no entry between runs
  // Pool entries follow the virtual trades and pass over the bar, frame and market-hours checks.
  // Their time may still be 0 here; enterCore fills it in.
  if (e.pool) return !isLookBack();
  // With delayed fills the last quote supplies the time, and the bar range and market hours are
  // not tested.
  if (execution().delayedFills()) {
    if (runStopped()) return false;
    if (e.time == 0) e.time = g->LastQuoteTime;
    return true;
  }
  if (!barInTradeRange()) {
    if (g->CurrentBar > 0)
      skip(e, "outside bars %i..%i", std::max(g->LookBack + e.asset->FirstPriceBar, g->StartBar),
           std::min(e.asset->EndPriceBar, g->EndBar));
    return false;
  }
  // The first reason found is the one printed. The time must be set before the market-hours test,
  // which needs it.
  const char* reason = nullptr;
  if (isSkippedPeriod() || isInSample())
    reason = "in-sample";
  else if (runStopped() || (g->RunState & kRunQuit))
    reason = "quit";
  else if (!frameBegins())
    reason = "frame";
  if (!reason && e.time == 0) e.time = currentTickTime();
  if (!reason && isMarketClosed(e.time, 0, e.asset, kMarketLevel)) reason = "market hours";
  if (reason) skip(e, "%s", reason);
  return reason == nullptr;
}

// Step 3: the lots before sizing.
double entryLots(const Entry& e) {
  double lots = g->Lots;
  // Amount, when set, takes the place of Lots: for contracts it is their number, at least 1;
  // otherwise it is divided by the lot size. A currency pair with Amount 0.1 and LotAmount 1000
  // gives 0.1 * 100000 / 1000 = 10 lots.
  if (g->Amount > 0) {
    if (e.contract) {
      lots = std::max(g->Amount, 1.0);
    } else {
      const bool pair = (e.asset->AssetFlags & kAssetCurrencyPair) != 0;
      lots = g->Amount * (pair ? kCurrencyLotUnits : 1) / e.asset->LotAmount;
      if (g->Lots > 0 && lots <= 1) lots = 1;
    }
  }
  return e.lotsArgument != 0 ? e.lotsArgument : lots;
}

// Step 4: the levels, and the entry line.
void takeLevels(Entry& e) {
  const double* p = entryParameters;
  // An argument of 0 means not given, so a script cannot switch off a global level by passing 0.
  // With a trade function the globals apply, since its arguments belong to the function.
  auto pick = [&](int i, double global) { return pendingTmf || p[i] == 0 ? global : p[i]; };
  e.entry = pick(0, g->Entry);
  e.stop = pick(1, g->Stop);
  e.takeProfit = pick(2, g->TakeProfit);
  e.trail = pick(3, g->Trail);
  e.slope = pick(4, g->TrailSlope);
  e.lock = pick(5, g->TrailLock);
  e.step = pick(6, g->TrailStep);
  if (isTrainRun() || !(verbosityLevel() > 2 || e.entry != 0 || g->OrderDelay != 0)) return;
  char text[kMessageSize];
  int used = formatText(text, sizeof text, "\nEnter %.0f%s %s %s", e.lots,
                           e.contract ? optionTypeName(e.contract->type) : "",
                           sideLetter(e.type), e.asset->Name);
  // The test stops further pieces once the line is full; without it the remaining size, an
  // unsigned difference, could wrap to a huge number.
  auto add = [&](const char* format, auto value) {
    if (used < static_cast<int>(sizeof text))
      used += formatText(text + used, sizeof text - used, format, value);
  };
  if (e.entry != 0) add(" Entry %s", priceText(e.entry).c_str());
  if (g->OrderDelay != 0) add(" Delay %.1f", g->OrderDelay);
  if (e.stop != 0) add(" Stop %s", priceText(e.stop).c_str());
  if (e.trail != 0) add(" Trail %s", priceText(e.trail).c_str());
  if (e.takeProfit != 0) add(" TP %s", priceText(e.takeProfit).c_str());
  add(" at %s", clockText(e.time).c_str());
  printMessage(kPrintTradeLine, "%s", text);
}

// Step 6: the parameter checks; false after "Error 010".
bool parametersValid(const Entry& e) {
  // Pool entries skip these checks, so their caller has to keep the lots within MaxLots itself.
  if (e.pool) return true;
  const char* head = "\nError 010: Invalid ";
  const char* name = e.asset->Name;
  const AssetRecord* a = e.asset;
  if (!e.option) {
    // Stop and target may be a distance or a level, and either must stay below twice the price: at
    // 1.20 a stop of 2.40 is refused. At a price of 0 even a stop of 0 fails, which ends an entry
    // that has no price.
    if (e.stop < 0 || e.stop >= 2 * e.price) {
      printMessage(kInvalidMode, "%s%s Stop: %s Price: %s", head, name, priceText(e.stop).c_str(),
                   priceText(e.price).c_str());
      return false;
    }
    if (e.takeProfit < 0 || e.takeProfit >= 2 * e.price) {
      printMessage(kInvalidMode, "%s%s TakeProfit: %.4f", head, name, e.takeProfit);
      return false;
    }
  }
  if (g->Margin < 0 || g->Margin >= kMaxMargin) {
    printMessage(kInvalidMode, "%s%s Margin: %s", head, name,
                 analysisServices().formatAmount(g->Margin));
    return false;
  }
  if (e.lots > a->MaxLots) {
    printMessage(kInvalidMode, "%s%s Lots: %i (max %i)", head, name, static_cast<int>(e.lots),
                 a->MaxLots);
    return false;
  }
  // Both values feed the units and the sizing of a normal trade. A contract is judged by its
  // expiry and multiplier instead, and by its strike if it is an option.
  if (!e.contract && (a->MarginCost <= 0 || a->PIPCost <= 0)) {
    printMessage(kInvalidMode, "%s%s parameters (MarginCost %.4f PIPCost %.4f)", head, name,
                 a->MarginCost, a->PIPCost);
    return false;
  }
  if (e.contract && (e.contract->expiry == 0 || a->ContractMultiplier == 0 ||
                     (e.option && e.contract->strike == 0))) {
    printMessage(kInvalidMode, "%s%s contract (Mult %d Exp %d Strk %s)", head, name,
                 a->ContractMultiplier, e.contract->expiry, priceText(e.contract->strike).c_str());
    return false;
  }
  return true;
}

// Step 9, the sizing from margin and risk.
void sizeFromMarginAndRisk(Entry& e) {
  // The lots follow from the margin, capped by the risk when a stop is set. With Risk 100, a risk
  // of 20 per lot, MarginCost 50 and Margin 200: M = 100 / 20 * 50 = 250, cut to 200; the margin
  // allows 200 / 50 + 0.5 = 4.5 and the risk 5.5, so with Lots 1 the entry gets 4.
  const AssetRecord* a = e.asset;
  const double p = e.riskPerLot;
  const bool riskStop = g->Risk > 0 && e.stop > 0;
  double M = g->Margin;
  if (riskStop) {
    M = g->Risk / p * a->MarginCost;
    // A Margin below 1 does not cap the margin derived from the risk.
    if (g->Margin >= 1) M = std::min(M, g->Margin);
  }
  if (M <= 0) {
    e.n = 1;
    return;
  }
  // Margin saved up by refused entries of this component is spent here and then cleared; a refusal
  // below puts the whole of M back.
  if (testFlag(static_cast<int>(kModeCarryMargin))) M += e.component->CarriedMargin;
  e.component->CarriedMargin = 0;
  double n = std::max(std::fabs(e.lots), a->MarginCost > 0 ? M / a->MarginCost + 0.5 : 0);
  if (riskStop) {
    const double r = g->Risk / p + 0.5;
    // A risk too small for half a lot still gives one lot; whether that is too much is decided by
    // the risk limit below.
    n = r < 1 ? 1 : std::min(n, r);
  }
  // Limited before the cast, because converting a double beyond the int range is undefined.
  e.n = static_cast<int>(std::min(n, static_cast<double>(kMostLots)));
  if (e.phantom) return;
  // Rounding up to one lot may overshoot the risk, and up to twice is tolerated: Risk 100 with 250
  // per lot gives one lot, 250 > 200, so the entry is dropped. With n then 0 the margin test
  // cannot trip as well, so M is carried over just once.
  if (testFlag(static_cast<int>(kModeRiskLimit)) && e.n * p > 2 * g->Risk) {
    skip(e, "Risk %.0f  Min %.0f", g->Risk, e.n * p);
    e.n = 0;
    e.component->CarriedMargin += M;
  }
  if (testFlag(static_cast<int>(kModeMarginLimit)) && e.n * a->MarginCost > 2 * M) {
    skip(e, "Margin %.0f  Min %.0f", M, e.n * a->MarginCost);
    e.n = 0;
    e.component->CarriedMargin += M;
  }
}

// Step 9, the account check of live entries.
void checkAccount(Entry& e) {
  // Applies to live entries that reach the broker. The risk limit is measured against the balance
  // less open risk and margin, the margin limit against the equity less open margin.
  if (!isTradeRun() || phantomSwitch() || e.phantom || e.n == 0) return;
  const double need = (e.asset->MarginCost + e.riskPerLot) * e.n;
  if (testFlag(static_cast<int>(kModeRiskLimit)) &&
      g->Balance - g->RiskTotal - g->MarginSum - need < 0) {
    skip(e, "Total Risk %.0f", g->RiskTotal);
    e.n = 0;
  }
  if (e.n != 0 && testFlag(static_cast<int>(kModeMarginLimit)) &&
      g->Equity - g->MarginSum - need < 0) {
    skip(e, "Total Margin %.0f", g->MarginSum);
    e.n = 0;
  }
}

// Step 9: the number of lots.
void sizeEntry(Entry& e) {
  const AssetRecord* a = e.asset;
  // The loss of one lot at its stop, with spread and commission: a distance of 0.0050 and a spread
  // of 0.0002 at 1000 units cost 5.2 plus commission.
  e.riskPerLot = (stopDistance(e.stop, e.price) + a->Spread) * e.units +
                 commissionPerLot(a) * lotAmountOf(a);
  if (e.lots == 0 || (e.lotsArgument == 0 && g->Margin <= 0)) {
    e.n = 0;
    // With an entry level set nothing is printed here, and withinLimits reports the 0 lots
    // instead.
    if (e.entry == 0) skip(e, "Amount = 0");
    return;
  }
  // The order of the cases matters: training without trade sizes uses one lot even if the script
  // passed a number, and the binary mode comes before explicit lots.
  if (isTrainRun() && !(g->TrainMode & kTrainTradeSizes))
    e.n = 1;
  else if (testFlag(static_cast<int>(kModeBinary)))
    e.n = static_cast<int>(std::min(std::max(std::fabs(e.lots), g->Margin), 1.0 * kMostLots));
  else if (e.pool || e.lotsArgument != 0)
    e.n = static_cast<int>(e.lots);
  else
    sizeFromMarginAndRisk(e);
  checkAccount(e);
}

// Step 10: side and count limits. False refuses the entry.
bool withinLimits(Entry& e) {
  // The size of MaxLong or MaxShort is the limit and 0 means none. Its sign is used on refusal: a
  // positive limit also passes the new levels on to the open trades.
  const int maxSide = e.isShort ? g->MaxShort : g->MaxLong;
  const ComponentStatus* c = e.component;
  const bool maxReached = !isTrainRun() && !e.pool && maxSide != 0 &&
                          c->WinningOpen + c->LosingOpen + c->PendingCount >= std::abs(maxSide);
  const char* algo = g->AlgoName ? g->AlgoName : "";
  // An algo name holding ":L" admits long entries alone, one with ":S" short entries alone.
  const bool wrongSide =
      !e.pool && std::strstr(algo, e.isShort ? ":L" : ":S") != nullptr;
  if (e.n >= 1 && !wrongSide && !maxReached) return true;
  if (!e.skipPrinted) {
    if (maxReached)
      skip(e, "Max %i", maxSide);
    else
      skip(e, "Lots %i", e.n);
  }
  if (!e.option) {
    // A refused entry still acts as a signal: trades of the opposite side are handed over for
    // closing even though nothing is opened. This holds for a refusal for lack of lots too.
    tradeParts().closeOppositeTrades(e.component, e.price, e.time, 0);
    if (maxSide > 0) tradeParts().adjustOpenTrades(e.component, e.price, e.stop, e.takeProfit);
  }
  return false;
}

// Step 12: phantom entries.
bool isPhantomEntry(const Entry& e) {
  if (e.pool) return false;
  // In live trading the window's switch turns entries into phantoms before the script's own wishes
  // are looked at; pool trades are exempt because they carry the real position.
  if (isTradeRun() && phantomSwitch()) return true;
  const bool wanted = g->Lots < 0 || (g->EntryFlags & kEntryPhantom);
  return wanted && (!isTrainRun() || (g->TrainMode & kTrainPhantom));
}

// The component's waiting advise signals (count + 1 doubles) into a buffer
// that the trade owns.
void copyAdviseSignals(const ComponentStatus* c, TradeRecord* t) {
  // Without signals or without a buffer the trade simply goes on with no copy attached.
  AnalysisServices& learning = analysisServices();
  const double* signals = learning.adviseSignals();
  const int n = c->SignalCount + 1;
  double* copy = signals ? learning.allocSignalBuffer(n) : nullptr;
  if (!copy) return;
  std::copy(signals, signals + n, copy);
  t->Extra = copy;
}

// Steps 11 to 13: the record, its kind and its marks.
TradeRecord* createTrade(Entry& e) {
  TradeRecord* t = newTradeRecord();
  if (!t) return nullptr;
  if (pendingTmf) {
    t->Tmf = pendingTmf;
    for (int i = 0; i < kEntryParameters; ++i) t->TmfParameters[i] = static_cast<float>(tmfParameters[i]);
    pendingTmf = nullptr;
  }
  t->Flags = e.type;
  t->Component = e.component;
  t->Lots = t->LotsAtEntry = e.n;
  t->Units = static_cast<float>(e.units);
  // From here on the trade is in the open list and counted as pending in its component, so a later
  // failure has to go through the cancelling of a trade, not just drop the pointer.
  appendToOpenList(t);
  e.component->PendingCount += 1;
  t->OrderLimit = g->OrderLimit;
  // The order limit is the limit of the order that opens the trade: the live
  // order and a trade function's second chance read it from the asset, as
  // exits read theirs.
  if (AssetRecord* a = e.component->Asset) a->EntryLimit = g->OrderLimit;

  // The kind decides the run's counters: a phantom enters none, a virtual trade the pending count,
  // a real one both the pending and the active count. Whoever changes this must keep it matched
  // with the code that lowers them.
  if (e.phantom) {
    t->Flags |= kTradePhantom;
  } else if (!e.pool && !isTrainRun() && (g->TradeMode & kTradeModeVirtualHedging) && g->Lots >= 0) {
    t->Flags |= kTradeVirtual;
    g->PendingCount += 1;
  } else {
    g->ActiveTradeCount += 1;
    g->PendingCount += 1;
  }
  if (e.component->Flags & kComponentSignalsWaiting) {
    copyAdviseSignals(e.component, t);
    e.component->Flags &= ~kComponentSignalsWaiting;
  }
  if ((g->DetrendMode & 3) == 1) t->Flags |= kTradeDetrended;
  t->Flags |= g->EntryFlags & kTradeEntryFlag;
  return t;
}

// Step 14: the time of a delayed entry (0 = none).
double delayedEntryTime(const Entry& e) {
  // OrderDelay is in seconds and times are in days: 30 seconds become 30 / 86400, about 0.00035.
  // The sign does not affect the length.
  const double delay = std::fabs(g->OrderDelay) / kSecondsPerDay;
  Execution& x = execution();
  if (x.delayedFills()) return delay + g->LastQuoteTime;
  if (!e.pool && g->OrderDelay != 0 && x.entriesWaitOrderDelay()) return e.time + delay;
  return 0;
}

// Step 15: levels and limits of a non-pool trade.
void storeLevels(const Entry& e, TradeRecord* t) {
  if (e.pool) {
    t->StopDistance = 0;
    return;
  }
  // LifeTime takes precedence over ExitBars; the extra bar is the same one that adjustOpenTrades
  // adds when it renews the lifetime.
  t->ExitBars = g->LifeTime ? g->LifeTime + 1 : g->ExitBars;
  t->EntryBars = g->EntryBars;
  t->TakeProfit = static_cast<float>(e.takeProfit);
  t->StopDistance = static_cast<float>(e.stop);
  t->TrailDistance = static_cast<float>(e.trail);
  // Slope, lock and step come in percent and are stored as fractions: 50 becomes 0.5.
  t->TrailSlope = static_cast<float>(e.slope / 100);
  t->TrailLock = static_cast<float>(e.lock / 100);
  t->TrailStep = static_cast<float>(e.step / 100);
  t->TrailFactor = static_cast<float>(g->TrailPercent / 100);
  if (e.entry == 0) return;
  if (e.entry > 0) t->Flags |= kTradeStopEntry;
  // The distance changes sign for a short, whose stop entry lies on the other side of the price
  // from a long one's.
  t->EntryLimit = static_cast<float>(levelFromDistance(e.isShort ? -e.entry : e.entry, e.price));
  printMessage(kPrintTradeLine, "\n%s %s %i@%s Entry %s", strtr(t), e.isShort ? "Short" : "Long", t->Lots,
               priceText(t->EntryLimit).c_str(), e.entry > 0 ? "stop" : "limit");
}

// Step 16: the contract of a contract trade.
void storeContract(const Entry& e, TradeRecord* t) {
  const ContractEntry* c = e.contract;
  if (!c) return;
  g->RunState |= kRunContracts;
  // The combo leg sits above the low 9 bits, next to the contract type: leg 2 adds 1024. It is
  // then reset so that the next contract does not become a leg by accident.
  t->ContractKind = (static_cast<uint32_t>(g->ComboLeg) << 9) | (c->type & kContractAny);
  g->ComboLeg = 0;
  t->ContractTime = c->time;
  t->Strike = c->strike;
  double spread = 0, underlying = 0;
  tradeParts().contractQuote(e.contract, &spread, &underlying);
  t->Spread = static_cast<float>(spread);
  t->ContractPrice = static_cast<float>(underlying);
  // The hundreds of ExpiryTime are hours, added as a fraction of the expiry day: 1600 gives 16 /
  // 24.
  t->ExitTime = dateFromYmd(c->expiry) + (g->ExpiryTime / 100) / 24.0;
  t->Units = static_cast<float>(t->Units * e.asset->ContractMultiplier);
  // A short sells at the bid and a long buys at the ask, so that side is the one tested. A missing
  // quote brings a warning and does not stop the entry.
  const bool unknown = e.isShort ? c->bid == 0 : c->ask == 0;
  if (unknown && verbosityLevel() >= 2)
    printMessage(kPrintWindowLog, "\nWarning 010: Unknown contract price for %s Exp %d Strk %s",
                 e.asset->Name, c->expiry, priceText(c->strike).c_str());
}

// Runs the steps in an order they depend on: the asset is tested before it is used, component,
// units and phantom state are known before sizing, and the record is created after the last
// refusal. Up to there null means that no trade exists.
TradeRecord* enterCore(Entry& e) {
  if (!passesSkipChecks(e)) return nullptr;
  if (e.time == 0) e.time = currentTickTime();
  e.lots = entryLots(e);
  takeLevels(e);
  e.price = e.contract ? tradeParts().contractPrice(e.contract) : tradeMarketPrice(nullptr);
  if (!parametersValid(e)) return nullptr;

  e.component = findComponentStatus(e.asset->Name, e.algo, e.isShort ? 1 : 0);
  g->RunState |= kRunNoStatusFile;
  if (e.isShort) g->RunState |= kRunShortTrades;
  // Account value of a price move of 1 per lot: a PIPCost of 0.1 at a PIP of 0.0001 gives 1000.
  e.units = e.asset->PIPCost / e.asset->PIP;
  if (diagnosticsMode())
    printMessage(kPrintDiagOnly, "\nTrade: units %.2f price %.5f", e.units, e.price);

  e.phantom = isPhantomEntry(e);
  sizeEntry(e);
  if (!withinLimits(e)) return nullptr;

  TradeRecord* t = createTrade(e);
  if (!t) return nullptr;
  t->EntryTime = delayedEntryTime(e);
  storeLevels(e, t);
  t->EntryBar = g->CurrentBar;
  storeContract(e, t);
  if (g->StatusFlags & kStatusInTick) t->Flags2 |= kTrade2InTmf;

  // The trade stays pending here, so that it cannot fill at the price of the bar that gave the
  // signal.
  if (execution().fillsAtNextBar()) return t;
  // High and low equal the price, as the entry has seen no range yet; a limit or stop entry opens
  // at once only if that one price satisfies it.
  if (!checkEntryHit(t, e.time, e.price, e.price, e.price)) {
    if (diagnosticsMode()) printMessage(kPrintDiagOnly, " - pending");
    return t;
  }
  if (!openTrade(t, e.price, e.time)) {
    if (diagnosticsMode()) printMessage(kPrintDiagOnly, "\nBuy: failed");
    // openTrade returns 0 both for a cancelled trade and for one held back by its trade function.
    // The pending flag tells them apart, and a held trade is still returned.
    if (!(t->Flags & kTradePending)) return nullptr;
  }
  return t;
}

// The script functions' common road: the side from type and the sign of lots.
TradeRecord* enterBySide(uint32_t type, int lots) {
  // Negative lots turn the side around: enterLong(-3) enters 3 lots short, and enterShort(-3)
  // enters 3 long.
  if (lots < 0) {
    type ^= kTradeShort;
    lots = -lots;
  }
  return enterTrade(type, currentAlgoBase(), lots, 0);
}

TradeRecord* enterWithTmf(uint32_t type, TradeFunction tmf, va_list* args) {
  double values[kEntryParameters];
  readVariadic(args, 1, values);
  setPendingTradeFunction(tmf, values, kEntryParameters);
  TradeRecord* t = enterTrade(type, currentAlgoBase(), 0, 0);
  pendingTmf = nullptr;  // a refused entry leaves no trade function for later entries
  return t;
}

}  // namespace

void setEntryParameters(const double* values, int n) {
  // Slots beyond n, or all of them when values is null, become 0, which takeLevels reads as not
  // given.
  for (int i = 0; i < kEntryParameters; ++i) entryParameters[i] = values && i < n ? values[i] : 0;
}

void setPendingTradeFunction(TradeFunction tmf, const double* values, int n) {
  pendingTmf = tmf;
  for (int i = 0; i < kEntryParameters; ++i) tmfParameters[i] = values && i < n ? values[i] : 0;
}

TradeRecord* enterTrade(uint32_t type, const char* algo, int lots, double time) {
  forgetValuedPass();
  Entry e;
  e.type = type;
  // Only a null name falls back to the current algo; the empty name that a pool entry may pass is
  // kept.
  e.algo = algo ? algo : currentAlgoBase();
  e.lotsArgument = lots;
  e.time = time;
  e.asset = g->CurrentAsset;
  e.isShort = (type & kTradeShort) != 0;
  e.pool = (type & kTradePool) != 0;
  // A current contract counts only if its type has a contract bit. Of those, options alone are
  // exempt from the stop and target checks and need a strike.
  if (g->CurrentContract && (g->CurrentContract->type & kContractAny)) {
    e.contract = g->CurrentContract;
    e.option = (e.contract->type & kContractOption) != 0;
  }
  TradeRecord* t = enterCore(e);
  setEntryParameters(nullptr, 0);
  return t;
}

TradeRecord* enterLong(int lots, ...) {
  double values[kEntryParameters];
  va_list args;
  va_start(args, lots);
  readVariadic(&args, 1, values);
  va_end(args);
  // Set right before the entry, which consumes and clears them. The values go in the order entry,
  // stop, take profit, trail, slope, lock, step.
  setEntryParameters(values, kEntryParameters);
  return enterBySide(kEnterLong, lots);
}

TradeRecord* enterShort(int lots, ...) {
  double values[kEntryParameters];
  va_list args;
  va_start(args, lots);
  readVariadic(&args, 1, values);
  va_end(args);
  setEntryParameters(values, kEntryParameters);
  return enterBySide(kEnterShort, lots);
}

TradeRecord* enterLong(TradeFunction tmf, ...) {
  va_list args;
  va_start(args, tmf);
  // The numbers after the function become its own parameters, not levels, so the levels of this
  // trade come from the global settings.
  TradeRecord* t = enterWithTmf(kEnterLong, tmf, &args);
  va_end(args);
  return t;
}

TradeRecord* enterShort(TradeFunction tmf, ...) {
  va_list args;
  va_start(args, tmf);
  TradeRecord* t = enterWithTmf(kEnterShort, tmf, &args);
  va_end(args);
  return t;
}

double setTmfParameters(double first, ...) {
  double values[kEntryParameters];
  va_list args;
  va_start(args, first);
  // The named argument fills slot 0, so the variadic ones start at slot 1 and one fewer is read.
  readVariadic(&args, 1, values + 1, kEntryParameters - 1);
  va_end(args);
  values[0] = first;
  // The function already waiting is kept and just its parameters are replaced; those not passed
  // become 0.
  setPendingTradeFunction(pendingTmf, values, kEntryParameters);
  return first;
}

}  // namespace engine
