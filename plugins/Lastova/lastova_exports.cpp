// The Lastova plug-in's exports for the session and market data: open,
// HTTP functions, login, time, account balance, prices, history, and the
// broker commands. Orders are in lastova_orders.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/Lastova/lastova_session.h"

namespace lastova {

int cancelOrder(const char* clientOrderId);  // lastova_orders.cpp

namespace {

// The key texts go into a header line: cut at a line break.
void copyKey(char* target, size_t size, const char* text) {
  copyText(target, size, text);
  target[std::strcspn(target, "\r\n")] = '\0';
}

const char* interval(int minutes) {
  return minutes >= 1440 ? "1d" : minutes >= 60 ? "1h" : minutes >= 30 ? "30m" : minutes >= 15 ? "15m"
         : minutes >= 5  ? "5m" : "1m";
}

int intervalMinutes(int minutes) {
  return minutes >= 1440 ? 1440 : minutes >= 60 ? 60 : minutes >= 30 ? 30 : minutes >= 15 ? 15 : minutes >= 5 ? 5 : 1;
}

// The free balance of the base asset of a pair.
double pairBalance(const char* asset);

}  // namespace

}  // namespace lastova

using namespace lastova;

LASTOVA_EXPORT int BrokerOpen(char* name, broker::MessageCallback message, broker::ProgressCallback progress) {
  return plugin_common::openPlugin(session, "Lastova V3", name, message, progress);
}

LASTOVA_EXPORT int BrokerHTTP(broker::HttpSend send, broker::HttpStatus status, broker::HttpResult result,
                              broker::HttpFree free) {
  return plugin_common::takeHttpFunctions(session, send, status, result, free);
}

LASTOVA_EXPORT int BrokerLogin(const char* user, const char* password, const char*, char*) {
  if (!user) {
    if (session.keptRequest && session.httpFree) session.httpFree(session.keptRequest);
    session.keptRequest = 0;
    std::memset(session.apiKey, 0, sizeof session.apiKey);
    std::memset(session.secretKey, 0, sizeof session.secretKey);
    return 0;
  }
  readEndpoint();
  session.historyFailures = 0;
  copyKey(session.apiKey, sizeof session.apiKey, user);
  copyText(session.secretKey, sizeof session.secretKey, password);
  session.loggedIn = true;
  // The exchange's clock starts at the login's, as unanswered.
  session.serverTimeMs = pluginClock().unixSeconds() * 1000;
  session.serverAnsweredAt = pluginClock().monotonicMs();
  session.serverAskedAt = 0;
  session.serverAnswering = false;
  // Client order ids never repeat across logins.
  const int64_t now = pluginClock().unixSeconds();
  const int64_t next = static_cast<int64_t>(session.orderCounter) + 1;
  session.orderCounter = static_cast<int>(next > now ? next : now);
  if (haveKeys()) return 1;
  brokerMessage("Price data only", "");
  return 0;
}

// The exchange's time, asked at most once a second and carried on by the
// local clock between questions. While the exchange doesn't answer, the time
// stays at its last answer (or at the login), so that the host sees it stall.
LASTOVA_EXPORT int BrokerTime(double* time) {
  if (!session.loggedIn) return 0;
  const double now = pluginClock().monotonicMs();
  if (!session.serverAskedAt || now - session.serverAskedAt >= kServerTimeAskMs) {
    session.serverAskedAt = now;
    const char* text = signedRestRequest("v3/time", nullptr, kUnsignedGet);
    const long long ms = text ? std::atoll(json.jsonValue(const_cast<char*>(text), "serverTime")) : 0;
    session.serverAnswering = ms > 0;
    if (ms > 0) {
      session.serverTimeMs = ms;
      session.serverAnsweredAt = now;
    }
  }
  const double ms = static_cast<double>(session.serverTimeMs) +
                    (session.serverAnswering ? now - session.serverAnsweredAt : 0);
  if (time) *time = plugin_common::oleFromUnixMs(ms);
  return 2;
}

LASTOVA_EXPORT int BrokerAccount(const char* asset, double* balance, double*, double*) {
  if (!haveKeys()) return 0;
  const char* name = asset && *asset ? asset : "BTC";
  char wanted[64];
  copyText(wanted, sizeof wanted, name);
  const double sum = freeBalance(wanted);
  if (sum < 0) {
    // An answer without balances (a refusal) is a balance of 0.
    if (balance && reply[0]) *balance = 0;
    return 0;
  }
  if (balance) *balance = sum;
  return sum > 0 ? 1 : 0;
}

