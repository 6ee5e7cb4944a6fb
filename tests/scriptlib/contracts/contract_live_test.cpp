// The contract functions in live trading, against a broker double that
// records every command and hands out a small chain, an order book, quotes
// in cents and positions: the command sequences, the cents conversions, the
// recorded chain file, positions and exercise.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "contract_fixture.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/execution.h"
#include "scriptlib/contracts/contract_chain.h"
#include "scriptlib/contracts/contract_selection.h"
#include "tests/engine/broker/recording_broker.h"

namespace {

using namespace contracts_test;
using engine::ContractEntry;
using namespace scriptlib;

struct Command {
  int code;
  std::string text;  // the symbol of 132 and 53
  intptr_t argument;
};

// Chain entries as the broker sends them: the trading class in the time
// field, strikes, quotes and underlying in cents, the CBOE exchange index.
class ChainBroker : public engine_test::RecordingBroker {
 public:
  double command(engine::AssetRecord*, int code, intptr_t argument) override {
    const bool text = code == kBrokerSetSymbol || code == kBrokerGetPosition;
    commands.push_back({code, text ? reinterpret_cast<const char*>(argument) : "", argument});
    switch (code) {
      case kBrokerGetOptions: {
        ContractEntry* chain = reinterpret_cast<ContractEntry*>(argument);
        for (int i = 0; i < 3; ++i) {
          chain[i] = {};
          std::memcpy(&chain[i].time, "SPYW", 4);
          chain[i].strike = 9500.0f + 500 * i;
          chain[i].expiry = 20371218;
          chain[i].type = 1 | (8u << 16);
          chain[i].ask = i == 1 ? 0.0f : 300.0f;  // the middle one is not quoted yet
          chain[i].bid = i == 1 ? 0.0f : 290.0f;
          chain[i].underlying = 10000;
        }
        return 3;
      }
      case kBrokerGetBook: {
        BookRow* rows = reinterpret_cast<BookRow*>(argument);
        rows[0] = {kJan2, -1.1f, 5};
        rows[1] = {kJan2, 1.2f, 7};
        return 2;
      }
      case kBrokerGetUnderlying: return 10100;
      case kBrokerGetPosition: return positions[commands.back().text];
      case kBrokerExercise: return 1;
      default: return 0;
    }
  }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const Command& c : commands) out.push_back(c.code);
    return out;
  }
  // The broker's quote of a contract symbol, in cents.
  int asset(engine::AssetRecord*, const char* symbol, double* price, double* spread, double* volume,
            double*, double*, double*, double*, double*, double*) override {
    symbols.push_back(symbol);
    *price = 250;
    *spread = 10;
    *volume = 77;
    return 1;
  }
  std::vector<Command> commands;
  std::map<std::string, int> positions;
  std::vector<std::string> symbols;
};

class ContractLiveTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    g->RunState = (g->RunState & ~engine::kRunTest) | engine::kRunTrade;
    engine::useExecution(engine::liveExecution());
    std::snprintf(spy->OrderSymbol, sizeof spy->OrderSymbol, "%s", "SPY-STK-SMART");
    spy->SourceFlags = engine::kSourceBrokerContractCents;
    engine::setBrokerHost(&broker);
  }
  void TearDown() override {
    engine::setBrokerHost(nullptr);
    ContractTest::TearDown();
  }
  ContractEntry* chain() { return static_cast<ContractEntry*>(spy->ContractChain); }

  ChainBroker broker;
};

TEST_F(ContractLiveTest, TheChainComesFromTheBrokerInCents) {
  EXPECT_EQ(contractUpdate("", 0, engine::kContractCall), 3);
  EXPECT_EQ(broker.codes(), (std::vector<int>{kBrokerSetMultiplier, kBrokerSetSymbol, kBrokerGetOptions}));
  EXPECT_EQ(broker.commands[0].argument, 100);
  EXPECT_EQ(broker.commands[1].text, "SPY");
  EXPECT_STREQ(g->UnderlyingRoot, "SPY");
  EXPECT_STREQ(spy->ContractExchange, "CBOE");
  EXPECT_FLOAT_EQ(chain()[0].strike, 95);
  EXPECT_FLOAT_EQ(chain()[0].ask, 3);
  EXPECT_FLOAT_EQ(chain()[0].bid, 2.9f);
  EXPECT_FLOAT_EQ(chain()[0].underlying, 100);
  // Options on a future: the future's full symbol goes to the broker, its
  // root becomes the underlying root.
  broker.commands.clear();
  contractUpdate("ES-FUT-20200320", 0, 0x21);
  ASSERT_EQ(broker.codes(), (std::vector<int>{kBrokerSetMultiplier, kBrokerSetSymbol, kBrokerGetFutureOptions}));
  EXPECT_EQ(broker.commands[1].text, "ES-FUT-20200320");
  EXPECT_STREQ(g->UnderlyingRoot, "ES");
  broker.commands.clear();
  contractUpdate("ES", 0, 0x20);
  EXPECT_EQ(broker.codes().back(), kBrokerGetFutures);
  // A kind without call, put or future bits asks nothing.
  broker.commands.clear();
  EXPECT_EQ(contractUpdate("", 0, 0), 0);
  EXPECT_EQ(broker.codes(), (std::vector<int>{kBrokerSetMultiplier, kBrokerSetSymbol}));
  EXPECT_NE(messages().find("\nWarning 011: No SPY contracts"), std::string::npos);
}

