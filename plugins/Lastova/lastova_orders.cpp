// Orders of the Lastova plug-in: placing a market or limit order with its
// own client order id, querying it, cancelling it. Every order request is a
// signed one; none is sent without both keys.
//
// Quantities go out on the exchange's step. A closing order (stop distance
// -1, the host's close by an opposite order) never sells more of the base
// asset than the account holds free: when the exchange took its fee in the
// bought asset, what is held is sold, the shortfall is reported, and the
// close counts as whole. After an order answer that does not confirm the
// order, the exchange is asked for it by its client order id: what it finds
// is the answer; when it can't tell, the order is reported as possibly open
// (-2).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/Lastova/lastova_session.h"

namespace lastova {

namespace {

// The host marks a close by an opposite order with this stop distance.
constexpr double kClosingStop = -1;

const char* timeInForce() { return session.orderKind == 1 ? "IOC" : session.orderKind == 2 ? "GTC" : "FOK"; }

// The limit cut toward zero to a multiple of 0.0000001 (the small allowance
// keeps an exact multiple from falling one step lower by rounding).
double cutLimit(double limit) { return std::trunc(limit * 1e7 + 1e-6) / 1e7; }

// An order as the exchange states it (an order answer or an order query).
struct OrderState {
  bool found = false;
  double executed = 0;   // base asset filled
  double price = 0;      // the first fill's price, else the average, else the order's
  const char* status = "";
  char statusText[32] = {};
};

// Reads the order of the current reply (tokenized by jsonValue) when its
// client order id is id.
OrderState readOrder(int id) {
  OrderState s;
  char text[64];
  const char* client = jsonText(jsonMember(-1, "clientOrderId"), text, sizeof text);
  char* end = nullptr;
  const long value = std::strtol(client, &end, 10);
  if (!*client || *end || value != id) return s;
  s.found = true;
  s.executed = jsonNumber(jsonMember(-1, "executedQty"));
  s.status = jsonText(jsonMember(-1, "status"), s.statusText, sizeof s.statusText);
  const double first = jsonNumber(jsonMember(jsonElement(jsonMember(-1, "fills"), 0), "price"));
  const double quote = jsonNumber(jsonMember(-1, "cummulativeQuoteQty"));
  s.price = first > 0 ? first : s.executed > 0 && quote > 0 ? quote / s.executed : jsonNumber(jsonMember(-1, "price"));
  return s;
}

// An error answer by which the exchange refused the request: it holds a
// code and a message, and its code doesn't leave the outcome open (-1000
// unknown, -1001 disconnected, -1006 unexpected answer, -1007 time-out).
bool refusal(char* answer) {
  if (!answer || !*answer) return false;
  json.jsonValue(answer, nullptr);
  const int code = static_cast<int>(jsonNumber(jsonMember(-1, "code")));
  if (code >= 0 || jsonMember(-1, "msg") < 0) return false;
  return code != -1000 && code != -1001 && code != -1006 && code != -1007;
}

// The signed order query on the current symbol; the reply or null.
char* queryOrder(int id) {
  char parameters[256];
  std::snprintf(parameters, sizeof parameters, "&symbol=%s&origClientOrderId=%d", session.symbol, id);
  return signedRestRequest("v3/order", parameters, kSignedGet);
}

// After an order answer that doesn't confirm order id: the exchange's word
// on it. The id when it was filled (or rests as GTC), 0 when it doesn't
// exist or filled nothing, -2 when the exchange can't say.
int orderAfterFailedAnswer(int id, double* price, double* filled) {
  char* text = queryOrder(id);
  if (!text) {
    brokerMessage("Order unconfirmed -", session.symbol);
    return -2;
  }
  json.jsonValue(text, nullptr);
  const OrderState s = readOrder(id);
  if (!s.found) {
    const int code = static_cast<int>(jsonNumber(jsonMember(-1, "code")));
    if (code == -2013) return 0;  // the exchange has no such order
    brokerMessage("Order unconfirmed -", text);
    return -2;
  }
  *price = s.price;
  *filled = s.executed;
  if (s.executed > 0 || (session.orderKind == 2 && std::strcmp(s.status, "NEW") == 0)) return id;
  return 0;
}

}  // namespace

// Signed DELETE of the order with that client id on the current symbol;
// 1 when the exchange answers with the order (its error body is no cancel).
int cancelOrder(const char* clientOrderId) {
  if (!haveKeys()) return 0;
  char parameters[256];
  std::snprintf(parameters, sizeof parameters, "&symbol=%s&origClientOrderId=%s", session.symbol, clientOrderId);
  char* answer = signedRestRequest("v3/order", parameters, kSignedDelete);
  return answer && *json.jsonValue(answer, "clientOrderId") ? 1 : 0;
}

}  // namespace lastova

