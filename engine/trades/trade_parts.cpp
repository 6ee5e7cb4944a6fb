// The registered trade seams, and the defaults that stand in for their owners.
#include "engine/trades/trade_parts.h"

#include "engine/assets/contract_entry.h"
#include "engine/run/global_state.h"

namespace engine {

namespace {

TradeParts defaultParts;
TradeParts* installed = nullptr;

bool emptyContract(const ContractEntry* c) { return !c || (c->type == 0 && c->expiry == 0); }

}  // namespace

double TradeParts::contractQuote(ContractEntry* contract, double* spread, double* underlying) {
  if (emptyContract(contract)) return 0;
  if (spread) *spread = (static_cast<double>(contract->ask) - contract->bid) * g->SpreadFactor;
  if (underlying && contract->underlying != 0) *underlying = contract->underlying;
  return contract->ask;
}

double TradeParts::contractPrice(ContractEntry* contract) {
  if (emptyContract(contract)) return 0;
  const double ask = contract->ask, bid = contract->bid;
  if (bid == 0) return ask;
  if (ask == 0) return bid;
  return (ask + bid) / 2;
}

void setTradeParts(TradeParts* parts) { installed = parts; }

TradeParts& tradeParts() { return installed ? *installed : defaultParts; }

}  // namespace engine
