// The Mirel plug-in through the real broker host, against the fake forex
// service of fake_forex_server.py on 127.0.0.1 (HTTPS with a certificate made
// for the test and trusted through "HttpsCAFile"). Each test copies the
// plug-in's driven build (tests/plugins/CMakeLists.txt: its clock moved on by
// the test where the plug-in asks at most once a second) into a program
// folder of its own as Plugin/Mirel.so, points the plug-in at the fake
// through its settings file or the environment, and reads what the fake saw
// from its request log (common/request_log.h).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/plugin_host.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"
#include "scriptlib/net/transfer_security.h"
#include "tests/engine/broker/broker_host_fixture.h"
#include "tests/plugins/common/driven_clock.h"
#include "tests/plugins/common/request_log.h"
#include "tests/scriptlib/net/server_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr const char* kToken = "mirel-test-token-7";
constexpr const char* kAccount = "101-004-7654321-001";
constexpr double kUnixEpoch = 25569.0;
// Wall-clock bounds of the cases. Where i386 code runs emulated on a busy
// machine, one request over a fresh TLS connection can take seconds and a
// case minutes, so no case races a clock it does not test:
// - the fake lives long enough for the slowest case; it ends by itself only
//   when a test dies before stopping it;
// - a case that runs into the plug-in's time-out sets one that any answered
//   request stays far within (its request reaches the fake, and the lookups
//   after it are answered), against a fake that holds its answer for good.
constexpr const char* kServerSeconds = "600";
constexpr const char* kTimeOutSeconds = "15";
constexpr const char* kHeldSeconds = "600";

constexpr double kHalfSecond = 0.5 / 86400;

// OLE date of Unix seconds.
double oleSeconds(std::time_t seconds) { return kUnixEpoch + static_cast<double>(seconds) / 86400.0; }

double oleDate(int y, int mo, int d, int h, int mi, int s) {
  // Days from 1970-01-01, proleptic Gregorian (y >= 1970).
  static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long days = 365L * (y - 1970) + (y - 1969) / 4 - (y - 1901) / 100 + (y - 1601) / 400 + before[mo - 1] + d - 1;
  if (mo > 2 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) ++days;
  return kUnixEpoch + days + (h * 3600 + mi * 60 + s) / 86400.0;
}

