// The account state: balance, equity and margin from the trades in tests, and
// from the broker's account figures in live trading (each run's side of the
// execution), as one table of cases.
#include "engine/trades/account_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/asset_services.h"
#include "engine/state/global_state.h"
#include "engine/trades/execution.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/service_doubles.h"

namespace engine {
namespace {

// Names the run's account, and answers the broker's account call (its host)
// with preset figures, recording the accounts asked.
class AccountServices : public service_doubles::RecordingAssetServices {
 public:
  std::string runAccount() const override { return account; }
  // The account call records the name before it looks at `answers`, so a failing call still counts
  // as asked. A figure equal to kKeep is not written, which leaves the caller's own value behind
  // the pointer.
  class AccountBroker : public engine_test::RecordingBroker {
   public:
    explicit AccountBroker(AccountServices& s) : s_(s) {}
    int account(const char* name, double* b, double* t, double* m) override {
      s_.asked.push_back(name ? name : "(none)");
      if (!s_.answers) return 0;
      if (s_.balance != kKeep) *b = s_.balance;
      if (s_.tradeValue != kKeep) *t = s_.tradeValue;
      if (s_.margin != kKeep) *m = s_.margin;
      return 1;
    }

   private:
    AccountServices& s_;
  };
  // The broker stores just a reference to its owner, so it may be built before the fields declared
  // below it.
  AccountBroker host{*this};
  static constexpr double kKeep = -12345;  // the broker leaves the preset value
  std::string account;
  bool answers = true;
  double balance = kKeep, tradeValue = kKeep, margin = kKeep;
  std::vector<std::string> asked;
};

// One row holds the state before updateAccountState, the broker's answers to it and the state
// expected after it. Rows fill the fields by position, so a field inserted in the middle shifts
// the values of the whole table.
struct Case {
  const char* name;
  uint32_t runState;   // besides kRunActive
  uint32_t patch;      // BrokerPatch
  double capital, startBalance, balance;  // before
  bool brokerAnswers;
  double brokerBalance, brokerTradeValue, brokerMargin;  // kKeep: not given
  double newStartBalance, newBalance, newEquity, newMargin;
  bool asksBroker;
};

constexpr double K = AccountServices::kKeep;

// Every case has closed trades won 300, lost 100, open trades worth +50 and
// -20, and 75 of margin in use.
const Case kCases[] = {
    {"test with capital", kRunTest, 0, 1000, 0, 0, true, K, K, K, 0, 1200, 1230, 75, false},
    {"negative capital counts as its size", kRunTest, 0, -1000, 0, 0, true, K, K, K, 0, 1200, 1230, 75, false},
    {"first cycle keeps the balance as start", kRunTest | kRunFirstCycle, 0, 0, 0, 500, true, K, K, K,
     500, 700, 730, 75, false},
    {"later cycle starts from the start balance", kRunTest, 0, 0, 0, 500, true, K, K, K, 0, 200, 230, 75,
     false},
    {"live: broker balance and margin", kRunTrade, 0, 0, 0, 0, true, 2000, K, 150, 0, 2000, 2030, 150, true},
    {"live: broker trade value", kRunTrade, 0, 0, 0, 0, true, 2000, 40, K, 0, 2000, 2040, 75, true},
    {"live: trade value without balance", kRunTrade, 0, 0, 0, 0, true, K, 2100, K, 0, 2070, 2100, 75, true},
    {"live: no figures at all", kRunTrade, 0, 1000, 0, 0, true, K, K, K, 0, 1200, 1230, 75, true},
    {"live: patch 1 takes the balance as start only", kRunTrade, 1, 0, 0, 0, true, 3000, 40, 90, 3000,
     3200, 3230, 90, true},
    {"live: patch 1 keeps a known start", kRunTrade, 1, 0, 800, 900, true, 3000, K, K, 800, 1000, 1030, 75,
     true},
    {"live: failed account call", kRunTrade, 0, 1000, 0, 0, false, 5000, 10, 10, 0, 1200, 1230, 75, true},
    {"live lookback bar asks nothing", kRunTrade | kRunLookBack, 0, 1000, 0, 0, true, 5000, 10, 10, 0,
     1200, 1230, 75, false},
    {"live set-up call in the lookback asks", kRunTrade | kRunLookBack | kRunSetup, 0, 0, 0, 0, true, 5000,
     K, K, 0, 5000, 5030, 75, true},
    {"live first bar in the lookback asks", kRunTrade | kRunLookBack | kRunFirstBar, 0, 0, 0, 0, true, 5000,
     K, K, 0, 5000, 5030, 75, true},
};

// `broker` dies with the fixture while the installed pointers and the chosen execution are global.
// TearDown therefore takes both pointers out and puts back the simulated execution, which a live
// test leaves switched.
class AccountStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initGlobalState(0);
    setAssetServices(&broker);
    setBrokerHost(&broker.host);
  }
  void TearDown() override {
    setAssetServices(nullptr);
    setBrokerHost(nullptr);
    useExecution(simulatedExecution());
  }
  AccountServices broker;
};