LASTOVA_EXPORT int BrokerAsset(const char* asset, double* price, double* spread, double* volume, double*, double*,
                               double*, double*, double*, double*) {
  if (!session.loggedIn || !asset) return 0;
  char parameters[128];
  std::snprintf(parameters, sizeof parameters, "?symbol=%s", exchangeSymbol(asset));
  char* text = signedRestRequest("v3/ticker/bookTicker", parameters, kUnsignedGet);
  if (!text) return 0;
  const double bid = number(json.jsonValue(text, "bidPrice"));
  const double ask = number(json.jsonValue(text, "askPrice"));
  const double askQty = number(json.jsonValue(text, "askQty"));
  const double bidQty = number(json.jsonValue(text, "bidQty"));
  if (ask == 0 || bid == 0) return 0;
  if (price) *price = ask;
  if (spread) *spread = ask - bid;
  if (volume) *volume = bidQty + askQty;
  return 1;
}

LASTOVA_EXPORT int BrokerHistory2(const char* asset, double start, double end, int minutes, int count,
                                  engine::BarRecord* bars) {
  if (!session.loggedIn || !bars || !count || !asset) return 0;
  // The exchange answers `limit` klines that open from the start time on,
  // and a bar's time is its close: the request starts one kline before the
  // window, but no earlier than count klines before its end, so that pages
  // go from the newest end back and none is skipped.
  const long long period = static_cast<long long>(intervalMinutes(minutes)) * 60000;
  const long long endMs = oleToMs(end);
  const long long startMs = std::max(static_cast<long long>(oleToMs(start)) - period, endMs - count * period);
  char parameters[256];
  std::snprintf(parameters, sizeof parameters, "?symbol=%s&interval=%s&limit=%d&startTime=%lld&endTime=%lld",
                exchangeSymbol(asset), interval(minutes), count, startMs, endMs);
  const char* text = signedRestRequest("v1/klines", parameters, kUnsignedGet);
  const char* at = text ? std::strchr(text, '[') : nullptr;
  if (!at) {
    if (++session.historyFailures <= 2) brokerMessage(asset, "no data");
    return 0;
  }
  int written = 0;
  while (written < count && (at = std::strchr(at + 1, '['))) {
    long long openTime = 0, closeTime = 0;
    float open = 0, high = 0, low = 0, close = 0, volume = 0;
    if (std::sscanf(at, "[%lld,\"%f\",\"%f\",\"%f\",\"%f\",\"%f\",%lld,", &openTime, &open, &high, &low, &close,
                    &volume, &closeTime) < 7)
      continue;
    engine::BarRecord& bar = bars[written++];
    bar.open = open;
    bar.high = high;
    bar.low = low;
    bar.close = close;
    bar.volume = volume;
    bar.time = msToOle(closeTime);
  }
  return written;
}

LASTOVA_EXPORT double BrokerCommand(int code, intptr_t value) {
  switch (code) {
    case 43: return kHistoryRecords;
    case 45: return 10;
    case 51: return 2;
    case 53: return value ? pairBalance(reinterpret_cast<const char*>(value)) : 0;
    case 132: {
      copyText(session.symbol, sizeof session.symbol, value ? exchangeSymbol(reinterpret_cast<const char*>(value)) : "");
      return session.symbol[0] ? 1 : 0;
    }
    case 138: session.diagnostics = static_cast<int>(value); return 1;
    case 139:
      if (value) session.lotAmount = *reinterpret_cast<const double*>(value);
      return 1;
    case 157: session.orderKind = static_cast<int>(value); return static_cast<double>(value);
    case 169: session.stored169 = static_cast<int>(value); return session.stored169;
    case 41: return session.stored169;
    case 170: session.stored170 = static_cast<int>(value); return session.stored170;
    case 42: return session.stored170;
    case 301: {
      char id[32];
      std::snprintf(id, sizeof id, "%d", static_cast<int>(value));
      return cancelOrder(id);
    }
    default: return 0;
  }
}

namespace lastova {
namespace {

double pairBalance(const char* asset) {
  double balance = 0;
  BrokerAccount(baseAsset(asset), &balance, nullptr, nullptr);
  return balance;
}

}  // namespace
}  // namespace lastova
