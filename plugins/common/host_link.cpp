// The host link of the REST plug-ins.
#include "plugins/common/host_link.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace plugin_common {

int openPlugin(HostLink& host, const char* displayName, char* name, broker::MessageCallback message,
               broker::ProgressCallback progress) {
  if (name) copyText(name, broker::kPluginNameSize, displayName);
  host.message = message;
  host.progress = progress;
  return broker::kPluginVersion;
}

int takeHttpFunctions(HostLink& host, broker::HttpSend send, broker::HttpStatus status,
                      broker::HttpResult result, broker::HttpFree free) {
  host.httpSend = send;
  host.httpStatus = status;
  host.httpResult = result;
  host.httpFree = free;
  return 1;
}

void copyText(char* target, size_t size, const char* source) {
  if (!size) return;
  std::snprintf(target, size, "%s", source ? source : "");
}

double number(const char* text) { return text && *text ? std::strtod(text, nullptr) : 0; }

double monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void sleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

}  // namespace plugin_common
