// TavroMT4 between two processes: the test drives the host side through the
// program's broker host (login sequence, the export wrappers), and the
// terminal stand-in, a separate process, plays the terminal side over the
// bridge file. What reaches the terminal is read from the stand-in's log.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/plugin_host.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"
#include "platform/clock.h"
#include "tests/plugins/TavroMT4/standin_process.h"
#include "tests/plugins/TavroMT4/terminal_fixture.h"

using namespace engine;
using mt4_test::kAccount;
using mt4_test::StandIn;
using mt4_test::TerminalTest;
namespace fs = std::filesystem;

namespace {

class TerminalBridgeTest : public TerminalTest {
 protected:
  // The trade holds 2 lots, and EURUSD is quoted with a lot amount of 1000, so the order tests
  // expect 2 * 1000 = 2000 units in the log.
  void SetUp() override {
    TerminalTest::SetUp();
    std::strcpy(asset.HistorySymbol, "EURUSD");
    trade.Component = &component;
    trade.Lots = 2;
  }

  std::string bridgeFile(bool demo = true) const {
    return runtime_ + "/tavro/" + (demo ? "mt4sock03" : "mt4sock13") + kAccount + ".sys";
  }

  // Zeroed, so a trade starts without the short flag and without an order number. A test that
  // opens an order must store the returned number in trade.Id before it asks about, stops or
  // closes that order.
  TradeRecord trade{};
};

// ---- login, prices, account

TEST_F(TerminalBridgeTest, LoginCountsTheHostInAndTheTerminalSaysConnectedFirst) {
  StandIn& t = startTerminal();
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and report the mode and size of its
  // target.
  ASSERT_EQ(lstat(bridgeFile().c_str(), &st), 0) << "the terminal side creates the file";
  // The mask drops the file type but keeps the set-id and sticky bits, so this holds just when the
  // owner may read and write and nothing else is set.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 35840);

  ASSERT_TRUE(login()) << allTexts();
  EXPECT_TRUE(printed("\n!Stand-in Terminal  connected")) << allTexts();
  // The terminal's first command after the login is the login notice; the
  // login sequence's broker commands follow, forwarded as they were given.
  std::vector<std::string> lines;
  // Polls for about ten seconds at most, because the forwarded commands may be logged after login
  // has returned. The lines are then compared by index, since their order is part of what is
  // tested.
  for (int i = 0; i < 1000 && lines.size() < 6; ++i, StandIn::pause(10)) lines = t.lines();
  ASSERT_GE(lines.size(), 6u) << t.log();
  EXPECT_EQ(lines[0], "init 1");
  EXPECT_EQ(lines[1], "text 160 Tavro Connected!");
  EXPECT_EQ(lines[2], "command 45 1 0 0 0 0 0 0 0 0 ''");
  EXPECT_EQ(lines[3], "command 43 0 0 0 0 0 0 0 0 0 ''");
  EXPECT_EQ(lines[4], "command 46 1 0 0 0 0 0 0 0 0 ''");
  // rfind with position 0 is a test for the beginning of the line. The handle's value is not
  // fixed, so it is left out of the comparison.
  EXPECT_EQ(lines[5].rfind("command 172 ", 0), 0u) << "the window handle";
  EXPECT_EQ(g->HistoryRequestSize, 300) << "the terminal's answer to 43 reached the host";

  brokerLoginSequence(kBrokerLogout);
  EXPECT_TRUE(t.waitFor("text 160 Tavro Disconnected!")) << t.log();
}

// Goes over the same assets twice: first without output pointers, which subscribes them, then with
// pointers, which reads the quotes. An asset the terminal can't quote must answer 0 both times.
TEST_F(TerminalBridgeTest, SubscribedAssetsAreQuotedAndAnUnquotableOneIsPassedOver) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  struct Case {
    const char* symbol;
    int subscribed;
    double price, spread, pip, pipCost, lotAmount, marginCost, rollLong, rollShort, volume;
  };
  // The order matters: XAUUSD stands between two assets that can be quoted, so a round robin that
  // got stuck on it would never come back to GBPUSD.
  const Case cases[] = {
      {"EURUSD", 1, 1.10000, 0.00020, 0.0001, 0.1, 1000, 30, -0.5, 0.2, 100},
      {"XAUUSD", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"GBPUSD", 1, 1.25000, 0.00030, 0.0001, 0.1, 1000, 40, -0.7, 0.1, 50},
      {"EUR/JPY", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // unknown to the terminal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    // A null price makes this a subscription instead of a request for a quote.
    EXPECT_EQ(callBrokerAsset(&asset, c.symbol, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              c.subscribed);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    double v[9] = {};
    // The call takes the volume third, right after the spread. It goes to v[8] so that the other
    // results stay in the order of the fields in Case.
    EXPECT_EQ(callBrokerAsset(&asset, c.symbol, &v[0], &v[1], &v[8], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]),
              c.subscribed);
    // For a refused asset just the return value counts; its outputs are not examined.
    if (!c.subscribed) continue;
    const double want[9] = {c.price, c.spread, c.pip, c.pipCost, c.lotAmount, c.marginCost, c.rollLong,
                            c.rollShort, c.volume};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(v[i], want[i]) << i;
  }
  EXPECT_TRUE(t.has("quote EURJPY none")) << "the first '/' goes: " << t.log();
  // The round robin goes on past the unquotable asset: the one behind it is
  // quoted again and again, not only when it was subscribed.
  EXPECT_TRUE(t.waitFor("quote GBPUSD 10")) << t.log();
  // This means something only after the wait for GBPUSD above: by then an XAUUSD polled at the
  // same pace would have reached the same line.
  EXPECT_FALSE(t.has("quote XAUUSD 10")) << t.log();

  double balance = 0, tradeValue = 0, margin = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, &tradeValue, &margin), 1);
  EXPECT_EQ(balance, 10000);
  EXPECT_EQ(tradeValue, 12.5);
  EXPECT_EQ(margin, 250);
}

