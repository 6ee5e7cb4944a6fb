// The broker plug-in interface: what a plug-in library in "Plugin/" exports
// and what the host hands it. Both sides include this header and nothing else
// of the program: the host (engine/broker/) binds the exports by these names
// and types, the plug-ins (plugins/) implement them with C linkage.
//
// 32-bit cdecl throughout: arguments on the stack, removed by the caller;
// doubles are IEEE 754, dates are OLE dates (days since 1899-12-30) in UTC.
// Texts are NUL-terminated 8-bit strings. Nothing a plug-in allocates crosses
// the interface, and a plug-in keeps its state in its own module: the host
// loads a separate instance of the library for every account slot.
//
// A plug-in's calls arrive on the host's GUI thread, one at a time. The host
// never unloads a plug-in while one of its calls runs; a plug-in that starts
// threads of its own ends them when it is logged out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/assets/bar_record.h"  // BarRecord, the record of BrokerHistory2

namespace broker {

static_assert(sizeof(void*) == 4, "the plug-in interface is a 32-bit interface: build with -m32");

// The lowest interface version that BrokerOpen may answer; a plug-in that
// answers less is refused and unloaded.
inline constexpr int kPluginVersion = 2;
// Size of the name buffer handed to BrokerOpen.
inline constexpr int kPluginNameSize = 40;
// Size of the accounts buffer of the main login.
inline constexpr int kLoginAccountsSize = 1024;
// Size of the order identifier text of BrokerCommand 154 and 155.
inline constexpr int kOrderIdTextSize = 256;

// One tick of the older history call BrokerHistory: the time of the tick, then
// four prices. The host asks for at most kMaxHistoryTicks at a time.
#pragma pack(push, 4)
struct BrokerHistoryTick {
  double time;  // 0   OLE date, UTC
  float open;   // 8
  float close;  // 12
  float high;   // 16
  float low;    // 20
};
#pragma pack(pop)
static_assert(offsetof(BrokerHistoryTick, time) == 0, "time");
static_assert(offsetof(BrokerHistoryTick, open) == 8, "open");
static_assert(offsetof(BrokerHistoryTick, close) == 12, "close");
static_assert(offsetof(BrokerHistoryTick, high) == 16, "high");
static_assert(offsetof(BrokerHistoryTick, low) == 20, "low");
static_assert(sizeof(BrokerHistoryTick) == 24, "BrokerHistoryTick is 24 bytes");
inline constexpr int kMaxHistoryTicks = 300;

static_assert(sizeof(engine::BarRecord) == 32, "BarRecord is 32 bytes");

// ---- callbacks that the host hands to BrokerOpen
// Message: "!text" goes to the alert box, "#text" to the diagnostics only,
// anything else to the message list. Returns 1 (0 for a null or empty text).
using MessageCallback = int (*)(const char* text);
// Progress: called while the plug-in waits. A value of 99999 or more is
// handed to the script's `callback` function. Returns 0 when the plug-in
// should give up waiting.
using ProgressCallback = int (*)(int progress);

// ---- the HTTP functions that the host hands to BrokerHTTP, in this order
using HttpSend = int (*)(const char* url, const char* data, const char* header);
using HttpStatus = int (*)(int id);
using HttpResult = int (*)(int id, char* buffer, int size);
using HttpFree = int (*)(int id);

// ---- the exports, by name
// The interface version (2 or more); writes the plug-in's display name.
using BrokerOpenFunction = int (*)(char* name, MessageCallback message, ProgressCallback progress);
using BrokerHttpFunction = void (*)(HttpSend send, HttpStatus status, HttpResult result, HttpFree free);
// 0 failed, else logged in; a null user logs out. accounts: the main login's
// 1024-byte buffer holding the account identifier, another connection's
// identifier text, null for a silent re-login.
using BrokerLoginFunction = int (*)(const char* user, const char* password, const char* type,
                                    char* accounts);
// 0 not connected, 1 connected with the market closed, 2 or more open. *time
// in: the host's UTC estimate; out: the server's UTC time.
using BrokerTimeFunction = int (*)(double* time);
// 1 valid, 0 unavailable; every output may be null. Called with only the
// symbol, it subscribes the asset.
using BrokerAssetFunction = int (*)(const char* symbol, double* price, double* spread,
                                    double* volume, double* pip, double* pipCost,
                                    double* lotAmount, double* marginCost, double* rollLong,
                                    double* rollShort);
// 1 valid, 0 failed; account null: the default account.
using BrokerAccountFunction = int (*)(const char* account, double* balance, double* tradeValue,
                                      double* marginValue);
// The trade identifier; 0 rejected; 1 no new trade (an opposite position was
// closed); -1 accepted without identifier (BrokerCommand 154 gives its text);
// -2 no confirmation. amount in broker units, negative to sell short.
using BrokerBuy2Function = int (*)(const char* symbol, int amount, double stopDistance,
                                   double limit, double* price, int* fill);
using BrokerBuyFunction = int (*)(const char* symbol, int amount, double stopDistance,
                                  double* price);
// The open units of the trade; negative when closed; 0 unknown.
using BrokerTradeFunction = int (*)(int id, double* open, double* close, double* cost,
                                    double* profit);
// Nonzero when the stop (a price level) was accepted.
using BrokerStopFunction = int (*)(int id, double stop);
// The identifier of the closed trade or of its remainder; 0 failed.
using BrokerSellFunction = int (*)(int id, int amount);
// The number of bars written, newest or oldest first.
using BrokerHistory2Function = int (*)(const char* symbol, double start, double end,
                                       int barMinutes, int count, engine::BarRecord* bars);
using BrokerHistoryFunction = int (*)(const char* symbol, double start, double end,
                                      int barMinutes, int count, BrokerHistoryTick* ticks);
using BrokerCommandFunction = double (*)(int code, intptr_t argument);

// ---- BrokerCommand codes that the host sends
inline constexpr int kCommandHistoryBars = 43;     // 0: most bars per history request
inline constexpr int kCommandMaxRequests = 45;     // 1: most requests per second
inline constexpr int kCommandLockNeeded = 46;      // 1: >0 lock, <0 no lock, 0 leave it
inline constexpr int kCommandPosition = 53;        // pointer: position of an asset
inline constexpr int kCommandOrderBook = 62;       // pointer: order book
inline constexpr int kCommandOptions = 64;         // pointer: option chain
inline constexpr int kCommandFutures = 65;         // pointer: future chain
inline constexpr int kCommandFutureOptions = 66;   // pointer: future-option chain
inline constexpr int kCommandUnderlying = 67;      // pointer: underlying price
inline constexpr int kCommandPatch = 128;          // handled by the host: BrokerPatch bits
inline constexpr int kCommandSymbol = 132;         // symbol text of the next trade call
inline constexpr int kCommandMultiplier = 133;     // pointer: contract multiplier
inline constexpr int kCommandLimit = 135;          // pointer to double: limit of the next order
inline constexpr int kCommandComboLegs = 137;      // combo legs of the next order
inline constexpr int kCommandLotAmount = 139;      // pointer to double: lot amount below 1
inline constexpr int kCommandOrderIdOut = 154;     // 256-byte text out: the order's identifier
inline constexpr int kCommandOrderIdIn = 155;      // text in: identifier of the next call's trade
inline constexpr int kCommandOrderKind = 157;      // 2 good-till-cancelled, 0 normal
inline constexpr int kCommandWindow = 172;         // the main window's handle, after login
inline constexpr int kCommandMaxBars = 173;        // handled by the host: most bars per request
inline constexpr int kCommandExercise = 300;       // exercise an option (lots)
inline constexpr int kCommandCancel = 301;         // cancel the unfilled rest of an order

inline constexpr int kOrderKindNormal = 0;
inline constexpr int kOrderKindGtc = 2;

}  // namespace broker
