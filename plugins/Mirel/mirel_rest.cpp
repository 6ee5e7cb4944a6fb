// Requests of the Mirel plug-in: the module state, messages to the host, the
// REST request loop over the host's HTTP functions, and the endpoint
// settings. The only code of the plug-in that calls the host's HTTP functions
// and reads the environment or the settings file.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/Mirel/mirel_session.h"

namespace mirel {

namespace {

void reportErrorValue(const char* value) { brokerMessage(value, ""); }

// Defaults of the two endpoints: the broker's hosts are the user's to set
// (settings file or environment); these names never resolve.
constexpr const char* kPracticeDefault = "https://api-practice.mirel.invalid/";
constexpr const char* kLiveDefault = "https://api-live.mirel.invalid/";
constexpr int kDefaultTimeoutSeconds = 30;
constexpr int kPollMs = 20;

int timeoutSeconds = kDefaultTimeoutSeconds;

double clockMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// "Mirel.ini" beside the plug-in's library file.
std::string settingsFile() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&readEndpoint), &info) || !info.dli_fname) return "Mirel.ini";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Mirel.ini";
}

// The value of "key = value" on a line of its own in the settings text,
// blanks and quotes around the value removed; empty when missing.
std::string settingsValue(const std::string& text, const char* key) {
  const size_t keyLength = std::strlen(key);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, keyLength, key) != 0) continue;
    p = line.find_first_not_of(" \t", p + keyLength);
    if (p == std::string::npos || line[p] != '=') continue;
    std::string value = line.substr(p + 1);
    const size_t first = value.find_first_not_of(" \t\"");
    const size_t last = value.find_last_not_of(" \t\r\"");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  }
  return std::string();
}

std::string readFile(const std::string& name) {
  std::string text;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < 65536;) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

// Reports a failed request once until a request succeeds again.
void requestFailed(const char* what, const char* path) {
  if (session.failureShown) return;
  session.failureShown = true;
  brokerMessage(what, path);
}

}  // namespace

Session session;
char reply[kReplySize];
plugin_json::JsonReader json(reportErrorValue);

void brokerMessage(const char* head, const char* detail) {
  static const char* const kQuiet[] = {"imit viola", "ernal serv", "ervice Unavail", "orward req", "em not re"};
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "%s %s", head ? head : "", detail ? detail : "");
  for (const char* fragment : kQuiet)
    if (std::strstr(text, fragment)) return;
  if (session.message) session.message(text);
}

void readEndpoint(bool demo) {
  const std::string text = readFile(settingsFile());
  const char* variable = demo ? "MIREL_PRACTICE_URL" : "MIREL_LIVE_URL";
  std::string url = std::getenv(variable) ? std::getenv(variable) : settingsValue(text, demo ? "PracticeURL" : "LiveURL");
  if (url.empty()) url = demo ? kPracticeDefault : kLiveDefault;
  if (!url.empty() && url.back() != '/') url += '/';
  // The access token goes with every request: only over TLS.
  session.baseUrl[0] = '\0';
  if (url.compare(0, 8, "https://") != 0 || url.size() >= sizeof session.baseUrl)
    brokerMessage("Not an https URL:", url.c_str());
  else
    copyText(session.baseUrl, sizeof session.baseUrl, url.c_str());

  const char* seconds = std::getenv("MIREL_TIMEOUT");
  const std::string fromFile = settingsValue(text, "Timeout");
  const int value = std::atoi(seconds ? seconds : fromFile.c_str());
  timeoutSeconds = value > 0 && value <= 3600 ? value : kDefaultTimeoutSeconds;
}

char* restRequest(const char* path, const char* suffix, const char* data) {
  char where[512];
  std::snprintf(where, sizeof where, "%s%s", path ? path : "", suffix ? suffix : "");
  std::snprintf(reply, sizeof reply, "%s%s", session.baseUrl, where);
  if (!session.httpSend || !session.httpStatus || !session.httpResult || !session.httpFree) {
    requestFailed("No HTTP functions -", where);
    return nullptr;
  }
  if (!session.baseUrl[0]) {
    requestFailed("No base URL -", where);
    return nullptr;
  }
  const int id = session.httpSend(reply, data, session.authHeader);
  if (!id) {
    requestFailed("Request not sent -", where);
    return nullptr;
  }
  json.setNewReply();
  reply[0] = '\0';

  int status = 0;
  const double deadline = clockMs() + timeoutSeconds * 1000.0;
  while ((status = session.httpStatus(id)) == 0) {
    if (clockMs() > deadline) {
      session.httpFree(id);
      if (session.keptRequest == id) session.keptRequest = 0;
      char text[64];
      std::snprintf(text, sizeof text, "No reply within %i s -", timeoutSeconds);
      requestFailed(text, where);
      return nullptr;
    }
    usleep(kPollMs * 1000);
    if (session.progress) session.progress(0);
  }
  if (status < 0) {
    session.httpFree(id);
    if (session.keptRequest == id) session.keptRequest = 0;
    requestFailed("Request failed -", where);
    return nullptr;
  }
  const int received = session.httpResult(id, reply, kReplySize);
  reply[kReplySize - 1] = '\0';
  const bool arrived = received > 0 && reply[0] != '\0';
  if (!data && arrived) {
    session.keptRequest = id;
  } else {
    session.httpFree(id);
    if (session.keptRequest == id) session.keptRequest = 0;
  }
  if (!arrived) {
    if (status == 2) requestFailed("No connection -", where);
    return nullptr;
  }
  session.failureShown = false;
  return reply;
}

}  // namespace mirel
