// Exports of the Mirel plug-in for orders and trades. The host's trade ids
// are the broker's 64-bit trade ids minus the ID segment of the login.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "plugins/Mirel/mirel_session.h"

using namespace mirel;

MIREL_EXPORT int BrokerAsset(const char* asset, double* price, double* spread, double* volume, double* pip,
                             double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
                             double* rollShort);

namespace {

long long brokerTradeId(int id) { return static_cast<long long>(id) + session.idSegment; }

// The market order text: units, instrument, fill-or-kill, and a stop loss
// when stopPrice is above 0.
void orderText(char* out, size_t size, const char* instrument, int amount, double stopPrice) {
  int n = std::snprintf(out, size,
                        "{\n\"order\":\n { "
                        "\n\"units\": \"%i\","
                        "\n\"instrument\": \"%s\", "
                        "\n\"timeInForce\": \"FOK\","
                        "\n\"type\": \"MARKET\","
                        "\n\"positionFill\": \"DEFAULT\"",
                        amount, instrument);
  if (stopPrice > 0 && n > 0 && static_cast<size_t>(n) < size) {
    char price[32];
    formatPrice(price, sizeof price, stopPrice);
    n += std::snprintf(out + n, size - n,
                       ",\n\"stopLossOnFill\": {"
                       "\n\"timeInForce\": \"GTC\","
                       "\n\"price\": \"%s\""
                       "\n }",
                       price);
  }
  if (n > 0 && static_cast<size_t>(n) < size) std::snprintf(out + n, size - n, "\n }\n}");
}

}  // namespace

// A market order of amount units (negative: short), with a stop loss at
// stopDistance from the price when it is above 0.0001. The trade id; 1 when
// the order only closed or reduced an opposite position; 0 rejected.
MIREL_EXPORT int BrokerBuy(const char* asset, int amount, double stopDistance, double* fill) {
  if (!loggedIn() || !asset) return 0;
  double stopPrice = 0;
  if (stopDistance > kPriceStep) {
    double price = 0, spread = 0;
    BrokerAsset(asset, &price, &spread, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (price > 0) {
      stopPrice = amount < 0 ? price + stopDistance : price - stopDistance - spread;
      stopPrice = std::floor(stopPrice / kPriceStep + 0.5) * kPriceStep;
    }
  }
  char body[1024];
  orderText(body, sizeof body, instrumentName(asset), amount, stopPrice);
  char* r = restRequest(session.accountPath, "/orders", body);
  if (!r) return 0;
  if (std::strstr(r, "tradeOpened")) {
    const double price = number(jsonValue(r, "price"));
    if (fill) *fill = price;
    const long long tradeId = std::strtoll(jsonValue(nullptr, "tradeID"), nullptr, 10);
    const int id = static_cast<int>(tradeId - session.idSegment);
    if (id == 0) brokerMessage("Trade:", r);
    return id;
  }
  if (std::strstr(r, "tradesClosed") || std::strstr(r, "tradeReduced")) {
    brokerMessage("Position closed", "by reversal");
    return 1;
  }
  brokerMessage("Order:", r);
  return 0;
}

// The open units of a trade and its unrealized profit; -1 closed, 0 unknown.
MIREL_EXPORT int BrokerTrade(int id, double* open, double* close, double* cost, double* profit) {
  (void)close;
  (void)cost;
  if (!loggedIn()) return 0;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "/trades/%lld", brokerTradeId(id));
  char* r = restRequest(session.accountPath, suffix, nullptr);
  if (!r || !*r) {
    char path[320];
    std::snprintf(path, sizeof path, "%s%s", session.accountPath, suffix);
    brokerMessage("Trade not found -", path);
    return 0;
  }
  const double price = number(jsonValue(r, "price"));
  if (open) *open = price;
  const char* state = jsonValue(nullptr, "state");
  if (std::strstr(state, "CLOSE")) return -1;
  if (strcasecmp(state, "OPEN") == 0) {
    const int units = std::atoi(jsonValue(nullptr, "currentUnits"));
    const double pnl = number(jsonValue(nullptr, "unrealizedPL"));
    if (profit) *profit = pnl;
    return std::abs(units);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld", brokerTradeId(id));
  brokerMessage("Trade not open -", text);
  char result[2048];
  copyText(result, sizeof result, r);
  brokerMessage("Result:", result);
  return 0;
}

// Closes amount units of a trade; the trade id, or 0 when it failed.
MIREL_EXPORT int BrokerSell(int id, int amount) {
  if (!loggedIn()) return 0;
  char text[64];
  if (BrokerTrade(id, nullptr, nullptr, nullptr, nullptr) < 0) {
    std::snprintf(text, sizeof text, "%lld", brokerTradeId(id));
    brokerMessage("Already closed -", text);
    return id;
  }
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "/trades/%lld/close", brokerTradeId(id));
  std::snprintf(text, sizeof text, "#PUT { \"units\": \"%i\" }", std::abs(amount));
  char* r = restRequest(session.accountPath, suffix, text);
  if (r && std::strstr(r, "realizedPL")) return id;
  brokerMessage("Close:", r ? r : "");
  return 0;
}

static_assert(std::is_same_v<decltype(&BrokerBuy), broker::BrokerBuyFunction>);
static_assert(std::is_same_v<decltype(&BrokerTrade), broker::BrokerTradeFunction>);
static_assert(std::is_same_v<decltype(&BrokerSell), broker::BrokerSellFunction>);
