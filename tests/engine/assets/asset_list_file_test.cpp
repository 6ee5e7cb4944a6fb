// The asset list file: reading into the asset map, the decimal-comma form,
// comments and malformed lines, extra columns, writing "Log\Assets.csv" and
// reading it back, and the bundled default list.
#include "engine/assets/asset_list_file.h"

#include <cmath>
#include <cstring>
#include <map>

#include "engine/assets/asset_record.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;
using AssetListTest = AssetsTest;

// The twelve columns in the order in which the rows below give their values. The semicolon test
// spells its own header, because the separator differs there too.
const char* const kHeader =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n";

// The values that a list line stores, for comparing two maps.
struct Values {
  // The ten numeric columns in list order, Price to Commission. The size, the initialiser in
  // snapshot and the loops up to 10 must change together.
  double v[10];
  std::string order, price, history, orderAccount;
};

// Copies the values out of the map, keyed by asset name, so that a snapshot outlives clearAssetMap
// and the load that follows it.
std::map<std::string, Values> snapshot() {
  std::map<std::string, Values> out;
  for (auto& [key, a] : assetMap()) {
    // A lookup by findAsset can add a zero-filled record. Without this check such a record would
    // count as an asset in the size comparisons.
    if (!a.Name[0]) continue;
    out[key] = {{a.Price, a.Spread, a.RollLong, a.RollShort, a.PIP, a.PIPCost, a.MarginCost,
                 a.Leverage, a.LotAmount, a.Commission},
                a.OrderSymbol, a.PriceSymbol, a.HistorySymbol, a.OrderAccount};
  }
  return out;
}

// The first row has accounts in its symbol and no margin. The second has a quoted name, stray
// blanks around its texts and a margin in place of the leverage.
TEST_F(AssetListTest, ReadsEveryFieldOfALine) {
  writeText("History/Mine.csv", std::string(kHeader) +
                                    "EUR/USD,1.10000,0.00010,-0.5,0.1,0.0001,0.1,0,100,1000,0.6,"
                                    "A:EURUSD!B:EUR/USD\r\n"
                                    "\"GER40\" ,17000,1.5,-2,-1,1,1.1,850,0,1,0, DE40 \r\n");
  // An old entry in the box shows that filling replaces the content instead of appending to it.
  services.box = {"old"};
  loadAssetList("Mine", kListFillBox | kListReloadMark);
  EXPECT_EQ(g->AssetsListed, 2);
  AssetRecord* eu = findAsset("EUR/USD");
  // The list's numbers pass through float, so the expected value is 1.1f widened to double; a
  // plain 1.1 would miss it. The -0.5 below is exact in both types and needs no cast.
  EXPECT_DOUBLE_EQ(eu->Price, double(1.1f));
  EXPECT_DOUBLE_EQ(eu->RollLong, -0.5);
  EXPECT_DOUBLE_EQ(eu->Commission, double(0.6f));
  EXPECT_STREQ(eu->OrderSymbol, "EURUSD");
  EXPECT_STREQ(eu->OrderAccount, "A");
  EXPECT_STREQ(eu->PriceAccount, "B");
  // The row gives a margin of 0, so the margin is derived as Price / Leverage * PIPCost / PIP: 1.1
  // / 100 * 0.1 / 0.0001, about 11.
  EXPECT_DOUBLE_EQ(eu->MarginCost, double(1.1f) / 100 * double(0.1f) / double(0.0001f));
  EXPECT_TRUE(eu->AssetFlags & kListReloadMark);
  AssetRecord* dax = findAsset("GER40");
  EXPECT_STREQ(dax->Name, "GER40");
  EXPECT_STREQ(dax->OrderSymbol, "DE40");
  // A margin that the list does give is kept, here with a leverage of 0.
  EXPECT_EQ(dax->MarginCost, 850.0);
  EXPECT_STREQ(assetNameList()[0], "EUR/USD");
  EXPECT_STREQ(assetNameList()[1], "GER40");
  // A null pointer ends the name list after the last listed asset.
  EXPECT_EQ(assetNameList()[2], nullptr);
  EXPECT_EQ(services.box, (std::vector<std::string>{"EUR/USD", "GER40"}));
  EXPECT_EQ(g->CurrentAsset, eu) << "the first listed asset becomes current";
  EXPECT_FALSE(g->StatusFlags & kStatusKept) << "refilling the box alone doesn't mark the list loaded";
}

