// The registered broker host, and the stand-in that answers while the real
// host is not there: every call that needs a broker reports "Error 063" with
// the plug-in export it would have called and answers "nothing".
#include "engine/broker/broker_host.h"

#include "engine/core/checks.h"

namespace engine {

namespace {

BrokerHost standIn;
BrokerHost* installed = nullptr;

}  // namespace

// Only modes above kBrokerLogout report: 1 and 2 ask for a connection, while 0 and -1 pass
// silently. The answer is 0, not logged in, for each mode.
int BrokerHost::login(int mode) {
  if (mode > kBrokerLogout) reportNotAvailable("BrokerLogin");
  return 0;
}

bool BrokerHost::loggedIn() { return false; }  // never logged in without a host

void BrokerHost::scanPlugins(const char* name) {
  (void)name;  // no plug-ins without a host: the broker selector stays empty
}

// Leaves *time as the caller set it; 0 means offline, where 1 would mean connected with the market
// closed.
int BrokerHost::time(double* time) {
  (void)time;
  reportNotAvailable("BrokerTime");
  return 0;
}

// No output is written, so callers must go by the 0 (failed) and not by the prices, which keep
// their earlier values.
int BrokerHost::asset(AssetRecord* asset, const char* symbol, double* price, double* spread,
                      double* volume, double* pip, double* pipCost, double* lotAmount,
                      double* marginCost, double* rollLong, double* rollShort) {
  (void)asset, (void)symbol, (void)price, (void)spread, (void)volume, (void)pip;
  (void)pipCost, (void)lotAmount, (void)marginCost, (void)rollLong, (void)rollShort;
  reportNotAvailable("BrokerAsset");
  return 0;
}

int BrokerHost::account(const char* account, double* balance, double* tradeValue, double* margin) {
  (void)account, (void)balance, (void)tradeValue, (void)margin;
  reportNotAvailable("BrokerAccount");
  return 0;
}

int BrokerHost::mainAsset(const char* symbol, double* price, double* spread, double* volume) {
  (void)symbol, (void)price, (void)spread, (void)volume;
  reportNotAvailable("BrokerAsset");
  return 0;
}

int BrokerHost::accountOf(const char* account, const char* text, double* balance, double* tradeValue,
                          double* margin) {
  (void)account, (void)text, (void)balance, (void)tradeValue, (void)margin;
  reportNotAvailable("BrokerAccount");
  return 0;
}

// Goes through the virtual login(), so a derived host that overrides only login() decides the
// result here too. With the login() above, it reports BrokerLogin and answers false.
bool BrokerHost::connectHistory(AssetRecord* asset) {
  (void)asset;
  return login(kBrokerLogin) != 0;
}

// -1 says there is no history call, which callers can tell from 0, a failed download.
int BrokerHost::history(const char* symbol, double start, double end, int minutes, int count,
                        BarRecord* buffer) {
  (void)symbol, (void)start, (void)end, (void)minutes, (void)count, (void)buffer;
  reportNotAvailable("BrokerHistory2");
  return -1;
}

// 0 means nothing was opened. -1 would be kBuyFilledWithoutTrade, an order that did fill.
// *filledLots is not cleared, unlike in callBrokerBuy.
int BrokerHost::buy(TradeRecord* trade, double stopDistance, double limit, double* price,
                    int* filledLots) {
  (void)trade, (void)stopDistance, (void)limit, (void)price, (void)filledLots;
  reportNotAvailable("BrokerBuy2");
  return 0;
}

// 0 reads as an unknown trade; a negative number would tell the caller that the broker had closed
// it.
int BrokerHost::trade(TradeRecord* trade, double* open, double* close, double* roll, double* profit) {
  (void)trade, (void)open, (void)close, (void)roll, (void)profit;
  reportNotAvailable("BrokerTrade");
  return 0;
}

int BrokerHost::sell(TradeRecord* trade, int lots, double limit, double* price, int* filledLots) {
  (void)trade, (void)lots, (void)limit, (void)price, (void)filledLots;
  reportNotAvailable("BrokerSell");
  return 0;
}

int BrokerHost::stop(TradeRecord* trade, double level) {
  (void)trade, (void)level;
  reportNotAvailable("BrokerStop");
  return 0;
}

// 0 is also the answer to an unknown code, so kBrokerRestOfTrade reads as a broker that splits no
// trades.
double BrokerHost::command(AssetRecord* asset, int code, intptr_t argument) {
  (void)asset, (void)code, (void)argument;
  reportNotAvailable("BrokerCommand");
  return 0;
}

void BrokerHost::saveTradeStatus() { reportNotAvailable("saveTradeStatus"); }

void BrokerHost::readTradeStatus(int mode) {
  (void)mode;
  reportNotAvailable("loadTradeStatus");
}

void setBrokerHost(BrokerHost* host) { installed = host; }

// Chosen anew on each call, so a reference kept across setBrokerHost still names the earlier host.
BrokerHost& brokerHost() { return installed ? *installed : standIn; }

}  // namespace engine
