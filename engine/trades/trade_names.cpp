// Trade names: the bracketed short name that every trade message starts with,
// and the script function `strtr` that returns it. Reads the trade and its
// component; changes nothing. GUI thread only.
#include <cstdio>

#include "engine/assets/asset_record.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_services.h"

namespace engine {

namespace {

// Appends at most `most` characters of text (the "%.15s" of a name).
char* putText(char* at, const char* text, int most) {
  while (most-- > 0 && *text) *at++ = *text++;
  return at;
}

// Appends "%04i" of v for 0 <= v < 10000.
char* putFourDigits(char* at, int v) {
  for (int k = 3; k >= 0; k--, v /= 10) at[k] = static_cast<char>('0' + v % 10);
  return at + 4;
}

}  // namespace

// Put together by hand: a trade's name starts every trade line, and the
// library's formatter took more than the rest of a trail line. The text is
// the one of "%c%.15s:%.15s:%s%s%s%s%c" with the ID as "%04i" of Id % 10000.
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
  char* at = out;
  *at++ = brackets[0];
  at = putText(at, c->Asset ? c->Asset->Name : "", 15);
  *at++ = ':';
  at = putText(at, c->AlgoName, 15);
  *at++ = ':';
  *at++ = side[0];
  if (kind & kContractFuture) *at++ = 'F';
  if (kind & kContractCall)
    *at++ = 'C';
  else if (kind & kContractPut)
    *at++ = 'P';
  if (trade->Id != 0) {
    const int id = trade->Id % 10000;
    if (id >= 0)
      at = putFourDigits(at, id);
    else
      at += std::snprintf(at, 16, "%04i", id);
  }
  *at++ = brackets[1];
  *at = '\0';
  return out;
}

}  // namespace engine
