// Contract selection on the fixture chain (Black-Scholes quotes, delta in the
// value field): by type, expiry, strike, delta and relative strike; the next
// strike; prices against the model; contract trades kept in step with a new
// chain; positions outside live trading; combination legs.
#include "scriptlib/contracts/contract_selection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/number_format.h"
#include "contract_fixture.h"
#include "engine/trades/execution.h"
#include "scriptlib/contracts/contract_chain.h"

namespace {

using namespace contracts_test;
using engine::ContractEntry;
using namespace scriptlib;

class ContractSelectionTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    writeRows("History/SPY_2020.t8", fixtureChain());
    ASSERT_GT(contractUpdate("", 0, 0), 0);
  }
};

TEST_F(ContractSelectionTest, SelectsByTypeExpiryAndStrike) {
  struct Case {
    int type, days;
    double strike;
    int expiry;
    float found;
  } cases[] = {
      {1, 10, 101.3, 20200117, 101},       // nearest expiry at or after 10 days
      {2, 20, 95, 20200124, 95},           // a put, the weekly expiry
      {1 | kContractMonthly, 20, 100, 20200221, 100},  // monthly: the 24th is no monthly expiry
      {1, 20200221, 104, 20200221, 105},   // days as an expiry date: exactly that one
      {1, 10, 100.5, 20200117, 100},       // a tie: the first in chain order
      {1 | kContractRelative, 10, 5, 20200117, 105},   // 5 above the underlying of 100
      {1, 40, 200, 20200221, 150},         // beyond the strikes: the highest
  };
  for (const Case& c : cases) {
    ContractEntry* e = contract(c.type, c.days, c.strike);
    ASSERT_NE(e, nullptr) << c.type << " " << c.days << " " << c.strike;
    EXPECT_EQ(e->expiry, c.expiry) << c.strike;
    EXPECT_EQ(e->strike, c.found) << c.strike;
    EXPECT_EQ(static_cast<int>(e->type & 3), c.type & 3);
    EXPECT_EQ(g->CurrentContract, e);
    EXPECT_EQ(e, static_cast<ContractEntry*>(spy->ContractChain) + spy->ContractIndex);
  }
  // The future: no call or put bits, the nearest expiry of that type.
  ContractEntry* future = contractFind(engine::kContractFuture, 30, 0, kFieldStrike);
  ASSERT_NE(future, nullptr);
  EXPECT_EQ(future->expiry, kFutureExpiry);
  EXPECT_EQ(messages(), "");
}

TEST_F(ContractSelectionTest, SelectsByDeltaAsTheModelHasIt) {
  // The strike whose delta comes nearest, found here from the model alone.
  for (double target : {0.25, 0.5, 0.8}) {
    const Expiry& e = kExpiries[0];
    const BlackScholes bs{100, e.days / 365.0};
    double best = 0, bestDistance = 1e9;
    for (double k = 50; k <= 150; k += e.step)
      if (std::fabs(bs.callDelta(k) - target) < bestDistance) {
        bestDistance = std::fabs(bs.callDelta(k) - target);
        best = k;
      }
    ContractEntry* c = contractFind(1, 10, target, kFieldValue);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->strike, best) << target;
  }
  ContractEntry* put = contractFind(2, 10, -0.3, kFieldValue);
  ASSERT_NE(put, nullptr);
  const BlackScholes bs{100, 15.5 / 365};
  EXPECT_NEAR(bs.putDelta(put->strike), -0.3, 0.05);
  EXPECT_LT(std::fabs(bs.putDelta(put->strike) + 0.3), std::fabs(bs.putDelta(put->strike + 1) + 0.3));
  EXPECT_LT(std::fabs(bs.putDelta(put->strike) + 0.3), std::fabs(bs.putDelta(put->strike - 1) + 0.3));
}

