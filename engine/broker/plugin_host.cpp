// Registration of the plug-in host and the HTTP functions it hands to
// plug-ins.
#include "engine/broker/plugin_host.h"

#include "engine/broker/broker_slots.h"

namespace engine {

namespace {

PluginBrokerHost host;

}  // namespace

void installPluginBrokerHost() { setBrokerHost(&host); }

void uninstallPluginBrokerHost() {
  unlockBrokerApi();
  // Freed before the session is reset, and the reset then drops mainModule, so no pointer to an
  // unloaded library stays behind.
  freeAllSlots();
  BrokerSession& s = brokerSession();
  BrokerSession fresh;
  // The HTTP functions are set apart from the install, so they are carried over the reset; a host
  // installed again can hand them out without another setBrokerHttpFunctions call.
  fresh.httpSend = s.httpSend, fresh.httpStatus = s.httpStatus;
  fresh.httpResult = s.httpResult, fresh.httpFree = s.httpFree;
  s = fresh;
  setBrokerHost(nullptr);
}

void setBrokerHttpFunctions(broker::HttpSend send, broker::HttpStatus status, broker::HttpResult result,
                            broker::HttpFree free) {
  BrokerSession& s = brokerSession();
  s.httpSend = send;
  s.httpStatus = status;
  s.httpResult = result;
  s.httpFree = free;
}

}  // namespace engine