// JSON string escaping as Python's json.dumps writes it (ASCII texts).
std::string jsonEscaped(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

class MirelTest : public engine_test::BrokerHostTest {
 protected:
  void SetUp() override {
    BrokerHostTest::SetUp();
    const std::string lockDir = std::string(TAVRO_TEST_BIN_DIR) + "/mirel_locks";
    fs::create_directories(lockDir);
    setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
    unsetenv("MIREL_PRACTICE_URL");
    unsetenv("MIREL_LIVE_URL");
    unsetenv("MIREL_TIMEOUT");

    window.answers.accountName = window.answers.loginChoice.name = "Demo";
    window.answers.demo = true;
    window.answers.loginChoice.real = false;
    window.answers.loginChoice.user = "trader";
    window.answers.loginChoice.password = kToken;
    window.answers.secretTexts = {kToken};  // the window keeps its passwords secret

    fs::create_directories("Plugin");
    fs::copy_file(MIREL_DRIVEN_PLUGIN, "Plugin/Mirel.so");
    engine_test::installProgramBrokerHost(folder() + "Plugin");

    ASSERT_EQ(nettest::makeCertificate(folder() + "cert.pem", folder() + "key.pem", "IP:127.0.0.1"), "");
    writeFile("Tavro.ini", "HttpsCAFile = " + folder() + "cert.pem\n");
    scriptlib::loadTransferSecurity();

    for (AssetRecord* a : {&asset, &other}) a->LotAmount = 1;
    asset.PIP = 0.0001;
    other.PIP = 0.01;
    name(asset, "EUR/USD");
    name(other, "XAU/USD");
    component.Asset = &asset;
    trade.Component = &component;
  }

  void TearDown() override {
    plugin_test::useClockIn(brokerSlot(0).module, nullptr);
    engine_test::uninstallProgramBrokerHost();
    server.stop();
    scriptlib::setTransferSecurity(scriptlib::TransferSecurity{});
    BrokerHostTest::TearDown();
  }

  static void name(AssetRecord& a, const char* text) {
    std::strcpy(a.Name, text);
    std::strcpy(a.OrderSymbol, text);
    std::strcpy(a.PriceSymbol, text);
    std::strcpy(a.HistorySymbol, text);
  }

  // Starts the fake with the extra arguments and writes the plug-in's
  // settings file for it.
  void startServer(std::vector<std::string> arguments = {}) {
    std::vector<std::string> args = {"--cert", folder() + "cert.pem", "--key", folder() + "key.pem",
                                     "--token", kToken, "--log", folder() + "requests.log",
                                     "--max-requests", "100", "--max-seconds", kServerSeconds};
    args.insert(args.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/fake_forex_server.py", args, folder()), "");
    writeFile("Plugin/Mirel.ini", "// the fake service\nPracticeURL = \"" + server.url("https", "/") + "\"\n");
  }

  bool login() {
    window.answers.pluginFiles["Mirel"] = "Mirel.so";
    window.answers.brokerName = "Mirel";
    brokerLoginSequence(kBrokerLogin);
    return window.answers.broker.loggedIn;
  }

  // The request log: one line per request, JSON from the fake.
  std::vector<std::string> requests() const { return plugin_test::requestLines(folder() + "requests.log"); }
  // The request lines whose text contains all the parts.
  int countRequests(std::initializer_list<std::string> parts) const {
    return static_cast<int>(plugin_test::requestsWith(folder() + "requests.log", parts).size());
  }
  std::string requestText() const {
    std::string all;
    for (const std::string& line : requests()) all += line.substr(0, 300) + "\n";
    return all;
  }
  template <class F>
  static F exported(const char* name) {
    return reinterpret_cast<F>(dlsym(brokerSlot(0).module, name));
  }
  // Moves the clock of the logged-in plug-in on by ms, the driven clock
  // installed in it first.
  void advanceClock(double ms) {
    ASSERT_TRUE(plugin_test::useClockIn(brokerSlot(0).module, &clock));
    clock.advance(ms);
  }

  nettest::LocalServer server;
  plugin_test::DrivenClock clock;
  AssetRecord asset{};
  AssetRecord other{};
  ComponentStatus component{};
  TradeRecord trade{};
};

// ---- login, account, assets

TEST_F(MirelTest, LogsInAndReadsAccountAndAssets) {
  startServer();
  // The plug-in scan lists it by its display name.
  scanBrokerPlugins(nullptr);
  const std::vector<std::string> listed = window.callsOf("brokerListAdd");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "brokerListAdd Mirel V20 Mirel.so"), listed.end());
  ASSERT_TRUE(login()) << allTexts();
  EXPECT_TRUE(shown(std::string("Account ") + kAccount)) << allTexts();
  EXPECT_TRUE(shown("ID segment 6000000000")) << allTexts();
  EXPECT_EQ(countRequests({"\"GET\"", "\"/v3/accounts\"", "\"auth\": true"}), 1);
  EXPECT_EQ(countRequests({"\"/v3/accounts/101-004-7654321-001/summary\"", "\"auth\": true"}), 1);

  double balance = 0, value = 99, margin = 99;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, &value, &margin), 1);
  EXPECT_DOUBLE_EQ(balance, 10000);
  EXPECT_DOUBLE_EQ(value, 0);
  EXPECT_DOUBLE_EQ(margin, 0);

  // Pip cost in the account currency: USD counter, GBP over GBP_USD, JPY over
  // the inverse of USD_JPY because JPY_USD is unknown.
  struct Case {
    const char* symbol;
    double ask, spread, pip, marginCost, pipCost;
  } cases[] = {
      {"EUR/USD", 1.10025, 0.00015, 0.0001, -1 / 0.0333, 0.0001},
      {"EUR/GBP", 0.85020, 0.00020, 0.0001, -1 / 0.05, 0.0001 * 1.24990},
      {"USD/JPY", 150.115, 0.015, 0.01, -1 / 0.04, 0.01 / 150.085},
      {"XAU/USD", 2650.60, 0.50, 0.01, -1 / 0.05, 0.01},
  };
  for (const Case& c : cases) {
    double price = 0, spread = 0, pip = 0, pipCost = 0, lotAmount = 0, marginCost = 0;
    ASSERT_EQ(callBrokerAsset(nullptr, c.symbol, &price, &spread, nullptr, &pip, &pipCost, &lotAmount,
                              &marginCost, nullptr, nullptr),
              1)
        << c.symbol << allTexts();
    EXPECT_NEAR(price, c.ask, 1e-9) << c.symbol;
    EXPECT_NEAR(spread, c.spread, 1e-9) << c.symbol;
    EXPECT_NEAR(pip, c.pip, 1e-12) << c.symbol;
    EXPECT_DOUBLE_EQ(lotAmount, 1) << c.symbol;
    EXPECT_NEAR(marginCost, c.marginCost, 1e-9) << c.symbol;
    EXPECT_NEAR(pipCost, c.pipCost, 1e-12) << c.symbol;
  }
  EXPECT_EQ(countRequests({"pricing?instruments=JPY_USD", "\"status\": 400"}), 1);
  EXPECT_EQ(countRequests({"pricing?instruments=USD_JPY", "\"status\": 200"}), 2);
  EXPECT_EQ(countRequests({"pricing?instruments=USD_USD"}), 0);

  // A price poll asks for prices only.
  const int before = static_cast<int>(requests().size());
  double price = 0;
  EXPECT_EQ(callBrokerAsset(nullptr, "EUR/USD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  EXPECT_EQ(static_cast<int>(requests().size()), before + 1);

  // A name without '/' goes unchanged; the service doesn't know it and says so.
  clearRecordedMessages();
  EXPECT_EQ(callBrokerAsset(nullptr, "EURUSD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(countRequests({"pricing?instruments=EURUSD\""}), 1);
  EXPECT_TRUE(shown("Invalid value specified for 'instruments'")) << allTexts();

  // The service's clock, from its last price reply.
  double serverTime = 0;
  EXPECT_EQ(exported<broker::BrokerTimeFunction>("BrokerTime")(&serverTime), 2);
  EXPECT_DOUBLE_EQ(serverTime, oleDate(2026, 12, 10, 12, 0, 0));
}

