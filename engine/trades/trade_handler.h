// The per-bar trade handler: `handleTrades` moves every open and pending
// trade forward in time, in every mode (Test, Train, Trade, replay), once per
// bar, per tick step or per pass of the live wait loop. Per trade, in this
// order: a pending entry fills or expires, a trade closed at the broker is
// booked, a failed live exit is retried, a requested next-bar exit or an exit
// time is carried out, a trade whose asset ran out of prices is closed or
// kept, and finally stop, take-profit and margin call are checked, the stop
// trails and the trade function runs. `fillDelayedOrders` carries out
// delayed entries and exits when a tick arrives. The closing itself is
// closeTrade (trade_exit.h); values come from trade_value.h. Keeps one word
// for the program's lifetime: the hour key of the hourly status save.
// GUI thread only.
#pragma once
#include <cstdint>

#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_value.h"

namespace engine {

struct TradeRecord;

// Modes of handleTrades.
constexpr uint32_t kHandleBar = 0;        // one pass with the bar's open, high, low, close
constexpr uint32_t kHandleLive = 1;       // live pass: every price is the asset's current price
constexpr uint32_t kHandleTickWalk = 2;   // walk the ticks inside the bar for every trade
constexpr uint32_t kHandleNewTicks = 4;   // only trades whose asset received a tick

// time: the bar time (simulation), the tick time or the server time (live).
// closedFlag goes on to the market-hours test.
void handleTrades(double time, int closedFlag, uint32_t mode);

// The time and closed flag of the last call, whose hour key the hourly
// status save compares; live for the program. The key is computed only while
// trading.
struct LastHourCall {
  double time;
  int closedFlag;
  bool made;
};
inline LastHourCall lastHourCall{};

// handleTrades outside trading when it has nothing to handle: no trade on the
// open list or set aside, none counted open or phantom, the run not stopped.
// Then it leaves what the handler leaves (no valued pass, the cursor of
// nextTrade at the start, the trade loop's bit off, the call noted) and
// returns true; else it changes nothing and returns false. Inline for the bar
// loop, the one place that asks it: most bars of most runs have no trade, and
// under emulation a call and its return each look their target up.
inline bool handleNoTrades(double time, int closedFlag) {
  if (!openListIdle() || g->ActiveTradeCount > 0 || g->PhantomCount > 0 || isTradeRun() ||
      runStoppedOnLoopThread())
    return false;
  forgetValuedPass();
  tradeLists.cursor = 0;
  g->StatusFlags &= ~kStatusInTradeLoop;
  lastHourCall = LastHourCall{time, closedFlag, true};
  return true;
}

// Whether the handler's pass over a simulated bar takes the short road for
// plain open trades (on unless switched off): a trade whose stop and
// take-profit the bar does not touch is valued over the bar and trailed
// without the whole way's steps, and the markToMarket right after takes the
// values. Off, every trade goes the whole way; both leave the same bytes (the
// tests compare them).
void setShortRoad(bool on);

// The entry side of one trade and, in kHandleTickWalk, the walk over the
// ticks of the current bar; runs checkTradeExits per step.
void updatePendingEntries(TradeRecord* trade, double time, uint32_t mode);

// Margin call, exit time, stop before target, trailing and the trade
// function of an open trade, for one step's prices. 1 when the trade was
// closed (also by a margin call, or refused by its function at a stop or
// target) or its valuation at the broker left it to the user, else 0 after
// the trade function ran, or the function's exit bit.
int checkTradeExits(TradeRecord* trade, double close, double open, double high, double low,
                    double time, int closedFlag);

// A live exit that failed (kTradeExitFailed) is sent again after min(attempts,
// 30) minutes and given up after 110 attempts: the trade is then cancelled,
// taken off the trade list and reported as possibly orphaned. The live side
// of the execution calls it for the trades the broker holds.
void retryFailedLiveExit(TradeRecord* trade, double time);

// 1 when the trade's exit time in bars is reached (market open): closed at
// the bar's open as "Expired" (kTradeTime). A trade resumed in live trading
// counts the bars of time since its entry too, so that bars the program
// missed (it was down, or its first live bar came late) don't lengthen its
// life.
int checkExitTime(TradeRecord* trade, double time, int closedFlag);

// Assets with a new tick: pending trades whose entry time has come open at
// the asset's price, trades whose requested exit is due close there.
void fillDelayedOrders(double time);

}  // namespace engine
