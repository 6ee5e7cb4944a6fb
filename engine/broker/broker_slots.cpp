// The broker connection slots: loading, binding and freeing plug-in
// libraries (the only place that does), the plug-in scan of the broker
// selector, the callbacks handed to BrokerOpen, the broker lock and the
// request limiter, and the guarded call into a plug-in.
//
// A plug-in library is never closed while one of its calls runs: freeing a
// slot from inside a call (a script's `callback` that logs out, say) only
// clears the slot, and the library goes once the outermost call returns.
#include "engine/broker/broker_slots.h"

#include "engine/broker/plugin_host.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/startup_objects.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_operations.h"
#include "platform/clock.h"
#include "platform/crash_guard.h"
#include "platform/directory_listing.h"
#include "platform/dynamic_library.h"
#include "platform/folders.h"
#include "platform/named_lock.h"

namespace engine {

namespace {

constexpr const char* kPluginExtension = ".so";  // the ".dll" of plug-in names
constexpr int kStopModeMessage = kPrintWindow | kPrintLog | kPrintStopAlways;  // 0x805
constexpr int kMaxScannedPlugins = 50;
constexpr int kProgressToScript = 99999;
constexpr double kProgressDotMs = 10000;

BrokerSlot slots[kBrokerSlots];
int callDepth = 0;
int lockDepth = 0;
std::vector<void*> closeLater;
std::string pluginFolderOverride;
BrokerSession session;
double lastProgressDot = -1e9;

// ---- callbacks handed to BrokerOpen

int messageCallback(const char* text) {
  if (!text || !*text) return 0;
  if (text[0] == '!') {
    printMessage(kPrintWindow | kPrintLog, "\n%s", text);
    printMessage(kPrintAlert, "%s", text + 1);
  } else if (text[0] == '#') {
    writeDiagnostics("\n!%s", text + 1);
  } else if (!session.silentLogin) {
    printMessage(kPrintWindow | kPrintLog, "\n!%s", text);
  }
  return 1;
}

int progressCallback(int progress) {
  if (progress >= kProgressToScript && entryPoints.callback) {
    int result = 0;
    callScriptEntry(entryPoints.callback, reinterpret_cast<void*>(static_cast<intptr_t>(progress)),
                    &result, "callback");
    return result;
  }
  if (progress != 0) {
    const double now = brokerClockMs();
    if (now - lastProgressDot >= kProgressDotMs) {
      lastProgressDot = now;
      printMessage(kPrintWindow, ".");
    }
  }
  pumpBrokerMessages();
  return runModeOn() || (g->DataFlags & kDataOrderInFlight) ? 1 : 0;
}

template <class T>
T exportOf(void* module, const char* name) {
  return reinterpret_cast<T>(platform::librarySymbol(module, name));
}

// BrokerOpen of a loaded library: the version, 0 when it has none or it
// crashed; name gets the display name.
int openPlugin(void* module, char* name) {
  auto open = exportOf<broker::BrokerOpenFunction>(module, "BrokerOpen");
  if (!open) return 0;
  int version = 0;
  if (!pluginCall([&] { version = open(name, messageCallback, progressCallback); })) version = 0;
  name[broker::kPluginNameSize - 1] = 0;
  return version;
}

void closeModule(void* module) {
  if (!module) return;
  if (callDepth > 0)
    closeLater.push_back(module);
  else
    platform::closeLibrary(module);
}

// True when a slot other than skip holds a module loaded from path.
bool loadedElsewhere(const std::string& path, int skip) {
  for (int i = 0; i < kBrokerSlots; ++i)
    if (i != skip && slots[i].module && slots[i].file == path) return true;
  return false;
}

void bindExports(BrokerSlot& s) {
  void* m = s.module;
  s.BrokerTime = exportOf<broker::BrokerTimeFunction>(m, "BrokerTime");
  s.BrokerAsset = exportOf<broker::BrokerAssetFunction>(m, "BrokerAsset");
  s.BrokerAccount = exportOf<broker::BrokerAccountFunction>(m, "BrokerAccount");
  s.BrokerBuy2 = exportOf<broker::BrokerBuy2Function>(m, "BrokerBuy2");
  s.BrokerBuy = s.BrokerBuy2 ? nullptr : exportOf<broker::BrokerBuyFunction>(m, "BrokerBuy");
  s.BrokerTrade = exportOf<broker::BrokerTradeFunction>(m, "BrokerTrade");
  s.BrokerStop = exportOf<broker::BrokerStopFunction>(m, "BrokerStop");
  s.BrokerSell = exportOf<broker::BrokerSellFunction>(m, "BrokerSell");
  s.BrokerLogin = exportOf<broker::BrokerLoginFunction>(m, "BrokerLogin");
  s.BrokerHistory2 = exportOf<broker::BrokerHistory2Function>(m, "BrokerHistory2");
  s.BrokerHistory =
      s.BrokerHistory2 ? nullptr : exportOf<broker::BrokerHistoryFunction>(m, "BrokerHistory");
  s.BrokerCommand = exportOf<broker::BrokerCommandFunction>(m, "BrokerCommand");
  s.BrokerHTTP = exportOf<broker::BrokerHttpFunction>(m, "BrokerHTTP");
}

// ---- the HTTP functions as plug-ins get them

// True for a header or query parameter name that carries a credential.
bool credentialName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"auth", "key", "token", "secret", "pass"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

// A value that no output may show; blanks around it don't belong to it.
void keepSecret(std::string value) {
  static std::set<std::string> known;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  if (value.size() < 3 || !known.insert(value).second) return;
  addSecretText(value);
}

// The value of a credential header line: the token after a scheme word
// ("Bearer <token>"), else the whole value.
void keepHeaderSecret(std::string value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  const size_t blank = value.find(' ');
  keepSecret(blank == std::string::npos ? value : value.substr(blank + 1));
}

// The values of "name=value" pairs (a query, a form body) whose name is a
// credential become secrets.
void keepPairSecrets(const std::string& pairs) {
  for (size_t start = 0; start < pairs.size();) {
    size_t end = pairs.find('&', start);
    if (end == std::string::npos) end = pairs.size();
    const std::string pair = pairs.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && credentialName(pair.substr(0, eq))) keepSecret(pair.substr(eq + 1));
    start = end + 1;
  }
}

// The string values of a JSON body whose key is a credential become secrets
// ("password": "...", "apiKey": "..."), at any depth.
void keepJsonSecrets(const std::string& body) {
  auto stringAt = [&](size_t quote, size_t* after) {
    std::string text;
    size_t i = quote + 1;
    for (; i < body.size() && body[i] != '"'; ++i) {
      if (body[i] == '\\' && i + 1 < body.size()) ++i;
      text += body[i];
    }
    *after = i + 1;
    return text;
  };
  for (size_t i = body.find('"'); i != std::string::npos && i < body.size(); i = body.find('"', i)) {
    size_t after = 0;
    const std::string key = stringAt(i, &after);
    size_t colon = after;
    while (colon < body.size() && std::isspace(static_cast<unsigned char>(body[colon]))) ++colon;
    if (colon >= body.size() || body[colon] != ':') {
      i = after;  // a value, not a key
      continue;
    }
    size_t value = colon + 1;
    while (value < body.size() && std::isspace(static_cast<unsigned char>(body[value]))) ++value;
    if (value < body.size() && body[value] == '"') {
      const std::string text = stringAt(value, &after);
      if (credentialName(key)) keepSecret(text);
      i = after;
    } else {
      i = value;
    }
  }
}

// http_send for plug-ins: the credentials a request carries in its header
// lines, its query or its body (a form or JSON) become secrets of the message
// printer, so that no log, diagnostics line or message shows them; then the
// request goes out.
int pluginHttpSend(const char* url, const char* data, const char* header) {
  if (header) {
    std::string lines = header;
    for (size_t start = 0; start < lines.size();) {
      size_t end = lines.find_first_of("\r\n", start);
      if (end == std::string::npos) end = lines.size();
      const std::string line = lines.substr(start, end - start);
      const size_t colon = line.find(':');
      if (colon != std::string::npos && credentialName(line.substr(0, colon))) keepHeaderSecret(line.substr(colon + 1));
      start = end + 1;
    }
  }
  if (const char* query = url ? std::strchr(url, '?') : nullptr) keepPairSecrets(query + 1);
  if (data && *data) {
    const char* first = data;
    while (std::isspace(static_cast<unsigned char>(*first))) ++first;
    if (*first == '{' || *first == '[')
      keepJsonSecrets(first);
    else
      keepPairSecrets(first);
  }
  return session.httpSend ? session.httpSend(url, data, header) : 0;
}

// Step 1 of the binding: a lock left held (a call that never came back to
// release it) is waited for, then forced open.
void waitForBrokerLock() {
  for (int step = 0; lockDepth > 0; ++step) {
    if (step >= 150) {
      unlockBrokerApi();
      writeDiagnostics("\n*** API unlocked");
      break;
    }
    brokerWaitMs(20);
  }
}

}  // namespace

