// The asset map and records: keys of 15 characters, defaults, symbols with
// accounts, cost validation, `assetAdd`, broker values and subscription.
#include "engine/assets/asset_map.h"

#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/assets/price_access.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;
using AssetMapTest = AssetsTest;

// Both long names are cut to ABCDEFGHIJKLMNO and meet in one record; the name of fourteen letters
// has a key of its own.
TEST_F(AssetMapTest, NamesSharingFifteenCharactersShareOneRecord) {
  AssetRecord* a = findAsset("ABCDEFGHIJKLMNOxyz");
  AssetRecord* b = findAsset("ABCDEFGHIJKLMNOpq");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, findAsset("ABCDEFGHIJKLMN"));
  EXPECT_EQ(findAsset(""), nullptr);
  EXPECT_EQ(findAsset(nullptr), nullptr);
  // A new record is zero-filled; records keep their address while others are added.
  EXPECT_EQ(a->Price, 0.0);
  // Code keeps plain pointers to records, such as g->CurrentAsset, so a hundred insertions must
  // not move an existing one.
  for (int i = 0; i < 100; ++i) findAsset(("X" + std::to_string(i)).c_str());
  EXPECT_EQ(findAsset("ABCDEFGHIJKLMNO"), a);
  // A key that is the beginning of another sorts before it, and the keys starting with X come
  // after both.
  EXPECT_EQ(assetByIndex(0), findAsset("ABCDEFGHIJKLMN")) << "key order";
  EXPECT_EQ(assetByIndex(1), a);
  // The index one past the last record gives null, not an invalid pointer.
  EXPECT_EQ(assetByIndex(static_cast<int>(assetMap().size())), nullptr);
}

TEST_F(AssetMapTest, SetupGivesNamedAndUnnamedDefaults) {
  AssetRecord* a = findAsset("Gold");
  setupAssetRecord(a, "Gold");
  EXPECT_STREQ(a->Name, "Gold");
  EXPECT_STREQ(a->OrderSymbol, "Gold");
  EXPECT_STREQ(a->HistorySymbol, "Gold");
  EXPECT_EQ(a->Price, 50.0);
  EXPECT_EQ(a->InitialPrice, 50.0);
  EXPECT_EQ(a->PIP, 0.01);
  EXPECT_EQ(a->Leverage, 2.0);
  // Price / Leverage * PIPCost / PIP with the defaults gives 50 / 2 * 0.01 / 0.01 = 25.
  EXPECT_DOUBLE_EQ(a->MarginCost, 50.0 / 2.0 * 0.01 / 0.01);
  // Comparing with the whole mask requires both bits; a plain truth test would pass with one of
  // them.
  EXPECT_EQ(a->AssetFlags & 0x180u, 0x180u);
  EXPECT_EQ(a->LotAmount, 1.0);

  // The set-up also works on a record outside the map. Without a name it takes other defaults for
  // price, pip size and leverage.
  AssetRecord b{};
  setupAssetRecord(&b, "");
  EXPECT_EQ(b.Price, 1.0);
  EXPECT_EQ(b.PIP, 0.0001);
  EXPECT_EQ(b.Leverage, 1.0);
  EXPECT_TRUE(b.AssetFlags & kAssetLowLeverage);
}

