// The facts of assets and components as compiled scripts run from the command
// line meet them: with WeekendMode bit 3 and a market zone set on the asset,
// an entry is refused outside StartMarket..EndMarket in the zone's local
// time and goes through inside it; with several assets, a message names its
// context by the current component ("asset:algo"), or by the asset without
// an algorithm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/program_folder.h"

namespace {

class AssetFactsScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  AssetFactsScriptTest() : ProgramFolder("tavro_facts_test") { copyAssetList(); }
};

// Hourly bars of one day in zone 0 (UTC) with the market from 09:30 to 16:00:
// entries at the bar times 10:00 to 15:00 open, the others are refused. The
// same script without bit 3 opens on every bar.
TEST_F(AssetFactsScriptTest, EntriesFollowTheAssetsMarketHours) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  struct Case {
    const char* weekendMode;
    std::string open;
  };
  const Case cases[] = {{"8", "10 11 12 13 14 15 "},
                        {"0", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 "}};
  for (const Case& c : cases) {
    writeScript("Zone", std::string("function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230103;\n"
                                    "  EndDate = 20230103;\n  LookBack = 0;\n  WeekendMode = ") +
                            c.weekendMode +
                            ";\n  StartMarket = 930;\n  EndMarket = 1600;\n"
                            "  CurrentAsset->_MarketZone = 0;\n"
                            "  if(is(RUN_SETUP) || is(RUN_LOOK_BACK)) return;\n"
                            "  if(enterLong(1)) printf(\"\\nOpen %i\", hour(0));\n"
                            "  exitLong(0, 0, 0);\n}\n");
    ASSERT_EQ(runTavro("-run Zone"), 0) << output_;
    std::string open;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Open ", 0) == 0) open += line.substr(5) + " ";
    EXPECT_EQ(open, c.open) << "WeekendMode " << c.weekendMode << "\n" << output_;
  }
}

// A price beyond LookBack on a bar: "Error 046" names the context before the
// function ("price").
TEST_F(AssetFactsScriptTest, LookBackErrorNamesTheComponentOrTheAsset) {
  for (const char* name : {"EUR/USD", "GBP/USD"}) {
    const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() + "' " +
                                 name + " 2023-2023 1 > /dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0);
  }
  struct Case {
    const char* algo;
    const char* message;
  };
  const Case cases[] = {{"algo(\"TRND\");", "Error 046: EUR/USD:TRND price LookBack exceeded by 45 bars (50)"},
                        {"", "Error 046: EUR/USD price LookBack exceeded by 45 bars (50)"}};
  for (const Case& c : cases) {
    writeScript("Context", std::string("function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230103;\n"
                                       "  EndDate = 20230104;\n  LookBack = 5;\n"
                                       "  asset(\"GBP/USD\");\n  asset(\"EUR/USD\");\n"
                                       "  if(is(RUN_SETUP)) return;\n  ") +
                               c.algo + "\n  priceClose(50);\n}\n");
    runTavro("-run Context");
    EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
  }
}

}  // namespace
