// The host side of TavroMT4: the broker plug-in exports that the program
// binds. Every call runs on the host's GUI thread, one at a time; each
// command goes through the exchange of bridge_exchange.h and fails (0) when
// the terminal doesn't acknowledge it in time, never with the results of an
// earlier command. Login maps the account's bridge file, waits for the
// terminal's heartbeat and counts itself in; logout counts itself out and
// unmaps. BrokerTime tells the host when the terminal is gone: its side shut
// down, its heartbeat stopped, or it started again over the file and no
// longer counts this host in; and it hands on the terminal's time even while
// that stands still, so that the host sees the stalled time. The next login
// takes up a terminal that started again and subscribes its assets anew.
// A terminal closes part of a ticket by moving the rest to a new ticket; a
// query of the old one answers the closed volume, and the engine asks for
// the rest's ticket (broker command 302), which the advisor names.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/TavroMT4/bridge_exchange.h"
#include "plugins/TavroMT4/bridge_file.h"
#include "plugins/TavroMT4/plugin_exports.h"
#include "plugins/common/plugin_clock.h"

using namespace mt4;

namespace {

constexpr int kMessageSize = 4096;
constexpr int kSubscribeWaitMs = 4000;
constexpr double kHalfSecondDays = 0.5 / 86400.0;
constexpr int kNoConfirmation = -2;  // BrokerBuy: the order may be open, unconfirmed
constexpr int kRestOfTicket = 302;   // the ticket of the rest of a ticket closed in part

bool loggedIn = false;  // this instance counted itself into the mapped block
int32_t lastHeartbeat = 0;
int64_t heartbeatAtMs = 0;  // when the heartbeat last moved
std::vector<std::string> subscribedNames;  // what this instance subscribed, for a new block

// Reports a head and a detail through the host's message callback ("%s %s").
void say(const char* head, const char* detail) {
  BridgeState& s = state();
  if (!s.message) return;
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "%s %s", head, detail ? detail : "");
  s.message(text);
}

// A result as an int, cut toward zero; 0 for what doesn't fit.
int toInt(double value) {
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
  return static_cast<int>(value);
}

void put(double* out, double value) {
  if (out) *out = value;
}

// The slot of an asset name, or -1; with free, the first empty slot when the
// name isn't there (names are compared as the block holds them, 15 bytes).
int assetSlot(const BridgeBlock* b, const char* asset, bool free) {
  char name[kAssetNameSize];
  for (int i = 0; i < kAssetSlots; ++i) {
    readText(b->assetNames[i], kAssetNameSize, name, sizeof name);
    if (!name[0]) return free ? i : -1;
    if (std::strncmp(name, asset, kAssetNameSize - 1) == 0) return i;
  }
  return -1;
}

void logout() {
  BridgeState& s = state();
  if (s.block && loggedIn) increase(s.block->hostLogins, -1, std::memory_order_release);
  loggedIn = false;
  unmapBridge();
}

// The block, when the terminal side is up and counts this logged-in host in.
BridgeBlock* hostBlock() {
  BridgeBlock* b = liveBlock();
  return b && loggedIn && load(b->hostLogins, std::memory_order_acquire) >= 1 ? b : nullptr;
}

// Whether the terminal reported its account within the time-out.
bool terminalAlive(const BridgeBlock* b) {
  const int32_t beat = load(b->heartbeat, std::memory_order_acquire);
  const int64_t now = monotonicMs();
  if (beat != lastHeartbeat) {
    lastHeartbeat = beat;
    heartbeatAtMs = now;
    return true;
  }
  return now - heartbeatAtMs < state().timeoutMs;
}

void noteSubscription(const char* asset) {
  const std::string name(asset, strnlen(asset, kAssetNameSize - 1));
  if (std::find(subscribedNames.begin(), subscribedNames.end(), name) == subscribedNames.end() &&
      subscribedNames.size() < static_cast<size_t>(kAssetSlots))
    subscribedNames.push_back(name);
}

// A block without this instance's names (a terminal that started with a new
// file) gets them again, each with a cleared row; the round robin quotes them.
void subscribeAgain(BridgeBlock* b) {
  for (const std::string& name : subscribedNames) {
    if (assetSlot(b, name.c_str(), false) >= 0) continue;
    const int i = assetSlot(b, name.c_str(), true);
    if (i < 0) return;  // all names taken
    for (int k = 0; k < kAssetVolume; ++k) store(b->assetRows[i][k], 0.0);
    writeText(b->assetNames[i], kAssetNameSize, name.c_str());
  }
}

