// Trade operations: the small operations on trades that entry, opening and
// valuation share with the exit code: sides and names, lot factors,
// commission, risk and margin of a trade, its spread and market price,
// simulated slippage, distances and price levels, cancelling a record,
// simulated identifiers, and the range checks of entries. Also the script
// functions `forAsset`, `findTrade` and `suspended`, the calls of the
// script's `tick` and `tock`, the adjustment of open trades on a refused
// entry and virtual hedging (pool trades). They read the trade, its
// component's asset and GlobalState; the ones that write say so.
// GUI thread only.
#pragma once
#include <cstdint>

#include "engine/assets/asset_record.h"
#include "engine/core/bar_time.h"
#include "engine/state/global_state.h"  // the run-mode vocabulary (isTradeRun, isTrainRun, ...)
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"

namespace engine {

struct AssetRecord;

// ---- the run
int verbosityLevel();  // OptionFlags bits 0-2
// The diagnostics switch of the window or OptionFlags kOptDiagnostics.
bool diagnosticsMode();
// An option is selected as the current contract (CurrentContract call or put).
bool optionContractCurrent();

// ---- sides, kinds and names
// Inline: the trade loop asks them several times a trade and bar.
// The component's asset, or null.
inline AssetRecord* tradeAsset(const TradeRecord* t) { return t && t->Component ? t->Component->Asset : nullptr; }
// 0 for null.
inline bool tradeIsLong(const TradeRecord* t) { return t && !(t->Flags & kTradeShort); }
// Contract kind call or put.
inline bool tradeIsOption(const TradeRecord* t) { return t && (t->ContractKind & kContractOption); }
// Option or future.
inline bool tradeIsContract(const TradeRecord* t) { return t && (t->ContractKind & kContractAny); }
// kTradePhantom.
inline bool tradeIsPhantom(const TradeRecord* t) { return t && (t->Flags & kTradePhantom); }
// "L" / "S"; phantom trades "l" / "s".
const char* sideLetter(uint32_t flags);
// "Call", "Put" or "" for a contract kind.
const char* optionTypeName(uint32_t kind);
// The premium of an option trade as an amount text: (entry - spread at entry
// for shorts) x multiplier x lots.
const char* premiumText(const TradeRecord* trade);
int signOf(double x);

// ---- lots, commission, risk and margin
// Inline, as the valuation of every open trade on every bar asks them.
// LotAmount, divided by 10000 for a currency pair.
inline double lotAmountOf(const AssetRecord* a) {
  if (!a) return 1;
  return (a->AssetFlags & kAssetCurrencyPair) ? a->LotAmount / 10000 : a->LotAmount;
}
// The contract multiplier for options and futures, else lotAmountOf.
inline double lotFactor(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  if (tradeIsContract(t)) return a ? a->ContractMultiplier : 1;
  return lotAmountOf(a);
}
// The asset's commission per lot factor; a negative Commission is a
// percentage of the lot value: -c / 100 x PIPCost / (LotAmount x PIP) x Price.
double commissionPerLot(const AssetRecord* asset);
// lotFactor x lots x the commission per lot at opening; half of it for an
// expired option.
inline double tradeCommission(const TradeRecord* t) {
  double c = lotFactor(t) * t->Lots * t->CommissionPerLot;
  if (tradeIsOption(t) && (t->Flags & kTradeExpired)) c /= 2;
  return c;
}
// The result of the trade at its stop (negative for a loss): -commission -
// units x spread x lots + (stop - entry) x units x lots (entry - stop for
// shorts); without a stop level - entry x 0.01 x units x lots instead.
double tradeRisk(const TradeRecord* trade);
// The risk amount that the run's RiskTotal carries for the trade:
// (|stop distance| + spread) x units x lots + commission, plus entry x 0.01 x
// units x lots without a stop distance.
double tradeRiskAmount(const TradeRecord* trade);
// Options: multiplier x MarginCost at opening; assets of leverage 1 or less
// (kAssetLowLeverage): entry x PIPCost / PIP; else MarginCost at opening.
inline double marginPerLot(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  if (tradeIsOption(t)) return (a ? a->ContractMultiplier : 1) * t->MarginCost;
  if (a && (a->AssetFlags & kAssetLowLeverage) && a->PIP != 0) return t->EntryPrice * a->PIPCost / a->PIP;
  return t->MarginCost;
}

// ---- prices
// Shorts: the spread paid at entry. Longs that are no options: the asset's
// current spread, which is stored into the trade. Options: the stored spread.
// Inline, as every valuation asks it.
inline double tradeSpread(TradeRecord* t) {
  if (!tradeIsLong(t) || tradeIsOption(t)) return t->Spread;
  if (const AssetRecord* a = tradeAsset(t)) t->Spread = static_cast<float>(a->Spread);
  return t->Spread;
}
// Tick simulation: when the asset has a stored record in the current bar
// (bar), the bar's first record becomes its latest price and true is returned.
bool tickOfBarMadeCurrent(AssetRecord* asset, const BarTimeRecord* bar);
// Whether the asset's latest price lies in the current bar; in tick
// simulation the bar's first stored record becomes the latest when it does
// not yet. Inline, as every valuation of an open trade asks it.
inline bool assetTickIsCurrent(AssetRecord* a) {
  const BarTimeRecord* bar = a ? currentBarRecord() : nullptr;
  if (!bar) return false;
  if (a->TickTime > 0 && a->TickTime >= bar->time) return true;
  return a->BarTickArray && tickOfBarMadeCurrent(a, bar);  // stored ticks only
}
// Options: the trade's contract price when above 0. Otherwise for the trade's
// asset (the current asset for null): the current price while trading, with
// kFillDelayed or when its latest price is current; else the bar's close.
inline double tradeMarketPrice(const TradeRecord* t) {
  if (tradeIsOption(t) && t->ContractPrice > 0) return t->ContractPrice;
  AssetRecord* a = t ? tradeAsset(t) : g->CurrentAsset;
  if (!a) return 0;
  if (isTradeRun() || (g->FillMode & kFillDelayed) || assetTickIsCurrent(a)) return a->Price;
  const int n = g->CurrentBar;
  if (!a->CloseArray || n < 0 || n >= g->MaxBars) return a->Price;
  return a->CloseArray[n];
}
// Options: the trade's current price; else tradeMarketPrice.
inline double tradeCurrentPrice(const TradeRecord* t) {
  return tradeIsOption(t) ? t->Price : tradeMarketPrice(t);
}
// Simulated slippage of an entry or exit in price units, signed as the price
// moves: the asset's SlipMove x |Slippage|. A positive Slippage gives adverse
// slippage only (0 when the move favours the trade), a negative one both
// ways. The simulated fills ask it (engine/trades/execution.h): while
// trading live only for phantom trades.
double tradeSlippage(const TradeRecord* trade, int isExit);

// ---- distances and levels (stop, take-profit, trail, entry values)
// A value of at most half the price is a distance and returned as it is; a
// larger one is a price level, turned into |price - value|. Price 0 or below:
// |price - value|. With an option contract current: the value.
double stopDistance(double value, double price);
// price + value for a distance (|value| at most half the price), |value| for a
// level; |value| when price is 0 or below; price + value with an option
// contract current.
double levelFromDistance(double value, double price);
// The stop level lies beyond the entry on the trade's profit side.
inline bool stopIsInProfit(const TradeRecord* t) {
  if (!(t->StopLevel > 0)) return false;
  return tradeIsLong(t) ? t->StopLevel > t->EntryPrice : t->StopLevel < t->EntryPrice;
}

// ---- trade lines
// Whether a trade line (kPrintTradeLine) reaches the log, the message list or
// the diagnostics. When it reaches none of them the caller skips putting its
// text together: the line is printed empty here, which sets the message mark
// as the whole line would have.
bool tradeLineWanted();

// ---- records
// Replaces the flag word by flags (0 or kTradeRemoved) and clears the trade
// function; "\nCancelled (%x)" in diagnostics mode. Returns 0.
int cancelTradeRecord(TradeRecord* trade, uint32_t flags);
// "\n<name> Skipped (<reason>)".
void printSkipped(const char* name, const char* reason);
// A simulated trade identifier: bar x 100 + n, where n counts the identifiers
// handed out in the current bar from 1 (raised by step). Beyond 100 in one
// bar the identifiers continue at kOverflowTradeId + 1, + 2 ... for the rest
// of the run, so that no two trades share one.
int newSimTradeId(int step);
constexpr int kSimIdsPerBar = 100;
constexpr int kOverflowTradeId = 1000000000;
// Starts the identifier counts afresh (the trade lists are emptied).
void resetSimTradeIds();
// The trade becomes `CurrentTrade` and its component the current one (the
// previous one is saved for restoreComponent).
void enterTradeComponent(TradeRecord* trade);

// ---- range checks of entries
// Whether the current bar lies in the current asset's trading range:
// max(first bar with prices + LookBack, StartBar) <= CurrentBar <
// min(StartBar + RunBars, last bar with prices). False without bar times or
// asset, in the lookback, and at the end of the bars outside live trading.
bool barInTradeRange();
// A bar of a skipped period: outside live trading, with skip modes set, the
// period (CurrentBar / SkipPeriod) counted modulo 3 selects skip mode 1, 2 or 4.
bool isSkippedPeriod();
// A bar of the in-sample part of a walk-forward cycle of a Test run.
bool isInSample();

// ---- finding trades and assets (script functions)
// Whether the trade matches a name: null = the current algorithm name; ""
// and "*" match every trade of the current asset; another name while no
// algorithm is current matches the trade's asset name; otherwise the trade's
// asset must be the current asset and its algorithm name must equal the name
// (first 15 characters of each).
bool tradeMatchesName(const TradeRecord* trade, const char* name);
// The first trade of the open list that matches name, or null.
TradeRecord* findTrade(const char* name);
// The trade of the open list with this identifier, or with these last four
// digits (id below 10000), or at this address; null when none.
TradeRecord* findTradeById(int id);
// Loop over assets: bit 1 of mode = next, else start (a running loop gives
// "Warning 048" and 0). Bit 2: the assets of the run's asset-name array in
// order (a name that is no asset ends the loop); else the assets used by a
// component, in map order. Each step makes the asset current and returns 1;
// at the end the asset current at the start comes back and 0 is returned.
int forAsset(int mode);
// Why the current bar takes no entries, as bits: 1 outside the trading range,
// 2 skipped period or in-sample bar, 4 not at a time-frame boundary, 8 market
// closed for the current asset, 16 stop requested.
int suspended();

// ---- the script's tick and tock
// `tick` for every asset with prices (mode bit 4: only those with a new
// price; bit 2: once per stored record of the current bar), while no stop is
// requested; the current asset comes back after.
void tickCall(int mode);
// `tock` once the TockInterval (milliseconds) has passed since its last call
// (the bar time in backtests, the clock while trading); the set-up call of a
// run restarts the interval.
void tockCall();

// ---- live trading
// "Warning 070 - possibly orphaned trade" with lots and two texts, also kept
// in the script's text buffer (OrphanText) when it has one.
void reportOrphanedTrade(int lots, const char* a, const char* b);
// The trade goes on under the identifier id that the broker gave it; with
// verbosity 2 or more "<name> Id changed from <old>". The old one stays a
// ticket of the run's trades (isTradeTicket).
void takeBrokerId(TradeRecord* trade, int id);
// End of a live run: every trade leaves the open list; open ones are marked
// kTradeExitFailed, all lose open and pending.
void dropAllTrades();

// ---- refused entries and virtual hedging
// After a refused entry: every open non-option, non-pool trade of the
// component that has not hit its stop or target gets the entry's stop (only
// in its favour) and take-profit (values up to half the price are distances
// from price); with LifeTime set its exit time is renewed.
void adjustOpenTrades(ComponentStatus* component, double price, double stop, double takeProfit);
// Virtual hedging: brings the pool trades of the asset (of the trade, when
// one is given) in line with its virtual trades: pool trades on the side to
// reduce are closed (partly with TradeMode bit 1), the rest is entered as a
// new pool trade. The pool reserve absorbs changes of its sign first. Nothing
// in training or in the lookback.
void updatePoolTrades(TradeRecord* trade, AssetRecord* asset, double price, double time);

}  // namespace engine
