// File name builders and history file names.
#include "engine/assets/file_names.h"

#include <cstring>

#include "engine/assets/history_files.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;
using FileNamesTest = AssetsTest;

// The steps build on each other: run flags and the log number stay set once assigned, so each
// expectation depends on all assignments above it and reordering them changes the names.
TEST_F(FileNamesTest, ScriptFileNamesWithAndWithoutTheAsset) {
  g->ScriptName = "Trend";
  assetAdd("EUR/USD", 1.1, 0, 0, 0, 0.0001, 0.1, 0, 100, 1000, 0, "");
  EXPECT_STREQ(scriptDataFileName("par", 3), "Data\\Trend_EURUSD_3.par");
  // A number of 0 adds no digits, and text with its own dot is appended directly, without the
  // underscore and dot that "par" and 3 receive.
  EXPECT_STREQ(scriptDataFileName("x.csv", 0), "Data\\Trend_EURUSDx.csv");
  EXPECT_STREQ(dataFileName(), "Data\\Trend_EURUSD");
  EXPECT_STREQ(logFileName(0, 0), "Log\\Trend_EURUSD");
  EXPECT_STREQ(logFileName(0, 1), "Log\\Trend");
  g->LogNumber = 2;
  g->RunState |= kRunNoTrainPage;
  EXPECT_STREQ(logFileName(1, 0), "Log\\Trend_re_2_EURUSD");
  g->RunState |= kRunAssetList;
  EXPECT_STREQ(logFileName(0, 0), "Log\\Trend_re_2") << "a run over an asset list has no asset part";
  g->RunState |= kRunScriptAssets;
  EXPECT_STREQ(dataFileName(), "Data\\Trend");
  EXPECT_EQ(services.boxSelection, "EUR/USD") << "the asset is selected in the choice box";
  // Without a current asset the base name must come back unchanged.
  g->CurrentAsset = nullptr;
  EXPECT_STREQ(buildFileName("base", 1), "base");
}

TEST_F(FileNamesTest, NameHelpers) {
  EXPECT_STREQ(stripFolder("Data\\sub\\file.csv"), "file.csv");
  EXPECT_STREQ(stripFolder("file.csv"), "file.csv");
  EXPECT_STREQ(shortFileName("History\\EURUSD_2020.t6"), "EURUSD_2020.t6");
  char text[] = "EUR/USD:x.y";
  EXPECT_STREQ(stripNameSeparators(text), "EURUSDxy");
  EXPECT_STREQ(safeFileName("a.b/c:d"), "abcd");
}

TEST_F(FileNamesTest, HistoryFileNames) {
  g->ScriptName = "Live";
  struct Case {
    const char* name;
    int mode;
    int year;
    const char* expected;
  };
  // A nonzero year adds "_2019" after the stripped asset name, while year 0 leaves that part out.
  // Adding 1 to the bar mode moves the file to the Log folder under the script name. In modes 2
  // and 3 a name gets ".csv" only if it has no extension, and "History" only if it has no path.
  const Case cases[] = {
      {"EUR/USD", kHistoryBars, 2019, "History\\EURUSD_2019.t6"},
      {"EUR/USD", kHistoryTicks, 2020, "History\\EURUSD_2020.t1"},
      {"SPY", kHistoryContracts, 0, "History\\SPY.t8"},
      {"SPY", kHistoryOrderBook, 0, "History\\SPY.t2"},
      {"EUR/USD", kHistoryBars | 1, 0, "Log\\Live.t6"},
      {"AssetsFix", 2, 0, "History\\AssetsFix.csv"},
      {"My.list", 2, 0, "History\\My.list"},
      {"C:\\lists\\x", 3, 0, "C:\\lists\\x.csv"},
      {"Accounts", 3, 0, "History\\Accounts.csv"},
  };
  for (const Case& c : cases) EXPECT_STREQ(historyFileName(c.name, c.mode, c.year), c.expected) << c.name;

  // The folder from the services replaces "History" for price files but not for the asset list.
  services.folder = "D:\\Data";
  EXPECT_STREQ(historyFileName("EUR/USD", kHistoryBars, 2019), "D:\\Data\\EURUSD_2019.t6");
  EXPECT_STREQ(historyFileName("AssetsFix", 2, 0), "History\\AssetsFix.csv");
}

TEST_F(FileNamesTest, HistorySuffixSelectsKindAndExtension) {
  EXPECT_EQ(historyFileKind(0), kHistoryTicks);
  EXPECT_EQ(historyFileKind(1), kHistoryBars);
  // The suffix follows the year, and its extension overrides the requested kind: bars are asked
  // for, yet the name ends in ".t1".
  std::strcpy(g->HistorySuffix, "_m.t1");
  EXPECT_EQ(historyFileKind(1), kHistoryTicks);
  EXPECT_STREQ(historyFileName("EUR/USD", kHistoryBars, 2021), "History\\EURUSD_2021_m.t1");
  std::strcpy(g->HistorySuffix, ".t8");
  EXPECT_EQ(historyFileKind(1), kHistoryContracts);
  std::strcpy(g->HistorySuffix, ".t2");
  EXPECT_EQ(historyFileKind(1), kHistoryOrderBook);
  // An extension that matches no known kind leaves the choice to the argument, here 1 for bars.
  std::strcpy(g->HistorySuffix, ".bar");
  EXPECT_EQ(historyFileKind(1), kHistoryBars);
}

}  // namespace
}  // namespace engine