// The bar period that the terminal knows for a bar length in minutes.
int terminalPeriod(int minutes) {
  for (int period : {1440, 240, 60, 30, 15, 5})
    if (minutes >= period) return period;
  return 1;
}

// The number of doubles that a forwarded command carries behind its value.
int forwardedDoubles(int code) {
  if (code == 135) return 1;
  if (code == 280) return 5;
  if (code == 281) return 4;
  if (code == 282) return 3;
  if (code >= 283 && code <= 289) return 5;
  if (code >= 3000 && code <= 3999) return 8;
  return 0;
}

bool forwardedAsText(int code) {
  return code == 131 || (code >= 181 && code <= 189) || (code >= 4000 && code <= 4999);
}

double forwardCommand(int code, intptr_t value) {
  double parameters[kParameterCount] = {};
  parameters[0] = code;
  parameters[1] = static_cast<double>(static_cast<uint32_t>(value));
  const int n = forwardedDoubles(code);
  // The script's doubles may lie at any address (a script's global array lies
  // in the code image's data block, which starts at an odd offset), so they
  // are copied as bytes.
  if (value && n > 0) std::memcpy(parameters + 1, reinterpret_cast<const void*>(value), n * sizeof(double));
  const char* text = forwardedAsText(code) ? reinterpret_cast<const char*>(value) : nullptr;
  if (runCommand(kCodeForward, text, parameters, 1 + std::max(n, 1)) != Exchange::kAnswered) return 0;
  return result(0);
}

}  // namespace

MT4_EXPORT int BrokerOpen(char* name, broker::MessageCallback message, broker::ProgressCallback progress) {
  if (name) std::snprintf(name, 32, "%s", "MT4/5");
  state().message = message;
  state().progress = progress;
  return 2;
}

MT4_EXPORT int BrokerTest() { return 2; }

MT4_EXPORT int BrokerLogin(const char* user, const char* password, const char* type, char* accounts) {
  (void)password, (void)accounts;
  BridgeState& s = state();
  if (!user) {
    logout();
    return 0;
  }
  if (!std::isdigit(static_cast<unsigned char>(user[0]))) {
    say("Enter MT4/5 account number!", "");
    return 0;
  }
  const bool demo = type && strcasecmp(type, "Demo") == 0;
  if (BridgeBlock* b = hostBlock(); b && s.demo == demo && s.account == user && terminalAlive(b)) return 1;
  // A terminal that went away and came back over the same file no longer
  // counts this host in: nothing to count out.
  if (BridgeBlock* b = liveBlock(); b && load(b->hostLogins, std::memory_order_acquire) < 1) loggedIn = false;
  logout();
  const std::string path = bridgePath(user, demo);
  if (openBridge(path, user, demo) != 0) {
    say("Can't open bridge at", path.empty() ? user : path.c_str());
    return 0;
  }
  if (!liveBlock()) {
    say("Can't initialize bridge!\nCheck account number", user);
    unmapBridge();
    return 0;
  }
  if (!waitHeartbeat(load(s.block->heartbeat, std::memory_order_acquire))) {
    say("MT4/5 bridge timeout! Check Tavro EA setup", "");
    unmapBridge();
    return 0;
  }
  increase(s.block->hostLogins, 1, std::memory_order_release);
  loggedIn = true;
  lastHeartbeat = load(s.block->heartbeat, std::memory_order_acquire);
  heartbeatAtMs = monotonicMs();
  subscribeAgain(s.block);
  char terminal[kTerminalNameSize];
  readText(s.block->terminalName, kTerminalNameSize, terminal, sizeof terminal);
  say(terminal, " connected");
  return liveBlock() ? 1 : 0;
}

