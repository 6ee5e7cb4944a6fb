// The broker host as the rest of the engine sees it: the one interface through
// which the run loop, the trade engine, prices, accounts, the history download
// and the contract code reach a broker. The real host (plug-in slots, the
// login sequence, the broker lock, the wrappers with their diagnostics and
// fault reports) implements it (engine/broker/plugin_host.h) and is installed
// in the service record with setBrokerHost; tests install the recording double
// of tests/engine/broker/recording_broker.h. The interface has no default: a
// run checks the record at its start, and a call through an empty slot ends
// the program with "service BrokerHost not installed".
//
// The calls are those of the host wrappers, in the host's terms: assets and
// trades instead of plug-in slots and symbols, lots instead of broker units.
// Prices cross in the broker's own units, as the plug-in gives and takes them;
// the trade engine converts them with broker_units.h, so that cents, price
// multiplier, offset and the spread of sells are applied in one place only.
//
// GUI thread only; nothing here throws. The live wait for the next bar
// (polling BrokerTime, reconnecting, the weekend) lives in the run loop
// (engine/run/live_loop.cpp) and calls this interface.
#pragma once
#include <cstdint>

namespace engine {

struct AssetRecord;
struct BarRecord;
struct TradeRecord;

// Modes of the login sequence.
enum BrokerLoginMode : int {
  kBrokerReloadLogout = -1,  // log out and load the selected plug-in again
  kBrokerLogout = 0,
  kBrokerRelogin = 1,        // silent re-login after an outage
  kBrokerLogin = 2,          // full login
};

class BrokerHost {
 public:
  virtual ~BrokerHost() = default;

  // ---- connection
  // The login sequence of the main connection with the account, broker and
  // login chosen in the window. Returns 1 when logged in afterwards, else 0
  // (a logout returns 0).
  virtual int login(int mode) = 0;
  // Logs out and frees the further connections (slots 1 to 3); the main
  // connection stays. Called at the end of a Trade session.
  virtual void unloadBroker() = 0;
  // Releases what a Trade session holds at the broker at its end.
  virtual void releaseSession() = 0;
  // Releases the system-wide broker lock when this process holds it (the
  // window closes during a run).
  virtual void releaseLock() = 0;
  // True while the main connection is logged in.
  virtual bool loggedIn() = 0;
  // The plug-in scan: without a name (or one without '.') it lists every
  // plug-in of the plug-in folder in the window's broker selector; with a
  // file name it mounts that plug-in as the main connection.
  virtual void scanPlugins(const char* name) = 0;
  // `BrokerTime`: *time in: the host's UTC estimate, out: the server's UTC
  // time. 0 offline, 1 connected with the market closed, 2 or more open.
  virtual int time(double* time) = 0;

  // ---- prices and account
  // `BrokerAsset` on the asset's price connection for the symbol (null: the
  // asset's price symbol); null outputs are not asked. Called with only the
  // symbol it subscribes the asset. 1 valid, 0 failed, -1 simulated.
  virtual int asset(AssetRecord* asset, const char* symbol, double* price, double* spread,
                    double* volume, double* pip, double* pipCost, double* lotAmount,
                    double* marginCost, double* rollLong, double* rollShort) = 0;
  // `BrokerAsset` on the main connection, for a script (`brokerAsset`): ask
  // price, spread and volume of the symbol. 1 valid, 0 failed, -1 simulated.
  virtual int mainAsset(const char* symbol, double* price, double* spread, double* volume) = 0;
  // `BrokerAccount` for a script (`brokerAccount`): on the connection of the
  // account (an entry of the account list; null or empty: the main one), with
  // text passed on to the plug-in. As account() otherwise.
  virtual int accountOf(const char* account, const char* text, double* balance, double* tradeValue,
                        double* margin) = 0;
  // `BrokerAccount` on the connection of the account (null: the main one):
  // balance, value of the open trades and margin in use; values the broker
  // doesn't give keep what the caller preset. 0 on failure.
  virtual int account(const char* account, double* balance, double* tradeValue, double* margin) = 0;

  // ---- history
  // True when a broker is connected, or the connection for the asset's
  // history account could be made.
  virtual bool connectHistory(AssetRecord* asset) = 0;
  // `BrokerHistory2` through the host wrapper: at most count records of the
  // symbol between start and end (OLE dates, UTC), in either time order, into
  // buffer. The number of records, 0 on failure, -1 when the plug-in has no
  // history call.
  virtual int history(const char* symbol, double start, double end, int minutes, int count,
                      BarRecord* buffer) = 0;

  // ---- orders
  // Opens the order of a pending trade: its lots on its side, with a stop
  // distance (0 = none) and a limit (0 = market), both in broker units.
  // *price: in, the requested price; out, the fill price as the plug-in gave
  // it (negative = a bid; 0 = not reported). *filledLots: out, the lots filled
  // (0 = not reported). Returns the trade identifier, 0 when nothing was
  // opened, or kBuyFilledWithoutTrade when the broker filled the order but
  // opened no trade of it.
  virtual int buy(TradeRecord* trade, double stopDistance, double limit, double* price,
                  int* filledLots) = 0;
  // Polls an open trade: open and close price (broker units; an open price of
  // -1 going in asks for it), rollover and profit in account currency. Returns
  // the open lots, a negative number when the broker closed the trade, 0 when
  // the trade is unknown.
  virtual int trade(TradeRecord* trade, double* open, double* close, double* roll,
                    double* profit) = 0;
  // Closes lots of an open trade at the limit (0 = market, broker units).
  // *price: out, the fill price as the plug-in gave it (negative = a bid; 0 =
  // not reported). *filledLots: out, the lots closed (0 = not reported).
  // Returns the trade identifier, possibly a new one, or 0 when nothing was
  // closed.
  virtual int sell(TradeRecord* trade, int lots, double limit, double* price, int* filledLots) = 0;
  // Moves the broker stop of an open trade to the level (broker units); 0
  // when not done.
  virtual int stop(TradeRecord* trade, double level) = 0;
  // A broker command on the asset's order connection (null: the main
  // connection); 0 when not understood.
  virtual double command(AssetRecord* asset, int code, intptr_t argument) = 0;

  // ---- the trade status file of a live session
  // Writes the open trades' status after every change while trading.
  virtual void saveTradeStatus() = 0;
  // Reads the stored status at the start of a Trade session (mode: the
  // StatusSaveMode word).
  virtual void readTradeStatus(int mode) = 0;
};

// BrokerHost::buy's answer for an order that the broker filled against an
// opposite position held on the account (another tool's, on an account that
// nets positions): the position was reduced or closed, and no trade opened.
constexpr int kBuyFilledWithoutTrade = -1;

// Broker commands the engine sends.
constexpr int kBrokerComboLegs = 137;    // number of legs of the next combo order
constexpr int kBrokerCancelOrder = 301;  // cancel the unfilled rest of an order (its identifier)
// The identifier under which the broker holds the rest of a trade (argument:
// its identifier) that it closed with fewer lots than the trade held: a
// terminal that closes part of a position moves the rest to a new ticket.
// The rest's identifier; -1 when the broker splits trades but names no rest;
// 0 (the answer to an unknown code) when the broker splits no trades.
constexpr int kBrokerRestOfTrade = 302;

// Puts the host in the service record (null: not installed). Not owned.
void setBrokerHost(BrokerHost* host);
// The installed host. A missing one stops the program with "service
// BrokerHost not installed" (a run checks the record at its start).
BrokerHost& brokerHost();

}  // namespace engine
