// A live Trade run through Plugin/Mirel.so against the fake forex service of
// fake_forex_server.py, whose clock the test sets (the real clock plus an
// offset in a file): "Tavro -trade" with a script of 5-second bars enters a
// long trade on each of its first three live bars and is killed with SIGKILL
// once the trade status file holds all three. One trade is then closed at
// the service behind the program's back. The restarted program resumes the
// two open trades from the status file and reports the closed one; no order
// is sent twice and none is lost. The scripts of its runs are written in the
// frame of common/live_script.h.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugins/common/live_restart_fixture.h"
#include "tests/program_folder.h"
#include "tests/scriptlib/net/server_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kToken = "mirel-trading-token-5";
constexpr int64_t kIdSegment = 6000000000;  // the fake's transaction ids start above it
constexpr size_t kHeaderSize = 16, kTradeEntrySize = 308, kTradeIdOffset = 96, kTradeLotsOffset = 84;

// The scripts: 5-second bars, no weekend, open trades kept in the status
// file. entriesScript: one long trade of `lots` per live bar until `entries`
// were entered, with the extra `settings` lines; the restarted run ends at
// its first live bar, before it could enter anything.
std::string entriesScript(int entries, int lots, bool restarted, const std::string& settings = "") {
  return plugin_test::liveScript(
      {.globals = "int Entered = 0;\n",
       .settings = "  StatusSaveMode = 1;\n" + settings,
       .body = std::string(restarted ? "  quit(\"!restarted run ends\");\n  return;\n" : "") +
               "  if(Entered < " + std::to_string(entries) + ") {\n"
               "    enterLong(" + std::to_string(lots) + ");\n"
               "    Entered = Entered + 1;\n"
               "  }\n"});
}

// expiringScript: one long trade of 1000 on the first live bar, which
// LifeTime `lifeTime` ends; the run ends when no long trade is open (or
// after 40 bars).
std::string expiringScript(int lifeTime) {
  return plugin_test::liveScript({.globals = "int Entered = 0;\n",
                                  .settings = "  StatusSaveMode = 1;\n"
                                              "  LifeTime = " + std::to_string(lifeTime) + ";\n",
                                  .body = "  Entered = Entered + 1;\n"
                                          "  if(Entered == 1) enterLong(1000);\n"
                                          "  if(Entered > 1 && OpenLongCount == 0) quit(\"!closed\");\n"
                                          "  if(Entered > 40) quit(\"!still open\");\n"});
}

struct StoredTrade {
  int64_t id;
  int lots;
};

class MirelTradingTest : public plugin_test::LiveRestartTest {
 protected:
  MirelTradingTest() : LiveRestartTest("tavro_mirel_trading", plugin_test::kMirelLive) {}