TEST_F(MirelTest, WrongTokenIsReportedFromTheErrorReply) {
  startServer();
  window.answers.loginChoice.password = "expired-token";
  window.answers.secretTexts = {"expired-token"};  // the window keeps its passwords secret
  EXPECT_FALSE(login());
  EXPECT_TRUE(shown("Insufficient authorization to perform request. ")) << allTexts();
  EXPECT_TRUE(shown("No valid account!")) << allTexts();
  EXPECT_EQ(countRequests({"\"auth\": false", "\"status\": 401"}), 1);
  EXPECT_EQ(allTexts().find("expired-token"), std::string::npos);
  // While logged out every data function answers 0 without a request.
  double price = 0;
  auto asset = exported<broker::BrokerAssetFunction>("BrokerAsset");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset("EUR/USD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(MirelTest, EnvironmentChoosesTheEndpointAndTheUserCanNameTheAccount) {
  startServer();
  writeFile("Plugin/Mirel.ini", "PracticeURL = https://127.0.0.1:1/\n");  // nobody there
  setenv("MIREL_PRACTICE_URL", server.url("https", "").c_str(), 1);       // without the '/'
  window.answers.loginChoice.user = kAccount;
  EXPECT_TRUE(login()) << allTexts();
  unsetenv("MIREL_PRACTICE_URL");
  EXPECT_EQ(countRequests({"/v3/accounts/101-004-7654321-001/summary"}), 1);

  // A live account goes to the live endpoint; one without TLS is refused
  // and nothing is sent: the message names the URL, not the token.
  window.answers.demo = false;
  window.answers.loginChoice.real = true;
  window.answers.broker.loggedIn = false;
  setenv("MIREL_LIVE_URL", "http://127.0.0.1:1", 1);
  clearRecordedMessages();
  EXPECT_FALSE(login());
  unsetenv("MIREL_LIVE_URL");
  EXPECT_TRUE(shown("Not an https URL: http://127.0.0.1:1/")) << allTexts();
  EXPECT_FALSE(shown("Invalid access token?")) << allTexts();
  EXPECT_EQ(requests().size(), 2u);
}

// Without a URL for the account's endpoint (neither in Plugin/Mirel.ini nor
// in the environment) the login fails before any request, and the message
// names the setting that holds it; the token is not blamed.
class MirelWithoutUrl : public MirelTest {
 protected:
  void expectNamed(bool real, const char* settings, const char* message) {
    writeFile("Plugin/Mirel.ini", settings);
    window.answers.demo = !real;
    window.answers.loginChoice.real = real;
    EXPECT_FALSE(login());
    EXPECT_TRUE(shown(message)) << allTexts();
    EXPECT_FALSE(shown("Invalid access token?")) << allTexts();
    EXPECT_FALSE(shown("No base URL")) << allTexts();
  }
};

TEST_F(MirelWithoutUrl, ThePracticeUrlOfADemoAccount) {
  expectNamed(false, "", "No service URL - set PracticeURL in Plugin/Mirel.ini (or MIREL_PRACTICE_URL)");
}

TEST_F(MirelWithoutUrl, TheLiveUrlOfARealAccount) {
  expectNamed(true, "PracticeURL = https://127.0.0.1:1/\n",
              "No service URL - set LiveURL in Plugin/Mirel.ini (or MIREL_LIVE_URL)");
}

// ---- history

TEST_F(MirelTest, HistoryStepsBackFromTheFutureAndArrivesNewestFirst) {
  startServer({"--now", "2026-12-10T12:00:30Z"});
  ASSERT_TRUE(login()) << allTexts();
  const double end = oleDate(2026, 12, 10, 12, 3, 0);
  std::vector<BarRecord> bars(320);
  ASSERT_EQ(callBrokerHistory(&asset, end - 1, end, 5, 10, bars.data()), 10) << allTexts();
  for (const char* to : {"12%3A03%3A00Z", "12%3A02%3A00Z", "12%3A01%3A00Z", "12%3A00%3A00Z"})
    EXPECT_EQ(countRequests({"/v3/instruments/EUR_USD/candles?price=BA&count=10&granularity=M5"
                             "&dailyAlignment=0&alignmentTimezone=UTC&to=2026-12-10T",
                             to}),
              1)
        << to;
  for (int i = 0; i < 10; ++i) {
    // Bar i ends 5 i minutes before 12:00; its candle started 5 minutes earlier.
    const double barEnd = oleDate(2026, 12, 10, 12, 0, 0) - i * 5 / 1440.0;
    EXPECT_NEAR(bars[i].time, barEnd, 1e-9) << i;
    const long start = std::lround((barEnd - kUnixEpoch) * 86400) - 300;
    const long index = start / 300;
    const double base = 1.1 + (index % 100) * 0.0001;  // the fake's bid open
    EXPECT_NEAR(bars[i].open, base + 0.00015, 1e-6) << i;
    EXPECT_NEAR(bars[i].high, base + 0.0005 + 0.00015, 1e-6) << i;
    EXPECT_NEAR(bars[i].low, base - 0.0005 + 0.00015, 1e-6) << i;
    EXPECT_NEAR(bars[i].close, base + 0.0002 + 0.00015, 1e-6) << i;
    EXPECT_NEAR(bars[i].value, 0.00015, 1e-6) << i;
    EXPECT_EQ(bars[i].volume, std::max(1L, index % 50)) << i;
  }

  // More than 300 bars are asked as 300.
  const double earlier = oleDate(2026, 12, 9, 0, 0, 0);
  EXPECT_EQ(callBrokerHistory(&asset, earlier - 10, earlier, 1, 500, bars.data()), 300);
  EXPECT_EQ(countRequests({"count=300&granularity=M1", "to=2026-12-09T00%3A00%3A00Z"}), 1);
  EXPECT_NEAR(bars[0].time, earlier, 1e-9);
  EXPECT_NEAR(bars[299].time, earlier - 299 / 1440.0, 1e-9);

  // An end within a second of the service's clock asks up to that second,
  // not the next one, which would be in the service's future.
  const double now = oleDate(2026, 12, 10, 12, 0, 30);
  EXPECT_EQ(callBrokerHistory(&asset, now - 1, now + 0.6 / 86400, 5, 2, bars.data()), 2);
  EXPECT_EQ(countRequests({"count=2&granularity=M5"}), 1) << requestText();
  EXPECT_EQ(countRequests({"count=2&granularity=M5", "to=2026-12-10T12%3A00%3A30Z", "\"status\": 200"}), 1);

  // A future end that reaches the start fails; the first two failures say so.
  clearRecordedMessages();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(callBrokerHistory(&asset, end - 2.5 / 1440, end, 60, 5, bars.data()), 0);
  EXPECT_EQ(countRequests({"granularity=H1"}), 9);
  int noData = 0;
  for (const std::string& t : texts()) noData += t.find("EUR/USD no data") != std::string::npos;
  EXPECT_EQ(noData, 2) << allTexts();
}

// ---- orders and trades

// The service refuses an order whose client id another trade of the account
// holds, closed or open: ids stay apart from those of another program on the
// account that logged in within the same second, and a second login must not
// start the ids over.
TEST_F(MirelTest, ClientIdsStayNewOverLoginsAndPrograms) {
  startServer({"--other-program"});
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(login()) << allTexts();
    for (int order = 0; order < 2; ++order) {
      TradeRecord t{};
      t.Component = &component;
      t.Lots = 1000;
      double price = 0;
      int filled = 0;
      EXPECT_GT(callBrokerBuy(&t, 0, 0, &price, &filled), 1) << "login " << round << " order " << order
                                                               << allTexts();
    }
  }
  // The ids as the service read them, from the orders in its log.
  const std::string head = "tradeClientExtensions\\\": {\\\"id\\\": \\\"";
  std::set<std::string> ids;
  for (const std::string& line : requests()) {
    const size_t at = line.find(head);
    if (at == std::string::npos) continue;
    const size_t from = at + head.size();
    ids.insert(line.substr(from, line.find('\\', from) - from));
  }
  EXPECT_EQ(ids.size(), 4u) << requestText();
  EXPECT_FALSE(shown("CLIENT_TRADE_ID_ALREADY_EXISTS")) << allTexts();
}

