// Exports of the Mirel plug-in for loading, login, time, account and broker
// commands.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "platform/process.h"
#include "plugins/Mirel/mirel_session.h"

using namespace mirel;

namespace {

// An account id goes into every request path: letters, digits, '-', '_'
// and '.' only.
bool validAccountId(const char* id) {
  if (!*id) return false;
  for (const char* c = id; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_' && *c != '.') return false;
  return true;
}

}  // namespace

MIREL_EXPORT int BrokerOpen(char* name, broker::MessageCallback message, broker::ProgressCallback progress) {
  return plugin_common::openPlugin(session, "Mirel V20", name, message, progress);
}

MIREL_EXPORT int BrokerHTTP(broker::HttpSend send, broker::HttpStatus status, broker::HttpResult result,
                            broker::HttpFree free) {
  return plugin_common::takeHttpFunctions(session, send, status, result, free);
}

MIREL_EXPORT int BrokerLogin(const char* user, const char* password, const char* type, char* accounts) {
  (void)accounts;
  if (!user) {
    if (session.keptRequest && session.httpFree) session.httpFree(session.keptRequest);
    session.keptRequest = 0;
    return 0;
  }
  const bool demo = type && strcasecmp(type, "Demo") == 0;
  session.accountId[0] = '\0';
  session.historyFailures = 0;
  session.failureShown = false;
  session.lastError[0] = '\0';
  // The token ends at a line break: the host would take what follows as
  // another header line.
  const char* token = password ? password : "";
  std::snprintf(session.authHeader, sizeof session.authHeader, "Authorization: Bearer %.*s",
                static_cast<int>(std::strcspn(token, "\r\n")), token);
  if (!readEndpoint(demo)) return 0;

  char* r = restRequest("v3/accounts", nullptr, nullptr);
  if (!r) {
    brokerMessage("Invalid access token?", "");
    return 0;
  }
  const int listed = replyObject(r);
  errorReply(listed);
  char id[32];
  copyText(id, sizeof id,
           std::isdigit(static_cast<unsigned char>(user[0])) ? user : textAt(listed, "accounts/0/id"));
  if (!validAccountId(id)) {
    brokerMessage("No valid account!", "");
    return 0;
  }
  char path[sizeof session.accountPath];
  std::snprintf(path, sizeof path, "v3/accounts/%s", id);
  // Trade ids are the account's: those of another account are no longer known.
  if (std::strcmp(path, session.accountPath) != 0) {
    std::fill(std::begin(session.goneTrades), std::end(session.goneTrades), 0);
    session.goneNext = 0;
  }
  copyText(session.accountPath, sizeof session.accountPath, path);
  brokerMessage("Account", id);

  r = restRequest(session.accountPath, "/summary", nullptr);
  const int summary = r ? replyObject(r) : -1;
  if (summary < 0 || errorReply(summary)) {
    brokerMessage("No valid account!", "");
    return 0;
  }
  copyText(session.accountCurrency, sizeof session.accountCurrency, textAt(summary, "account/currency"));
  if (!session.accountCurrency[0]) {
    brokerMessage("No valid account!", "");
    return 0;
  }
  const char* lastText = textAt(summary, "lastTransactionID");
  if (!*lastText) lastText = textAt(summary, "account/lastTransactionID");
  const long long last = std::strtoll(lastText, nullptr, 10);
  session.idSegment = last - last % 1000000000LL;
  char segment[32];
  std::snprintf(segment, sizeof segment, "%lld", static_cast<long long>(session.idSegment));
  brokerMessage("ID segment", segment);
  copyText(session.accountId, sizeof session.accountId, id);
  session.loginSeconds = static_cast<long long>(pluginClock().unixSeconds());
  session.processId = static_cast<long long>(platform::currentProcessId());
  return 1;
}

// 2 while logged in. The time is the service's clock as its last price reply
// told it; without a price reply in the last second BrokerTime asks for the
// prices of the last instrument itself. While the service does not answer,
// the time stands still, which the host takes for a broker gone offline.
// Before any price reply the time is not touched.
MIREL_EXPORT int BrokerTime(double* time) {
  if (!loggedIn()) return 0;
  const double now = pluginClock().monotonicMs();
  if (session.timeInstrument[0] && now - session.clockChecked >= kClockCheckMs) {
    session.clockChecked = now;
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, "/pricing?instruments=%s", session.timeInstrument);
    if (char* r = restRequest(session.accountPath, suffix, nullptr)) {
      const int prices = replyObject(r);
      if (!errorReply(prices)) noteServerTime(prices);
    }
  }
  if (time && session.serverTime > 0) *time = session.serverTime;
  return 2;
}

// Balance, unrealized profit (with its sign) and margin of the account.
MIREL_EXPORT int BrokerAccount(const char* account, double* balance, double* tradeValue, double* margin) {
  (void)account;
  if (!loggedIn()) return 0;
  char* r = restRequest(session.accountPath, "/summary", nullptr);
  const int summary = r ? replyObject(r) : -1;
  if (summary < 0 || errorReply(summary)) return 0;
  const int state = json.member(summary, "account");
  const double b = numberAt(state, "balance");
  const double open = numberAt(state, "unrealizedPL");
  const double used = numberAt(state, "marginUsed");
  if (balance && b > 0) *balance = b;
  if (tradeValue) *tradeValue = open;
  if (margin && used >= 0) *margin = used;
  return b > 0 ? 1 : 0;
}

MIREL_EXPORT double BrokerCommand(int code, intptr_t value) {
  switch (code) {
    case 45: return 30;
    case 51: return 2;
    case 169: session.stored169 = static_cast<int>(value); return session.stored169;
    case 41: return session.stored169;
    case 170: session.stored170 = static_cast<int>(value); return session.stored170;
    case 42: return session.stored170;
    default: return 0;
  }
}

static_assert(std::is_same_v<decltype(&BrokerOpen), broker::BrokerOpenFunction>);
static_assert(std::is_same_v<decltype(&BrokerLogin), broker::BrokerLoginFunction>);
static_assert(std::is_same_v<decltype(&BrokerTime), broker::BrokerTimeFunction>);
static_assert(std::is_same_v<decltype(&BrokerAccount), broker::BrokerAccountFunction>);
static_assert(std::is_same_v<decltype(&BrokerCommand), broker::BrokerCommandFunction>);
