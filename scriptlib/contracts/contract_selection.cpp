// Contract selection, quotes and prices, contract trades kept in step with the
// chain, positions, exercise and combination legs.
#include "scriptlib/contracts/contract_selection.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/number_format.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/contract_entry.h"
#include "engine/assets/price_access.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/checks.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "scriptlib/contracts/contract_chain.h"

namespace scriptlib {

using engine::AssetRecord;
using engine::ContractEntry;
using engine::g;
using engine::TradeRecord;

namespace {

constexpr int kMessageMode = engine::kPrintWindowLog;
// Both sides of a comparison are masked with these bits, because the type argument of a search can
// also carry request flags such as the monthly or relative one, which no match may depend on.
constexpr uint32_t kTypeBits = 0xF;       // the type bits the searches compare
constexpr double kEntryDelay = 5.787037037037037e-5;  // 5 seconds in days

int verbosity() { return g->OptionFlags & engine::kOptVerbosity; }

// Does not allocate, unlike assetChain: the result is null until the asset's chain block exists.
ContractEntry* chainOf(AssetRecord* a) {
  return a ? static_cast<ContractEntry*>(a->ContractChain) : nullptr;
}

bool isEmptyContract(const ContractEntry* c) {
  return !c || c == engine::emptyContract() || (c->type == 0 && c->expiry == 0);
}

// A field of an entry by its data set number (1 ask .. 6 strike).
double fieldOf(const ContractEntry& c, int field) {
  switch (field) {
    case kFieldAsk: return c.ask;
    case kFieldBid: return c.bid;
    case kFieldValue: return c.value;
    case kFieldVolume: return c.volume;
    case kFieldUnderlying: return c.underlying;
    // Any number other than the first five reads the strike, so contractFind rejects numbers
    // outside the range before they get here.
    default: return c.strike;
  }
}

// The check shared by the searches: false when there is nothing to search
// (reported unless the call asked for nothing).
bool searchable(int type, int days, double target) {
  AssetRecord* a = g->CurrentAsset;
  if (!a || a->ContractCount <= 0) return false;
  if (!assetChain(a)) return false;
  clearCurrentContract();
  a->ContractIndex = 0;
  if (type != 0 && days > 0) return true;
  if (type == 0 && days == 0 && target == 0) return false;
  engine::printMessage(kMessageMode, "\nError 011: Bad %s contract: type %d days %d strk %s", a->Name,
                       type, days, analysis::sftoa(target, 4));
  return false;
}

// The day from which days to expiry are counted. Without a bar date, live trading takes the
// present time and a test its start date, which can be a full date or a bare year: 2020 is not
// above 9999 and becomes 20200101, the first of January.
double referenceDate() {
  double date = currentBarDate();
  if (date >= 1) return date;
  if (engine::isTradeRun()) return engine::nowUtc(0);
  const int start = g->StartDate;
  return start > 9999 ? expiryDate(start) : expiryDate(start * 10000 + 101);
}

// The third Friday of a month falls on day 15 to 21; 22 also admits the Saturday after the latest
// one. For 20240119 the remainder is 19, so it counts as monthly.
bool monthlyExpiry(int ymd) {
  const int day = ymd % 100;
  return day >= 15 && day <= 22;
}

// The index of the entry whose expiry the search takes, or -1.
int findExpiry(const ContractEntry* chain, int count, uint32_t bits, int days, bool monthly) {
  int found = -1;
  // Values from 10001 up are an expiry YYYYMMDD that must match exactly; the monthly filter is not
  // applied. The loop runs through, so the last matching entry is returned, which is enough for
  // callers that need only its expiry.
  if (days >= 10001) {
    for (int i = 0; i < count; ++i)
      if ((chain[i].type & kTypeBits) == bits && chain[i].expiry == days) found = i;
    return found;
  }
  // A day count means the nearest expiry on or after the target day, never an earlier one. With a
  // reference of 45000.6 and 30 days the target is 45030: an expiry at 45028 is skipped, and 45035
  // beats 45042. Rounding down to midnight matters because expiry dates have no time of day;
  // otherwise an expiry on the target day itself would be lost.
  const double target = std::floor(referenceDate() + days);
  double best = 0;
  for (int i = 0; i < count; ++i) {
    const ContractEntry& c = chain[i];
    if ((c.type & kTypeBits) != bits || (monthly && !monthlyExpiry(c.expiry))) continue;
    const double date = expiryDate(c.expiry);
    if (date < target) continue;
    // The strict comparison keeps the first entry among those with the same expiry.
    if (found < 0 || date - target < best) {
      found = i;
      best = date - target;
    }
  }
  return found;
}

// The entry must lie in the chain of the given asset, since the index is the pointer distance from
// the chain's start. It counts from 0, while contract(n) counts from 1.
ContractEntry* select(AssetRecord* a, ContractEntry* c) {
  g->CurrentContract = c;
  a->ContractIndex = static_cast<int>(c - chainOf(a));
  return c;
}

// contractFind without the validity check; quiet leaves out the message of a
// missing expiry.
ContractEntry* findContract(int type, int days, double target, int field, bool quiet) {
  AssetRecord* a = g->CurrentAsset;
  ContractEntry* chain = chainOf(a);
  const int count = a->ContractCount;
  const uint32_t bits = static_cast<uint32_t>(type) & kTypeBits;
  const int at = findExpiry(chain, count, bits, days, type & kContractMonthly);
  if (at < 0) {
    if (!quiet)
      engine::printMessage(kMessageMode, "\nError 011: Type %d DTE %d Find %.2f no contracts!", type,
                           days, target);
    return nullptr;
  }
  // Without the option bit there is no strike to choose, so the entry found by expiry is the
  // result and target and field are ignored.
  if (!(bits & engine::kContractOption)) return select(a, &chain[at]);
  const int expiry = chain[at].expiry;
  const bool live = engine::isTradeRun();
  // Live entries may not have been quoted yet, and a zero ask, bid or underlying would distort the
  // distances. Entries with no ask are therefore quoted in the loop before they are compared, at
  // the cost of a broker request for each.
  const bool quoteFirst =
      live && (field == kFieldAsk || field == kFieldBid || field == kFieldUnderlying);
  int best = -1;
  double bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    ContractEntry& c = chain[i];
    if ((c.type & kTypeBits) != bits || c.expiry != expiry) continue;
    if (quoteFirst && c.ask == 0) contractQuote(&c, nullptr, nullptr);
    double value = target;
    // A relative target is an offset from the underlying price: -5 with the underlying at 100
    // looks for 95. The market price stands in when the entry has no underlying price.
    if (type & kContractRelative)
      value += c.underlying != 0 ? c.underlying : engine::tradeMarketPrice(nullptr);
    const double distance = std::fabs(fieldOf(c, field) - value);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      // A hit within 0.01 percent of the value ends the search, for a value of 100 a distance
      // below 0.01. In live trading this also saves the quote requests for the remaining entries.
      if (distance < 0.0001 * std::fabs(value)) break;
    }
  }
  return best < 0 ? nullptr : select(a, &chain[best]);
}

