// TavroMT4 against a terminal that is late, strict or gone: the test drives
// the host side through the program's broker host, and the terminal
// stand-in, a separate process, answers late or slowly, checks closes as a
// terminal's close call does, and is killed and started again under the
// logged-in host. What reaches the terminal is read from the stand-in's log.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
using mt4_test::StandIn;
using mt4_test::TerminalTest;
namespace fs = std::filesystem;

namespace {

class TerminalExchangeTest : public TerminalTest {
 protected:
  // A trade of the fixture's asset, long or short, with its lots.
  TradeRecord* newTrade(int lots, bool isShort) {
    trades.push_back(std::make_unique<TradeRecord>());
    TradeRecord* t = trades.back().get();
    t->Component = &component;
    t->Lots = lots;
    if (isShort) t->Flags |= kTradeShort;
    return t;
  }
  int open(TradeRecord* t) {
    double price = 0;
    int filled = 0;
    return t->Id = callBrokerBuy(t, 0, 0, &price, &filled);
  }
  int lotsOf(TradeRecord* t) {
    double open = 0, close = 0, cost = 0, profit = 0;
    return callBrokerTrade(t, &open, &close, &cost, &profit);
  }
  double command(int code, intptr_t value) { return callBrokerCommand(&asset, code, value); }
  bool say(const char* text) { return command(180, reinterpret_cast<intptr_t>(text)) == 1; }

  std::vector<std::unique_ptr<TradeRecord>> trades;
};

// ---- late answers

// The terminal fetches a command and answers it only after the host gave up
// on it and on the broker command in front of the next one; the next command
// with the same code, which the terminal is slow to carry out, gets its own
// answer, not the late one. A late order is reported as possibly orphaned
// (the terminal took it), and its ticket never goes to the next order.
TEST_F(TerminalExchangeTest, ALateAnswerIsNeverTakenForTheNextCommand) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  TradeRecord* two = newTrade(2, false);
  TradeRecord* three = newTrade(3, false);
  ASSERT_EQ(open(two), 1001);
  ASSERT_EQ(open(three), 1002);
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"trade polls", 175}, {"orders", 174}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string late = "standin:late " + std::to_string(c.code) + " 3300";
    const std::string slow = "standin:slow " + std::to_string(c.code) + " 300";
    ASSERT_TRUE(say(late.c_str()));
    ASSERT_TRUE(say(slow.c_str()));
    ASSERT_EQ(command(170, 1500), 1);
    if (c.code == 175) {
      EXPECT_EQ(lotsOf(two), 0) << "not answered in time";
      EXPECT_EQ(lotsOf(three), 3) << "the answer of the poll before was taken: " << t.log();
    } else {
      TradeRecord* four = newTrade(4, false);
      TradeRecord* five = newTrade(5, true);
      EXPECT_EQ(open(four), 0);
      EXPECT_NE(allTexts().find("Warning 070 - possibly orphaned trade\n4000 EURUSD"), std::string::npos)
          << allTexts();
      EXPECT_EQ(open(five), 1004) << "the late order is 1003: " << t.log();
      EXPECT_EQ(lotsOf(five), 5) << t.log();
    }
    EXPECT_TRUE(t.has("late " + std::to_string(c.code))) << t.log();
    ASSERT_EQ(command(170, 25000), 1);
    ASSERT_TRUE(say(("standin:slow " + std::to_string(c.code) + " 0").c_str()));
  }
}

// The time-out bounds the whole command, from its sending to its answer: a
// command that the terminal fetched late (it hung) and then answered within
// the time-out counted from the fetch is still too late.
TEST_F(TerminalExchangeTest, TheTimeOutCountsFromTheSendingOfTheCommand) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const intptr_t values = reinterpret_cast<intptr_t>(eight);
  ASSERT_EQ(command(3001, values), 36);
  ASSERT_TRUE(say("standin:slow 179 1500"));
  ASSERT_EQ(command(170, 2000), 1);
  ASSERT_EQ(kill(t.pid(), SIGSTOP), 0);
  std::thread wake([&t] {
    StandIn::pause(1000);
    kill(t.pid(), SIGCONT);
  });
  // Fetched after about 1 s, answered after about 2.5 s: beyond the 2 s.
  EXPECT_EQ(command(3001, values), 0);
  wake.join();
  ASSERT_EQ(command(170, 25000), 1);
  ASSERT_TRUE(say("standin:slow 179 0"));
  EXPECT_EQ(command(3001, values), 36) << t.log();
}

