// TavroMT4 reached from the program: "Tavro -run <script>" in a fresh
// program folder (common/plugin_folder.h) with the built plug-in in Plugin/
// and an account list whose account is a terminal account number, while the
// terminal stand-in runs beside it. A compiled script logs in, subscribes
// and asks prices, asks the account, sends broker commands and logs out;
// "Tavro -trade <script>" opens, closes and resumes trades at the stand-in,
// and a table of cases has the stand-in close part of a trade outside the
// program. The program's output and the stand-in's log show what crossed the
// bridge.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugins/TavroMT4/standin_process.h"
#include "tests/plugins/common/live_restart_fixture.h"
#include "tests/program_folder.h"

namespace {

class TerminalProgramTest : public plugin_test::LiveRestartTest {
 protected:
  TerminalProgramTest() : LiveRestartTest("tavro_mt4_run", plugin_test::kTerminalLive) {
    installPlugin(MT4_PLUGIN, "TavroMT4");
    writeAccounts("Terminal,MT4,0,5551234,0,AssetsFix,USD,0,0,TavroMT4\n");
    // The stand-in finds the bridge file where the program's runs look.
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  ~TerminalProgramTest() override { unsetenv("XDG_RUNTIME_DIR"); }

  // The asset list: EUR/USD, a lot of 1000 units.
  void writeEurUsd() { writeAssets("EUR/USD,1.10000,0.00020,0,0,0.0001,0.1,0,100,1000,0,EUR/USD\n"); }
  // A trade left by one Trade run and resumed by the next (below).
  void startPeer(const plugin_test::Restart& restart) override;
  void expectClosedOnce(const plugin_test::Restart& restart) override;
  std::unique_ptr<mt4_test::StandIn> terminal_;
  // How the long trades of the run's trade list ended, in order.
  std::vector<std::string> longTradeEnds() const;
};

TEST_F(TerminalProgramTest, AScriptTradesThroughTheTerminal) {
  mt4_test::StandIn terminal((root_ / "standin.log").string(), "5551234", {});
  ASSERT_TRUE(terminal.waitFor("init 1")) << terminal.log();
  writeScript("TerminalProbe",
              "function main()\n"
              "{\n"
              "  NumYears = -1;\n"
              "  printf(\"\\nlogin %i\", login(1));\n"
              "  var price = 0, spread = 0;\n"
              "  printf(\"\\nsubscribed %i\", brokerAsset(\"GBPUSD\", 0, 0, 0));\n"
              "  int r = brokerAsset(\"GBPUSD\", &price, &spread, 0);\n"
              "  printf(\"\\nasset %i %.5f %.5f\", r, price, spread);\n"
              "  r = brokerAsset(\"XAUUSD\", 0, 0, 0) + brokerAsset(\"XAUUSD\", &price, &spread, 0);\n"
              "  printf(\"\\nunquoted %i\", r);\n"
              "  var balance = 0;\n"
              "  r = brokerAccount(0, 0, &balance, 0, 0);\n"
              "  printf(\"\\naccount %i %.2f\", r, balance);\n"
              "  var values[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n"
              "  printf(\"\\nsum %.0f\", brokerCommand(3000, values));\n"
              "  printf(\"\\nlength %.0f\", brokerCommand(4000, \"four\"));\n"
              "  login(2);\n"
              "  printf(\"\\nafter logout %i\", login(0));\n"
              "}\n"
              "function run() {}\n");
  const int status = runTavro("-run TerminalProbe", "timeout 120");
  EXPECT_EQ(status, 0) << output_;
  EXPECT_TRUE(shows("\n!Stand-in Terminal  connected")) << output_;
  EXPECT_TRUE(shows("\nlogin 1")) << output_;
  EXPECT_TRUE(shows("\nsubscribed 1")) << output_;
  EXPECT_TRUE(shows("\nasset 1 1.25000 0.00030")) << output_;
  EXPECT_TRUE(shows("\nunquoted 0")) << output_;
  EXPECT_TRUE(shows("\naccount 1 10000.00")) << output_;
  EXPECT_TRUE(shows("\nsum 36")) << output_;
  EXPECT_TRUE(shows("\nlength 4")) << output_;
  EXPECT_TRUE(shows("\nafter logout 0")) << output_;
  EXPECT_EQ(terminal.stop(), 0);
  EXPECT_TRUE(terminal.has("text 160 Tavro Connected!")) << terminal.log();
  EXPECT_TRUE(terminal.has("quote GBPUSD ok")) << terminal.log();
  EXPECT_TRUE(terminal.has("text 160 Tavro Disconnected!")) << terminal.log();
  EXPECT_TRUE(terminal.has("deinit 1")) << terminal.log();
}

// A live Trade run: 5-second bars, a short trade entered on the first live
// bar and closed on the second. The terminal gets the close as a volume and
// the short side (its close call refuses a negative volume).
TEST_F(TerminalProgramTest, ATradeRunClosesAShortAtTheTerminal) {
  writeEurUsd();
  mt4_test::StandIn terminal((root_ / "standin_trade.log").string(), "5551234", {});
  ASSERT_TRUE(terminal.waitFor("init 1")) << terminal.log();
  writeScript("TerminalShort", plugin_test::liveScript({.globals = "int Step = 0;\n",
                                                       .body = "  if(Step == 0) enterShort(2);\n"
                                                               "  if(Step == 1) exitShort(\"\", 0, 0);\n"
                                                               "  if(Step == 2) quit(\"!short closed\");\n"
                                                               "  Step = Step + 1;\n"}));
  const int status = runTavro("-trade TerminalShort", "timeout 120");
  EXPECT_EQ(status, 0) << output_;
  EXPECT_TRUE(shows("short closed")) << output_;
  EXPECT_EQ(terminal.stop(), 0);
  EXPECT_TRUE(terminal.has("buy EURUSD -2000 0.00000 0 42380")) << terminal.log();
  EXPECT_TRUE(terminal.has("sell 1001 2000 short")) << terminal.log();
  EXPECT_EQ(terminal.log().find("can't close"), std::string::npos) << terminal.log();
}

std::vector<std::string> TerminalProgramTest::longTradeEnds() const {
  std::istringstream list(file("Log/demotrades.csv"));
  std::vector<std::string> ends;
  for (std::string line; std::getline(list, line);)
    if (line.find(",Long,EUR/USD,") != std::string::npos) ends.push_back(line.substr(line.rfind(',') + 1));
  return ends;
}

// A trade partly closed at the terminal outside the program: how the
// stand-in closes it (its options), and what the run and the terminal show
// besides what every case shows (the run ends by its own quit with a lot
// booked as closed outside, and no close is refused).
struct OutsideClose {
  const char* name;                        // the case
  std::vector<std::string> options;        // the stand-in's
  std::vector<std::string> shown;          // in the program's output
  std::vector<std::string> notShown;       // nowhere in it
  std::vector<std::string> ends;           // how the long trades of the trade list ended
  std::vector<std::string> terminalHas;    // lines of the stand-in's log
  std::vector<std::string> terminalLacks;  // nowhere in it
};

// A case is named by its name in the test's output.
void PrintTo(const OutsideClose& c, std::ostream* out) { *out << c.name; }

const OutsideClose kOutsideCloses[] = {
    // 1000 units closed at the terminal by another tool (or a margin call),
    // the ticket kept: the terminal answers 1000 left. The program books the
    // other lot as closed outside and closes the lot that is left, which the
    // terminal takes. The trade list: the lot closed outside, then the lot
    // LifeTime closed.
    {.name = "ATradePartlyClosedAtTheTerminalIsClosedWithWhatIsLeft",
     .options = {"--outside-close", "1000", "--lifetime", "240"},
     .shown = {"] Expired 1@"},
     .notShown = {},
     .ends = {"Closed", "Time"},
     .terminalHas = {"buy EURUSD 2000 0.00000 0 42380", "outside close 1001 1000 rest 1000", "sell 1001 1000"},
     .terminalLacks = {"can't close"}},
    // 1000 units closed at the terminal the way its own close of part of a
    // position does it: ticket 1001 closed with 1000, the other 1000 under
    // ticket 1002, opened at the split. Asked for the rest of 1001, the
    // terminal names 1002: the program books the lot closed outside, follows
    // the rest to 1002 and closes it there when LifeTime ends it.
    {.name = "ATicketSplitAtTheTerminalIsFollowedToTheRest",
     .options = {"--outside-split", "1000", "--lifetime", "240"},
     .shown = {"] Expired 1@"},
     .notShown = {"Warning 070"},
     .ends = {"Closed", "Time"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 1002", "sell 1002 1000"},
     .terminalLacks = {"can't close"}},
    // The same split at a terminal that names no ticket for the rest: the
    // program books the lot closed outside and names the other 1000 units as
    // a possibly orphaned trade; it sends no close for the closed ticket.
    {.name = "ARestThatTheTerminalDoesNotNameIsReportedAsPossiblyOrphaned",
     .options = {"--outside-split", "1000", "--names-no-rest", "--lifetime", "240"},
     .shown = {"Warning 070 - possibly orphaned trade\n1000 EUR/USD rest of ID 1001"},
     .notShown = {},
     .ends = {"Closed", "Closed"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 0"},
     .terminalLacks = {"sell "}},
};

class TerminalOutsideCloseTest : public TerminalProgramTest, public ::testing::WithParamInterface<OutsideClose> {};

// A live Trade run with a long trade of 2 lots (2000 units at the terminal),
// of which the terminal stand-in closes 1000 outside the program when it is
// first asked for the trade (its options say how); LifeTime 6 bars of 5
// seconds ends what is left. The run ends when no long trade is open.
TEST_P(TerminalOutsideCloseTest, ATradePartlyClosedAtTheTerminal) {
  const OutsideClose& c = GetParam();
  mt4_test::StandIn terminal((root_ / "standin_outside.log").string(), "5551234", c.options);
  ASSERT_TRUE(terminal.waitFor("init 1")) << terminal.log();
  writeEurUsd();
  writeScript("TerminalPart", plugin_test::liveScript({.globals = "int Bars = 0;\n",
                                                      .settings = "  LifeTime = 6;\n",
                                                      .body = "  Bars = Bars + 1;\n"
                                                              "  if(Bars == 1) enterLong(2);\n"
                                                              "  if(Bars > 1 && OpenLongCount == 0) quit(\"!closed\");\n"
                                                              "  if(Bars > 20) quit(\"!still open\");\n"}));
  EXPECT_EQ(runTavro("-trade TerminalPart", "timeout 200"), 0) << output_;
  EXPECT_TRUE(shows("!closed")) << output_;
  EXPECT_TRUE(shows("] Closed % 1@")) << output_;
  for (const std::string& text : c.shown) EXPECT_TRUE(shows(text)) << text << "\n" << output_;
  EXPECT_FALSE(shows("can't close")) << output_;
  for (const std::string& text : c.notShown) EXPECT_FALSE(shows(text)) << text << "\n" << output_;
  EXPECT_EQ(longTradeEnds(), c.ends) << file("Log/demotrades.csv");
  EXPECT_EQ(terminal.stop(), 0);
  for (const std::string& line : c.terminalHas) EXPECT_TRUE(terminal.has(line)) << line << "\n" << terminal.log();
  for (const std::string& text : c.terminalLacks)
    EXPECT_EQ(terminal.log().find(text), std::string::npos) << text << "\n" << terminal.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalOutsideCloseTest, ::testing::ValuesIn(kOutsideCloses),
                         [](const ::testing::TestParamInfo<OutsideClose>& info) { return std::string(info.param.name); });

// Ended after an entry and started again at once: the restarted program
// resumes the trade that the terminal still holds, and LifeTime (2 bars of a
// minute) closes it two minutes after its entry, as it would have without
// the restart. With splitWhileDown the terminal closes 1000 of the 2000
// units while the program is down, the rest moved to ticket 1002: the
// restarted program follows the rest, books the lot closed outside, and
// LifeTime closes the other at 1002.
void TerminalProgramTest::startPeer(const plugin_test::Restart& restart) {
  writeEurUsd();
  std::vector<std::string> options = {"--lifetime", "600"};
  if (restart.splitWhileDown)
    options.insert(options.end(), {"--outside-split", "1000", "--outside-after-logouts", "1"});
  terminal_ = std::make_unique<mt4_test::StandIn>((root_ / "standin_resume.log").string(), "5551234", options);
  ASSERT_TRUE(terminal_->waitFor("init 1")) << terminal_->log();
}

void TerminalProgramTest::expectClosedOnce(const plugin_test::Restart& restart) {
  EXPECT_EQ(terminal_->stop(), 0);
  if (restart.splitWhileDown) {
    EXPECT_TRUE(shows("] Closed % 1@")) << output_;
    EXPECT_TRUE(terminal_->has("outside split 1001 1000 rest 1002 1000")) << terminal_->log();
    EXPECT_TRUE(terminal_->has("sell 1002 1000")) << terminal_->log();
  } else {
    EXPECT_TRUE(terminal_->has("sell 1001 2000")) << terminal_->log();
  }
  EXPECT_EQ(terminal_->log().find("can't close"), std::string::npos) << terminal_->log();
}

// Within the bar that follows the entry: the newest bar of the history is
// the one at whose close the trade was entered.
TEST_F(TerminalProgramTest, ATradeResumedWithinItsEntryBarLivesItsLifeTime) { restartAndExpire({}); }

// A bar later: the history holds the bar after the entry too.
TEST_F(TerminalProgramTest, ATradeResumedABarAfterItsEntryLivesItsLifeTime) { restartAndExpire({.barsLater = 1}); }

// Resumed by a slow start whose first live bar comes late: the bars of time
// since the entry count, not the bars the program saw.
TEST_F(TerminalProgramTest, ATradeResumedBeforeALateBarLivesItsLifeTime) {
  restartAndExpire({.lateMs = 60000});
}

// A ticket split at the terminal while the program was down is followed to
// its rest when the trade is resumed.
TEST_F(TerminalProgramTest, ATicketSplitWhileTheProgramWasDownIsFollowedToTheRest) {
  restartAndExpire({.splitWhileDown = true});
}

}  // namespace
