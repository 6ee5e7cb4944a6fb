// Trade names: the bracketed short name that every trade message starts with,
// and the script function `strtr` that returns it. Reads the trade and its
// component; changes nothing. GUI thread only.
#include <cstdio>

#include "engine/assets/asset_record.h"
#include "engine/run/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_services.h"

namespace engine {

const char* strtr(const TradeRecord* trade) {
  if (!trade) trade = g->CurrentTrade;
  char* out = tradeServices().tempText();
  const ComponentStatus* c = trade ? trade->Component : nullptr;
  if (!c) {
    std::snprintf(out, TradeServices::kTextSize, "[---]");
    return out;
  }
  const uint32_t flags = trade->Flags;
  const bool phantom = (flags & kTradePhantom) != 0;
  const char* brackets = phantom ? "{}" : (flags & kTradePending) ? "()" : "[]";
  const char* side = (flags & kTradeShort) ? (phantom ? "s" : "S") : (phantom ? "l" : "L");
  const uint32_t kind = trade->ContractKind;
  const char* future = (kind & kContractFuture) ? "F" : "";
  const char* option = (kind & kContractCall) ? "C" : (kind & kContractPut) ? "P" : "";
  char id[16] = "";
  if (trade->Id != 0) std::snprintf(id, sizeof id, "%04i", trade->Id % 10000);
  std::snprintf(out, TradeServices::kTextSize, "%c%.15s:%.15s:%s%s%s%s%c", brackets[0],
                c->Asset ? c->Asset->Name : "", c->AlgoName, side, future, option, id, brackets[1]);
  return out;
}

}  // namespace engine