using namespace lastova;

LASTOVA_EXPORT int BrokerBuy2(const char* asset, int amount, double stop, double limit, double* price, int* fill) {
  if (!haveKeys() || !asset) return 0;
  copyText(session.symbol, sizeof session.symbol, exchangeSymbol(asset));
  const bool buying = amount >= 1;
  double step = 0, minimum = 0;
  symbolLotRule(session.symbol, &step, &minimum);
  // Never more than asked; a float's lot amount is no step less.
  const double wanted = onStep(std::abs(amount) * session.lotAmount, step, true);
  double quantity = wanted;
  char text[64], wantedText[64];
  formatQuantity(wantedText, sizeof wantedText, wanted, step);

  // A close sells no more than is held free.
  const bool closing = stop == kClosingStop && !buying;
  if (closing) {
    char base[32];
    copyText(base, sizeof base, baseAsset(asset));
    const double free = freeBalance(base);
    if (free >= 0 && free < wanted) {
      quantity = onStep(free, step, true);
      formatQuantity(text, sizeof text, quantity, step);
      char detail[256];
      std::snprintf(detail, sizeof detail, "%s holds %s %s of %s", session.symbol, text, base, wantedText);
      brokerMessage("Close short -", detail);
      if (quantity <= 0 || quantity < minimum) {
        // Nothing is left to sell: the position is gone.
        if (fill) *fill = std::abs(amount);
        return session.orderCounter++;
      }
    }
  }

  char parameters[512];
  int used = std::snprintf(parameters, sizeof parameters, "&symbol=%s&side=%s", session.symbol,
                           buying ? "BUY" : "SELL");
  if (limit > 0) {
    formatNumber(text, sizeof text, cutLimit(limit));
    used += std::snprintf(parameters + used, sizeof parameters - used, "&type=LIMIT&price=%s&timeInForce=%s", text,
                          timeInForce());
  } else {
    used += std::snprintf(parameters + used, sizeof parameters - used, "&type=MARKET");
  }
  formatQuantity(text, sizeof text, quantity, step);
  const int id = session.orderCounter++;
  std::snprintf(parameters + used, sizeof parameters - used, "&newOrderRespType=FULL&quantity=%s&newClientOrderId=%d",
                text, id);

  char* answer = signedRestRequest("v3/order", parameters, kSignedPost);
  double filled = 0, fillPrice = 0;
  int result = id;
  if (answer && *answer) json.jsonValue(answer, nullptr);
  const OrderState s = answer && *answer ? readOrder(id) : OrderState();
  if (s.found) {
    filled = s.executed;
    fillPrice = s.price;
  } else if (refusal(answer)) {
    brokerMessage(parameters, answer);
    return 0;
  } else {
    if (answer && *answer) brokerMessage(parameters, answer);
    result = orderAfterFailedAnswer(id, &fillPrice, &filled);
    if (result <= 0) return result;
  }
  if (fillPrice > 0 && price) *price = fillPrice;
  int lots = lotsOfQuantity(filled, step);
  // A close that sold all it sent leaves nothing of the position.
  if (closing && filled > 0 && filled >= quantity - step / 2) lots = std::abs(amount);
  if (fill) *fill = lots;
  if (session.orderKind == 2 || lots == std::abs(amount) || filled > 0) return result;
  return 0;
}

LASTOVA_EXPORT int BrokerTrade(int id, double* open, double*, double*, double*) {
  if (!haveKeys()) return 0;
  char* answer = queryOrder(id);
  if (!answer) return 0;
  json.jsonValue(answer, nullptr);
  const OrderState s = readOrder(id);
  if (!s.found) return 0;
  if (open) *open = jsonNumber(jsonMember(-1, "price"));
  const double executed = s.executed;
  double step = 0, minimum = 0;
  symbolLotRule(session.symbol, &step, &minimum);
  return lotsOfQuantity(executed, step);
}