// Open contract trades find their contracts in the new chain by strikes in
// the asset's units, not in the broker's cents, and are quoted for them.
TEST_F(ContractLiveTest, TradesFollowTheBrokersChainInTheAssetsUnits) {
  engine::TradeRecord* t = contractTrade(engine::kContractCall, 100, 20371218, 1, false);
  g->RunState |= engine::kRunContracts;
  ASSERT_EQ(contractUpdate("", 0, engine::kContractCall), 3);
  EXPECT_EQ(broker.symbols, (std::vector<std::string>{"SPY-OPT-20371218-10000.00-C-CBOE"}));
  EXPECT_FLOAT_EQ(t->Price, 2.5f);
  EXPECT_NEAR(t->Spread, 0.1, 1e-6);
  EXPECT_FLOAT_EQ(t->ContractPrice, 101);
}

TEST_F(ContractLiveTest, QuotesComeFromTheBrokerForTheContractsSymbol) {
  ASSERT_EQ(contractUpdate("", 0, engine::kContractCall), 3);
  ContractEntry* c = contractNext(1, 20371218, 95);  // 100, not quoted yet
  ASSERT_NE(c, nullptr);
  double spread = 0, underlying = 0;
  EXPECT_DOUBLE_EQ(contractQuote(c, &spread, &underlying), 2.5);
  // The broker takes strikes in cents, and so its symbols carry them.
  EXPECT_EQ(broker.symbols, (std::vector<std::string>{"SPY-OPT-20371218-10000.00-C-CBOE"}));
  EXPECT_FLOAT_EQ(c->bid, 2.4f);
  EXPECT_FLOAT_EQ(c->volume, 77);
  EXPECT_NEAR(spread, 0.1, 1e-6);
  EXPECT_DOUBLE_EQ(underlying, 101);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(chain()[i].underlying, 101);  // the whole expiry
}

TEST_F(ContractLiveTest, RecordedChainsGoToTheFrontOfThisYearsFile) {
  ASSERT_EQ(contractUpdate("", 0, engine::kContractCall), 3);
  const double now = engine::nowUtc(0);
  EXPECT_EQ(contractRecord("SPY", 90, 200, 0, 0), 3);
  const std::time_t seconds = static_cast<std::time_t>((now - 25569) * 86400);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  const int year = fields.tm_year + 1900;
  const std::string file = "History/SPY_" + std::to_string(year) + ".t8";
  ASSERT_EQ(std::filesystem::file_size(file), 3 * sizeof(ChainRow));
  EXPECT_EQ(contractRecord("SPY", 99, 0, 0, 0), 2);  // strikes of 99 and more
  ASSERT_EQ(std::filesystem::file_size(file), 5 * sizeof(ChainRow));
  std::ifstream in(file, std::ios::binary);
  ChainRow first;
  in.read(reinterpret_cast<char*>(&first), sizeof first);
  EXPECT_EQ(first.strike, 100);  // the newer rows stand in front
  EXPECT_GE(first.time, now);
  EXPECT_EQ(contractRecord("SPY", 0, 0, 0, -1), 1);  // a negative day limit counts entries
  EXPECT_EQ(contractRecord("SPY", 0, 0, 9000, 0), 0);  // none expires that late
}

TEST_F(ContractLiveTest, OrderBooksComeFromTheBroker) {
  g->OrderBookRow = 9;
  EXPECT_EQ(orderUpdate("EUR/USD", 0), 2);
  EXPECT_EQ(g->OrderBookRow, 0);
  EXPECT_EQ(broker.commands[0].text, "EUR/USD");
  EXPECT_EQ(dataVar(kOrderBookDataset, 1, 1), 1.2f);
  EXPECT_EQ(datasetEntry(kOrderBookDataset)->rows, kOrderBookRows);
}

TEST_F(ContractLiveTest, PositionsAndExerciseAtTheBroker) {
  ASSERT_EQ(contractUpdate("", 0, engine::kContractCall), 3);
  engine::TradeRecord* t = contractTrade(engine::kContractCall, 95, 20371218, 2, false);
  t->EntryTime = engine::nowUtc(0) - 1;
  const std::string symbol = strcon(t);
  EXPECT_EQ(symbol, "SPY-OPT-20371218-9500.00-C-CBOE");
  broker.positions[symbol] = 2;
  EXPECT_EQ(contractCheck(t, 3), 2);
  EXPECT_EQ(contractPosition(t), 2);

  // The broker holds the underlying instead: its position is returned.
  broker.positions[symbol] = 0;
  broker.positions["SPY"] = 200;
  g->OptionFlags = 3;
  EXPECT_EQ(contractCheck(t, 0), 200);
  EXPECT_NE(messages().find(" Pos 0 UnlPos 200"), std::string::npos) << messages();
  // Within 5 seconds of the entry nothing is asked.
  broker.commands.clear();
  t->EntryTime = engine::nowUtc(0);
  EXPECT_EQ(contractCheck(t, 3), 2);
  EXPECT_TRUE(broker.commands.empty());

  engine::clearRecordedMessages();
  EXPECT_EQ(engine::contractExercise(t, 0), 1);
  ASSERT_EQ(broker.codes(), (std::vector<int>{kBrokerSetSymbol, kBrokerExercise}));
  EXPECT_EQ(broker.commands[0].text, symbol);
  EXPECT_EQ(broker.commands[1].argument, 2);
  EXPECT_NE(messages().find(" exercise pending - 2 Call 20371218 95.0 200@"), std::string::npos)
      << messages();
}

}  // namespace