// ---- slots

BrokerSlot& brokerSlot(int index) { return slots[std::clamp(index, 0, kBrokerSlots - 1)]; }
BrokerSession& brokerSession() { return session; }

std::string pluginFolder() {
  if (!pluginFolderOverride.empty()) return pluginFolderOverride;
  return platform::programFolder() + "/Plugin/";
}

void setPluginFolder(const std::string& folder) {
  pluginFolderOverride = folder;
  if (!folder.empty() && folder.back() != '/') pluginFolderOverride += '/';
}

std::string pluginPath(const std::string& name) {
  std::string file = platform::convertPath(name);
  if (file.find('.') == std::string::npos) file += kPluginExtension;
  if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0)
    file.replace(file.size() - 4, 4, kPluginExtension);
  return pluginFolder() + file;
}

int bindBrokerPlugin(int index, void* module, const char* file) {
  BrokerSlot& s = brokerSlot(index);
  waitForBrokerLock();
  const std::string name = file ? file : "";
  const std::string path = pluginPath(name);
  if (module) {
    if (s.module == module) s.module = nullptr;  // rebound below, not freed
    freeSlot(index);
  } else {
    freeSlot(index);
    writeDiagnostics("\nLoad %i %s", index, path.c_str());
    module = loadedElsewhere(path, index) ? platform::openPrivateLibrary(path)
                                          : platform::openLibrary(path);
    if (!module) {
      printMessage(kStopModeMessage, "\nError: Can't open %s!", path.c_str());
      return 0;
    }
  }
  char displayName[broker::kPluginNameSize] = {};
  auto open = exportOf<broker::BrokerOpenFunction>(module, "BrokerOpen");
  if (!open || openPlugin(module, displayName) < broker::kPluginVersion) {
    printMessage(kStopModeMessage, "\nError: Wrong version %s!", pluginFileName(name).c_str());
    closeModule(module);
    return 0;
  }
  s.module = module;
  s.file = path;
  s.BrokerOpen = open;
  bindExports(s);
  if (s.BrokerHTTP && session.httpSend) {
    auto http = s.BrokerHTTP;
    pluginCall([&] { http(pluginHttpSend, session.httpStatus, session.httpResult, session.httpFree); });
  }
  return 1;
}