// With semicolons between the fields, a comma can stand for the decimal point: 150,25 must load as
// 150.25.
TEST_F(AssetListTest, DecimalCommaFormLoadsTheSameValues) {
  writeText("History/Point.csv", std::string(kHeader) +
                                     "USD/JPY,150.25,0.012,1.5,-2.25,0.01,0.0667,0,30,1000,0.5,USDJPY\n");
  writeText("History/Comma.csv",
            "Name;Price;Spread;RollLong;RollShort;PIP;PIPCost;MarginCost;Leverage;LotAmount;"
            "Commission;Symbol\n"
            "USD/JPY;150,25;0,012;1,5;-2,25;0,01;0,0667;0;30;1000;0,5;USDJPY\n");
  loadAssetList("Point", 0);
  auto point = snapshot();
  // Without clearing, the second snapshot could show values left by the first load.
  clearAssetMap();
  loadAssetList("Comma", 0);
  auto comma = snapshot();
  // The sizes are asserted first because operator[] below inserts a zeroed entry for a missing
  // key, and two missing assets would compare equal.
  ASSERT_EQ(point.size(), 1u);
  ASSERT_EQ(comma.size(), 1u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(point["USD/JPY"].v[i], comma["USD/JPY"].v[i]) << i;
}

// Of the seven lines only GBP/USD is listed. A leading # or /, an empty line and a line of one
// field are passed over, but NZD/USD with two fields stops the reading.
TEST_F(AssetListTest, CommentsShortLinesAndMalformedLines) {
  writeText("History/Bad.csv", std::string(kHeader) +
                                   "#EUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n"
                                   "/AUD/USD,0.7,0.0001,0,0,0.0001,0.1,0,100,1000,0,AUDUSD\n"
                                   "\n"
                                   "lonely\n"
                                   "GBP/USD,1.25,0.0001,0,0,0.0001,0.1,0,100,1000,0,GBPUSD\n"
                                   "NZD/USD,0.6\n"
                                   "USD/CAD,1.35,0.0001,0,0,0.0001,0.07,0,100,1000,0,USDCAD\n");
  loadAssetList("Bad", 0);
  EXPECT_EQ(g->AssetsListed, 1) << "comments and one-field lines are skipped; the short line ends the load";
  EXPECT_TRUE(isListedAsset("GBP/USD"));
  // This row is well formed and is absent only because it follows the short one.
  EXPECT_FALSE(isListedAsset("USD/CAD"));
  EXPECT_FALSE(isListedAsset("#EUR/USD"));
  EXPECT_NE(messages().find("Error 064: Bad wrong format"), std::string::npos);
}

// Columns after Symbol fill ExtraColumns from index 0, each as a number or as a text of at most
// seven characters.
TEST_F(AssetListTest, ExtraColumnsHoldNumbersOrShortTexts) {
  writeText("History/Extra.csv",
            std::string(kHeader) +
                "SPX500,5000,0.5,0,0,0.1,0.1,0,20,1,0,SPX,12.5,ABC,TOOLONGTEXTFOR,-3\n");
  loadAssetList("Extra", 0);
  AssetRecord* a = findAsset("SPX500");
  EXPECT_EQ(a->ExtraColumns[0].value, 12.5);
  EXPECT_STREQ(a->ExtraColumns[1].text, "ABC");
  // The string is built from exactly seven characters, so this check doesn't depend on the
  // terminator, which the next line tests by itself.
  EXPECT_EQ(std::string(a->ExtraColumns[2].text, 7), "TOOLONG");
  EXPECT_EQ(a->ExtraColumns[2].text[7], '\0');
  EXPECT_EQ(a->ExtraColumns[3].value, -3.0);
}

// The twenty letters are cut after the O, and the map key, the record's Name and the name list
// must all show the same cut.
TEST_F(AssetListTest, LongNameIsListedUnderItsFirstFifteenCharacters) {
  writeText("History/Long.csv",
            std::string(kHeader) + "ABCDEFGHIJKLMNOPQRST,10,0.1,0,0,0.01,0.01,0,10,1,0,LONGSYM\n");
  loadAssetList("Long", 0);
  AssetRecord* a = findAsset("ABCDEFGHIJKLMNO");
  EXPECT_STREQ(a->Name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(a->Price, 10.0);
  EXPECT_STREQ(assetNameList()[0], "ABCDEFGHIJKLMNO");
}

// One row has an account before its symbol and one gives a margin instead of a leverage, so the
// round trip covers both forms.
TEST_F(AssetListTest, WriteThenReadKeepsTheMap) {
  writeText("History/Round.csv",
            std::string(kHeader) +
                "EUR/USD,1.08765,0.00008,-0.65,0.12,0.0001,0.1,0,100,1000,0.6,EURUSD\n"
                "USD/JPY,149.875,0.012,0.85,-1.6,0.01,0.0667,0,100,1000,0.6,B:USDJPY\n"
                "GER40,17523.5,1.2,-2.1,-0.6,1,1.08,876.18,0,1,0,DE40\n"
                "XAU/USD,2034.25,0.35,-2.5,1.2,0.01,0.01,0,50,1,0.25,XAUUSD\n");
  loadAssetList("Round", 0);
  auto before = snapshot();
  writeAssetsCsv();
  std::string written = readText("Log/Assets.csv");
  // The search from position 0 returns 0 only if the file begins with this header, here with a
  // carriage return and line feed at its end.
  EXPECT_EQ(written.rfind("Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,"
                          "LotAmount,Commission,Symbol\r\n", 0),
            0u);
  clearAssetMap();
  // A name with folder and extension is opened as that file, while the bare "Round" above was
  // found as History/Round.csv.
  loadAssetList("Log\\Assets.csv", 0);
  auto after = snapshot();
  ASSERT_EQ(before.size(), after.size());
  for (auto& [name, b] : before) {
    const Values& a = after[name];
    // Writing rounds the numbers, so they are compared with a tolerance: 1e-4 up to a magnitude of
    // 1, and relative to the value above it. The price 17523.5 may be off by about 1.75.
    for (int i = 0; i < 10; ++i)
      EXPECT_NEAR(a.v[i], b.v[i], 1e-4 * std::fmax(1.0, std::fabs(b.v[i]))) << name << " field " << i;
    EXPECT_EQ(a.order, b.order) << name;
  }
  EXPECT_EQ(after["USD/JPY"].orderAccount, "") << "the list is written without accounts";
}

TEST_F(AssetListTest, WriteWithTheCommaSetting) {
  assetAdd("EUR/USD", 1.5, 0.0001, 0, 0, 0.0001, 0.1, 0, 100, 1000, 0, "EURUSD");
  services.comma = true;
  writeAssetsCsv();
  std::string written = readText("Log/Assets.csv");
  // Neither the name nor the symbol contains a point, so one found anywhere would come from a
  // number written in the wrong form.
  EXPECT_EQ(written.find('.'), std::string::npos) << written;
  // The line break in front ties the match to the start of a row. The price 1.5 is written with
  // five decimals, and the separator changes to a semicolon.
  EXPECT_NE(written.find("\r\nEUR/USD;1,50000;"), std::string::npos) << written;
}

TEST_F(AssetListTest, FlagsOfTheLoad) {
  writeText("History/One.csv",
            std::string(kHeader) + "AUD/USD,0.66,0.0001,0,0,0.0001,0.1,0,100,1000,0,AUDUSD\n");
  loadAssetList("One", kListOnce);
  EXPECT_EQ(g->AssetsListed, 1);
  // A value that no load of this list would produce: reading it again would set the count back to
  // 1.
  g->AssetsListed = 99;
  loadAssetList("One", kListOnce);
  EXPECT_EQ(g->AssetsListed, 99) << "a loaded list is not loaded again";

  services.selectedAsset = "";
  // Without kListOnce the call does its work although the list is already loaded, and the first
  // asset becomes the selection in the box and in the services.
  loadAssetList("One", kListFillBox | kListSelectFirst);
  EXPECT_EQ(services.boxSelection, "AUD/USD");
  EXPECT_EQ(services.selectedAsset, "AUD/USD");

  // Clearing needs no list name. It empties the map and also takes back the mark that a list is
  // loaded.
  loadAssetList(nullptr, kListClear);
  EXPECT_TRUE(assetMap().empty());
  EXPECT_FALSE(g->StatusFlags & kStatusKept);
}

TEST_F(AssetListTest, MissingListLeavesANullAssetCurrent) {
  loadAssetList("Nowhere", 0);
  // If no record had this key, findAsset would create a new one at another address, so the
  // comparison holds only if the load itself made it current.
  EXPECT_EQ(g->CurrentAsset, findAsset("Null"));
  EXPECT_EQ(messages().find("Error 062"), std::string::npos) << "the list is opened silently";
}

TEST_F(AssetListTest, BundledDefaultListLoadsCleanly) {
  // The list is copied into the History folder of the test's working directory, where a load
  // without a name looks for it.
  std::filesystem::copy_file(std::string(TAVRO_SOURCE_DIR) + "/runtime/History/AssetsFix.csv",
                             "History/AssetsFix.csv");
  loadAssetList(nullptr, 0);
  EXPECT_GE(g->AssetsListed, 6);
  EXPECT_EQ(messages().find("Error"), std::string::npos) << messages();
  EXPECT_EQ(messages().find("Warning"), std::string::npos) << messages();
  int pairs = 0;
  for (int i = 0; i < g->AssetsListed; ++i) {
    AssetRecord* a = findAsset(assetNameList()[i]);
    EXPECT_GT(a->Price, 0) << a->Name;
    EXPECT_GT(a->Spread, 0) << a->Name;
    // A spread of one percent of the price or more would point to a slipped column or a wrong unit
    // in the shipped list.
    EXPECT_LT(a->Spread, a->Price * 0.01) << a->Name;
    EXPECT_GT(a->MarginCost, 0) << a->Name;
    EXPECT_TRUE(a->OrderSymbol[0]) << a->Name;
    if (a->AssetFlags & kAssetCurrencyPair) ++pairs;
  }
  EXPECT_GE(pairs, 3);
  EXPECT_LT(pairs, g->AssetsListed) << "the list also holds index CFDs";
}

}  // namespace
}  // namespace engine
