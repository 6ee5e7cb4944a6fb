// Contract chains from ".t8" files written in their byte layout: the moment of
// the current bar, year file before single file, stale chains, the 20,000
// entry cap, cents and handles; order books from ".t2" files; contract
// symbols, selection by number and days to expiry.
#include "scriptlib/contracts/contract_chain.h"

#include <gtest/gtest.h>

#include "contract_fixture.h"
#include "scriptlib/data/datasets.h"

namespace {

using namespace contracts_test;
using engine::ContractEntry;
using namespace scriptlib;

ContractEntry* chain(engine::AssetRecord* a) { return static_cast<ContractEntry*>(a->ContractChain); }

class ContractChainTest : public ContractTest {};

TEST_F(ContractChainTest, UpdateTakesTheChainOfTheCurrentBarFromTheYearFile) {
  const std::vector<ChainRow> rows = fixtureChain();
  writeRows("History/SPY_2020.t8", rows);
  writeRows("History/SPY.t8", std::vector<ChainRow>(3, rows.back()));  // the year file wins
  const int perMoment = static_cast<int>(chainAt(kNewest, 100, 0).size());

  EXPECT_EQ(contractUpdate("", 0, 0), perMoment);
  EXPECT_EQ(spy->ContractCount, perMoment);
  EXPECT_EQ(spy->ContractStartRow, 0);
  EXPECT_EQ(spy->ContractDataset, (2020u << 16) | 1010u);
  EXPECT_STREQ(g->UnderlyingRoot, "SPY");
  EXPECT_EQ(g->CurrentContract, engine::emptyContract());
  // Entry by entry as written.
  for (int i = 0; i < perMoment; ++i) {
    const ContractEntry& c = chain(spy)[i];
    ASSERT_EQ(c.time, rows[i].time);
    ASSERT_EQ(c.strike, rows[i].strike);
    ASSERT_EQ(c.ask, rows[i].ask);
    ASSERT_EQ(c.bid, rows[i].bid);
    ASSERT_EQ(c.value, rows[i].value);
    ASSERT_EQ(c.underlying, rows[i].underlying);
    ASSERT_EQ(c.expiry, rows[i].expiry);
    ASSERT_EQ(static_cast<int>(c.type), rows[i].type);
  }

  // A day earlier the older moment is taken, from the same data set.
  barAt(kJan2 - 1);
  EXPECT_EQ(contractUpdate("", 0, 0), perMoment);
  EXPECT_EQ(spy->ContractStartRow, perMoment);
  EXPECT_EQ(chain(spy)[0].underlying, 98.0f);
  EXPECT_EQ(messages(), "");
}

// A bar of another year releases the chain data set and loads that year's
// file; the end of the session gives the handles back.
TEST_F(ContractChainTest, ANewYearLoadsItsOwnFileAndTheSessionEndFreesTheHandles) {
  writeRows("History/SPY_2020.t8", fixtureChain());
  std::vector<ChainRow> next = {optionRow(kJan2 + 366, 120, kExpiries[0], 0, 1, 120),
                                optionRow(kJan2 + 365, 120, kExpiries[0], 0, 1, 120)};
  next[0].expiry = next[1].expiry = 20210115;
  writeRows("History/SPY_2021.t8", next);
  ASSERT_GT(contractUpdate("", 0, 0), 1);
  barAt(kJan2 + 366.5);  // 2021-01-02 12:00
  EXPECT_EQ(contractUpdate("", 0, 0), 1);
  EXPECT_EQ(chain(spy)[0].expiry, 20210115);
  EXPECT_EQ(spy->ContractDataset, (2021u << 16) | 1010u);
  EXPECT_EQ(datasetEntry(1010)->rows, 2);

  freeDatasets();
  EXPECT_EQ(spy->ContractDataset, 0u);
  EXPECT_EQ(nextChainDataset, 1010);
}

TEST_F(ContractChainTest, UpdateFallsBackToTheSingleFileAndReportsWhatIsMissing) {
  writeRows("History/SPY.t8", fixtureChain());
  EXPECT_GT(contractUpdate("SPY", 0, 0), 0);
  EXPECT_EQ(spy->ContractDataset, 1010u);  // no year recorded for a single file

  engine::clearRecordedMessages();
  engine::AssetRecord* qqq = engine::findAsset("QQQ");
  engine::setupAssetRecord(qqq, "QQQ");
  g->CurrentAsset = qqq;
  EXPECT_EQ(contractUpdate("", 0, 0), 0);
  EXPECT_EQ(messages(), "\nError 062: Can't open QQQ.t8\nError 031: Can't load QQQ t8 dataset #1011");
  engine::freeMemory(qqq->ContractChain);
  qqq->ContractChain = nullptr;

  g->CurrentAsset = nullptr;
  EXPECT_EQ(contractUpdate("", 0, 0), 0);
}

TEST_F(ContractChainTest, AChainADayOrMoreBeforeTheBarIsNoChain) {
  writeRows("History/SPY_2020.t8", fixtureChain());
  barAt(kNewest + 1.5);
  EXPECT_EQ(contractUpdate("", 0, 0), 0);
  EXPECT_NE(messages().find("\nWarning 011: No SPY contracts at bar 5 ("), std::string::npos)
      << messages();
  EXPECT_EQ(spy->ContractCount, 0);
  // Not in a lookback with a LookBack, and not below verbosity 2.
  engine::clearRecordedMessages();
  g->RunState |= engine::kRunLookBack;
  g->LookBack = 10;
  EXPECT_EQ(contractUpdate("", 0, 0), 0);
  EXPECT_EQ(messages(), "");
}

TEST_F(ContractChainTest, AtMost20000EntriesOfOneMomentAreTaken) {
  std::vector<ChainRow> rows(25000, optionRow(kNewest, 100, kExpiries[0], 0, 1, 100));
  rows.push_back(optionRow(kOlder, 100, kExpiries[0], 1, 1, 100));
  writeRows("History/SPY_2020.t8", rows);
  EXPECT_EQ(contractUpdate("", 0, 0), 20000);
  EXPECT_EQ(spy->ContractCount, 20000);
}

TEST_F(ContractChainTest, FileCentsAreDividedAndBrokerCentsLeftAlone) {
  std::vector<ChainRow> rows = {{kNewest, 250, 240, 0.5f, 10, 10000, 9000, 20200117, 1},
                                {kOlder, 1, 1, 0, 0, 1, 1, 20200117, 1}};
  writeRows("History/SPY_2020.t8", rows);
  spy->SourceFlags = engine::kSourceFileContractCents | engine::kSourceBrokerContractCents;
  ASSERT_EQ(contractUpdate("", 0, 0), 1);
  const ContractEntry& c = chain(spy)[0];
  EXPECT_FLOAT_EQ(c.strike, 90);
  EXPECT_FLOAT_EQ(c.underlying, 100);
  EXPECT_FLOAT_EQ(c.ask, 2.5f);
  EXPECT_FLOAT_EQ(c.bid, 2.4f);
  EXPECT_FLOAT_EQ(c.value, 0.5f);  // kept as read

  // Only the strike flag of the files: nothing else changes.
  spy->SourceFlags = engine::kSourceFileStrikeCents;
  ASSERT_EQ(contractUpdate("", 0, 0), 1);
  EXPECT_FLOAT_EQ(chain(spy)[0].strike, 90);
  EXPECT_FLOAT_EQ(chain(spy)[0].underlying, 10000);
}

TEST_F(ContractChainTest, ADataSetOfAnotherRowSizeIsRefused) {
  dataNew(20, 3, 4);
  EXPECT_EQ(contractUpdate("SPY", 20, 0), 0);
  EXPECT_EQ(messages(), "\nError 031: Can't load SPY t8 dataset #20");
}

TEST_F(ContractChainTest, ChainHandlesRunOutAfter1499) {
  scriptlib::nextChainDataset = 1499;
  writeRows("History/SPY_2020.t8", fixtureChain());
  EXPECT_GT(contractUpdate("", 0, 0), 0);  // takes 1499
  engine::AssetRecord* qqq = engine::findAsset("QQQ");
  engine::setupAssetRecord(qqq, "QQQ");
  g->CurrentAsset = qqq;
  EXPECT_EQ(contractUpdate("", 0, 0), 0);
  EXPECT_EQ(messages(), "\nError 031: Too many option chains");
  engine::freeMemory(qqq->ContractChain);
  qqq->ContractChain = nullptr;
}

TEST_F(ContractChainTest, SelectionByNumberAndDaysToExpiry) {
  writeRows("History/SPY_2020.t8", fixtureChain());
  const int count = contractUpdate("", 0, 0);
  ASSERT_GT(count, 3);
  EXPECT_EQ(contract(0), nullptr);
  EXPECT_EQ(contract(count + 1), nullptr);  // no entry beyond the chain
  ContractEntry* third = contract(3);
  ASSERT_EQ(third, &chain(spy)[2]);
  EXPECT_EQ(g->CurrentContract, third);
  EXPECT_EQ(spy->ContractIndex, 2);

  // Days to 12:00 of the expiry day, from the current bar (2020-01-02 00:00).
  EXPECT_DOUBLE_EQ(contractDays(20200117), 15.5);
  EXPECT_DOUBLE_EQ(contractDays(static_cast<ContractEntry*>(nullptr)), 15.5);  // the current one
  EXPECT_DOUBLE_EQ(contractDays(0), 15.5);
  EXPECT_DOUBLE_EQ(contractDays(7), 7);
  g->ExpiryTime = 1630;
  EXPECT_NEAR(contractDays(20200124), 22 + 16 / 24.0, 1e-9);
  contract(static_cast<ContractEntry*>(nullptr));
  EXPECT_EQ(g->CurrentContract, engine::emptyContract());
  EXPECT_DOUBLE_EQ(contractDays(static_cast<ContractEntry*>(nullptr)), 0);

  // Trades: by their life in bars (daily bars), else by their exit date.
  engine::TradeRecord* t = contractTrade(engine::kContractCall, 100, 20200117, 1, false);
  EXPECT_DOUBLE_EQ(contractDays(t), 15.5);
  t->EntryBar = 3;
  t->ExitBars = 10;
  EXPECT_DOUBLE_EQ(contractDays(t), 8);  // bars 3 + 10 - 5, one day each
  t->ExitBars = 0;
  t->ExitTime = 0;
  EXPECT_DOUBLE_EQ(contractDays(t), 9999);
  EXPECT_DOUBLE_EQ(contractDays(static_cast<engine::TradeRecord*>(nullptr)), 0);
}

TEST_F(ContractChainTest, SymbolsOfOptionsFuturesAndOptionsOnFutures) {
  std::snprintf(spy->ContractExchange, sizeof spy->ContractExchange, "%s", "GLOBEX");
  setUnderlyingRoot("ES-FUT", true);
  EXPECT_STREQ(g->UnderlyingRoot, "ES");
  struct Case {
    float strike;
    int expiry;
    uint32_t type;
    const char* symbol;
  } cases[] = {
      {3000, 20200320, 0x21, "ES-FOP-20200320-3000-C--GLOBEX"},
      {2950.25f, 20200320, 0x22, "ES-FOP-20200320-2950-P--GLOBEX"},
      {101, 20200117, 0x1 | (8u << 16), "ES-OPT-20200117-101.00-C-CBOE"},
      {95.5f, 20200117, 0x2, "ES-OPT-20200117-95.50-P-GLOBEX"},
      {0, 20200320, 0x20, "ES-FUT-20200320--GLOBEX"},
      {100, 20200320, 0x0, ""},
  };
  for (const Case& c : cases) {
    ContractEntry e{};
    e.strike = c.strike;
    e.expiry = c.expiry;
    e.type = c.type;
    EXPECT_STREQ(strcon(&e), c.symbol) << c.symbol;
  }
  EXPECT_STREQ(contractSymbolName("ES", 0x21, 20200320, 3000, "EW3"), "ES-FOP-20200320-3000-C-EW3-GLOBEX");
  EXPECT_STREQ(strcon(static_cast<ContractEntry*>(nullptr)), "");
  EXPECT_STREQ(strcon(engine::emptyContract()), "");
  // Strikes in cents at the broker: the symbol carries them so.
  spy->SourceFlags = engine::kSourceBrokerStrikeCents;
  EXPECT_STREQ(contractSymbolName("ES", 1, 20200117, 1.01, ""), "ES-OPT-20200117-101.00-C-GLOBEX");

  // Trades: the asset's order symbol for others, the contract symbol for
  // contract trades, rooted at the asset's name.
  spy->SourceFlags = 0;
  spy->ContractExchange[0] = '\0';
  engine::TradeRecord* plain = contractTrade(0, 0, 20200117, 1, false);
  EXPECT_STREQ(strcon(plain), "SPY");
  engine::TradeRecord* put = contractTrade(engine::kContractPut, 95, 20200117, 1, true);
  EXPECT_STREQ(strcon(put), "SPY-OPT-20200117-95.00-P");
}

// Order books: the quotes of the moment of the current bar, within an hour.
TEST_F(ContractChainTest, OrderBooksOfTheCurrentBar) {
  const double t0 = kJan2 - 0.5 / 24, t1 = kJan2 - 5.0 / 24, t2 = kJan2 - 3;
  std::vector<BookRow> rows;
  for (int i = 0; i < 6; ++i) rows.push_back({t0, i < 3 ? -(1.10f - i * 0.01f) : 1.11f + (i - 3) * 0.01f, 10.0f + i});
  for (int i = 0; i < 4; ++i) rows.push_back({t1, i < 2 ? -1.0f : 1.2f, 1});
  rows.push_back({t2, 1.3f, 1});
  writeRows("History/EURUSD_2020.t2", rows);

  EXPECT_EQ(orderUpdate("EURUSD", 0), 6);
  EXPECT_EQ(g->OrderBookRow, 0);
  EXPECT_EQ(datasetEntry(kOrderBookDataset)->rows, 11);
  EXPECT_EQ(dataVar(kOrderBookDataset, 4, 2), 14.0);

  barAt(t1 + 0.5 / 24);  // between the two moments: the older one
  EXPECT_EQ(orderUpdate("EURUSD", 0), 4);
  EXPECT_EQ(g->OrderBookRow, 6);

  barAt(t1 + 1.0 / 24);  // quotes exactly one hour old: none
  EXPECT_EQ(orderUpdate("EURUSD", 0), 0);
  EXPECT_NE(messages().find("\nWarning 011: No EURUSD orders at bar 5 ("), std::string::npos)
      << messages();

  engine::clearRecordedMessages();
  EXPECT_EQ(orderUpdate("", 0), 0);
  EXPECT_EQ(messages(), "\nError 011: orderUpdate invalid parameters");
  engine::clearRecordedMessages();
  EXPECT_EQ(orderUpdate("GBPUSD", 7), 0);
  EXPECT_EQ(messages(), "\nError 062: Can't open GBPUSD.t2\nError 031: Can't load GBPUSD t2 dataset #7");
}

}  // namespace
