// Requests of the Lastova plug-in: the module state, messages to the host,
// the signed REST request over the host's HTTP functions, the endpoint
// settings and the texts of requests (symbols, numbers, times). The only
// code of the plug-in that calls the host's HTTP functions and reads the
// environment or the settings file. The secret key is used only as the key
// of the signature; the API key only in the request header.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/common/plugin_settings.h"
#include "plugins/Lastova/lastova_session.h"

namespace lastova {

namespace {

// The exchange's host is the user's to set (settings file or environment);
// this name never resolves.
constexpr const char* kDefaultUrl = "https://api.lastova.invalid/api/";
constexpr int kDefaultTimeoutSeconds = 30;

// How long a request may take, from its sending to the last byte of the
// answer: the host's transfer is bounded by it, and so is the wait.
int timeoutSeconds = kDefaultTimeoutSeconds;

void forget(int id) {
  session.httpFree(id);
  if (session.keptRequest == id) session.keptRequest = 0;
}

// Appends "?recvWindow=...&timestamp=..." and the parameters to the URL,
// then "&signature=" with the signature of everything after the '?'.
void appendSignedQuery(const char* parameters) {
  char* query = session.url + std::strlen(session.url);
  const size_t room = sizeof session.url - (query - session.url);
  const long long timestamp = static_cast<long long>(pluginClock().unixSeconds() * 1000);
  std::snprintf(query, room, "?recvWindow=50000&timestamp=%lld%s", timestamp, parameters ? parameters : "");
  char signature[65];
  signQuery(session.secretKey, query + 1, signature);
  const size_t used = std::strlen(session.url);
  std::snprintf(session.url + used, sizeof session.url - used, "&signature=%s", signature);
}

}  // namespace

Session session;
char reply[kReplySize];
plugin_json::JsonReader json;

void brokerMessage(const char* head, const char* detail) {
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "%s %s", head ? head : "", detail ? detail : "");
  if (session.message) session.message(text);
}

void readEndpoint() {
  const std::string text = plugin_settings::readSettingsText("Lastova.ini", reinterpret_cast<const void*>(&readEndpoint));
  const char* variable = std::getenv("LASTOVA_URL");
  std::string url = variable ? variable : plugin_settings::settingsValue(text, "BaseURL");
  if (url.empty()) url = kDefaultUrl;
  if (url.back() != '/') url += '/';
  // The API key goes with every signed request: only over TLS.
  session.baseUrl[0] = '\0';
  if (url.compare(0, 8, "https://") != 0 || url.size() >= sizeof session.baseUrl)
    brokerMessage("Not an https URL:", url.c_str());
  else
    copyText(session.baseUrl, sizeof session.baseUrl, url.c_str());

  const char* seconds = std::getenv("LASTOVA_TIMEOUT");
  const std::string fromFile = plugin_settings::settingsValue(text, "Timeout");
  const int value = std::atoi(seconds ? seconds : fromFile.c_str());
  timeoutSeconds = value > 0 && value <= 3600 ? value : kDefaultTimeoutSeconds;
}

char* signedRestRequest(const char* path, const char* parameters, int kind) {
  if (!session.haveHttp()) return nullptr;
  if (!session.baseUrl[0]) return nullptr;
  std::snprintf(session.url, sizeof session.url, "%s%s", session.baseUrl, path);
  // The host performs the transfer inside http_send: its time-out line makes
  // the transfer give up after the plug-in's time-out.
  char header[sizeof session.apiKey + 64] = {};
  const char* data = nullptr;
  if (kind == kUnsignedGet) {
    const size_t used = std::strlen(session.url);
    std::snprintf(session.url + used, sizeof session.url - used, "%s", parameters ? parameters : "");
    std::snprintf(header, sizeof header, "@Timeout: %i", timeoutSeconds);
  } else {
    appendSignedQuery(parameters);
    std::snprintf(header, sizeof header, "X-MBX-APIKEY: %s\r\n@Timeout: %i", session.apiKey, timeoutSeconds);
    data = kind == kSignedDelete ? "#DELETE" : kind == kSignedPost ? "#POST" : nullptr;
    if (kind != kSignedGet && session.diagnostics > 1) brokerMessage("Send:", session.url);
  }
  const double deadline = pluginClock().monotonicMs() + timeoutSeconds * 1000.0;
  const int id = session.httpSend(session.url, data, header);
  if (!id) return nullptr;
  json.setNewReply();
  reply[0] = '\0';

  const int status =
      plugin_common::pollRequest(session, id, [deadline](int) { return pluginClock().monotonicMs() > deadline; });
  if (status <= 0) {
    forget(id);
    return nullptr;
  }
  const int received = session.httpResult(id, reply, kReplySize);
  reply[kReplySize - 1] = '\0';
  const bool arrived = received > 0 && reply[0] != '\0';
  if (kind == kUnsignedGet && arrived) {
    // Only the last kept request stays open with the host.
    if (session.keptRequest && session.keptRequest != id) session.httpFree(session.keptRequest);
    session.keptRequest = id;
  } else {
    forget(id);
  }
  if (arrived && kind >= kSignedPost && session.diagnostics > 1) brokerMessage("Result:", reply);
  return arrived ? reply : nullptr;
}

// ---- texts

const char* exchangeSymbol(const char* asset) {
  static char symbol[32];
  const char* name = asset ? asset : "";
  const char* dash = std::strchr(name, '-');
  if (dash) {
    std::snprintf(symbol, sizeof symbol, "%s%.*s", dash + 1, static_cast<int>(dash - name), name);
    return symbol;
  }
  const char* slash = std::strchr(name, '/');
  if (slash)
    std::snprintf(symbol, sizeof symbol, "%.*s%s", static_cast<int>(slash - name), name, slash + 1);
  else
    copyText(symbol, sizeof symbol, name);
  return symbol;
}

// Quotes of four letters; any other quote of a joined symbol has three.
const char* baseAsset(const char* asset) {
  static const char* const kLongQuotes[] = {"USDT", "USDC", "BUSD", "TUSD", "USDP", "EURI"};
  static char base[32];
  const char* name = asset ? asset : "";
  if (const char* dash = std::strchr(name, '-')) {
    copyText(base, sizeof base, dash + 1);
    return base;
  }
  if (const char* slash = std::strchr(name, '/')) {
    std::snprintf(base, sizeof base, "%.*s", static_cast<int>(slash - name), name);
    return base;
  }
  copyText(base, sizeof base, name);
  const size_t length = std::strlen(base);
  if (length <= 5) return base;
  size_t cut = 3;
  for (const char* quote : kLongQuotes)
    if (std::strcmp(base + length - 4, quote) == 0) cut = 4;
  base[length - cut] = '\0';
  return base;
}

void formatNumber(char* out, size_t size, double value) {
  const char* format = value < 1 ? "%.8f" : value < 30 ? "%.4f" : value < 300 ? "%.2f" : "%.0f";
  std::snprintf(out, size, format, value);
}

int64_t oleToMs(double date) { return static_cast<int64_t>(plugin_common::unixSecondsFromOle(date)) * 1000; }

double msToOle(int64_t ms) { return plugin_common::oleFromUnixSeconds(static_cast<double>(ms / 1000)); }

}  // namespace lastova
