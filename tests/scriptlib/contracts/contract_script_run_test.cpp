// A compiled script's Test run over generated EUR/USD history that follows an
// option chain day by day: "Tavro -run Options" in a fresh program folder,
// with a ".t8" file written here for every calendar day of the first half of
// 2023 (Black-Scholes quotes around 1.10, monthly expiries on the 15th). The
// script selects the at-the-money call 30 days out on every bar and prints
// its symbol and price every 20 bars; a second script buys such a call, and
// the trade list names the trade by its contract symbol.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "contract_fixture.h"
#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

using namespace contracts_test;

constexpr double kJan1st2023 = 44927;

class ContractScriptRunTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  ContractScriptRunTest() : ProgramFolder("tavro_contract_run") { copyAssetList(); }
};

// The chain of every day, newest first: calls and puts 1.00 to 1.20 of the
// expiries on the 15th of the next three months.
std::vector<ChainRow> halfYearChain() {
  std::vector<ChainRow> rows;
  for (int day = 181; day >= 0; --day) {
    const double time = kJan1st2023 + day;
    const int month = day < 14 ? 1 : day < 45 ? 2 : day < 73 ? 3 : day < 104 ? 4 : day < 134 ? 5 : day < 165 ? 6 : 7;
    const double monthStart[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243};
    for (int m = month; m < month + 3; ++m) {
      const double expiry = kJan1st2023 + monthStart[m] + 14;
      const Expiry e{20230015 + 100 * m, expiry + 0.5 - time, 0.01};
      for (int type : {1, 2})
        for (int k = 100; k <= 120; ++k) {
          ChainRow row = optionRow(time, 1.10, e, 0, type, k / 100.0);
          rows.push_back(row);
        }
    }
  }
  return rows;
}

TEST_F(ContractScriptRunTest, AScriptFollowsTheChainBarByBar) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  writeRows((app_ / "History" / "EURUSD_2023.t8").string(), halfYearChain());
  std::ofstream(app_ / "Strategy" / "Options.c")
      << "int found = 0;\n"
         "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 20230105;\n  EndDate = 20230620;\n"
         "  LookBack = 0;\n"
         "  if(is(RUN_SETUP)) return;\n"  // no bar yet, so no chain date: the chain comes from the bars
         "  if(contractUpdate(\"EURUSD\", 0, CONTRACT_CALL | CONTRACT_PUT) == 0) return;\n"
         "  ContractEntry* c = contract(CONTRACT_CALL, 30, 1.1);\n"
         "  if(c == 0) return;\n"
         "  found++;\n"
         "  if(found % 20 == 1) printf(\"\\n%s %.4f %.1f\", strcon(c), contractPrice(c), contractDays(c));\n"
         "}\n";
  EXPECT_EQ(runTavro("-run Options"), 0) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
  // Printed about every four weeks: at least five times over the half year.
  size_t prints = 0;
  for (size_t at = 0; (at = output_.find("\nEURUSD-OPT-2023", at)) != std::string::npos; ++at) ++prints;
  EXPECT_GE(prints, 5u) << output_;
  // The first bar selects the at-the-money call of February 15, at the
  // model's price of the day the bar's chain was recorded (one of the days
  // around the bar's date).
  bool priced = false;
  for (int day = 3; day <= 6; ++day) {
    const BlackScholes bs{1.10, (31 + 14 - day + 0.5) / 365};
    char line[64];
    std::snprintf(line, sizeof line, "\nEURUSD-OPT-20230215-1.10-C %.4f ", bs.call(1.10));
    priced = priced || output_.find(line) != std::string::npos;
  }
  EXPECT_TRUE(priced) << output_;
}

// The Asset column of a contract trade in the trade list is the trade's
// contract symbol: root (the asset name), "OPT", expiry, strike and side.
TEST_F(ContractScriptRunTest, TheTradeListNamesAContractTradeByItsSymbol) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  writeRows((app_ / "History" / "EURUSD_2023.t8").string(), halfYearChain());
  std::ofstream(app_ / "Strategy" / "Buy.c")
      << "int bought = 0;\n"
         "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 20230105;\n  EndDate = 20230120;\n"
         "  LookBack = 0;\n  set(MODE_LOGS);\n"
         "  CurrentAsset->_ContractMultiplier = 100;\n"
         "  if(is(RUN_SETUP) || bought) return;\n"
         "  if(contractUpdate(\"EURUSD\", 0, CONTRACT_CALL | CONTRACT_PUT) == 0) return;\n"
         "  if(contract(CONTRACT_CALL, 30, 1.1) == 0) return;\n"
         "  if(enterLong(1)) bought = 1;\n"
         "}\n";
  EXPECT_EQ(runTavro("-run Buy"), 0) << output_;
  const std::string trades = file("Log/testtrades.csv");
  std::istringstream lines(trades);
  std::string header, row;
  std::getline(lines, header);
  ASSERT_EQ(header, "Name,Type,Asset,ID,Lots,Open,Close,Entry,Exit,Profit,Roll,ExitType") << output_;
  ASSERT_TRUE(std::getline(lines, row)) << output_;
  EXPECT_EQ(row.rfind("Buy,Long Call,EUR/USD-OPT-20230215-1.10-C,", 0), 0u) << row;
}

}  // namespace