TEST_F(ContractSelectionTest, FailedSearchesLeaveNoContract) {
  // The strike of a bad search is written by the number formatter.
  const std::string bad = std::string("\nError 011: Bad SPY contract: type 1 days 0 strk ") +
                          analysis::sftoa(100, 4);
  struct Case {
    int type, days;
    double target;
    std::string message;
  } cases[] = {
      {1, 90, 100, "\nError 011: Type 1 DTE 90 Find 100.00 no contracts!"},  // no expiry that late
      {1, 20200118, 100, "\nError 011: Type 1 DTE 20200118 Find 100.00 no contracts!"},
      {1, 0, 100, bad},
      {0, 0, 0, ""},  // asks for nothing: silent
  };
  for (const Case& c : cases) {
    contract(1, 10, 100);
    engine::clearRecordedMessages();
    EXPECT_EQ(contract(c.type, c.days, c.target), nullptr);
    EXPECT_EQ(messages(), c.message);
    EXPECT_EQ(g->CurrentContract, engine::emptyContract());
    EXPECT_EQ(g->CurrentContract->strike, 0);
  }
  EXPECT_EQ(contractFind(1, 10, 100, 9), nullptr);  // no such field
}

TEST_F(ContractSelectionTest, NextStrikeUpAndDown) {
  ContractEntry* lowest = contractNext(1, 20200117, 0);
  ASSERT_NE(lowest, nullptr);
  EXPECT_EQ(lowest->strike, 50);
  EXPECT_EQ(contractNext(1, 20200117, 100)->strike, 101);
  EXPECT_EQ(contractNext(1, 20200124, 100)->strike, 105);
  EXPECT_EQ(contractNext(2, 20200124, -100)->strike, 95);  // the highest below 100
  EXPECT_EQ(contractNext(1, 20200117, -50.5)->strike, 50);
  EXPECT_EQ(contractNext(1, 20200117, 150), nullptr);
  EXPECT_EQ(g->CurrentContract, engine::emptyContract());
  EXPECT_EQ(contractNext(1, 20200117, -50), nullptr);
}

TEST_F(ContractSelectionTest, PricesAreTheModelsAndTheSpreadIsScaled) {
  const BlackScholes bs{100, 15.5 / 365};
  for (double k : {80.0, 95.0, 100.0, 107.0, 125.0}) {
    ContractEntry* c = contract(1, 10, k);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(contractPrice(c), bs.call(k), 1e-5 * std::max(1.0, bs.call(k))) << k;
    ContractEntry* p = contract(2, 10, k);
    EXPECT_NEAR(contractPrice(p), bs.put(k), 1e-5 * std::max(1.0, bs.put(k))) << k;
    // Put-call parity without rates holds for the chain's prices.
    EXPECT_NEAR(contractPrice(c) - contractPrice(p), 100 - k, 1e-4);
  }
  ContractEntry* c = contract(1, 10, 100);
  g->SpreadFactor = 2;
  double spread = 0, underlying = 0;
  EXPECT_FLOAT_EQ(static_cast<float>(contractQuote(c, &spread, &underlying)), c->ask);
  EXPECT_NEAR(spread, 2 * 0.02 * bs.call(100), 1e-4);
  EXPECT_EQ(underlying, 100);
  // One side only: that side.
  ContractEntry oneSided = *c;
  oneSided.bid = 0;
  EXPECT_FLOAT_EQ(static_cast<float>(contractPrice(&oneSided)), c->ask);
  EXPECT_EQ(contractPrice(static_cast<ContractEntry*>(nullptr)), 0);
  EXPECT_EQ(contractPrice(engine::emptyContract()), 0);
}