TEST_F(MirelTest, BuysWithAStopQueriesReducesAndClosesTrades) {
  startServer();
  ASSERT_TRUE(login()) << allTexts();
  double price = 0;
  int filled = 0;
  trade.Lots = 2000;
  // Long: the stop lies the distance below the bid, on the 0.0001 grid.
  const int id = callBrokerBuy(&trade, 0.0050, 0, &price, &filled);
  ASSERT_EQ(id, 103) << allTexts();  // broker trade 6000000103 less the ID segment
  EXPECT_DOUBLE_EQ(price, 1.10025);
  // The order carries a client id for its trade: "tavro-", the login time,
  // the process and the number of the order.
  std::string head = jsonEscaped(
      "{\n\"order\":\n { \n\"units\": \"2000\",\n\"instrument\": \"EUR_USD\", \n\"timeInForce\": \"FOK\","
      "\n\"type\": \"MARKET\",\n\"positionFill\": \"DEFAULT\",\n\"tradeClientExtensions\": {\"id\": \"tavro-");
  std::string tail = jsonEscaped(
      "-1\"},\n\"stopLossOnFill\": {\n\"timeInForce\": \"GTC\",\n\"price\": \"1.0951\"\n }\n }\n}");
  head.pop_back();
  tail.erase(0, 1);
  EXPECT_EQ(countRequests({"\"POST\"", "/orders\"", "\"body\": " + head, tail + ", \"status\": 201"}), 1)
      << requests().back();
  trade.Id = id;

  double open = 0, close = 0, cost = 0, profit = 0;
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), 2000);
  EXPECT_DOUBLE_EQ(open, 1.10025);
  EXPECT_NEAR(profit, (1.10010 - 1.10025) * 2000, 1e-4);
  EXPECT_EQ(countRequests({"/trades/6000000103\""}), 1);

  // The summary shows the open loss with its sign and the margin in use.
  double balance = 0, value = 0, margin = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, &value, &margin), 1);
  EXPECT_NEAR(value, -0.3, 1e-4);
  EXPECT_NEAR(margin, 2000 * 1.10025 * 0.0333, 1e-3);

  // A short order of 500 only reduces the long trade: filled, but no new trade.
  TradeRecord shortTrade = trade;
  shortTrade.Flags |= kTradeShort;
  shortTrade.Lots = 500;
  clearRecordedMessages();
  EXPECT_EQ(callBrokerBuy(&shortTrade, 0, 0, &price, &filled), kBuyFilledWithoutTrade);
  EXPECT_TRUE(shown("Position closed by reversal")) << allTexts();
  EXPECT_EQ(countRequests({"\\\"units\\\": \\\"-500\\\",", "\"status\": 201"}), 1);
  EXPECT_EQ(countRequests({"stopLossOnFill"}), 1) << "no stop without a distance";
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), 1500);

  // Short with a stop: the distance above the ask, in whole units from 300 up.
  ComponentStatus gold{};
  gold.Asset = &other;
  TradeRecord goldTrade{};
  goldTrade.Component = &gold;
  goldTrade.Flags = kTradeShort;
  goldTrade.Lots = 3;
  EXPECT_EQ(callBrokerBuy(&goldTrade, 2.0, 0, &price, &filled), 108) << allTexts();
  EXPECT_DOUBLE_EQ(price, 2650.10);
  EXPECT_EQ(countRequests({"\\\"units\\\": \\\"-3\\\",", "\\\"price\\\": \\\"2653\\\"", "\"status\": 201"}), 1)
      << requests().back();
  // A long of 5 on the account that nets positions closes the short of 3
  // and opens a trade of 2: the fill is what the trade holds.
  TradeRecord goldLong = goldTrade;
  goldLong.Flags = 0;
  goldLong.Lots = 5;
  filled = 0;
  EXPECT_GT(callBrokerBuy(&goldLong, 0, 0, &price, &filled), 108) << allTexts();
  EXPECT_EQ(filled, 2);
  EXPECT_EQ(countRequests({"\\\"units\\\": \\\"5\\\",", "\"tradesClosed\": [{", "\"status\": 201"}), 1)
      << requests().back();

  // Closing sends the amount alone, never offset by the segment.
  EXPECT_EQ(callBrokerSell(&trade, 1500, 0, &price, &filled), id) << allTexts();
  EXPECT_EQ(countRequests({"\"PUT\"", "/trades/6000000103/close\"", "\"body\": \"{ \\\"units\\\": \\\"1500\\\" }\"",
                           "\"status\": 200"}),
            1);
  auto tradeCall = exported<broker::BrokerTradeFunction>("BrokerTrade");
  EXPECT_EQ(tradeCall(id, &open, nullptr, nullptr, &profit), -1);
  clearRecordedMessages();
  EXPECT_EQ(exported<broker::BrokerSellFunction>("BrokerSell")(id, 1500), id);
  EXPECT_TRUE(shown("Already closed - 6000000103")) << allTexts();

  // An unknown trade: the error reply's message, one line.
  clearRecordedMessages();
  EXPECT_EQ(tradeCall(999, &open, nullptr, nullptr, &profit), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"\n!The Trade ID specified does not exist "});

  // An order the service refuses.
  clearRecordedMessages();
  auto buy = exported<broker::BrokerBuyFunction>("BrokerBuy");
  EXPECT_EQ(buy("ABC/USD", 10, 0, &price), 0);
  EXPECT_TRUE(shown("Order: {\"orderRejectTransaction\": {")) << allTexts();
  EXPECT_TRUE(shown("\"errorMessage\": \"Invalid value specified for 'instrument'\"")) << allTexts();
  EXPECT_EQ(countRequests({"/trades?"}), 0) << "a refused order is not looked for";
}

