// The registered trade seams, and their defaults: the owners' code, or a
// stand-in where the owner is missing.
#include "engine/trades/trade_parts.h"

#include "engine/assets/contract_entry.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_functions.h"
#include "engine/trades/trade_operations.h"

namespace engine {

namespace {

TradeParts defaultParts;
TradeParts* installed = nullptr;
const ContractHooks* contractHooks = nullptr;

bool emptyContract(const ContractEntry* c) { return !c || (c->type == 0 && c->expiry == 0); }

}  // namespace

void TradeParts::closeOppositeTrades(ComponentStatus* component, double price, double time,
                                     int closedFlag) {
  engine::closeOppositeTrades(component, price, time, closedFlag);
}

void TradeParts::adjustOpenTrades(ComponentStatus* component, double price, double stop,
                                  double takeProfit) {
  engine::adjustOpenTrades(component, price, stop, takeProfit);
}

int TradeParts::runTradeFunction(TradeRecord* trade, double price) {
  return engine::runTradeFunction(trade, price);
}

int TradeParts::retryOrderByTmf(TradeRecord* trade, double time, int isExit) {
  return engine::retryOrderByTmf(trade, time, isExit);
}

void TradeParts::updatePoolTrades(TradeRecord* trade, double price, double time) {
  engine::updatePoolTrades(trade, nullptr, price, time);
}

void TradeParts::closeOutsidePart(TradeRecord* trade, int lots) { engine::closeOutsidePart(trade, lots); }

double TradeParts::contractQuote(ContractEntry* contract, double* spread, double* underlying) {
  if (contractHooks && contractHooks->quote) return contractHooks->quote(contract, spread, underlying);
  if (emptyContract(contract)) return 0;
  if (spread) *spread = (static_cast<double>(contract->ask) - contract->bid) * g->SpreadFactor;
  if (underlying && contract->underlying != 0) *underlying = contract->underlying;
  return contract->ask;
}

double TradeParts::contractPrice(ContractEntry* contract) {
  if (contractHooks && contractHooks->price) return contractHooks->price(contract);
  if (emptyContract(contract)) return 0;
  const double ask = contract->ask, bid = contract->bid;
  if (bid == 0) return ask;
  if (ask == 0) return bid;
  return (ask + bid) / 2;
}

int TradeParts::comboLegs() {
  return contractHooks && contractHooks->comboLegs ? contractHooks->comboLegs() : 0;
}

int TradeParts::exerciseAtBroker(TradeRecord* trade) {
  return contractHooks && contractHooks->exercise ? contractHooks->exercise(trade) : 0;
}

void setContractHooks(const ContractHooks* hooks) { contractHooks = hooks; }

void setTradeParts(TradeParts* parts) { installed = parts; }

TradeParts& tradeParts() { return installed ? *installed : defaultParts; }

}  // namespace engine
