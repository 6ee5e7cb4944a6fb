// The module state of the Mirel plug-in and its internal routines: the one
// login, the reply buffer that every request is built and answered in, the
// JSON reader over it, and the host link shared with the other REST plug-ins
// (plugins/common/host_link.h). One instance
// per loaded library; called only on the host's GUI thread, one call at a
// time, and not re-entrant.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/broker/broker_plugin.h"
#include "plugins/common/host_link.h"
#include "plugins/common/json_tokenizer.h"

#define MIREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace mirel {

inline constexpr int kReplySize = 153600;
inline constexpr int kMaxCandles = 300;
inline constexpr int kMessageSize = 4096;
inline constexpr double kPriceStep = 0.0001;
inline constexpr double kClockCheckMs = 1000;  // BrokerTime asks the service at most this often
inline constexpr int kGoneTradesKept = 16;

using plugin_common::copyText;
using plugin_common::pluginClock;
using plugin_common::number;

// The host's callbacks and HTTP functions come with the host link.
struct Session : plugin_common::HostLink {
  char baseUrl[256] = {};
  char authHeader[256] = {};
  char accountId[32] = {};        // empty while logged out
  char accountPath[256] = {};     // "v3/accounts/<id>"
  char accountCurrency[16] = {};
  int64_t idSegment = 0;          // last transaction id rounded down to 1e9
  char counterCurrency[16] = {};  // of the last converted asset name
  int keptRequest = 0;            // last GET that returned data
  int historyFailures = 0;
  int stored169 = 0;
  int stored170 = 0;
  bool failureShown = false;      // a failed request was reported; reset by a reply
  bool emptyReply = false;        // the last request was answered, with an empty body
  char lastError[256] = {};       // the service's last error message shown; reset by a good reply
  double serverTime = 0;          // the service's clock in its last reply that told it (OLE date)
  double clockChecked = -1e9;     // monotonic ms of the last price reply or time request
  char timeInstrument[64] = {};   // the last instrument priced: BrokerTime asks its prices
  // Client ids of trades, "tavro-<login>-<process>-<order>", must be new to
  // the account: the service refuses an order whose id another trade holds.
  // The process id keeps two instances that log in within one second apart,
  // and the order count runs on over logins of this process.
  long long loginSeconds = 0;     // Unix seconds of the last login
  long long processId = 0;
  int orders = 0;                 // orders sent by this process
  // Broker trade ids of the account whose close the service refused because
  // the trade no longer exists, newest last in a ring: BrokerTrade reports
  // them closed where the service's answer on them tells nothing.
  long long goneTrades[kGoneTradesKept] = {};
  int goneNext = 0;
};

extern Session session;
extern char reply[kReplySize];
extern plugin_json::JsonReader json;

inline bool loggedIn() { return session.accountId[0] != '\0'; }

// "%s %s" of head and detail to the host's message callback, unless the text
// holds a fragment of the service's transient complaints (rate limit,
// internal server error, unavailable, forwarding, not ready).
void brokerMessage(const char* head, const char* detail);

// GET (data null) or another request (data as http_send takes it) of base
// URL + path + suffix, with the auth header and the request time-out, which
// bounds the host's transfer. The reply in the reply buffer (marked new for
// the JSON reader), or null when none came. A request that could not be
// made, failed or had no answer within the time-out is reported once until a
// request succeeds again. An answer with an empty body is null as well, with
// session.emptyReply set (cleared by every other outcome).
char* restRequest(const char* path, const char* suffix, const char* data);

// The top-level object of a reply (a new one is tokenized), or -1 when the
// reply is not complete JSON. Replies are read by structure: the service
// may write their keys in any order.
int replyObject(char* reply);
// True when the object is the service's error answer; its "errorMessage" is
// shown, but not again while the same message repeats without a good reply
// between. A good reply (false) ends the repeat.
bool errorReply(int object);
// The text at a path below a token ("" when missing); numberAt below.
inline const char* textAt(int token, const char* path) { return json.text(json.find(token, path)); }
// Keeps the service's clock from the "time" of a reply object.
void noteServerTime(int object);

// Base URL of the practice (demo) or live endpoint, and the request
// time-out, from the environment, else the plug-in's settings file (the
// time-out else its default). False, after a message that names the setting,
// when no https URL is given: the plug-in knows no endpoint of its own.
bool readEndpoint(bool demo);

// The broker's instrument name of an asset ("EUR/USD" -> "EUR_USD") in a
// static buffer; sets the counter currency ("USD" without a '/').
const char* instrumentName(const char* asset);
// OLE date of a time text: seconds since 1970, or "YYYY-MM-DDThh:mm:ss"; 0
// when it has fewer than six fields.
double parseTime(const char* text);
// The UTC fields of an OLE date; the fraction of a second is dropped.
void dateFields(double date, int* year, int* month, int* day, int* hour, int* minute, int* second);
// A price for an order text: 4 decimals below 30, 2 below 300, else none.
void formatPrice(char* out, size_t size, double price);
inline double numberAt(int token, const char* path) { return number(textAt(token, path)); }

}  // namespace mirel