TEST_F(AssetMapTest, SymbolTextsWithAccounts) {
  struct Case {
    const char* text;
    const char* order;
    const char* orderAccount;
    const char* price;
    const char* priceAccount;
    const char* history;
    const char* historyAccount;
    bool noSymbol;
  };
  // The parts between exclamation marks are the order, price and history symbols, each with an
  // optional account before a colon. A part left out takes symbol and account from the part before
  // it, so the first case gets its history from B:EUR/USD. A blank order part sets the no-symbol
  // flag, and an account is cut to fifteen characters.
  const Case cases[] = {
      {"A:EURUSD!B:EUR/USD", "EURUSD", "A", "EUR/USD", "B", "EUR/USD", "B", false},
      {"EURUSD", "EURUSD", "", "EURUSD", "", "EURUSD", "", false},
      {"X!Y!W:Z", "X", "", "Y", "", "Z", "W", false},
      {" !P", "", "", "P", "", "P", "", true},
      {":ABC", ":ABC", "", ":ABC", "", ":ABC", "", false},  // a colon in the first place is no account
      {"LONGACCOUNTNAME123:S", "S", "LONGACCOUNTNAME", "S", "LONGACCOUNTNAME", "S",
       "LONGACCOUNTNAME", false},
  };
  for (const Case& c : cases) {
    // Each case starts with a zeroed record, or symbols and flags of the case before could hide a
    // missing assignment.
    AssetRecord a{};
    std::strcpy(a.Name, "Test");
    parseAssetSymbols(&a, c.text);
    EXPECT_STREQ(a.OrderSymbol, c.order) << c.text;
    EXPECT_STREQ(a.OrderAccount, c.orderAccount) << c.text;
    EXPECT_STREQ(a.PriceSymbol, c.price) << c.text;
    EXPECT_STREQ(a.PriceAccount, c.priceAccount) << c.text;
    EXPECT_STREQ(a.HistorySymbol, c.history) << c.text;
    EXPECT_STREQ(a.HistoryAccount, c.historyAccount) << c.text;
    EXPECT_EQ((a.AssetFlags & kAssetNoSymbol) != 0, c.noSymbol) << c.text;
  }
}

// Of the 45 characters 39 are kept, while the message quotes the symbol in full.
TEST_F(AssetMapTest, OverlongSymbolIsReportedAndCut) {
  AssetRecord a{};
  std::string symbol(45, 'S');
  parseAssetSymbols(&a, symbol.c_str());
  EXPECT_EQ(std::strlen(a.OrderSymbol), 39u);
  EXPECT_NE(messages().find("Error 054: " + symbol + " invalid symbol"), std::string::npos);
  EXPECT_EQ(modeOf("invalid symbol"), 0x20005);
}

// The symbol text names no account, so the price account comes from the account's price source,
// cut to fifteen characters. An entry flag records that this happened.
TEST_F(AssetMapTest, AccountPriceSourceOverridesThePriceAccount) {
  services.priceSource = "WEBSOURCE_LONG_NAME";
  AssetRecord a{};
  parseAssetSymbols(&a, "EURUSD");
  EXPECT_STREQ(a.PriceAccount, "WEBSOURCE_LONG_");
  EXPECT_TRUE(g->EntryFlags & kEntryPriceSource);
}

// Margin and leverage determine each other. The first record gives the margin and gets its
// leverage, the second gives the leverage and gets its margin.
TEST_F(AssetMapTest, ValidationDerivesMarginOrLeverage) {
  AssetRecord a{};
  std::strcpy(a.Name, "GER40");
  a.Price = 17000;
  a.PIP = 1;
  a.PIPCost = 1.1;
  a.MarginCost = 850;
  a.LotAmount = 1;
  // Set beforehand so that the check below can show that validation clears it.
  g->DataFlags |= kDataMarginCapital;
  validateAssetRecord(&a);
  // Price / MarginCost * PIPCost / PIP is 17000 / 850 * 1.1 / 1 = 22.
  EXPECT_DOUBLE_EQ(a.Leverage, 17000 / 850.0 * 1.1);
  EXPECT_FALSE(a.AssetFlags & kAssetMarginFromLeverage);
  EXPECT_FALSE(g->DataFlags & kDataMarginCapital);
  // The limit is 1000000000 divided by the lot amount: unchanged for a lot amount of 1, and
  // 1000000 for the 1000 of the second record.
  EXPECT_EQ(a.MaxLots, 1000000000);
  EXPECT_FALSE(a.AssetFlags & kAssetCurrencyPair);

  AssetRecord b{};
  std::strcpy(b.Name, "EUR/USD");
  b.Price = 1.1;
  b.PIP = 0.0001;
  b.PIPCost = 0.1;
  b.Leverage = 100;
  b.LotAmount = 1000;
  validateAssetRecord(&b);
  EXPECT_DOUBLE_EQ(b.MarginCost, 1.1 / 100 * 0.1 / 0.0001);
  EXPECT_TRUE(b.AssetFlags & kAssetMarginFromLeverage);
  EXPECT_TRUE(b.AssetFlags & kAssetCurrencyPair);
  EXPECT_EQ(b.MaxLots, 1000000);
  // No symbol was parsed for this record, so its name serves as the order symbol.
  EXPECT_STREQ(b.OrderSymbol, "EUR/USD");
  EXPECT_EQ(b.HourZone, -24);
  EXPECT_EQ(b.DayMark, 1);
}

