// Trade calls of compiled scripts, run by the program ("Tavro -run <name>")
// over a fixture day of EUR/USD minute prices: entries without arguments,
// float fields of the records in printf, `suspended` after the lookback, the
// trailing of short trades by steps, once a bar, and pending entries that
// wait for their time, fill or expire. Each table below holds scripts that
// differ only in the call or the settings under test.
//
// Fixture: Monday 2020-01-06, one record a minute, one price (high = low =
// open = close): 1.1000 until 05:00, then 0.0001 lower each minute down to
// 1.0760 at 09:00, then 0.0001 higher each minute. The asset list has no
// spread and no costs; a lot is 1000 units (a pip of 0.0001 costs 0.1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace {

constexpr const char* kAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n"
    "EUR/USD,1.1,0,0,0,0.0001,0.1,11,0,1000,0,EURUSD\n";

// Price of minute m of the day (the record that ends m minutes after 00:00).
double fixturePrice(int m) {
  if (m <= 300) return 1.1000;
  if (m <= 540) return 1.1000 - 0.0001 * (m - 300);
  return 1.0760 + 0.0001 * (m - 540);
}

class TradeScriptCallsTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  TradeScriptCallsTest() : ProgramFolder("tavro_trade_calls_test") {
    std::ofstream(app_ / "History" / "AssetsFix.csv") << kAssetList;
    const std::filesystem::path description = root_ / "minutes.txt";
    {
      std::ofstream out(description);
      out << "# time high low open close\n";
      char line[128];
      for (int m = 1; m < 1440; ++m) {
        const double p = fixturePrice(m);
        std::snprintf(line, sizeof line, "2020-01-06 %02d:%02d %.4f %.4f %.4f %.4f\n", m / 60, m % 60,
                      p, p, p, p);
        out << line;
      }
    }
    const std::string command = std::string(HISTORY_FIXTURE) + " '" + description.string() + "' '" +
                                (app_ / "History" / "EURUSD_2020.t6").string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // A script whose `run` sets up hourly bars of the fixture day, then runs
  // `body` on every bar after the set-up call.
  static std::string script(const std::string& settings, const std::string& body,
                            const std::string& globals = "") {
    return globals +
           "function run()\n{\n"
           "  BarPeriod = 60;\n  StartDate = 20200106;\n  EndDate = 20200106;\n"
           "  LookBack = 0;\n" +
           settings + "  if(RunState & RUN_SETUP) return;\n" + body + "}\n";
  }

  // The lines of the output that begin with the label ("\nlabel ..."),
  // without it.
  std::vector<std::string> lines(const std::string& label) const {
    std::vector<std::string> found;
    const std::string start = "\n" + label + " ";
    for (size_t at = output_.find(start); at != std::string::npos; at = output_.find(start, at + 1)) {
      const size_t from = at + start.size();
      found.push_back(output_.substr(from, output_.find('\n', from) - from));
    }
    return found;
  }
  // "hour value" lines of the label as a map from the hour to the value.
  std::map<int, double> byHour(const std::string& label) const {
    std::map<int, double> values;
    for (const std::string& line : lines(label)) {
      int hour = 0;
      double value = 0;
      if (std::sscanf(line.c_str(), "%d %lf", &hour, &value) == 2) values[hour] = value;
    }
    return values;
  }
};

// ---- entries without arguments

struct EntryCall {
  const char* call;
  int isShort;
};

// Lots = 3 is the global setting that an entry with lots 0 takes; every call
// of the table enters 3 lots on its side at the 05:00 bar.
const EntryCall kEntryCalls[] = {
    {"enterLong()", 0},
    {"enterShort()", 1},
    {"enterLong(0)", 0},
    {"enterShort(0)", 1},
    {"enterShort(0, 0, 0.0050)", 1},  // an entry parameter after the lots: the stop
};

class EntryCallTest : public TradeScriptCallsTest, public ::testing::WithParamInterface<EntryCall> {};