// The chain entry of a contract trade, or null.
ContractEntry* tradeContract(TradeRecord* t, bool quiet) {
  // The searches work on the current asset, so the trade's asset is swapped in for their duration
  // and put back before returning. The current contract is not put back: it becomes the entry
  // found, and callers that must keep the old one save it themselves.
  AssetRecord* saved = g->CurrentAsset;
  AssetRecord* a = engine::tradeAsset(t);
  if (a) g->CurrentAsset = a;
  ContractEntry* found = nullptr;
  const int type = static_cast<int>(t->ContractKind & engine::kContractAny) | kContractOfTrade;
  const int expiry = engine::ymdFromDate(t->ExitTime);
  // The extra trade bit goes into the check only and is stripped for the search. The expiry is
  // passed as YYYYMMDD, so findExpiry demands an exact match and the nearest strike of that expiry
  // is taken.
  if (searchable(type, expiry, t->Strike))
    found = findContract(type & ~kContractOfTrade, expiry, t->Strike, kFieldStrike, quiet);
  g->CurrentAsset = saved;
  if (found) g->CurrentContract = found;
  return found;
}

// Takes the contract's quote over into the trade; the middle of its quotes.
double priceTrade(TradeRecord* t, ContractEntry* c) {
  // Seeded with the trade's own values, because contractQuote leaves the underlying untouched when
  // the contract has none.
  double spread = t->Spread, underlying = t->ContractPrice;
  const double ask = contractQuote(c, &spread, &underlying);
  const double bid = c->bid;
  const bool outlier = g->OutlierRatio > 0 && t->Price > 0 && ask > 10 * t->Price && ask > 30 * t->Price;
  // An outlier leaves the trade's price, spread and value as they were; the contract itself keeps
  // the new quote, and the middle price is still returned.
  if (!outlier) {
    // Must run before the next line overwrites the stored underlying price, since the split is
    // detected from the old price against the new one.
    if (t->ContractPrice > 0 && underlying > 0) engine::detectSplit(t->ContractPrice, underlying);
    t->ContractPrice = static_cast<float>(underlying);
    // A short trade keeps the spread it already has; a long one takes over each new spread.
    if (!engine::tradeIsShort(t) || t->Spread == 0) t->Spread = static_cast<float>(spread);
    t->Price = static_cast<float>(ask);
    // Between runs (a panel's click) the trade is not valued.
    if (engine::executionChosen()) engine::updateTradeValue(t, ask, engine::kValueNormal, engine::currentTickTime());
  }
  return (ask + bid) / 2;
}

