// The broker host over plug-in libraries: the real implementation of
// engine::BrokerHost. It binds the plug-ins of "Plugin/" into four connection
// slots (slot 0 the main connection of the window, slots 1 to 3 further
// accounts of "History/Accounts.csv"), runs the login sequence, chooses the
// connection of every call by the asset's accounts, limits the requests per
// second, serialises plug-in calls across program instances with the
// "TAVRO_BROKER" lock, converts lots and broker units, and calls every export
// inside the crash guard, with simulated values for the exports a plug-in
// lacks and a diagnostics line per call.
//
// The program registers it at start (installPluginBrokerHost); the trade
// status file of a live session is written and read through it
// (engine/trades/trade_status_file.h). GUI thread only; nothing here throws.
#pragma once
#include <cstdint>

#include "engine/broker/broker_host.h"
#include "engine/broker/broker_plugin.h"

namespace engine {

class PluginBrokerHost final : public BrokerHost {
 public:
  int login(int mode) override;
  void unloadBroker() override;
  void releaseSession() override;
  void releaseLock() override;
  int time(double* time) override;
  int asset(AssetRecord* asset, const char* symbol, double* price, double* spread, double* volume,
            double* pip, double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
            double* rollShort) override;
  int account(const char* account, double* balance, double* tradeValue, double* margin) override;
  bool connectHistory(AssetRecord* asset) override;
  int history(const char* symbol, double start, double end, int minutes, int count,
              BarRecord* buffer) override;
  int buy(TradeRecord* trade, double stopDistance, double limit, double* price,
          int* filledLots) override;
  int trade(TradeRecord* trade, double* open, double* close, double* roll, double* profit) override;
  int sell(TradeRecord* trade, int lots, double limit, double* price, int* filledLots) override;
  int stop(TradeRecord* trade, double level) override;
  double command(AssetRecord* asset, int code, intptr_t argument) override;
  bool loggedIn() override;
  int mainAsset(const char* symbol, double* price, double* spread, double* volume) override;
  int accountOf(const char* account, const char* text, double* balance, double* tradeValue,
                double* margin) override;
  void scanPlugins(const char* name) override;
  void saveTradeStatus() override;
  void readTradeStatus(int mode) override;
};

// Puts the plug-in host in the service record as the broker host (safe to
// call twice); uninstall empties the slot and frees every plug-in.
void installPluginBrokerHost();
void uninstallPluginBrokerHost();

// The HTTP functions handed to every plug-in through BrokerHTTP (the script
// library's http_send, http_status, http_result, http_free).
void setBrokerHttpFunctions(broker::HttpSend send, broker::HttpStatus status,
                            broker::HttpResult result, broker::HttpFree free);

// The plug-in scan: without a name (or one without '.') it fills the
// window's broker selector and plug-in name maps with every plug-in of the
// plug-in folder that answers BrokerOpen with version 2 or more; with a file
// name it mounts that plug-in as the main connection (slot 0).
void scanBrokerPlugins(const char* name);

// The login sequence of the main connection (kBrokerLogin, kBrokerRelogin,
// kBrokerLogout, kBrokerReloadLogout). The window's logged-in flag tells the
// outcome.
void brokerLoginSequence(int mode);

// The connection slot of a plug-in call: the main one (0), or the slot of the
// account (bound and logged in on first use). kNoBrokerConnection when there
// is no connection for this call (after an error message when one was due).
inline constexpr int kNoBrokerConnection = -1;
int connectBroker(AssetRecord* asset, const char* account);

// ---- the wrappers of the exports
// Each chooses its connection with connectBroker; the login and the raw
// command go to the slot they are given.
int callBrokerLogin(int slot, const char* user, const char* password, const char* type, char* accounts);
int callBrokerTime(double* time);
int callBrokerAsset(AssetRecord* asset, const char* symbol, double* price, double* spread,
                    double* volume, double* pip, double* pipCost, double* lotAmount,
                    double* marginCost, double* rollLong, double* rollShort);
int callBrokerAccount(const char* account, double* balance, double* tradeValue, double* margin);
double callBrokerCommand(AssetRecord* asset, int code, intptr_t argument);
double brokerCommandRaw(int slot, int code, intptr_t argument);
int callBrokerHistory(AssetRecord* asset, double start, double end, int minutes, int count,
                      BarRecord* bars);
int callBrokerBuy(TradeRecord* trade, double stopDistance, double limit, double* price,
                  int* filledLots);
int callBrokerTrade(TradeRecord* trade, double* open, double* close, double* cost, double* profit);
int callBrokerStop(TradeRecord* trade, double stop);
int callBrokerSell(TradeRecord* trade, int lots, double limit, double* price, int* filledLots);

// Lots and broker units of a trade's asset (contracts keep their number).
int unitsFromLots(const TradeRecord* trade, double lots);
int lotsFromUnits(const TradeRecord* trade, int units);

}  // namespace engine
