// Trade management functions (TMF) and trailing: the call of a trade's own
// function with its eight parameters and the reading of its return code, the
// function's second chance after an unfilled order, the expiry of
// good-till-cancelled orders and the report (and broker move) of a trailed
// stop. The trade handler and the exits decide when these run. A crash inside
// a trade function is caught by the crash guard and stops the run in order.
// GUI thread only.
#pragma once
#include <cmath>

#include "engine/state/global_state.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"

namespace engine {

// Return bits of a trade function.
constexpr int kTmfExit = 1;    // close the trade
constexpr int kTmfEnter = 2;   // open the pending trade now
constexpr int kTmfHold = 4;    // neither enter nor exit at this event
constexpr int kTmfMark8 = 8;   // the regular call at most once per bar
constexpr int kTmfMark16 = 16; // the regular call only together with mark 8
constexpr int kTmfLimit = 32;  // return values from here on are errors

// Calls the trade's function with its parameters, as `CurrentTrade`, with the
// asset's price replaced by price when above 0. Applies the return code: the
// call marks, an exit (closes the trade at its current price as "Exit"), an
// entry (opens the pending trade), the hold mark; exits and entries not while
// an order retry runs. "Error 017" for a value outside 0..31, whose bits
// still apply. Returns the value, 0 without a function.
int runTradeFunction(TradeRecord* trade, double price);

// After an unfilled entry (isExit 0) or exit order: the trade function may
// change the asset's entry or exit limit through the OrderLimit setting and
// keep the order alive (exit bit for an exit, entry bit for an entry); the
// trade's entry or exit time moves by the order delay. 1 = kept alive.
int retryOrderByTmf(TradeRecord* trade, double time, int isExit);

// Once a good-till-cancelled order has lived OrderDuration seconds: the
// unfilled rest of a partly filled order is cancelled at the broker, an
// unfilled order is cancelled unless its trade function keeps it, and the
// order is no longer good-till-cancelled.
void expireGtcOrder(TradeRecord* trade, double time);

// After the handler moved the stop: a move of more than two pips since the
// stop last sent is printed and, for a live trade, sent to the broker (scaled
// by StopFactor, in broker units) unless NFA mode is on.
void trailTrade(TradeRecord* trade, double time);
// Stop moves of at most this many pips are neither printed nor sent.
constexpr double kTrailPips = 2;
// Whether trailTrade would print or send the trade's stop: outside training,
// a move of more than kTrailPips since the stop last sent.
inline bool trailMoveDue(const TradeRecord* t) {
  if (isTrainRun()) return false;
  const AssetRecord* a = tradeAsset(t);
  const double pip = a ? a->PIP : 0;
  return std::fabs(static_cast<double>(t->StopLevel) - t->BrokerStop) > kTrailPips * pip;
}

}  // namespace engine
