// The engine's own trade parts: each a call of its owner.
#include "engine/trades/trade_parts.h"

#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_functions.h"
#include "engine/trades/trade_operations.h"

namespace engine {

// Forwards each member call to the free engine function of the same name, adding no state or
// checks, so the rules and results are those of the functions called. The engine:: prefix is
// required: inside a member the bare name finds the member itself, which would call itself
// endlessly where the parameters match.
void EngineTradeParts::closeOppositeTrades(ComponentStatus* component, double price, double time,
                                           int closedFlag) {
  engine::closeOppositeTrades(component, price, time, closedFlag);
}

void EngineTradeParts::adjustOpenTrades(ComponentStatus* component, double price, double stop,
                                        double takeProfit) {
  engine::adjustOpenTrades(component, price, stop, takeProfit);
}

int EngineTradeParts::runTradeFunction(TradeRecord* trade, double price) {
  return engine::runTradeFunction(trade, price);
}

int EngineTradeParts::retryOrderByTmf(TradeRecord* trade, double time, int isExit) {
  return engine::retryOrderByTmf(trade, time, isExit);
}

void EngineTradeParts::updatePoolTrades(TradeRecord* trade, double price, double time) {
  // No asset is passed, so the trade alone determines whose pool is brought in line.
  engine::updatePoolTrades(trade, nullptr, price, time);
}

void EngineTradeParts::closeOutsidePart(TradeRecord* trade, int lots, double time) {
  engine::closeOutsidePart(trade, lots, time);
}
void EngineTradeParts::leaveTradeToUser(TradeRecord* trade, int ticket, double time) {
  engine::leaveTradeToUser(trade, ticket, time);
}

}  // namespace engine
