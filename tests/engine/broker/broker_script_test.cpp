// The broker host reached from the program: "Tavro -run <script>" in a fresh
// program folder with a mock plug-in in Plugin/ and an account list. The
// start-up scan puts the plug-in into the broker selector; a compiled script
// logs in with `login`, asks prices with `brokerAsset`, opens a connection to
// a further account of "History/Accounts.csv" with `brokerAccount`, sends a
// `brokerCommand` and logs out. The plug-in says every call it gets as a
// message (MOCK_SAY), so the output shows what reached it, with the account
// list's password replaced by asterisks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/named_lock.h"
#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class BrokerScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  BrokerScriptTest() : ProgramFolder("tavro_broker_test") {
    fs::create_directories(app_ / "Plugin");
    fs::copy_file(std::string(MOCK_PLUGIN_DIR) + "/MockFull.so", app_ / "Plugin" / "MockFull.so");
    std::ofstream(app_ / "History" / "Accounts.csv")
        << "Name,Server,AccountId,User,Pass,Assets,CCY,Real,NFA,Plugin\n"
           "Main,MockServer,ID1,user1,hidden-pass-1,AssetsFix,USD,0,0,MockFull\n"
           "Second,MockServer,ID2,user2,hidden-pass-2,AssetsFix,USD,1,0,MockFull\n";
    setenv("MOCK_SAY", "1", 1);
  }
  ~BrokerScriptTest() override { unsetenv("MOCK_SAY"); }

  bool shows(const std::string& line) const { return output_.find(line) != std::string::npos; }
};

TEST_F(BrokerScriptTest, AScriptReachesThePluginThroughTheHost) {
  writeScript("BrokerProbe",
              "function main()\n"
              "{\n"
              "  NumYears = -1;\n"
              "  printf(\"\\nlogin %i\", login(1));\n"
              "  var price = 0, spread = 0;\n"
              "  int r = brokerAsset(\"EURUSD\", &price, &spread, 0);\n"
              "  printf(\"\\nasset %i %.5f %.5f\", r, price, spread);\n"
              "  var balance = 0;\n"
              "  r = brokerAccount(\"Second\", \"sub\", &balance, 0, 0);\n"
              "  printf(\"\\naccount %i %.2f\", r, balance);\n"
              "  printf(\"\\ncommand %.0f\", brokerCommand(62, 0));\n"
              "  login(2);\n"
              "  printf(\"\\nafter logout %i\", login(0));\n"
              "}\n"
              "function run() {}\n");
  EXPECT_EQ(runTavro("-run BrokerProbe"), 0) << output_;
  EXPECT_TRUE(shows("\nLogin 0 Mock Full..\n!BrokerLogin user1 ***** Demo ID1")) << output_;
  // The login's time comes before the time polls that follow the login.
  EXPECT_LT(output_.find(" at UTC "), output_.find("\n!BrokerTime")) << output_;
  EXPECT_TRUE(shows("\nlogin 1\n")) << output_;
  EXPECT_TRUE(shows("\n!BrokerAsset EURUSD\nasset 1 1.10000 0.00020\n")) << output_;
  EXPECT_TRUE(shows("\n!BrokerOpen\n!BrokerHTTP\nLogin Second\n!BrokerLogin user2 ***** Real ID2\n"))
      << output_;
  EXPECT_TRUE(shows("\n!BrokerAccount sub\naccount 1 1000.00\n")) << output_;
  EXPECT_TRUE(shows("\n!BrokerCommand 62 0\ncommand 0\n")) << output_;
  EXPECT_TRUE(shows("\nLogout..")) << output_;
  EXPECT_TRUE(shows("\nafter logout 0")) << output_;
  EXPECT_EQ(output_.find("hidden-pass"), std::string::npos) << output_;
}

TEST_F(BrokerScriptTest, ACrashInsideThePluginIsReportedAndTheScriptGoesOn) {
  writeScript("BrokerFault",
              "int callback(void* value)\n"
              "{\n"
              "  printf(\"\\ncallback %i\", (int)value);\n"
              "  return 5;\n"
              "}\n"
              "function main()\n"
              "{\n"
              "  NumYears = -1;\n"
              "  login(1);\n"
              "  var price = 0;\n"
              "  int r = brokerAsset(\"EURUSD\", &price, 0, 0);\n"
              "  printf(\"\\nasset %i\", r);\n"
              "  printf(\"\\nprogress %.0f\", brokerCommand(2001, 100000));\n"
              "  printf(\"\\nstill running\");\n"
              "  login(2);\n"
              "}\n"
              "function run() {}\n");
  EXPECT_EQ(runTavro("-run BrokerFault", "", "MOCK_ANSWERS='crash.BrokerAsset=1'"), 0) << output_;
  EXPECT_TRUE(shows("\n!BrokerAsset EURUSD\nBrokerAsset EURUSD: No Data!")) << output_;
  EXPECT_TRUE(shows("\nasset 0\n")) << output_;
  // A progress value of 99999 or more goes to the script's callback, and its
  // result back to the plug-in.
  EXPECT_TRUE(shows("\ncallback 100000\nprogress 5\nstill running")) << output_;
  EXPECT_TRUE(shows("\nLogout..")) << output_;
}