// 0 when the terminal is gone: its side shut down, it no longer counts this
// host in (it started again over the file; the next login counts the host in
// again), or its heartbeat stood still for the time-out. Terminal time 0: 1
// (connected, no time yet); else 2, the terminal knows no closed market. A
// host clock a whole number of hours (from 45 minutes on) away from the
// terminal's shifts the time offset by those hours; otherwise the host's time
// becomes the terminal's, also when it stands still (the host counts a time
// that doesn't advance as offline).
MT4_EXPORT int BrokerTime(double* time) {
  BridgeState& s = state();
  BridgeBlock* b = liveBlock();
  if (!b || !loggedIn) return 0;
  if (load(b->hostLogins, std::memory_order_acquire) < 1) {
    loggedIn = false;
    return 0;
  }
  if (!terminalAlive(b)) return 0;
  const double seconds = load(b->terminalTime);
  if (seconds == 0) return 1;
  const int32_t offset = load(b->timeOffset);
  const double t = oleFromTerminal(seconds, offset);
  if (!time || t <= 0) return 2;
  if (t == s.lastTerminalTime) {
    *time = t;
    return 2;
  }
  // No estimate of the host's (the first calls after a login), or one a day
  // or more away: nothing to compare, so no shift.
  if (*time <= 0 || std::fabs(*time - t) >= 1.0) {
    if (*time <= 0) *time = t;
    return 2;
  }
  const double difference = *time - t + std::copysign(kHalfSecondDays, *time - t);
  const int minutes = static_cast<int>(std::trunc(difference * 1440));
  int hours = (std::abs(minutes) + 15) / 60;
  if (hours == 0) {
    *time = t;
  } else {
    if (hours > 12) hours -= 24;
    if (minutes < 0) hours = -hours;
    const int32_t shifted = offset + hours * 3600;
    store(b->timeOffset, shifted);
    if (!s.zoneShiftShown) {
      s.zoneShiftShown = true;
      char detail[32];
      std::snprintf(detail, sizeof detail, "%i", shifted / 3600);
      say("MT4/5 time zone shift", detail);
    }
  }
  s.lastTerminalTime = t;
  return 2;
}

MT4_EXPORT int BrokerAsset(const char* asset, double* price, double* spread, double* volume, double* pip,
                           double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
                           double* rollShort) {
  BridgeState& s = state();
  BridgeBlock* b = hostBlock();
  if (!b || !asset || !*asset) return 0;
  if (price) {
    const int i = assetSlot(b, asset, false);
    if (i < 0) return 0;
    const double* row = b->assetRows[i];
    const double p = load(row[kAssetPrice]);
    if (!(p > 0)) return 0;
    *price = p;
    put(spread, load(row[kAssetSpread]));
    put(pip, load(row[kAssetPip]));
    put(pipCost, load(row[kAssetPipCost]));
    put(lotAmount, load(row[kAssetLotAmount]));
    put(marginCost, load(row[kAssetMarginCost]));
    put(rollLong, load(row[kAssetRollLong]));
    put(rollShort, load(row[kAssetRollShort]));
    put(volume, load(row[kAssetVolume]));
    return 1;
  }
  // Subscription: the name into its slot (or the first free one), the row
  // cleared, then the terminal asked to quote it first.
  const int i = assetSlot(b, asset, true);
  if (i < 0) return 0;  // all names taken
  double* row = b->assetRows[i];
  for (int k = 0; k < kAssetVolume; ++k) store(row[k], 0.0);
  writeText(b->assetNames[i], kAssetNameSize, asset);
  store(b->subscribed, i, std::memory_order_release);
  noteSubscription(asset);
  const int step = std::max(s.pollStepMs, 1);
  for (int waited = 0; waited < kSubscribeWaitMs; waited += step) {
    const double p = load(row[kAssetPrice]);
    if (p != 0) return p > 0 ? 1 : 0;
    plugin_common::pluginClock().sleepMs(step);
    if (s.progress && !s.progress(0)) break;
    if (!hostBlock()) return 0;
  }
  return load(row[kAssetPrice]) > 0 ? 1 : 0;
}

MT4_EXPORT int BrokerAccount(const char* account, double* balance, double* tradeValue, double* margin) {
  (void)account;
  const BridgeBlock* b = hostBlock();
  if (!b) return 0;
  put(balance, load(b->balance));
  put(tradeValue, load(b->tradeValue));
  put(margin, load(b->margin));
  return 1;
}

