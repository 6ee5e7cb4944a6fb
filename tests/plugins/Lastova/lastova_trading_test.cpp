// Live Trade runs through Plugin/Lastova.so against the fake exchange of
// fake_exchange_server.py, which keeps balances, takes its fee in the bought
// asset, holds quantities to its step and answers klines as a real exchange
// does (its keys in reverse order). "Tavro -trade" with a script of 5-second
// bars enters a long trade of a few lots of 0.001 BTC on its first live bar,
// exits it two bars later and ends two bars after that; the account row has
// NFA = 1, so the exit is an opposite order. The lot amount comes from the
// asset list, where it is held as a float. The fake's request log tells
// which orders reached it (read through common/request_log.h); the scripts
// are written in the frame of common/live_script.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugins/common/live_restart_fixture.h"
#include "tests/plugins/common/request_log.h"
#include "tests/program_folder.h"
#include "tests/scriptlib/net/server_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApiKey = "trading-api-key-8Rw3";
constexpr const char* kSecret = "trading-secret-Vb5nT1";
constexpr double kUnixEpoch = 25569.0;

// The script: bars of `barPeriod` minutes (5 seconds, as the script writes
// it), a long trade of `lots` on the first live bar and an exit of `part`
// lots (0: all) two bars later. The run ends two bars after that, or with a
// part, exits the rest two bars after it and ends two bars later.
std::string script(int lots, int part = 0, const std::string& barPeriod = std::to_string(1.0 / 12)) {
  std::string exits = "  if(LiveBars == 3) exitLong(0, 0, " + std::to_string(part) + ");\n";
  if (part > 0)
    exits += "  if(LiveBars == 5) exitLong(0, 0, 0);\n"
             "  if(LiveBars == 7) quit(\"!done\");\n";
  else
    exits += "  if(LiveBars == 5) quit(\"!done\");\n";
  return plugin_test::liveScript({.globals = "int LiveBars = 0;\n",
                                  .body = "  LiveBars = LiveBars + 1;\n"
                                          "  if(LiveBars == 1) enterLong(" + std::to_string(lots) + ");\n" + exits,
                                  .barPeriod = barPeriod});
}

class LastovaTradingTest : public plugin_test::LiveRestartTest {
 protected:
  LastovaTradingTest() : LiveRestartTest("tavro_lastova_trading", plugin_test::kLastovaLive) {}

  void SetUp() override {
    installPlugin(LASTOVA_PLUGIN, "Lastova");
    ASSERT_EQ(trustNewCertificate(), "");
    const fs::path accounts = writeAccounts(keyedRow());
    fs::permissions(accounts, fs::perms::owner_read | fs::perms::owner_write);
    // A lot is 0.001 BTC.
    writeAssets("BTC/USDT,43251.0,0.5,0,0,0.01,0.00001,0,1,0.001,0,BTC/USDT\n");
  }

  // The account row with the keys.
  static std::string keyedRow() {
    return std::string("Crypto,Lastova,0,") + kApiKey + "," + kSecret + ",AssetsFix,USDT,1,1,Lastova\n";
  }

