// The seams of trade entry, opening and valuation: what these call but other
// modules own (the exits and the trade functions, virtual hedging, the
// contract quotes). Entry, opening and valuation call them only through
// tradeParts(), so that a test can put a double in their place. The defaults
// call the owners' code where it exists (trade_exit.h, trade_functions.h,
// trade_operations.h); while an owner is missing, contract quotes are read
// from the entry as the simulation sees them. The trade status file of a live
// session is the broker host's (engine/broker/broker_host.h). The contract code puts its own quotes,
// combo legs and exercise in place through setContractHooks, so the defaults
// reach them whatever implementation is registered. GUI thread only.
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
                                   int closedFlag);
  // Gives the component's open trades the stop and take-profit of a refused
  // entry.
  virtual void adjustOpenTrades(ComponentStatus* component, double price, double stop,
                                double takeProfit);
  // Calls the trade's management function; its return value, 0 without one.
  virtual int runTradeFunction(TradeRecord* trade, double price);
  // The trade function's second chance after an unfilled order: 1 when it
  // keeps the order alive.
  virtual int retryOrderByTmf(TradeRecord* trade, double time, int isExit);
  // Brings the asset's pool trades in line with its virtual trades.
  virtual void updatePoolTrades(TradeRecord* trade, double price, double time);
  // Books lots of an open trade as closed outside the program (the broker
  // holds fewer), the rest staying open.
  virtual void closeOutsidePart(TradeRecord* trade, int lots);

  // ---- contracts
  // The contract's ask; *spread (ask - bid, scaled by SpreadFactor) and
  // *underlying (when the entry has one) when not null. 0 for the empty
  // contract. The default reads the entry as stored.
  virtual double contractQuote(ContractEntry* contract, double* spread, double* underlying);
  // The contract's price: the ask without bid, the bid without ask, else
  // their middle. The default reads the entry as stored.
  virtual double contractPrice(ContractEntry* contract);
  // The number of legs of the combo being entered.
  virtual int comboLegs();
  // Exercises an open option trade at the broker (live trading); 1 when sent.
  virtual int exerciseAtBroker(TradeRecord* trade);
};

// The contract code's functions behind the contract seams; a null member
// keeps the stand-in.
struct ContractHooks {
  double (*quote)(ContractEntry* contract, double* spread, double* underlying);
  double (*price)(ContractEntry* contract);
  int (*comboLegs)();
  int (*exercise)(TradeRecord* trade);
};
// Registers the hooks (null: back to the stand-ins). Not owned.
void setContractHooks(const ContractHooks* hooks);

// Registers the implementation (null: back to the defaults). Not owned.
void setTradeParts(TradeParts* parts);
TradeParts& tradeParts();

}  // namespace engine