// ---- faults of the service

TEST_F(MirelTest, TransientComplaintsAreQuietAndOthersShown) {
  startServer({"--fault", "503:/summary:1:1", "--fault", "500:/summary:1:2", "--fault", "502:/summary:1:3"});
  ASSERT_TRUE(login()) << allTexts();
  clearRecordedMessages();
  double balance = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 0);  // 503
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 0);  // 500
  EXPECT_FALSE(shown("Unavailable")) << allTexts();
  EXPECT_FALSE(shown("internal server error")) << allTexts();
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 0);  // 502
  EXPECT_TRUE(shown("Bad gateway: no upstream answer ")) << allTexts();
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(balance, 10000);
  EXPECT_EQ(countRequests({"/summary\"", "\"status\": 50"}), 3);
}

TEST_F(MirelTest, ALoginWhoseAccountSummaryFailsFails) {
  startServer({"--fault", "503:/summary:1"});
  EXPECT_FALSE(login());
  EXPECT_TRUE(shown("No valid account!")) << allTexts();
  EXPECT_FALSE(shown("Unavailable")) << allTexts();
  double price = 0;
  auto asset = exported<broker::BrokerAssetFunction>("BrokerAsset");
  EXPECT_EQ(asset("EUR/USD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(requests().size(), 2u);
}

TEST_F(MirelTest, FaultyRepliesFailTheCallWithAMessageAndTheNextCallWorks) {
  startServer({"--fault", "slow:/summary:1:1", "--slow-seconds", "4", "--fault", "drop:/pricing:1", "--fault",
               "cut:/pricing:1:1", "--fault", "big:/pricing:1:2"});
  ASSERT_TRUE(login()) << allTexts();

  // Slow: the host's transfer limit ends the request; the plug-in says which.
  scriptlib::TransferSecurity quick = scriptlib::transferSecurity();
  quick.totalTimeoutMs = 1000;
  scriptlib::setTransferSecurity(quick);
  clearRecordedMessages();
  double balance = 0, price = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 0);
  EXPECT_TRUE(shown("Request failed - v3/accounts/101-004-7654321-001/summary")) << allTexts();
  quick.totalTimeoutMs = 30000;
  scriptlib::setTransferSecurity(quick);

  // Dropped, cut and oversized replies: no price and no crash; the failed
  // request of the streak was reported already.
  auto poll = [&] {
    return callBrokerAsset(nullptr, "EUR/USD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
  };
  EXPECT_EQ(poll(), 0);  // dropped
  EXPECT_EQ(poll(), 0);  // cut in half
  EXPECT_EQ(poll(), 0);  // beyond the reply buffer
  EXPECT_EQ(countRequests({"pricing?instruments=EUR_USD"}), 3) << requestText();
  int failures = 0;
  for (const std::string& t : texts()) failures += t.find("Request failed") != std::string::npos;
  EXPECT_EQ(failures, 1) << allTexts();
  EXPECT_EQ(poll(), 1);
  EXPECT_DOUBLE_EQ(price, 1.10025);
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(balance, 10000);
}

// The service closes a trade but answers the close with an empty body, and
// every look at the trade after it too. Each empty answer is named as one,
// not as a trade not found, and leaves the trade as it was for the plug-in:
// the close failed, the trade's state unknown. The next close is refused as
// the trade no longer exists: it fails too (the program did not close it),
// and from then on the trade is closed, without a price, though every look
// at it is still answered empty.
TEST_F(MirelTest, EmptyAnswersAreNamedAndATradeThatNoLongerExistsIsClosed) {
  startServer({"--fault", "empty:/close:1"});
  ASSERT_TRUE(login()) << allTexts();
  double price = 0, open = 0, close = 0, cost = 0, profit = 0;
  int filled = 0;
  trade.Lots = 1000;
  trade.Id = callBrokerBuy(&trade, 0, 0, &price, &filled);
  ASSERT_EQ(trade.Id, 103) << allTexts();
  const std::string path = "v3/accounts/101-004-7654321-001/trades/6000000103";

  clearRecordedMessages();
  EXPECT_EQ(callBrokerSell(&trade, 1000, 0, &price, &filled), 0);
  EXPECT_TRUE(printed("\n!Empty answer - " + path + "/close")) << allTexts();
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), 0);
  EXPECT_TRUE(printed("\n!Empty answer - " + path)) << allTexts();
  EXPECT_FALSE(shown("not found")) << allTexts();
  EXPECT_FALSE(shown("Close:")) << allTexts();

  clearRecordedMessages();
  EXPECT_EQ(callBrokerSell(&trade, 1000, 0, &price, &filled), 0);
  EXPECT_TRUE(printed("\n!Already closed - 6000000103")) << allTexts();
  EXPECT_EQ(countRequests({"\"PUT\"", "/trades/6000000103/close\"", "\"status\": 404", "TRADE_DOESNT_EXIST"}), 1)
      << requestText();
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), -1);
  EXPECT_EQ(close, 0);
  EXPECT_FALSE(shown("not found")) << allTexts();
  EXPECT_EQ(countRequests({"\"PUT\"", "/close\""}), 2) << requestText();
  EXPECT_EQ(countRequests({"\"GET\"", "/trades/6000000103\"", "\"empty\": true"}), 3) << requestText();
}