  void SetUp() override {
    installPlugin(MIREL_PLUGIN, "Mirel");
    ASSERT_EQ(trustNewCertificate(), "");
    clockFile_ = (root_ / "clock.txt").string();
    std::ofstream(clockFile_) << "0\n";  // the service's clock runs with the real one
    writeAccounts(std::string("Practice,Mirel,0,trader,") + kToken + ",AssetsFix,USD,0,0,Mirel\n");
    // The service names its instruments "EUR_USD": the plug-in makes that of
    // the symbol "EUR/USD".
    writeAssets("EUR/USD,1.10000,0.00015,0,0,0.0001,0.0001,0,30,1,0,EUR/USD\n");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the fake service with the extra arguments (bounded in requests
  // and time: it outlives the longest case on a busy machine that runs i386
  // code emulated) and points the plug-in at it, with its request time-out.
  void startService(const std::vector<std::string>& extra, int timeoutSeconds = 30) {
    std::vector<std::string> args = {"--cert", certFile(), "--key", keyFile(), "--token", kToken, "--log", log(),
                                     "--clock", clockFile_, "--max-requests", "3000", "--max-seconds", "600"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(server.start(std::string(TAVRO_TEST_SRC_DIR) + "/fake_forex_server.py", args, root_.string()), "");
    std::ofstream(app_ / "Plugin" / "Mirel.ini")
        << "PracticeURL = " << server.url("https", "/") << "\nTimeout = " << timeoutSeconds << "\n";
  }

  std::string log() const { return (root_ / "requests.log").string(); }
  std::string statusFile() const { return file(plugin_.statusFile); }

  // The program trading in the background, its output into a file.
  void startTrading(const char* option = nullptr) {
    const std::string out = (root_ / "first_run.txt").string();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(app_.c_str()) != 0) _exit(127);
      setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
      unsetenv("DISPLAY");
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      if (option)
        execl("./Tavro", "./Tavro", "-trade", "MirelLive", option, static_cast<char*>(nullptr));
      else
        execl("./Tavro", "./Tavro", "-trade", "MirelLive", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Waits (at most 300 s: a program started on a busy machine that runs
  // i386 code emulated needs a good part of that) until the status file
  // holds n trades or the program ended by itself.
  bool waitForStoredTrades(size_t n) {
    for (int i = 0; i < 3000; ++i) {
      if (statusFile().size() >= kHeaderSize + n * kTradeEntrySize) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void killProgram() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  static std::vector<StoredTrade> storedTrades(const std::string& bytes) {
    std::vector<StoredTrade> trades;
    if (bytes.size() < kHeaderSize || bytes.compare(0, 4, "TRD3") != 0) return trades;
    int32_t m = 0;
    std::memcpy(&m, bytes.data() + 12, 4);
    for (int i = 0; i < m && kHeaderSize + (i + 1) * kTradeEntrySize <= bytes.size(); ++i) {
      const char* entry = bytes.data() + kHeaderSize + i * kTradeEntrySize;
      int32_t id = 0, lots = 0;
      std::memcpy(&id, entry + kTradeIdOffset, 4);
      std::memcpy(&lots, entry + kTradeLotsOffset, 4);
      trades.push_back({kIdSegment + id, lots});
    }
    return trades;
  }

  // Closes units of a trade ("ALL" or a number) at the service as another
  // client would.
  int closeAtTheService(int64_t id, const std::string& units = "ALL") {
    const std::string url = server.url("https", "/v3/accounts/101-004-7654321-001/trades/" + std::to_string(id) + "/close");
    const std::string command =
        "python3 -c \"import ssl,sys,urllib.request as u; c=ssl.create_default_context(cafile='" + certFile() +
        "'); r=u.Request('" + url + "', data=b'{\\\"units\\\": \\\"" + units + "\\\"}', method='PUT', headers={'Authorization': 'Bearer " +
        kToken + "', 'Content-Type': 'application/json'}); sys.exit(0 if u.urlopen(r, context=c, timeout=10).status == 200 else 1)\"";
    return std::system(command.c_str());
  }

  // Waits (at most `seconds`) until the status file holds one trade of
  // `lots` lots, or the program ended by itself.
  bool waitForStoredLots(int lots, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      const std::vector<StoredTrade> stored = storedTrades(statusFile());
      if (stored.size() == 1 && stored[0].lots == lots) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits (at most `seconds`) for the program in the background to end; its
  // exit status, -1 when it had to be killed.
  int waitForEnd(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    killProgram();
    return -1;
  }
  std::string firstRun() const { return nettest::readFile((root_ / "first_run.txt").string()); }
  // The line of the request log's one order; "" when it holds none or more.
  static std::string onlyOrder(const std::string& requests) {
    const std::string post = "\"method\": \"POST\"";
    if (count(requests, post) != 1) return "";
    const size_t order = requests.find(post);
    return requests.substr(order, requests.find('\n', order) - order);
  }

  // A trade killed with the program and resumed by a new run: the program
  // is killed a bar's time (65 s) for each bar after the status file holds
  // the trade.
  void startPeer(const plugin_test::Restart&) override { startService({}); }
  std::string runKilled(int barsLater) override {
    startTrading();
    EXPECT_TRUE(waitForStoredTrades(1)) << firstRun();
    if (HasFailure()) return firstRun();
    std::this_thread::sleep_for(std::chrono::seconds(65 * barsLater));
    killProgram();
    return firstRun();
  }
  void expectClosedOnce(const plugin_test::Restart&) override {
    EXPECT_EQ(count(nettest::readFile(log()), "\"method\": \"POST\""), 1u) << "the restart sends no order";
  }

  nettest::LocalServer server;
  std::string clockFile_;
  pid_t pid_ = -1;
};

TEST_F(MirelTradingTest, KilledWhileTradingResumesItsOpenTradesAfterARestart) {
  startService({});
  writeScript("MirelLive", entriesScript(3, 1, false));
  startTrading();
  ASSERT_TRUE(waitForStoredTrades(3)) << firstRun();
  killProgram();
  const std::string first = firstRun();
  const std::vector<StoredTrade> stored = storedTrades(statusFile());
  ASSERT_EQ(stored.size(), 3u) << first;
  for (const StoredTrade& t : stored) EXPECT_EQ(t.lots, 1) << first;
  EXPECT_EQ(count(first, "] Long 1@"), 3u) << first;
  EXPECT_EQ(count(nettest::readFile(log()), "\"method\": \"POST\", \"path\": \"/v3/accounts/101-004-7654321-001/orders\""),
            3u)
      << "one order per entry";

  ASSERT_EQ(closeAtTheService(stored[1].id), 0);

  writeScript("MirelLive", entriesScript(3, 1, true));
  EXPECT_EQ(runTavro("-trade MirelLive"), 0) << output_;
  EXPECT_EQ(count(output_, " - resumed (1 lots)"), 2u) << output_;
  EXPECT_EQ(count(output_, " - closed (1 lots)"), 1u) << output_;
  EXPECT_EQ(count(output_, " - not found"), 0u) << output_;
  const std::string requests = nettest::readFile(log());
  EXPECT_EQ(count(requests, "\"method\": \"POST\""), 3u) << "the restart sends no order";
  for (const StoredTrade& t : stored)
    EXPECT_NE(requests.find("/trades/" + std::to_string(t.id) + "\", \"auth\": true"), std::string::npos)
        << "every stored trade is asked at the service: " << t.id;

  const std::vector<StoredTrade> after = storedTrades(statusFile());
  ASSERT_EQ(after.size(), 2u) << output_;
  EXPECT_EQ(after[0].id, stored[0].id);
  EXPECT_EQ(after[1].id, stored[2].id);
}

// The trade ids and fill prices of the service's order answers, in order.
std::vector<std::pair<int64_t, double>> serviceFills(const std::string& requests) {
  std::vector<std::pair<int64_t, double>> fills;
  const std::string key = "\"tradeOpened\": {\"tradeID\": \"";
  for (size_t at = requests.find(key); at != std::string::npos; at = requests.find(key, at + 1)) {
    const size_t price = requests.find("\"price\": \"", at);
    fills.emplace_back(std::stoll(requests.substr(at + key.size())), std::stod(requests.substr(price + 10)));
  }
  return fills;
}

// Orders answered badly in a live run, against a service that writes its
// keys in reverse order, repeats each order's stop loss before its fill and
// moves its prices: a 500 after the fill, an answer without a trade id and
// an answer held beyond the plug-in's time-out (15 s, which every answered
// request stays far within on a busy machine). Every trade is taken
// over with the service's id and fill price, each order goes out once, and
// after a restart a 1000-lot trade closed at the service is reported as such.
TEST_F(MirelTradingTest, OrdersAnsweredBadlyAreTakenOverWithTheirFills) {
  startService({"--shuffle", "--moving", "--slow-seconds", "600", "--fault", "fill500:/orders:1:1", "--fault",
                "noid:/orders:1:2", "--fault", "late:/orders:1:3"},
               15);
  const std::string stop = "  Stop = 0.0050;\n";  // each order with a stop loss
  writeScript("MirelLive", entriesScript(4, 1000, false, stop));
  startTrading();
  ASSERT_TRUE(waitForStoredTrades(4)) << firstRun();
  killProgram();
  const std::string first = firstRun();
  const std::string requests = nettest::readFile(log());
  EXPECT_EQ(count(requests, "\"method\": \"POST\""), 4u) << "one order per entry";
  const std::vector<std::pair<int64_t, double>> fills = serviceFills(requests);
  ASSERT_EQ(fills.size(), 4u) << requests;

  // The status file holds the service's trades at their fill prices (not
  // at the stop's price that the answers name first).
  const std::string bytes = statusFile();
  const std::vector<StoredTrade> stored = storedTrades(bytes);
  ASSERT_EQ(stored.size(), 4u) << first;
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].lots, 1000) << first;
    float entry = 0;
    std::memcpy(&entry, bytes.data() + kHeaderSize + i * kTradeEntrySize, sizeof entry);
    bool known = false;
    for (const auto& fill : fills)
      if (fill.first == stored[i].id) {
        known = true;
        EXPECT_NEAR(entry, fill.second, 1e-5) << stored[i].id;
      }
    EXPECT_TRUE(known) << "a trade of the service: " << stored[i].id << "\n" << first;
  }
  EXPECT_EQ(count(first, "Trade found after a failed order answer - "), 3u) << first;
  EXPECT_EQ(count(first, "No reply within 15 s - v3/accounts/101-004-7654321-001/orders"), 1u) << first;
  EXPECT_EQ(count(first, "possibly orphaned"), 0u) << first;
  EXPECT_EQ(count(first, "invalid tick"), 0u) << first;

  // One trade is closed at the service; the restart says so with its lots.
  ASSERT_EQ(closeAtTheService(stored[2].id), 0);
  writeScript("MirelLive", entriesScript(4, 1000, true, stop));
  EXPECT_EQ(runTavro("-trade MirelLive"), 0) << output_;
  EXPECT_EQ(count(output_, " - resumed (1000 lots)"), 3u) << output_;
  EXPECT_EQ(count(output_, " - closed (1000 lots)"), 1u) << output_;
  EXPECT_EQ(count(nettest::readFile(log()), "\"method\": \"POST\""), 4u) << "the restart sends no order";
}

// The service goes away in a live run and comes back. While it is gone the
// plug-in's time stands still, so the program stops polling prices (it
// shows the broker offline, diagnostics without "Prices"), and once the
// service answers again the program takes it up without a new login.
TEST_F(MirelTradingTest, AServiceGoneIsOfflineAndTakenUpWhenItIsBack) {
  const std::string away = (root_ / "away").string();
  // The program goes offline after a number of polls of a standing time, and
  // a poll takes longer where i386 code runs emulated: the waits below are
  // bounds, ample for that, and the service lives long enough for them.
  startService({"--away", away, "--max-seconds", "900"});
  writeScript("MirelLive",
              "function run()\n"
              "{\n"
              "  BarPeriod = 1./12;\n"
              "  LookBack = 3;\n"
              "  WeekendMode = 0;\n"
              "}\n");
  startTrading("-diag");
  auto diag = [&] { return file("diag.txt"); };
  // Waits (at most seconds) until the condition holds on the diagnostics.
  auto waitFor = [&](int seconds, auto condition) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (condition(diag())) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(waitFor(180, [&](const std::string& d) { return count(d, "\nPrices") >= 20; }))
      << firstRun();

  std::ofstream(away) << "gone\n";
  const size_t gone = diag().size();
  // Offline: 40 polls of the time (10 s) and no price poll among them.
  std::string stretch;
  const bool offline = waitFor(450, [&](const std::string& d) {
    const size_t from = d.size() > gone ? gone : 0;
    const size_t lastPrices = d.rfind("\nPrices");
    const size_t after = lastPrices == std::string::npos || lastPrices < from ? from : lastPrices;
    stretch = d.substr(after);
    return count(stretch, "\nBrokerTime") >= 40;
  });
  ASSERT_TRUE(offline) << firstRun();
  // The time answered while gone stands still and comes from the plug-in.
  std::vector<std::string> answers;
  for (size_t at = stretch.find("\nBrokerTime: "); at != std::string::npos;
       at = stretch.find("\nBrokerTime: ", at + 1))
    answers.push_back(stretch.substr(at + 13, stretch.find('\n', at + 1) - at - 13));
  ASSERT_GE(answers.size(), 30u);
  for (const std::string& a : answers) {
    EXPECT_EQ(a, answers[0]) << stretch.substr(0, 2000);
    EXPECT_EQ(a.find('X'), std::string::npos) << a;
  }

  fs::remove(away);
  const size_t back = diag().size();
  EXPECT_TRUE(waitFor(180, [&](const std::string& d) { return count(d.substr(std::min(back, d.size())), "\nPrices") >= 5; }))
      << firstRun();
  killProgram();
  const std::string first = firstRun();
  EXPECT_LE(count(first, "Request failed - "), 2u) << "a failure is told once until a request succeeds\n" << first;
  EXPECT_EQ(count(nettest::readFile(log()), "\"path\": \"/v3/accounts\","), 1u) << "logged in once";
}

// The service closes 600 of a trade's 1000 units (as a margin call or the
// trader's other tool would) while the program trades; its prices move, so
// the program looks at the trade again within a second. It takes the 400
// that the service reports as what is open: the 600 are booked as closed
// outside (a line in the trade list), the status file holds 400, and
// LifeTime closes the 400 with one close the service takes.
TEST_F(MirelTradingTest, ATradePartlyClosedAtTheServiceIsClosedWithWhatIsLeft) {
  startService({"--moving"});
  writeScript("MirelLive", expiringScript(10));
  startTrading();
  ASSERT_TRUE(waitForStoredLots(1000, 300)) << firstRun();
  const std::vector<StoredTrade> stored = storedTrades(statusFile());
  ASSERT_EQ(closeAtTheService(stored[0].id, "600"), 0);
  EXPECT_TRUE(waitForStoredLots(400, 40)) << firstRun();
  EXPECT_EQ(waitForEnd(300), 0) << firstRun();
  const std::string out = firstRun();
  EXPECT_EQ(count(out, "] Closed % 600@"), 1u) << out;
  EXPECT_EQ(count(out, "] Expired 400@"), 1u) << out;
  EXPECT_EQ(count(out, "can't close"), 0u) << out;
  EXPECT_EQ(count(out, "!closed"), 1u) << out;
  const std::string requests = nettest::readFile(log());
  EXPECT_EQ(count(requests, "\"body\": \"{ \\\"units\\\": \\\"400\\\" }\", \"status\": 200"), 1u) << requests;
  EXPECT_EQ(count(requests, "\"method\": \"PUT\""), 2u) << "the service's close and the program's";
  EXPECT_EQ(count(requests, "CLOSE_TRADE_UNITS_EXCEED_TRADE_SIZE"), 0u);
  // The trade list: the 600 closed outside, then the 400 at their time.
  const std::string list = file("Log/demotrades.csv");
  EXPECT_EQ(count(list, ",Long,EUR/USD,"), 2u) << list;
  const std::string id = std::to_string(stored[0].id - kIdSegment);
  auto lineOf = [&](const std::string& lots) {
    const size_t at = list.find("," + id + "," + lots + ",");
    if (at == std::string::npos) return std::string();
    const size_t end = list.find('\n', at);
    return list.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  EXPECT_EQ(lineOf("600").substr(lineOf("600").rfind(',') + 1), "Closed") << list;
  EXPECT_EQ(lineOf("400").substr(lineOf("400").rfind(',') + 1), "Time") << list;
  EXPECT_TRUE(storedTrades(statusFile()).empty());
}

// LifeTime ends a trade of 1000 units; the service closes it but answers the
// close with an empty body, and every look at the trade after it too (as the
// real service holds it closed). The program can't tell that the close went
// through: one Error 075. Its retry is refused, the trade no longer existing:
// the trade is booked closed outside the program at the last price the
// program knew (one "Closed" row, no second Error 075), the status file is
// written without it, and the run goes on. The plug-in names the empty
// answers as such, not as a trade not found.
TEST_F(MirelTradingTest, ATradeGoneAfterAnEmptyCloseAnswerIsBookedClosedOutside) {
  startService({"--fault", "empty:/close:1"});
  writeScript("MirelLive", expiringScript(2));
  EXPECT_EQ(runTavro("-trade MirelLive", "timeout 400"), 0) << output_;
  const std::string path = "v3/accounts/101-004-7654321-001/trades/6000000103";
  EXPECT_EQ(count(output_, "Error 075"), 1u) << output_;
  EXPECT_EQ(count(output_, "] Closed 1000@"), 1u) << output_;
  EXPECT_EQ(count(output_, "!closed"), 1u) << output_;
  // The close's answer, and the looks at the trade after it.
  EXPECT_EQ(count(output_, "!Empty answer - " + path + "/close"), 1u) << output_;
  EXPECT_GE(count(output_, "!Empty answer - " + path), 2u) << output_;
  EXPECT_EQ(count(output_, "!Already closed - 6000000103"), 1u) << output_;
  EXPECT_EQ(count(output_, "not found"), 0u) << output_;
  const std::string requests = nettest::readFile(log());
  EXPECT_EQ(count(requests, "\"method\": \"PUT\""), 2u) << requests;
  EXPECT_EQ(count(requests, "\"status\": 404, \"answer\": {\"orderRejectTransaction\""), 1u) << requests;
  // The trade list: one line, closed outside the program at the service's
  // bid, which stood still: the last price the program knew.
  const std::string list = file("Log/demotrades.csv");
  EXPECT_EQ(count(list, ",Long,EUR/USD,"), 1u) << list;
  EXPECT_NE(list.find(",1000,"), std::string::npos) << list;
  EXPECT_NE(list.find(",1.10025,1.10010,"), std::string::npos) << list;
  EXPECT_EQ(list.substr(list.find_last_not_of("\r\n") - 5, 6), "Closed") << list;
  EXPECT_TRUE(storedTrades(statusFile()).empty());
}

// The account nets positions and another tool holds a short of 400 units:
// the program's long of 1000 closes that short and opens a trade of 600
// (the order's fill names both). The trade is booked at entry with the 600
// it holds, as a smaller fill ("Long %600"); nothing of it counts as closed
// outside, and LifeTime closes the 600 with one close the service takes.
TEST_F(MirelTradingTest, ATradeThatOpensShortOfItsOrderIsBookedWithWhatItOpened) {
  startService({"--moving", "--held", "EUR_USD:-400"});
  writeScript("MirelLive", expiringScript(4));
  EXPECT_EQ(runTavro("-trade MirelLive", "timeout 400"), 0) << output_;
  const std::string requests = nettest::readFile(log());
  // One order, whose fill closed the short and opened 600.
  const std::string orderLine = onlyOrder(requests);
  ASSERT_FALSE(orderLine.empty()) << requests;
  EXPECT_NE(orderLine.find("\"tradesClosed\": [{"), std::string::npos) << orderLine;
  EXPECT_NE(orderLine.find("\"tradeOpened\": {"), std::string::npos) << orderLine;
  EXPECT_NE(orderLine.find("\"units\": \"600\", \"price\""), std::string::npos) << orderLine;
  EXPECT_EQ(count(output_, "] Long %600@"), 1u) << output_;
  EXPECT_EQ(count(output_, "] Closed"), 0u) << output_;
  EXPECT_EQ(count(output_, "filled"), 0u) << output_;
  EXPECT_EQ(count(output_, "] Expired 600@"), 1u) << output_;
  EXPECT_EQ(count(output_, "can't close"), 0u) << output_;
  EXPECT_EQ(count(output_, "!closed"), 1u) << output_;
  EXPECT_EQ(count(requests, "\"body\": \"{ \\\"units\\\": \\\"600\\\" }\", \"status\": 200"), 1u) << requests;
  EXPECT_EQ(count(requests, "\"method\": \"PUT\""), 1u) << requests;
  // The trade list: one line of the 600, closed at its time.
  const std::string list = file("Log/demotrades.csv");
  EXPECT_EQ(count(list, ",Long,EUR/USD,"), 1u) << list;
  EXPECT_NE(list.find(",600,"), std::string::npos) << list;
  EXPECT_EQ(list.find(",400,"), std::string::npos) << list;
  EXPECT_EQ(list.substr(list.find_last_not_of("\r\n") - 3, 4), "Time") << list;
  EXPECT_TRUE(storedTrades(statusFile()).empty());
}

// The account nets positions and another tool holds a short of 1500 or of
// 1000 units: the program's long of 1000 only reduces or closes it, and the
// service opens no trade (its fill names what it reduced or closed). The
// program says so, not that the order failed; nothing is booked or closed,
// no order goes out again, and the run goes on (it ends with no long trade
// open).
TEST_F(MirelTradingTest, AnOrderThatOnlyReducesAnotherPositionSaysSo) {
  struct Case {
    const char* held;
    const char* fill;  // what the order's fill names
  };
  for (const Case c : {Case{"EUR_USD:-1500", "\"tradeReduced\": {"}, Case{"EUR_USD:-1000", "\"tradesClosed\": [{"}}) {
    SCOPED_TRACE(c.held);
    std::remove(log().c_str());
    startService({"--held", c.held});
    writeScript("MirelLive", expiringScript(4));
    EXPECT_EQ(runTavro("-trade MirelLive", "timeout 400"), 0) << output_;
    const std::string requests = nettest::readFile(log());
    const std::string orderLine = onlyOrder(requests);
    ASSERT_FALSE(orderLine.empty()) << requests;
    EXPECT_NE(orderLine.find(c.fill), std::string::npos) << orderLine;
    EXPECT_EQ(orderLine.find("\"tradeOpened\""), std::string::npos) << orderLine;
    EXPECT_EQ(count(output_, "(EUR/USD::L) - 1000@"), 1u) << output_;
    EXPECT_EQ(count(output_, " filled against another position, no trade opened - check the account at "), 1u)
        << output_;
    EXPECT_EQ(count(output_, "Error 075"), 0u) << output_;
    EXPECT_EQ(count(output_, "] Long"), 0u) << output_;
    EXPECT_EQ(count(output_, "!closed"), 1u) << output_;
    EXPECT_EQ(count(requests, "\"method\": \"PUT\""), 0u) << requests;
    EXPECT_EQ(file("Log/demotrades.csv").find(",Long,EUR/USD,"), std::string::npos);
    EXPECT_TRUE(storedTrades(statusFile()).empty());
    server.stop();
  }
}

// Killed after an entry and started again: the restarted program resumes
// the trade, and LifeTime (2 bars of a minute) ends it two minutes after its
// entry, as it would have without the restart.
// Within the bar that follows the entry: the newest bar of the history is
// the one at whose close the trade was entered.
TEST_F(MirelTradingTest, ATradeResumedWithinItsEntryBarLivesItsLifeTime) { restartAndExpire({}); }

// A bar later: the history holds the bar after the entry too.
TEST_F(MirelTradingTest, ATradeResumedABarAfterItsEntryLivesItsLifeTime) { restartAndExpire({.barsLater = 1}); }

}  // namespace
