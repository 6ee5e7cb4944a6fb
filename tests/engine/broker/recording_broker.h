// A broker host for tests: every call is recorded as a line of text (the
// call's name and its inputs) and answered with "nothing" (0, no values), and
// without a report. A test that needs a broker's answer overrides the call
// and, to keep the record, calls the recorder's version first.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/trades/trade_record.h"

namespace engine_test {

// Turns a broker call into one line in a list that a test can compare in order. An override first
// builds its line with the small helpers below, which accept null pointers, and hands it to the
// note method; the comma operator then yields 0 or false as the answer. Output pointers are left
// untouched, so a caller keeps whatever values it had put there. The list grows as long as the
// object lives unless the test clears it.
class RecordingBroker : public engine::BrokerHost {
 public:
  int login(int mode) override { return note("login " + std::to_string(mode)), 0; }
  void unloadBroker() override { note("unloadBroker"); }
  void releaseSession() override { note("releaseSession"); }
  void releaseLock() override { note("releaseLock"); }
  bool loggedIn() override { return note("loggedIn"), false; }
  void scanPlugins(const char* name) override { note("scanPlugins " + text(name)); }
  int time(double* time) override {
    (void)time;
    return note("time"), 0;
  }
  int asset(engine::AssetRecord* a, const char* symbol, double* price, double* spread, double* volume,
            double* pip, double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
            double* rollShort) override {
    (void)price, (void)spread, (void)volume, (void)pip, (void)pipCost, (void)lotAmount;
    (void)marginCost, (void)rollLong, (void)rollShort;
    return note("asset " + name(a) + " " + text(symbol)), 0;
  }
  int mainAsset(const char* symbol, double* price, double* spread, double* volume) override {
    (void)price, (void)spread, (void)volume;
    return note("mainAsset " + text(symbol)), 0;
  }
  int accountOf(const char* account, const char* t, double* balance, double* tradeValue, double* margin) override {
    (void)balance, (void)tradeValue, (void)margin;
    return note("accountOf " + text(account) + " " + text(t)), 0;
  }
  int account(const char* account, double* balance, double* tradeValue, double* margin) override {
    (void)balance, (void)tradeValue, (void)margin;
    return note("account " + text(account)), 0;
  }
  bool connectHistory(engine::AssetRecord* a) override { return note("connectHistory " + name(a)), false; }
  int history(const char* symbol, double start, double end, int minutes, int count,
              engine::BarRecord* buffer) override {
    (void)start, (void)end, (void)buffer;
    // The time range is left out, so two requests that differ only in start or end leave the same
    // line; 300 bars of 60 minutes read "history EURUSD 60 300".
    return note("history " + text(symbol) + " " + std::to_string(minutes) + " " + std::to_string(count)), 0;
  }
  int buy(engine::TradeRecord* t, double stopDistance, double limit, double* price, int* filledLots) override {
    (void)price, (void)filledLots;
    // A purchase is recorded by the record's Lots, not its Id: 3 lots with distance 0.005 and
    // limit 0 give "buy 3 0.005 0".
    return note("buy " + lots(t) + " " + number(stopDistance) + " " + number(limit)), 0;
  }
  int trade(engine::TradeRecord* t, double* open, double* close, double* roll, double* profit) override {
    (void)open, (void)close, (void)roll, (void)profit;
    return note("trade " + id(t)), 0;
  }
  int sell(engine::TradeRecord* t, int lotsToClose, double limit, double* price, int* filledLots) override {
    (void)price, (void)filledLots;
    // The lots come from the argument here, not from the record, so a partial close shows the
    // number that was asked for.
    return note("sell " + id(t) + " " + std::to_string(lotsToClose) + " " + number(limit)), 0;
  }
  int stop(engine::TradeRecord* t, double level) override { return note("stop " + id(t) + " " + number(level)), 0; }
  double command(engine::AssetRecord* a, int code, intptr_t argument) override {
    return note("command " + name(a) + " " + std::to_string(code) + " " + std::to_string(argument)), 0;
  }
  void saveTradeStatus() override { note("saveTradeStatus"); }
  void readTradeStatus(int mode) override { note("readTradeStatus " + std::to_string(mode)); }

  // Oldest call first. Public and not const, so a test can also clear the lines between two steps.
  std::vector<std::string> calls;

 protected:
  void note(const std::string& call) { calls.push_back(call); }
  // Building a std::string from a null pointer is undefined behavior, hence the marker. An empty
  // text stays empty and leaves a bare space in the line.
  static std::string text(const char* s) { return s ? s : "(null)"; }
  static std::string name(const engine::AssetRecord* a) { return a ? a->Name : "(none)"; }
  static std::string id(const engine::TradeRecord* t) { return t ? std::to_string(t->Id) : "(none)"; }
  static std::string lots(const engine::TradeRecord* t) { return t ? std::to_string(t->Lots) : "(none)"; }
  // %g keeps six significant digits and drops trailing zeros: 1.10 is recorded as 1.1, 1.2345678
  // as 1.23457 and 1000000 as 1e+06. Expected lines have to be written that way.
  static std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
  }
};

}  // namespace engine_test