// ---- history

TEST_F(TerminalBridgeTest, HistoryOfAThousandBarsAsksTheTerminalForThreeHundred) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  const double end = 45000.5;  // 2023-03-15 12:00 UTC
  const double start = end - 100;
  std::vector<BarRecord> bars(1000);
  // The buffer has room for the 1000 bars asked for, yet 300 come back, so a caller must go by the
  // returned count and not by its own request.
  ASSERT_EQ(callBrokerHistory(&asset, start, end, 60, 1000, bars.data()), 300);
  // Host times are days since 1899-12-30, and 25569 is the day number of 1970-01-01. For 45000.5
  // this gives 19431.5 * 86400 = 1678881600, the Unix time the terminal is expected to log.
  const double endSeconds = (end - 25569) * 86400;
  EXPECT_TRUE(t.has("history EURUSD 60 " + std::to_string(static_cast<long long>(endSeconds - 100 * 86400)) +
                    " " + std::to_string(static_cast<long long>(endSeconds)) + " 300"))
      << t.log();
  // The first bar, its neighbour, one beyond the 50-bar price cycle (57 % 50 = 7, so a close of
  // 1.1007) and the last of the 300.
  for (int i : {0, 1, 57, 299}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(bars[i].time, end - i / 24.0, 1e-9) << "newest first, one hour apart";
    // The bar fields are floats. The expected value is computed in double and rounded once, as an
    // exact comparison needs.
    const float close = static_cast<float>(1.1 + 0.0001 * (i % 50));
    EXPECT_EQ(bars[i].close, close);
    EXPECT_EQ(bars[i].open, static_cast<float>(1.1 + 0.0001 * (i % 50) - 0.00005));
    EXPECT_EQ(bars[i].high, static_cast<float>(1.1 + 0.0001 * (i % 50) + 0.0002));
    EXPECT_EQ(bars[i].low, static_cast<float>(1.1 + 0.0001 * (i % 50) - 0.0002));
    EXPECT_EQ(bars[i].value, 0.0002f);
    EXPECT_EQ(bars[i].volume, static_cast<float>(100 + i));
  }
  // Bar lengths are the terminal's periods.
  struct Period {
    int minutes, period;
  };
  // A length that is no terminal period goes down to the next shorter one: 300 becomes 240, 59
  // becomes 30 and 4 becomes 1, while 1440 is kept.
  for (const Period& p : {Period{1440, 1440}, Period{300, 240}, Period{59, 30}, Period{4, 1}}) {
    EXPECT_EQ(callBrokerHistory(&asset, end - 10, end, p.minutes, 5, bars.data()), 5) << p.minutes;
    EXPECT_TRUE(t.waitFor("history EURUSD " + std::to_string(p.period) + " " +
                          std::to_string(static_cast<long long>(endSeconds - 10 * 86400)) + " " +
                          std::to_string(static_cast<long long>(endSeconds)) + " 5"))
        << p.minutes << "\n" << t.log();
  }
  EXPECT_EQ(callBrokerHistory(&asset, end, end, 60, 10, bars.data()), 0) << "the end must be after the start";
}

