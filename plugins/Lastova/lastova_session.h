// The module state of the Lastova plug-in and its internal routines: the
// keys of the login, the URL and reply buffers that every request is built
// and answered in, the JSON reader over the reply, and the host link shared
// with the other REST plug-ins (plugins/common/host_link.h). One instance per loaded library; called only on the
// host's GUI thread, one call at a time, and not re-entrant. The secret key
// never leaves this module except as the key of a signature.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/broker/broker_plugin.h"
#include "plugins/common/host_link.h"
#include "plugins/common/json_tokenizer.h"
#include "plugins/common/ole_dates.h"

#define LASTOVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace lastova {

inline constexpr int kReplySize = 153600;
inline constexpr int kMessageSize = 4096;
inline constexpr int kHistoryRecords = 500;
// The exchange's time is asked at most this often.
inline constexpr double kServerTimeAskMs = 1000;

// Kinds of requests.
inline constexpr int kUnsignedGet = 0;
inline constexpr int kSignedGet = 1;
inline constexpr int kSignedPost = 2;
inline constexpr int kSignedDelete = 3;

using plugin_common::copyText;
using plugin_common::pluginClock;
using plugin_common::number;

// The host's callbacks and HTTP functions come with the host link.
struct Session : plugin_common::HostLink {
  bool loggedIn = false;
  char apiKey[256] = {};
  char secretKey[256] = {};
  char baseUrl[256] = {};         // https, path ending in "api/"
  char url[1024] = {};            // base URL + path + query of the last request
  int keptRequest = 0;            // last unsigned GET that returned data
  char symbol[64] = {};           // of the last order or of command 132
  double lotAmount = 1;
  int orderKind = 0;              // 1 IOC, 2 GTC, otherwise FOK
  int orderCounter = 0;           // next client order id
  int diagnostics = 0;
  int historyFailures = 0;
  int stored169 = 0;
  int stored170 = 0;
  // The exchange's clock: its last answered time (ms since 1970), the local
  // monotonic ms of that answer and of the last question; 0 = none yet.
  int64_t serverTimeMs = 0;
  double serverAnsweredAt = 0;
  double serverAskedAt = 0;
  bool serverAnswering = false;   // the last question was answered
};

extern Session session;
extern char reply[kReplySize];
extern plugin_json::JsonReader json;

inline bool haveKeys() { return session.apiKey[0] && session.secretKey[0]; }

// "%s %s" of head and detail to the host's message callback.
void brokerMessage(const char* head, const char* detail);

// One request of base URL + path (+ parameters): kUnsignedGet appends the
// parameters unchanged; the signed kinds append the receive window, the time
// stamp, the parameters (beginning with '&') and the signature of that
// query, and send the API-key header. The reply in the reply buffer (marked
// new for the JSON reader), or null when none came within the time-out
// (`Timeout` seconds on the clock, which also bounds the host's transfer).
char* signedRestRequest(const char* path, const char* parameters, int kind);

// Base URL and request time-out from the environment, else the plug-in's
// settings file, else the defaults.
void readEndpoint();

// 64 lowercase hex characters of HMAC-SHA256 of text under key; "" when
// libcrypto can't be loaded.
void signQuery(const char* key, const char* text, char out[65]);
// 64 lowercase hex characters of SHA-256 of length bytes; "" when libcrypto
// can't be loaded.
void sha256Hex(const void* data, size_t length, char out[65]);

// The exchange symbol of an asset name: "A-B" gives "BA", otherwise the name
// with its first '/' removed. In a static 32-byte buffer.
const char* exchangeSymbol(const char* asset);
// The base asset of an asset name (for the balance of a pair).
const char* baseAsset(const char* asset);
// "%.8f" below 1, "%.4f" below 30, "%.2f" below 300, else "%.0f".
void formatNumber(char* out, size_t size, double value);
// OLE date -> milliseconds since 1970 (whole seconds), and back.
int64_t oleToMs(double date);
double msToOle(int64_t ms);

// ---- reading a reply as a tree (after json.jsonValue tokenized it)

// The token index of the value of key in the object at token object (-1:
// the whole reply's top-level object); -1 when missing. Keys are matched
// whole, in any order.
int jsonMember(int object, const char* key);
// The text of a string or primitive token (at most size - 1 characters);
// "" for a missing token or a container.
const char* jsonText(int token, char* out, size_t size);
double jsonNumber(int token);
// The i-th element of the array at token array, or -1.
int jsonElement(int array, int i);

// ---- amounts of the base asset

// The sum of the free amounts of an asset over the account's balances (an
// asset may be listed more than once), or -1 when the exchange gave no
// balances (no answer, a refusal).
double freeBalance(const char* asset);

// The exchange's quantity step and smallest quantity of a symbol (its
// "LOT_SIZE" rule), asked once per symbol and kept; false when the exchange
// did not tell them (step and minimum then 0).
bool symbolLotRule(const char* symbol, double* step, double* minimum);
// A quantity on the step's grid: rounded to the nearest step, or down to it
// when down is set. A step of 0 leaves 8 decimals.
double onStep(double quantity, double step, bool down);
// The whole lots of a quantity of the base asset under the current lot
// amount, rounded to the step so that a lot amount read as a float
// (0.0010000000475) still makes 0.003 three lots; never more lots than the
// quantity holds.
int lotsOfQuantity(double quantity, double step);
// A quantity as the exchange reads it: the number format, with at least as
// many decimals as the step has.
void formatQuantity(char* out, size_t size, double quantity, double step);

}  // namespace lastova
