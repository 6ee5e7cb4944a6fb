// The broker host seam: until the real host registers itself, every call that
// needs a broker reports "Error 063" with the plug-in export it would call and
// answers "nothing"; the report goes out once per run (print class 1); a
// logout reports nothing. A registered host gets every call instead.
#include "engine/broker/broker_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_script_functions.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_record.h"
#include "tests/engine/broker/recording_broker.h"

using namespace engine;

namespace {

class BrokerHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initGlobalState(0);
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    recordMessages(false);
    clearRecordedMessages();
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const PrintedMessage& m : recordedMessages()) out.push_back(m.text);
    return out;
  }
  AssetRecord asset{};
  TradeRecord trade{};
  BarRecord bars[2] = {};
};

TEST_F(BrokerHostTest, StandInReportsTheExportAndAnswersNothing) {
  double price = 7, spread = 7, value = 7, balance = 7, time = 7;
  int filled = 7;
  const struct {
    const char* exportName;
    std::function<double(BrokerHost&)> call;
    double answer;
  } cases[] = {
      {"BrokerLogin", [](BrokerHost& h) { return h.login(kBrokerLogin); }, 0},
      {"BrokerLogin", [](BrokerHost& h) { return h.login(kBrokerRelogin); }, 0},
      {"BrokerTime", [&](BrokerHost& h) { return h.time(&time); }, 0},
      {"BrokerAsset",
       [&](BrokerHost& h) {
         return h.asset(&asset, "EURUSD", &price, &spread, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
       },
       0},
      {"BrokerAccount", [&](BrokerHost& h) { return h.account(nullptr, &balance, &value, &value); }, 0},
      {"BrokerLogin", [&](BrokerHost& h) { return h.connectHistory(&asset) ? 1 : 0; }, 0},
      {"BrokerHistory2", [&](BrokerHost& h) { return h.history("EURUSD", 1, 2, 60, 2, bars); }, -1},
      {"BrokerBuy2", [&](BrokerHost& h) { return h.buy(&trade, 0, 0, &price, &filled); }, 0},
      {"BrokerTrade", [&](BrokerHost& h) { return h.trade(&trade, &price, &price, &value, &value); }, 0},
      {"BrokerSell", [&](BrokerHost& h) { return h.sell(&trade, 1, 0, &price, &filled); }, 0},
      {"BrokerStop", [&](BrokerHost& h) { return h.stop(&trade, 1.1); }, 0},
      {"BrokerCommand", [&](BrokerHost& h) { return h.command(&asset, kBrokerCancelOrder, 5); }, 0},
  };
  for (const auto& c : cases) {
    g->StatusFlags &= ~kPrintClasses;  // a new run
    clearRecordedMessages();
    EXPECT_EQ(c.call(brokerHost()), c.answer) << c.exportName;
    EXPECT_EQ(texts(), std::vector<std::string>{std::string("\nError 063: ") + c.exportName + " not available"})
        << c.exportName;
  }
  EXPECT_EQ(price, 7) << "nothing is written into the caller's values";
  EXPECT_EQ(time, 7);
  EXPECT_EQ(balance, 7);
  EXPECT_EQ(filled, 7);
}

TEST_F(BrokerHostTest, LogoutsReportNothingAndAReportTakesTheRunsClass) {
  g->StatusFlags &= ~kPrintClasses;
  EXPECT_EQ(brokerHost().login(kBrokerLogout), 0);
  EXPECT_EQ(brokerHost().login(kBrokerReloadLogout), 0);
  EXPECT_TRUE(recordedMessages().empty()) << "a logout needs no broker";
  EXPECT_FALSE(g->StatusFlags & kPrintClass1);
  brokerHost().saveTradeStatus();
  EXPECT_EQ(texts(), std::vector<std::string>{"\nError 063: saveTradeStatus not available"});
  EXPECT_TRUE(g->StatusFlags & kPrintClass1) << "the printer drops further reports of the run";
}

TEST_F(BrokerHostTest, RegisteredHostGetsTheCalls) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  std::snprintf(asset.Name, sizeof asset.Name, "%s", "EUR/USD");
  trade.Id = 42;
  trade.Lots = 3;
  double price = 0;
  int filled = 0;
  brokerHost().login(kBrokerLogin);
  brokerHost().buy(&trade, 0.5, 0, &price, &filled);
  brokerHost().sell(&trade, 2, 0, &price, &filled);
  brokerHost().command(&asset, kBrokerComboLegs, 2);
  brokerHost().unloadBroker();
  EXPECT_EQ(broker.calls, (std::vector<std::string>{"login 2", "buy 3 0.5 0", "sell 42 2 0",
                                                    "command EUR/USD 137 2", "unloadBroker"}));
  EXPECT_TRUE(recordedMessages().empty());
  setBrokerHost(nullptr);
  brokerHost().login(kBrokerLogin);
  EXPECT_EQ(broker.calls.size(), 5u) << "back to the stand-in";
}

// The script functions reach the broker through the registered host only;
// the two commands that are the host's own settings reach no broker.
TEST_F(BrokerHostTest, ScriptFunctionsGoThroughTheRegisteredHost) {
  engine_test::RecordingBroker broker;
  setBrokerHost(&broker);
  AssetRecord current{};
  std::snprintf(current.Name, sizeof current.Name, "%s", "GER30");
  g->CurrentAsset = &current;
  double price = 0, balance = 0;
  EXPECT_EQ(login(1), 0);
  EXPECT_EQ(login(0), 0);
  login(2);
  login(4);
  brokerAsset("EURUSD", &price, nullptr, nullptr);
  brokerAccount("Second", "sub", &balance, nullptr, nullptr);
  brokerCommand(62, reinterpret_cast<void*>(5));
  EXPECT_EQ(brokerCommand(128, reinterpret_cast<void*>(9)), 1);
  EXPECT_EQ(brokerCommand(173, reinterpret_cast<void*>(250)), 1);
  EXPECT_EQ(g->BrokerPatch, 9u);
  EXPECT_EQ(g->HistoryRequestSize, 250);
  EXPECT_EQ(broker.calls,
            (std::vector<std::string>{"login 2", "loggedIn", "loggedIn", "login 0", "loggedIn", "login -1",
                                      "loggedIn", "mainAsset EURUSD", "accountOf Second sub",
                                      "command GER30 62 5"}));
  g->CurrentAsset = nullptr;
}

}  // namespace