// The number of bars the terminal reports must not decide how much is copied. It is limited by the
// caller's request, whose size is that of the caller's buffer, and by the 300 bars the block
// holds.
TEST_F(TerminalBridgeTest, BarsBeyondTheRequestOrTheBlockAreNotTaken) {
  // The terminal reports 120 bars more than it was asked for.
  startTerminal({"--extra-bars", "120"});
  ASSERT_TRUE(login()) << allTexts();
  const double end = 45000.5;
  std::vector<BarRecord> bars(1000);
  // A marker in the first element behind the 50 bars requested next; it changes if a 51st bar is
  // written.
  bars[50].close = -1;
  EXPECT_EQ(callBrokerHistory(&asset, end - 100, end, 60, 50, bars.data()), 50) << "the request";
  EXPECT_EQ(bars[50].close, -1) << "nothing beyond the request";
  // The terminal is asked for 300 and reports 420, so here the limit of the block applies and not
  // the 1000 of the request.
  EXPECT_EQ(callBrokerHistory(&asset, end - 100, end, 60, 1000, bars.data()), 300) << "the block";
  EXPECT_NEAR(bars[299].time, end - 299 / 24.0, 1e-9);
}

// The table has 256 names, and a name keeps its place even when the terminal refuses it. The 255
// unknown names therefore leave one place, which EURUSD takes.
TEST_F(TerminalBridgeTest, AFullNameTableRefusesAFurtherSubscription) {
  startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  // The step is 20 unless set, as command 41 shows in the broker command test.
  EXPECT_EQ(callBrokerCommand(&asset, 169, 1), 1);  // a short poll step: 256 subscriptions ahead
  for (int i = 0; i < 255; ++i) {
    const std::string name = "NONE" + std::to_string(i);
    ASSERT_EQ(callBrokerAsset(&asset, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              0)
        << name;
  }
  EXPECT_EQ(callBrokerAsset(&asset, "EURUSD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1)
      << "the last name";
  // The terminal does quote GBPUSD in the asset test, so the 0 here comes from the full table and
  // not from the symbol.
  EXPECT_EQ(callBrokerAsset(&asset, "GBPUSD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0)
      << "no name left";
  double price = 0;
  // The refused name must not have displaced the last one accepted.
  EXPECT_EQ(callBrokerAsset(&asset, "EURUSD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  EXPECT_EQ(price, 1.1);
  double balance = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 1) << "the block behind the table is whole";
  EXPECT_EQ(balance, 10000);
}

// ---- orders

TEST_F(TerminalBridgeTest, AnOrderIsOpenedPolledStoppedAndClosedByTheTerminal) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  double price = 0;
  int filled = 0;
  // The second argument is a distance from the entry price, unlike callBrokerStop below, which
  // takes the stop as a price.
  const int id = callBrokerBuy(&trade, 0.0050, 0, &price, &filled);
  ASSERT_EQ(id, 1001) << t.log();
  EXPECT_DOUBLE_EQ(price, 1.1);
  EXPECT_TRUE(t.has("buy EURUSD 2000 0.00500 0 42380")) << "units, stop distance, magic: " << t.log();
  // The calls that follow name the order to the terminal by this number, as their log lines show.
  trade.Id = id;

  double open = 0, close = 0, cost = 0, profit = 0;
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), 2) << "2000 units are 2 lots";
  EXPECT_DOUBLE_EQ(open, 1.1);
  // A long position is valued at the price less the spread, 1.1 - 0.0002 = 1.0998. The short sale
  // below opens at that same price.
  EXPECT_DOUBLE_EQ(close, 1.1 - 0.0002);
  EXPECT_DOUBLE_EQ(cost, -0.25);
  EXPECT_NEAR(profit, -0.0002 * 2000 * 1000, 1e-6);
  EXPECT_TRUE(t.has("trade 1001")) << t.log();

  callBrokerStop(&trade, 1.095);
  EXPECT_TRUE(t.has("stop 1001 1.09500")) << t.log();

  EXPECT_EQ(callBrokerSell(&trade, 2, 0, &price, &filled), 1001);
  EXPECT_TRUE(t.has("sell 1001 2000")) << t.log();
  // The size stays readable after the close; the sign alone tells a closed trade from an open one.
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), -2) << "closed: negative lots";

  // A short sale is a negative amount; an order the terminal refuses is 0.
  trade.Flags |= kTradeShort;
  // The direction comes from the flag, not from trade.Lots, which is still 2; the units sent
  // become -2000.
  EXPECT_EQ(callBrokerBuy(&trade, -1, 0, &price, &filled), 1002);
  EXPECT_TRUE(t.has("buy EURUSD -2000 0.00000 0 42380")) << "a negative stop distance goes as 0: " << t.log();
  EXPECT_DOUBLE_EQ(price, 1.1 - 0.0002);
  // XAUUSD is a symbol the terminal doesn't quote in the asset test. The refusal must come back as
  // 0, which can't be mistaken for an order number.
  std::strcpy(asset.OrderSymbol, "XAUUSD");
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), 0);
}

