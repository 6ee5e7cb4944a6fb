// A broker plug-in for the tests of the broker host. It keeps a record of
// every call it gets (one line each: the export and its inputs) and answers
// from a table that the test fills through its control exports (MockSet,
// MockSetText, or MOCK_ANSWERS in the environment); it has no market of its own beyond
// history bars in its trading week. Compiled once per variant:
//   MOCK_NAME        the display name BrokerOpen writes
//   MOCK_VERSION     the interface version BrokerOpen answers (default 2)
//   MOCK_BARE        only BrokerOpen and BrokerLogin
//   MOCK_OLD_CALLS   BrokerBuy and BrokerHistory instead of BrokerBuy2 and
//                    BrokerHistory2, and no BrokerSell
// The full variant exports both BrokerBuy2 and BrokerBuy, and both history
// calls. An answer "crash.<export>" other than 0 makes that export fault; the
// password "wrong" is refused at login.
// With the environment variable MOCK_SAY set, every recorded line also goes
// to the host's message callback. With the text "lockfile" set, every recorded line of a call ends in
// " locked" while another holder has that file locked (the host's broker
// lock).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/broker/broker_plugin.h"

#ifndef MOCK_VERSION
#define MOCK_VERSION 2
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::map<std::string, double> answers;
std::map<std::string, std::string> texts;
std::string record;
broker::MessageCallback message = nullptr;
broker::ProgressCallback progress = nullptr;
broker::HttpSend httpSend = nullptr;
broker::HttpStatus httpStatus = nullptr;
broker::HttpResult httpResult = nullptr;
broker::HttpFree httpFree = nullptr;
[[maybe_unused]] int orderTexts = 0;  // not in every build of the mock

double answer(const std::string& key, double fallback) {
  auto it = answers.find(key);
  return it == answers.end() ? fallback : it->second;
}

bool lockHeldElsewhere() {
  auto it = texts.find("lockfile");
  if (it == texts.end()) return false;
  int fd = open(it->second.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!held) flock(fd, LOCK_UN);
  close(fd);
  return held;
}

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (!record.empty()) record += '\n';
  record += line;
  if (lockHeldElsewhere()) record += " locked";
  if (message && std::getenv("MOCK_SAY")) message(line);
}

// The crash writes to address 16, in the first page, which is never mapped:
// the write faults as one through a null pointer does, and the sanitizer
// build (make sanitize), which stops a write through a null pointer before it
// is made, lets it fault too.
volatile uintptr_t unmappedAddress = 16;
void crashIf(const char* name) {
  if (answer(std::string("crash.") + name, 0) != 0) *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
}

std::string text(const char* s) { return s ? s : "(null)"; }

// A command of this mock only: it calls the progress callback with the
// argument and answers with the callback's result.
constexpr int kCommandReportProgress = 2001;

// The mock's market keeps the engine's default trading week: it closes on
// Friday 20:00 and opens on Sunday 23:00 UTC. History asked for a time in
// between ends at the close, as a real broker's does (no weekend bars).
[[maybe_unused]] double lastTradingTime(double t) {  // not in the build with the old calls
  const double day = std::floor(t);
  const int weekday = (static_cast<int>(day) + 6) % 7;  // 0 Sunday; OLE day 0 was a Saturday
  const double hours = (t - day) * 24;
  constexpr double kClose = 20.0 / 24;
  if (weekday == 5 && hours >= 20) return day + kClose;
  if (weekday == 6) return day - 1 + kClose;
  if (weekday == 0 && hours < 23) return day - 2 + kClose;
  return t;
}

}  // namespace

// ---- control exports for the tests

EXPORT void MockSet(const char* key, double value) { answers[key] = value; }
EXPORT void MockSetText(const char* key, const char* value) { texts[key] = value; }
EXPORT const char* MockRecord() { return record.c_str(); }
EXPORT void MockClear() { record.clear(); }
// Sends a message through the host's message callback.
EXPORT int MockMessage(const char* text) { return message ? message(text) : -1; }
EXPORT int MockProgress(int value) { return progress ? progress(value) : -1; }
// A GET through the host's HTTP functions; the answer's text, or "(failed <status>)".
EXPORT const char* MockHttpGet(const char* url, const char* header) {
  static char body[4096];
  if (!httpSend) return "(no http)";
  const int id = httpSend(url, nullptr, header);
  if (id <= 0) return "(no id)";
  const int status = httpStatus(id);
  if (status <= 0) {
    std::snprintf(body, sizeof body, "(failed %d)", status);
  } else {
    httpResult(id, body, sizeof body);
  }
  httpFree(id);
  return body;
}