// Starts at -1, which matches no trading day, so the first missing contract can be reported.
int lastMissingDay = -1;  // trading day of the last "not traded today" report

void reportMissing(TradeRecord* t) {
  const AssetRecord* a = engine::tradeAsset(t);
  const int multiplier = a ? a->ContractMultiplier : 1;
  engine::printMessage(kMessageMode, "\n%s %s %i %.2f %i@%s not traded today", engine::strtr(t),
                       engine::optionTypeName(t->ContractKind), engine::ymdFromDate(t->ExitTime),
                       static_cast<double>(t->Strike), multiplier * t->Lots,
                       analysis::formatPrice(t->Price, 0));
}

int signedLots(const TradeRecord* t) { return engine::tradeIsShort(t) ? -t->Lots : t->Lots; }

int brokerPosition(AssetRecord* a, const char* symbol) {
  return static_cast<int>(contractCommand(a, kBrokerGetPosition, reinterpret_cast<intptr_t>(symbol)));
}

// The trade engine's parts: the engine's own exits, trade functions and
// hedging, with the contract code's quotes, prices, combo legs and exercise.
class ContractTradeParts final : public engine::EngineTradeParts {
 public:
  // The namespace prefix in these overrides is needed: the bare name would find the member itself
  // and call it without end.
  double contractQuote(ContractEntry* c, double* spread, double* underlying) override {
    return scriptlib::contractQuote(c, spread, underlying);
  }
  double contractPrice(ContractEntry* c) override { return scriptlib::contractPrice(c); }
  int comboLegs() override { return scriptlib::comboLegs(); }
  int exerciseAtBroker(TradeRecord* t) override { return scriptlib::exerciseAtBroker(t); }
};

ContractTradeParts tradeParts;

}  // namespace

// ---------------------------------------------------------------------------
// searches

ContractEntry* contractFind(int type, int days, double target, int field) {
  if (!searchable(type, days, target)) return nullptr;
  // Checked after searchable, so a bad field number has already cleared the current contract.
  if (field < kFieldAsk || field > kFieldStrike) {
    engine::reportInvalidParameter("contractFind");
    return nullptr;
  }
  return findContract(type, days, target, field, false);
}

ContractEntry* contract(int type, int days, double strike) {
  return contractFind(type, days, strike, kFieldStrike);
}

// The sign of the strike gives the direction: positive looks for the next higher strike, negative
// for the next lower one below its absolute value. With strikes 95, 100 and 105, a strike of 100
// yields 105 and -100 yields 95. The expiry must be the exact YYYYMMDD, as day counts are not
// converted here.
ContractEntry* contractNext(int type, int expiry, double strike) {
  // The strike is raised to at least 0.0001 for the check, so that a call with all arguments 0 is
  // reported instead of passing quietly.
  if (!searchable(type, expiry, std::fmax(std::fabs(strike), 0.0001))) return nullptr;
  AssetRecord* a = g->CurrentAsset;
  ContractEntry* chain = chainOf(a);
  const uint32_t bits = static_cast<uint32_t>(type) & kTypeBits;
  int best = -1;
  for (int i = 0; i < a->ContractCount; ++i) {
    const ContractEntry& c = chain[i];
    if ((c.type & kTypeBits) != bits || c.expiry != expiry) continue;
    // The margin of 0.0001 keeps the given strike itself from being found again through rounding.
    const bool better =
        strike >= 0 ? c.strike > strike + 0.0001 && (best < 0 || c.strike < chain[best].strike)
                    : c.strike < -strike - 0.0001 && (best < 0 || c.strike > chain[best].strike);
    if (better) best = i;
  }
  return best < 0 ? nullptr : select(a, &chain[best]);
}

ContractEntry* contract(TradeRecord* t) {
  if (!t || !engine::tradeIsContract(t)) {
    engine::printMessage(kMessageMode, "\nError 011: No contract for trade %i", t ? t->Id : 0);
    return nullptr;
  }
  return tradeContract(t, false);
}