// ---- broker commands

TEST_F(TerminalBridgeTest, BrokerCommandsAreKeptOrForwardedWithTheirValues) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  // The plug-in's own settings.
  EXPECT_EQ(callBrokerCommand(&asset, 41, 0), 20);
  // Commands 41 and 42 read what 169 and 170 set. They are read before and after, so that the
  // defaults and the change are both seen.
  EXPECT_EQ(callBrokerCommand(&asset, 42, 0), 25000);
  EXPECT_EQ(callBrokerCommand(&asset, 169, 5), 1);
  EXPECT_EQ(callBrokerCommand(&asset, 170, 8000), 1);
  EXPECT_EQ(callBrokerCommand(&asset, 41, 0), 5);
  EXPECT_EQ(callBrokerCommand(&asset, 42, 0), 8000);
  // A successful set answers with the value itself. While a value is held, another one is refused
  // with 0 until a 0 clears it.
  EXPECT_EQ(callBrokerCommand(&asset, 171, 7), 7) << "set once";
  EXPECT_EQ(callBrokerCommand(&asset, 171, 9), 0) << "already set";
  EXPECT_EQ(callBrokerCommand(&asset, 171, 0), 0);
  EXPECT_EQ(callBrokerCommand(&asset, 171, 9), 9) << "cleared, set again";

  // Forwarded: the code, the value, the doubles it points to or its text.
  double limit = 1.2345;
  double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8.5};
  const char* text = "close all";
  // The code decides how the value is read: 135 takes it as the address of one double, 3001 of
  // eight doubles and 4002 of a text, while 2001 sends the number itself. A plain number under one
  // of the pointer codes would be used as an address.
  EXPECT_EQ(callBrokerCommand(&asset, 135, reinterpret_cast<intptr_t>(&limit)), 0);
  // The answer is the sum 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8.5 = 36.5, so it is right only when the
  // eight values arrived.
  EXPECT_EQ(callBrokerCommand(&asset, 3001, reinterpret_cast<intptr_t>(eight)), 36.5);
  // The answer is the length of the text, 9 characters with the blank.
  EXPECT_EQ(callBrokerCommand(&asset, 4002, reinterpret_cast<intptr_t>(text)), 9);
  EXPECT_EQ(callBrokerCommand(&asset, 2001, 77), 0);
  EXPECT_EQ(callBrokerCommand(&asset, 180, reinterpret_cast<intptr_t>("Hello terminal")), 1);
  EXPECT_TRUE(t.has("command 135 1.2345 0 0 0 0 0 0 0 0 ''")) << t.log();
  EXPECT_TRUE(t.has("command 3001 1 2 3 4 5 6 7 8.5 0 ''")) << t.log();
  EXPECT_TRUE(t.waitFor("command 2001 77 0 0 0 0 0 0 0 0 ''")) << t.log();
  EXPECT_TRUE(t.has("text 160 Hello terminal")) << t.log();
  bool textCommand = false;
  // Only the code and the quoted text are compared; the number fields between them are left open.
  for (const std::string& line : t.lines())
    if (line.rfind("command 4002 ", 0) == 0 && line.find("'close all'") != std::string::npos) textCommand = true;
  EXPECT_TRUE(textCommand) << t.log();
}