// ---- time-outs, lost order answers, keys in another order, the clock

// A stalled answer through the host's own transfers: the plug-in's time-out
// ends the request, which its message names, and the login fails at once
// instead of waiting for the service.
TEST_F(MirelTest, AStalledAnswerEndsAtThePluginsTimeOut) {
  startServer({"--fault", "slow:v3/accounts:1", "--slow-seconds", kHeldSeconds});
  setenv("MIREL_TIMEOUT", kTimeOutSeconds, 1);
  EXPECT_FALSE(login());
  unsetenv("MIREL_TIMEOUT");
  EXPECT_TRUE(shown(std::string("No reply within ") + kTimeOutSeconds + " s - v3/accounts")) << allTexts();
  EXPECT_TRUE(shown("Invalid access token?")) << allTexts();
  // The next login is answered at once.
  clearRecordedMessages();
  EXPECT_EQ(exported<broker::BrokerLoginFunction>("BrokerLogin")("trader", kToken, "Demo", nullptr), 1)
      << allTexts();
}

// Orders done at the service but answered badly: the trade is looked for by
// its client id and taken over with its price; an order the service never
// saw is reported as possibly orphaned. Each order goes out once.
TEST_F(MirelTest, AnOrderAnsweredBadlyIsFoundAtTheService) {
  struct Case {
    const char* fault;
    bool done;            // the service opened the trade
    const char* message;  // what the plug-in says of the answer ("": nothing; a 500 is quiet)
  };
  const std::string late = std::string("No reply within ") + kTimeOutSeconds +
                           " s - v3/accounts/101-004-7654321-001/orders";
  const Case cases[] = {{"fill500", true, ""},
                        {"noid", true, "Trade: {"},
                        {"cut", true, "Order: {"},
                        {"late", true, late.c_str()},
                        {"drop", false, "Request failed - v3/accounts/101-004-7654321-001/orders"},
                        {"500", false, ""}};
  std::vector<std::string> arguments = {"--slow-seconds", kHeldSeconds, "--moving"};
  for (int i = 0; i < 6; ++i) {
    arguments.push_back("--fault");
    arguments.push_back(std::string(cases[i].fault) + ":/orders:1:" + std::to_string(i));
  }
  startServer(arguments);
  setenv("MIREL_TIMEOUT", kTimeOutSeconds, 1);
  ASSERT_TRUE(login()) << allTexts();
  unsetenv("MIREL_TIMEOUT");
  int posts = 0;
  for (const Case& c : cases) {
    clearRecordedMessages();
    TradeRecord t{};
    t.Component = &component;
    t.Lots = 1000;
    double price = 0;
    int filled = 0;
    const int id = callBrokerBuy(&t, 0.0050, 0, &price, &filled);
    ++posts;
    EXPECT_EQ(countRequests({"\"POST\"", "/orders\""}), posts) << c.fault;
    if (*c.message) EXPECT_TRUE(shown(c.message)) << c.fault << allTexts();
    EXPECT_EQ(texts().size(), (*c.message ? 1u : 0u) + (c.done ? 1u : 2u)) << c.fault << allTexts();
    const std::string line = requests()[requests().size() - (c.done ? 2 : 1)];
    if (!c.done) {
      EXPECT_EQ(id, 0) << c.fault;
      EXPECT_TRUE(shown("Warning 070 - possibly orphaned trade")) << c.fault << allTexts();
      EXPECT_TRUE(shown("No trade found after a failed order answer - tavro-")) << c.fault << allTexts();
      clearRecordedMessages();
      continue;
    }
    // The id and the price of the trade the service opened (its log line).
    const size_t opened = line.find("\"tradeOpened\": {\"tradeID\": \"");
    ASSERT_NE(opened, std::string::npos) << c.fault << line;
    const long long brokerId = std::stoll(line.substr(opened + 28));
    const size_t at = line.find("\"price\": \"", opened);
    EXPECT_EQ(id, brokerId - 6000000000LL) << c.fault << allTexts();
    EXPECT_NEAR(price, std::stod(line.substr(at + 10)), 1e-9) << c.fault;
    EXPECT_TRUE(shown("Trade found after a failed order answer - " + std::to_string(brokerId))) << c.fault
                                                                                               << allTexts();
    EXPECT_FALSE(shown("possibly orphaned")) << c.fault;
    t.Id = id;
    double open = 0;
    EXPECT_EQ(callBrokerTrade(&t, &open, nullptr, nullptr, nullptr), 1000) << c.fault;
  }
  EXPECT_EQ(countRequests({"/trades?state=OPEN&instrument=EUR_USD\"", "\"status\": 200"}), 6);
}