TEST_F(ContractSelectionTest, ContractTradesFollowTheChain) {
  // A day earlier: the chain of spot 98 is loaded and a call is held.
  barAt(kJan2 - 1);
  ASSERT_GT(contractUpdate("", 0, 0), 0);
  engine::TradeRecord* t = contractTrade(engine::kContractCall, 100, 20200117, 2, false);
  t->EntryPrice = 1.0f;
  ContractEntry* c = contract(t);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->strike, 100);
  EXPECT_EQ(c->expiry, 20200117);
  g->RunState |= engine::kRunContracts;

  // The next day's chain (spot 100) prices the trade from its own entry.
  barAt(kJan2);
  ASSERT_GT(contractUpdate("", 0, 0), 0);
  const BlackScholes bs{100, 15.5 / 365};
  EXPECT_NEAR(t->Price, bs.call(100) * 1.01, 1e-4);      // the ask
  EXPECT_NEAR(t->Spread, bs.call(100) * 0.02, 1e-4);     // ask - bid
  EXPECT_EQ(t->ContractPrice, 100);                        // the underlying
  EXPECT_EQ(g->CurrentContract, engine::emptyContract());  // the update leaves none selected
  EXPECT_NEAR(contractPrice(t), bs.call(100), 1e-4);
  // Between runs (a panel's click after the run: no side chosen) the price
  // is read and the trade is not valued.
  const float profit = t->Profit = 12345;
  engine::clearExecution();
  EXPECT_NEAR(contractPrice(t), bs.call(100), 1e-4);
  engine::useExecution(engine::simulatedExecution());
  EXPECT_EQ(t->Profit, profit);

  // A trade whose contract is not in the chain (no such expiry): reported
  // once a day.
  engine::TradeRecord* gone = contractTrade(engine::kContractPut, 101.5, 20200131, 1, false);
  engine::clearRecordedMessages();
  ASSERT_GT(contractUpdate("", 0, 0), 0);
  ASSERT_GT(contractUpdate("", 0, 0), 0);
  const std::string text = messages();
  EXPECT_NE(text.find(" Put 20200131 101.50 100@"), std::string::npos) << text;
  EXPECT_EQ(text.find("not traded today"), text.rfind("not traded today")) << text;
  EXPECT_EQ(gone->Price, 0);

  engine::clearRecordedMessages();
  engine::TradeRecord* none = contractTrade(0, 0, 20200117, 1, false);
  EXPECT_EQ(contract(none), nullptr);
  EXPECT_EQ(messages(), "\nError 011: No contract for trade 501");
}

TEST_F(ContractSelectionTest, PositionsOutsideLiveTradingAreTheLots) {
  engine::TradeRecord* longCall = contractTrade(engine::kContractCall, 100, 20200117, 3, false);
  engine::TradeRecord* shortPut = contractTrade(engine::kContractPut, 95, 20200117, 2, true);
  EXPECT_EQ(contractCheck(longCall, 3), 3);
  EXPECT_EQ(contractCheck(shortPut, 3), -2);
  EXPECT_EQ(contractPosition(shortPut), -2);
  EXPECT_EQ(contractPosition(contract(1, 10, 100)), 0);
  shortPut->Flags &= ~engine::kTradeOpen;
  EXPECT_EQ(contractCheck(shortPut, 3), 0);
  EXPECT_EQ(contractCheck(contractTrade(0, 0, 20200117, 1, false), 3), 0);
}

TEST_F(ContractSelectionTest, ComboLegs) {
  engine::ComboRecord* combo = g->CurrentCombo;
  ContractEntry* call = contract(1, 10, 105);
  ContractEntry* put = contract(2, 10, 95);
  engine::TradeRecord* t1 = contractTrade(engine::kContractCall, 105, 20200117, 1, false);
  engine::TradeRecord* t2 = contractTrade(engine::kContractPut, 95, 20200117, 1, false);
  EXPECT_EQ(comboLegs(), 0);
  *combo = {{call, put, nullptr, nullptr}, {t1, t2, nullptr, nullptr}};
  EXPECT_EQ(comboLegs(), 2);
  EXPECT_EQ(comboLeg(2), t2);
  EXPECT_EQ(g->CurrentContract, put);
  EXPECT_EQ(g->ComboLeg, 2);
  EXPECT_EQ(comboLeg(3), nullptr);
  EXPECT_EQ(messages(), "\nError 011: No contract for combo leg 3");
  engine::clearRecordedMessages();
  combo->trades[3] = t1;
  combo->contracts[3] = call;
  EXPECT_EQ(comboLegs(), 3);
  EXPECT_EQ(comboLeg(4), nullptr);
  EXPECT_EQ(messages(), "\nError 011: No contract for combo leg 4");
  *combo = {};
}

}  // namespace
