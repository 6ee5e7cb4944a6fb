// The broker's script functions over the registered broker host.
#include "engine/broker/broker_script_functions.h"

#include <cstdint>

#include "engine/broker/broker_host.h"
#include "engine/broker/broker_plugin.h"
#include "engine/state/global_state.h"

namespace engine {

// A mode other than 1, 2 or 4, such as 0, changes nothing and just reports the state. The result
// is read after the request, so a completed logout gives 0, not a success code.
int login(int mode) {
  BrokerHost& host = brokerHost();
  if (mode == 1) host.login(kBrokerLogin);
  if (mode == 2) host.login(kBrokerLogout);
  if (mode == 4) host.login(kBrokerReloadLogout);
  return host.loggedIn() ? 1 : 0;
}

int brokerAsset(const char* symbol, double* price, double* spread, double* volume) {
  return brokerHost().mainAsset(symbol, price, spread, volume);
}

int brokerAccount(const char* account, const char* text, double* balance, double* tradeValue,
                  double* marginValue) {
  return brokerHost().accountOf(account, text, balance, tradeValue, marginValue);
}

double brokerCommand(int code, void* argument) {
  // The pointer itself carries the number here and is not dereferenced: an argument of 3 stores
  // the bits 3, and null stores 0.
  if (code == broker::kCommandPatch) {
    g->BrokerPatch = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
    return 1;
  }
  if (code == broker::kCommandMaxBars) {
    // Stored as a signed number without a range check, so zero and negative values get through
    // too.
    g->HistoryRequestSize = static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
    return 1;
  }
  // Whether the argument is a number, a text or an address depends on the code, so it goes on as a
  // plain integer.
  return brokerHost().command(g->CurrentAsset, code, reinterpret_cast<intptr_t>(argument));
}

}  // namespace engine