// ---- faults

TEST_F(TerminalBridgeTest, ACommandNotAcknowledgedInTimeFailsWithoutEarlierResults) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  double price = 0;
  trade.Id = callBrokerBuy(&trade, 0, 0, &price, nullptr);
  ASSERT_EQ(trade.Id, 1001);
  double open = 0, close = 0, cost = 0, profit = 0;
  // This leaves a good result behind in the exchange. The same call must not hand it out again
  // once the terminal has gone silent.
  ASSERT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), 2);

  EXPECT_EQ(callBrokerCommand(&asset, 180, reinterpret_cast<intptr_t>("standin:mute")), 1);
  // The plug-in handles this setting itself, so it works with a silent terminal. Without it the
  // calls below would wait for the default of 25000.
  EXPECT_EQ(callBrokerCommand(&asset, 170, 300), 1);  // a short time-out
  // Values no answer would give, to show that a failed call leaves the caller's variables alone.
  open = close = cost = profit = -7;
  EXPECT_EQ(callBrokerTrade(&trade, &open, &close, &cost, &profit), 0) << "not the 2 lots of before";
  EXPECT_EQ(open, -7);
  EXPECT_EQ(profit, -7);
  // The terminal did fetch the command and merely gave no answer. The next test covers the other
  // case, a command never fetched.
  EXPECT_TRUE(t.waitFor("unanswered 175")) << t.log();
  EXPECT_EQ(callBrokerSell(&trade, 2, 0, &price, nullptr), 0);
  EXPECT_EQ(callBrokerStop(&trade, 1.0), 0);
  EXPECT_EQ(callBrokerCommand(&asset, 3001, 0), 0);
}

// A buy reported as failed must not be carried out later, or the terminal would hold an order the
// host knows nothing of.
TEST_F(TerminalBridgeTest, ACommandTheTerminalNeverFetchedIsWithdrawnAtTheTimeOut) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  EXPECT_EQ(callBrokerCommand(&asset, 170, 300), 1);
  // A stopped process can't read the bridge at all. If the test ends early, StandIn::stop sends
  // SIGCONT before SIGTERM, so the child can still end in the normal way.
  ASSERT_EQ(kill(t.pid(), SIGSTOP), 0);  // the terminal hangs
  double price = 0;
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, nullptr), 0);
  ASSERT_EQ(kill(t.pid(), SIGCONT), 0);
  // Restores the default, so that the terminal has time to wake up and answer the next command.
  EXPECT_EQ(callBrokerCommand(&asset, 170, 25000), 1);
  // Serves as a marker: it is sent after the order, so once its line is in the log the terminal
  // has moved past the point where it would have bought. Without it, the missing buy line could
  // just mean that the terminal was slow.
  EXPECT_EQ(callBrokerCommand(&asset, 2001, 5), 0);
  ASSERT_TRUE(t.waitFor("command 2001 5 0 0 0 0 0 0 0 0 ''")) << t.log();
  EXPECT_FALSE(t.has("buy EURUSD 2000 0.00000 0 42380")) << "the withdrawn order was carried out: " << t.log();
}