std::string pluginFileName(const std::string& name) {
  const std::string path = pluginPath(name);
  return path.substr(pluginFolder().size());
}

void freeSlot(int index) {
  BrokerSlot& s = brokerSlot(index);
  if (s.module && s.loggedIn && s.BrokerLogin) {
    // Logged out first: a plug-in ends the threads it started at its logout,
    // and none of them may run once its library is gone.
    writeDiagnostics("\nBrokerLogout");
    const auto logout = s.BrokerLogin;
    lockBrokerApi();
    pluginCall([&] { logout(nullptr, nullptr, nullptr, nullptr); });
    unlockBrokerApi();
    if (index == 0) windowPort().brokerDisplay().loggedIn = false;
    if (index == 0) windowPort().brokerDisplay().connected = false;
  }
  void* module = s.module;
  const bool main = module && module == session.mainModule;
  s = BrokerSlot();
  if (main) {
    session.mainModule = nullptr;
    session.mainFile.clear();
  }
  closeModule(module);
}

void freeAllSlots() {
  for (int i = 0; i < kBrokerSlots; ++i) freeSlot(i);
}

// ---- the scan

void scanBrokerPlugins(const char* name) {
  WindowPort& w = windowPort();
  const bool one = name && std::strchr(name, '.');
  std::vector<std::string> files;
  if (one) {
    files.push_back(name);
  } else {
    w.brokerListReset();
    for (const std::string& f : platform::listFolder(pluginFolder(), 4096))
      if (f.size() > 3 && f.compare(f.size() - 3, 3, kPluginExtension) == 0) files.push_back(f);
    std::sort(files.begin(), files.end());
  }
  int scanned = 0;
  for (const std::string& file : files) {
    if (++scanned > kMaxScannedPlugins) break;
    const std::string path = pluginPath(file);
    writeDiagnostics("\nLoad %s", path.c_str());
    // A mount replaces the main connection. A scan probes a library that a
    // slot holds as a private instance: it never disturbs a connection.
    if (one) freeSlot(0);
    void* module = loadedElsewhere(path, -1) ? platform::openPrivateLibrary(path)
                                             : platform::openLibrary(path);
    if (!module) continue;
    char displayName[broker::kPluginNameSize] = {};
    const int version = openPlugin(module, displayName);
    if (version < broker::kPluginVersion) {
      writeDiagnostics(" V%i", version);
      closeModule(module);
      continue;
    }
    if (!one) {
      w.brokerListAdd(displayName, file);
      closeModule(module);
      continue;
    }
    if (!bindBrokerPlugin(0, module, file.c_str())) continue;
    std::snprintf(brokerSlot(0).name, sizeof brokerSlot(0).name, "%s", displayName);
    session.mainModule = brokerSlot(0).module;
    session.mainFile = path;
    if (file == displayName)
      printMessage(kPrintWindow | kPrintLog, "\n%s plugin mounted", displayName);
    else
      printMessage(kPrintWindow | kPrintLog, "\n%s => %s plugin mounted", file.c_str(), displayName);
  }
  if (!one) w.brokerListSelectCurrent();
}

