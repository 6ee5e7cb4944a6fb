// Lastova from a compiled script: "Tavro -run <script>" in the program
// folder of common/rest_script_fixture.h, with an account list whose user and
// password are the fake exchange's API key and secret and the fake exchange
// of fake_exchange_server.py as the plug-in's "BaseURL". The script logs in,
// reads a price and the account, asks a broker command and logs out; the
// fake checks the key header and the signatures.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugins/common/rest_script_fixture.h"

namespace {

constexpr const char* kApiKey = "script-api-key-5Gq2";
constexpr const char* kSecret = "script-secret-Zr81kQ";
constexpr plugin_test::RestPlugin kLastova{.name = "Lastova", .library = LASTOVA_PLUGIN,
                                           .fake = "fake_exchange_server.py", .setting = "BaseURL", .path = "/api/",
                                           .asset = "BTC/USDT", .priceDigits = 2, .accountValues = 1, .command = 43};

class LastovaScriptTest : public plugin_test::RestScriptTest {
 protected:
  LastovaScriptTest() : RestScriptTest("tavro_lastova_script", kLastova) {}

  void SetUp() override { startFake({"--api-key", kApiKey, "--secret", kSecret}); }

  void accounts(const std::string& secret) {
    writeAccounts(std::string("Crypto,Lastova,0,") + kApiKey + "," + secret + ",AssetsFix,USDT,0,0,Lastova\n");
  }
};

TEST_F(LastovaScriptTest, AScriptLogsInReadsPriceAndAccountAndLogsOut) {
  accounts(kSecret);
  runProbe();
  EXPECT_TRUE(shows("\nlogin 1")) << output_;
  EXPECT_TRUE(shows("\nasset 1 43251.00 0.50")) << output_;
  EXPECT_TRUE(shows("\naccount 1 0.75")) << output_;
  EXPECT_TRUE(shows("\ncommand 500")) << output_;
  EXPECT_TRUE(shows("\nafter logout 0")) << output_;
  EXPECT_EQ(output_.find(kSecret), std::string::npos) << output_;
  EXPECT_EQ(output_.find(kApiKey), std::string::npos) << output_;
  const std::string log = requests();
  EXPECT_NE(log.find("\"path\": \"/api/v3/ticker/bookTicker?symbol=BTCUSDT\""), std::string::npos) << log;
  EXPECT_NE(log.find("/api/v3/account?recvWindow=50000&timestamp="), std::string::npos) << log;
  EXPECT_EQ(log.find("\"status\": 4"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
}

TEST_F(LastovaScriptTest, AWrongSecretGivesNoBalance) {
  accounts("not-the-secret");
  runProbe();
  EXPECT_TRUE(shows("\naccount 0 0.00")) << output_;
  EXPECT_NE(requests().find("\"status\": 400"), std::string::npos);
  EXPECT_EQ(output_.find("not-the-secret"), std::string::npos) << output_;
}

}  // namespace
