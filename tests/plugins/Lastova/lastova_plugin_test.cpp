// The Lastova plug-in: its signatures against the published SHA-256 and
// HMAC-SHA256 vectors, and its exports against the fake exchange of
// fake_exchange_server.py on 127.0.0.1 (HTTPS with a certificate made for the
// test and trusted through "HttpsCAFile"). Each test copies the plug-in's
// driven build (tests/plugins/CMakeLists.txt: its clock moved on by the test
// where the plug-in asks at most once a second) into a program folder of its
// own as Plugin/Lastova.so, loads that copy, hands it the host's HTTP
// functions, points it at the fake through its settings file and reads what
// the fake saw from its request log (common/request_log.h).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_plugin.h"
#include "plugins/Lastova/lastova_session.h"
#include "scriptlib/net/http_requests.h"
#include "scriptlib/net/transfer_security.h"
#include "tests/plugins/common/driven_clock.h"
#include "tests/plugins/common/request_log.h"
#include "tests/scriptlib/net/server_support.h"
#include "tests/ui/ui_test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApiKey = "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A";
constexpr const char* kSecret = "NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j";
constexpr double kUnixEpoch = 25569.0;

// ---- signatures

std::string hex(const std::string& bytes, bool hmacKey = false, const std::string& key = "") {
  char out[65];
  if (hmacKey)
    lastova::signQuery(key.c_str(), bytes.c_str(), out);
  else
    lastova::sha256Hex(bytes.data(), bytes.size(), out);
  return out;
}

TEST(LastovaSigning, Sha256MatchesThePublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.message), c.digest) << c.message.substr(0, 20);
}

