// TavroMT4 reached from the program: "Tavro -run <script>" in a fresh
// program folder (common/plugin_folder.h) with the built plug-in in Plugin/
// and an account list whose account is a terminal account number, while the
// terminal stand-in runs beside it. A compiled script logs in, subscribes
// and asks prices, asks the account, sends broker commands and logs out;
// "Tavro -trade <script>" opens, closes and resumes trades at the stand-in,
// and tables of cases have the terminal close a trade in parts (outside the
// program, while it runs or while it is down, or at the script's partial
// exit) and give the rest's ticket in ways a terminal may. The program's
// output, its trade list and the stand-in's log show what crossed the
// bridge.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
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
  // The long trades of the run's trade list, in order: "ID,Lots,Exit,Profit,ExitType".
  std::vector<std::string> longTradeRows() const;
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

std::vector<std::string> TerminalProgramTest::longTradeRows() const {
  std::istringstream list(file("Log/demotrades.csv"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(list, line);) {
    if (line.find(",Long,EUR/USD,") == std::string::npos) continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (f.size() != 12) {
      rows.push_back("bad line: " + line);
      continue;
    }
    // Name,Type,Asset,ID,Lots,Open,Close,Entry,Exit,Profit,Roll,ExitType
    rows.push_back(f[3] + "," + f[4] + "," + f[8] + "," + f[9] + "," + f[11]);
  }
  return rows;
}

// A long trade closed in parts at the terminal: how the stand-in closes
// them (its options) and how the script trades, and what the run and the
// terminal show (the run ends by its own quit and no close is refused).
struct TerminalSplit {
  const char* name;                             // the case
  std::vector<std::string> options = {};        // the stand-in's
  int lots = 2;                                 // entered on the first live bar
  std::string entries = "";                     // script lines entering instead, on that bar
  std::string exits = "";                       // script lines of the later live bars
  // The trade is entered by a first run that then ends; the stand-in closes
  // its part while the program is down, and a second run resumes it.
  bool whileDown = false;
  std::vector<std::string> shown = {};          // in the output of the (last) run
  std::vector<std::string> notShown = {};       // nowhere in it
  // In its session log: the trade lines of a resume come while the run is
  // in its lookback, which the message list leaves out.
  std::vector<std::string> logged = {};
  // The long trades of the trade list, in order: "ID,Lots,Exit,Profit,ExitType".
  // The stand-in's prices stand still: every lot of 1000 units closes at its
  // bid 1.09980 with -0.20 against its entry at the ask 1.10000.
  std::vector<std::string> rows = {};
  std::vector<std::string> terminalHas = {};    // lines of the stand-in's log
  std::vector<std::string> terminalLacks = {};  // nowhere in it
};

// A case is named by its name in the test's output.
void PrintTo(const TerminalSplit& c, std::ostream* out) { *out << c.name; }

const TerminalSplit kTerminalSplits[] = {
    // 1000 units closed at the terminal by another tool (or a margin call),
    // the ticket kept: the terminal answers 1000 left. The program books the
    // other lot as closed outside and closes the lot that is left, which the
    // terminal takes.
    {.name = "ATradePartlyClosedAtTheTerminalIsClosedWithWhatIsLeft",
     .options = {"--outside-close", "1000", "--lifetime", "240"},
     .shown = {"] Closed % 1@", "] Expired 1@"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1001,1,1.09980,-0.20,Time"},
     .terminalHas = {"buy EURUSD 2000 0.00000 0 42380", "outside close 1001 1000 rest 1000", "sell 1001 1000"},
     .terminalLacks = {"can't close"}},
    // 1000 units closed at the terminal the way its own close of part of a
    // position does it: ticket 1001 closed with 1000, the other 1000 under
    // ticket 1002, opened at the split. Asked for the rest of 1001, the
    // terminal names 1002: the program books the lot that 1001 closed under
    // 1001, follows the rest to 1002 and closes it there when LifeTime ends
    // it.
    {.name = "ATicketSplitAtTheTerminalIsFollowedToTheRest",
     .options = {"--outside-split", "1000", "--lifetime", "240"},
     .shown = {"] Closed % 1@", "] Expired 1@"},
     .notShown = {"Warning 070"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Time"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 1002", "sell 1002 1000"},
     .terminalLacks = {"can't close"}},
    // Split twice, 1000 units each time: each part is booked under the
    // ticket that closed it, and the trade ends under the third.
    {.name = "EachPartOfATicketSplitTwiceIsBookedUnderTheTicketItClosed",
     .options = {"--outside-split", "1000", "--outside-split", "1000", "--lifetime", "240"},
     .lots = 3,
     .shown = {"] Closed % 1@", "] Expired 1@"},
     .notShown = {"Warning 070"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Closed", "1003,1,1.09980,-0.20,Time"},
     .terminalHas = {"outside split 1001 1000 rest 1002 2000", "outside split 1002 1000 rest 1003 1000",
                     "rest of 1001: 1002", "rest of 1002: 1003", "sell 1003 1000"},
     .terminalLacks = {"can't close"}},
    // The same split at a terminal that names no ticket for the rest: the
    // program books the lot closed outside and leaves the other 1000 units
    // to the user: no close is booked or sent for them, and the warning
    // names them.
    {.name = "ARestThatTheTerminalDoesNotNameIsLeftToTheUser",
     .options = {"--outside-split", "1000", "--names-no-rest", "--lifetime", "240"},
     .shown = {"] Closed % 1@", "] Rest 1 left to the user at ",
               "Warning 070 - possibly orphaned trade\n1000 EUR/USD rest of ID 1001 - left to the user"},
     .notShown = {"] Closed 1@", "] Expired"},
     .rows = {"1001,1,1.09980,-0.20,Closed"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 0"},
     .terminalLacks = {"sell "}},
    // The script closes one of the two lots: the terminal closes 1000 units
    // of 1001 and moves the rest to 1002. The part is booked under 1001,
    // and LifeTime closes the rest under 1002.
    {.name = "APartThatTheScriptClosesIsBookedUnderTheTicketItClosed",
     .options = {"--lifetime", "240"},
     .exits = "  if(Bars == 2) exitLong(\"\", 0, 1);\n",
     .shown = {"] Sell % 1@", "] Expired 1@"},
     .notShown = {"Warning 070", "] Closed"},
     .rows = {"1001,1,1.09980,-0.20,Sold", "1002,1,1.09980,-0.20,Time"},
     .terminalHas = {"sell 1001 1000", "rest 1002 1000", "sell 1002 1000"},
     .terminalLacks = {"can't close"}},
    // Split while the program was down, the rest named: the restarted
    // program resumes the trade with the lot that goes on, books the lot
    // that 1001 closed under 1001 and follows the rest to 1002.
    {.name = "ATicketSplitWhileTheProgramWasDownIsBookedAndFollowed",
     .options = {"--outside-split", "1000", "--outside-after-logouts", "1", "--lifetime", "400"},
     .whileDown = true,
     .shown = {"\n[EUR/USD::L1001] - resumed (1 lots)", "] Expired 1@"},
     .notShown = {"Warning 070", "(2 lots)"},
     .logged = {"\n[EUR/USD::L1001] - resumed (1 lots)\n[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at "},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Time"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 1002", "sell 1002 1000"},
     .terminalLacks = {"can't close"}},
    // The same with a rest that the terminal does not name: the restarted
    // program reports the lot that the terminal closed, books it, and leaves
    // the rest to the user.
    {.name = "ARestUnnamedWhileTheProgramWasDownIsLeftToTheUser",
     .options = {"--outside-split", "1000", "--outside-after-logouts", "1", "--names-no-rest", "--lifetime",
                 "400"},
     .whileDown = true,
     .shown = {"\n[EUR/USD::L1001] - closed (1 lots)",
               "Warning 070 - possibly orphaned trade\n1000 EUR/USD rest of ID 1001 - left to the user"},
     .notShown = {" - closed (2 lots)", " - resumed", "] Expired"},
     .logged = {"\n[EUR/USD::L1001] - closed (1 lots)\n[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at ",
                "\n[EUR/USD::L1001] Rest 1 left to the user at "},
     .rows = {"1001,1,1.09980,-0.20,Closed"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 0"},
     .terminalLacks = {"sell "}},
    // Split while the program was down, the rest named, and the rest closed
    // at the terminal too: every lot that the terminal closed is booked as
    // closed outside, each under its ticket at the terminal's close.
    {.name = "ARestClosedTooWhileTheProgramWasDownIsBookedUnderItsTicket",
     .options = {"--outside-split", "1000", "--rest-closed", "--outside-after-logouts", "1", "--lifetime", "400"},
     .whileDown = true,
     .shown = {"\n[EUR/USD::L1001] - closed (2 lots)"},
     .notShown = {" - resumed", "Warning 070", "] Expired"},
     .logged = {"\n[EUR/USD::L1001] - closed (2 lots)\n[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at ",
                "\n[EUR/USD::L1002] Closed 1@1.1000: -0.20 at "},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Closed"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "outside close 1002 1000", "rest of 1001: 1002"},
     .terminalLacks = {"sell "}},
    // The script's exit, answered 3 seconds late by a terminal whose market
    // fell 3 pips meanwhile: the trade list has the terminal's close (the
    // bid 1.09950), not the program's quote from before it.
    {.name = "AnExitAnsweredLateIsBookedAtTheTerminalsClose",
     .options = {"--lifetime", "240"},
     .exits = "  if(Bars == 2) {\n"
              "    brokerCommand(180, \"standin:late 176 3000 -3\");\n"
              "    exitLong(\"\", 0, 0);\n"
              "  }\n",
     .shown = {"] Sell 2@1.0997: -1.00 at "},
     .notShown = {"] Expired"},
     .rows = {"1001,2,1.09950,-1.00,Sold"},
     .terminalHas = {"late 176", "sell 1001 2000"},
     .terminalLacks = {"can't close"}},
};

// An advisor may answer broker command 302, which it may not know, in any
// way: with 0, not at all, with the command's code, or with a ticket that
// is not the rest (of another symbol, or of the other side, of the rest's
// 1000 units). Whatever it names that the terminal doesn't hold as the
// rest is no rest: the lot that 1001 closed is booked and the rest left to
// the user, while the program runs and when the split came while it was
// down. (The named rest and the answer 0 are cases of the table above.)
struct RestAnswer {
  const char* name;
  std::vector<std::string> options;
  const char* answered;  // the stand-in's line of its answer
};
const RestAnswer kRestAnswers[] = {
    {"NotAnswered", {"--rest-answer", "none"}, "rest of 1001: unanswered"},
    {"AnEchoOfTheCommand", {"--rest-answer", "echo"}, "rest of 1001: 302"},
    {"ATicketOfAnotherAsset", {"--rest-answer", "other-asset", "--held", "USDJPY", "1000"}, "rest of 1001: 9001"},
    {"ATicketOfTheOtherSide", {"--rest-answer", "other-side", "--held", "EURUSD", "-1000"}, "rest of 1001: 9001"},
};

std::vector<TerminalSplit> restAnswerCases() {
  static std::deque<std::string> names;  // the cases' names live as long as the cases
  std::vector<TerminalSplit> cases;
  const std::string warning = "Warning 070 - possibly orphaned trade\n1000 EUR/USD rest of ID 1001 - left to the user";
  for (const RestAnswer& r : kRestAnswers)
    for (const bool whileDown : {false, true}) {
      names.push_back(std::string("ARestAnswered") + r.name + (whileDown ? "WhileDown" : "") + "IsLeftToTheUser");
      TerminalSplit c{.name = nullptr};
      c.options = {"--outside-split", "1000", "--lifetime", "400"};
      if (whileDown) c.options.insert(c.options.end(), {"--outside-after-logouts", "1"});
      c.options.insert(c.options.end(), r.options.begin(), r.options.end());
      c.whileDown = whileDown;
      c.shown = {warning};
      c.notShown = {"] Expired", " - resumed", " - not found", "L0302", "L9001", "(2 lots)"};
      if (whileDown) {
        // (A wait for the advisor's answer puts its progress dots into the
        // window's line; the session log has the line whole.)
        c.shown.push_back(" - closed (1 lots)");
        c.logged = {"\n[EUR/USD::L1001] - closed (1 lots)\n[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at ",
                    "\n[EUR/USD::L1001] Rest 1 left to the user at "};
      } else {
        c.shown.insert(c.shown.end(), {"] Closed % 1@", "] Rest 1 left to the user at "});
      }
      c.rows = {"1001,1,1.09980,-0.20,Closed"};
      c.terminalHas = {"outside split 1001 1000 rest 1002 1000", r.answered};
      c.terminalLacks = {"sell ", "can't close"};
      cases.push_back(c);
    }
  for (size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
  return cases;
}

// The rest's ticket as a terminal gives it less kindly: two long trades of
// one bar and price (1001 of 2 lots, 1002 of 1 lot), of which the terminal
// names the other's ticket for the rest of 1001 (open, or closed by the
// trader just before, or while the program was down); a rest whose first
// look the terminal answers 0 or not at all, or never; the rest of a trade
// that the trader split just before the script's exit, while the market
// fell (the program's quote is older than the close); a ticket split twice
// while the program was down.
const std::string kTwoLongs = "  if(Bars == 1) enterLong(2);\n  if(Bars == 1) enterLong(1);\n";
std::string orphanWarning(int ticket) {
  return "Warning 070 - possibly orphaned trade\n1000 EUR/USD rest of ID " + std::to_string(ticket) +
         " - left to the user";
}
// The rest named right, but its first look answered as the stand-in's
// --rest-looks mode says (0, or not at all): it is asked again, followed,
// and LifeTime closes it under its ticket.
TerminalSplit firstLookUnanswered(const char* name, const std::string& mode) {
  return {.name = name,
          .options = {"--outside-split", "1000", "--rest-looks", mode, "1", "--lifetime", "240"},
          .shown = {"] Closed % 1@", "[EUR/USD::L1002] Expired 1@"},
          .notShown = {"Warning 070", "left to the user"},
          .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Time"},
          .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 1002",
                          "rest look 1 of 1002: " + std::string(mode == "zero" ? "zero" : "unanswered"),
                          "sell 1002 1000"},
          .terminalLacks = {"rest look 2", "can't close"}};
}
const TerminalSplit kRestTickets[] = {
    // The trader closes 1000 units of 1001; the rest goes on under 1003, but
    // the terminal names 1002, the other trade's: no rest. The lot that 1001
    // closed is booked and the rest left to the user; 1002 stays the other
    // trade's, which LifeTime ends.
    {.name = "ARestNamedByAnotherTradesTicketIsLeftToTheUser",
     .options = {"--rest-answer", "other-ticket", "--lifetime", "240"},
     .entries = kTwoLongs,
     .exits = "  if(Bars == 2) brokerCommand(180, \"standin:split 1001 1000\");\n",
     .shown = {"[EUR/USD::L1001] Closed % 1@", "[EUR/USD::L1001] Rest 1 left to the user at ", orphanWarning(1001),
               "[EUR/USD::L1002] Expired 1@"},
     .notShown = {"L1003", "L1002] Closed", "L1001] Expired"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Time"},
     .terminalHas = {"trader split 1001 1000 rest 1003 1000", "rest of 1001: 1002", "sell 1002 1000"},
     .terminalLacks = {"sell 1001", "sell 1003", "can't close"}},
    // The same with 1002 closed by the trader just before: it is booked once,
    // as closed outside, and is no rest of 1001.
    {.name = "ARestNamedByAnotherTradesClosedTicketIsLeftToTheUser",
     .options = {"--rest-answer", "other-ticket", "--lifetime", "240"},
     .entries = kTwoLongs,
     .exits = "  if(Bars == 2) brokerCommand(180, \"standin:close 1002\");\n"
              "  if(Bars == 2) brokerCommand(180, \"standin:split 1001 1000\");\n",
     .shown = {"[EUR/USD::L1001] Closed % 1@", "[EUR/USD::L1001] Rest 1 left to the user at ", orphanWarning(1001),
               "[EUR/USD::L1002] Closed 1@"},
     .notShown = {"L1003", "] Expired"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Closed"},
     .terminalHas = {"trader close 1002 1000", "trader split 1001 1000 rest 1003 1000", "rest of 1001: 1002"},
     .terminalLacks = {"sell ", "can't close"}},
    // Split while the program was down, the terminal naming 1002, which the
    // status file holds too (read after 1001): 1001's lot closed is booked,
    // its rest left to the user, and 1002 resumes as the other trade.
    {.name = "ARestNamedByAnotherTradesTicketWhileTheProgramWasDownIsLeftToTheUser",
     .options = {"--outside-split", "1000", "--outside-after-logouts", "1", "--rest-answer", "other-ticket",
                 "--lifetime", "400"},
     .entries = kTwoLongs,
     .whileDown = true,
     .shown = {orphanWarning(1001), "[EUR/USD::L1002] Expired 1@"},
     .notShown = {"L1003", "L1001] Expired", "(2 lots)"},
     .logged = {"\n[EUR/USD::L1001] - closed (1 lots)\n[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at ",
                "\n[EUR/USD::L1001] Rest 1 left to the user at ", "\n[EUR/USD::L1002] - resumed (1 lots)"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Time"},
     .terminalHas = {"outside split 1001 1000 rest 1003 1000", "rest of 1001: 1002", "sell 1002 1000"},
     .terminalLacks = {"sell 1003", "can't close"}},
    firstLookUnanswered("ARestWhoseFirstLookIsAnsweredZeroIsFollowed", "zero"),
    firstLookUnanswered("ARestWhoseFirstLookIsNotAnsweredIsFollowed", "none"),
    // Never answered for: after five looks the rest is left to the user,
    // named by the ticket the terminal gave for it.
    {.name = "ARestNeverAnsweredForIsLeftToTheUserUnderItsTicket",
     .options = {"--outside-split", "1000", "--rest-looks", "zero", "99", "--lifetime", "240"},
     .shown = {"] Closed % 1@", "[EUR/USD::L1001] Rest 1 left to the user at ", orphanWarning(1002)},
     .notShown = {"] Expired", "rest of ID 1001"},
     .rows = {"1001,1,1.09980,-0.20,Closed"},
     .terminalHas = {"outside split 1001 1000 rest 1002 1000", "rest of 1001: 1002", "rest look 5 of 1002: zero"},
     .terminalLacks = {"rest look 6", "sell "}},
    // The trader splits 1000 units off 1001 just before the script's exit
    // and the market falls 3 pips before the exit reaches the terminal: the
    // lot 1001 closed is booked at its close (the bid 1.09980), the rest's
    // exit at the terminal's fill of 1002 (1.09950).
    {.name = "TheRestOfATradeSplitBeforeItsExitIsBookedAtItsOwnFill",
     .options = {"--lifetime", "240"},
     .exits = "  if(Bars == 2) {\n"
              "    brokerCommand(180, \"standin:split 1001 1000\");\n"
              "    brokerCommand(180, \"standin:move -3\");\n"
              "    exitLong(\"\", 0, 0);\n"
              "  }\n",
     .shown = {"[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at ", "[EUR/USD::L1002] Sell 1@1.0997: -0.50 at "},
     .notShown = {"Warning 070", "] Expired"},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09950,-0.50,Sold"},
     .terminalHas = {"trader split 1001 1000 rest 1002 1000", "market moves -3", "rest of 1001: 1002",
                     "sell 1002 1000"},
     .terminalLacks = {"sell 1001", "can't close"}},
    // A ticket of 4 lots split twice while the program was down, 1000 units
    // each time: the line gives the 2 lots that go on under 1003.
    {.name = "ATicketSplitTwiceWhileTheProgramWasDownResumesWithTheLotsThatGoOn",
     .options = {"--outside-split", "1000", "--outside-split", "1000", "--outside-after-logouts", "1", "--lifetime",
                 "400"},
     .lots = 4,
     .whileDown = true,
     .shown = {"[EUR/USD::L1003] Expired 2@"},
     .notShown = {"Warning 070", "(3 lots)", "(4 lots)"},
     .logged = {"\n[EUR/USD::L1001] - resumed (2 lots)\n[EUR/USD::L1001] Closed % 1@1.1000: -0.20 at ",
                "\n[EUR/USD::L1002] Closed % 1@1.1000: -0.20 at "},
     .rows = {"1001,1,1.09980,-0.20,Closed", "1002,1,1.09980,-0.20,Closed", "1003,2,1.09980,-0.40,Time"},
     .terminalHas = {"outside split 1001 1000 rest 1002 3000", "outside split 1002 1000 rest 1003 2000",
                     "rest of 1001: 1002", "rest of 1002: 1003", "sell 1003 2000"},
     .terminalLacks = {"can't close"}},
};

class TerminalSplitTest : public TerminalProgramTest, public ::testing::WithParamInterface<TerminalSplit> {};

// A live Trade run with a long trade (2 lots unless the case says, 1000
// units a lot at the terminal), parts of which the terminal closes, outside
// the program when it is first asked for the trade (the stand-in's options
// say how) or at the script's exit; LifeTime 6 bars of 5 seconds ends what is
// left. The run ends when no long trade is open.
TEST_P(TerminalSplitTest, ATradeClosedInPartsAtTheTerminal) {
  const TerminalSplit& c = GetParam();
  mt4_test::StandIn terminal((root_ / "standin_split.log").string(), "5551234", c.options);
  ASSERT_TRUE(terminal.waitFor("init 1")) << terminal.log();
  writeEurUsd();
  const std::string entry =
      c.entries.empty() ? "  if(Bars == 1) enterLong(" + std::to_string(c.lots) + ");\n" : c.entries;
  auto script = [&](const std::string& body) {
    return plugin_test::liveScript({.globals = "int Bars = 0;\n",
                                    .settings = "  StatusSaveMode = 1;\n  LifeTime = 6;\n",
                                    .body = "  Bars = Bars + 1;\n" + body});
  };
  const std::string ending = "  if(Bars > 1 && OpenLongCount == 0) quit(\"!closed\");\n"
                             "  if(Bars > 20) quit(\"!still open\");\n";
  if (c.whileDown) {
    writeScript("TerminalPart", script(entry + "  if(Bars == 1) quit(\"!entered\");\n"));
    ASSERT_EQ(runTavro("-trade TerminalPart", "timeout 200"), 0) << output_;
    ASSERT_TRUE(shows("] Long " + std::to_string(c.lots) + "@")) << output_;
    writeScript("TerminalPart", script(c.exits + "  if(OpenLongCount == 0) quit(\"!closed\");\n"
                                       "  if(Bars > 20) quit(\"!still open\");\n"));
  } else {
    writeScript("TerminalPart", script(entry + c.exits + ending));
  }
  EXPECT_EQ(runTavro("-trade TerminalPart", "timeout 200"), 0) << output_;
  EXPECT_TRUE(shows("!closed")) << output_;
  for (const std::string& text : c.shown) EXPECT_TRUE(shows(text)) << text << "\n" << output_;
  EXPECT_FALSE(shows("can't close")) << output_;
  for (const std::string& text : c.notShown) EXPECT_FALSE(shows(text)) << text << "\n" << output_;
  const std::string log = file("Log/TerminalPart_demo.log");
  for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  EXPECT_EQ(longTradeRows(), c.rows) << file("Log/demotrades.csv");
  EXPECT_EQ(terminal.stop(), 0);
  for (const std::string& line : c.terminalHas) EXPECT_TRUE(terminal.has(line)) << line << "\n" << terminal.log();
  for (const std::string& text : c.terminalLacks)
    EXPECT_EQ(terminal.log().find(text), std::string::npos) << text << "\n" << terminal.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalSplitTest, ::testing::ValuesIn(kTerminalSplits),
                         [](const ::testing::TestParamInfo<TerminalSplit>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(RestAnswers, TerminalSplitTest, ::testing::ValuesIn(restAnswerCases()),
                         [](const ::testing::TestParamInfo<TerminalSplit>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(RestTickets, TerminalSplitTest, ::testing::ValuesIn(kRestTickets),
                         [](const ::testing::TestParamInfo<TerminalSplit>& info) { return std::string(info.param.name); });

// Ended after an entry and started again at once: the restarted program
// resumes the trade that the terminal still holds, and LifeTime (2 bars of a
// minute) closes it two minutes after its entry, as it would have without
// the restart. With splitWhileDown the terminal closes 1000 of the 2000
// units while the program is down, the rest moved to ticket 1002: the
// restarted program books the lot closed outside as it resumes the trade (a
// line of its session log, written in its lookback), follows the rest, and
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
    const std::string log = file("Log/TerminalResume_demo.log");
    EXPECT_NE(log.find("\n[EUR/USD::L1001] - resumed (1 lots)\n[EUR/USD::L1001] Closed % 1@"), std::string::npos)
        << log;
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