// ---- closes

// A terminal's close call takes a volume above 0 that the trade holds, on
// the trade's side; a partial close leaves the rest under a new ticket.
TEST_F(TerminalExchangeTest, ClosesGoToTheTerminalAsAVolumeAndASide) {
  StandIn& t = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  struct Case {
    const char* name;
    int lots;
    bool isShort;
    int closeLots;
    const char* line;   // what the terminal got
    bool closed;        // the close went through
    int restLots;       // what stays open under the answered ticket (0: none)
  } cases[] = {
      {"short, whole", 2, true, 2, "sell %i 2000 short", true, 0},
      {"long, whole", 2, false, 2, "sell %i 2000", true, 0},
      {"short, part", 3, true, 1, "sell %i 1000 short", true, 2},
      {"long, part", 3, false, 2, "sell %i 2000", true, 1},
      {"more than it holds", 1, false, 2, "sell %i 2000", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradeRecord* trade = newTrade(c.lots, c.isShort);
    const int id = open(trade);
    ASSERT_GT(id, 1000) << t.log();
    double price = 0;
    int filled = 0;
    const int answered = callBrokerSell(trade, c.closeLots, 0, &price, &filled);
    char line[64];
    std::snprintf(line, sizeof line, c.line, id);
    EXPECT_TRUE(t.waitFor(line)) << t.log();
    if (!c.closed) {
      EXPECT_EQ(answered, 0);
      EXPECT_EQ(lotsOf(trade), c.lots) << "still open";
      continue;
    }
    ASSERT_NE(answered, 0) << "refused: " << t.log();
    if (c.restLots == 0) {
      EXPECT_EQ(answered, id);
      EXPECT_EQ(lotsOf(trade), -c.lots) << "closed";
    } else {
      EXPECT_NE(answered, id) << "the rest has a ticket of its own";
      EXPECT_EQ(trade->Id, answered) << "the host follows the rest";
      EXPECT_EQ(lotsOf(trade), c.restLots);
    }
  }
  int refused = 0;
  for (const std::string& line : t.lines()) refused += line.rfind("can't close", 0) == 0;
  EXPECT_EQ(refused, 1) << t.log();
}

// A terminal closes 1000 units of a ticket outside the host as its own close
// of part of a position does: the old ticket answers the 1000 closed, and
// the rest goes on under a new ticket of the same symbol and side, opened at
// the split, which the terminal names when asked (broker command 302); so
// it does for a partial close by the host. A terminal that names no rest
// (its advisor answers 0, or hands the command's values back as one that
// doesn't know it does: the code 302) leaves the host -1: the ticket was
// split, and its rest is unknown.
TEST_F(TerminalExchangeTest, TheRestOfATicketSplitAtTheTerminalIsNamedWhereTheTerminalCan) {
  struct Advisor {
    const char* name;
    const char* option;  // the stand-in's way of answering 302, if any
    int answered;        // its answer to 302 where it names no rest
  };
  for (const Advisor& advisor : {Advisor{"names the rest", nullptr, 0}, Advisor{"names no rest", "zero", 0},
                                 Advisor{"echoes the command", "echo", 302}}) {
    SCOPED_TRACE(advisor.name);
    const bool names = advisor.option == nullptr;
    std::vector<std::string> options = {"--outside-split", "1000"};
    if (!names) options.insert(options.end(), {"--rest-answer", advisor.option});
    stopTerminals();
    StandIn& t = startTerminal(options);
    ASSERT_TRUE(login()) << allTexts();
    for (const bool isShort : {false, true}) {
      TradeRecord* trade = newTrade(3, isShort);
      const int id = open(trade);
      ASSERT_GT(id, 1000) << t.log();
      EXPECT_EQ(lotsOf(trade), -1) << "1000 units closed under the old ticket";
      const int rest = static_cast<int>(command(302, id));
      char line[64];
      std::snprintf(line, sizeof line, "rest of %i: %i", id, names ? rest : advisor.answered);
      EXPECT_TRUE(t.waitFor(line)) << t.log();
      if (!names) {
        EXPECT_EQ(rest, -1);
        continue;
      }
      ASSERT_GT(rest, id);
      trade->Id = rest;
      EXPECT_EQ(lotsOf(trade), 2) << "the rest";
      double price = 0;
      int filled = 0;
      const int answered = callBrokerSell(trade, 1, 0, &price, &filled);
      ASSERT_GT(answered, rest) << t.log();
      EXPECT_EQ(static_cast<int>(command(302, rest)), answered) << "the host's partial close";
    }
    ASSERT_TRUE(login(kBrokerLogout) == false);
  }
}

// ---- a terminal that goes away

// The time of a killed terminal stands still and then, when its heartbeat
// stayed away for the time-out, the host hears that the terminal is gone. A
// terminal started again over its file doesn't greet the host it doesn't
// count; the next login counts the host in again, and its assets are quoted
// again.
TEST_F(TerminalExchangeTest, AKilledTerminalIsGoneAndOneStartedAgainIsTakenUp) {
  StandIn& first = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  ASSERT_EQ(callBrokerAsset(&asset, "EURUSD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  ASSERT_EQ(command(170, 1000), 1);  // the heartbeat's time-out too
  ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
  first.stop();

  double stood[2] = {};
  for (double& time : stood) {
    time = platform::utcNowOle();
    EXPECT_EQ(callBrokerTime(&time), 2) << "not gone before the time-out";
  }
  EXPECT_EQ(stood[0], stood[1]) << "the killed terminal's time stands still";
  advanceClock(1000);
  double gone = platform::utcNowOle();
  EXPECT_EQ(callBrokerTime(&gone), 0) << "gone once its heartbeat stayed away for the time-out";

  StandIn& second = startTerminal();
  double time = platform::utcNowOle();
  EXPECT_EQ(callBrokerTime(&time), 0) << "the new terminal doesn't count this host in";
  ASSERT_TRUE(login(kBrokerRelogin)) << allTexts();
  EXPECT_TRUE(second.waitFor("text 160 Tavro Connected!")) << second.log();
  EXPECT_FALSE(second.has("text 160 Tavro Disconnected!")) << second.log();
  time = platform::utcNowOle();
  EXPECT_EQ(callBrokerTime(&time), 2);
  EXPECT_TRUE(second.waitFor("quote EURUSD ok")) << "the name stayed in the file: " << second.log();
  TradeRecord* trade = newTrade(1, false);
  EXPECT_EQ(open(trade), 1001) << second.log();
}

// A terminal that shut down (its file deleted) and started with a new file:
// a login while it is away fails; the next one maps the new file and
// subscribes the assets again.
TEST_F(TerminalExchangeTest, ATerminalStartedWithANewFileIsTakenUpWithTheAssets) {
  StandIn& first = startTerminal();
  ASSERT_TRUE(login()) << allTexts();
  for (const char* symbol : {"EURUSD", "GBPUSD"})
    ASSERT_EQ(callBrokerAsset(&asset, symbol, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              1);
  EXPECT_EQ(first.stop(), 0);
  ASSERT_TRUE(first.has("deinit 1")) << first.log();
  double time = platform::utcNowOle();
  EXPECT_EQ(callBrokerTime(&time), 0);
  EXPECT_FALSE(login(kBrokerRelogin)) << "nobody at the other end";

  // The terminal opens the file that the failed login left.
  StandIn& second = startTerminal();
  ASSERT_TRUE(login(kBrokerRelogin)) << allTexts();
  EXPECT_TRUE(second.waitFor("quote GBPUSD ok")) << second.log();
  double price = 0;
  for (int i = 0; i < 500 && price == 0; ++i, StandIn::pause(10))
    callBrokerAsset(&asset, "GBPUSD", &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
  EXPECT_EQ(price, 1.25);
}

}  // namespace