TEST(LastovaSigning, HmacSha256MatchesThePublishedVectors) {
  std::string counting;
  for (char c = 1; c <= 25; ++c) counting += c;
  struct Case {
    std::string key;
    std::string data;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // Keys longer than the block are hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.data, true, c.key), c.mac) << c.data.substr(0, 20);
}

// ---- the plug-in against the fake exchange

std::vector<std::string> messages;
int collectMessage(const char* text) {
  messages.push_back(text ? text : "");
  return 1;
}
int progress(int) { return 1; }

class LastovaTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    messages.clear();
    unsetenv("LASTOVA_URL");
    unsetenv("LASTOVA_TIMEOUT");
    fs::create_directories("Plugin");
    fs::copy_file(LASTOVA_DRIVEN_PLUGIN, "Plugin/Lastova.so");
    module = dlopen((folder() + "Plugin/Lastova.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_TRUE(plugin_test::useClockIn(module, &clock));
    open = exported<broker::BrokerOpenFunction>("BrokerOpen");
    http = exported<broker::BrokerHttpFunction>("BrokerHTTP");
    login = exported<broker::BrokerLoginFunction>("BrokerLogin");
    brokerTime = exported<broker::BrokerTimeFunction>("BrokerTime");
    account = exported<broker::BrokerAccountFunction>("BrokerAccount");
    asset = exported<broker::BrokerAssetFunction>("BrokerAsset");
    history = exported<broker::BrokerHistory2Function>("BrokerHistory2");
    buy = exported<broker::BrokerBuy2Function>("BrokerBuy2");
    trade = exported<broker::BrokerTradeFunction>("BrokerTrade");
    command = exported<broker::BrokerCommandFunction>("BrokerCommand");
    ASSERT_TRUE(open && http && login && brokerTime && account && asset && history && buy && trade && command);
    char name[40] = {};
    EXPECT_EQ(open(name, collectMessage, progress), 2);
    EXPECT_STREQ(name, "Lastova V3");
    http(scriptlib::http_send, scriptlib::http_status, scriptlib::http_result, scriptlib::http_free);

    ASSERT_EQ(nettest::makeCertificate(folder() + "cert.pem", folder() + "key.pem", "IP:127.0.0.1"), "");
    writeFile("Tavro.ini", "HttpsCAFile = " + folder() + "cert.pem\n");
    scriptlib::loadTransferSecurity();
  }

  void TearDown() override {
    if (login) login(nullptr, nullptr, nullptr, nullptr);
    plugin_test::useClockIn(module, nullptr);
    if (module) dlclose(module);
    server.stop();
    scriptlib::setTransferSecurity(scriptlib::TransferSecurity{});
    unsetenv("LASTOVA_TIMEOUT");
    TempFolderTest::TearDown();
  }

  template <class F>
  F exported(const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
  }

  void writeFile(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

  void startServer(std::vector<std::string> arguments = {}) {
    std::vector<std::string> args = {"--cert", folder() + "cert.pem", "--key",  folder() + "key.pem",
                                     "--api-key", kApiKey, "--secret", kSecret, "--log", folder() + "requests.log",
                                     "--max-requests", "60", "--max-seconds", "600"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/fake_exchange_server.py", args, folder()), "");
    writeFile("Plugin/Lastova.ini", "BaseURL = \"" + server.url("https", "/api/") + "\"\n");
  }

  std::vector<std::string> requests() const { return plugin_test::requestLines(folder() + "requests.log"); }
  int countRequests(std::initializer_list<std::string> parts) const {
    return static_cast<int>(plugin_test::requestsWith(folder() + "requests.log", parts).size());
  }
  static std::string allMessages() {
    std::string all;
    for (const std::string& m : messages) all += m + "\n";
    return all;
  }
  // Neither key text appears in a message, and the secret in no request.
  void expectSecretsKept() const {
    EXPECT_EQ(allMessages().find(kSecret), std::string::npos);
    EXPECT_EQ(allMessages().find(kApiKey), std::string::npos);
    EXPECT_EQ(countRequests({kSecret}), 0);
  }

  void* module = nullptr;
  broker::BrokerOpenFunction open = nullptr;
  broker::BrokerHttpFunction http = nullptr;
  broker::BrokerLoginFunction login = nullptr;
  broker::BrokerTimeFunction brokerTime = nullptr;
  broker::BrokerAccountFunction account = nullptr;
  broker::BrokerAssetFunction asset = nullptr;
  broker::BrokerHistory2Function history = nullptr;
  broker::BrokerBuy2Function buy = nullptr;
  broker::BrokerTradeFunction trade = nullptr;
  broker::BrokerCommandFunction command = nullptr;
  nettest::LocalServer server;
  plugin_test::DrivenClock clock;
};

TEST_F(LastovaTest, LogsInAndSumsTheFreeBalanceOfAnAssetListedTwice) {
  startServer();
  double time = 46000.5;
  EXPECT_EQ(brokerTime(&time), 0);
  EXPECT_EQ(time, 46000.5);
  EXPECT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);

  struct Case {
    const char* asset;
    int result;
    double balance;
  } cases[] = {{"BTC", 1, 0.75}, {nullptr, 1, 0.75}, {"", 1, 0.75}, {"ETH", 1, 3}, {"btc", 0, 0}, {"DOGE", 0, 0}};
  for (const Case& c : cases) {
    double balance = -1;
    EXPECT_EQ(account(c.asset, &balance, nullptr, nullptr), c.result) << (c.asset ? c.asset : "null");
    EXPECT_DOUBLE_EQ(balance, c.balance) << (c.asset ? c.asset : "null");
  }
  // Every account request was signed and accepted.
  EXPECT_EQ(countRequests({"/api/v3/account?recvWindow=50000&timestamp=", "&signature=", "\"status\": 200"}), 6);
  EXPECT_EQ(countRequests({std::string("\"key\": \"") + kApiKey}), 6);
  // The base asset of a pair: quotes of three and four letters.
  EXPECT_DOUBLE_EQ(command(53, reinterpret_cast<intptr_t>("BTC/USDT")), 0.75);
  EXPECT_DOUBLE_EQ(command(53, reinterpret_cast<intptr_t>("BTCUSDT")), 0.75);
  EXPECT_DOUBLE_EQ(command(53, reinterpret_cast<intptr_t>("ETHBTC")), 3);
  EXPECT_DOUBLE_EQ(command(53, reinterpret_cast<intptr_t>("USDT-ETH")), 3);
  expectSecretsKept();
}

// An exchange may write an object's keys in any order: balances, prices,
// orders and their fills read the same with every object's keys reversed.
TEST_F(LastovaTest, KeysInAnyOrderReadTheSame) {
  startServer({"--keys-reversed"});
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  double balance = -1;
  EXPECT_EQ(account("BTC", &balance, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(balance, 0.75);
  EXPECT_EQ(account("ETH", &balance, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(balance, 3);
  double price = 0, spread = 0, volume = 0;
  EXPECT_EQ(asset("BTC/USDT", &price, &spread, &volume, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(price, 43251.0);
  EXPECT_DOUBLE_EQ(spread, 0.5);
  const double lot = static_cast<float>(0.001);  // as the asset list holds it
  command(139, reinterpret_cast<intptr_t>(&lot));
  int fill = 0;
  price = 0;
  const int id = buy("BTC/USDT", 2, 0, 0, &price, &fill);
  ASSERT_GT(id, 0) << allMessages();
  EXPECT_EQ(price, 43251.0);
  EXPECT_EQ(fill, 2);
  EXPECT_EQ(trade(id, &price, nullptr, nullptr, nullptr), 2);
}

// Lots of a lot amount that came through a float (0.0010000000475): the
// quantity sent lies on the exchange's step, and what was filled reads back
// as the lots that were asked for. A quantity that the step can't carry is
// not sent.
TEST_F(LastovaTest, LotsOfAFloatLotAmountGoOutOnTheStepAndComeBackWhole) {
  startServer();
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  const double lot = static_cast<float>(0.001);
  ASSERT_NE(lot, 0.001);
  command(139, reinterpret_cast<intptr_t>(&lot));
  struct Case {
    const char* asset;
    int lots;
    const char* quantity;
  } cases[] = {{"BTC/USDT", 3, "0.00300000"}, {"BTC/USDT", 7, "0.00700000"}, {"BTC/USDT", 1000, "1.00000"},
               {"BTC/USDT", -3, "0.00300000"}, {"ETH/BTC", 29, "0.02900000"}};
  for (const Case& c : cases) {
    double price = 0;
    int fill = 0;
    const int id = buy(c.asset, c.lots, 0, 0, &price, &fill);
    ASSERT_GT(id, 0) << c.lots << allMessages();
    EXPECT_EQ(fill, std::abs(c.lots)) << c.lots;
    EXPECT_EQ(countRequests({"&newClientOrderId=" + std::to_string(id), std::string("&quantity=") + c.quantity + "&",
                             "\"status\": 200"}),
              1)
        << c.quantity;
    EXPECT_EQ(trade(id, &price, nullptr, nullptr, nullptr), std::abs(c.lots)) << c.lots;
  }
  // A float below its decimal (0.7 is read as 0.69999998807907): 10 lots
  // are still 7 ETH, not one step less.
  const double seven = static_cast<float>(0.7);
  ASSERT_LT(seven, 0.7);
  command(139, reinterpret_cast<intptr_t>(&seven));
  {
    double p = 0;
    int f = 0;
    EXPECT_GT(buy("ETH/BTC", -1, 0, 0, &p, &f), 0) << allMessages();
    EXPECT_EQ(countRequests({"&side=SELL&", "&quantity=0.70000000&", "\"status\": 200"}), 1);
    EXPECT_EQ(f, 1);
  }
  // XRP goes in whole coins: 3 lots of 0.5 XRP go out as 1 XRP, never
  // more than asked, and fill 2 lots.
  const double half = 0.5;
  command(139, reinterpret_cast<intptr_t>(&half));
  double price = 0;
  int fill = 0;
  EXPECT_GT(buy("XRP/USDT", 3, 0, 0, &price, &fill), 0) << allMessages();
  EXPECT_EQ(countRequests({"&symbol=XRPUSDT", "&quantity=1.0000&", "\"status\": 200"}), 1);
  EXPECT_EQ(fill, 2);
  expectSecretsKept();
}

// A spot exchange knows orders, not trades: part of what a buy order got,
// sold by another order (the trader's other tool), leaves the order's
// executed quantity as it was, so the trade query still answers the lots
// bought. What is left shows in the free balance, which the close sells: it
// says what it could not sell and counts the trade as closed.
TEST_F(LastovaTest, AnOrderPartlySoldElsewhereStillAnswersItsLotsAndTheCloseSellsWhatIsHeld) {
  startServer({"--balances", "USDT:100000,BTC:0"});
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  const double lot = 0.001;
  command(139, reinterpret_cast<intptr_t>(&lot));
  double price = 0;
  int fill = 0;
  const int id = buy("BTC/USDT", 3, 0, 0, &price, &fill);
  ASSERT_GT(id, 0) << allMessages();
  ASSERT_GT(buy("BTC/USDT", -2, 0, 0, &price, &fill), 0) << allMessages();
  EXPECT_EQ(trade(id, &price, nullptr, nullptr, nullptr), 3);
  // 0.003 bought less the fee of 0.000003, less 0.002 sold: 0.000997 held,
  // 0.00099 on the step.
  EXPECT_GT(buy("BTC/USDT", -3, -1, 0, &price, &fill), 0) << allMessages();
  EXPECT_EQ(fill, 3);
  EXPECT_EQ(countRequests({"&side=SELL&", "&quantity=0.00099000&", "\"status\": 200"}), 1);
  EXPECT_NE(allMessages().find("Close short - BTCUSDT holds 0.00099000 BTC of 0.00300000"), std::string::npos)
      << allMessages();
}

TEST_F(LastovaTest, AWrongSecretGetsTheExchangesErrorAndNothingWorks) {
  startServer();
  EXPECT_EQ(login(kApiKey, "not-the-secret", "Real", nullptr), 1);
  double balance = -1;
  EXPECT_EQ(account("BTC", &balance, nullptr, nullptr), 0);
  EXPECT_EQ(balance, 0);
  double price = 0;
  int fill = 0;
  EXPECT_EQ(buy("BTC/USDT", 1, 0, 0, &price, &fill), 0);
  EXPECT_NE(allMessages().find("Signature for this request is not valid."), std::string::npos) << allMessages();
  EXPECT_EQ(countRequests({"\"status\": 400"}), 2);
  EXPECT_EQ(allMessages().find("not-the-secret"), std::string::npos);
  // A wrong API key is refused before the signature is looked at.
  messages.clear();
  EXPECT_EQ(login("someone-else", kSecret, "Real", nullptr), 1);
  EXPECT_EQ(buy("BTC/USDT", 1, 0, 0, &price, &fill), 0);
  EXPECT_NE(allMessages().find("Invalid API-key"), std::string::npos) << allMessages();
  expectSecretsKept();
}

TEST_F(LastovaTest, AnEmptyKeyServesPriceDataOnly) {
  startServer();
  EXPECT_EQ(login("", "", "Real", nullptr), 0);
  EXPECT_EQ(messages, std::vector<std::string>{"Price data only "});
  double price = 0, spread = 0, volume = 0;
  EXPECT_EQ(asset("BTC/USDT", &price, &spread, &volume, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  double balance = -1;
  int fill = 0;
  EXPECT_EQ(account("BTC", &balance, nullptr, nullptr), 0);
  EXPECT_EQ(buy("BTC/USDT", 1, 0, 0, &price, &fill), 0);
  EXPECT_EQ(trade(1, &price, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(command(301, 1), 0);
  EXPECT_EQ(requests().size(), 1u);  // only the price
}

TEST_F(LastovaTest, PricesOfPairsInBothSpellings) {
  startServer();
  double price = 0, spread = 0, volume = 0;
  EXPECT_EQ(asset("BTC/USDT", &price, &spread, &volume, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(requests().size(), 0u);  // not logged in
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  struct Case {
    const char* asset;
    int result;
    double price, spread, volume;
  } cases[] = {{"BTC/USDT", 1, 43251.0, 0.5, 2.0},
               {"USDT-BTC", 1, 43251.0, 0.5, 2.0},
               {"ETH/BTC", 1, 0.05212, 0.00002, 20.0},
               {"DOGE/USDT", 0, -1, -1, -1}};
  for (const Case& c : cases) {
    price = spread = volume = -1;
    EXPECT_EQ(asset(c.asset, &price, &spread, &volume, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              c.result)
        << c.asset;
    EXPECT_DOUBLE_EQ(price, c.price) << c.asset;
    EXPECT_NEAR(spread, c.spread, 1e-12) << c.asset;
    EXPECT_DOUBLE_EQ(volume, c.volume) << c.asset;
  }
  EXPECT_EQ(countRequests({"/api/v3/ticker/bookTicker?symbol=BTCUSDT", "\"key\": null"}), 2);
}

double oleOfMs(long long ms) { return kUnixEpoch + static_cast<double>(ms / 1000) / 86400.0; }

TEST_F(LastovaTest, HistoryArrivesOldestFirstWithTheCloseTime) {
  startServer();
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  // 2026-12-10 12:00 UTC and six hours later: a window of more bars than
  // asked for. The exchange answers `limit` klines that open from the start
  // time on, so the request starts four hours before the end: the newest
  // four come, the last closing at the end.
  const long long startMs = 1796904000000LL;
  const double start = kUnixEpoch + 1796904000 / 86400.0;
  const double end = start + 0.25;
  engine::BarRecord bars[10] = {};
  ASSERT_EQ(history("BTC/USDT", start, end, 60, 4, bars), 4);
  EXPECT_EQ(countRequests({"/api/v1/klines?symbol=BTCUSDT&interval=1h&limit=4&startTime=1796911200000&endTime="
                           "1796925600000"}),
            1);
  for (int i = 0; i < 4; ++i) {
    const long long openMs = startMs + (2 + i) * 3600000LL;
    const double base = 40000 + (openMs / 1000 / 3600 % 100) * 10;
    EXPECT_EQ(bars[i].open, static_cast<float>(base)) << i;
    EXPECT_EQ(bars[i].high, static_cast<float>(base + 50)) << i;
    EXPECT_EQ(bars[i].low, static_cast<float>(base - 40)) << i;
    EXPECT_EQ(bars[i].close, static_cast<float>(base + 20)) << i;
    EXPECT_EQ(bars[i].volume, static_cast<float>(1 + openMs / 1000 / 3600 % 7)) << i;
    EXPECT_DOUBLE_EQ(bars[i].time, oleOfMs(openMs + 3600000 - 1)) << i;
  }
  // A window that holds fewer bars than asked for starts with the kline
  // that closes in it first.
  ASSERT_EQ(history("BTC/USDT", start, end, 60, 10, bars), 8);
  EXPECT_EQ(countRequests({"&limit=10&startTime=1796900400000&endTime=1796925600000"}), 1);
  EXPECT_DOUBLE_EQ(bars[0].time, oleOfMs(startMs - 1));
  // Intervals by bar length.
  struct Case {
    int minutes;
    const char* interval;
  } cases[] = {{1440, "1d"}, {240, "1h"}, {30, "30m"}, {20, "15m"}, {5, "5m"}, {1, "1m"}};
  for (const Case& c : cases) {
    history("ETH/BTC", start, end, c.minutes, 2, bars);
    EXPECT_EQ(countRequests({std::string("interval=") + c.interval + "&limit=2"}), 1) << c.interval;
  }
  // An unknown pair: "no data", shown for the first two failures only.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(history("DOGE/USDT", start, end, 60, 4, bars), 0);
  EXPECT_EQ(messages, (std::vector<std::string>{"DOGE/USDT no data", "DOGE/USDT no data"}));
}

// The host pages a lookback from the newest end back: each request ends
// where the previous one's oldest bar began. 620 one-minute bars in pages of
// 500 against an exchange that answers `limit` klines from the start time
// leave no hole before the newest bar.
TEST_F(LastovaTest, HistoryPagesReachTheNewestBar) {
  startServer();
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  const double now = kUnixEpoch + static_cast<double>(time(nullptr)) / 86400.0;
  const double windowStart = now - 620 / 1440.0;
  std::vector<engine::BarRecord> all;
  double end = now;
  for (int page = 0; page < 3 && end > windowStart; ++page) {
    engine::BarRecord bars[500] = {};
    const int n = history("BTC/USDT", windowStart, end, 1, 500, bars);
    ASSERT_GT(n, 0) << page;
    for (int i = n - 1; i >= 0; --i)
      if (bars[i].time <= end && (all.empty() || bars[i].time < all.back().time)) all.push_back(bars[i]);
    end = all.back().time - 0.5 / 1440;
  }
  // The whole window, newest first, one minute apart, the newest within a
  // minute of now.
  ASSERT_GE(all.size(), 620u);
  EXPECT_LT(now - all.front().time, 1.0 / 1440 + 1e-9);
  EXPECT_LT(all.back().time - windowStart, 1.0 / 1440 + 1e-9);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_NEAR((all[i - 1].time - all[i].time) * 1440, 1, 1e-6) << i;
}

// The exchange's time: it runs with the exchange's clock (three hours ahead
// of this one here), and stands still while the exchange is gone.
TEST_F(LastovaTest, TheTimeIsTheExchangesAndStallsWhileItIsGone) {
  const std::string control = folder() + "control.txt";
  writeFile("control.txt", "");
  startServer({"--clock-offset", "10800", "--control", control});
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  auto pcNow = [] { return kUnixEpoch + static_cast<double>(::time(nullptr)) / 86400.0; };
  auto wait = [this] { clock.advance(1100); };  // the plug-in asks at most once a second
  double first = 0;
  EXPECT_EQ(brokerTime(&first), 2);
  EXPECT_NEAR((first - pcNow()) * 24, 3, 0.01);
  EXPECT_EQ(countRequests({"/api/v3/time"}), 1);
  wait();
  double second = 0;
  EXPECT_EQ(brokerTime(&second), 2);
  EXPECT_GT(second, first);
  // Gone: the time stays at its last answer.
  writeFile("control.txt", "away");
  wait();
  double gone1 = 0, gone2 = 0;
  EXPECT_EQ(brokerTime(&gone1), 2);
  wait();
  EXPECT_EQ(brokerTime(&gone2), 2);
  EXPECT_EQ(gone1, gone2);
  EXPECT_LE(gone1, second + 2.0 / 86400);
  // Back: it runs again.
  writeFile("control.txt", "back");
  wait();
  double back = 0;
  EXPECT_EQ(brokerTime(&back), 2);
  EXPECT_GT(back, gone2);
  EXPECT_NEAR((back - pcNow()) * 24, 3, 0.01);
}

TEST_F(LastovaTest, MarketAndLimitOrdersWithQueryAndCancel) {
  startServer();
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  const double lot = static_cast<float>(0.001);  // as the asset list holds it
  EXPECT_EQ(command(139, reinterpret_cast<intptr_t>(&lot)), 1);

  // A market buy of two lots and a sell of three, one right after the other.
  double price = 0;
  int fill = 0;
  const int first = buy("BTC/USDT", 2, 100, 0, &price, &fill);
  ASSERT_GT(first, 0) << allMessages();
  EXPECT_EQ(price, 43251.0);
  EXPECT_EQ(fill, 2);
  EXPECT_EQ(countRequests({"\"POST\"", "&symbol=BTCUSDT&side=BUY&type=MARKET&newOrderRespType=FULL&quantity=0."
                           "00200000&newClientOrderId=" + std::to_string(first) + "&signature="}),
            1);
  const int second = buy("BTC/USDT", -3, 0, 0, &price, &fill);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(price, 43250.5);
  EXPECT_EQ(fill, 3);
  EXPECT_EQ(countRequests({"&side=SELL&type=MARKET", "&quantity=0.00300000&newClientOrderId="}), 1);
  EXPECT_EQ(trade(second, &price, nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(countRequests({"\"GET\"", "/api/v3/order?", "&symbol=BTCUSDT&origClientOrderId=" + std::to_string(second)}),
            1);
  EXPECT_EQ(trade(999, &price, nullptr, nullptr, nullptr), 0);  // not an order of ours

  // Limit orders by time in force: a limit beyond the ask fills, one far below
  // it fills never.
  const double one = 1;
  command(139, reinterpret_cast<intptr_t>(&one));
  struct Case {
    int kind;
    double limit;
    bool placed;
    int filled;
    const char* sent;
  } cases[] = {
      {1, 44000, true, 1, "&type=LIMIT&price=44000&timeInForce=IOC"},
      {1, 0.12345678, false, 0, "&type=LIMIT&price=0.12345670&timeInForce=IOC"},
      {0, 43300.55, true, 1, "&type=LIMIT&price=43301&timeInForce=FOK"},
      {0, 12.345678, false, 0, "&type=LIMIT&price=12.3457&timeInForce=FOK"},
      {2, 0.12345678, true, 0, "&type=LIMIT&price=0.12345670&timeInForce=GTC"},
  };
  int gtc = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(command(157, c.kind), c.kind);
    fill = -1;
    const int id = buy("BTC/USDT", 1, 0, c.limit, &price, &fill);
    EXPECT_EQ(id != 0, c.placed) << c.sent;
    EXPECT_EQ(fill, c.filled) << c.sent;
    EXPECT_EQ(countRequests({c.sent}), 1) << c.sent;
    if (c.kind == 2) gtc = id;
  }
  EXPECT_EQ(trade(gtc, &price, nullptr, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(price, 0.1234567);
  // Cancel the open one; a second cancel finds nothing open.
  EXPECT_EQ(command(301, gtc), 1);
  EXPECT_EQ(countRequests({"\"DELETE\"", "&origClientOrderId=" + std::to_string(gtc), "\"status\": 200"}), 1);
  EXPECT_EQ(command(301, gtc), 0);
  EXPECT_EQ(countRequests({"\"DELETE\"", "\"status\": 400"}), 1);
  expectSecretsKept();
}

TEST_F(LastovaTest, ClientOrderIdsNeverRepeatAcrossLogins) {
  startServer();
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  double price = 0;
  int fill = 0;
  const int first = buy("BTC/USDT", 1, 0, 0, &price, &fill);
  const int second = buy("BTC/USDT", 1, 0, 0, &price, &fill);
  ASSERT_GT(first, 0) << allMessages();
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  const int third = buy("BTC/USDT", 1, 0, 0, &price, &fill);
  EXPECT_GT(third, second);
  EXPECT_EQ(countRequests({"Duplicate"}), 0);
  EXPECT_EQ(countRequests({"\"POST\"", "\"status\": 200"}), 3);
}

TEST_F(LastovaTest, DiagnosticsShowOrdersButNoKeys) {
  startServer();
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  EXPECT_EQ(command(138, 2), 1);
  double price = 0;
  int fill = 0;
  ASSERT_GT(buy("ETH/BTC", 1, 0, 0, &price, &fill), 0);
  ASSERT_EQ(messages.size(), 2u) << allMessages();
  EXPECT_EQ(messages[0].rfind("Send: https://127.0.0.1:", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("/api/v3/order?recvWindow=50000&timestamp="), std::string::npos);
  EXPECT_EQ(messages[1].rfind("Result: {\"symbol\":\"ETHBTC\"", 0), 0u) << messages[1];
  expectSecretsKept();
}

TEST_F(LastovaTest, ASlowServerFailsTheCallAndTheNextCallWorks) {
  startServer({"--slow", "bookTicker", "--slow-seconds", "4"});
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  // The host's transfer limit ends the request.
  scriptlib::TransferSecurity quick = scriptlib::transferSecurity();
  quick.totalTimeoutMs = 1000;
  scriptlib::setTransferSecurity(quick);
  double price = 0, spread = 0, volume = 0;
  EXPECT_EQ(asset("BTC/USDT", &price, &spread, &volume, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  quick.totalTimeoutMs = 30000;
  scriptlib::setTransferSecurity(quick);
  double balance = 0;
  EXPECT_EQ(account("BTC", &balance, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(balance, 0.75);
}

// A host whose requests never end: the plug-in's own time-out.
struct PendingHttp {
  static inline std::vector<std::string> calls;
  static int send(const char* url, const char* data, const char* header) {
    calls.push_back(std::string("send ") + url + " " + (data ? data : "GET") + " " + (header ? header : ""));
    return 3;
  }
  static int status(int) { return 0; }
  static int result(int, char*, int) { return 0; }
  static int free(int id) {
    calls.push_back("free " + std::to_string(id));
    return 1;
  }
};

TEST_F(LastovaTest, ARequestThatNeverEndsStopsAtTheTimeOut) {
  setenv("LASTOVA_TIMEOUT", "1", 1);
  setenv("LASTOVA_URL", "https://127.0.0.1:9/api", 1);
  http(PendingHttp::send, PendingHttp::status, PendingHttp::result, PendingHttp::free);
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  unsetenv("LASTOVA_URL");
  double balance = -1;
  EXPECT_EQ(account("ETH", &balance, nullptr, nullptr), 0);
  ASSERT_EQ(PendingHttp::calls.size(), 2u);
  EXPECT_EQ(PendingHttp::calls[0].rfind("send https://127.0.0.1:9/api/v3/account?recvWindow=50000&timestamp=", 0), 0u);
  EXPECT_NE(PendingHttp::calls[0].find(std::string(" GET X-MBX-APIKEY: ") + kApiKey), std::string::npos);
  EXPECT_EQ(PendingHttp::calls[1], "free 3");
  EXPECT_EQ(balance, -1);
  EXPECT_TRUE(messages.empty()) << allMessages();
  // Orders and cancels carry their method as the request data.
  double price = 0;
  int fill = 0;
  // An order whose answer never comes may be open: after the step rule and
  // the order, the order is asked for by its id; without an answer it is
  // reported as possibly open.
  EXPECT_EQ(buy("BTC/USDT", 1, 0, 0, &price, &fill), -2);
  EXPECT_EQ(command(301, 5), 0);
  ASSERT_EQ(PendingHttp::calls.size(), 10u);
  EXPECT_NE(PendingHttp::calls[2].find("/api/v3/exchangeInfo?symbol=BTCUSDT GET"), std::string::npos);
  EXPECT_NE(PendingHttp::calls[4].find(" #POST X-MBX-APIKEY: "), std::string::npos);
  EXPECT_NE(PendingHttp::calls[6].find("/api/v3/order?recvWindow="), std::string::npos);
  EXPECT_NE(PendingHttp::calls[6].find(" GET X-MBX-APIKEY: "), std::string::npos);
  EXPECT_NE(PendingHttp::calls[8].find("&symbol=BTCUSDT&origClientOrderId=5&signature="), std::string::npos);
  EXPECT_NE(PendingHttp::calls[8].find(" #DELETE X-MBX-APIKEY: "), std::string::npos);
  EXPECT_EQ(messages, std::vector<std::string>{"Order unconfirmed - BTCUSDT"});
  messages.clear();
  // A URL other than https is refused: nothing is sent.
  setenv("LASTOVA_URL", "http://127.0.0.1:9/api/", 1);
  EXPECT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  unsetenv("LASTOVA_URL");
  EXPECT_EQ(messages, std::vector<std::string>{"Not an https URL: http://127.0.0.1:9/api/"});
  EXPECT_EQ(account("ETH", &balance, nullptr, nullptr), 0);
  EXPECT_EQ(PendingHttp::calls.size(), 10u);
  PendingHttp::calls.clear();
}

// A host whose every status answer takes a quarter of a second on the
// plug-in's clock, which stands still but for the answers and the plug-in's
// own poll steps: the time-out is on the clock, so a time-out of 1 s gives up
// at the fourth answer (at 1060 ms, three 20 ms steps included), not after a
// second's worth of 20 ms polls. Every request, signed or not, tells the
// host's transfer the time-out, which bounds a transfer that the host
// performs inside http_send.
struct SlowStatusHttp {
  static inline std::vector<std::string> headers;
  static inline int statusAnswers = 0;
  static inline plugin_test::SteppedClock* clock = nullptr;
  static int send(const char*, const char*, const char* header) {
    headers.push_back(header ? header : "(none)");
    return 2;
  }
  static int status(int) {
    ++statusAnswers;
    clock->advance(250);
    return 0;
  }
  static int result(int, char*, int) { return 0; }
  static int free(int) { return 1; }
};

TEST_F(LastovaTest, TheTimeOutIsCountedInSecondsAndBoundsTheTransfer) {
  plugin_test::SteppedClock stepped;
  SlowStatusHttp::clock = &stepped;
  ASSERT_TRUE(plugin_test::useClockIn(module, &stepped));
  setenv("LASTOVA_TIMEOUT", "1", 1);
  setenv("LASTOVA_URL", "https://127.0.0.1:9/api", 1);
  http(SlowStatusHttp::send, SlowStatusHttp::status, SlowStatusHttp::result, SlowStatusHttp::free);
  ASSERT_EQ(login(kApiKey, kSecret, "Real", nullptr), 1);
  unsetenv("LASTOVA_URL");
  double balance = -1, price = 0;
  const double before = stepped.monotonicMs();
  EXPECT_EQ(account("ETH", &balance, nullptr, nullptr), 0);
  EXPECT_EQ(SlowStatusHttp::statusAnswers, 4);
  EXPECT_EQ(stepped.monotonicMs() - before, 4 * 250 + 3 * 20);
  EXPECT_EQ(asset("BTC/USDT", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SlowStatusHttp::statusAnswers, 8);
  ASSERT_EQ(SlowStatusHttp::headers.size(), 2u);
  EXPECT_EQ(SlowStatusHttp::headers[0], std::string("X-MBX-APIKEY: ") + kApiKey + "\r\n@Timeout: 1");
  EXPECT_EQ(SlowStatusHttp::headers[1], "@Timeout: 1");
}

TEST_F(LastovaTest, BrokerCommands) {
  struct Case {
    int code;
    intptr_t value;
    double result;
  } cases[] = {{43, 0, 500}, {45, 0, 10},  {51, 0, 2},   {169, 7, 7},  {41, 0, 7},  {170, -3, -3},
               {42, 0, -3},  {138, 1, 1},  {157, 2, 2},  {999, 0, 0},  {41, 9, 7}};
  for (const Case& c : cases) EXPECT_EQ(command(c.code, c.value), c.result) << c.code;
  EXPECT_EQ(command(132, reinterpret_cast<intptr_t>("USDT-BTC")), 1);
  EXPECT_EQ(command(132, reinterpret_cast<intptr_t>("")), 0);
}

}  // namespace
