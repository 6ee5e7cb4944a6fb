// The module state of the Lastova plug-in and its internal routines: the
// keys of the login, the URL and reply buffers that every request is built
// and answered in, the JSON reader over the reply, the host's callbacks and
// HTTP functions. One instance per loaded library; called only on the
// host's GUI thread, one call at a time, and not re-entrant. The secret key
// never leaves this module except as the key of a signature.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/broker/broker_plugin.h"
#include "plugins/common/json_tokenizer.h"

#define LASTOVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace lastova {

inline constexpr int kReplySize = 153600;
inline constexpr int kMessageSize = 4096;
inline constexpr int kHistoryRecords = 500;

// Kinds of requests.
inline constexpr int kUnsignedGet = 0;
inline constexpr int kSignedGet = 1;
inline constexpr int kSignedPost = 2;
inline constexpr int kSignedDelete = 3;

struct Session {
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
  broker::MessageCallback message = nullptr;
  broker::ProgressCallback progress = nullptr;
  broker::HttpSend httpSend = nullptr;
  broker::HttpStatus httpStatus = nullptr;
  broker::HttpResult httpResult = nullptr;
  broker::HttpFree httpFree = nullptr;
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
// new for the JSON reader), or null when none came.
char* signedRestRequest(const char* path, const char* parameters, int kind);

// Base URL and request time-out from the environment, else the plug-in's
// settings file, else the defaults.
void readEndpoint();

// 64 lowercase hex characters of HMAC-SHA256 of text under key.
void signQuery(const char* key, const char* text, char out[65]);
// 64 lowercase hex characters of SHA-256 of length bytes.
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
// The Unix time now, in seconds.
int64_t unixSeconds();

void copyText(char* target, size_t size, const char* source);
double number(const char* text);

}  // namespace lastova