// A POST through the host's HTTP functions; its status.
EXPORT int MockHttpPost(const char* url, const char* data, const char* header) {
  if (!httpSend) return -1;
  const int id = httpSend(url, data, header);
  if (id <= 0) return -1;
  const int status = httpStatus(id);
  httpFree(id);
  return status;
}

// ---- the plug-in interface

// Answers given from outside, for runs of the program: the environment
// variable MOCK_ANSWERS holds "key=value" pairs separated by ';'.
void readAnswersFromEnvironment() {
  const char* list = std::getenv("MOCK_ANSWERS");
  for (std::string rest = list ? list : ""; !rest.empty();) {
    const size_t end = std::min(rest.find(';'), rest.size());
    const std::string pair = rest.substr(0, end);
    rest.erase(0, std::min(end + 1, rest.size()));
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) answers[pair.substr(0, eq)] = std::atof(pair.c_str() + eq + 1);
  }
}

EXPORT int BrokerOpen(char* name, broker::MessageCallback m, broker::ProgressCallback p) {
  std::snprintf(name, broker::kPluginNameSize, "%s", MOCK_NAME);
  readAnswersFromEnvironment();
  message = m;
  progress = p;
  note("BrokerOpen");
  return MOCK_VERSION;
}

EXPORT int BrokerLogin(const char* user, const char* password, const char* type, char* accounts) {
  note("BrokerLogin %s %s %s %s", text(user).c_str(), text(password).c_str(), text(type).c_str(),
       text(accounts).c_str());
  crashIf("BrokerLogin");
  if (password && std::strcmp(password, "wrong") == 0) return 0;  // as a broker refuses it
  return user ? static_cast<int>(answer("login", 1)) : 0;
}

#ifndef MOCK_BARE

EXPORT void BrokerHTTP(broker::HttpSend send, broker::HttpStatus status, broker::HttpResult result,
                       broker::HttpFree free) {
  httpSend = send, httpStatus = status, httpResult = result, httpFree = free;
  note("BrokerHTTP");
}

EXPORT int BrokerTime(double* time) {
  note("BrokerTime");
  crashIf("BrokerTime");
  if (answer("time.value", 0) != 0) *time = answer("time.value", 0);
  return static_cast<int>(answer("time", 2));
}

EXPORT int BrokerAsset(const char* symbol, double* price, double* spread, double* volume, double* pip,
                       double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
                       double* rollShort) {
  note("BrokerAsset %s", text(symbol).c_str());
  crashIf("BrokerAsset");
  if (price) *price = answer("asset.price", 1.1);
  if (spread) *spread = answer("asset.spread", 0.0002);
  if (volume) *volume = answer("asset.volume", 0);
  if (pip) *pip = 0.0001;
  if (pipCost) *pipCost = 0.1;
  if (lotAmount) *lotAmount = 1000;
  if (marginCost) *marginCost = 20;
  if (rollLong) *rollLong = -0.1;
  if (rollShort) *rollShort = 0.05;
  return static_cast<int>(answer("asset", 1));
}

EXPORT int BrokerAccount(const char* account, double* balance, double* tradeValue, double* margin) {
  note("BrokerAccount %s", text(account).c_str());
  crashIf("BrokerAccount");
  if (balance) *balance = answer("account.balance", 1000);
  if (tradeValue) *tradeValue = answer("account.value", 0);
  if (margin) *margin = answer("account.margin", 0);
  return static_cast<int>(answer("account", 1));
}

EXPORT int BrokerTrade(int id, double* open, double* close, double* cost, double* profit) {
  note("BrokerTrade %d", id);
  crashIf("BrokerTrade");
  if (open) *open = answer("trade.open", 1.1);
  if (close) *close = answer("trade.close", 1.1);
  if (cost) *cost = 0;
  if (profit) *profit = answer("trade.profit", 0);
  return static_cast<int>(answer("trade", 0));
}

