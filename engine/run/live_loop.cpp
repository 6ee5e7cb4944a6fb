// The live bar wait of a Trade run and the server status poll.
#include "engine/run/live_loop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets/price_access.h"
#include "engine/assets/price_advance.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/engine_clock.h"
#include "engine/core/market_hours.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_checks.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"

namespace engine {

namespace {

using platform::kMinutesPerDay;
using platform::kSecond;
constexpr int kDefaultPollMs = 249;
constexpr int kOfflineWindowMs = 30000;    // a server time standing still this long is offline
constexpr int kMessageWaitMs = 20;         // the window gets control at least this often
constexpr double kReconnectMinutes = 4;
constexpr double kSyncMinutes = 5;         // server and local clock agree within this
constexpr double kStatusPageMinutes = 1;
constexpr int kWeekendPollLevel = 2;
constexpr double kFirstValidDate = 1000;  // bar times below are no dates
constexpr int kPrintDeviation = kPrintLiveLogLastCycle | kPrintClass2;  // 0x40026

// What the wait remembers for the program's life.
struct LiveState {
  bool polled = false;         // the first poll of the program happened
  bool weekend = false;        // the weekend state of the previous poll
  bool weekendLogout = false;  // logged out for the weekend, log in at its end
  double reconnectReference = 0;
  bool statusPageSet = false;
  double statusPageTime = 0;
  int stalledPolls = 0;        // polls in a row whose server time did not advance
};
LiveState live;

BrokerDisplay& display() { return windowPort().brokerDisplay(); }

void setStatusLine(const std::string& text) { windowPort().setStatusText(text); }

std::string accountText() { return windowPort().accountName(); }

double roundedMinutes(double days) { return std::round(days * kMinutesPerDay); }

// The bar loop's user bar function, with the current asset, bar and time.
void insertUserBar(double time) {
  if (entryPoints.bar && g->CurrentAsset) insertBar(g->CurrentAsset, g->CurrentBar, time);
}

// The weekend state at now: messages at its begin and end, and the logout
// over the weekend with WeekendMode bit 0x4.
bool pollWeekend(double now) {
  const bool weekend = isWeekendClosed(now, 0, kWeekendPollLevel) != 0;
  if (!live.polled) live.weekend = weekend;
  display().weekend = weekend;
  if (weekend && !live.weekend) {
    printMessage(kPrintLiveLogLastCycle, "\nWeekend on %s", calendarText("%d.%m. %H:%M", now).c_str());
    if (g->WeekendMode & kWeekendLogout) {
      brokerHost().login(kBrokerLogout);
      live.weekendLogout = true;
    }
  } else if (!weekend && live.weekend) {
    printMessage(kPrintLiveLogLastCycle, "\nWeekend ends on %s", calendarText("%d.%m. %H:%M", now).c_str());
  }
  // The login after a weekend logout is tried on every poll until it holds.
  if (!weekend && live.weekendLogout && (g->WeekendMode & kWeekendLogout))
    if (brokerHost().login(kBrokerLogin)) live.weekendLogout = false;
  live.weekend = weekend;
  return weekend;
}

// The bar being waited for: its stored record, its shifted start and end.
struct LiveBarTimes {
  BarTimeRecord* record;
  double start;  // shifted bar time
  double next;   // the bar ends here (shifted)
};

void setTickOffset(const LiveBarTimes& bar, double now) {
  bar.record->tickOffset = std::max(now - bar.start, 0.0);
}

// Start of a live bar: its time from the previous bar, moved back to now,
// and its end at the next bar time after now (missed bars are skipped).
LiveBarTimes startLiveBar() {
  BarTimeRecord* record = &g->BarTimes[g->CurrentBar];
  const BarTimeRecord& previous = g->BarTimes[g->CurrentBar - 1];
  const double period = g->BarPeriod / kMinutesPerDay;
  double time;
  if (!(previous.time > kFirstValidDate)) {
    // No previous bar to count from: the grid time before now.
    time = std::floor(nowUtc(0) / period) * period;
  } else if (!(g->UserBarMode & kUserBarModes)) {
    time = nextBarTime(previous.time, 0);
    while (time < previous.time + previous.tickOffset - kSecond) time += period;
  } else {
    time = previous.time + previous.tickOffset;
  }
  if (g->StartBar >= 1 && g->StartBar <= g->CurrentBar)
    g->RunMinutes = static_cast<int32_t>((barTimeOf(g->CurrentBar - 1) - barTimeOf(g->StartBar - 1)) *
                                         kMinutesPerDay);
  const double now = nowUtc(0);
  while (applyBarOffset(time) > now + kSecond) {
    writeDiagnostics("\nTimeCurrent %.5f < BarStart %.5f", now, applyBarOffset(time));
    time -= period;
  }
  LiveBarTimes bar{record, applyBarOffset(time), 0};
  bar.next = nextBarTime(bar.start, 1);
  while (bar.next < now - kSecond) {
    writeDiagnostics("\nTimeCurrent %.5f > TimeNext %.5f", now, bar.next);
    bar.next = nextBarTime(bar.next, 1);
  }
  record->time = time;
  record->tickOffset = std::max(bar.start - now, 0.0);
  writeDiagnostics("\nNew bar min %i prev %.5f base %.5f ", g->RunMinutes, previous.time, time);
  writeDiagnostics("\nStart %.5f current %.5f next %.5f", bar.start, now, bar.next);
  return bar;
}

// The window keeps working between polls: messages pumped, at most 20 ms
// waits, for one poll period. False when the run is to stop or the wait is
// to end at once.
bool waitOnePollPeriod() {
  EngineClock& clock = engineClock();
  const double end = clock.milliseconds() + livePollPeriod();
  do {
    if (!checkRunContinues()) return false;
    clock.waitForInput(kMessageWaitMs);
  } while (clock.milliseconds() < end);
  return true;
}

// The state of one wait.
struct Wait {
  LiveBarTimes bar;
  double now = 0;
  bool priceMark = false;
  bool newBar = false;
  bool weekend = false;
};

// New prices of the poll: the trade handler, `tick`, the bookkeeping and the
// status page. False when the run stopped.
bool takePrices(Wait& w) {
  w.priceMark = true;
  if (g->DataFlags & kDataNextBarNow) {
    g->DataFlags &= ~kDataNextBarNow;
    w.bar.next = w.now;
    w.newBar = true;
  }
  const double server = display().serverTime;
  if (!(g->UserBarMode & kUserBarOncePerBar)) insertUserBar(server);
  handleTrades(server, 0, kHandleLive);
  tickCall(static_cast<int>(kHandleLive));
  if (runStopped()) return false;
  markToMarket();
  if (!live.statusPageSet || w.now - live.statusPageTime >= kStatusPageMinutes / kMinutesPerDay) {
    analysisServices().writeStatusPage("status");
    live.statusPageTime = live.reconnectReference;
    live.statusPageSet = true;
  }
  runParts().updateAccountState();
  analysisServices().statusInfoText();
  analysisServices().updateProgressBar(0);
  return true;
}

// One poll of the broker. False when the wait ends (the bar is over, or the
// run stopped).
bool pollBroker(Wait& w) {
  if (!updateServerStatus()) {
    if (!display().connected && !live.weekendLogout &&
        roundedMinutes(w.now - live.reconnectReference) >= kReconnectMinutes) {
      brokerHost().login(kBrokerRelogin);
      live.reconnectReference = w.now;
    }
    return true;
  }
  live.reconnectReference = w.now;
  if (g->UserBarMode == kUserBarHold || w.now < w.bar.next)
    setTickOffset(w.bar, w.now);
  else if (!w.weekend && w.priceMark)
    return false;
  const double deviation = (display().serverTime - w.now) * kMinutesPerDay;
  if ((g->OptionFlags & kOptServerTimeWarning) && std::fabs(deviation) > kSyncMinutes)
    printMessage(kPrintDeviation, "\nServer time deviation %.0f minutes", deviation);
  writeDiagnostics("\nPrices");
  if (!updateLivePrices() && g->PollPeriod >= 0) {
    writeDiagnostics("\n*** No Quote");
    return true;
  }
  return takePrices(w);
}

bool keepWaiting(const Wait& w) {
  if (runStopped() || g->UserBarMode == kUserBarEnds || w.newBar) return false;
  return w.weekend || live.weekendLogout || !w.priceMark || g->UserBarMode == kUserBarHold ||
         w.now < w.bar.next;
}

// The wait loop; returns when the bar ended or the run is to stop.
void waitForBarEnd(Wait& w) {
  while (keepWaiting(w)) {
    w.now = nowUtc(0);
    writeDiagnostics("\nUTC %.5f (%s)", w.now, calendarText("%d.%m. %H:%M:%S", w.now).c_str());
    setTickOffset(w.bar, w.now);
    w.weekend = pollWeekend(w.now);
    if (!live.polled) {
      live.polled = true;
      live.reconnectReference = w.now;
    }
    if (!pollBroker(w) || runStopped()) return;
    analysisServices().readDialogSliders();
    runParts().tockCall();
    writeDiagnostics("\nMessages");
    if (g->UserBarMode != kUserBarEnds && !waitOnePollPeriod()) return;
    if (runStopped()) return;
  }
}

}  // namespace

int livePollPeriod() { return g->PollPeriod == 0 ? kDefaultPollMs : std::abs(g->PollPeriod); }

int updateServerStatus() {
  BrokerDisplay& d = display();
  const double asked = nowUtc(0);
  double server = asked;
  const int result = brokerHost().time(&server);
  const double now = nowUtc(0);
  if (server > d.serverTime) live.stalledPolls = 0;
  const int polls = live.stalledPolls++;
  const int limit = kOfflineWindowMs / std::min(livePollPeriod(), 1000);
  if (polls < limit && result >= 1) {
    d.serverTime = server;
    d.marketOpen = result >= 2;
    std::string line;
    if (d.weekend)
      line = "Weekend -";
    else if (d.marketOpen)
      line = roundedMinutes(now - server) <= kSyncMinutes ? calendarText("%Y-%m-%d", server) : "Out of sync -";
    else
      line = "Closed -";
    line += calendarText(" %H:%M:%S", server) + "   " + accountText();
    setStatusLine(line);
    d.connected = true;
    return 1;
  }
  setStatusLine("Offline - " + calendarText("%m-%d-%Y  %H:%M:%S", now));
  d.connected = false;
  return 0;
}

void liveBar() {
  if (!g->BarTimes || g->CurrentBar < 1 || g->CurrentBar >= g->MaxBars) {
    g->RunState |= kRunEndOfBars;
    return;
  }
  if (isLookBack()) {
    if (isLastSampleCycle()) printMessage(kPrintLogLastCycle | kPrintMark, "\nEnd of lookback period");
    g->RunState &= ~kRunLookBack;
  }
  Wait w;
  w.bar = startLiveBar();
  w.now = nowUtc(0);
  w.priceMark = (g->WeekendMode & kWeekendLevel) <= 1;
  w.weekend = live.polled && live.weekend;
  if (g->UserBarMode == kUserBarEnds) g->UserBarMode = kUserBarHold;
  waitForBarEnd(w);
  if (!runStopped()) checkRunContinues();
  writeDiagnostics("\nServer %.5f current %.5f next %.5f bar %i", display().serverTime, w.now, w.bar.next,
                   g->CurrentBar);
  runParts().updateAssetPrices();
  runParts().tockCall();
  writeDiagnostics("\nGaps");
  writeDiagnostics(fillMissingBars() ? " filled" : " - ok");
  if (g->UserBarMode & kUserBarOncePerBar) insertUserBar(display().serverTime);
}

void resetLiveState() { live = LiveState{}; }

}  // namespace engine
