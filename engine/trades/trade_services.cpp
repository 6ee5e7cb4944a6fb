// The installed TradeServices, and the defaults that stand in until the
// script library and analysis install theirs.
#include "engine/trades/trade_services.h"

#include <cstdio>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"

namespace engine {

namespace {

TradeServices defaultServices;
TradeServices* installed = nullptr;

}  // namespace

// A text stays valid until 20 further calls have come round to its buffer again; callers that keep
// it longer must copy it.
char* TradeServices::tempText() {
  static char ring[20][kTextSize];
  static int index = 0;
  index = (index + 1) % 20;
  return ring[index];
}

const char* TradeServices::contractText(const TradeRecord* trade) {
  if (!trade || !trade->Component || !trade->Component->Asset) return "";
  return trade->Component->Asset->Name;
}

// One pass with else-if keeps a comma made from a point from turning into a semicolon: "1.5,2"
// becomes "1,5;2".
char* TradeServices::csvToLocal(char* line) {
  if (!line || !assetServices().commaSetting()) return line;
  for (char* p = line; *p; ++p) {
    if (*p == ',')
      *p = ';';
    else if (*p == '.')
      *p = ',';
  }
  return line;
}

void setTradeServices(TradeServices* services) { installed = services; }

// Looked up on every call, so installing null brings the defaults back.
TradeServices& tradeServices() { return installed ? *installed : defaultServices; }

}  // namespace engine