// Closed trades give 300 - 100 = 200 and open ones 50 - 20 = 30, so capital 1000 ends at balance
// 1200 and equity 1230. Live, a balance of 2000 with trade value 40 gives equity 2040; a value of
// 2100 without a balance is taken as the equity, and the balance becomes 2100 - 30 = 2070. With
// patch 1 the 3000 becomes the start balance, and 3000 + 200 = 3200 the balance.
TEST_F(AccountStateTest, BalanceEquityAndMargin) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    initGlobalState(0);
    g->RunState = kRunActive | c.runState;
    // The execution is switched along with the run state because it decides whether the figures
    // come from the trades or from the broker.
    useExecution((c.runState & kRunTrade) ? liveExecution() : simulatedExecution());
    g->BrokerPatch = c.patch;
    g->Capital = c.capital;
    g->StartBalance = c.startBalance;
    g->Balance = c.balance;
    g->Stats.GrossWin = 300;
    g->Stats.GrossLoss = 100;
    g->WinValue = 50;
    g->LossValue = 20;
    g->MarginSum = 75;
    broker.answers = c.brokerAnswers;
    broker.balance = c.brokerBalance;
    broker.tradeValue = c.brokerTradeValue;
    broker.margin = c.brokerMargin;
    // The same broker serves all rows, so names left from the row before would spoil the count
    // checked below.
    broker.asked.clear();
    updateAccountState();
    EXPECT_DOUBLE_EQ(g->StartBalance, c.newStartBalance);
    EXPECT_DOUBLE_EQ(g->Balance, c.newBalance);
    EXPECT_DOUBLE_EQ(g->Equity, c.newEquity);
    EXPECT_DOUBLE_EQ(g->MarginValue, c.newMargin);
    EXPECT_EQ(broker.asked.size(), c.asksBroker ? 1u : 0u);
  }
}

// An empty account name reaches the broker as a null pointer, which the recorder notes as
// "(none)".
TEST_F(AccountStateTest, AccountOfTheRunIsAsked) {
  g->RunState = kRunActive | kRunTrade;
  useExecution(liveExecution());
  broker.account = "D12345";
  updateAccountState();
  broker.account = "";
  updateAccountState();
  EXPECT_EQ(broker.asked, (std::vector<std::string>{"D12345", "(none)"}));
}

// A balance worked out from the capital of 1000 would differ from the 7 set here, so any
// calculation shows.
TEST_F(AccountStateTest, NothingChangesWhenStoppedOrIdle) {
  g->Balance = 7;
  g->Capital = 1000;
  g->RunState = kRunActive | kRunTest;
  g->StatusFlags |= kStatusStop;
  updateAccountState();
  EXPECT_EQ(g->Balance, 7);
  // With the stop flag cleared, the second check rests on the missing kRunActive alone.
  g->StatusFlags = 0;
  g->RunState = kRunTest;
  updateAccountState();
  EXPECT_EQ(g->Balance, 7);
}

}  // namespace
}  // namespace engine
