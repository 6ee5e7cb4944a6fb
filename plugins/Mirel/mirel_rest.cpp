// Requests of the Mirel plug-in: the module state, messages to the host, the
// REST request loop over the host's HTTP functions, and the endpoint
// settings. The only code of the plug-in that calls the host's HTTP functions
// and reads the environment or the settings file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/common/plugin_settings.h"
#include "plugins/Mirel/mirel_session.h"

namespace mirel {

namespace {

constexpr int kDefaultTimeoutSeconds = 30;

int timeoutSeconds = kDefaultTimeoutSeconds;

// Reports a failed request once until a request succeeds again.
void requestFailed(const char* what, const char* path) {
  if (session.failureShown) return;
  session.failureShown = true;
  brokerMessage(what, path);
}

void noReplyInTime(const char* path) {
  char text[64];
  std::snprintf(text, sizeof text, "No reply within %i s -", timeoutSeconds);
  requestFailed(text, path);
}

// Ends a request that brought nothing.
void dropRequest(int id) {
  session.httpFree(id);
  if (session.keptRequest == id) session.keptRequest = 0;
}

}  // namespace

Session session;
char reply[kReplySize];
plugin_json::JsonReader json;

void brokerMessage(const char* head, const char* detail) {
  static const char* const kQuiet[] = {"imit viola", "ernal serv", "ervice Unavail", "orward req", "em not re"};
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "%s %s", head ? head : "", detail ? detail : "");
  for (const char* fragment : kQuiet)
    if (std::strstr(text, fragment)) return;
  if (session.message) session.message(text);
}

bool readEndpoint(bool demo) {
  const std::string text = plugin_settings::readSettingsText("Mirel.ini", reinterpret_cast<const void*>(&readEndpoint));
  const char* seconds = std::getenv("MIREL_TIMEOUT");
  const std::string fromFile = plugin_settings::settingsValue(text, "Timeout");
  const int value = std::atoi(seconds ? seconds : fromFile.c_str());
  timeoutSeconds = value > 0 && value <= 3600 ? value : kDefaultTimeoutSeconds;

  // The broker's hosts are the user's to set: without one nothing is sent.
  const char* variable = demo ? "MIREL_PRACTICE_URL" : "MIREL_LIVE_URL";
  const char* key = demo ? "PracticeURL" : "LiveURL";
  std::string url = std::getenv(variable) ? std::getenv(variable) : plugin_settings::settingsValue(text, key);
  session.baseUrl[0] = '\0';
  if (url.empty()) {
    char where[128];
    std::snprintf(where, sizeof where, "set %s in Plugin/Mirel.ini (or %s)", key, variable);
    brokerMessage("No service URL -", where);
    return false;
  }
  if (url.back() != '/') url += '/';
  // The access token goes with every request: only over TLS.
  if (url.compare(0, 8, "https://") != 0 || url.size() >= sizeof session.baseUrl) {
    brokerMessage("Not an https URL:", url.c_str());
    return false;
  }
  copyText(session.baseUrl, sizeof session.baseUrl, url.c_str());
  return true;
}

char* restRequest(const char* path, const char* suffix, const char* data) {
  char where[512];
  std::snprintf(where, sizeof where, "%s%s", path ? path : "", suffix ? suffix : "");
  std::snprintf(reply, sizeof reply, "%s%s", session.baseUrl, where);
  session.emptyReply = false;
  if (!session.haveHttp()) {
    requestFailed("No HTTP functions -", where);
    return nullptr;
  }
  if (!session.baseUrl[0]) {
    requestFailed("No base URL -", where);
    return nullptr;
  }
  // The host performs the transfer inside http_send; the time-out line makes
  // its transfer give up after the plug-in's time-out.
  char header[sizeof session.authHeader + 32];
  std::snprintf(header, sizeof header, "%s\r\n@Timeout: %i", session.authHeader, timeoutSeconds);
  const double start = pluginClock().monotonicMs();
  const int id = session.httpSend(reply, data, header);
  if (!id) {
    requestFailed("Request not sent -", where);
    return nullptr;
  }
  json.setNewReply();
  reply[0] = '\0';

  const double deadline = start + timeoutSeconds * 1000.0;
  const int status =
      plugin_common::pollRequest(session, id, [deadline](int) { return pluginClock().monotonicMs() > deadline; });
  if (status == 0) {
    dropRequest(id);
    noReplyInTime(where);
    return nullptr;
  }
  if (status < 0) {
    dropRequest(id);
    // A transfer the host gave up at the plug-in's time-out had no reply in
    // time; any other failure ended it sooner, however near the time-out a
    // slow machine took it. The host's clock may run a thousandth apart.
    const double timeoutMs = timeoutSeconds * 1000.0;
    if (pluginClock().monotonicMs() - start >= timeoutMs - timeoutMs / 1000)
      noReplyInTime(where);
    else
      requestFailed("Request failed -", where);
    return nullptr;
  }
  const int received = session.httpResult(id, reply, kReplySize);
  reply[kReplySize - 1] = '\0';
  const bool arrived = received > 0 && reply[0] != '\0';
  if (!data && arrived) {
    session.keptRequest = id;
  } else {
    dropRequest(id);
  }
  if (!arrived) {
    // Done without a byte (or with a NUL first), unless the state tells of no
    // connection: the host answers 2 for it, and for one byte received.
    session.emptyReply = status != 2 || received > 0;
    if (!session.emptyReply) requestFailed("No connection -", where);
    return nullptr;
  }
  session.failureShown = false;
  return reply;
}

int replyObject(char* text) {
  const int top = json.document(text);
  return json.type(top) == plugin_json::kJsonObject ? top : -1;
}

bool errorReply(int object) {
  const int message = json.member(object, "errorMessage");
  if (message < 0) {
    session.lastError[0] = '\0';
    return false;
  }
  const char* text = json.text(message);
  if (std::strncmp(text, session.lastError, sizeof session.lastError - 1) != 0) {
    copyText(session.lastError, sizeof session.lastError, text);
    brokerMessage(text, "");
  }
  return true;
}

void noteServerTime(int object) {
  const double time = parseTime(json.text(json.member(object, "time")));
  if (time <= 0) return;
  session.serverTime = time;
  session.clockChecked = pluginClock().monotonicMs();
}

}  // namespace mirel