// The service writes every object's keys in reverse order: prices, account,
// instrument data, candles, orders and trades read the same.
TEST_F(MirelTest, KeysInAnotherOrderReadTheSame) {
  startServer({"--shuffle", "--now", "2026-12-10T12:00:30Z"});
  ASSERT_TRUE(login()) << allTexts();
  EXPECT_TRUE(shown("ID segment 6000000000")) << allTexts();
  double price = 0, spread = 0, pip = 0, pipCost = 0, lotAmount = 0, marginCost = 0;
  ASSERT_EQ(callBrokerAsset(nullptr, "EUR/GBP", &price, &spread, nullptr, &pip, &pipCost, &lotAmount, &marginCost,
                            nullptr, nullptr),
            1)
      << allTexts();
  EXPECT_NEAR(price, 0.85020, 1e-9);
  EXPECT_NEAR(spread, 0.00020, 1e-9);
  EXPECT_NEAR(pip, 0.0001, 1e-12);
  EXPECT_NEAR(marginCost, -1 / 0.05, 1e-9);
  EXPECT_NEAR(pipCost, 0.0001 * 1.24990, 1e-12);
  double balance = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(balance, 10000);

  std::vector<BarRecord> bars(10);
  const double end = oleDate(2026, 12, 10, 12, 0, 0);
  ASSERT_EQ(callBrokerHistory(&asset, end - 1, end, 5, 3, bars.data()), 3) << allTexts();
  for (int i = 0; i < 3; ++i) {
    const long start = std::lround((end - i * 5 / 1440.0 - kUnixEpoch) * 86400) - 300;
    const double base = 1.1 + (start / 300 % 100) * 0.0001;
    EXPECT_NEAR(bars[i].time, end - i * 5 / 1440.0, 1e-9) << i;
    EXPECT_NEAR(bars[i].open, base + 0.00015, 1e-6) << i;
    EXPECT_NEAR(bars[i].close, base + 0.0002 + 0.00015, 1e-6) << i;
    EXPECT_NEAR(bars[i].value, 0.00015, 1e-6) << i;
  }

  // The order answer names the stop's price before the fill's.
  int filled = 0;
  trade.Lots = 1000;
  const int id = callBrokerBuy(&trade, 0.0050, 0, &price, &filled);
  ASSERT_EQ(id, 103) << allTexts();
  EXPECT_DOUBLE_EQ(price, 1.10025);
  trade.Id = id;
  double open = 0, profit = 0;
  EXPECT_EQ(callBrokerTrade(&trade, &open, nullptr, nullptr, &profit), 1000);
  EXPECT_DOUBLE_EQ(open, 1.10025);
  EXPECT_NEAR(profit, (1.10010 - 1.10025) * 1000, 1e-4);
  EXPECT_EQ(callBrokerSell(&trade, 1000, 0, &price, &filled), id) << allTexts();
  // The close's answer carries no price: the closed trade gives it, the bid
  // at which the service closed it.
  double close = 0;
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, nullptr, &profit), -1);
  EXPECT_DOUBLE_EQ(close, 1.10010);
}

// A stop loss kept at the service closes the trade when the price reaches
// it: the trade then reads as closed.
TEST_F(MirelTest, AStopAtTheServiceClosesTheTrade) {
  writeFile("prices.txt", "0\n");
  startServer({"--prices", folder() + "prices.txt"});
  ASSERT_TRUE(login()) << allTexts();
  double price = 0, open = 0;
  int filled = 0;
  trade.Lots = 1000;
  trade.Id = callBrokerBuy(&trade, 0.0020, 0, &price, &filled);
  ASSERT_GT(trade.Id, 1) << allTexts();
  EXPECT_EQ(callBrokerTrade(&trade, &open, nullptr, nullptr, nullptr), 1000);
  writeFile("prices.txt", "-30\n");  // the bid falls through the stop 20 pips below it
  EXPECT_EQ(callBrokerTrade(&trade, &open, nullptr, nullptr, nullptr), -1);
  EXPECT_DOUBLE_EQ(open, 1.10025);
}

