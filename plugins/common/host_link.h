// What a REST plug-in keeps of its host and shares with the other REST
// plug-ins: the host's callbacks of BrokerOpen and HTTP functions of
// BrokerHTTP, the bodies of those two exports, the wait for an HTTP request,
// and the small text helpers. Compiled into each plug-in, like the JSON
// tokenizer, so every plug-in keeps its own copy of the module state; called
// only on the host's GUI thread, one call at a time.
#ifndef TAVRO_PLUGINS_COMMON_HOST_LINK_H
#define TAVRO_PLUGINS_COMMON_HOST_LINK_H

#include <cstddef>

#include "engine/broker/broker_plugin.h"
#include "plugins/common/plugin_clock.h"

namespace plugin_common {

// The host's functions as the plug-in got them; null until given.
struct HostLink {
  broker::MessageCallback message = nullptr;
  broker::ProgressCallback progress = nullptr;
  broker::HttpSend httpSend = nullptr;
  broker::HttpStatus httpStatus = nullptr;
  broker::HttpResult httpResult = nullptr;
  broker::HttpFree httpFree = nullptr;

  bool haveHttp() const { return httpSend && httpStatus && httpResult && httpFree; }
};

// The body of BrokerOpen: the display name into name (at most 31
// characters; name may be null), the callbacks kept. The plug-in interface
// version.
int openPlugin(HostLink& host, const char* displayName, char* name, broker::MessageCallback message,
               broker::ProgressCallback progress);
// The body of BrokerHTTP: the HTTP functions kept. 1.
int takeHttpFunctions(HostLink& host, broker::HttpSend send, broker::HttpStatus status,
                      broker::HttpResult result, broker::HttpFree free);

// Milliseconds between two polls of a request's state.
inline constexpr int kRequestPollMs = 20;

// Waits for a request that the host is transferring: asks its state, and
// while it is 0 (still running) asks expired(polls so far) whether to give
// up, else sleeps one poll step on the plug-in's clock and calls the
// progress callback with 0. The request's state (1 or 2 done, negative
// failed), or 0 when expired gave up.
template <class Expired>
int pollRequest(const HostLink& host, int id, Expired expired);

// Bounded copy; the target always ends in NUL (nothing when size is 0).
void copyText(char* target, size_t size, const char* source);
// A number out of a reply text; 0 for a null or empty text.
double number(const char* text);

template <class Expired>
int pollRequest(const HostLink& host, int id, Expired expired) {
  int status = 0;
  for (int polls = 0; (status = host.httpStatus(id)) == 0; ++polls) {
    if (expired(polls)) return 0;
    pluginClock().sleepMs(kRequestPollMs);
    if (host.progress) host.progress(0);
  }
  return status;
}

}  // namespace plugin_common

#endif
