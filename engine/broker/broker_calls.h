// The broker calls of the trade engine: opening an order, polling a trade,
// closing it, moving its stop and sending a broker command for an asset's
// order connection. The trade engine reaches the broker host only through
// this interface; the host's order wrappers (connection choice, broker lock,
// lots to units, fault reports) implement it and register themselves. Until
// they do, the default below answers "not available": no order is opened or
// closed, no trade is known, no stop is moved, no command is understood, and
// nothing is sent anywhere.
//
// Prices cross this interface in the broker's own units, as the plug-in gives
// and takes them; the trade engine converts them with broker_units.h, so that
// cents, price multiplier, offset and the spread of sells are applied in one
// place only. GUI thread only; nothing here throws.
#pragma once
#include <cstdint>

namespace engine {

struct AssetRecord;
struct TradeRecord;

class BrokerCalls {
 public:
  virtual ~BrokerCalls() = default;

  // Opens the order of a pending trade: its lots on its side, with a stop
  // distance (0 = none) and a limit (0 = market), both in broker units.
  // *price: in, the requested price; out, the fill price as the plug-in gave
  // it (negative = a bid; 0 = not reported). *filledLots: out, the lots filled
  // (0 = not reported). Returns the trade identifier, or 0 when nothing was
  // opened.
  virtual int buy(TradeRecord* trade, double stopDistance, double limit, double* price,
                  int* filledLots) {
    (void)trade, (void)stopDistance, (void)limit, (void)price, (void)filledLots;
    return 0;
  }
  // Polls an open trade: open and close price (broker units; an open price of
  // -1 going in asks for it), rollover and profit in account currency. Returns
  // the open lots, a negative number when the broker closed the trade, 0 when
  // the trade is unknown.
  virtual int trade(TradeRecord* trade, double* open, double* close, double* roll,
                    double* profit) {
    (void)trade, (void)open, (void)close, (void)roll, (void)profit;
    return 0;
  }
  // Closes lots of an open trade at the limit (0 = market, broker units).
  // *price: out, the fill price as the plug-in gave it (negative = a bid; 0 =
  // not reported). *filledLots: out, the lots closed (0 = not reported).
  // Returns the trade identifier, possibly a new one, or 0 when nothing was
  // closed.
  virtual int sell(TradeRecord* trade, int lots, double limit, double* price, int* filledLots) {
    (void)trade, (void)lots, (void)limit, (void)price, (void)filledLots;
    return 0;
  }
  // Moves the broker stop of an open trade to the level (broker units); 0
  // when not done.
  virtual int stop(TradeRecord* trade, double level) {
    (void)trade, (void)level;
    return 0;
  }
  // A broker command on the asset's order connection; 0 when not understood.
  virtual double command(AssetRecord* asset, int code, intptr_t argument) {
    (void)asset, (void)code, (void)argument;
    return 0;
  }
};

// Broker commands the trade engine sends.
constexpr int kBrokerComboLegs = 137;  // number of legs of the next combo order
constexpr int kBrokerCancelOrder = 301;  // cancel the unfilled rest of an order (its identifier)

// Registers the broker host's implementation (null: back to the default).
// Not owned.
void setBrokerCalls(BrokerCalls* calls);
BrokerCalls& brokerCalls();

}  // namespace engine
