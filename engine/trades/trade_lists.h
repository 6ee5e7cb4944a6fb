// The trade pool and the two trade lists of a run: the open list (pending and
// open trades in entry order; closed ones until the next purge) and the list
// of all trades (every pool slot ever handed out, in allocation order). Also
// the engine's list iterator, the script functions `forTrade` and `results`,
// and which broker tickets the run's trades hold or held. The pool is one
// block from the engine's allocator, taken on the first allocation of a run;
// records never move while the block lives.
// GUI thread only; nothing here may run from another thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_record.h"

namespace engine {

struct TradeRecord;

// The largest pool, in records.
constexpr int kMaxTradePool = 1941385;
// How far back a dropped slot may be handed out again.
constexpr int kTradeReuseWindow = 30;

// ---- pool
// The pool capacity of the current settings: a factor for hedging modes,
// sample cycles in training (or with kModeKeepTrades), assets (or
// SeriesFactor above 1), times NumBars + 1, plus 1000; at most kMaxTradePool.
int tradePoolCapacity();
// A zero-filled record: a dropped slot among the last 30 handed out since the
// lists were last emptied, else a new slot that joins the list of all trades.
// Null when the pool can't be allocated, or when it is full ("Error 049").
TradeRecord* newTradeRecord();
// Records handed out from the pool of this run, and the pool's capacity (0
// while no pool is allocated).
int tradesHandedOut();
int tradePoolSize();
// Frees the pool; the next allocation takes a new one. A `CurrentTrade` that
// pointed into it then points to a zeroed stand-in record.
void releaseTradePool();
// Slots handed out so far are no longer listed: none of them is reused.
void closeReuseWindow();

// ---- lists
// The two lists and the cursor of nextTrade. Defined here (an inline
// variable) so that the trade handler's loop steps without a call; only the
// functions of this header change them.
struct TradeListState {
  std::vector<TradeRecord*> open;
  std::vector<TradeRecord*> all;
  std::vector<TradeRecord*> setAside;  // booked trades taken off the open list by tidyOpenList
  std::size_t cursor = 0;              // of nextTrade
};
inline TradeListState tradeLists;

inline std::vector<TradeRecord*>& openTrades() { return tradeLists.open; }
inline std::vector<TradeRecord*>& allTrades() { return tradeLists.all; }

// Removes one trade from the open list; a running nextTrade cursor steps back
// by one, so that iteration continues at the following trade.
void removeFromOpenList(TradeRecord* trade);
// Removes every trade that is neither open nor pending from the open list. A
// removed trade without an exit bit was never booked: its slot may be reused.
// Does nothing while a TMF, `tick` or `tock` runs or while the trade handler
// loops (StatusFlags kStatusInTick, kStatusInTradeLoop).
void purgeOpenList();
// Appends a new trade to the open list (the entry code's way in).
void appendToOpenList(TradeRecord* trade);
// Empties the open list, the booked trades set aside by tidyOpenList too.
void emptyOpenList();
// Called by the trade handler before its pass. Booked trades (closed, with an
// exit bit) stay on the open list until the next purge, and every reader of
// the list skips them; a script that closes its trades by reversal or by
// stops and never calls an exit or a trade loop would make the handler walk
// every trade it ever made on every bar. So, in a simulation where nothing
// is looping over the list, they are set aside; where the list is written
// out (the handler's and the purge's diagnostics lines) they are put back in
// their places first, so that what is written stays the same. A list without
// booked trades costs a look at each trade's flags.
void tidyOpenList();
// Neither a trade on the open list nor one set aside by tidyOpenList: the
// handler's pass has nothing to walk, tidy or write.
inline bool openListIdle() { return tradeLists.open.empty() && tradeLists.setAside.empty(); }
// Whether tidyOpenList may change the lists: a booked trade on the open list,
// or booked trades set aside while diagnostics may be on (the printer's
// switch of the window or OptionFlags). False leaves tidyOpenList uncalled.
inline bool openListUntidy() {
  if (!tradeLists.setAside.empty() && (printerQuick.windowDiagnostics || (g->OptionFlags & kOptDiagnostics)))
    return true;
  for (const TradeRecord* t : tradeLists.open)
    if (!(t->Flags & (kTradeOpen | kTradePending)) && tradeHasExit(t)) return true;
  return false;
}
// Resets the lists: level 0 empties both lists and the cursors, restarts the
// simulated trade identifiers and clears the position counters and pool marks
// of every asset; level 1 also resets the
// component records and releases the pool when more than capacity /
// (SampleCycles + 2) records were handed out; level 2 always releases the
// pool; level 3 also empties the component map.
void clearTradeLists(int level);

// ---- broker tickets
// Notes a broker ticket as one that a trade of the run held, where no record
// holds it (any more, or yet): the ticket a trade left to follow the rest
// of a split, the stored trades' tickets before the first is checked with
// the broker. Forgotten when the lists are emptied.
void noteTradeTicket(int id);
// Whether a trade of the run holds or held the broker ticket id: a record of
// the list of all trades with that identifier (open, closed, or found closed
// on resuming; no phantom trade, whose identifier is simulated), or a noted
// ticket. 0 is no ticket.
bool isTradeTicket(int id);

// The engine's iterator: bit 1 of mode = next (else restart at the first), bit
// 2 = the list of all trades (else the open list). Null, and the cursor reset,
// at the end.
inline TradeRecord* nextTrade(int mode) {
  const std::vector<TradeRecord*>& list = (mode & 2) ? tradeLists.all : tradeLists.open;
  if (!(mode & 1)) tradeLists.cursor = 0;
  if (tradeLists.cursor < list.size()) return list[tradeLists.cursor++];
  tradeLists.cursor = 0;
  return nullptr;
}

// ---- script functions
// forTrade mode bits.
constexpr int kLoopNext = 1;          // next trade, else start a new loop
constexpr int kLoopAllTrades = 2;     // the list of all trades; else the open list, purged first
constexpr int kLoopComponent = 4;     // the asset (and algorithm) at loop start; no pool trades
constexpr int kLoopNewestFirst = 32;  // the list of all trades, newest first
constexpr int kLoopEnd = 64;          // end the loop now
constexpr int kLoopClosed = 128;      // only trades with an exit bit

// Loop over trades. Returns 1 while a trade is selected: it becomes
// `CurrentTrade` and its asset the current asset. Without kLoopAllTrades and
// kLoopNewestFirst only open and pending trades come. At the end (or with
// kLoopEnd) the asset and trade current at loop start come back and 0 is
// returned. A new loop while one runs prints "Warning 048" and returns 0; the
// loop flag `AssetLoop` is set while the loop runs.
int forTrade(int mode);
// The record at the `forTrade` cursor under the list bits of mode (32 all
// trades newest first, 2 all trades, else the open list), or null.
TradeRecord* tradeAtCursor(int mode);
// Script function: the absolute value of a sum over the n most recent trades
// (newest first from the list of all trades; pending and pool trades are not
// counted). Mode: 0 the values, 1 the count, 2 the price moves (negated for
// shorts); +4 losing trades (value 0 or below) instead of winning ones; +16
// closed trades only; +32 the current component only. Runs a `forTrade` loop.
double results(int mode, int n);

// Ends a running trade loop without restoring the asset and trade (the lists
// were emptied under it).
void dropTradeLoop();

}  // namespace engine