// ---- the broker lock

void lockBrokerApi() {
  platform::NamedLock& lock = brokerApiLock();
  if (lockDepth != 0) {
    printMessage(kPrintLog | kPrintLastCycle, "\nLock %i", lockDepth);
    --lockDepth;
    lock.release();
    pumpBrokerMessages();
  }
  if (isTradeRun() && !(g->ModeFlags & kModeNoLock)) {
    // After the time-out the call goes on without the lock.
    if (lock.acquire(kBrokerLockTimeoutMs)) ++lockDepth;
  }
}

void unlockBrokerApi() {
  platform::NamedLock& lock = brokerApiLock();
  while (lockDepth >= 1) {
    --lockDepth;
    lock.release();
  }
  if (lock.depth() > 0) writeDiagnostics("\n*** API locked (%i)", lock.depth());
}

int brokerLockDepth() { return lockDepth; }

// ---- the request limiter

void throttleBrokerRequests() {
  const double max = g->MaxRequests;
  if (!(max > 0)) return;
  session.requestCount += 1;
  const double window = max <= 1 ? 1000 / max : 1000;
  const double now = brokerClockMs();
  if (now - session.requestWindowStart >= window) {
    // The request that opens a window is its first.
    session.requestWindowStart = now;
    session.requestCount = 1;
    return;
  }
  if (session.requestCount > std::max(max, 1.0)) {
    const int wait = static_cast<int>(std::min(session.requestWindowStart + window - now, 1000.0));
    writeDiagnostics("\nRequests %i Max %.1f => Wait %i", session.requestCount, max, wait);
    brokerWaitMs(wait);
    // A request that waited for the end of the window is the first of the
    // next one; otherwise the next window would take one request too many.
    const double after = brokerClockMs();
    if (after - session.requestWindowStart >= window) {
      session.requestWindowStart = after;
      session.requestCount = 1;
    }
  }
}

// ---- guarded calls

bool pluginCall(void (*fn)(void*), void* context) {
  ++callDepth;
  const int signal = platform::guardedCall(fn, context);
  if (--callDepth == 0 && !closeLater.empty()) {
    std::vector<void*> modules;
    modules.swap(closeLater);
    for (void* m : modules) platform::closeLibrary(m);
  }
  return signal == 0;
}

bool brokerDiagnostics() {
  return windowPort().diagnostics() || (g->OptionFlags & kOptDiagnostics) != 0;
}

namespace {

double systemClockMs() {
  return static_cast<double>(platform::performanceCounter()) * 1000.0 /
         static_cast<double>(platform::performanceFrequency());
}

// Sleeps in steps of at most 10 ms, pumping messages between them.
void systemWaitMs(int ms) {
  const double until = systemClockMs() + ms;
  do {
    pumpBrokerMessages();
    const double rest = until - systemClockMs();
    if (rest <= 0) break;
    platform::sleepMilliseconds(static_cast<uint32_t>(std::min(rest, 10.0)) + 1);
  } while (systemClockMs() < until);
}

const BrokerClock systemClock = {systemClockMs, systemWaitMs};
const BrokerClock* activeClock = &systemClock;

}  // namespace

double brokerClockMs() { return activeClock->now(); }
void brokerWaitMs(int ms) { activeClock->wait(ms); }
void setBrokerClock(const BrokerClock* c) { activeClock = c ? c : &systemClock; }

void pumpBrokerMessages() {
  windowPort().pumpMessages(false);
}

}  // namespace engine
