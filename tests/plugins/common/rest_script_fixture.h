// A REST plug-in reached from a compiled script, written once for every
// REST plug-in: a program folder of its own with the built plug-in in
// Plugin/, a certificate made for the test and trusted through
// "HttpsCAFile", the plug-in's fake service (a Python script of the including
// test's folder) started on 127.0.0.1 and bounded in requests and time, the
// plug-in's settings file pointing at it, and the probe script that logs in,
// reads a price and the account, asks a broker command and logs out. The
// including target links nettest_support and defines TAVRO_TEST_SRC_DIR.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/plugins/common/plugin_folder.h"
#include "tests/scriptlib/net/server_support.h"

namespace plugin_test {

// What a REST plug-in's script tests differ in.
struct RestPlugin {
  const char* name;     // the plug-in: Plugin/<name>.so, Plugin/<name>.ini
  const char* library;  // the built plug-in
  const char* fake;     // the fake service's script in the test folder
  const char* setting;  // the settings key of the service's address
  const char* path;     // the path of that address
  // The probe: the asset whose price it reads, with how many decimals; the
  // account values it prints (1: the balance; 3: balance, value and margin);
  // the broker command it asks.
  const char* asset;
  int priceDigits;
  int accountValues;
  int command;
};

class RestScriptTest : public ::testing::Test, public PluginFolder {
 protected:
  RestScriptTest(const std::string& prefix, const RestPlugin& plugin) : PluginFolder(prefix), plugin_(plugin) {}

  // Installs the plug-in and starts its fake with the credentials it checks
  // (its own arguments), logging every request.
  void startFake(const std::vector<std::string>& credentials) {
    installPlugin(plugin_.library, plugin_.name);
    ASSERT_EQ(trustNewCertificate(), "");
    std::vector<std::string> args = {"--cert", certFile(), "--key", keyFile()};
    args.insert(args.end(), credentials.begin(), credentials.end());
    args.insert(args.end(), {"--log", (root_ / "requests.log").string(), "--max-requests", "40", "--max-seconds", "600"});
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/" + plugin_.fake, args, root_.string()), "");
    std::ofstream(app_ / "Plugin" / (std::string(plugin_.name) + ".ini"))
        << plugin_.setting << " = " << server.url("https", plugin_.path) << "\n";
  }

  // Runs the probe script (<name>Probe) with "Tavro -run"; the output is kept.
  void runProbe() {
    const std::string name = std::string(plugin_.name) + "Probe";
    writeScript(name, probeScript());
    EXPECT_EQ(runTavro("-run " + name), 0) << output_;
  }
  std::string probeScript() const {
    const std::string digits = "%." + std::to_string(plugin_.priceDigits) + "f";
    const bool all = plugin_.accountValues == 3;
    return "function main()\n"
           "{\n"
           "  NumYears = -1;\n"
           "  printf(\"\\nlogin %i\", login(1));\n"
           "  var price = 0, spread = 0;\n"
           "  int r = brokerAsset(\"" + std::string(plugin_.asset) + "\", &price, &spread, 0);\n"
           "  printf(\"\\nasset %i " + digits + " " + digits + "\", r, price, spread);\n"
           "  var balance = 0, value = 0, margin = 0;\n"
           "  r = brokerAccount(0, 0, &balance, &value, &margin);\n" +
           (all ? "  printf(\"\\naccount %i %.2f %.2f %.2f\", r, balance, value, margin);\n"
                : "  printf(\"\\naccount %i %.2f\", r, balance);\n") +
           "  printf(\"\\ncommand %.0f\", brokerCommand(" + std::to_string(plugin_.command) + ", 0));\n"
           "  login(2);\n"
           "  printf(\"\\nafter logout %i\", login(0));\n"
           "}\n"
           "function run() {}\n";
  }

  // What the fake logged: one request a line.
  std::string requests() const { return nettest::readFile((root_ / "requests.log").string()); }

  const RestPlugin& plugin_;
  nettest::LocalServer server;
};

}  // namespace plugin_test
