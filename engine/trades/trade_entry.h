// Trade entry: the script functions `enterLong` and `enterShort` (with a lot
// number, or with a trade management function) and the entry core
// `enterTrade`, which decides whether an entry is made at all, sizes it,
// creates its TradeRecord as a pending trade and opens it at once when its
// entry condition is met. Pending entries are opened later by the trade
// handler. Owns the entry parameters of the call under way and the pending
// trade function with its eight parameters. Reports every refusal through the
// message printer; nothing throws. GUI thread only.
#pragma once
#include <cstdint>

#include "engine/trades/trade_record.h"

namespace engine {

// Entry types: pending, plus the short bit; pool entries of virtual hedging
// carry kTradePool as well.
constexpr uint32_t kEnterLong = kTradePending;
constexpr uint32_t kEnterShort = kTradePending | kTradeShort;

// The eight numeric entry parameters, in this order; a parameter that is not
// 0 replaces the global setting of its place for this entry (Entry, Stop,
// TakeProfit, Trail, TrailSlope, TrailLock, TrailStep, the eighth goes to the
// trade function only).
constexpr int kEntryParameters = 8;

// Script functions. lots 0 means the Lots setting; a negative lots value
// enters the other side with its absolute value. The variadic numbers are the
// entry parameters: a strategy library (DataFlags kDataLibrary) passes all
// eight as doubles, compiled code as many as the layout that it records with
// `paraNumber` before the call announces, each of its own type. Return the
// trade, or null when no trade was made.
TradeRecord* enterLong(int lots, ...);
TradeRecord* enterShort(int lots, ...);
// The function forms: the trade function goes to the trade that this entry
// makes, with the eight doubles as its parameters; lots and levels come from
// the global settings.
TradeRecord* enterLong(TradeFunction tmf, ...);
TradeRecord* enterShort(TradeFunction tmf, ...);

// Zero-fills the eight parameters of the pending trade function and copies
// the numeric arguments into them, first included (all eight for a strategy
// library, else as many as the call announced, at most eight). Returns first.
double setTmfParameters(double first, ...);

// The entry core. type: kEnterLong or kEnterShort, with kTradePool for pool
// entries; algo: the component's algorithm name (null = the current one);
// lots 0 = sized from the settings; time 0 = the current bar's latest price
// time. Uses the entry parameters set by the script function under way
// (none for other callers) and clears them. Returns the trade (open, or
// pending until its entry condition is met), or null after a refusal.
TradeRecord* enterTrade(uint32_t type, const char* algo, int lots, double time);

// The parameters of the next enterTrade call (n values, the rest 0), and the
// pending trade function; both are used once.
void setEntryParameters(const double* values, int n);
void setPendingTradeFunction(TradeFunction tmf, const double* values, int n);

}  // namespace engine
