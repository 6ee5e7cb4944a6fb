// Trade operations shared by entry, opening, valuation and the exits.
#include "engine/trades/trade_operations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/assets/price_advance.h"
#include "engine/core/bar_time.h"
#include "engine/core/flags.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"

namespace engine {

namespace {

// Works out a trade's commission, risk, slippage and stop levels, hands out simulated trade
// identifiers, and decides whether the current bar may take entries. Most functions only read the
// trade, its asset and the global state; a few write, by replacing a trade's flags, switching the
// current trade and component, or advancing an asset's tick. Both risk functions build on
// tradeCommission and kNoStopRisk, so a change to either moves both results.
constexpr double kNoStopRisk = 0.01;  // risk fraction of the price without a stop

// The identifier counts of newSimTradeId.
int idBar = INT_MIN;
int idCount = 0;
int overflowCount = 0;

double doubleAt(const uint8_t* p) {
  // Copied bytewise because a byte pointer need not be aligned for a double.
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

int verbosityLevel() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }
bool diagnosticsMode() { return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics); }

bool optionContractCurrent() {
  return g->CurrentContract && (g->CurrentContract->type & kContractOption) != 0;
}


const char* sideLetter(uint32_t flags) {
  const bool phantom = (flags & kTradePhantom) != 0;
  if (flags & kTradeShort) return phantom ? "s" : "S";
  return phantom ? "l" : "L";
}

const char* optionTypeName(uint32_t kind) {
  if (kind & kContractCall) return "Call";
  if (kind & kContractPut) return "Put";
  return "";
}

int signOf(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

double commissionPerLot(const AssetRecord* a) {
  if (!a) return 0;
  const double c = a->Commission;
  if (c >= 0) return c;
  // Both are divisors below, so a zero in either gives no commission instead of a division by
  // zero.
  if (a->LotAmount == 0 || a->PIP == 0) return 0;
  // With Commission -0.02, PIPCost 0.1, LotAmount 1000, PIP 0.0001 and Price 1.2 this is 0.0002 *
  // 0.1 / 0.1 * 1.2 = 0.00024.
  return -c / 100 * a->PIPCost / (a->LotAmount * a->PIP) * a->Price;
}

double tradeRisk(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  const double size = static_cast<double>(t->Units) * t->Lots;
  // Longs take the asset's present spread, shorts the one stored in the trade.
  const double spread = tradeIsLong(t) ? (a ? a->Spread : 0) : t->Spread;
  double r = -tradeCommission(t) - spread * size;
  if (t->StopLevel > 0)
    r += (tradeIsLong(t) ? t->StopLevel - t->EntryPrice : t->EntryPrice - t->StopLevel) * size;
  else
    r -= t->EntryPrice * kNoStopRisk * size;
  return r;
}

double tradeRiskAmount(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  const double size = static_cast<double>(t->Units) * t->Lots;
  // Costs add up as a positive amount here, while tradeRisk returns a signed result; the asset's
  // spread serves both sides.
  double r = (std::fabs(t->StopDistance) + (a ? a->Spread : 0)) * size + tradeCommission(t);
  if (t->StopDistance == 0) r += t->EntryPrice * kNoStopRisk * size;
  return r;
}

bool tickOfBarMadeCurrent(AssetRecord* a, const BarTimeRecord* bar) {
  const int n = g->CurrentBar;
  if (!testFlag(static_cast<int>(kModeTicks)) || !a->BarTickArray || n < 0 || n >= g->MaxBars)
    return false;
  const uint8_t* record = a->BarTickArray[n];
  // The HistoryEnd test must precede doubleAt, which reads the record's leading time. A first
  // record older than the bar is refused.
  if (!record || record >= a->HistoryEnd || doubleAt(record) < bar->time) return false;
  setAssetTick(a, record);
  return true;
}

double tradeSlippage(const TradeRecord* t, int isExit) {
  const AssetRecord* a = tradeAsset(t);
  if (g->Slippage == 0 || !a) return 0;
  double s = a->SlipMove * std::fabs(g->Slippage);
  if (g->Slippage > 0) {
    // A long entry and a short exit buy, so a rising price hurts them. A long exit sells: with a
    // positive SlipMove and positive Slippage its slippage becomes 0.
    const bool buying = tradeIsLong(t) != (isExit != 0);
    const bool adverse = buying ? s > 0 : s < 0;
    if (!adverse) s = 0;
  }
  return s;
}

double stopDistance(double value, double price) {
  if (optionContractCurrent()) return value;
  if (price <= 0) return std::fabs(price - value);
  // The sign is not stripped here: at price 100, 5 stays 5 and -5 stays -5, while 95 becomes 5.
  if (value <= price / 2) return value;
  return std::fabs(price - value);
}

double levelFromDistance(double value, double price) {
  if (optionContractCurrent()) return price + value;
  if (price <= 0) return std::fabs(value);
  // The magnitude decides, the sign gives the direction: at price 100, -5 yields 95, and 95 is
  // taken as the level itself.
  if (std::fabs(value) <= price / 2) return price + value;
  return std::fabs(value);
}


bool tradeLineWanted() {
  if (printReaches(kPrintTradeLine & ~kPrintMark)) return true;
  printMessage(kPrintTradeLine, "%s", "");
  return false;
}

int cancelTradeRecord(TradeRecord* t, uint32_t flags) {
  t->Flags = flags;
  t->Tmf = nullptr;
  if (diagnosticsMode()) printMessage(kPrintDiagOnly, "\nCancelled (%x)", flags);
  return 0;
}

void printSkipped(const char* name, const char* reason) {
  printMessage(kPrintTradeLine, "\n%s Skipped (%s)", name, reason);
}

int newSimTradeId(int step) {
  if (idBar != g->CurrentBar) {
    idBar = g->CurrentBar;
    idCount = 0;
  }
  idCount += step;
  // Bar 7 with step 1 yields 701 to 800 and bar 8 starts at 801, so neighbouring bars don't
  // collide. overflowCount survives the change of bar, otherwise overflow identifiers would
  // repeat.
  if (idCount <= kSimIdsPerBar) return idBar * 100 + idCount;
  return kOverflowTradeId + ++overflowCount;
}

void resetSimTradeIds() {
  idBar = INT_MIN;
  idCount = 0;
  overflowCount = 0;
}

void enterTradeComponent(TradeRecord* t) {
  g->CurrentTrade = t;
  if (t->Component) enterComponent(t->Component);
}

bool barInTradeRange() {
  const AssetRecord* a = g->CurrentAsset;
  if (!g->BarTimes || !a) return false;
  if (isLookBack()) return false;
  if ((g->RunState & kRunEndOfBars) && !isTradeRun()) return false;
  const int first = std::max(a->FirstPriceBar + g->LookBack, g->StartBar);
  // The end is exclusive: StartBar 50, RunBars 500 and EndPriceBar 400 make bar 399 the last one
  // accepted.
  const int end = std::min(g->StartBar + g->RunBars, a->EndPriceBar);
  return first <= g->CurrentBar && g->CurrentBar < end;
}

bool isSkippedPeriod() {
  if (isTradeRun() || g->SkipPeriod <= 0) return false;
  const int skip = testFlag(static_cast<int>(kModeSkipModes));
  if (!skip) return false;
  // With SkipPeriod 20, bar 50 is in period 2, so phase 2 tests mask 4; bar 60 wraps to phase 0
  // and mask 1.
  const int phase = (g->CurrentBar / g->SkipPeriod) % 3;
  return (skip & (1 << phase)) != 0;
}

bool isInSample() {
  if (!isTestRun() || g->WFOCycle == 0) return false;
  const int n = g->CurrentBar - g->CycleStartBar;
  // Bars before the cycle start give a negative n and don't count as in-sample.
  return n >= 0 && n < g->InSampleBars;
}

}  // namespace engine