// ---------------------------------------------------------------------------
// quotes and prices

double contractQuote(ContractEntry* c, double* spread, double* underlying) {
  if (isEmptyContract(c)) return 0;
  AssetRecord* a = g->CurrentAsset;
  if (engine::isTradeRun() && a) {
    contractCommand(a, kBrokerSetMultiplier, a->ContractMultiplier);
    double price = 0, quoteSpread = 0, volume = 0;
    engine::brokerHost().asset(a, strcon(c), &price, &quoteSpread, &volume, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
    // The broker delivers the ask and the spread, so the bid is derived, and held at 0 when the
    // spread exceeds the price.
    double ask = price, bid = price - quoteSpread;
    if (bid <= 0) bid = 0;
    double u = contractCommand(a, kBrokerGetUnderlying, 0);
    // The asset's own price replaces a missing underlying price, but only once it has moved off
    // its initial value. The cents conversion sits in the else branch because it applies to the
    // broker's figure alone.
    if (u == 0 && ask > 0 && a->Price != a->InitialPrice)
      u = a->Price;
    else if (u > 0 && (a->SourceFlags & engine::kSourceBrokerUnderlyingCents))
      u /= 100;
    if (u > 0) {
      ContractEntry* chain = chainOf(a);
      // One underlying price serves all entries of the same expiry, so relative searches find it
      // in entries not quoted themselves. The contract is also set directly below, as it need not
      // belong to this chain.
      for (int i = 0; chain && i < a->ContractCount; ++i)
        if (chain[i].expiry == c->expiry) chain[i].underlying = static_cast<float>(u);
      c->underlying = static_cast<float>(u);
    }
    if (volume > 0) c->volume = static_cast<float>(volume);
    // Converted after the bid was derived, so price and spread are still in the same unit there:
    // 1250 with a spread of 50 becomes 12.50 and 12.00.
    if (a->SourceFlags & engine::kSourceBrokerQuoteCents) {
      ask /= 100;
      bid /= 100;
    }
    c->ask = static_cast<float>(ask);
    c->bid = static_cast<float>(bid);
  }
  if (spread) *spread = (static_cast<double>(c->ask) - c->bid) * g->SpreadFactor;
  if (underlying && c->underlying != 0) *underlying = c->underlying;
  return c->ask;
}

double contractPrice(ContractEntry* c) {
  if (isEmptyContract(c)) return 0;
  if (engine::isTradeRun()) contractQuote(c, nullptr, nullptr);
  const double ask = c->ask, bid = c->bid;
  // With one side missing the other is the price, as a mean with 0 would halve it: ask 2 and bid 0
  // give 2, ask 2 and bid 1 give 1.50.
  if (bid == 0) return ask;
  if (ask == 0) return bid;
  return (ask + bid) / 2;
}

double contractPrice(TradeRecord* t) {
  ContractEntry* c = contract(t);
  return c ? priceTrade(t, c) : 0;
}

// Pricing a trade moves the current contract and the chain index, so both are saved here and
// restored at the end; a script's selection survives the refresh.
void refreshContractTrades() {
  if (!(g->RunState & engine::kRunContracts)) return;
  AssetRecord* a = g->CurrentAsset;
  ContractEntry* saved = g->CurrentContract;
  const int savedIndex = a ? a->ContractIndex : 0;
  const int today = static_cast<int>(currentBarDate());
  bool reported = false;
  for (TradeRecord* t : engine::openTrades()) {
    if (!(t->Flags & engine::kTradeOpen) || !engine::tradeIsContract(t)) continue;
    // Quotes are requested through the current asset, so trades of other assets are left out.
    if (engine::tradeAsset(t) != a) continue;
    if (ContractEntry* c = tradeContract(t, true)) {
      priceTrade(t, c);
    } else if (today != lastMissingDay && verbosity() >= 2) {
      reportMissing(t);
      reported = true;
    }
  }
  // Set after the loop, so that one missing trade does not silence the others of the same pass.
  if (reported) lastMissingDay = today;
  g->CurrentContract = saved ? saved : engine::emptyContract();
  if (a) a->ContractIndex = savedIndex;
}

// ---------------------------------------------------------------------------
// positions

int contractCheck(TradeRecord* t, int mode) {
  if (!t || !engine::tradeIsContract(t) || !(t->Flags & engine::kTradeOpen)) return 0;
  // Outside live trading, and in the first 5 seconds after entry when the broker may not show the
  // fill yet, the trade's own lots are the answer.
  AssetRecord* a = engine::tradeAsset(t);
  if (!engine::isTradeRun() || !a || engine::nowUtc(0) < t->EntryTime + kEntryDelay)
    return signedLots(t);
  int position = brokerPosition(a, strcon(t));
  if (engine::tradeIsShort(t)) position = -position;
  if (std::abs(position) >= t->Lots) return position;
  const int underlying = brokerPosition(a, a->Name);
  if (verbosity() >= 3)
    engine::printMessage(kMessageMode, "\n%s Pos %i UnlPos %i", engine::strtr(t), position, underlying);
  // Too few contract lots together with a position in the underlying is taken as an exercise.
  if (underlying != 0) {
    if (mode & 2) {
      t->ContractKind &= ~engine::kContractAny;
      if (underlying < 0) t->Flags |= engine::kTradeShort;
      // An exercise exchanges the underlying at the strike, so that becomes the entry price, and
      // the lots follow the broker's underlying position: -200 gives 200. This has to be done
      // before closeTrade settles the trade.
      t->EntryPrice = t->Strike;
      t->Lots = t->LotsAtEntry = std::abs(underlying);
      engine::closeTrade(t, engine::tradeCurrentPrice(t), engine::currentTickTime(), 0,
                         engine::kTradeExercised, 0);
    }
    return underlying;
  }
  if (mode & 1)
    engine::closeTrade(t, engine::tradeCurrentPrice(t), engine::currentTickTime(), 0,
                       engine::kTradeClosed, 0);
  return 0;
}

int contractPosition(ContractEntry* c) {
  if (!engine::isTradeRun() || isEmptyContract(c)) return 0;
  return brokerPosition(g->CurrentAsset, strcon(c));
}

// A simulated trade answers from its own record, negative when short; a live one asks the broker
// by its contract symbol.
int contractPosition(TradeRecord* t) {
  if (!t) return 0;
  if (!engine::isTradeRun()) return signedLots(t);
  if (!(t->Flags & engine::kTradeOpen)) return 0;
  return brokerPosition(engine::tradeAsset(t), strcon(t));
}

// ---------------------------------------------------------------------------
// combinations and exercise

int comboLegs() {
  const engine::ComboRecord* combo = g->CurrentCombo;
  if (!combo) return 0;
  int n = 0;
  for (TradeRecord* t : combo->trades) n += t != nullptr;
  return n;
}

TradeRecord* comboLeg(int n) {
  const engine::ComboRecord* combo = g->CurrentCombo;
  // The range is tested before the arrays are indexed, and a leg needs both its contract and its
  // trade. On success it becomes the current contract and current leg; on failure neither changes.
  if (combo && n >= 1 && n <= 3 && combo->contracts[n - 1] && combo->trades[n - 1]) {
    g->CurrentContract = combo->contracts[n - 1];
    g->ComboLeg = n;
    return combo->trades[n - 1];
  }
  engine::printMessage(kMessageMode, "\nError 011: No contract for combo leg %d", n);
  return nullptr;
}

int exerciseAtBroker(TradeRecord* t) {
  if (!engine::isTradeRun() || !t || !engine::tradeIsOption(t) || !(t->Flags & engine::kTradeOpen))
    return 0;
  AssetRecord* a = engine::tradeAsset(t);
  if (!a) return 0;
  // The exercise command carries only the number of lots, so the symbol has to be set immediately
  // before it.
  contractCommand(a, kBrokerSetSymbol, reinterpret_cast<intptr_t>(strcon(t)));
  const double sent = contractCommand(a, kBrokerExercise, t->Lots);
  const double now = engine::nowUtc(0);
  engine::printMessage(kMessageMode, "\n%s exercise pending - %i %s %d %.1f %.0f@%s at %s",
                       engine::strtr(t), t->Lots, engine::optionTypeName(t->ContractKind),
                       engine::ymdFromDate(t->ExitTime), static_cast<double>(t->Strike),
                       static_cast<double>(a->ContractMultiplier) * t->Lots,
                       analysis::formatPrice(t->ContractPrice, 0),
                       engine::calendarText("%H:%M:%S", now).c_str());
  // The trade stays open here. A later contractCheck with mode bit 2 closes it once the underlying
  // shows up at the broker.
  return sent != 0;
}

// The engine is handed a pointer to a static object, so nothing is allocated or freed; null
// detaches it.
void attachContractsToEngine(bool on) { engine::setTradeParts(on ? &tradeParts : nullptr); }

}  // namespace scriptlib
