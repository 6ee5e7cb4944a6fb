// The host link of the REST plug-ins.
#include "plugins/common/host_link.h"

#include <cstdio>
#include <cstdlib>

namespace plugin_common {

// Stores the host's callbacks and HTTP functions in the caller's HostLink as given, null ones
// included, and supplies the bounded copy and number parsing; a null source text copies as an
// empty string.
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

// strtod stops at the first character it can't use: "1.5x" gives 1.5, "x" gives 0.
double number(const char* text) { return text && *text ? std::strtod(text, nullptr) : 0; }

}  // namespace plugin_common