// The call sits in a function whose first parameter fills the word on the
// stack where an entry without arguments would find its lots.
TEST_P(EntryCallTest, EntersTheLotsSetting) {
  const EntryCall& c = GetParam();
  writeScript("Entry",
              script("  Lots = 3;\n",
                     "  if(hour(0) == 5) {\n    TradeRecord* T = enterBy(138107740);\n"
                     "    if(T) printf(\"\\nEntered %i %i\", T->_Lots, T->_Flags & TRADE_SHORT);\n  }\n",
                     std::string("TradeRecord* enterBy(int filler)\n{\n  return ") + c.call + ";\n}\n"));
  ASSERT_EQ(runTavro("-run Entry"), 0) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
  EXPECT_EQ(lines("Entered"), std::vector<std::string>{"3 " + std::to_string(c.isShort)}) << output_;
}

INSTANTIATE_TEST_SUITE_P(Calls, EntryCallTest, ::testing::ValuesIn(kEntryCalls),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- float fields of the records in printf

// A float field printed as it is (by printf, and into a text by strf) and the
// same field converted to var by the script must print alike, and the int
// printed after it must stay itself.
struct FloatPrint {
  const char* what;
  const char* declarations;  // inside the 05:00 bar's block
  const char* value;         // a float expression
};

const FloatPrint kFloatPrints[] = {
    {"a trade's entry price", "TradeRecord* R = enterShort(2);", "R->_EntryPrice"},
    {"a trade's stop level", "Stop = 0.0040; TradeRecord* R = enterShort(2);", "R->_StopLevel"},
    {"a trade's units factor", "TradeRecord* R = enterLong(2);", "R->_Units"},
    {"a contract's ask", "ContractEntry C; C._fAsk = 1.25; C._fStrike = 105;", "C._fAsk"},
    {"a contract's strike", "ContractEntry C; C._fAsk = 1.25; C._fStrike = 105;", "C._fStrike"},
};

class FloatPrintTest : public TradeScriptCallsTest, public ::testing::WithParamInterface<FloatPrint> {};

TEST_P(FloatPrintTest, PrintsAsTheConvertedValue) {
  const FloatPrint& c = GetParam();
  const std::string v = c.value;
  writeScript("Floats", script("", std::string("  if(hour(0) == 5) {\n    ") + c.declarations +
                                       "\n    printf(\"\\nAs is %.5f %i\", " + v + ", 77);\n" +
                                       "    printf(\"\\nAs text %s\", strf(\"%.5f %i\", " + v + ", 77));\n" +
                                       "    printf(\"\\nAs var %.5f %i\", (var)" + v + ", 77);\n  }\n"));
  ASSERT_EQ(runTavro("-run Floats"), 0) << output_;
  const std::vector<std::string> asVar = lines("As var");
  ASSERT_EQ(asVar.size(), 1u) << output_;
  EXPECT_EQ(lines("As is"), asVar) << output_;
  EXPECT_EQ(lines("As text"), asVar) << output_;
  EXPECT_NE(asVar[0].find(" 77"), std::string::npos) << output_;
  EXPECT_NE(asVar[0].rfind("0.00000", 0), 0u) << "the field holds a value: " << output_;
}

INSTANTIATE_TEST_SUITE_P(Fields, FloatPrintTest, ::testing::ValuesIn(kFloatPrints),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- suspended

// With LookBack 3 the bars ending 01:00 to 03:00 are the lookback; after it
// `suspended` reads the current bar's time: with the trading week starting
// on Monday 08:00 (StartWeek 10800, WeekendMode 1) the market is closed on
// the bars ending 04:00 to 07:00 and open from 08:00 on. Bit 8 says when an
// entry on the bar would be refused for market hours.
struct SuspendedCase {
  const char* what;
  const char* settings;
  int closedUntil;  // bit 8 on the bars before this hour
};

const SuspendedCase kSuspendedCases[] = {
    {"market always open", "", 0},
    {"closed before Monday 08:00", "  StartWeek = 10800;\n  WeekendMode = 1;\n", 8},
};

class SuspendedTest : public TradeScriptCallsTest,
                      public ::testing::WithParamInterface<SuspendedCase> {};

TEST_P(SuspendedTest, AfterTheLookBackReadsTheCurrentBar) {
  const SuspendedCase& c = GetParam();
  writeScript("Susp",
              script(std::string("  LookBack = 3;\n") + c.settings,
                     "  int S = suspended();\n"
                     "  TradeRecord* T = 0;\n"
                     "  if(!(S & 1)) T = enterLong(1);\n"
                     "  printf(\"\\nBits %i %i %i\", hour(0), S, T != 0);\n"
                     "  if(T) exitTrade(T, 0, 0);\n"));
  ASSERT_EQ(runTavro("-run Susp"), 0) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
  int after = 0;
  for (const std::string& line : lines("Bits")) {
    int hour = 0, bits = 0, entered = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &hour, &bits, &entered), 3) << line;
    if (bits & 1) continue;  // the lookback, and the end of the run
    ++after;
    EXPECT_EQ((bits & 8) != 0, hour < c.closedUntil) << "hour " << hour << "\n" << output_;
    EXPECT_EQ(entered, (bits & 8) ? 0 : 1) << "hour " << hour << "\n" << output_;
  }
  EXPECT_GE(after, 19) << output_;
}

