// How the run's orders are carried out: simulated from prices (Test, Train,
// replay) or at the broker (Trade). The run chooses a side once at its start
// from its mode (useExecution, engine/run/run_session.cpp) and forgets it at
// its end (clearExecution); the trade code and the bar loop ask this
// interface, not the run mode, how an entry or an exit fills, whether an open
// trade is valued at the broker, what a moved stop, an exercise or a margin
// call does, how every trade is closed at the end, how the account is kept,
// how long a resumed trade has lived and whether the bars after the lookback
// come by the clock. A phantom trade, and one without lots, is simulated on
// the live side too. Before a run chooses a side, and between runs, there is
// none: a call ends the program naming the missing part.
// The run mode itself is asked where the two differ in what is computed,
// shown or written rather than in how orders are carried out: the trade
// lines, sounds, the trade status file and reports; the excursions,
// detrending and training samples of a simulation; the end of an asset's
// price history (a live run has none); the price a trade is valued at between
// ticks (a live run's latest price, the bar's close in a simulation). GUI
// thread only; nothing here throws.
#pragma once
#include <cstdint>

#include "engine/state/service_record.h"

namespace engine {

struct TradeRecord;

class Execution {
 public:
  virtual ~Execution() = default;

  // ---- how fills come about
  // Orders fill after the order delay at the latest price (a simulation with
  // FillMode bit 0x8); false at the broker.
  virtual bool delayedFills() = 0;
  // Entries and script exits fill at the next bar (a simulation with FillMode
  // 3 or more); false at the broker.
  virtual bool fillsAtNextBar() = 0;
  // A non-zero order delay holds an entry back by its seconds: always at the
  // broker; in a simulation on ticks (the script flag) or when the delay
  // exceeds the bar period.
  virtual bool entriesWaitOrderDelay() = 0;

  // ---- orders
  // Fills the entry of a pending trade whose levels are set: the simulated
  // fill (its identifier, slippage and entry price), or the broker's order
  // (its identifier, the lots and price filled). False when the trade was not
  // opened (refused and cancelled, or kept pending by its trade function);
  // *partial tells that fewer lots were filled.
  virtual bool fillEntry(TradeRecord* trade, double time, bool* partial) = 0;
  // Fills the exit of lots of an open trade for the reason (its exit flags):
  // the simulated exit slippage moves *price; at the broker the close order
  // sets *lots to the lots closed and *price to the fill. A broker that
  // closes part of a trade under its identifier and holds the rest under a
  // new one (a terminal's partial close) sets *restId to that one, and the
  // trade keeps its identifier until the part is booked; *restId is left
  // alone otherwise. False when nothing was closed (the trade function keeps
  // the order, or the broker refused; fullExit marks the trade's exit as
  // failed then). Trades closed outside the program or cancelled
  // (kTradeClosed, kTradeCancelled) send no order.
  virtual bool fillExit(TradeRecord* trade, uint32_t reason, int* lots, double* price, double time,
                        bool fullExit, int* restId) = 0;
  // `contractExercise`: exercises an open option trade at price (an exit with
  // kTradeExercised), or asks the broker to. 1 when done or sent.
  virtual int exercise(TradeRecord* trade, double price) = 0;

  // ---- open trades
  // Whether the trade's value comes from the broker (a live open trade when
  // the broker is asked in that valuation mode) rather than from prices.
  virtual bool valuedAtBroker(const TradeRecord* trade, int mode) = 0;
  // The trade's stop level moved (trailing): at the broker the broker stop
  // follows; nothing in a simulation.
  virtual void stopMoved(TradeRecord* trade) = 0;
  // A live exit that failed is retried: true when the trade's exit was due
  // for a retry and the handler's work for the trade is done.
  virtual bool retryFailedExit(TradeRecord* trade, double time) = 0;
  // The per-bar check of an open trade's orders at the broker (the end of a
  // good-till-cancelled order): true when the broker holds the trade;
  // nothing and false in a simulation.
  virtual bool checkOrders(TradeRecord* trade, double time) = 0;
  // The simulated margin call at the step's extremes: true when it closed the
  // trade. The broker makes its own: false there.
  virtual bool marginCall(TradeRecord* trade, double high, double low, double time,
                          int closedFlag) = 0;
  // Whether the trade has lived `bars` bars of time by time (its LifeTime),
  // beyond the bars that the bar loop counted. At the broker a trade resumed
  // from an earlier session (entered before the first live bar) counts the
  // bars of time since its entry bar's close on the live bars' grid, market
  // closures not counted, as the program would have seen them had it run
  // throughout; a trade of this session counts the loop's bars alone, and so
  // does a simulation, whose bars are its bars of time: false there.
  virtual bool livedBarsOfTime(const TradeRecord* trade, double time, int bars) = 0;

  // ---- the run
  // `closeAllTrades`: a simulation clears the order delay, the order limit
  // and the current asset's exit limit and closes every open trade; at the
  // broker the open trades except phantom ones are closed, and the open and
  // pending phantom trades leave the open list unclosed.
  virtual void closeAll() = 0;
  // Keeps Balance, Equity and MarginValue for the step (updateAccountState,
  // engine/trades/account_state.h): from the trades in a simulation, whose
  // first cycle first takes a balance set before it as its start balance;
  // at the broker from the trades, then from the broker's account figures.
  virtual void keepAccount() = 0;
  // The bars after the lookback come by the clock: a live bar waits for its
  // end while the broker's prices come in (engine/run/live_loop.h); false in
  // a simulation, whose bars come from the price history.
  virtual bool barsByClock() = 0;
};

// The two sides (one instance each).
Execution& simulatedExecution();
Execution& liveExecution();

namespace detail {
inline Execution* chosenExecution = nullptr;  // null: no side chosen yet
}

// Chooses the side for the run (at its start).
void useExecution(Execution& side);
// Forgets the choice (at the run's end): until the next run chooses, a call
// of execution() ends the program as before the first run.
void clearExecution();
// The chosen side; inline, as the trade handler asks it for every open trade.
// Without one the program ends with "service Execution not installed".
inline Execution& execution() {
  if (__builtin_expect(detail::chosenExecution == nullptr, 0)) serviceMissing("Execution");
  return *detail::chosenExecution;
}
// Whether a run has chosen a side. A script's trade functions called between
// runs (from a control panel's click after the run) ask it first and do
// nothing without one: no entry, exit, exercise or valuation outside a run.
inline bool executionChosen() { return detail::chosenExecution != nullptr; }

// ---- the simulated fills, which the live side uses for phantom trades and
// trades without lots
// The simulated fill of an entry: a simulated identifier, and outside
// training, for a non-option trade without a delayed fill, the slippage (when
// slips) added to the trade's and moved into its entry price and its asset's
// current price.
void simulateEntryFill(TradeRecord* trade, bool delayed, bool slips);
// The simulated exit slippage of a non-option trade (when slips); *price moves
// by it.
void simulateExitFill(TradeRecord* trade, uint32_t reason, int lots, double* price, bool slips);

}  // namespace engine
