// Exports of the Mirel plug-in for orders and trades. The host's trade ids
// are the broker's 64-bit trade ids minus the ID segment of the login. Every
// order carries a client id on the trade it opens, so that a trade whose
// order answer was lost is found again at the service. An order on an
// account that nets positions may first close an opposite position and open
// a trade with the rest: the units of the opened trade are its fill. A trade
// whose close the service refused because it no longer exists is closed for
// BrokerTrade from then on, where the service's answer on it tells nothing.
#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "plugins/Mirel/mirel_session.h"

using namespace mirel;

MIREL_EXPORT int BrokerAsset(const char* asset, double* price, double* spread, double* volume, double* pip,
                             double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
                             double* rollShort);

namespace {

// BrokerBuy's answer for an order whose fate is unknown: the host reports
// the trade as possibly orphaned.
constexpr int kOrderUnknown = -2;
// BrokerBuy's answer for an order that only closed or reduced trades.
constexpr int kPositionClosed = 1;
// The host marks a close by an opposite order with this stop distance.
constexpr double kClosingStop = -1;

long long brokerTradeId(int id) { return static_cast<long long>(id) + session.idSegment; }

// The service's word for a trade that no longer exists, as it refuses a
// close of a trade that was closed.
constexpr const char* kTradeGone = "TRADE_DOESNT_EXIST";

// A close refused because the trade no longer exists: the error code of the
// answer, or the reason of its reject transaction.
bool tradeGone(int answer) {
  return std::strcmp(textAt(answer, "errorCode"), kTradeGone) == 0 ||
         std::strcmp(textAt(answer, "orderRejectTransaction/rejectReason"), kTradeGone) == 0;
}

void noteTradeGone(int id) {
  session.goneTrades[session.goneNext] = brokerTradeId(id);
  session.goneNext = (session.goneNext + 1) % kGoneTradesKept;
}

bool isTradeGone(int id) {
  const long long brokerId = brokerTradeId(id);
  for (long long gone : session.goneTrades)
    if (gone != 0 && gone == brokerId) return true;
  return false;
}

// A message of head and the path of a request on the account.
void requestMessage(const char* head, const char* suffix) {
  char path[320];
  std::snprintf(path, sizeof path, "%s%s", session.accountPath, suffix);
  brokerMessage(head, path);
}

constexpr const char* kEmptyAnswer = "Empty answer -";

// The host's id of a broker trade id text: digits only, above the ID
// segment, and above 1 (the answer "closed by reversal") once the segment is
// taken off; 0 for anything else.
int hostTradeId(const char* text) {
  if (!*text || std::strlen(text) > 18 || std::strspn(text, "0123456789") != std::strlen(text)) return 0;
  const long long id = std::strtoll(text, nullptr, 10) - session.idSegment;
  return id > kPositionClosed && id <= INT_MAX ? static_cast<int>(id) : 0;
}

// The market order text: units, instrument, fill-or-kill, the client id of
// the trade, and a stop loss when stopPrice is above 0.
void orderText(char* out, size_t size, const char* instrument, int amount, const char* clientId,
               double stopPrice) {
  int n = std::snprintf(out, size,
                        "{\n\"order\":\n { "
                        "\n\"units\": \"%i\","
                        "\n\"instrument\": \"%s\", "
                        "\n\"timeInForce\": \"FOK\","
                        "\n\"type\": \"MARKET\","
                        "\n\"positionFill\": \"DEFAULT\","
                        "\n\"tradeClientExtensions\": {\"id\": \"%s\"}",
                        amount, instrument, clientId);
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

// An answer in which the service said no to the order: a rejected or
// cancelled order, or an error with its code. Not an internal error or an
// answer cut off, after which the order may have been filled.
bool refused(int answer) {
  return json.member(answer, "orderFillTransaction") < 0 &&
         (json.member(answer, "orderRejectTransaction") >= 0 || json.member(answer, "orderCancelTransaction") >= 0 ||
          json.member(answer, "errorCode") >= 0);
}

// After an order answer that tells nothing for sure: the open trades of the
// instrument, searched for the client id of the order. The trade's host id
// (with its price as the fill and its initial units as *units), else
// kOrderUnknown.
int tradeOfLostAnswer(const char* instrument, const char* clientId, double* fill, int* units) {
  char suffix[128];
  std::snprintf(suffix, sizeof suffix, "/trades?state=OPEN&instrument=%s", instrument);
  char* r = restRequest(session.accountPath, suffix, nullptr);
  const int answer = r ? replyObject(r) : -1;
  if (answer >= 0 && !errorReply(answer)) {
    const int trades = json.member(answer, "trades");
    for (int i = 0, trade; (trade = json.element(trades, i)) >= 0; ++i) {
      if (std::strcmp(textAt(trade, "clientExtensions/id"), clientId) != 0) continue;
      const char* idText = textAt(trade, "id");
      const int id = hostTradeId(idText);
      if (!id) break;
      if (fill) *fill = numberAt(trade, "price");
      *units = std::abs(std::atoi(textAt(trade, "initialUnits")));
      brokerMessage("Trade found after a failed order answer -", idText);
      return id;
    }
  }
  brokerMessage("No trade found after a failed order answer -", clientId);
  return kOrderUnknown;
}

// A market order of amount units (negative: short), with a stop loss at
// stopDistance from the price when it is above 0.0001. The trade id; 1 when
// the order only closed or reduced an opposite position; 0 refused; -2 when
// the order may have been filled but no trade of it was found. *fill gets
// the fill price, *units the units of the trade it opened (0 when none).
int placeOrder(const char* asset, int amount, double stopDistance, double* fill, int* units) {
  *units = 0;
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
  const std::string instrument = instrumentName(asset);
  char clientId[64];
  std::snprintf(clientId, sizeof clientId, "tavro-%lld-%lld-%i", session.loginSeconds, session.processId,
                ++session.orders);
  char body[1024];
  orderText(body, sizeof body, instrument.c_str(), amount, clientId, stopPrice);
  char* r = restRequest(session.accountPath, "/orders", body);
  // The answer as it came, for the messages: lookups cut values in place.
  char text[1024];
  copyText(text, sizeof text, r);
  const int answer = r ? replyObject(r) : -1;
  const int filled = json.member(answer, "orderFillTransaction");
  const int opened = json.member(filled, "tradeOpened");
  if (opened >= 0) {
    // The fill's own price: the answer may name other prices before it (the
    // stop loss of the order).
    const int id = hostTradeId(textAt(opened, "tradeID"));
    if (id) {
      double price = numberAt(opened, "price");
      if (price <= 0) price = numberAt(filled, "price");
      if (fill) *fill = price;
      *units = std::abs(std::atoi(textAt(opened, "units")));
      return id;
    }
    brokerMessage("Trade:", text);
  } else if (json.member(filled, "tradesClosed") >= 0 || json.member(filled, "tradeReduced") >= 0) {
    brokerMessage("Position closed", "by reversal");
    return kPositionClosed;
  } else if (answer >= 0 && refused(answer)) {
    brokerMessage("Order:", text);
    return 0;
  } else if (r) {
    brokerMessage("Order:", text);
  }
  return tradeOfLostAnswer(instrument.c_str(), clientId, fill, units);
}

}  // namespace

MIREL_EXPORT int BrokerBuy(const char* asset, int amount, double stopDistance, double* fill) {
  int units = 0;
  return placeOrder(asset, amount, stopDistance, fill, &units);
}

// BrokerBuy with the units of the opened trade as *filled: fewer than the
// amount when the order closed an opposite position first. The service takes
// market orders only: the limit is not used. A close by an opposite order
// (stop distance -1) reports no units: what it opened is no part of the
// trade it closes.
MIREL_EXPORT int BrokerBuy2(const char* asset, int amount, double stopDistance, double limit, double* fill,
                            int* filled) {
  (void)limit;
  int units = 0;
  const int id = placeOrder(asset, amount, stopDistance, fill, &units);
  if (filled) *filled = stopDistance == kClosingStop ? 0 : units;
  return id;
}

// The open units of a trade and its unrealized profit; -1 closed, with the
// average price of its closes as the close price (a close's answer to
// BrokerSell carries no price: the host asks it here); 0 unknown. A trade
// whose close the service refused as no longer existing is closed (-1,
// without a price) where the service's answer on it tells nothing.
MIREL_EXPORT int BrokerTrade(int id, double* open, double* close, double* cost, double* profit) {
  (void)cost;
  if (!loggedIn()) return 0;
  const int unknown = isTradeGone(id) ? -1 : 0;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "/trades/%lld", brokerTradeId(id));
  char* r = restRequest(session.accountPath, suffix, nullptr);
  char result[2048];
  copyText(result, sizeof result, r);
  const int answer = r && *r ? replyObject(r) : -1;
  if (answer < 0) {
    requestMessage(session.emptyReply ? kEmptyAnswer : "Trade not found -", suffix);
    return unknown;
  }
  if (errorReply(answer)) return unknown;  // the service's message says why
  const int trade = json.member(answer, "trade");
  const double price = numberAt(trade, "price");
  if (open) *open = price;
  const char* state = textAt(trade, "state");
  if (std::strstr(state, "CLOSE")) {
    const double closedAt = numberAt(trade, "averageClosePrice");
    if (close && closedAt > 0) *close = closedAt;
    return -1;
  }
  if (strcasecmp(state, "OPEN") == 0) {
    const int units = std::atoi(textAt(trade, "currentUnits"));
    const double pnl = numberAt(trade, "unrealizedPL");
    if (profit) *profit = pnl;
    return std::abs(units);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld", brokerTradeId(id));
  brokerMessage("Trade not open -", text);
  brokerMessage("Result:", result);
  return unknown;
}

// Closes amount units of a trade; the trade id, or 0 when it failed. A close
// that the service refuses because the trade no longer exists fails too: the
// program did not close it, and BrokerTrade reports it closed from then on.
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
  if (!r && session.emptyReply) {
    requestMessage(kEmptyAnswer, suffix);
    return 0;
  }
  char answerText[1024];
  copyText(answerText, sizeof answerText, r);
  const int answer = r ? replyObject(r) : -1;
  const int filled = json.member(answer, "orderFillTransaction");
  if (json.member(filled, "tradesClosed") >= 0 || json.member(filled, "tradeReduced") >= 0) return id;
  if (filled < 0 && tradeGone(answer)) {
    noteTradeGone(id);
    std::snprintf(text, sizeof text, "%lld", brokerTradeId(id));
    brokerMessage("Already closed -", text);
    return 0;
  }
  brokerMessage("Close:", answerText);
  return 0;
}

static_assert(std::is_same_v<decltype(&BrokerBuy), broker::BrokerBuyFunction>);
static_assert(std::is_same_v<decltype(&BrokerBuy2), broker::BrokerBuy2Function>);
static_assert(std::is_same_v<decltype(&BrokerTrade), broker::BrokerTradeFunction>);
static_assert(std::is_same_v<decltype(&BrokerSell), broker::BrokerSellFunction>);