// The cases run in one session. Messages are cleared between them so that an earlier text can't
// satisfy a later check, and lastFailedLogin is set far back because a recent failure holds back
// the next login.
TEST_F(TerminalBridgeTest, LoginFailuresAreReported) {
  // No account number.
  window.answers.loginChoice.user = "trader";
  EXPECT_FALSE(login());
  EXPECT_TRUE(printed("\n!Enter MT4/5 account number! ")) << allTexts();

  // No terminal side: the file the host finds was never initialised.
  window.answers.loginChoice.user = kAccount;
  clearRecordedMessages();
  brokerSession().lastFailedLogin = -1e9;
  {
    StandIn& t = startTerminal({"--no-init"});
    EXPECT_TRUE(t.has("init 0"));
    EXPECT_FALSE(login());
    EXPECT_TRUE(printed("\n!Can't initialize bridge!\nCheck account number 5551234")) << allTexts();
    stopTerminals();
  }

  // A terminal without heartbeat: the login waits for the time-out, which a
  // first login set short.
  {
    brokerSession().lastFailedLogin = -1e9;
    startTerminal();
    ASSERT_TRUE(login()) << allTexts();
    // The setting needs a login, since calls answer 0 without one, and it outlasts the logout.
    // That is why a good login comes before the one meant to time out.
    EXPECT_EQ(callBrokerCommand(&asset, 170, 400), 1);
    brokerLoginSequence(kBrokerLogout);
    stopTerminals();
  }
  clearRecordedMessages();
  startTerminal({"--no-heartbeat"});
  EXPECT_FALSE(login());
  EXPECT_TRUE(printed("\n!MT4/5 bridge timeout! Check Tavro EA setup ")) << allTexts();

  // Not logged in, every call but login answers nothing.
  double price = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &price, nullptr, nullptr), 0);
  // Command 41 is answered by the plug-in without the terminal, yet it gives 0 here: the login is
  // checked first.
  EXPECT_EQ(callBrokerCommand(&asset, 41, 0), 0);
}

// Ends the terminal while the host is still logged in, so the host has to notice by itself that
// the other side has gone.
TEST_F(TerminalBridgeTest, TheTerminalsShutDownRemovesTheFileAndEndsTheSession) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  double balance = 0;
  ASSERT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 1);
  EXPECT_EQ(t.stop(), 0);
  EXPECT_TRUE(t.has("deinit 1")) << t.log();
  EXPECT_FALSE(fs::exists(bridgeFile()));
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 0) << "the terminal side is down";
  double time = platform::utcNowOle();
  EXPECT_EQ(callBrokerTime(&time), 0);
}

// ---- the clocks

TEST_F(TerminalBridgeTest, ATerminalClockOffByAnHourIsShiftedAndOneOffByMinutesIsTaken) {
  struct Case {
    int minutes;       // the terminal's clock against UTC
    int shiftHours;    // the offset the plug-in finds
  };
  // 59 minutes off counts as an hour off, and the shift has the opposite sign: -59 + 60 leaves 1
  // minute. 44 minutes off gives no shift and stays as it is.
  for (const Case c : {Case{-59, 1}, Case{59, -1}, Case{-44, 0}, Case{44, 0}}) {
    SCOPED_TRACE(c.minutes);
    uninstallPluginBrokerHost();  // a fresh plug-in: the shift message comes once in its life
    installPluginBrokerHost();
    clearRecordedMessages();
    brokerSession().lastFailedLogin = -1e9;
    startTerminal({"--clock-minutes", std::to_string(c.minutes)});
    ASSERT_TRUE(login()) << allTexts();
    // The login's time calls found the offset; a later call with a new
    // terminal time gives the terminal's time in UTC (a call without one
    // leaves the host's own).
    const std::string shift = "\n!MT4/5 time zone shift " + std::to_string(c.shiftHours);
    // For a shift of 0 this checks that no such message is printed.
    EXPECT_EQ(printed(shift), c.shiftHours != 0) << allTexts();
    double time = 0, now = 0;
    for (int i = 0; i < 100; ++i) {
      now = platform::utcNowOle();
      EXPECT_EQ(callBrokerTime(&time), 2);
      // The remaining difference is at least 1 minute in these cases, so more than 30 seconds
      // means that the terminal's time has arrived. The loop gives it about five seconds.
      if (std::fabs(time - now) > 30 / 86400.0) break;
      StandIn::pause(50);
    }
    EXPECT_NEAR(time, now + (c.minutes + 60 * c.shiftHours) / 1440.0, 5 / 86400.0);
    // History times come with the same offset.
    BarRecord bar{};
    ASSERT_EQ(callBrokerHistory(&asset, 45000.5 - 1, 45000.5, 60, 1, &bar), 1);
    EXPECT_NEAR(bar.time, 45000.5, 1e-9) << "asked and answered in the terminal's time";
    // The shift is taken off the times sent and added to the times received. With a shift of 1 the
    // terminal is asked for 1678881600 - 3600 = 1678878000, and the bar still comes back as
    // 45000.5.
    const long long end = static_cast<long long>((45000.5 - 25569) * 86400) - 3600 * c.shiftHours;
    EXPECT_TRUE(terminal().has("history EURUSD 60 " + std::to_string(end - 86400) + " " + std::to_string(end) + " 1"))
        << terminal().log();
    brokerLoginSequence(kBrokerLogout);
    stopTerminals();
  }
}

