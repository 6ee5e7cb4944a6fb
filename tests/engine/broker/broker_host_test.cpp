// The broker host seam: the host installed in the service record gets every
// call, the script functions' too (an empty slot is the service record's test,
// tests/engine/run/service_record_test.cpp).
#include "engine/broker/broker_host.h"

#include <gtest/gtest.h>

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
  AssetRecord asset{};
  TradeRecord trade{};
};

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