INSTANTIATE_TEST_SUITE_P(Weeks, SuspendedTest, ::testing::ValuesIn(kSuspendedCases),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- trailing a short trade by steps

// A short of 1 lot at the 05:00 close 1.1000 with Stop 0.0100 (level 1.1100),
// Trail 0.0010 (trailing starts below 1.0990), TrailSlope 0 and TrailStep 50:
// the slope part leaves the stop where it is, and once a bar the step moves
// it half way from the stop to the low that passed the trail level, never
// below the high of the same bar or tick.
struct TrailStepCase {
  const char* what;
  const char* settings;
  std::map<int, double> stops;  // stop level after the bar ending at the hour
  int exitHour;
};

const TrailStepCase kTrailStepCases[] = {
    // One pass a bar, with the bar's high and low: bar 06:00 (high 1.0999,
    // low 1.0940) 1.1100 + (1.0940 - 1.1100) / 2 = 1.1020; 07:00 (low 1.0880)
    // 1.0950; 08:00 (low 1.0820) 1.0885; 09:00 (high 1.0819, low 1.0760)
    // 1.08225; 10:00 (high 1.0820, low 1.0761) would give 1.079175, below the
    // high: 1.0820. Bar 11:00 rises to 1.0880 and stops the trade.
    {"per bar", "",
     {{5, 1.1100}, {6, 1.1020}, {7, 1.0950}, {8, 1.0885}, {9, 1.08225}, {10, 1.0820}}, 11},
    // The handler walks the minutes of each bar; the step moves the stop at
    // the first minute of a bar below the trail level only: 06:00 bar at
    // 05:11 (1.0989) 1.10445; 07:00 at 06:01 (1.0939) 1.099175; 08:00 at 07:01
    // (1.0879) 1.0935375; 09:00 at 08:01 (1.0819) 1.08771875; 10:00 at 09:01
    // (1.0761) 1.081909375, which the price reaches again at 10:00 (1.0820).
    {"tick by tick", "  set(MODE_TICKS|MODE_TICKS_OFF);\n",
     {{5, 1.1100}, {6, 1.10445}, {7, 1.099175}, {8, 1.0935375}, {9, 1.08771875}, {10, 1.081909375}},
     10},
};

void PrintTo(const TrailStepCase& c, std::ostream* out) { *out << c.what; }

class TrailStepTest : public TradeScriptCallsTest,
                      public ::testing::WithParamInterface<TrailStepCase> {};

TEST_P(TrailStepTest, ShortStopStepsOnceABar) {
  const TrailStepCase& c = GetParam();
  writeScript("TrailStep",
              script(std::string("  Stop = 0.0100;\n  Trail = 0.0010;\n  TrailSlope = 0;\n"
                                 "  TrailStep = 50;\n") + c.settings,
                     "  if(hour(0) == 5) T = enterShort(1);\n"
                     "  if(!T) return;\n"
                     "  printf(\"\\nStop %i %.8f\", hour(0), T->_StopLevel);\n"
                     "  if(!(T->_Flags & TRADE_OPEN) && !Exited) {\n"
                     "    printf(\"\\nExit %i %.8f\", hour(0), T->_Price);\n    Exited = 1;\n  }\n",
                     "TradeRecord* T = 0;\nint Exited = 0;\n"));
  ASSERT_EQ(runTavro("-run TrailStep"), 0) << output_;
  const std::map<int, double> stops = byHour("Stop");
  for (const auto& [hour, level] : c.stops) {
    ASSERT_TRUE(stops.count(hour)) << "hour " << hour << "\n" << output_;
    EXPECT_NEAR(stops.at(hour), level, 2e-6) << "hour " << hour << "\n" << output_;
  }
  const std::map<int, double> exits = byHour("Exit");
  ASSERT_EQ(exits.size(), 1u) << output_;
  EXPECT_EQ(exits.begin()->first, c.exitHour) << output_;
}

INSTANTIATE_TEST_SUITE_P(Modes, TrailStepTest, ::testing::ValuesIn(kTrailStepCases),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- pending market entries after the lookback

// A long of 1 lot entered at the 05:00 bar with LookBack 3, kept pending in
// two ways: with OrderDelay 5400 seconds its entry is due at 06:30 and fills
// on the first bar whose time is not before that, 07:00; with FillMode 3 and
// EntryBars 0 it is not filled at once and expires on the next bar, 60
// minutes after the bar it was entered on (a pending trade's name has no
// number yet).
struct PendingCase {
  const char* what;
  const char* settings;
  int openHour;           // 0: never opens
  const char* logLine;    // a line the run's log must hold, or ""
};

const PendingCase kPendingCases[] = {
    {"a delayed entry fills when it is due", "  OrderDelay = 5400;\n", 7, ""},
    {"an unfilled entry expires", "  FillMode = 3;\n  EntryBars = 0;\n  set(MODE_LOGS);\n", 0,
     "\n(EUR/USD::L) Order expired after 60 minutes"},
    // A limit entry 0.0200 below the price, at 1.0800, which the price
    // reaches at 08:20, in the bar ending 09:00: with EntryBars 4 it fills
    // there; with 3 it has expired at the start of that bar, after 3 bars;
    // with 1 at the start of the 07:00 bar.
    {"a limit entry fills in its last bar", "  Entry = -0.0200;\n  EntryBars = 4;\n", 9, ""},
    {"a limit entry is missed after its bars", "  Entry = -0.0200;\n  EntryBars = 3;\n  set(MODE_LOGS);\n", 0,
     "\n(EUR/USD::L) Missed entry 1.0800 after 3 bars"},
    {"a limit entry is missed after one bar", "  Entry = -0.0200;\n  EntryBars = 1;\n  set(MODE_LOGS);\n", 0,
     "\n(EUR/USD::L) Missed entry 1.0800 after 1 bar\n"},
};

class PendingTest : public TradeScriptCallsTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingTest, WaitsForTheCurrentBar) {
  const PendingCase& c = GetParam();
  writeScript("Pending",
              script(std::string("  LookBack = 3;\n") + c.settings,
                     "  if(hour(0) == 5) T = enterLong(1);\n"
                     "  if(!T) return;\n"
                     "  if((T->_Flags & TRADE_OPEN) && !Opened) {\n"
                     "    printf(\"\\nOpened %i\", hour(0));\n    Opened = 1;\n  }\n",
                     "TradeRecord* T = 0;\nint Opened = 0;\n"));
  ASSERT_EQ(runTavro("-run Pending"), 0) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
  EXPECT_EQ(lines("Opened"),
            c.openHour ? std::vector<std::string>{std::to_string(c.openHour)} : std::vector<std::string>{})
      << output_;
  if (*c.logLine) EXPECT_NE(file("Log/Pending_test.log").find(c.logLine), std::string::npos)
      << file("Log/Pending_test.log");
}

INSTANTIATE_TEST_SUITE_P(Entries, PendingTest, ::testing::ValuesIn(kPendingCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