  // Starts the fake with these extra arguments; the plug-in's request
  // time-out in seconds, when given, goes into its settings file.
  void startExchange(const std::vector<std::string>& extra, int timeoutSeconds = 0) {
    std::vector<std::string> args = {"--cert", certFile(), "--key", keyFile(), "--api-key", kApiKey, "--secret", kSecret,
                                     "--log", log(), "--keys-reversed", "--max-requests", "3000",
                                     "--max-seconds", "240"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/fake_exchange_server.py", args, root_.string()), "");
    std::ofstream settings(app_ / "Plugin" / "Lastova.ini");
    settings << "BaseURL = " << server.url("https", "/api/") << "\n";
    if (timeoutSeconds > 0) settings << "Timeout = " << timeoutSeconds << "\n";
  }

  // One Trade run of the script; the program's output is kept.
  void trade(int lots) {
    writeScript("LastovaLive", script(lots));
    EXPECT_EQ(runTavro("-trade LastovaLive -c Crypto", "timeout 200"), 0) << output_;
  }

  std::string log() const { return (root_ / "requests.log").string(); }
  // The place of the first request line that holds every part; -1 when none.
  long firstRequest(std::initializer_list<std::string> parts) const {
    return plugin_test::firstRequestWith(log(), parts);
  }
  // The request lines that hold every part.
  std::vector<std::string> requests(std::initializer_list<std::string> parts) const {
    return plugin_test::requestsWith(log(), parts);
  }
  using LiveRestartTest::count;
  size_t count(const std::string& what) const { return count(output_, what); }

  // A trade left by one run and resumed by the next: the run ends by its
  // own quit, and the exchange lives long enough for both.
  void startPeer(const plugin_test::Restart&) override { startExchange({"--max-seconds", "600"}); }
  void expectClosedOnce(const plugin_test::Restart&) override {
    EXPECT_EQ(requests({"\"POST\"", "&side=BUY&"}).size(), 1u) << "the restart sends no order";
    EXPECT_EQ(requests({"\"POST\"", "&side=SELL&", "&quantity=0.00300000&"}).size(), 1u) << output_;
  }

  nettest::LocalServer server;
};

// Three lots of a lot amount that the asset list holds as 0.0010000000475:
// one BUY and one SELL of 0.003 BTC, and the trade is closed whole.
TEST_F(LastovaTradingTest, ACloseOfLotsOfAThousandthSellsOnceWhatWasBought) {
  startExchange({});
  trade(3);
  const auto buys = requests({"\"POST\"", "&side=BUY&"});
  const auto sells = requests({"\"POST\"", "&side=SELL&"});
  ASSERT_EQ(buys.size(), 1u) << output_;
  ASSERT_EQ(sells.size(), 1u) << output_;
  EXPECT_NE(buys[0].find("&quantity=0.00300000&"), std::string::npos) << buys[0];
  EXPECT_NE(sells[0].find("&quantity=0.00300000&"), std::string::npos) << sells[0];
  EXPECT_NE(sells[0].find("\"status\": 200"), std::string::npos) << sells[0];
  EXPECT_EQ(count("] Long 3@"), 1u) << output_;
  EXPECT_EQ(count("] Sell 3@"), 1u) << output_;
  EXPECT_EQ(count("can't close"), 0u) << output_;
}

// A partial exit of 1 or 2 of 3 lots, in an account that holds other BTC
// besides (so its free coins can't cap a sale). The exit sells its part; the
// trade goes on under the client id of that sell, whose order query answers
// the lots the sell got. That is neither what is left of the trade (the
// exchange keeps no trades) nor a late fill of its entry: nothing counts as
// closed outside or filled late, and the exit of the rest sells what is
// left, so the sells add up to the buy.
TEST_F(LastovaTradingTest, APartialExitLeavesTheRestToSell) {
  struct Case {
    int part;
    const char *partQuantity, *restQuantity, *partLine, *restLine;
  };
  for (const Case& c : {Case{1, "0.00100000", "0.00200000", "] Sell % 1@", "] Sell 2@"},
                        Case{2, "0.00200000", "0.00100000", "] Sell % 2@", "] Sell 1@"}}) {
    SCOPED_TRACE(c.part);
    fs::remove(log());
    fs::remove(app_ / "Log" / "trades.csv");
    startExchange({});
    writeScript("LastovaLive", script(3, c.part, "1./12"));
    EXPECT_EQ(runTavro("-trade LastovaLive -c Crypto", "timeout 200"), 0) << output_;
    server.stop();
    EXPECT_EQ(requests({"\"POST\"", "&side=SELL&", std::string("&quantity=") + c.partQuantity + "&", "\"status\": 200"})
                  .size(),
              1u)
        << output_;
    EXPECT_EQ(requests({"\"POST\"", "&side=SELL&", std::string("&quantity=") + c.restQuantity + "&", "\"status\": 200"})
                  .size(),
              1u)
        << output_;
    EXPECT_EQ(requests({"\"POST\"", "&side=SELL&"}).size(), 2u) << output_;
    EXPECT_EQ(count(c.partLine), 1u) << output_;
    EXPECT_EQ(count(c.restLine), 1u) << output_;
    EXPECT_EQ(count("filled"), 0u) << output_;
    EXPECT_EQ(count("] Closed"), 0u) << output_;
    // The trade list: the two sells of the three lots bought.
    const std::string list = file("Log/trades.csv");
    EXPECT_EQ(count(list, ",Long,BTC/USDT,"), 2u) << list;
  }
}

// 750 lots in an account without BTC: the exchange takes 0.00075 BTC of the
// 0.75 bought as its fee, so 0.74925 is held. The close sells that, says
// what it could not sell, and the trade is closed with one order.
TEST_F(LastovaTradingTest, AFeeTakenInTheBoughtAssetLeavesTheCloseShortButClosed) {
  startExchange({"--balances", "USDT:100000,BTC:0"});
  trade(750);
  const auto sells = requests({"\"POST\"", "&side=SELL&"});
  ASSERT_EQ(requests({"\"POST\"", "&side=BUY&", "&quantity=0.75000000&"}).size(), 1u) << output_;
  ASSERT_EQ(sells.size(), 1u) << output_;
  EXPECT_NE(sells[0].find("&quantity=0.74925000&"), std::string::npos) << sells[0];
  EXPECT_NE(sells[0].find("\"status\": 200"), std::string::npos) << sells[0];
  EXPECT_EQ(count("Close short - BTCUSDT holds 0.74925000 BTC of 0.75000000"), 1u) << output_;
  EXPECT_EQ(count("] Sell 750@"), 1u) << output_;
  EXPECT_EQ(count("can't close"), 0u) << output_;
}

// The order is filled, but its answer is an error of unknown outcome (HTTP
// 500) or cut JSON: the order is asked for by its client id, and the trade
// is opened and closed as any other; no order is sent twice.
TEST_F(LastovaTradingTest, AFilledOrderWithABadAnswerIsFoundByItsClientId) {
  for (const char* fault : {"500:1", "broken:1"}) {
    fs::remove(log());
    startExchange({"--order-fault", fault});
    trade(3);
    server.stop();
    const auto buys = requests({"\"POST\"", "&side=BUY&"});
    ASSERT_EQ(buys.size(), 1u) << fault << output_;
    const std::string id = buys[0].substr(buys[0].find("newClientOrderId=") + 17, 10);
    EXPECT_EQ(requests({"\"GET\"", "/api/v3/order?", "&origClientOrderId=" + id, "\"status\": 200"}).size() >= 1, true)
        << fault;
    EXPECT_EQ(requests({"\"POST\"", "&side=SELL&", "&quantity=0.00300000&"}).size(), 1u) << fault << output_;
    EXPECT_EQ(count("] Long 3@"), 1u) << fault << output_;
    EXPECT_EQ(count("] Sell 3@"), 1u) << fault << output_;
    EXPECT_EQ(count("can't open"), 0u) << fault << output_;
  }
}

// The order is filled and the exchange goes away before it answers: no one
// can tell whether the trade is open, and the host reports it as possibly
// orphaned.
TEST_F(LastovaTradingTest, AnOrderLostWithTheExchangeIsReportedAsPossiblyOrphaned) {
  startExchange({"--order-fault", "gone:1"});
  trade(3);
  EXPECT_EQ(requests({"\"POST\"", "&side=BUY&"}).size(), 1u) << output_;
  EXPECT_EQ(count("Warning 070 - possibly orphaned trade"), 1u) << output_;
  EXPECT_EQ(count("] Long 3@"), 0u) << output_;
}

// The exchange fills the order and holds its answer for 45 s (less than the
// minute after which the host's transfer gives up on an answer that stands
// still); the plug-in's time-out is 10 s. The request is given up at the
// time-out, and the order is asked for by its client id while its answer is
// still held: the trade is taken over and closed as any other, and no order
// is sent twice.
TEST_F(LastovaTradingTest, AStalledOrderAnswerIsGivenUpAtThePluginsTimeOut) {
  startExchange({"--order-fault", "late:1", "--slow-seconds", "45"}, 10);
  trade(3);
  const auto buys = requests({"\"POST\"", "&side=BUY&"});
  ASSERT_EQ(buys.size(), 1u) << output_;
  const std::string id = buys[0].substr(buys[0].find("newClientOrderId=") + 17, 10);
  const long asked = firstRequest({"\"GET\"", "/api/v3/order?", "&origClientOrderId=" + id, "\"status\": 200"});
  ASSERT_GE(asked, 0) << nettest::readFile(log());
  const long answered = firstRequest({"answered late"});
  if (answered >= 0) EXPECT_LT(asked, answered) << nettest::readFile(log());
  EXPECT_EQ(count("] Long 3@"), 1u) << output_;
  EXPECT_EQ(count("] Sell 3@"), 1u) << output_;
  EXPECT_EQ(requests({"\"POST\"", "&side=SELL&", "&quantity=0.00300000&"}).size(), 1u) << output_;
}

// Ended after an entry and started again at once: the restarted program
// resumes the trade, and LifeTime (2 bars of a minute) closes it two minutes
// after its entry, as it would have without the restart.
// Within the bar that follows the entry: the newest bar of the history is
// the one at whose close the trade was entered.
TEST_F(LastovaTradingTest, ATradeResumedWithinItsEntryBarLivesItsLifeTime) { restartAndExpire({}); }

// A bar later: the history holds the bar after the entry too.
TEST_F(LastovaTradingTest, ATradeResumedABarAfterItsEntryLivesItsLifeTime) { restartAndExpire({.barsLater = 1}); }

// Resumed by a slow start whose first live bar comes late: the bars of time
// since the entry count, not the bars the program saw.
TEST_F(LastovaTradingTest, ATradeResumedBeforeALateBarLivesItsLifeTime) {
  restartAndExpire({.lateMs = 60000});
}

// LookBack 600 of 1-minute bars: the lookback history reaches the bar before
// the first live one, with no hole, though the exchange answers at most
// `limit` klines from the start time of a request.
TEST_F(LastovaTradingTest, TheLookbackHistoryReachesTheNewestBar) {
  startExchange({});
  writeScript("LastovaLive",
              "function run()\n"
              "{\n"
              "  BarPeriod = 1;\n"
              "  LookBack = 600;\n"
              "  WeekendMode = 0;\n"
              "  if(RunState & RUN_LOOK_BACK) return;\n"
              "  printf(\"\\nlive %.6f last %.6f\", wdate(0), wdate(1));\n"
              "  quit(\"!done\");\n"
              "}\n");
  const double before = kUnixEpoch + static_cast<double>(time(nullptr)) / 86400.0;
  EXPECT_EQ(runTavro("-trade LastovaLive -c Crypto", "timeout 200"), 0) << output_;
  const size_t at = output_.find("\nlive ");
  ASSERT_NE(at, std::string::npos) << output_;
  double live = 0, last = 0;
  ASSERT_EQ(std::sscanf(output_.c_str() + at, "\nlive %lf last %lf", &live, &last), 2) << output_;
  // The bar before the first live one ends a minute before it, and no
  // earlier than two minutes before the run began.
  EXPECT_NEAR((live - last) * 1440, 1, 0.05) << output_;
  EXPECT_GT(last, before - 2.0 / 1440) << output_;
  EXPECT_EQ(count("gap"), 0u) << output_;
  // Every request asked no more than the exchange's limit.
  EXPECT_EQ(requests({"/api/v1/klines?", "\"status\": 4"}).size(), 0u);
}

// A price-only row after a row with keys: chosen with "-c", it logs in
// without the other row's keys, so no signed request and no order reaches
// the exchange. A name that no row has is an error, and nothing runs.
TEST_F(LastovaTradingTest, ARowsKeysNeverServeAnotherRow) {
  startExchange({});
  writeAccounts(keyedRow() + "Prices,Lastova,0,0,0,AssetsFix,USDT,0,1,Lastova\n");
  writeScript("LastovaLive", script(3));
  runTavro("-trade LastovaLive -c Prices", "timeout 100");
  EXPECT_EQ(requests({kApiKey}).size(), 0u) << output_;
  EXPECT_EQ(requests({"\"POST\""}).size(), 0u) << output_;
  EXPECT_EQ(count("] Long 3@"), 0u) << output_;

  fs::remove(log());
  EXPECT_NE(runTavro("-trade LastovaLive -c NoSuchAccount", "timeout 100"), 0) << output_;
  EXPECT_EQ(count("Error: No Accounts.csv entry for NoSuchAccount!"), 1u) << output_;
  EXPECT_EQ(count("Login"), 0u) << output_;
  EXPECT_FALSE(fs::exists(log())) << nettest::readFile(log());
}

}  // namespace