// BrokerTime reports the service's clock from its replies. While the
// service is gone the time stands still (the host counts that as offline);
// once it is back the time moves on, asked by BrokerTime itself when no
// price reply came.
TEST_F(MirelTest, TheTimeIsTheServicesClockAndStandsStillWhileItIsGone) {
  writeFile("clock.txt", "0\n");
  startServer({"--clock", folder() + "clock.txt", "--away", folder() + "away"});
  ASSERT_TRUE(login()) << allTexts();
  auto timeCall = exported<broker::BrokerTimeFunction>("BrokerTime");
  double t0 = 7;
  EXPECT_EQ(timeCall(&t0), 2);
  EXPECT_EQ(t0, 7) << "no price reply yet: the time is not touched";

  double price = 0;
  auto poll = [&] {
    return callBrokerAsset(nullptr, "EUR/USD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
  };
  // The service's clock is the real one in whole seconds: a time it told
  // lies between the real clock before the calls and after them, however
  // long they took.
  const std::time_t before1 = std::time(nullptr);
  ASSERT_EQ(poll(), 1);
  double t1 = 0;
  EXPECT_EQ(timeCall(&t1), 2);
  const std::time_t after1 = std::time(nullptr);
  EXPECT_GE(t1, oleSeconds(before1) - kHalfSecond);
  EXPECT_LE(t1, oleSeconds(after1) + kHalfSecond);

  // Gone: the service's clock has moved an hour, but no answer tells it.
  writeFile("clock.txt", "3600\n");
  writeFile("away", "");
  EXPECT_EQ(poll(), 0);
  const int before = static_cast<int>(requests().size());
  double t2 = 0;
  for (int i = 0; i < 3; ++i) {
    advanceClock(1100);  // BrokerTime asks once a second at most
    EXPECT_EQ(timeCall(&t2), 2);
    EXPECT_DOUBLE_EQ(t2, t1);
  }
  EXPECT_EQ(static_cast<int>(requests().size()), before + 3) << "one request a call: " << requestText();

  // Back: BrokerTime finds the clock an hour on, without a price poll.
  fs::remove(folder() + "away");
  advanceClock(1100);
  const std::time_t before3 = std::time(nullptr);
  double t3 = 0;
  EXPECT_EQ(timeCall(&t3), 2);
  const std::time_t after3 = std::time(nullptr);
  EXPECT_GE(t3, oleSeconds(before3 + 3600) - kHalfSecond);
  EXPECT_LE(t3, oleSeconds(after3 + 3600) + kHalfSecond);
}

// A query the service refuses gives one line, and no more while the same
// refusal repeats; after a good answer the next refusal is told again.
TEST_F(MirelTest, AFailedQueryIsOneLine) {
  startServer({"--fault", "401:/trades/:41"});
  ASSERT_TRUE(login()) << allTexts();
  double price = 0, open = 0;
  int filled = 0;
  trade.Lots = 1000;
  trade.Id = callBrokerBuy(&trade, 0, 0, &price, &filled);
  ASSERT_GT(trade.Id, 1) << allTexts();
  clearRecordedMessages();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(callBrokerTrade(&trade, &open, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"\n!Insufficient authorization to perform request. "});
  ASSERT_EQ(callBrokerAsset(nullptr, "EUR/USD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  EXPECT_EQ(callBrokerTrade(&trade, &open, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(texts().size(), 2u) << allTexts();
  EXPECT_EQ(callBrokerTrade(&trade, &open, nullptr, nullptr, nullptr), 1000);
}

// ---- the plug-in alone, over a stand-in of the host

// A host whose every transfer fails after a set time on the plug-in's
// clock, which stands still but for the transfer, as a connection that the
// service drops does, however slow the machine.
struct FailingHttp {
  static inline int failAfterMs = 0;
  static inline plugin_test::SteppedClock* clock = nullptr;
  static int send(const char*, const char*, const char*) {
    clock->advance(failAfterMs);
    return 1;
  }
  static int status(int) { return -1; }
  static int result(int, char*, int) { return 0; }
  static int free(int) { return 1; }
};
std::vector<std::string> pluginMessages;
int notePluginMessage(const char* text) {
  pluginMessages.push_back(text ? text : "");
  return 1;
}

// A failed transfer is a time-out only when it lasted the plug-in's
// time-out (give or take the thousandth that the host's clock may run
// apart): one that failed sooner, even just before it, is told as a
// failure.
TEST(MirelRequests, AFailureBeforeTheTimeOutIsNotCalledATimeOut) {
  void* module = dlopen(MIREL_DRIVEN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  plugin_test::SteppedClock clock;
  FailingHttp::clock = &clock;
  ASSERT_TRUE(plugin_test::useClockIn(module, &clock));
  auto open = reinterpret_cast<broker::BrokerOpenFunction>(dlsym(module, "BrokerOpen"));
  auto http = reinterpret_cast<broker::BrokerHttpFunction>(dlsym(module, "BrokerHTTP"));
  auto loginCall = reinterpret_cast<broker::BrokerLoginFunction>(dlsym(module, "BrokerLogin"));
  ASSERT_TRUE(open && http && loginCall);
  char name[40] = {};
  open(name, notePluginMessage, nullptr);
  http(FailingHttp::send, FailingHttp::status, FailingHttp::result, FailingHttp::free);
  setenv("MIREL_PRACTICE_URL", "https://127.0.0.1:9/", 1);
  setenv("MIREL_TIMEOUT", "1", 1);
  const struct {
    int failAfterMs;
    const char* message;
  } cases[] = {{0, "Request failed - v3/accounts"},
               {500, "Request failed - v3/accounts"},
               {930, "Request failed - v3/accounts"},
               {998, "Request failed - v3/accounts"},
               {999, "No reply within 1 s - v3/accounts"},
               {1000, "No reply within 1 s - v3/accounts"}};
  for (const auto& c : cases) {
    pluginMessages.clear();
    FailingHttp::failAfterMs = c.failAfterMs;
    EXPECT_EQ(loginCall("trader", kToken, "Demo", nullptr), 0);
    ASSERT_FALSE(pluginMessages.empty()) << c.failAfterMs;
    EXPECT_EQ(pluginMessages[0], c.message) << c.failAfterMs << " ms";
  }
  unsetenv("MIREL_TIMEOUT");
  unsetenv("MIREL_PRACTICE_URL");
  plugin_test::useClockIn(module, nullptr);
  dlclose(module);
}

// ---- broker commands, without the host

TEST(MirelCommands, AnswersItsCommandsAndLogsOutWithoutALogin) {
  void* module = dlopen(MIREL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto loginCall = reinterpret_cast<broker::BrokerLoginFunction>(dlsym(module, "BrokerLogin"));
  auto command = reinterpret_cast<broker::BrokerCommandFunction>(dlsym(module, "BrokerCommand"));
  ASSERT_TRUE(loginCall && command);
  struct Case {
    int code;
    intptr_t value;
    double result;
  } cases[] = {{45, 0, 30}, {51, 0, 2},  {169, 7, 7},  {41, 0, 7},  {170, -3, -3},
               {42, 0, -3}, {138, 5, 0}, {43, 0, 0},   {41, 9, 7}};
  for (const Case& c : cases) EXPECT_EQ(command(c.code, c.value), c.result) << c.code;
  EXPECT_EQ(loginCall(nullptr, nullptr, nullptr, nullptr), 0);
  dlclose(module);
}

}  // namespace