// Both faults are only reported: validation goes on and fills in usable values.
TEST_F(AssetMapTest, MissingPipValueAndBadLotAmountAreReported) {
  AssetRecord a{};
  std::strcpy(a.Name, "USD/JPY");
  a.Price = 150;
  a.LotAmount = 0.5;
  validateAssetRecord(&a);
  EXPECT_NE(messages().find("Warning 054: USD/JPY no pip value"), std::string::npos);
  EXPECT_EQ(a.PIP, 0.01);
  EXPECT_EQ(a.PIPCost, 0.01);
  EXPECT_NE(messages().find("Error 054: USD/JPY invalid lot amount"), std::string::npos);
  // This is the limit for a lot amount of 1; dividing by the rejected 0.5 would give twice as
  // much.
  EXPECT_EQ(a.MaxLots, 1000000000);
}

TEST_F(AssetMapTest, BinaryModeClearsCosts) {
  // Validation reads the mode, so the flag must be set before the call.
  g->ModeFlags |= kModeBinary;
  AssetRecord a{};
  a.Price = 10;
  a.PIP = a.PIPCost = 0.01;
  a.Spread = 0.5;
  a.Commission = 3;
  a.RollLong = -1;
  validateAssetRecord(&a);
  EXPECT_EQ(a.Spread, 0.0);
  EXPECT_EQ(a.Commission, 0.0);
  EXPECT_EQ(a.RollLong, 0.0);
}

