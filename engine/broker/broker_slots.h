// The broker host's own state, shared by its files and nothing else: the four
// connection slots with their bound plug-in exports, the broker lock and the request limiter, and the guarded call into a plug-in.
// broker_slots.cpp is the only place that loads and frees plug-in libraries.
// GUI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/broker/broker_plugin.h"

namespace engine {

struct AssetRecord;

inline constexpr int kBrokerSlots = 4;
// Time-out of the system-wide broker lock.
inline constexpr int kBrokerLockTimeoutMs = 180000;

struct BrokerSlot {
  int loggedIn = 0;        // result of the last BrokerLogin; 0 = not logged in
  void* module = nullptr;  // the loaded plug-in, or none
  char name[40] = {};      // the account that owns the slot; empty = free
  std::string file;        // the plug-in file the module was loaded from
  broker::BrokerOpenFunction BrokerOpen = nullptr;
  broker::BrokerTimeFunction BrokerTime = nullptr;
  broker::BrokerAssetFunction BrokerAsset = nullptr;
  broker::BrokerAccountFunction BrokerAccount = nullptr;
  broker::BrokerBuyFunction BrokerBuy = nullptr;
  broker::BrokerBuy2Function BrokerBuy2 = nullptr;
  broker::BrokerTradeFunction BrokerTrade = nullptr;
  broker::BrokerStopFunction BrokerStop = nullptr;
  broker::BrokerSellFunction BrokerSell = nullptr;
  broker::BrokerLoginFunction BrokerLogin = nullptr;
  broker::BrokerHistoryFunction BrokerHistory = nullptr;
  broker::BrokerHistory2Function BrokerHistory2 = nullptr;
  broker::BrokerCommandFunction BrokerCommand = nullptr;
  broker::BrokerHttpFunction BrokerHTTP = nullptr;
};

// A slot by its index (0 the main connection); connectBroker tells each call
// which one it goes to, and the calls take it as their argument.
BrokerSlot& brokerSlot(int index);

// The plug-in folder: the program folder's "Plugin/" (tests may point it
// elsewhere; empty restores the default).
std::string pluginFolder();
void setPluginFolder(const std::string& folder);
// The file of a plug-in name in the plug-in folder: a name without '.' gets
// the library extension; ".dll" is the library extension of the platform.
std::string pluginPath(const std::string& name);
// The file name alone ("Mirel.so" for "Mirel" or "Mirel.dll").
std::string pluginFileName(const std::string& name);

// Binds a slot: loads the named plug-in (unless a loaded module is given),
// checks its version with BrokerOpen, binds its exports and hands it the HTTP
// functions. A file that another slot has loaded already is loaded as a
// private instance. 1 on success; 0 after "Error: Can't open" or "Error:
// Wrong version" (mode 0x805).
int bindBrokerPlugin(int slot, void* module, const char* file);
// Prints nothing; logs a logged-in plug-in out (slot 0: the window's
// logged-in flag is cleared), frees the slot's module (after the running
// plug-in call, if one runs) and clears the slot.
void freeSlot(int slot);
// Frees every slot (end of the program, tests).
void freeAllSlots();

// Slots of the engine's profiling clock (engine/core/timer.h) that sum the
// time spent in BrokerTime, BrokerAccount and BrokerTrade.
inline constexpr int kProfileBrokerTime = 6;
inline constexpr int kProfileBrokerAccount = 7;
inline constexpr int kProfileBrokerTrade = 8;

// The broker lock and the request limiter.
void lockBrokerApi();
void unlockBrokerApi();
void throttleBrokerRequests();
// The nesting count of the broker lock (0 when not held).
int brokerLockDepth();

// Calls fn inside the crash guard with the plug-in call depth raised; false
// when the plug-in crashed. Libraries whose slot was freed meanwhile are
// closed once no plug-in call runs.
bool pluginCall(void (*fn)(void*), void* context);
template <class F>
bool pluginCall(F&& fn) {
  using Fn = std::remove_reference_t<F>;
  return pluginCall([](void* p) { (*static_cast<Fn*>(p))(); }, &fn);
}

// Diagnostics on ("-diag", or OptionFlags 0x8).
bool brokerDiagnostics();
// Milliseconds of a monotonic clock, with fractions.
double brokerClockMs();
// Waits ms milliseconds, pumping window messages (the request limiter, the
// wait for a held lock, the pauses of the login).
void brokerWaitMs(int ms);
// The clock and the wait of the host. The default reads the performance
// counter and sleeps; a test installs its own pair, so that the request
// limiter and the lock wait can be checked without real time passing. Null
// restores the default.
struct BrokerClock {
  double (*now)();      // milliseconds
  void (*wait)(int ms);
};
void setBrokerClock(const BrokerClock* clock);
// Pumps window messages once.
void pumpBrokerMessages();

// Host-side state of the login sequence and the wrappers.
struct BrokerSession {
  void* mainModule = nullptr;    // the module of the main connection
  std::string mainFile;          // the file it was loaded from
  bool silentLogin = false;      // set during a re-login; plug-in messages are dropped
  int reloginAttempts = 0;
  double lastFailedLogin = -1e9; // ms of brokerClockMs
  int assetReports = 0;          // first-call reports since the login
  int historyReports = 0;
  bool assetSimulationReported = false;
  bool historySimulationReported = false;
  double requestWindowStart = -1e9;  // request limiter, ms of brokerClockMs
  int requestCount = 0;
  AssetRecord* historyAsset = nullptr;  // the asset of the last connectHistory
  broker::HttpSend httpSend = nullptr;
  broker::HttpStatus httpStatus = nullptr;
  broker::HttpResult httpResult = nullptr;
  broker::HttpFree httpFree = nullptr;
};
BrokerSession& brokerSession();

}  // namespace engine
