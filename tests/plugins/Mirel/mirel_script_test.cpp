// Mirel from a compiled script: "Tavro -run <script>" in a program folder of
// its own with Plugin/Mirel.so, an account list whose password is the fake
// service's token, the plug-in's settings file pointing at the fake forex
// service of fake_forex_server.py and the test certificate trusted through
// "HttpsCAFile". The script logs in, reads a price and the account, asks a
// broker command and logs out; the fake checks the token and the paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program_folder.h"
#include "tests/scriptlib/net/server_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kToken = "mirel-script-token-3";

class MirelScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  MirelScriptTest() : ProgramFolder("tavro_mirel_script") {}

  void SetUp() override {
    fs::create_directories(app_ / "Plugin");
    fs::copy_file(MIREL_PLUGIN, app_ / "Plugin" / "Mirel.so");
    const std::string cert = (root_ / "cert.pem").string(), key = (root_ / "key.pem").string();
    ASSERT_EQ(nettest::makeCertificate(cert, key, "IP:127.0.0.1"), "");
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/fake_forex_server.py",
                           {"--cert", cert, "--key", key, "--token", kToken, "--log",
                            (root_ / "requests.log").string(), "--max-requests", "40", "--max-seconds", "600"},
                           root_.string()),
              "");
    std::ofstream(app_ / "Tavro.ini") << "HttpsCAFile = " << cert << "\n";
    std::ofstream(app_ / "Plugin" / "Mirel.ini") << "PracticeURL = " << server.url("https", "/") << "\n";
  }

  void accounts(const std::string& token) {
    std::ofstream(app_ / "History" / "Accounts.csv")
        << "Name,Server,AccountId,User,Pass,Assets,CCY,Real,NFA,Plugin\n"
           "Practice,Mirel,0,trader,"
        << token << ",AssetsFix,USD,0,0,Mirel\n";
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
    "  int r = brokerAsset(\"EUR/USD\", &price, &spread, 0);\n"
    "  printf(\"\\nasset %i %.5f %.5f\", r, price, spread);\n"
    "  var balance = 0, value = 0, margin = 0;\n"
    "  r = brokerAccount(0, 0, &balance, &value, &margin);\n"
    "  printf(\"\\naccount %i %.2f %.2f %.2f\", r, balance, value, margin);\n"
    "  printf(\"\\ncommand %.0f\", brokerCommand(45, 0));\n"
    "  login(2);\n"
    "  printf(\"\\nafter logout %i\", login(0));\n"
    "}\n"
    "function run() {}\n";

TEST_F(MirelScriptTest, AScriptLogsInReadsPriceAndAccountAndLogsOut) {
  accounts(kToken);
  writeScript("MirelProbe", kProbe);
  EXPECT_EQ(runTavro("-run MirelProbe"), 0) << output_;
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
  writeScript("MirelProbe", kProbe);
  EXPECT_EQ(runTavro("-run MirelProbe"), 0) << output_;
  EXPECT_TRUE(shows("Insufficient authorization to perform request.")) << output_;
  EXPECT_TRUE(shows("No valid account!")) << output_;
  EXPECT_TRUE(shows("\nlogin 0")) << output_;
  EXPECT_EQ(output_.find("not-the-token"), std::string::npos) << output_;
}

}  // namespace
