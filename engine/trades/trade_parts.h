// The seams of trade entry, opening and valuation: what these call but other
// modules own (the exits and the trade functions, virtual hedging, the trade
// status file, the contract quotes). Entry, opening and valuation call them
// only through tradeParts(); as each owner lands, its method's default gives
// way to the owner's code. The defaults are what a run gets while an owner is missing:
// nothing is closed, adjusted, retried or written, a trade has no trade
// function, and contract quotes are read from the entry as the simulation
// sees them. GUI thread only.
#pragma once

namespace engine {

struct ComponentStatus;
struct ContractEntry;
struct TradeRecord;

class TradeParts {
 public:
  virtual ~TradeParts() = default;

  // ---- exits, trade functions and virtual hedging
  // Closes the open trades on the other side of the component's asset as
  // reversed (the trade-mode setting decides which).
  virtual void closeOppositeTrades(ComponentStatus* component, double price, double time,
                                   int closedFlag) {
    (void)component, (void)price, (void)time, (void)closedFlag;
  }
  // Gives the component's open trades the stop and take-profit of a refused
  // entry.
  virtual void adjustOpenTrades(ComponentStatus* component, double price, double stop,
                                double takeProfit) {
    (void)component, (void)price, (void)stop, (void)takeProfit;
  }
  // Calls the trade's management function; its return value, 0 without one.
  virtual int runTradeFunction(TradeRecord* trade, double price) {
    (void)trade, (void)price;
    return 0;
  }
  // The trade function's second chance after an unfilled order: 1 when it
  // keeps the order alive.
  virtual int retryOrderByTmf(TradeRecord* trade, double time, int isExit) {
    (void)trade, (void)time, (void)isExit;
    return 0;
  }
  // Brings the asset's pool trades in line with its virtual trades.
  virtual void updatePoolTrades(TradeRecord* trade, double price, double time) {
    (void)trade, (void)price, (void)time;
  }

  // ---- trade status file
  virtual void saveTradeStatus() {}

  // ---- contracts
  // The contract's ask; *spread (ask - bid, scaled by SpreadFactor) and
  // *underlying (when the entry has one) when not null. 0 for the empty
  // contract. The default reads the entry as stored.
  virtual double contractQuote(ContractEntry* contract, double* spread, double* underlying);
  // The contract's price: the ask without bid, the bid without ask, else
  // their middle. The default reads the entry as stored.
  virtual double contractPrice(ContractEntry* contract);
  // The number of legs of the combo being entered.
  virtual int comboLegs() { return 0; }
};

// Registers the implementation (null: back to the defaults). Not owned.
void setTradeParts(TradeParts* parts);
TradeParts& tradeParts();

}  // namespace engine
