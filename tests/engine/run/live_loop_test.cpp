// The live bar wait and the server status poll, on a test clock: every wait
// for window input moves the clock on by its milliseconds, so minutes,
// weekends, outages and time-outs pass without waiting. The broker is a
// scripted host (server time, market state and a price that moves with
// every poll, or stands still); the window is a recording window.
#include "engine/run/live_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/state/global_state.h"
#include "live_run_fixture.h"
#include "tests/engine/broker/recording_broker.h"

using namespace engine;

namespace {

constexpr double kThu10Dec2026 = 46366;
constexpr double kFri11Dec2026 = 46367;
constexpr double kSun13Dec2026 = 46369;
constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 1.0 / 1440;

double at(double day, int hour, int minute, double second = 0) {
  return day + hour / 24.0 + minute * kMinute + second * kSecond;
}

using engine_test::TestClock;

// A broker whose time, market state and price follow the test clock.
class ScriptedBroker : public engine_test::RecordingBroker {
 public:
  explicit ScriptedBroker(TestClock& clock) : clock_(clock) {}
  int login(int mode) override {
    logins.push_back("login " + std::to_string(mode) + " at " + minuteOf(clock_.now));
    return mode == kBrokerLogout ? 0 : 1;
  }
  int time(double* t) override {
    ++timeCalls;
    if (offline && offline(clock_.now)) return 0;
    *t = frozenServerTime != 0 ? frozenServerTime : clock_.now + serverOffsetMinutes * kMinute;
    return marketState;
  }
  int asset(AssetRecord*, const char*, double* price, double* spread, double*, double*, double*, double*,
            double*, double*, double*) override {
    ++priceCalls;
    if (onPrice) onPrice();
    if (price) *price = priceMoves ? 1.1 + 0.00001 * (priceCalls % 50) : 1.1;
    if (spread) *spread = 0.0002;
    return 1;
  }
  int account(const char* account, double* balance, double* tradeValue, double* margin) override {
    ++accountCalls;
    (void)account, (void)tradeValue, (void)margin;
    *balance = 1234;
    return 1;
  }

  std::vector<std::string> logins;
  std::function<bool(double)> offline;  // times at which the broker is away
  std::function<void()> onPrice;
  double frozenServerTime = 0;
  double serverOffsetMinutes = 0;
  int marketState = 2;
  bool priceMoves = true;
  int timeCalls = 0, priceCalls = 0, accountCalls = 0;

 private:
  static std::string minuteOf(double t) {
    const double minutes = std::round((t - std::floor(t)) * 1440 * 10) / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%04.1f", static_cast<int>(minutes / 60), std::fmod(minutes, 60));
    return text;
  }
  TestClock& clock_;
};

class LiveLoopTest : public engine_test::LiveRunTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-live"); }
  void SetUp() override {
    openLiveSession();
    window.answers.accountName = "Practice";
    setEngineClock(&clock);
    setBrokerHost(&broker);
    initGlobalState(0);  // the defaults (trading week, poll period) also when this test runs first
    startLiveRun(1, 1.1);
    g->WeekendMode = 2;
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    closeLiveSession();
  }

  // The previous bar ends at `previous`; the clock starts at `now`.
  void startAt(double previous, double now) {
    times[g->CurrentBar - 1] = BarTimeRecord{previous, 0};
    clock.now = now;
    setEngineClock(&clock);  // the clock may have gone back: a new "now" record
  }
  // The run stops when the clock passes t.
  void stopAt(double t) {
    clock.onWait = [this, t] {
      if (clock.now >= t) window.answers.runMode = kRunModeIdle;
    };
  }
  double tickTime() const { return barTickTime(g->CurrentBar); }
  bool printed(const std::string& line) const {
    return std::find(window.lines.begin(), window.lines.end(), line) != window.lines.end();
  }
  long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

  ScriptedBroker broker{clock};
};

