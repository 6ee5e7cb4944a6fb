// The seams of trade entry, opening and valuation: what these call but other
// modules own (the exits and the trade functions, virtual hedging, the
// contract quotes, combo legs and exercise). Entry, opening and valuation call
// them only through tradeParts(), installed in the service record
// (engine/state/service_record.h); TradeParts has no default. EngineTradeParts
// below is the engine's own parts, complete but for the contract code's, which
// the script library's implementation adds (scriptlib/contracts/
// contract_selection.h). The trade status file of a live session is the broker
// host's (engine/broker/broker_host.h). GUI thread only.
#pragma once

namespace engine {

struct ComponentStatus;
struct ContractEntry;
struct TradeRecord;

class TradeParts {
 public:
  virtual ~TradeParts() = default;

  // ---- exits, trade functions and virtual hedging (the engine's)
  // Closes the open trades on the other side of the component's asset as
  // reversed (the trade-mode setting decides which).
  virtual void closeOppositeTrades(ComponentStatus* component, double price, double time,
                                   int closedFlag) = 0;
  // Gives the component's open trades the stop and take-profit of a refused
  // entry.
  virtual void adjustOpenTrades(ComponentStatus* component, double price, double stop,
                                double takeProfit) = 0;
  // Calls the trade's management function; its return value, 0 without one.
  virtual int runTradeFunction(TradeRecord* trade, double price) = 0;
  // The trade function's second chance after an unfilled order: 1 when it
  // keeps the order alive.
  virtual int retryOrderByTmf(TradeRecord* trade, double time, int isExit) = 0;
  // Brings the asset's pool trades in line with its virtual trades.
  virtual void updatePoolTrades(TradeRecord* trade, double price, double time) = 0;
  // Books lots of an open trade as closed outside the program at time (the
  // broker holds fewer), the rest staying open.
  virtual void closeOutsidePart(TradeRecord* trade, int lots, double time) = 0;
  // Takes an open trade whose lots the broker holds under an identifier it
  // can't name off the books at time, unbooked: they are left to the user,
  // the warning naming ticket.
  virtual void leaveTradeToUser(TradeRecord* trade, int ticket, double time) = 0;

  // ---- contracts (the script library's contract code)
  // The contract's ask; *spread (ask - bid, scaled by SpreadFactor) and
  // *underlying (when the entry has one) when not null. 0 for the empty
  // contract.
  virtual double contractQuote(ContractEntry* contract, double* spread, double* underlying) = 0;
  // The contract's price: the ask without bid, the bid without ask, else
  // their middle.
  virtual double contractPrice(ContractEntry* contract) = 0;
  // The number of legs of the combo being entered.
  virtual int comboLegs() = 0;
  // Exercises an open option trade at the broker (live trading); 1 when sent.
  virtual int exerciseAtBroker(TradeRecord* trade) = 0;
};

// The engine's own parts: each method one call of its owner
// (trade_exit.h, trade_functions.h, trade_operations.h). The contract code's
// four stay pure.
class EngineTradeParts : public TradeParts {
 public:
  void closeOppositeTrades(ComponentStatus* component, double price, double time,
                           int closedFlag) override;
  void adjustOpenTrades(ComponentStatus* component, double price, double stop,
                        double takeProfit) override;
  int runTradeFunction(TradeRecord* trade, double price) override;
  int retryOrderByTmf(TradeRecord* trade, double time, int isExit) override;
  void updatePoolTrades(TradeRecord* trade, double price, double time) override;
  void closeOutsidePart(TradeRecord* trade, int lots, double time) override;
  void leaveTradeToUser(TradeRecord* trade, int ticket, double time) override;
};

// Puts the implementation in the service record (null: not installed). Not
// owned.
void setTradeParts(TradeParts* parts);
// The installed implementation. A missing one stops the program with "service
// TradeParts not installed" (a run checks the record at its start).
TradeParts& tradeParts();

}  // namespace engine