MT4_EXPORT int BrokerHistory2(const char* asset, double start, double end, int minutes, int count,
                              engine::BarRecord* bars) {
  BridgeBlock* b = hostBlock();
  if (!b || !asset || !bars || count <= 0 || !(end > start)) return 0;
  const int32_t offset = load(b->timeOffset);
  const double parameters[4] = {static_cast<double>(terminalPeriod(minutes)), terminalFromOle(start, offset),
                                terminalFromOle(end, offset), static_cast<double>(std::min(count, kMaxBars))};
  if (runCommand(kCodeHistory, asset, parameters, 4) != Exchange::kAnswered) return 0;
  int n = toInt(result(0));
  if (n <= 0) return n;
  n = std::min({n, count, kMaxBars, static_cast<int>(load(b->barCount))});
  for (int i = 0; i < n; ++i) {
    const engine::BarRecord& from = b->bars[i];
    engine::BarRecord& to = bars[i];
    to.time = load(from.time);
    to.high = load(from.high);
    to.low = load(from.low);
    to.open = load(from.open);
    to.close = load(from.close);
    to.value = load(from.value);
    to.volume = load(from.volume);
  }
  return std::max(n, 0);
}

// The terminal's ticket; 0 refused or never sent; -2 when the terminal took
// the order but didn't answer in time (it may be open: the host reports it).
MT4_EXPORT int BrokerBuy(const char* asset, int lots, double stopDistance, double* price) {
  if (!hostBlock() || !asset) return 0;
  const double parameters[3] = {static_cast<double>(lots), stopDistance < 0 ? 0.0 : stopDistance, 0.0};
  const Exchange e = runCommand(kCodeBuy, asset, parameters, 3);
  if (e == Exchange::kUnanswered) return kNoConfirmation;
  if (e != Exchange::kAnswered) return 0;
  put(price, result(1));
  const int id = toInt(result(0));
  return id > 0 ? id : 0;
}

// The open lots of a trade, negative when the terminal closed it; 0 unknown.
MT4_EXPORT int BrokerTrade(int id, double* open, double* close, double* cost, double* profit) {
  if (!hostBlock()) return 0;
  const double parameters[1] = {static_cast<double>(id)};
  if (runCommand(kCodeTrade, nullptr, parameters, 1) != Exchange::kAnswered) return 0;
  const double lots = result(0);
  const int n = toInt(lots + (lots > 0 ? 0.1 : -0.1));
  if (n == 0) return 0;
  put(open, result(1));
  put(close, result(2));
  put(cost, result(3));
  put(profit, result(4));
  return n;
}

// Closes lots of a trade; the host gives a short trade's lots negative, the
// terminal gets the volume and the side. The ticket of the closed trade or of
// the rest that stays open; 0 failed.
MT4_EXPORT int BrokerSell(int id, int lots) {
  if (!hostBlock() || lots == 0) return 0;
  const double parameters[3] = {static_cast<double>(id), std::fabs(static_cast<double>(lots)),
                                lots < 0 ? kSideShort : kSideLong};
  if (runCommand(kCodeSell, nullptr, parameters, 3) != Exchange::kAnswered) return 0;
  return toInt(result(0));
}

MT4_EXPORT int BrokerStop(int id, double level) {
  if (!hostBlock()) return 0;
  const double parameters[2] = {static_cast<double>(id), level};
  return runCommand(kCodeStop, nullptr, parameters, 2) == Exchange::kAnswered ? 1 : 0;
}

MT4_EXPORT double BrokerCommand(int code, intptr_t value) {
  BridgeState& s = state();
  BridgeBlock* b = hostBlock();
  if (!b) return 0;
  switch (code) {
    case 41: return s.pollStepMs;
    case 42: return s.timeoutMs;
    case 169:
      s.pollStepMs = std::max(static_cast<int>(value), 1);
      return 1;
    case 170:
      s.timeoutMs = std::max(static_cast<int>(value), 0);
      return 1;
    case 171: {
      if (value == 0) {
        store(b->setOnce, 0);
        return 0;
      }
      if (load(b->setOnce) >= 1) return 0;
      store(b->setOnce, static_cast<int32_t>(value));
      return static_cast<double>(value);
    }
    case kRestOfTicket: {
      // The terminal closes part of a ticket by moving the rest to a new
      // one: its advisor names that ticket, 0 when it knows of none. An
      // advisor that doesn't know the command hands its values back, the
      // first of which is the code: that names nothing.
      const double rest = forwardCommand(code, value);
      return rest > 0 && rest != kRestOfTicket ? rest : -1;
    }
    case 180:
      return runCommand(kCodeText, reinterpret_cast<const char*>(value), nullptr, 0) == Exchange::kAnswered ? 1
                                                                                                         : 0;
    default:
      return forwardCommand(code, value);
  }
}