// ---- the bridge file

TEST_F(TerminalBridgeTest, ASecondUserReachesNeitherTheFileNorTheBlock) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  StandIn& t = startTerminal();
  ASSERT_TRUE(t.has("init 1"));
  // The second user's plug-in instance, loaded before the switch of user.
  void* library = dlopen(MT4_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto open = reinterpret_cast<broker::BrokerOpenFunction>(dlsym(library, "BrokerOpen"));
  auto brokerLogin = reinterpret_cast<broker::BrokerLoginFunction>(dlsym(library, "BrokerLogin"));
  ASSERT_TRUE(open && brokerLogin);
  const std::string file = bridgeFile();
  // The child reports through its exit code, because a failed expectation in it would not reach
  // the parent. It leaves by _exit, as returning would run the fixture's tear-down a second time,
  // in the wrong process.
  const pid_t child = fork();
  if (child == 0) {
    // The group has to go first: after setuid the process no longer has the right to change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    if (::open(file.c_str(), O_RDWR) >= 0) _exit(11);
    char name[40];
    open(name, nullptr, nullptr);
    _exit(brokerLogin(kAccount, "", "Demo", nullptr) == 0 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no second user, 11: the file opened, 12: logged in";
  dlclose(library);
  // The second user's own folder got an uninitialised file of its own.
  fs::remove("/tmp/tavro-65534/mt4sock03" + std::string(kAccount) + ".sys");
  ASSERT_TRUE(login()) << "the owner still logs in: " << allTexts();
}

// Goes through three files found under the bridge name: a short one of the same user, which is
// accepted, then a link and a file of another user, which are refused by both sides.
TEST_F(TerminalBridgeTest, AFileOfAnotherUserOrALinkIsRefusedAndAShortOwnFileExtended) {
  const std::string folder = runtime_ + "/tavro";
  fs::create_directories(folder);
  chmod(folder.c_str(), 0700);
  // A short file of ours is extended with zeros.
  std::ofstream(bridgeFile(), std::ios::binary) << std::string(100, 'x');
  // A new file gets its mode from the umask, so it is set explicitly to the 0600 that the
  // terminal's own file has.
  chmod(bridgeFile().c_str(), 0600);
  StandIn& t = startTerminal();
  ASSERT_TRUE(t.has("init 1")) << t.log();
  EXPECT_EQ(fs::file_size(bridgeFile()), 35840u);
  ASSERT_TRUE(login()) << allTexts();
  brokerLoginSequence(kBrokerLogout);
  stopTerminals();

  // The terminal can't take the file under the name, and a login (not held
  // back by the last failed one) is refused with the file named.
  auto expectRefused = [&] {
    startTerminal();
    EXPECT_TRUE(terminal().has("init 0")) << terminal().log();
    clearRecordedMessages();
    brokerSession().lastFailedLogin = -1e9;
    EXPECT_FALSE(login());
    EXPECT_TRUE(printed("\n!Can't open bridge at " + bridgeFile())) << allTexts();
  };

  // A link planted under the name.
  ASSERT_FALSE(fs::exists(bridgeFile()));
  // The target doesn't exist, so opening the name with O_CREAT and following the link would create
  // it. The check after the refusal looks for just that.
  fs::create_symlink(runtime_ + "/elsewhere.sys", bridgeFile());
  expectRefused();
  EXPECT_FALSE(fs::exists(runtime_ + "/elsewhere.sys"));
  stopTerminals();
  // This removes the link and not its target. Left in place, it would send the write below to
  // elsewhere.sys.
  fs::remove(bridgeFile());

  if (geteuid() != 0) return;  // a file of another user needs root to make
  // The size is right, so the owner is what the refusal has to rest on.
  std::ofstream(bridgeFile(), std::ios::binary) << std::string(35840, '\0');
  ASSERT_EQ(chown(bridgeFile().c_str(), 65534, 65534), 0);
  expectRefused();
}

}  // namespace
