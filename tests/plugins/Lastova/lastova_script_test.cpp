// Lastova from a compiled script: "Tavro -run <script>" in a program folder
// of its own with Plugin/Lastova.so, an account list whose user and password
// are the fake exchange's API key and secret, the plug-in's settings file
// pointing at the fake exchange of fake_exchange_server.py and the test
// certificate trusted through "HttpsCAFile". The script logs in, reads a
// price and the account, asks a broker command and logs out; the fake checks
// the key header and the signatures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program_folder.h"
#include "tests/scriptlib/net/server_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApiKey = "script-api-key-5Gq2";
constexpr const char* kSecret = "script-secret-Zr81kQ";

class LastovaScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  LastovaScriptTest() : ProgramFolder("tavro_lastova_script") {}

  void SetUp() override {
    fs::create_directories(app_ / "Plugin");
    fs::copy_file(LASTOVA_PLUGIN, app_ / "Plugin" / "Lastova.so");
    const std::string cert = (root_ / "cert.pem").string(), key = (root_ / "key.pem").string();
    ASSERT_EQ(nettest::makeCertificate(cert, key, "IP:127.0.0.1"), "");
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/fake_exchange_server.py",
                           {"--cert", cert, "--key", key, "--api-key", kApiKey, "--secret", kSecret, "--log",
                            (root_ / "requests.log").string(), "--max-requests", "40", "--max-seconds", "600"},
                           root_.string()),
              "");
    std::ofstream(app_ / "Tavro.ini") << "HttpsCAFile = " << cert << "\n";
    std::ofstream(app_ / "Plugin" / "Lastova.ini") << "BaseURL = " << server.url("https", "/api/") << "\n";
  }

  void accounts(const std::string& secret) {
    std::ofstream(app_ / "History" / "Accounts.csv")
        << "Name,Server,AccountId,User,Pass,Assets,CCY,Real,NFA,Plugin\n"
           "Crypto,Lastova,0,"
        << kApiKey << "," << secret << ",AssetsFix,USDT,0,0,Lastova\n";
  }

  bool shows(const std::string& text) const { return output_.find(text) != std::string::npos; }
  std::string requests() const {
    std::ifstream in(root_ / "requests.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  nettest::LocalServer server;
};

const char* kProbe =
    "function main()\n"
    "{\n"
    "  NumYears = -1;\n"
    "  printf(\"\\nlogin %i\", login(1));\n"
    "  var price = 0, spread = 0;\n"
    "  int r = brokerAsset(\"BTC/USDT\", &price, &spread, 0);\n"
    "  printf(\"\\nasset %i %.2f %.2f\", r, price, spread);\n"
    "  var balance = 0, value = 0, margin = 0;\n"
    "  r = brokerAccount(0, 0, &balance, &value, &margin);\n"
    "  printf(\"\\naccount %i %.2f\", r, balance);\n"
    "  printf(\"\\ncommand %.0f\", brokerCommand(43, 0));\n"
    "  login(2);\n"
    "  printf(\"\\nafter logout %i\", login(0));\n"
    "}\n"
    "function run() {}\n";

TEST_F(LastovaScriptTest, AScriptLogsInReadsPriceAndAccountAndLogsOut) {
  accounts(kSecret);
  writeScript("LastovaProbe", kProbe);
  EXPECT_EQ(runTavro("-run LastovaProbe"), 0) << output_;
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
  writeScript("LastovaProbe", kProbe);
  EXPECT_EQ(runTavro("-run LastovaProbe"), 0) << output_;
  EXPECT_TRUE(shows("\naccount 0 0.00")) << output_;
  EXPECT_NE(requests().find("\"status\": 400"), std::string::npos);
  EXPECT_EQ(output_.find("not-the-secret"), std::string::npos) << output_;
}

}  // namespace