TEST_F(AssetMapTest, AssetAddCreatesWithDefaultsThenChangesOnlyGivenValues) {
  // A zero argument means that the value isn't given. The asset is new, so its values come from
  // the defaults, and it becomes current, listed and shown in the box.
  assetAdd("Oil", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
  AssetRecord* a = findAsset("Oil");
  EXPECT_EQ(g->CurrentAsset, a);
  EXPECT_EQ(a->Price, 50.0);
  EXPECT_EQ(a->Spread, 0.01);
  EXPECT_TRUE(isListedAsset("Oil"));
  ASSERT_EQ(services.box.size(), 1u);
  EXPECT_EQ(services.box[0], "Oil");

  g->RunState |= kRunSetup;  // a listed asset changes only in the set-up call
  // Only the price is given, so spread and pip size must stay as they were, and the box must not
  // get a second entry.
  assetAdd("Oil", 75.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(a->Price, 75.5);
  EXPECT_EQ(a->Spread, 0.01);
  EXPECT_EQ(a->PIP, 0.01);
  EXPECT_EQ(services.box.size(), 1u);

  g->RunState &= ~kRunSetup;
  // Outside the set-up call the new price of 80 is ignored for an asset that is already listed.
  assetAdd("Oil", 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(a->Price, 75.5);
}

TEST_F(AssetMapTest, BrokerLeverageAsNegativeMarginCost) {
  AssetRecord* a = findAsset("EUR/USD");
  setupAssetRecord(a, "EUR/USD");
  AssetRecord values{};
  values.Price = 1.2;
  values.PIP = 0.0001;
  values.PIPCost = 0.1;
  // A negative margin cost from the broker carries the leverage: -100 means 100. The margin then
  // follows as 1.2 / 100 * 0.1 / 0.0001, about 12.
  values.MarginCost = -100;
  values.Volume = 55;
  applyBrokerAssetValues(a, &values);
  EXPECT_EQ(a->Leverage, 100.0);
  EXPECT_DOUBLE_EQ(a->MarginCost, 1.2 / 100 * 0.1 / 0.0001);
  EXPECT_EQ(a->Volume, 55.0);
  EXPECT_EQ(a->Spread, 0.01);  // a broker value of 0 leaves the record's value
}

TEST_F(AssetMapTest, BrokerValuesInCentsAndWithMultiplier) {
  AssetRecord* a = findAsset("Corn");
  setupAssetRecord(a, "Corn");
  a->SourceFlags = kSourceCents;
  a->PriceMultiplier = 2;
  a->PriceOffset = 1;
  AssetRecord values{};
  values.Price = 450;
  values.Spread = 0.5;
  values.PIP = 0.25;
  applyBrokerAssetValues(a, &values);
  // Cents become whole units first, then multiplier and offset apply: 450 gives 4.5, and 2 * 4.5 +
  // 1 = 10.
  EXPECT_DOUBLE_EQ(a->Price, 2 * 4.5 + 1);
  // The spread is a difference of prices, so it is converted and multiplied but gets no offset.
  EXPECT_DOUBLE_EQ(a->Spread, 2 * 0.005);
  // The pip size is multiplied but not converted from cents: 0.25 * 2 = 0.5.
  EXPECT_DOUBLE_EQ(a->PIP, 0.5);
}

TEST_F(AssetMapTest, SubscriptionAtTheBroker) {
  AssetRecord* a = findAsset("EUR/USD");
  setupAssetRecord(a, "EUR/USD");
  // The test's broker gives no answer until brokerAnswers is set, so this first request fails and
  // marks the asset unavailable.
  EXPECT_EQ(subscribeAsset("EUR/USD", 0), nullptr);
  EXPECT_NE(messages().find("Error 053: EUR/USD unavailable at this time"), std::string::npos);
  EXPECT_TRUE(a->AssetFlags & kAssetUnavailable);
  // The broker would answer from here on, so the second null can come only from the mark on the
  // asset, and the call count stays at 1.
  services.brokerAnswers = true;
  EXPECT_EQ(subscribeAsset("EUR/USD", 0), nullptr) << "an unavailable asset is never asked again";
  EXPECT_EQ(services.brokerCalls.size(), 1u);

  AssetRecord* b = findAsset("GBP/USD");
  setupAssetRecord(b, "GBP/USD");
  services.broker.Price = 1.25;
  services.broker.Spread = 0.0001;
  services.broker.RollLong = -0.5;
  g->BrokerPatch = 16;
  EXPECT_EQ(subscribeAsset("GBP/USD", 0), b);
  EXPECT_TRUE(b->AssetFlags & kAssetSubscribed);
  EXPECT_EQ(b->Price, 1.25);
  EXPECT_EQ(b->RollLong, 0.0) << "patch bit 16 ignores the broker's rollover";

  AssetRecord* c = findAsset("Web");
  setupAssetRecord(c, "Web");
  // The price part names the account WEB, while the order symbol stays Web.
  parseAssetSymbols(c, "Web!WEB:WebSym");
  EXPECT_EQ(subscribeAsset("Web", 0), c);
  EXPECT_TRUE(c->AssetFlags & kAssetSubscribed);
  EXPECT_EQ(services.brokerCalls.size(), 3u) << "a web-priced asset is not asked at the broker";
}

TEST_F(AssetMapTest, ClearingTheMapEmptiesTheNameList) {
  assetAdd("A1", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
  clearAssetMap();
  EXPECT_TRUE(assetMap().empty());
  EXPECT_EQ(assetNameList()[0], nullptr);
  // The current asset pointed into the map, so it must be reset together with the records.
  EXPECT_EQ(g->CurrentAsset, nullptr);
}

}  // namespace
}  // namespace engine
