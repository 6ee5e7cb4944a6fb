// Orders of the Lastova plug-in: placing a market or limit order with its
// own client order id, querying it, cancelling it. Every order request is a
// signed one; none is sent without both keys.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/Lastova/lastova_session.h"

namespace lastova {

namespace {

const char* timeInForce() { return session.orderKind == 1 ? "IOC" : session.orderKind == 2 ? "GTC" : "FOK"; }

// The limit cut toward zero to a multiple of 0.0000001 (the small allowance
// keeps an exact multiple from falling one step lower by rounding).
double cutLimit(double limit) { return std::trunc(limit * 1e7 + 1e-6) / 1e7; }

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

LASTOVA_EXPORT int BrokerBuy2(const char* asset, int amount, double, double limit, double* price, int* fill) {
  if (!haveKeys() || !asset) return 0;
  copyText(session.symbol, sizeof session.symbol, exchangeSymbol(asset));
  char parameters[512];
  int used = std::snprintf(parameters, sizeof parameters, "&symbol=%s&side=%s", session.symbol,
                           amount >= 1 ? "BUY" : "SELL");
  char text[64];
  if (limit > 0) {
    formatNumber(text, sizeof text, cutLimit(limit));
    used += std::snprintf(parameters + used, sizeof parameters - used, "&type=LIMIT&price=%s&timeInForce=%s", text,
                          timeInForce());
  } else {
    used += std::snprintf(parameters + used, sizeof parameters - used, "&type=MARKET");
  }
  formatNumber(text, sizeof text, std::abs(amount) * session.lotAmount);
  const int id = session.orderCounter++;
  std::snprintf(parameters + used, sizeof parameters - used, "&newOrderRespType=FULL&quantity=%s&newClientOrderId=%d",
                text, id);

  char* answer = signedRestRequest("v3/order", parameters, kSignedPost);
  if (!answer || !*answer) return 0;
  const int orderId = std::atoi(json.jsonValue(answer, "clientOrderId"));
  if (!orderId) {
    brokerMessage(parameters, answer);
    return 0;
  }
  const double filled = number(json.jsonValue(answer, "executedQty"));
  json.jsonValue(nullptr, "fills");
  const double fillPrice = number(json.jsonValue(nullptr, "price"));
  json.jsonValue(nullptr, "commission");
  if (fillPrice > 0 && price) *price = fillPrice;
  const int lots = static_cast<int>(filled / session.lotAmount);
  if (fill) *fill = lots;
  if (session.orderKind == 2 || lots == amount || filled > 0) return orderId;
  return 0;
}

LASTOVA_EXPORT int BrokerTrade(int id, double* open, double*, double*, double*) {
  if (!haveKeys()) return 0;
  char parameters[256];
  std::snprintf(parameters, sizeof parameters, "&symbol=%s&origClientOrderId=%d", session.symbol, id);
  char* answer = signedRestRequest("v3/order", parameters, kSignedGet);
  if (!answer || !*json.jsonValue(answer, "clientOrderId")) return 0;
  if (open) *open = number(json.jsonValue(answer, "price"));
  return static_cast<int>(number(json.jsonValue(answer, "executedQty")) / session.lotAmount);
}
