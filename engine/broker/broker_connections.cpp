// Broker connections: the choice of a connection slot for every call, the
// login sequence of the main connection, the wrappers of the exports that are
// not orders (BrokerLogin, BrokerTime, BrokerAsset, BrokerAccount,
// BrokerCommand, BrokerHistory2/BrokerHistory) with their simulated values
// and diagnostics, and the host's calls for the script functions `login`,
// `brokerAsset` and `brokerAccount`. Every call names the slot it goes to.
// GUI thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/history_download.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/plugin_host.h"
#include "engine/core/dates.h"
#include "engine/core/engine_clock.h"
#include "engine/core/timer.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_status_file.h"

namespace engine {

namespace {

constexpr int kMessage = kPrintWindow | kPrintLog;                      // 5
constexpr int kStopMessage = kPrintWindow | kPrintLog | kPrintStopAlways;  // 0x805
constexpr int kFaultMessage = kPrintWindow | kPrintLog | kPrintAlert;     // 0x105
constexpr const char* kNoData = ": No Data!";
// After a failed plain login, further plain logins are refused for this long without calling the
// plug-in; a relogin doesn't wait for it.
constexpr double kLoginRetryMs = 10000;

BrokerDisplay& display() { return windowPort().brokerDisplay(); }

// An account argument can carry a small number in place of a text pointer. Values below 99999
// count as numbers, and so does null, so this test has to come before anything reads the text.
bool accountIsNumber(const char* account) { return reinterpret_cast<uintptr_t>(account) < 99999; }

// Copies a text into a fixed buffer.
template <size_t N>
void copyText(char (&to)[N], const std::string& from) {
  std::snprintf(to, N, "%s", from.c_str());
}

// Step 1 of connectBroker: the account is one of the asset's three whose
// symbol of the same purpose is empty.
bool purposeWithoutSymbol(const AssetRecord* a, const char* account) {
  // Addresses are compared, not texts: the rule applies only when the caller passes the asset's
  // own account field. A copy with the same characters doesn't match.
  return (account == a->OrderAccount && !a->OrderSymbol[0]) ||
         (account == a->PriceAccount && !a->PriceSymbol[0]) ||
         (account == a->HistoryAccount && !a->HistorySymbol[0]);
}

// The login of a further connection in its slot, with its account entry.
bool loginAccountSlot(int index, const BrokerAccount& entry) {
  BrokerSlot& s = brokerSlot(index);
  printMessage(kMessage, "\nLogin %s", entry.name.c_str());
  // The plug-in gets a writable, zero-filled buffer that holds the account identifier going in.
  // Whatever it writes there is dropped when this function returns.
  char accounts[broker::kLoginAccountsSize] = {};
  copyText(accounts, entry.accountId);
  s.loggedIn = callBrokerLogin(index, entry.user.c_str(), entry.password.c_str(), entry.real ? "Real" : "Demo",
                               accounts);
  if (s.loggedIn) return true;
  printMessage(kStopMessage, "\nError: Can't log in to %s!", entry.name.c_str());
  return false;
}

// BrokerAsset on a slot, with the simulation for a plug-in without it.
int assetOnSlot(int slot, const char* symbol, double* price, double* spread, double* volume, double* pip,
                double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
                double* rollShort) {
  BrokerSession& session = brokerSession();
  const auto call = brokerSlot(slot).BrokerAsset;
  if (!call) {
    // Null outputs are skipped, so a caller may ask for only some of the values, as mainAsset
    // does.
    auto put = [](double* p, double v) {
      if (p) *p = v;
    };
    // The volume isn't simulated and keeps what the caller had in it.
    put(price, 1.23), put(spread, 0.000123), put(pip, 0.0001), put(pipCost, 0.1);
    put(lotAmount, 1000), put(marginCost, 10), put(rollLong, 0.2), put(rollShort, -0.3);
    // Printed once per session; the next successful plain login of the main connection clears the
    // flag.
    if (verbosityLevel() > 2 && !session.assetSimulationReported) {
      session.assetSimulationReported = true;
      printMessage(kMessage, "\n!%s simulated", symbol ? symbol : "");
    }
    // -1 tells the caller that the values are simulated and didn't come from a plug-in.
    return -1;
  }
  const double start = brokerClockMs();
  int result = 0;
  // A failed call only prints its message and goes on, so the lock is released on that path too.
  lockBrokerApi();
  if (!pluginCall([&] {
        result = call(symbol, price, spread, volume, pip, pipCost, lotAmount, marginCost, rollLong,
                      rollShort);
      }))
    printMessage(kFaultMessage, "\nBrokerAsset %s%s", symbol ? symbol : "", kNoData);
  unlockBrokerApi();
  // A negative spread from the plug-in is raised to 0 before it is reported or returned.
  if (spread && *spread < 0) *spread = 0;
  // Only the first two answers after a login are printed, and only when both price and spread were
  // asked for, because both are dereferenced here.
  if (verbosityLevel() >= 4 && session.assetReports < 2 && price && spread) {
    session.assetReports += 1;
    printMessage(kMessage, "\n!%s: %.5f %.5f %i", symbol ? symbol : "", *price, *spread, result);
  }
  writeDiagnostics(": %i %.3f ms", result, brokerClockMs() - start);
  return result;
}

// BrokerAccount on a slot; simulated from the run's figures without it.
int accountOnSlot(int slot, const char* account, double* balance, double* tradeValue, double* margin) {
  const auto call = brokerSlot(slot).BrokerAccount;
  if (!call) {
    // The sign of Capital is ignored: with Capital -1000, gross win 300 and gross loss 100 the
    // balance is 1200.
    if (balance) *balance = std::fabs(g->Capital) + g->Stats.GrossWin - g->Stats.GrossLoss;
    if (tradeValue) *tradeValue = g->WinValue - g->LossValue;
    if (margin) *margin = g->MarginSum;
    return -1;
  }
  const double start = brokerClockMs();
  int result = 0;
  lockBrokerApi();
  // Profiling starts once the lock is held, so it leaves out the wait for the lock; the
  // milliseconds in the diagnostics include it.
  profileStart(kProfileBrokerAccount);
  if (!pluginCall([&] { result = call(account, balance, tradeValue, margin); }))
    printMessage(kFaultMessage, "\nBrokerAccount%s", kNoData);
  profileStop(kProfileBrokerAccount);
  unlockBrokerApi();
  writeDiagnostics(" %i %.3f ms", result, brokerClockMs() - start);
  return result;
}

// The simulated history of a plug-in without history calls: count bars from
// end back toward start in equal steps, every price 0.
int simulatedHistory(double start, double end, int count, BarRecord* bars) {
  for (int i = 0; i < count; ++i) {
    bars[i] = BarRecord{};
    // Bar 0 is the newest and start itself is never reached: from 10 to 20 with 5 bars the times
    // are 20, 18, 16, 14 and 12. The caller has already ruled out a count of 0.
    bars[i].time = end - i * (end - start) / count;
  }
  return count;
}

std::string shortTime(double date) { return calendarText("%m-%d %H:%M:%S", date); }

// The older history call: ticks into a host buffer, converted to bars.
int tickHistory(broker::BrokerHistoryFunction call, const char* symbol, double start, double end,
                int minutes, int count, BarRecord* bars) {
  BrokerSession& session = brokerSession();
  broker::BrokerHistoryTick ticks[broker::kMaxHistoryTicks] = {};
  // The plug-in is never asked for more ticks than the buffer holds, so a larger request comes
  // back with fewer bars.
  count = std::min(count, broker::kMaxHistoryTicks);
  // Decided once before the call, so that the request line and the result line are printed
  // together or not at all. The counter rises only after the result, which limits the report to
  // the first request after a login.
  const bool report = verbosityLevel() > 2 && session.historyReports == 0;
  if (report)
    printMessage(kMessage, "\n!%s %s to %s", symbol, shortTime(start).c_str(), shortTime(end).c_str());
  int n = 0;
  lockBrokerApi();
  if (!pluginCall([&] { n = call(symbol, start, end, minutes, count, ticks); })) {
    printMessage(kFaultMessage, "\nBrokerHistory %s%s", symbol, kNoData);
    n = 0;
  }
  unlockBrokerApi();
  // A negative answer becomes 0, and one above count is cut to count, so the loop stays within
  // both arrays.
  n = std::clamp(n, 0, count);
  for (int i = 0; i < n; ++i) {
    // The bar is reset first, so fields that aren't copied from the tick hold their defaults and
    // not old buffer content.
    bars[i] = BarRecord{};
    bars[i].time = ticks[i].time;
    bars[i].open = ticks[i].open;
    bars[i].close = ticks[i].close;
    bars[i].high = ticks[i].high;
    bars[i].low = ticks[i].low;
  }
  if (report) {
    session.historyReports += 1;
    // The report reads the bars as newest first: the last one gives the start of the range and bar
    // 0 its end.
    if (n > 0)
      printMessage(kMessage, "\n!=> %s to %s, %i ticks", shortTime(bars[n - 1].time).c_str(),
                   shortTime(bars[0].time).c_str(), n);
    else
      printMessage(kMessage, " failed");
  }
  return n;
}

}  // namespace

// ---- the connection of a call

int connectBroker(AssetRecord* a, const char* account) {
  if (a && account && purposeWithoutSymbol(a, account)) return kNoBrokerConnection;
  // Every request that gets past the symbol check is throttled here, also one that ends up on the
  // main connection.
  throttleBrokerRequests();
  // Null, a number, an empty text and the name of a history source all mean the main connection,
  // slot 0. The order matters: the number test keeps the other two from reading through an invalid
  // pointer.
  if (accountIsNumber(account) || !*account || historySourceCode(account) >= 0) return 0;
  int found = -1, free = -1;
  // Slot 0 is searched too, so the main account's own name leads back to the main connection. The
  // first unnamed slot is remembered in case no name matches.
  for (int i = 0; i < kBrokerSlots && found < 0; ++i) {
    const char* name = brokerSlot(i).name;
    // Compared only up to the length a slot can store: copyText cuts longer names, and a cut name
    // must still find its slot.
    if (name[0] && std::strncmp(name, account, sizeof brokerSlot(i).name - 1) == 0)
      found = i;
    else if (!name[0] && free < 0)
      free = i;
  }
  if (found < 0 && free < 0) {
    printMessage(kStopMessage, "\nError: Too many broker connections!");
    return kNoBrokerConnection;
  }
  const int index = found >= 0 ? found : free;
  BrokerAccount entry;
  // Looked up for a known slot as well, since its login may still be due and needs the entry's
  // user and password.
  const bool listed = windowPort().accountEntry(account, &entry);
  if (found < 0) {
    if (!listed) {
      printMessage(kStopMessage, "\nError: No Accounts.csv entry for %s!", account);
      return kNoBrokerConnection;
    }
    if (!bindBrokerPlugin(index, nullptr, entry.plugin.c_str())) {
      printMessage(kStopMessage, "\nError: Can't open %s!", pluginFileName(entry.plugin).c_str());
      return kNoBrokerConnection;
    }
    // The slot gets its name only after the plug-in was opened, so a failed open leaves it free
    // for the next try.
    copyText(brokerSlot(index).name, account);
  }
  // After a failed login the slot keeps its plug-in and name. The next call for the account finds
  // it again and only repeats the login.
  if (!brokerSlot(index).loggedIn) {
    if (!listed) {
      printMessage(kStopMessage, "\nError: No Accounts.csv entry for %s!", account);
      return kNoBrokerConnection;
    }
    if (!loginAccountSlot(index, entry)) return kNoBrokerConnection;
  }
  return index;
}

// ---- the login sequence

void brokerLoginSequence(int mode) {
  WindowPort& w = windowPort();
  BrokerDisplay& d = display();
  BrokerSession& session = brokerSession();
  const BrokerAccount choice = w.loginChoice();
  std::string file = w.pluginFile(w.brokerName());
  // A plug-in named by the chosen account takes precedence over the one found for the broker name.
  if (!choice.plugin.empty()) file = choice.plugin;
  const std::string path = pluginPath(file);
  // The main plug-in is exchanged only while logged out, and then only when the file changed, a
  // reload was asked for or none is loaded.
  if (!d.loggedIn && (path != session.mainFile || mode == kBrokerReloadLogout || !brokerSlot(0).module)) {
    if (!bindBrokerPlugin(0, nullptr, file.c_str())) return;
    copyText(brokerSlot(0).name, choice.name);
    session.mainModule = brokerSlot(0).module;
    session.mainFile = path;
  }
  writeDiagnostics("\nLogin %s %i->%i", file.c_str(), d.loggedIn ? 1 : 0, mode);
  // Any other mode skips this block and runs the logout below.
  if (mode == kBrokerLogin || mode == kBrokerRelogin) {
    const double now = brokerClockMs();
    if (mode == kBrokerRelogin) {
      // A dot appears on attempts 0, 8, 16 and so on, so that long series of relogins don't flood
      // the window. Only a successful plain login restarts the count.
      if (session.reloginAttempts % 8 == 0) printMessage(kMessage, ".");
      session.reloginAttempts += 1;
      session.silentLogin = true;
    } else {
      // With a failure noted at 50000 ms, plain logins are refused until 60000 ms.
      if (now - session.lastFailedLogin < kLoginRetryMs) {
        d.loggedIn = false;
        return;
      }
      printMessage(kMessage, "\nLogin %i %s..", 0, w.brokerName().c_str());
    }
    char accounts[broker::kLoginAccountsSize] = {};
    copyText(accounts, choice.accountId);
    // Only a plain login passes the account buffer; a relogin passes null.
    const int result = callBrokerLogin(0, choice.user.c_str(), choice.password.c_str(),
                                       choice.real ? "Real" : "Demo",
                                       mode == kBrokerLogin ? accounts : nullptr);
    brokerSlot(0).loggedIn = result;
    d.loggedIn = d.connected = result != 0;
    session.silentLogin = false;
    if (mode == kBrokerLogin && !result) {
      // This is the time from before the login call, so the wait counts from the start of the
      // attempt, not from its end.
      session.lastFailedLogin = now;
      printMessage(kMessage, "\nCan't connect!");
    } else if (mode == kBrokerLogin) {
      // The time ends the login's own line, before the polls below can print.
      printMessage(kMessage, " at UTC %s", calendarText("%m-%d %H:%M", engineClock().utcNow()).c_str());
      // Far enough in the past that the next plain login passes the retry check at once.
      session.lastFailedLogin = -1e9;
      session.reloginAttempts = 0;
      // Clearing the report counters lets each new session print its first answers and simulation
      // notes again.
      session.assetReports = session.historyReports = 0;
      session.assetSimulationReported = session.historySimulationReported = false;
      int open = 0;
      // Four time requests with 100 ms between them, 300 ms of waiting in all; only the last
      // answer decides whether the market counts as open.
      for (int i = 0; i < 4; ++i) {
        if (i > 0) brokerWaitMs(100);
        double serverTime = 0;
        open = callBrokerTime(&serverTime);
      }
      d.marketOpen = open > 1;
      d.serverTime = 0;
      // An answer of 0, which is also what a plug-in without BrokerCommand gives, keeps the
      // present setting; the history size below likewise needs at least 1.
      if (const double max = brokerCommandRaw(0, broker::kCommandMaxRequests, 1); max != 0) g->MaxRequests = max;
      if (const double bars = brokerCommandRaw(0, broker::kCommandHistoryBars, 0); bars >= 1)
        g->HistoryRequestSize = static_cast<int32_t>(bars);
      // Three outcomes: a positive answer clears kModeNoLock, a negative one sets it, and 0 leaves
      // the flag as it was.
      const double lock = brokerCommandRaw(0, broker::kCommandLockNeeded, 1);
      if (lock > 0) g->ModeFlags &= ~kModeNoLock;
      if (lock < 0) g->ModeFlags |= kModeNoLock;
      brokerCommandRaw(0, broker::kCommandWindow, reinterpret_cast<intptr_t>(g->WindowHandle));
      runParts().playSound("login.wav");
    }
    pumpBrokerMessages();
    return;
  }
  if (d.loggedIn) {
    printMessage(kMessage, "\nLogout..");
    // A null user makes this call a logout.
    callBrokerLogin(0, nullptr, nullptr, nullptr, nullptr);
    printMessage(kMessage, " ok");
    runParts().playSound("logout.wav");
  }
  pumpBrokerMessages();
  d.loggedIn = d.connected = false;
  // The slot's flag is cleared along with the display's, because connectBroker looks at the slot
  // to decide whether a login is due.
  brokerSlot(0).loggedIn = 0;
}

// ---- wrappers

int callBrokerLogin(int slot, const char* user, const char* password, const char* type, char* accounts) {
  writeDiagnostics(user ? "\nBrokerLogin" : "\nBrokerLogout");
  const auto call = brokerSlot(slot).BrokerLogin;
  if (!call) return 0;
  if (password) addSecretText(password);
  const double start = brokerClockMs();
  int result = 0;
  lockBrokerApi();
  if (!pluginCall([&] { result = call(user, password, type, accounts); }))
    printMessage(kFaultMessage, "\nBrokerLogin%s", kNoData);
  unlockBrokerApi();
  writeDiagnostics(": %i %.3f ms", result, brokerClockMs() - start);
  return result;
}

int callBrokerTime(double* time) {
  writeDiagnostics("\nBrokerTime");
  // A null account always resolves to slot 0, so the time comes from the main connection; going
  // through connectBroker keeps the request throttled.
  const BrokerSlot& s = brokerSlot(connectBroker(nullptr, nullptr));
  if (!s.module) return 0;
  const double now = engineClock().utcNow();
  // Without a BrokerTime export the answer is the computer's own UTC time with the result 2, which
  // the login sequence reads as an open market.
  double answer = now;
  int result = 2;
  if (const auto call = s.BrokerTime) {
    result = 0;
    lockBrokerApi();
    profileStart(kProfileBrokerTime);
    if (!pluginCall([&] { result = call(&answer); })) printMessage(kFaultMessage, "\nBrokerTime%s", kNoData);
    profileStop(kProfileBrokerTime);
    unlockBrokerApi();
  }
  // The X marks an answer equal to the local clock: either the plug-in has no time call or it left
  // the value untouched.
  writeDiagnostics(": %s  %s%s", calendarText("%Y-%m-%d", answer).c_str(),
                   calendarText("%H:%M:%S", answer).c_str(), answer == now ? " X" : "");
  // Bit 8 of BrokerPatch replaces the broker's time by the local clock, without NowOffset.
  if (time) *time = (g->BrokerPatch & 8) ? now : answer + g->NowOffset;
  return result;
}

int callBrokerAsset(AssetRecord* a, const char* symbol, double* price, double* spread, double* volume,
                    double* pip, double* pipCost, double* lotAmount, double* marginCost,
                    double* rollLong, double* rollShort) {
  writeDiagnostics("\nBrokerAsset");
  const int slot = connectBroker(a, a ? a->PriceAccount : nullptr);
  // The slot number is tested first because kNoBrokerConnection isn't a valid index.
  if (slot == kNoBrokerConnection || !brokerSlot(slot).module) return 0;
  // A symbol given by the caller wins. Without a symbol and an asset, null goes on to the plug-in
  // call.
  if (!symbol && a) symbol = a->PriceSymbol;
  return assetOnSlot(slot, symbol, price, spread, volume, pip, pipCost, lotAmount, marginCost, rollLong,
                     rollShort);
}

namespace {

// The account text of BrokerAccount is the plug-in's (an account identifier,
// or a currency for an exchange); it selects a further connection only when
// it names another entry of the account list. The run's own account, by its
// identifier as the account state asks for it, is the main connection.
bool namesFurtherAccount(const char* account) {
  if (accountIsNumber(account) || !*account) return false;
  // The main connection's own name is ruled out before the list is searched, since it may be
  // listed there too.
  if (std::strncmp(account, brokerSlot(0).name, sizeof brokerSlot(0).name - 1) == 0) return false;
  BrokerAccount entry;
  return windowPort().accountEntry(account, &entry);
}

}  // namespace

int callBrokerAccount(const char* account, double* balance, double* tradeValue, double* margin) {
  writeDiagnostics("\nBrokerAccount: ");
  // The account only selects the slot here; its text goes to the plug-in unchanged either way.
  const int slot = connectBroker(nullptr, namesFurtherAccount(account) ? account : nullptr);
  if (slot == kNoBrokerConnection || !brokerSlot(slot).module) return 0;
  return accountOnSlot(slot, account, balance, tradeValue, margin);
}

double brokerCommandRaw(int slot, int code, intptr_t argument) {
  const auto call = brokerSlot(slot).BrokerCommand;
  // An unsupported command thus looks the same as one answered with 0. callBrokerCommand relies on
  // this and doesn't check for a loaded module itself.
  if (!call) return 0;
  double result = 0;
  lockBrokerApi();
  if (!pluginCall([&] { result = call(code, argument); })) {
    printMessage(kFaultMessage, "\nBrokerCommand %i %i", code, static_cast<int>(argument));
    result = 0;
  }
  unlockBrokerApi();
  return result;
}

double callBrokerCommand(AssetRecord* a, int code, intptr_t argument) {
  const int slot = connectBroker(a, a ? a->OrderAccount : nullptr);
  if (slot == kNoBrokerConnection) return 0;
  return brokerCommandRaw(slot, code, argument);
}

int callBrokerHistory(AssetRecord* a, double start, double end, int minutes, int count, BarRecord* bars) {
  BrokerSession& session = brokerSession();
  const char* symbol = a ? a->HistorySymbol : "";
  writeDiagnostics("\nBrokerHistory %s: ", symbol);
  if (count <= 0 || !bars) return 0;
  const int slot = connectBroker(a, a ? a->HistoryAccount : nullptr);
  if (slot == kNoBrokerConnection) return 0;
  const BrokerSlot& s = brokerSlot(slot);
  if (!s.module) return 0;
  const double begin = brokerClockMs();
  int n = 0;
  // BrokerHistory2 is preferred as it fills the caller's bars directly. The older call goes
  // through a tick buffer, and with neither export the history is simulated.
  if (const auto call = s.BrokerHistory2) {
    lockBrokerApi();
    if (!pluginCall([&] { n = call(symbol, start, end, minutes, count, bars); })) {
      printMessage(kFaultMessage, "\nBrokerHistory2 %s%s", symbol, kNoData);
      n = 0;
    }
    unlockBrokerApi();
    // The count from the plug-in is kept within 0 and the size of the caller's buffer.
    n = std::clamp(n, 0, count);
  } else if (const auto ticks = s.BrokerHistory) {
    n = tickHistory(ticks, symbol, start, end, minutes, count, bars);
  } else {
    if (verbosityLevel() > 2 && !session.historySimulationReported) {
      session.historySimulationReported = true;
      printMessage(kMessage, "\n!%s history simulated", symbol);
    }
    return simulatedHistory(start, end, count, bars);
  }
  const double ms = brokerClockMs() - begin;
  if (isTradeRun() && verbosityLevel() >= 4) printMessage(kPrintLog, "\nBrokerHistory %s: %.f ms", symbol, ms);
  writeDiagnostics("%i %.3f ms", n, ms);
  return n;
}

// ---- the host's connection calls

int PluginBrokerHost::login(int mode) {
  brokerLoginSequence(mode);
  // The result is the login state after the sequence, so a successful logout returns 0.
  return display().loggedIn ? 1 : 0;
}

bool PluginBrokerHost::loggedIn() { return display().loggedIn; }

void PluginBrokerHost::scanPlugins(const char* name) { scanBrokerPlugins(name); }

int PluginBrokerHost::mainAsset(const char* symbol, double* price, double* spread, double* volume) {
  writeDiagnostics("\nbrokerAsset");
  if (!brokerSlot(0).module) return 0;
  // Goes straight to the main slot without connectBroker, so this request isn't throttled and
  // can't open a further connection.
  return assetOnSlot(0, symbol, price, spread, volume, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

int PluginBrokerHost::accountOf(const char* account, const char* text, double* balance, double* tradeValue,
                                double* margin) {
  writeDiagnostics("\nbrokerAccount");
  // Here the account chooses the connection while the separate text is what the plug-in receives;
  // callBrokerAccount uses one text for both.
  const int slot = connectBroker(nullptr, account);
  if (slot == kNoBrokerConnection || !brokerSlot(slot).module) return 0;
  return accountOnSlot(slot, text, balance, tradeValue, margin);
}

void PluginBrokerHost::unloadBroker() {
  // Starts at 1: the main connection keeps its plug-in and its login. Further slots are logged out
  // before they are freed, as the logout needs the plug-in still loaded.
  for (int i = 1; i < kBrokerSlots; ++i) {
    BrokerSlot& s = brokerSlot(i);
    if (s.module && s.loggedIn) {
      callBrokerLogin(i, nullptr, nullptr, nullptr, nullptr);
      s.loggedIn = 0;
    }
    freeSlot(i);
  }
}

void PluginBrokerHost::releaseSession() { unlockBrokerApi(); }

void PluginBrokerHost::releaseLock() { unlockBrokerApi(); }

int PluginBrokerHost::time(double* time) { return callBrokerTime(time); }

int PluginBrokerHost::asset(AssetRecord* a, const char* symbol, double* price, double* spread,
                            double* volume, double* pip, double* pipCost, double* lotAmount,
                            double* marginCost, double* rollLong, double* rollShort) {
  return callBrokerAsset(a, symbol, price, spread, volume, pip, pipCost, lotAmount, marginCost,
                         rollLong, rollShort);
}

int PluginBrokerHost::account(const char* account, double* balance, double* tradeValue, double* margin) {
  return callBrokerAccount(account, balance, tradeValue, margin);
}

bool PluginBrokerHost::connectHistory(AssetRecord* a) {
  BrokerDisplay& d = display();
  if (!d.loggedIn) brokerLoginSequence(kBrokerLogin);
  // Remembered for the history calls that follow, which pass only a symbol. It is set even when
  // the connection then fails.
  brokerSession().historyAsset = a;
  const int slot = a ? connectBroker(a, a->HistoryAccount) : kNoBrokerConnection;
  if (slot == kNoBrokerConnection) return false;
  // A further slot is returned only when logged in, but slot 0 comes back without that check, so
  // the main login state decides for it.
  return slot != 0 || d.loggedIn;
}

int PluginBrokerHost::history(const char* symbol, double start, double end, int minutes, int count,
                              BarRecord* buffer) {
  AssetRecord* a = brokerSession().historyAsset;
  static AssetRecord named;
  // The remembered asset is used only if its history symbol is the one requested. Any other symbol
  // goes out on a blank record that carries nothing but the symbol, so the remembered asset's
  // account isn't applied to it.
  if (!a || !symbol || std::strcmp(a->HistorySymbol, symbol) != 0) {
    named = AssetRecord{};
    copyText(named.HistorySymbol, symbol ? symbol : "");
    a = &named;
  }
  return callBrokerHistory(a, start, end, minutes, count, buffer);
}

double PluginBrokerHost::command(AssetRecord* a, int code, intptr_t argument) {
  return callBrokerCommand(a, code, argument);
}

void PluginBrokerHost::saveTradeStatus() {
  // Nothing is written unless the status file could be claimed first; reading below follows the
  // same rule.
  if (claimTradeStatusFile()) writeTradeStatus(nullptr);
}

void PluginBrokerHost::readTradeStatus(int mode) {
  if (claimTradeStatusFile()) engine::readTradeStatus(nullptr, static_cast<uint32_t>(mode));
}

}  // namespace engine