// Where a live bar ends: at the next time of the bar grid after now, the grid
// shifted by BarOffset (default -1 minute: hour bars end at xx:59). Bars whose
// end lies in the past are skipped; a previous bar stamped in the future is
// moved back to now; without a previous bar time the grid starts at now.
TEST_F(LiveLoopTest, TheBarEndsAtTheNextGridTimeAfterNow) {
  struct Case {
    const char* name;
    double barPeriod;
    int barOffset;
    double previous, now;
    double end;  // the bar ends at the first poll at or after this time
  } cases[] = {
      {"next minute", 1, 0, at(kThu10Dec2026, 10, 0), at(kThu10Dec2026, 10, 0, 20), at(kThu10Dec2026, 10, 1)},
      {"missed bars skipped", 1, 0, at(kThu10Dec2026, 10, 0), at(kThu10Dec2026, 10, 5, 30),
       at(kThu10Dec2026, 10, 6)},
      {"hour bars", 60, 0, at(kThu10Dec2026, 9, 0), at(kThu10Dec2026, 10, 59, 50), at(kThu10Dec2026, 11, 0)},
      {"hour bars, default offset", 60, -1, at(kThu10Dec2026, 9, 0), at(kThu10Dec2026, 10, 57, 50),
       at(kThu10Dec2026, 10, 59)},
      {"previous bar in the future", 5, 0, at(kThu10Dec2026, 10, 30), at(kThu10Dec2026, 10, 11),
       at(kThu10Dec2026, 10, 15)},
      {"previous bar without a time", 5, 0, 0, at(kThu10Dec2026, 10, 11), at(kThu10Dec2026, 10, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->BarPeriod = c.barPeriod;
    g->BarOffset = c.barOffset;
    startAt(c.previous, c.now);
    liveBar();
    EXPECT_GE(clock.now, c.end - 0.001 * kSecond);
    EXPECT_LT(clock.now, c.end + 0.3 * kSecond) << "one poll period after the end at most";
    EXPECT_NEAR(tickTime(), clock.now, 0.3 * kSecond) << "the bar's last tick is the last poll";
    EXPECT_LE(barTimeOf(g->CurrentBar), c.now + kSecond);
    EXPECT_NEAR(asset->CloseArray[g->CurrentBar], 1.1, 0.001) << "the bar has the broker's prices";
  }
}

// Every poll of a bar that runs on: server time, prices, the trade handler,
// `tock`, the account; a poll period of 249 ms is 13 waits of 20 ms.
TEST_F(LiveLoopTest, EachPollTakesPricesAndAccountAndWaitsOnePollPeriod) {
  const struct {
    int pollPeriod;
    int waitsPerPoll;
  } cases[] = {{249, 13}, {0, 13}, {-100, 5}, {2000, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pollPeriod);
    g->PollPeriod = c.pollPeriod;
    broker.timeCalls = broker.accountCalls = 0;
    clock.waits = 0;
    calls.clear();
    startAt(at(kThu10Dec2026, 10, 0), at(kThu10Dec2026, 10, 0, 1));
    liveBar();
    const int polls = broker.timeCalls;
    EXPECT_EQ(clock.waits, static_cast<long>(polls - 1) * c.waitsPerPoll);
    EXPECT_EQ(broker.accountCalls, polls - 1) << "the last poll ends the bar";
    EXPECT_EQ(count("tockCall"), polls) << "one per poll and one after the wait";
    EXPECT_EQ(window.answers.statusText.substr(0, 16), "2026-12-10 10:01");
    EXPECT_EQ(window.answers.statusText.substr(19), "   Practice");
  }
}

// The status line of each broker answer; a server time that stands still for
// 30000 / min(|PollPeriod|, 1000) polls counts as offline (PollPeriod 0 as
// the default 249).
TEST_F(LiveLoopTest, ServerStatusLineAndStalledServerTime) {
  const double now = at(kThu10Dec2026, 12, 0);
  struct Case {
    const char* name;
    int state;
    bool weekend;
    double offsetMinutes;
    const char* line;
  } lines[] = {
      {"open", 2, false, 0, "2026-12-10 12:00:00   Practice"},
      {"open, 4 minutes behind", 3, false, -4, "2026-12-10 11:56:00   Practice"},
      {"open, 10 minutes behind", 2, false, -10, "Out of sync - 11:50:00   Practice"},
      {"closed", 1, false, 0, "Closed - 12:00:00   Practice"},
      {"weekend", 2, true, 0, "Weekend - 12:00:00   Practice"},
      {"offline", 0, false, 0, "Offline - 12-10-2026  12:00:00"},
  };
  for (const Case& c : lines) {
    SCOPED_TRACE(c.name);
    resetLiveState();
    window.answers.broker.serverTime = 0;
    window.answers.broker.weekend = c.weekend;
    clock.now = now;
    broker.marketState = c.state;
    broker.serverOffsetMinutes = c.offsetMinutes;
    EXPECT_EQ(updateServerStatus(), c.state ? 1 : 0);
    EXPECT_EQ(window.answers.statusText, c.line);
    EXPECT_EQ(window.answers.broker.connected, c.state != 0);
    if (c.state) EXPECT_EQ(window.answers.broker.marketOpen, c.state >= 2);
  }

  window.answers.broker.weekend = false;
  broker.marketState = 2;
  broker.frozenServerTime = now;
  const struct {
    int pollPeriod, limit;
  } stalls[] = {{249, 120}, {0, 120}, {2000, 30}, {-500, 60}, {20, 1500}};
  for (const auto& s : stalls) {
    SCOPED_TRACE(s.pollPeriod);
    resetLiveState();
    window.answers.broker.serverTime = 0;
    g->PollPeriod = s.pollPeriod;
    for (int i = 0; i < s.limit; ++i) ASSERT_EQ(updateServerStatus(), 1) << "poll " << i;
    EXPECT_EQ(updateServerStatus(), 0);
    EXPECT_EQ(window.answers.statusText.rfind("Offline - ", 0), 0u) << window.answers.statusText;
  }
}

// An offline broker never ends the bar: the wait goes on and logs in again
// every 4 minutes (rounded) until it answers; then the bar ends at its time.
TEST_F(LiveLoopTest, OfflineBrokerIsReconnectedEveryFourMinutes) {
  g->BarPeriod = 15;
  startAt(at(kThu10Dec2026, 10, 0), at(kThu10Dec2026, 10, 0, 0.1));
  broker.offline = [](double t) { return t < at(kThu10Dec2026, 10, 11); };
  liveBar();
  EXPECT_EQ(broker.logins, (std::vector<std::string>{"login 1 at 10:03.5", "login 1 at 10:07.0",
                                                    "login 1 at 10:10.5"}));
  EXPECT_GE(clock.now, at(kThu10Dec2026, 10, 15));
  EXPECT_LT(clock.now, at(kThu10Dec2026, 10, 15, 0.3));
}

// With WeekendMode 2 | 4 the wait spans the weekend: it prints its begin and
// end, logs out at its begin and in at its end, and the bar ends at the first
// bar time of the trading week (Sunday 23:00).
TEST_F(LiveLoopTest, WeekendLogsOutAndInAndTheBarEndsAfterIt) {
  g->WeekendMode = 2 | 4;
  startAt(at(kFri11Dec2026, 19, 58), at(kFri11Dec2026, 19, 59, 50));
  // The test clock jumps from Friday evening to Sunday evening.
  clock.onWait = [this] {
    if (clock.now > at(kFri11Dec2026, 20, 1) && clock.now < kSun13Dec2026)
      clock.now = at(kSun13Dec2026, 22, 58);
  };
  liveBar();
  EXPECT_TRUE(printed("Weekend on 11.12. 20:00")) << window.lines.back();
  EXPECT_TRUE(printed("Weekend ends on 13.12. 23:00")) << window.lines.back();
  EXPECT_EQ(broker.logins, (std::vector<std::string>{"login 0 at 20:00.0", "login 2 at 23:00.0"}));
  EXPECT_GE(clock.now, at(kSun13Dec2026, 23, 0));
  EXPECT_LT(clock.now, at(kSun13Dec2026, 23, 0, 0.3));
}

// A new-bar request ends the wait at the next price; Stop ends it at once;
// the status page is written once a minute; a server clock that is off by
// more than 5 minutes is reported once.
TEST_F(LiveLoopTest, NewBarRequestStopStatusPageAndServerDeviation) {
  g->BarPeriod = 5;
  startAt(at(kThu10Dec2026, 10, 0), at(kThu10Dec2026, 10, 0, 0.1));
  bool asked = false;
  broker.onPrice = [&] {
    if (!asked && clock.now > at(kThu10Dec2026, 10, 2, 30)) g->DataFlags |= kDataNextBarNow, asked = true;
  };
  liveBar();
  EXPECT_GE(clock.now, at(kThu10Dec2026, 10, 2, 30));
  EXPECT_LT(clock.now, at(kThu10Dec2026, 10, 2, 31));
  EXPECT_FALSE(g->DataFlags & kDataNextBarNow);
  EXPECT_EQ(count("writeStatusPage status"), 3) << "at 10:00:00, 10:01:00 and 10:02:00";

  broker.onPrice = nullptr;
  g->OptionFlags |= kOptServerTimeWarning;
  broker.serverOffsetMinutes = -7;
  g->CurrentBar += 1;
  stopAt(at(kThu10Dec2026, 10, 3));
  liveBar();
  EXPECT_LT(clock.now, at(kThu10Dec2026, 10, 3, 0.1)) << "Stop ends the wait";
  EXPECT_EQ(std::count(window.lines.begin(), window.lines.end(), "Server time deviation -7 minutes"), 1);
}

}  // namespace
