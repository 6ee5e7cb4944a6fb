// Trade exit and cancel: `closeTrade`, through which every trade ends (stops,
// targets, exit times, script exits, reversals, cancellations, margin calls,
// the end of a run, trades closed at the broker); the per-trade exit
// `exitTrades` and the filtered exit behind the script functions `exitLong`
// and `exitShort`; `exitTrade`, `cancelTrade`, `contractExercise`;
// `closeAllTrades` at the end of a test; `closeOppositeTrades`, which closes
// the other side when a trade is entered; and `leaveTradeToUser`, which ends
// a live trade without an exit when the broker holds it under an identifier
// it can't name. Closing books the result into the component and the run,
// writes the exit line and the trade list, and in live trading sends the
// exit order through the broker calls (or the script's `order` function).
// Closed trades stay on the open list until the next purge. GUI thread only;
// nothing throws.
#pragma once
#include <cstdint>

namespace engine {

struct ComponentStatus;
struct TradeRecord;

// Closes lots of an open trade (0 = all) at price and time with the reason
// bits (kTradeStop, kTradeTarget, kTradeTime, kTradeExpired, kTradeReverse,
// kTradeClosed, kTradeCancelled, kTradeExercised, kTradeScriptExit; none = a
// plain sell or cover). closedFlag goes on to the market-hours test. A trade
// function is asked before a stop or target exit and may refuse it. Returns 1
// when closed or when there was nothing to close (null or not open), 0 when
// not closed (the broker refused, the trade function refused or keeps the
// order pending, or no run is under way to close it in).
int closeTrade(TradeRecord* trade, double price, double time, int closedFlag, uint32_t reason,
               int lots);

// The exit of one trade (null = `CurrentTrade`): limit 0 exits at market (a
// pending trade is removed; with FillMode 3 or more the exit fills at the next
// bar's open, with kFillDelayed after the order delay), a negative limit sets
// the take-profit, a positive one tightens the stop. Limits are distances up
// to half the price, else price levels. lots 0 = all. 1 when carried out or
// scheduled, 0 when not possible (also between runs).
int exitTrades(TradeRecord* trade, double limit, int lots, uint32_t reason);

// Script functions. filter: an algorithm name ("" or "*" = every algorithm of
// the current asset; null = the current algorithm; with no algorithm current,
// an asset name). lots 0 = all lots (pending entries included), else lots are
// taken from the matching trades first to last. Return 1, or 0 for an invalid
// filter.
int exitLong(const char* filter, double limit, int lots);
int exitShort(const char* filter, double limit, int lots);
// The filter value that stands for "*".
constexpr uintptr_t kAllAlgos = 0x1000000;
// exitLong (direction 0) and exitShort (1).
int exitTradeN(const char* filter, double limit, int lots, int direction);
int exitTrade(TradeRecord* trade, double limit, int lots);
// Closes the open trade with the identifier (or its last four digits, or its
// address) without an exit order: booked and listed as "Cancelled", its lots
// counted as closed outside the program. Returns 1 when a trade was cancelled.
int cancelTrade(int id);
// Exercises an option trade at price (simulation); 1 when done.
int contractExercise(TradeRecord* trade, double price);

// Closes every open trade at its current price: the end of a test and the
// stop dialog, through the execution's closeAll (in live trading open
// phantom trades are dropped without an order).
void closeAllTrades();
// The parts of it that the execution's two sides take: closing the open
// trades at their current prices as script exits at the current tick time
// (phantom trades only when phantomsToo), and taking the open and pending
// phantom trades off the open list unclosed.
void closeOpenTrades(bool phantomsToo);
void dropPhantomTrades();

// Called by the entry road: closes the open trades of the component's asset
// on the other side of the component as "Reverse" (none with a trade mode of
// 2 or more, or with virtual hedging, or with delayed fills).
void closeOppositeTrades(ComponentStatus* component, double price, double time, int closedFlag);

// Books lots of an open trade as closed outside the program (the broker holds
// fewer lots than the trade: a margin call, another tool): a partial exit
// "Closed" at the trade's current price and at time, without an order; the
// trade goes on with the rest. lots must be below the trade's.
void closeOutsidePart(TradeRecord* trade, int lots, double time);

// Takes an open trade off the program's books at time, without an exit: the broker
// holds its lots under an identifier that it can't name (it closed part of
// the trade and names no ticket for the rest, or none it could confirm), so
// the program can neither value nor close them; they are left to the user.
// Nothing is booked (no result, no trade list line): the trade line "<name>
// Rest <lots> left to the user at <time>" and "Warning 070 - possibly
// orphaned trade" with the units, the order symbol and "rest of ID <ticket>
// - left to the user" say so; ticket is where the broker holds them as far
// as it said, else the trade's own.
// The asset's positions and the run's open counts, margin and risk lose the
// trade as at a close; it leaves the open list at the next purge, and in
// live trading the status file no longer holds it.
void leaveTradeToUser(TradeRecord* trade, int ticket, double time);

// Removes a pending entry: "Entry ... removed (reason)", the trade is marked
// removed and no longer counted. Nothing for a trade that is not pending.
void removePendingEntry(TradeRecord* trade, const char* reason);

}  // namespace engine
