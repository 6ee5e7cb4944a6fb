// Trade value: an open trade's current price, value (profit or loss in
// account currency), rollover and maximum adverse and favourable excursion,
// recomputed from prices, or in live trading from the broker's figures of the
// trade; the level check of new stops and targets; and `markToMarket`, which
// values every open trade once per bar and rebuilds the run's and the
// components' open-trade figures. Values are recomputed, never accumulated;
// only the rollover, MAE and MFE carry history. GUI thread only.
#pragma once
#include <algorithm>
#include <cmath>

#include "engine/core/flags.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "platform/numerics.h"

namespace engine {

// Modes of updateTradeValue.
constexpr int kValueNormal = 0;     // broker poll allowed, cached value allowed
constexpr int kValueBeforeExit = 1; // broker poll allowed, no cache (stop or target exit)
constexpr int kValueFinal = -1;     // the valuation at an exit: no broker poll

// The trade's value at price and time (0 for a cancelled trade). While
// trading live a trade at the broker is polled, at most once per move of a
// hundredth of a PIP in kValueNormal; a trade that the broker no longer holds
// gets kTradeBrokerClosed.
double updateTradeValue(TradeRecord* trade, double price, int mode, double time);
// The part of updateTradeValue at price that outlasts a valuation at another
// price and the same time: the excursions (MFE, MAE), the exit price check
// and the spread of a long. The valuation that follows sets price, rollover
// and profit. Cancelled, detrended, option and fixed-result trades, and
// trades of a live run, get the whole valuation.
void updateTradeExcursion(TradeRecord* trade, double price, double time);
// Whether updateTradeValue values the trade from its price alone: a trade of
// a simulation that is no option, has an asset, no fixed result and no
// detrended price, is not cancelled, outside the binary payout mode. Its
// lot factor, units, commission per lot and rollover rates are read at each
// valuation (scripts may change the asset's and the trade's figures).
inline bool valuedFromPrice(const TradeRecord* t) {
  constexpr uint32_t kOtherRoads = kTradeCancelled | kTradeDetrended;
  return !(t->Flags & kOtherRoads) && !tradeIsOption(t) && t->FixedResult == 0 && tradeAsset(t) &&
         !isTradeRun() && !testFlag(static_cast<int>(kModeBinary));
}
// floor(days + 0.5) for days above 0.5, without the library call where the
// sum fits an int (the library's floor saves the x87 state on this build).
inline double roundedRollDays(double days) {
  const double x = days + 0.5;
  return x < 2147483648.0 ? static_cast<double>(platform::floorToInt(x)) : std::floor(x);
}
// The rollover of a trade of asset a with lot factor lots until time (above 0).
[[gnu::always_inline]] inline void accrueRoll(TradeRecord* t, const AssetRecord* a, double lots, double time) {
  double days = time - t->EntryTime;
  if (!(a->AssetFlags & kAssetExactRollDays)) days = days <= 0.5 ? 0 : roundedRollDays(days);
  const double perDay = tradeIsLong(t) ? a->RollLong : a->RollShort;
  t->Roll = static_cast<float>(perDay * lots * t->Lots * days);
}
// The body of accrueRollover, inline in the valuations of every bar.
[[gnu::always_inline]] inline void accrueInline(TradeRecord* t, double time) {
  if (time <= 0) return;
  const AssetRecord* a = tradeAsset(t);
  if (!a) return;
  accrueRoll(t, a, lotFactor(t), time);
}
// A trade valued from its price alone (valuedFromPrice), no option, of asset
// a, over a bar of a simulation without the margin check, at prices above 0:
// the excursions at low and high and the whole valuation at close, leaving
// the record as updateTradeExcursion at low and at high (when it differs) and
// updateTradeValue at close do, with the same arithmetic. Inline: the trade
// handler's short road runs it for every plain open trade on every bar.
[[gnu::always_inline]] inline void valueOverBar(TradeRecord* t, const AssetRecord* a, double low, double high,
                                                double close, double time) {
  // The side, spread, entry and lot factor are read once, the price is
  // stored once (the last one stands), the excursions are rounded to float
  // at each step.
  const bool isLong = !(t->Flags & kTradeShort);
  if (isLong) t->Spread = static_cast<float>(a->Spread);
  const double spread = t->Spread, entry = t->EntryPrice;
  const auto valueAtPrice = [&](double price) {
    const double current = static_cast<float>(price);
    return isLong ? current - entry - spread : entry - current - spread;
  };
  float mfe = t->MFE, mae = t->MAE;
  // m = float(max(m, v)) with one compare: a new extreme is rounded to float;
  // an excursion that stays is kept as it is, which is what rounding it back
  // from double gives (a float is exact as a double, a quiet NaN keeps its
  // bits). Most bars reach no new extreme, and a rounding to float costs far
  // more than a compare in emulation.
  const auto raise = [](float& m, double v) {
    if (m < v) m = static_cast<float>(v);
  };
  const auto excursion = [&](double v) {
    raise(mfe, v);
    raise(mae, -v);
  };
  excursion(valueAtPrice(low));
  if (high != low) excursion(valueAtPrice(high));
  const double v = valueAtPrice(close);
  excursion(v);
  t->MFE = mfe;
  t->MAE = mae;
  t->Price = static_cast<float>(close);
  const double lots = (t->ContractKind & kContractAny) ? a->ContractMultiplier : lotAmountOf(a);
  if (time > 0) accrueRoll(t, a, lots, time);  // the rollover (accrueRollover)
  const double size = static_cast<double>(t->Lots) * t->Units;
  const double commission = lots * t->Lots * t->CommissionPerLot;
  t->Profit = static_cast<float>((size * v + t->Roll - commission) * g->FitWeight);
}
// Polls the trade at the broker and takes over its open and close price (in
// host units, as asks), rollover, profit and a late fill (while no part of
// the trade was closed). Fewer lots at the broker than the trade's (no
// good-till-cancelled order still filling, and not in NFA mode) were closed
// outside the program: that part is booked as closed (closeOutsidePart) and
// the trade keeps the lots the broker holds. A trade that the broker reports
// closed with fewer lots than it holds was split by the broker
// (splitByBroker): the part is booked and the trade follows the rest, or the
// rest is left to the user (bookSplitTrade), where the broker says
// (restOfSplitTrade, restAtBroker). In NFA mode, once a part was closed, the
// answer is its exit order's and nothing of it is taken.
// Returns the broker's answer: open lots, < 0 closed at the broker, 0
// unknown; after a split, the answer for the rest's identifier, or the
// closed answer when the rest was left to the user (the trade then is no
// longer open).
int updateTradeFromBroker(TradeRecord* trade);
// The broker's figures of a trade: open and close price (broker units),
// rollover and profit; 0 where not given.
struct BrokerFigures {
  double open = 0, close = 0, roll = 0, profit = 0;
};
// The broker's open and close price (broker units; 0 = not given), rollover
// and profit (0 = not given) of the trade taken over: the prices in host
// units as the trade's entry and current price, the profit less commission
// unless BrokerPatch says that the broker's profit is not taken.
void takeBrokerFigures(TradeRecord* trade, double open, double close, double roll, double profit);
// The broker's answer for the trade's ticket (BrokerTrade): open lots, < 0
// closed, 0 unknown; its figures in *figures, which go in as BrokerTrade
// takes them (an open price of -1 asks for it). A 0 (unknown, or no answer
// in time) is asked again, five times in all, each ask from the figures that
// went in, with the window's events dispatched and 20 ms between: a
// transient answer must not leave a live position to nobody.
int askBrokerForTrade(TradeRecord* trade, BrokerFigures* figures);
// Whether the broker's answer about the trade tells that the broker split
// it: closed (< 0) with fewer lots than the trade holds, which a terminal
// that closes part of a position answers for the ticket it closed. Not for a
// good-till-cancelled order, nor in NFA mode.
bool splitByBroker(const TradeRecord* trade, int answer);
// Where the broker holds the rest of the trade's ticket `ticket` after it
// split it (kBrokerRestOfTrade): the rest's identifier; -1 when the broker
// splits trades but can't name the rest; 0 when it splits no trades.
int restOfSplitTrade(const TradeRecord* trade, int ticket);
// What the broker says of the ticket that it named as the rest of a split
// trade.
enum class RestAtBroker {
  kNotTheRest,  // of other lots, another asset or side, or a ticket of the run's trades
  kUnknown,     // never answered for (0 at every ask): the broker may hold the rest there
  kOpen,        // open with the rest's lots, of the trade's asset and side
  kSplitAgain,  // closed with fewer lots: the rest, split again since (a terminal splits at any time)
  kClosed,      // the rest, closed at the broker too
};
// The trade follows a rest that the broker holds as kOpen, kSplitAgain or
// kClosed say; else its rest is left to the user.
inline bool restFollowed(RestAtBroker held) {
  return held == RestAtBroker::kOpen || held == RestAtBroker::kSplitAgain || held == RestAtBroker::kClosed;
}
// The look at a ticket named as the rest: what it is, and what the broker
// answered for it.
struct RestLook {
  RestAtBroker held = RestAtBroker::kNotTheRest;
  int answer = 0;          // the broker's answer for the ticket: open lots, < 0 closed
  BrokerFigures figures;   // its figures of the ticket (broker units)
};
// Whether restId is the rest of the trade after a split that left restLots.
// Never a ticket that a trade of the run holds or held (isTradeTicket: the
// trade's own, another's open or closed one, a stored trade's): another
// trade of the same lots and price would pass every check below. Else the
// broker is asked for the ticket (askBrokerForTrade):
// it must know it with just those lots (or closed with fewer: split again),
// opened at the trade's entry price (in host units, within a hundredth of a
// PIP: a terminal moves the rest of a ticket to a new one at the old one's
// open price, so a ticket of another asset or of the other side is told
// apart by its price). A broker that gives no open price can't tell it:
// kNotTheRest.
RestLook restAtBroker(TradeRecord* trade, int restId, int restLots);
// The broker closed part of the trade and holds its rest under restId
// (< 0: it can't name it) as held says (restAtBroker); time is now. The
// trade follows the rest there (restFollowed: it takes restId), or its rest
// is left to the user (leaveTradeToUser), named by restId where the broker
// never answered for that ticket, else by the trade's own. True when the
// trade follows the rest.
bool followRest(TradeRecord* trade, int restId, RestAtBroker held, double time);
// The broker closed closedLots of the trade under its identifier (below the
// trade's lots) and holds the rest under restId as held says. The part is
// booked as closed outside the program (closeOutsidePart) under the
// identifier that the broker closed; then followRest, and the status file is
// written anew where the trade goes on.
void bookSplitTrade(TradeRecord* trade, int closedLots, int restId, RestAtBroker held, double time);
// The current price of a non-option trade; a price of 0 or below is reported
// ("Error 015") and stored all the same. Detrended trades of a simulation
// lose the asset's trend over their bars.
void setTradeExitPrice(TradeRecord* trade, double price);
// The rollover of the trade from its entry time to time (time > 0 only):
// whole days (none up to half a day) unless the asset rolls by exact days.
void accrueRollover(TradeRecord* trade, double time);
// A new level of the trade: with above the entry price must lie at or above
// it, else at or below. 1 when it does (and for options); otherwise "\n%s
// skipped: bad ..." is printed, the record cancelled and 0 returned.
int checkTradeLevel(TradeRecord* trade, const char* name, int above, double level);
// Values every open trade at its current price and the current tick time and
// rebuilds the open-trade totals of the run (counts, values, margin) and the
// open figures of every component. Nothing when stopped. Right after a pass
// of the trade handler that valued every open trade at this bar and time
// (noteValuedPass), it takes their values as they stand.
void markToMarket();
// markToMarket also when a stop is requested: a Test that stopped closes the
// trades still open at the bar where it stopped (as its closing pass would),
// and the open totals must then be those of the trades left.
void markToMarketAtStop();
// The trade handler's pass at time valued every open trade at its current
// price (the short road); the next markToMarket of the same bar and time
// takes their values. Anything that may run script code or change trades
// before that markToMarket (a trade function, tick, tock, an entry or exit,
// new trade lists) forgets the pass.
// The pass noted: the bar and the time it valued the trades at. Inline, as
// every bar notes or forgets one; only these two and markToMarket use it.
struct ValuedPass {
  int bar;
  double time;
  bool valid;
};
inline ValuedPass valuedPass{};
inline void noteValuedPass(double time) { valuedPass = ValuedPass{g->CurrentBar, time, true}; }
inline void forgetValuedPass() { valuedPass.valid = false; }

}  // namespace engine
