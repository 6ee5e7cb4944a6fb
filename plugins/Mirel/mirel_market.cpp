// Exports of the Mirel plug-in for prices, instrument data and price history.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "plugins/Mirel/mirel_session.h"

using namespace mirel;

namespace {

// The entry of the instrument in the "prices" of a pricing reply (the first
// entry when none names it); -1 when there is none.
int priceOf(int prices, const char* instrument) {
  const int list = json.member(prices, "prices");
  for (int i = 0, entry; (entry = json.element(list, i)) >= 0; ++i)
    if (std::strcmp(textAt(entry, "instrument"), instrument) == 0) return entry;
  return json.element(list, 0);
}

// The closeoutBid of the pricing of an instrument; 0 when the request fails,
// the reply is an error or the price is not above zero.
double closeoutBid(const char* instrument) {
  char* r = restRequest(session.accountPath, (std::string("/pricing?instruments=") + instrument).c_str(), nullptr);
  const int prices = r ? replyObject(r) : -1;
  if (prices < 0 || json.member(prices, "errorMessage") >= 0) return 0;
  const double bid = numberAt(priceOf(prices, instrument), "closeoutBid");
  return bid > 0 ? bid : 0;
}

// The factor that converts an amount in the counter currency into the
// account currency: the counter/account pair's bid, else 1 over the
// account/counter pair's, else 1.
double conversionFactor() {
  if (std::strcmp(session.counterCurrency, session.accountCurrency) == 0) return 1;
  char pair[64];
  std::snprintf(pair, sizeof pair, "%s_%s", session.counterCurrency, session.accountCurrency);
  if (const double bid = closeoutBid(pair); bid > 0) return bid;
  std::snprintf(pair, sizeof pair, "%s_%s", session.accountCurrency, session.counterCurrency);
  if (const double bid = closeoutBid(pair); bid > 0) return 1 / bid;
  return 1;
}

const char* granularity(int minutes) {
  if (minutes >= 1440) return "D";
  if (minutes >= 240) return "H4";
  if (minutes >= 60) return "H1";
  if (minutes >= 30) return "M30";
  if (minutes >= 15) return "M15";
  if (minutes >= 5) return "M5";
  if (minutes >= 1) return "M1";
  return "S5";
}

}  // namespace

// Ask price and spread; with a pip-cost pointer (the host's subscription)
// also pip, lot amount, margin cost and pip cost from the instrument.
MIREL_EXPORT int BrokerAsset(const char* asset, double* price, double* spread, double* volume, double* pip,
                             double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
                             double* rollShort) {
  (void)volume;
  (void)rollLong;
  (void)rollShort;
  if (!loggedIn() || !asset) return 0;
  const std::string name = instrumentName(asset);
  char* r = restRequest(session.accountPath, ("/pricing?instruments=" + name).c_str(), nullptr);
  const int prices = r ? replyObject(r) : -1;
  if (prices < 0 || errorReply(prices)) return 0;
  noteServerTime(prices);
  copyText(session.timeInstrument, sizeof session.timeInstrument, name.c_str());
  const int entry = priceOf(prices, name.c_str());
  double bid = numberAt(entry, "bids/0/price");
  double ask = numberAt(entry, "asks/0/price");
  if (bid == 0) bid = numberAt(entry, "closeoutBid");
  if (ask == 0) ask = numberAt(entry, "closeoutAsk");
  if (bid == 0 || ask == 0) return 0;
  if (price) *price = ask;
  if (spread) *spread = ask - bid;
  if (!pipCost) return 1;

  r = restRequest(session.accountPath, ("/instruments?instruments=" + name).c_str(), nullptr);
  const int instruments = r ? replyObject(r) : -1;
  if (instruments < 0 || errorReply(instruments)) return 0;
  const int info = json.find(instruments, "instruments/0");
  const double location = numberAt(info, "pipLocation");
  const double minimum = numberAt(info, "minimumTradeSize");
  const double rate = numberAt(info, "marginRate");
  const double pipSize = std::pow(10.0, location);
  if (pip) *pip = pipSize;
  if (lotAmount) *lotAmount = minimum;
  if (marginCost && rate > 0) *marginCost = -1 / rate;
  *pipCost = conversionFactor() * pipSize * minimum;
  return 1;
}

// Up to count bars (at most 300) ending at end, newest first: open, high,
// low and close of the ask candles, spread from the bid close.
MIREL_EXPORT int BrokerHistory2(const char* asset, double start, double end, int minutes, int count,
                                engine::BarRecord* bars) {
  if (!loggedIn() || !asset || !bars || count <= 0) return 0;
  if (count > kMaxCandles) count = kMaxCandles;
  const std::string name = instrumentName(asset);
  const std::string path = "v3/instruments/" + name + "/candles";
  char* r = nullptr;
  for (;;) {
    int y, mo, d, h, mi, s;
    dateFields(end, &y, &mo, &d, &h, &mi, &s);
    char suffix[256];
    std::snprintf(suffix, sizeof suffix,
                  "?price=BA&count=%i&granularity=%s&dailyAlignment=0&alignmentTimezone=UTC"
                  "&to=%4d-%02d-%02dT%02d%%3A%02d%%3A%02dZ",
                  count, granularity(minutes), y, mo, d, h, mi, s);
    r = restRequest(path.c_str(), suffix, nullptr);
    if (!r || !std::strstr(r, "future")) break;
    end -= 1.0 / 1440;  // the server's clock is behind: a minute back
    if (end <= start) break;
  }
  const int reply = r ? replyObject(r) : -1;
  if (reply < 0 || json.member(reply, "errorMessage") >= 0) {
    if (++session.historyFailures <= 2) brokerMessage(asset, "no data");
    return 0;
  }
  static engine::BarRecord candles[kMaxCandles];
  const double barDays = minutes > 0 ? minutes / 1440.0 : 5.0 / 86400;
  const int list = json.member(reply, "candles");
  int n = 0;
  for (int candle; n < count && (candle = json.element(list, n)) >= 0; ++n) {
    const double volume = numberAt(candle, "volume");
    const char* time = textAt(candle, "time");
    if (!*time) break;
    engine::BarRecord& bar = candles[n];
    bar.time = parseTime(time) + barDays;
    const double bidClose = numberAt(candle, "bid/c");
    bar.open = static_cast<float>(numberAt(candle, "ask/o"));
    bar.high = static_cast<float>(numberAt(candle, "ask/h"));
    bar.low = static_cast<float>(numberAt(candle, "ask/l"));
    const double askClose = numberAt(candle, "ask/c");
    bar.close = static_cast<float>(askClose);
    bar.value = static_cast<float>(askClose > bidClose ? askClose - bidClose : 0);
    bar.volume = static_cast<float>(volume < 1 ? 1 : volume);
  }
  for (int i = 0; i < n; ++i) bars[i] = candles[n - 1 - i];
  return n;
}

static_assert(std::is_same_v<decltype(&BrokerAsset), broker::BrokerAssetFunction>);
static_assert(std::is_same_v<decltype(&BrokerHistory2), broker::BrokerHistory2Function>);
