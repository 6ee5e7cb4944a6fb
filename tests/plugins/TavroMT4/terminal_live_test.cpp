// TavroMT4 under the live bar wait of a Trade run: the engine's wait polls
// the terminal through the program's broker host while the terminal
// stand-in is killed and started again. The wait runs on a clock of the
// test's own that moves 20 times faster than the real one (each 20 ms wait
// for window input sleeps 1 ms), so the minutes of an outage and the
// re-login interval pass in seconds; the terminal's clock is set to the
// test's start. The terminal's own waits (heartbeat, commands) are real; the
// plug-in's clock (its driven build) is moved on where a test waits for its
// time-out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/plugin_host.h"
#include "engine/core/bar_time.h"
#include "engine/messages/message_printer.h"
#include "engine/run/live_loop.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"
#include "tests/engine/broker/broker_host_fixture.h"
#include "tests/engine/run/live_run_fixture.h"
#include "tests/plugins/TavroMT4/standin_process.h"
#include "tests/plugins/common/driven_clock.h"

using namespace engine;
using mt4_test::StandIn;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAccount = "5551234";
constexpr double kThu10Dec2026 = 46366;
constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 1.0 / 1440;

double at(int hour, int minute, double second = 0) {
  return kThu10Dec2026 + hour / 24.0 + minute * kMinute + second * kSecond;
}

class TerminalLiveTest : public engine_test::LiveRunTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavro_mt4_live_XXXXXX";
    runtime_ = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    openLiveSession();
    window.answers.accountName = window.answers.loginChoice.name = "Demo";
    window.answers.loginChoice.user = kAccount;
    window.answers.loginChoice.password = "unused";
    window.answers.secretTexts = {"unused"};  // the window keeps its passwords secret
    window.answers.pluginFiles["MT4"] = "TavroMT4.so";
    window.answers.brokerName = "MT4";
    initGlobalState(0);
    engine_test::installProgramBrokerHost(fs::path(MT4_DRIVEN_PLUGIN).parent_path().string());
    startLiveRun(5, 1.09);
    std::strcpy(asset->PriceSymbol, "EUR/USD");
    clock.speedUp = 20;
  }
  void TearDown() override {
    setEngineClock(nullptr);
    plugin_test::useClockIn(brokerSlot(0).module, nullptr);
    if (window.answers.broker.loggedIn) brokerLoginSequence(kBrokerLogout);
    terminals.clear();
    engine_test::uninstallProgramBrokerHost();
    closeLiveSession();
    fs::remove_all(runtime_);
    unsetenv("XDG_RUNTIME_DIR");
  }

  // A stand-in whose clock shows the test clock's start, with a log of its
  // own; waits until it initialised.
  StandIn& startTerminal(double clockStart) {
    const double minutes = (clockStart - platform::utcNowOle()) * 1440;
    const std::string log = runtime_ + "/standin" + std::to_string(terminals.size()) + ".log";
    terminals.push_back(std::make_unique<StandIn>(
        log, kAccount, std::vector<std::string>{"--clock-minutes", std::to_string(minutes)}));
    StandIn& t = *terminals.back();
    EXPECT_TRUE(t.waitFor("init 1")) << t.log();
    return t;
  }

  std::string runtime_;
  std::vector<std::unique_ptr<StandIn>> terminals;
  plugin_test::DrivenClock pluginSide;  // the clock of the plug-in's host side
};

// The terminal dies under a running wait: the host shows the broker offline
// and takes no prices, and after 4 minutes (rounded) logs in again. The terminal was
// started again meanwhile over its file; the login takes it up (it greets the
// host, it doesn't say "Tavro Disconnected!"), the asset is quoted again, and
// the bar ends at its time with the new terminal's price.
TEST_F(TerminalLiveTest, AKilledTerminalIsShownOfflineAndTakenUpAgainWhenItIsBack) {
  const double start = at(10, 0, 5);
  StandIn& first = startTerminal(start);
  clock.now = start;
  setEngineClock(&clock);
  brokerLoginSequence(kBrokerLogin);
  ASSERT_TRUE(window.answers.broker.loggedIn);
  ASSERT_EQ(brokerHost().command(asset, 170, 1000), 1);  // the terminal's heartbeat counts for 1 s
  ASSERT_EQ(brokerHost().asset(asset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
            1);
  times[g->CurrentBar - 1] = BarTimeRecord{at(10, 0), 0};

  // Killed: its time stands still and its heartbeat stops.
  ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
  first.stop();
  double serverTime = 0;
  brokerHost().time(&serverTime);  // its last heartbeat seen
  ASSERT_TRUE(plugin_test::useClockIn(brokerSlot(0).module, &pluginSide));
  pluginSide.advance(1000);
  ASSERT_EQ(brokerHost().time(&serverTime), 0) << "gone once its heartbeat stayed away for 1 s";

  // The wait: at a minute the terminal starts again; the status line and
  // the prices are watched on every wait.
  StandIn* second = nullptr;
  const double restart = at(10, 1, 5);
  bool offlineSeen = false, priceWhileOffline = false;
  double onlineAgain = 0;
  clock.onWait = [&] {
    const bool offline = window.answers.statusText.rfind("Offline - ", 0) == 0;
    offlineSeen = offlineSeen || offline;
    if (offline && onlineAgain == 0 && asset->LastPriceBar == g->CurrentBar) priceWhileOffline = true;
    if (!offline && offlineSeen && onlineAgain == 0) onlineAgain = clock.now;
    if (!second && clock.now >= restart) second = &startTerminal(restart);
    if (clock.now > at(10, 20)) window.answers.runMode = kRunModeIdle;  // not reached unless the bar hangs
  };
  liveBar();
  clock.onWait = nullptr;

  EXPECT_TRUE(offlineSeen);
  EXPECT_FALSE(priceWhileOffline);
  ASSERT_NE(second, nullptr);
  // The re-login comes when 4 minutes (rounded) passed since the first poll.
  EXPECT_GE(onlineAgain, at(10, 3, 35) - kSecond);
  EXPECT_LT(onlineAgain, at(10, 3, 45));
  EXPECT_TRUE(second->has("text 160 Tavro Connected!")) << second->log();
  EXPECT_FALSE(second->has("text 160 Tavro Disconnected!")) << second->log();
  EXPECT_TRUE(second->has("quote EURUSD ok")) << second->log();
  EXPECT_GE(clock.now, at(10, 5));
  EXPECT_LT(clock.now, at(10, 5, 1)) << "the bar ends at its time";
  EXPECT_TRUE(window.answers.broker.connected);
  EXPECT_EQ(window.answers.statusText.rfind("2026-12-10 10:0", 0), 0u) << window.answers.statusText;
  EXPECT_NEAR(asset->CloseArray[g->CurrentBar], 1.1, 1e-9) << "the new terminal's price";
}

}  // namespace
