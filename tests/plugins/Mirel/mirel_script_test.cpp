// Mirel from a compiled script: "Tavro -run <script>" in the program folder
// of common/rest_script_fixture.h, with an account list whose password is
// the fake service's token and the fake forex service of
// fake_forex_server.py as the plug-in's "PracticeURL". The script logs in,
// reads a price and the account, asks a broker command and logs out; the
// fake checks the token and the paths.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugins/common/rest_script_fixture.h"

namespace {

constexpr const char* kToken = "mirel-script-token-3";
constexpr plugin_test::RestPlugin kMirel{.name = "Mirel", .library = MIREL_PLUGIN,
                                         .fake = "fake_forex_server.py", .setting = "PracticeURL", .path = "/",
                                         .asset = "EUR/USD", .priceDigits = 5, .accountValues = 3, .command = 45};

class MirelScriptTest : public plugin_test::RestScriptTest {
 protected:
  MirelScriptTest() : RestScriptTest("tavro_mirel_script", kMirel) {}

  void SetUp() override { startFake({"--token", kToken}); }

  void accounts(const std::string& token) {
    writeAccounts("Practice,Mirel,0,trader," + token + ",AssetsFix,USD,0,0,Mirel\n");
  }
};

TEST_F(MirelScriptTest, AScriptLogsInReadsPriceAndAccountAndLogsOut) {
  accounts(kToken);
  runProbe();
  EXPECT_TRUE(shows("Account 101-004-7654321-001")) << output_;
  EXPECT_TRUE(shows("\nlogin 1")) << output_;
  EXPECT_TRUE(shows("\nasset 1 1.10025 0.00015")) << output_;
  EXPECT_TRUE(shows("\naccount 1 10000.00 0.00 0.00")) << output_;
  EXPECT_TRUE(shows("\ncommand 30")) << output_;
  EXPECT_TRUE(shows("\nafter logout 0")) << output_;
  EXPECT_EQ(output_.find(kToken), std::string::npos) << output_;
  const std::string log = requests();
  EXPECT_NE(log.find("\"path\": \"/v3/accounts/101-004-7654321-001/pricing?instruments=EUR_USD\", \"auth\": true"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\"auth\": false"), std::string::npos) << log;
}

TEST_F(MirelScriptTest, AWrongTokenShowsTheServicesAnswer) {
  accounts("not-the-token");
  runProbe();
  EXPECT_TRUE(shows("Insufficient authorization to perform request.")) << output_;
  EXPECT_TRUE(shows("No valid account!")) << output_;
  EXPECT_TRUE(shows("\nlogin 0")) << output_;
  EXPECT_EQ(output_.find("not-the-token"), std::string::npos) << output_;
}

}  // namespace
