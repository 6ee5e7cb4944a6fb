// The frame of the tests that drive TavroMT4's host side through the
// program's broker host against terminal stand-ins (standin_process.h): a
// private runtime folder for the bridge files and the broker lock, which the
// stand-ins inherit; the window's account "Demo" with the account number
// kAccount and the plug-in chosen; EUR/USD as the asset of the calls; a
// Trade run's mode, so that waits go on. The host loads the plug-in's driven
// build, whose clock the test can move on (advanceClock). Stand-ins started
// by a test are stopped after it, logged out first. The including target
// defines TERMINAL_STANDIN, MT4_PLUGIN and MT4_DRIVEN_PLUGIN.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/plugin_host.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "tests/engine/broker/broker_host_fixture.h"
#include "tests/plugins/TavroMT4/standin_process.h"
#include "tests/plugins/common/driven_clock.h"

namespace mt4_test {

constexpr const char* kAccount = "5551234";

class TerminalTest : public engine_test::BrokerHostTest {
 protected:
  void SetUp() override {
    BrokerHostTest::SetUp();
    char pattern[] = "/tmp/tavro_mt4_test_XXXXXX";
    runtime_ = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    window.answers.accountName = window.answers.loginChoice.name = "Demo";
    window.answers.loginChoice.user = kAccount;
    window.answers.loginChoice.password = "unused";
    window.answers.secretTexts = {"unused"};  // the window keeps its passwords secret
    window.answers.runMode = engine::kRunModeTrade;  // waits go on while a run is active
    engine_test::installProgramBrokerHost(std::filesystem::path(MT4_DRIVEN_PLUGIN).parent_path().string());
    window.answers.pluginFiles["MT4"] = "TavroMT4.so";
    window.answers.brokerName = "MT4";
    std::strcpy(asset.Name, "EUR/USD");
    std::strcpy(asset.OrderSymbol, "EURUSD");
    std::strcpy(asset.PriceSymbol, "EURUSD");
    asset.LotAmount = 1000;
    asset.PIP = 0.0001;
    component.Asset = &asset;
  }

  void TearDown() override {
    plugin_test::useClockIn(engine::brokerSlot(0).module, nullptr);
    if (window.answers.broker.loggedIn) engine::brokerLoginSequence(engine::kBrokerLogout);
    stopTerminals();
    engine_test::uninstallProgramBrokerHost();
    BrokerHostTest::TearDown();
    std::filesystem::remove_all(runtime_);
    unsetenv("XDG_RUNTIME_DIR");
  }

  // Starts a stand-in for the account with a log of its own (a terminal
  // started again never shares the log of the one before) and waits until
  // it has initialised, or said that it didn't.
  StandIn& startTerminal(std::vector<std::string> options = {}, const char* account = kAccount) {
    const std::string log = runtime_ + "/standin" + std::to_string(terminals.size()) + ".log";
    terminals.push_back(std::make_unique<StandIn>(log, account, std::move(options)));
    StandIn& t = *terminals.back();
    EXPECT_TRUE(t.running());
    EXPECT_TRUE(t.waitFor({"init 1", "init 0"})) << t.log();
    return t;
  }
  // The latest stand-in started.
  StandIn& terminal() { return *terminals.back(); }
  // Stops every stand-in started.
  void stopTerminals() { terminals.clear(); }

  bool login(int mode = engine::kBrokerLogin) {
    engine::brokerLoginSequence(mode);
    return window.answers.broker.loggedIn;
  }
  // Moves the clock of the plug-in bound for the window's account on by ms,
  // the driven clock installed in it first.
  void advanceClock(double ms) {
    ASSERT_TRUE(plugin_test::useClockIn(engine::brokerSlot(0).module, &clock));
    clock.advance(ms);
  }

  std::string runtime_;
  std::vector<std::unique_ptr<StandIn>> terminals;
  plugin_test::DrivenClock clock;
  engine::AssetRecord asset{};
  engine::ComponentStatus component{};
};

}  // namespace mt4_test
