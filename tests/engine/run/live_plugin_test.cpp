// The live bar wait over a real plug-in: the mock plug-in of
// tests/engine/broker/mock_plugin.cpp, bound and logged in through the
// program's broker host, answers the server time that the test sets. The
// wait runs on a test clock (every wait for window input moves it on by its
// milliseconds), so the minutes of an outage pass without waiting.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_slots.h"
#include "engine/state/global_state.h"
#include "live_run_fixture.h"
#include "tests/engine/broker/broker_host_fixture.h"

using namespace engine;

namespace {

constexpr double kThu10Dec2026 = 46366;
constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 1.0 / 1440;

double at(int hour, int minute, double second = 0) {
  return kThu10Dec2026 + hour / 24.0 + minute * kMinute + second * kSecond;
}

class LivePluginTest : public engine_test::LiveRunTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-live-plugin"); }
  void SetUp() override {
    openLiveSession();
    window.answers.accountName = window.answers.loginChoice.name = "Practice";
    window.answers.loginChoice.user = "trader";
    window.answers.loginChoice.password = "pass";
    window.answers.secretTexts = {"pass"};  // the window keeps its passwords secret
    window.answers.pluginFiles["Mock"] = "MockFull.so";
    window.answers.brokerName = "Mock";
    initGlobalState(0);
    engine_test::installProgramBrokerHost(MOCK_PLUGIN_DIR);
    startLiveRun(15, 1.1);
    std::strcpy(asset->PriceSymbol, "EURUSD");
  }
  void TearDown() override {
    setEngineClock(nullptr);
    engine_test::uninstallProgramBrokerHost();
    closeLiveSession();
  }

  template <class F>
  static F control(const char* name) {
    void* module = brokerSlot(0).module;
    return module ? reinterpret_cast<F>(dlsym(module, name)) : nullptr;
  }
  static void set(const char* key, double value) { control<void (*)(const char*, double)>("MockSet")(key, value); }
  // The calls the plug-in got since its record had the length from, one line
  // each; from moves on to the end.
  static std::vector<std::string> pluginCalls(size_t& from) {
    const std::string record = control<const char* (*)()>("MockRecord")();
    std::vector<std::string> lines;
    std::istringstream in(record.substr(std::min(from, record.size())));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    from = record.size();
    return lines;
  }
};

// A plug-in that answers "open" with a server time that stands still: after
// 120 polls (about 30 s at the default poll period) the host shows the broker
// offline, asks it no prices, and logs in again silently every 4 minutes
// (rounded) while the time stands still; once the time moves again, it is
// online at the next poll and the bar ends at its time.
TEST_F(LivePluginTest, APluginWhoseTimeStandsStillIsShownOfflineAndLoggedInAgain) {
  clock.now = at(10, 0, 0.1);
  setEngineClock(&clock);
  brokerLoginSequence(kBrokerLogin);
  ASSERT_TRUE(window.answers.broker.loggedIn);
  set("time.value", at(10, 0));
  control<void (*)()>("MockClear")();
  times[g->CurrentBar - 1] = BarTimeRecord{at(10, 0), 0};

  // Each wait: the status line's changes, and the plug-in calls since the
  // wait before while the broker stayed offline.
  struct Change {
    double time;
    bool offline;
  };
  std::vector<Change> changes;
  std::vector<std::string> offlineCalls, allCalls;
  bool wasOffline = false;
  size_t seen = 0;
  clock.onWait = [&] {
    const bool offline = window.answers.statusText.rfind("Offline - ", 0) == 0;
    const std::vector<std::string> fresh = pluginCalls(seen);
    if (offline && wasOffline) offlineCalls.insert(offlineCalls.end(), fresh.begin(), fresh.end());
    allCalls.insert(allCalls.end(), fresh.begin(), fresh.end());
    if (offline != wasOffline) changes.push_back(Change{clock.now, offline});
    wasOffline = offline;
    if (clock.now >= at(10, 9) && clock.now < at(10, 9) + 0.5 * kSecond) set("time.value", 0);
  };
  liveBar();
  clock.onWait = nullptr;

  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].offline);
  // 120 polls, each after 13 waits of 20 ms.
  EXPECT_NEAR(changes[0].time, at(10, 0, 0.1) + 120 * 0.26 * kSecond, 0.5 * kSecond);
  EXPECT_FALSE(changes[1].offline);
  EXPECT_NEAR(changes[1].time, at(10, 9), 0.5 * kSecond) << "the first poll with a new time";
  // While offline only the time is asked, and the silent logins come 4
  // minutes (rounded) after the last online poll and after each other:
  // 10:04:00 and 10:07:30.
  std::vector<std::string> logins;
  for (const std::string& line : offlineCalls)
    if (line != "BrokerTime") logins.push_back(line);
  EXPECT_EQ(logins, std::vector<std::string>(2, "BrokerLogin trader pass Demo (null)"));
  EXPECT_NE(std::find(allCalls.begin(), allCalls.end(), "BrokerAsset EURUSD"), allCalls.end());
  EXPECT_GE(clock.now, at(10, 15));
  EXPECT_LT(clock.now, at(10, 15, 0.3));
  EXPECT_TRUE(window.answers.broker.connected);
}

}  // namespace