// A Trade run from the command line: login, the lookback from the plug-in's
// history, and the trade status file read at the start of trading and
// written at the end of the cycle.
TEST_F(BrokerScriptTest, ATradeRunReadsAndWritesItsStatusFile) {
  copyAssetList();
  writeScript("LiveStatus",
              "function run()\n"
              "{\n"
              "  BarPeriod = 1;\n"
              "  LookBack = 3;\n"
              "  StatusSaveMode = 1;\n"
              "  if(!(RunState & RUN_SETUP)) quit(\"!lookback done\");\n"
              "}\n");
  const fs::path file = app_ / "Data" / "LiveStatus_EURUSD_d.trd";
  std::ofstream(file, std::ios::binary) << "TRD2 from an older version";
  EXPECT_EQ(runTavro("-trade LiveStatus"), 0) << output_;
  EXPECT_TRUE(shows("\nLogin 0 Mock Full..")) << output_;
  EXPECT_TRUE(shows("\n!BrokerHistory2 EURUSD 1 ")) << output_;
  EXPECT_TRUE(shows("\nError 051: Can't load Data\\LiveStatus_EURUSD_d.trd - old version?")) << output_;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 16u) << "the header, no sliders, components or trades";
  EXPECT_EQ(bytes.substr(0, 4), "TRD3");
  EXPECT_EQ(output_.find("Error 063"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Error 047"), std::string::npos) << "the lookback bars lie in the trading week\n" << output_;
  EXPECT_EQ(output_.find("1899-12-30"), std::string::npos) << "the banner shows the server's date\n" << output_;
  EXPECT_TRUE(shows("\nLogout..\n!BrokerLogin")) << "the end of the run logs out\n" << output_;
}

// A second instance that trades the same script on the same account type is
// refused instead of sharing the status file.
TEST_F(BrokerScriptTest, ASecondInstanceOfATradeRunIsRefused) {
  copyAssetList();
  writeScript("LiveTwice",
              "function run()\n"
              "{\n"
              "  BarPeriod = 1;\n"
              "  LookBack = 3;\n"
              "  StatusSaveMode = 1;\n"
              "}\n");
  const char* old = getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  platform::NamedLock first("TAVRO_TRD_Data_LiveTwice_EURUSD_d.trd");
  ASSERT_TRUE(first.acquire(0));
  EXPECT_NE(runTavro("-trade LiveTwice"), 0) << output_;
  first.release();
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(shows("\nError 050: Can't open Data\\LiveTwice_EURUSD_d.trd - in use by another instance"))
      << output_;
  EXPECT_FALSE(fs::exists(app_ / "Data" / "LiveTwice_EURUSD_d.trd")) << output_;
}

// Good-till-cancelled orders in a Trade run: a script asks for them with
// EntryFlags, the plug-in takes the order as one (BrokerCommand 157 answers
// 1) and fills 2 of its 3 lots; OrderDuration 1 second after the entry the
// trade handler cancels the unfilled rest at the broker (BrokerCommand 301
// with the trade's identifier), once, and the trade goes on with its 2 lots.
// The script's `tick` enters on the first price after the lookback and ends
// the run once the order's mark is gone (or after 200 prices). Bars of 3
// seconds and no weekend rule keep the run short on any day.
TEST_F(BrokerScriptTest, AGoodTillCancelledOrderExpiresAfterItsDuration) {
  copyAssetList();
  writeScript("LiveGtc",
              "TradeRecord* T = 0;\n"
              "int Ticks = 0;\n"
              "function tick()\n"
              "{\n"
              "  if(Ticks++ > 200) quit(\"!no expiry\");\n"
              "  if(RunState & RUN_LOOK_BACK) return;\n"
              "  if(!T) { T = enterLong(3); return; }\n"
              "  if(T->_Flags & TRADE_GTC) return;\n"
              "  printf(\"\\nexpired %i %i %i\", T->_Lots, T->_LotsAtEntry, (T->_Flags & TRADE_OPEN) != 0);\n"
              "  quit(\"!gtc done\");\n"
              "}\n"
              "function run()\n"
              "{\n"
              "  BarPeriod = 0.05;\n"
              "  LookBack = 0;\n"
              "  WeekendMode = 0;\n"
              "  EntryFlags |= ENTRY_GTC;\n"
              "  OrderDuration = 1;\n"
              "}\n");
  EXPECT_EQ(runTavro("-trade LiveGtc", "timeout 120",
                     "MOCK_ANSWERS='command.157=1;buy.fill=2000;trade=2000'"),
            0)
      << output_;
  EXPECT_TRUE(shows("\n!BrokerCommand 157 2\n!BrokerBuy2 EURUSD 3000 ")) << output_;
  EXPECT_TRUE(shows("\nexpired 2 3 1\n")) << output_;
  const size_t cancel = output_.find("\n!BrokerCommand 301 4711\n");
  EXPECT_NE(cancel, std::string::npos) << output_;
  EXPECT_EQ(output_.find("\n!BrokerCommand 301", cancel + 1), std::string::npos) << "once\n" << output_;
}

}  // namespace