EXPORT int BrokerStop(int id, double stop) {
  note("BrokerStop %d %.5f", id, stop);
  crashIf("BrokerStop");
  return static_cast<int>(answer("stop", 1));
}

EXPORT double BrokerCommand(int code, intptr_t argument) {
  switch (code) {
    case broker::kCommandSymbol:
    case broker::kCommandOrderIdIn:
      note("BrokerCommand %d %s", code, reinterpret_cast<const char*>(argument));
      break;
    case broker::kCommandLimit:
    case broker::kCommandLotAmount:
      note("BrokerCommand %d %g", code, *reinterpret_cast<const double*>(argument));
      break;
    case broker::kCommandOrderIdOut:
      note("BrokerCommand %d", code);
      std::snprintf(reinterpret_cast<char*>(argument), broker::kOrderIdTextSize, "ORD-%d", ++orderTexts);
      break;
    case broker::kCommandWindow:
      note("BrokerCommand %d", code);
      break;
    case kCommandReportProgress:  // waits as a plug-in does: reports progress, returns the answer
      note("BrokerCommand %d %d", code, static_cast<int>(argument));
      return progress ? progress(static_cast<int>(argument)) : -1;
    default:
      note("BrokerCommand %d %d", code, static_cast<int>(argument));
  }
  crashIf("BrokerCommand");
  return answer("command." + std::to_string(code), 0);
}

#ifdef MOCK_OLD_CALLS

EXPORT int BrokerBuy(const char* symbol, int amount, double stopDistance, double* price) {
  note("BrokerBuy %s %d %.5f", text(symbol).c_str(), amount, stopDistance);
  crashIf("BrokerBuy");
  if (price) *price = answer("buy.price", 1.1);
  return static_cast<int>(answer("buy", 4711));
}

EXPORT int BrokerHistory(const char* symbol, double start, double end, int minutes, int count,
                         broker::BrokerHistoryTick* ticks) {
  note("BrokerHistory %s %d %d", text(symbol).c_str(), minutes, count);
  const int n = std::min(count, 3);
  end = lastTradingTime(end);
  for (int i = 0; i < n; ++i)
    ticks[i] = broker::BrokerHistoryTick{end - i * minutes / 1440.0, 1.1f + i, 1.2f + i, 1.3f + i, 1.0f + i};
  (void)start;
  return n;
}

#else

EXPORT int BrokerBuy2(const char* symbol, int amount, double stopDistance, double limit, double* price,
                      int* fill) {
  note("BrokerBuy2 %s %d %.5f %.5f", text(symbol).c_str(), amount, stopDistance, limit);
  crashIf("BrokerBuy2");
  if (price) *price = answer("buy.price", 1.1);
  if (fill) *fill = static_cast<int>(answer("buy.fill", amount < 0 ? -amount : amount));
  return static_cast<int>(answer("buy", 4711));
}

EXPORT int BrokerBuy(const char* symbol, int amount, double stopDistance, double* price) {
  note("BrokerBuy %s %d %.5f", text(symbol).c_str(), amount, stopDistance);
  if (price) *price = 1.1;
  return 4711;
}

EXPORT int BrokerSell(int id, int amount) {
  note("BrokerSell %d %d", id, amount);
  crashIf("BrokerSell");
  return static_cast<int>(answer("sell", id));
}

EXPORT int BrokerHistory2(const char* symbol, double start, double end, int minutes, int count,
                          engine::BarRecord* bars) {
  note("BrokerHistory2 %s %d %d", text(symbol).c_str(), minutes, count);
  const int n = std::min(count, 3);
  end = lastTradingTime(end);
  for (int i = 0; i < n; ++i) {
    bars[i] = engine::BarRecord{};
    bars[i].time = end - i * minutes / 1440.0;
    bars[i].open = bars[i].close = bars[i].high = bars[i].low = 1.1f;
  }
  (void)start;
  return n;
}

EXPORT int BrokerHistory(const char* symbol, double start, double end, int minutes, int count,
                         broker::BrokerHistoryTick* ticks) {
  note("BrokerHistory %s", text(symbol).c_str());
  (void)start, (void)end, (void)minutes, (void)count, (void)ticks;
  return 0;
}

#endif
#endif
