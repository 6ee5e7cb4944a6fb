// A Test that ends before its last bar, in every way it can: the user's
// Stop, the window closed, a crash in the script, a write outside a series,
// an error of the script (a constant changed, the run's mode changed) and
// the script's quit. Each run goes through the program's own start-up
// objects and engine hooks in this process, with a window layer that
// presses Stop or closes the window while the script waits at its stop bar,
// over synthetic hourly EUR/USD bars of 2024. The report and the summary
// must be those of the bars that ran: the test period up to the stop bar and
// its bar count, the per-year figures and the time in market over that span
// (checked against closed forms of the bars that ran), the confidence table
// of a Monte Carlo analysis of those bars, and the stop line in both; every
// way of stopping gives the same report. Beyond the closed forms, the report,
// the summary and the trade list are those of a second Test whose range ends
// at the stop bar (the trade open at the stop closed there and counted).
// Runs that end in an error or a crash after all their bars ran, or in a run
// of total cycles, are held against the Test that ran the same way without
// it: no stop line where no bar was left out. A walk-forward Test stopped in
// a cycle reports the cycles that ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/state/global_state.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/wx/program_folder.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStopBar = 405;
constexpr double kMinutesPerYear = 525960;

// Hourly bars of the first quarter of 2024, a trade every ten bars against
// the last bar's move (entered at bar ...3, closed at bar ...8; on this
// history they win before the stop bar; the trade entered at bar 403 is
// open at the stop). The trade list is written. At the stop bar the script
// prints where its test bars began, the bar and the seconds between the two
// bars' times, then does what the row asks. `settings` follow the run's
// settings on every call, `functions` follow `run`.
std::string stopScript(const std::string& stop, const std::string& settings = "",
                       const std::string& functions = "") {
  return "vars S;\n"
         "function poke(int i) { S[i] = 12345; }\n"
         "function run()\n{\n"
         "  set(MODE_LOGS);\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n" + settings +
         "\n  S = series(priceClose(0), 0);\n"
         "  if(!is(RUN_END_OF_BARS)) {\n"
         "    if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
         "    if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
         "  }\n"
         "  if(CurrentBar == " + std::to_string(kStopBar) + ") {\n"
         "    printf(\"\\nran %i %i %.3f\", StartBar, CurrentBar, (wdateBar(CurrentBar) - wdateBar(StartBar)) * 86400);\n"
         "    " + stop + "\n  }\n}\n" + functions;
}

// The settings of a Test whose range ends at the stop bar (its closing pass
// is that bar) and starts where the stopped runs start.
std::string endingAtStopBar(int startBar) {
  return "  if(is(RUN_SETUP)) { StartBar = " + std::to_string(startBar) + "; EndBar = " +
         std::to_string(kStopBar - 1) + "; }\n";
}

// The program's window stand-in: at the first pump inside the script's `run`
// at the stop bar (its wait) it presses Stop or closes the window.
class StoppingLayer : public ui_test::RecordingLayer {
 public:
  enum class Act { kNothing, kPressStop, kClose };
  bool pumpMessages() override {
    const bool waiting = engine::g->CurrentBar == kStopBar && (engine::g->DataFlags & engine::kDataInRun);
    if (act == Act::kNothing || !window || !waiting) return open;
    if (act == Act::kPressStop) window->onTestButton();  // the Test button reads "Stop"
    if (act == Act::kClose) open = false;
    act = Act::kNothing;
    return open;
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  Act act = Act::kNothing;
  ui::MainWindow* window = nullptr;
};

// What a run leaves: its window lines, report and trade list.
struct RunResults {
  std::string shown, report, trades;
};

class StoppedTestResultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_stopped_XXXXXX", 2024, 2024);
    folder_.startProgram();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  // Runs "-run Stops" with the script doing `stop` at the stop bar and the
  // window acting as asked; returns what the message list showed.
  std::string runStopped(const std::string& stop, StoppingLayer::Act act, const std::string& settings = "",
                         const std::string& functions = "") {
    return runScript(stopScript(stop, settings, functions), act);
  }
  // Runs "-run Stops" with the script's source.
  std::string runScript(const std::string& source, StoppingLayer::Act act = StoppingLayer::Act::kNothing) {
    std::ofstream(folder_.app / "Strategy" / "Stops.c") << source;
    fs::remove(folder_.app / "Log" / "Stops_EURUSD.txt");
    fs::remove(folder_.app / "Log" / "testtrades.csv");
    StoppingLayer layer;
    ui::StartupHooks hooks = ui::engineStartupHooks();
    hooks.enterProgramFolder = [] { return folder_.app.string(); };
    ui::MainWindow window(&layer, hooks);
    layer.window = &window;
    layer.act = act;
    window.setCommandLine({"Tavro", "-run", "Stops"});
    window.initMainWindow();
    status_ = window.exitStatus();
    window.destroyWindow();
    return layer.text();
  }
  static std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string report() const { return fileText(folder_.app / "Log" / "Stops_EURUSD.txt"); }
  std::string tradeList() const { return fileText(folder_.app / "Log" / "testtrades.csv"); }

  using Results = RunResults;
  Results results(const std::string& shown) const { return {shown, report(), tradeList()}; }

  static tavro_test::ProgramFolder folder_;
  int status_ = -1;
};

tavro_test::ProgramFolder StoppedTestResultsTest::folder_;

// The text after `label` up to the end of its line ("" when missing).
std::string after(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const size_t from = at + label.size();
  return text.substr(from, text.find('\n', from) - from);
}

// A money amount as the report prints it ("12.34$", "-1.13$", "1026$").
double money(const std::string& text) { return std::atof(text.c_str()); }

// `text` without its lines that begin with `label` ("" when none).
std::string withoutLines(std::string text, const std::string& label) {
  for (size_t at; (at = text.find(label)) != std::string::npos;) {
    const size_t end = text.find('\n', at + 1);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return text;
}

// The results lines that the run printed: from the Monte Carlo line (or the
// summary when there is none) to the end of the summary's return line.
std::string summaryLines(const std::string& shown) {
  size_t from = shown.find("\nMonte Carlo Analysis");
  if (from == std::string::npos) from = shown.find("\nWin ");
  if (from == std::string::npos) from = shown.find("\nLoss ");
  const size_t r2 = shown.find("  R2 ", from == std::string::npos ? 0 : from);
  if (from == std::string::npos || r2 == std::string::npos) return "";
  return shown.substr(from, shown.find('\n', r2) - from);
}

// The lines of a trade list (its header included; the last line may end
// without a line break).
int lineCount(const std::string& text) {
  const int breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The results of a run against those of the Test that ran the same bars to
// its closing pass: the same report but for the stop line (present where a
// bar was left out), the same results lines, and the same trade list, whose
// trades the report counts.
void expectResultsOf(const RunResults& run, const RunResults& test,
                     bool barsLeftOut) {
  ASSERT_FALSE(test.report.empty()) << test.shown;
  EXPECT_EQ(run.report.find("\nStopped at bar      ") != std::string::npos, barsLeftOut) << run.report;
  EXPECT_EQ(run.shown.find("\nStopped at bar ") != std::string::npos, barsLeftOut) << run.shown;
  EXPECT_EQ(withoutLines(run.report, "\nStopped at bar      "), test.report);
  EXPECT_EQ(summaryLines(run.shown), summaryLines(test.shown)) << run.shown;
  EXPECT_FALSE(summaryLines(test.shown).empty()) << test.shown;
  EXPECT_EQ(run.trades, test.trades) << "the trade list";
  int trades = 0;
  ASSERT_EQ(std::sscanf(after(run.report, "\nNumber of trades    ").c_str(), "%d", &trades), 1) << run.report;
  EXPECT_EQ(trades, lineCount(run.trades) - 1) << "the report counts the trades of the list\n" << run.trades;
}

// Whether a printed figure is the closed form: within half a unit of its
// printing, and within `relative` of it for the rounding of the printed
// amounts that the closed form was computed from.
void expectNear(double printed, double closedForm, double relative, const std::string& what) {
  EXPECT_LE(std::fabs(printed - closedForm), 0.5 + relative * std::fabs(closedForm))
      << what << ": printed " << printed << ", bars that ran give " << closedForm;
}

TEST_F(StoppedTestResultsTest, EveryWayOfStoppingReportsTheBarsThatRan) {
  using Act = StoppingLayer::Act;
  const struct {
    const char* how;
    const char* stop;  // what the script does at the stop bar
    Act act;
    const char* line;  // what the run says of the stop
    int status;        // the run's exit status
    const char* settings = "";  // of the run
  } cases[] = {
      {"Stop pressed", "while(wait(10));", Act::kPressStop, "\nTest stopped at bar 405 (", 1},
      {"window closed", "while(wait(10));", Act::kClose, "\nTest stopped at bar 405 (", 1},
      {"crash", "int* p = 0; *p = 1;", Act::kNothing, "\nError 111: Crash in function: run() at bar 405", 1},
      {"series write", "poke(LookBack + 2);", Act::kNothing, "\nError 111: Write outside a series: run() at bar 405",
       1},
      {"error", "NumWFOCycles = 1;", Act::kNothing, "\nError 032: Constant parameter changed", 1},
      // The report of the Test that ran: no walk-forward lines of the cycles
      // the script asked for when it erred, no report of a training.
      {"walk-forward cycles set", "NumWFOCycles = 3;", Act::kNothing, "\nError 032: Constant parameter changed", 1},
      {"training mode set", "RunState |= RUN_TRAIN;", Act::kNothing, "\nError 032: Wrong status", 1},
      // A run constant changed in the bar before: the stop bar's pass finds
      // it before `run` (which then prints no "ran" line).
      {"error before run", "", Act::kNothing, "\nError 030 - Check lookback, settings, asset order", 1,
       "  if(CurrentBar == 404) set(MODE_TICKS_OFF);\n"},
      // quit ends the bars with this one: the results of a Test whose range
      // ends here, and the stop line with the quit's text after it.
      {"quit", "quit(\"Enough of it\");", Act::kNothing, "\nEnough of it", 0},
      {"quit without a text", "quit(0);", Act::kNothing, "\nQuit", 1},
  };
  std::string firstReport;
  Results reference;  // the Test whose range ends at the stop bar
  int startBar = 0, bar = 0;
  double seconds = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string shown = runStopped(c.stop, c.act, c.settings);
    const Results stopped = results(shown);
    EXPECT_EQ(status_, c.status) << shown;
    EXPECT_NE(shown.find(c.line), std::string::npos) << shown;

    // Where the test bars began and the seconds to the stop bar: the same in
    // every row (a run stopped before its `run` at the stop bar keeps those
    // of the row before).
    if (shown.find("\nran ") != std::string::npos || bar == 0) {
      ASSERT_EQ(std::sscanf(after(shown, "\nran ").c_str(), "%d %d %lf", &startBar, &bar, &seconds), 3) << shown;
    }
    ASSERT_EQ(bar, kStopBar);
    const int bars = bar - startBar;
    const int minutes = static_cast<int>((seconds + 0.5) / 60);
    const double perYear = kMinutesPerYear / minutes;

    // The summary of the bars that ran, and where the run stopped.
    const std::string result = after(shown, "\nWin ");
    ASSERT_FALSE(result.empty()) << "the trades of the fixture win before the stop\n" << shown;
    const double net = money(result);
    const double capital = money(after(result, "Capital "));
    expectNear(money(after(result, "MI ")), perYear * net / 12, 0.01, "MI");
    expectNear(std::atof(after(shown, "\nAR ").c_str()), perYear * net / capital * 100, 0.01, "AR");
    const std::string stopLine = after(shown, "\nStopped at bar ");
    EXPECT_EQ(stopLine.rfind("405 (2024-", 0), 0u) << shown;
    if (std::string(c.line).rfind("\nError", 0) != 0) {
      EXPECT_LT(shown.find("\nStopped at bar "), shown.find(c.line)) << "the stop line, then the stop's own line";
    }
    EXPECT_LT(shown.find("\nMonte Carlo Analysis... Median AR "), shown.find("\nWin ")) << shown;

    // The report of the same bars.
    const std::string& text = stopped.report;
    ASSERT_FALSE(text.empty()) << "the report is written at the stop";
    int periodBars = 0;
    const std::string period = after(text, "\nTest period         ");
    ASSERT_EQ(std::sscanf(period.substr(period.find('(')).c_str(), "(%d bars)", &periodBars), 1) << text;
    EXPECT_EQ(periodBars, bars) << text;
    EXPECT_NE(period.find(".." + stopLine.substr(5, 10) + " "), std::string::npos)
        << "the period ends at the stop bar's date\n" << text;
    EXPECT_EQ(after(text, "\nStopped at bar      "), stopLine + ": the results are those of the bars before");

    int trades = 0;
    double tradesPerYear = 0;
    ASSERT_EQ(std::sscanf(after(text, "\nNumber of trades    ").c_str(), "%d (%lf/year", &trades, &tradesPerYear), 2);
    EXPECT_GT(trades, 30);
    expectNear(tradesPerYear, trades * perYear + 0.5, 0.0, "trades a year");
    const std::string profit = after(text, "\nGross win/loss      ");
    const double reportNet = money(profit) - money(after(profit, "/ -"));
    expectNear(money(after(text, "\nAverage profit      ")), perYear * reportNet, 0.01, "profit a year");
    // The bars in trades are the average (printed truncated) times the trades.
    int tradeBars = 0;
    ASSERT_EQ(std::sscanf(after(text, "\nAvg trade bars      ").c_str(), "%d", &tradeBars), 1);
    const double inMarket = std::atof(after(text, "\nTime in market      ").c_str());
    EXPECT_GE(inMarket, 100.0 * trades * tradeBars / bars - 0.5) << "time in market";
    EXPECT_LE(inMarket, 100.0 * trades * (tradeBars + 1) / bars + 0.5) << "time in market";
    const std::string volume = after(text, "\nTrade volume        ");
    expectNear(money(volume.substr(volume.find('(') + 1)), perYear * money(volume), 0.01, "volume a year");

    // The confidence table of a Monte Carlo analysis of those bars: the
    // drawdowns grow with the level, and each row's AR is the profit a
    // year on the row's capital.
    const size_t table = text.find("\nConfidence level     AR   DDMax  Capital\n");
    ASSERT_NE(table, std::string::npos) << text;
    double lastDrawdown = -1;
    for (const char* level : {"\n 10%  ", "\n 50%  ", "\n 90%  ", "\n100%  "}) {
      const std::string row = after(text.substr(table), level);
      double ar = 0, drawdown = 0;
      char rowCapital[32] = "";
      ASSERT_EQ(std::sscanf(row.c_str(), "%lf%% %lf %31s", &ar, &drawdown, rowCapital), 3) << level << row;
      EXPECT_GT(drawdown, 0) << level << row;
      EXPECT_GE(drawdown, lastDrawdown) << level << row;
      lastDrawdown = drawdown;
      expectNear(ar, perYear * reportNet / money(rowCapital) * 100, 0.01, std::string("AR at") + level);
    }

    if (firstReport.empty()) firstReport = text;
    EXPECT_EQ(text, firstReport) << "every way of stopping at the same bar reports the same bars";

    // The same report, results and trade list as a Test whose range ends at
    // the stop bar: the trade open at the stop is closed there.
    if (reference.report.empty()) {
      reference = results(runStopped("", Act::kNothing, endingAtStopBar(startBar)));
      ASSERT_EQ(status_, 0) << reference.shown;
      ASSERT_NE(reference.shown.find("\nran " + std::to_string(startBar) + " 405 "), std::string::npos)
          << reference.shown;
    }
    expectResultsOf(stopped, reference, true);
  }
}

// Runs that end in an error or a crash with none of their bars left out (an
// error in the closing pass, a crash in `objective` after it), and crashes
// in a run of total cycles: held against the Test that ran the same bars
// without the fault. The trades open at the end are closed and counted, the
// report and the summary are written, with the Monte Carlo line of the run
// (none in a run of total cycles), and the stop line only where bars were
// left out.
TEST_F(StoppedTestResultsTest, ErrorsWithoutBarsLeftOutAndTotalCyclesReportTheTestThatRan) {
  using Act = StoppingLayer::Act;
  // The start bar of the runs, for Tests whose range ends at the stop bar.
  const std::string probe = runStopped("", Act::kNothing);
  int startBar = 0;
  ASSERT_EQ(std::sscanf(after(probe, "\nran ").c_str(), "%d", &startBar), 1) << probe;
  const Results complete = results(probe);
  const std::string crashObjective = "function objective() { int* p = 0; *p = 1; return 0; }\n";
  const std::string toStopBar = endingAtStopBar(startBar);
  const struct {
    const char* how;
    const char* stop;       // what the script does at the stop bar
    std::string settings;   // of the run
    std::string functions;  // after `run`
    std::string reference;  // the settings of the Test it is held against ("": the complete one)
    bool barsLeftOut;
    const char* line;
  } cases[] = {
      // A run constant changed at the last bar: the closing pass finds it, before `run`.
      {"error in the closing pass", "", "  if(CurrentBar == StartBar + RunBars - 1) set(MODE_TICKS_OFF);\n", "", "",
       false, "\nError 030 - Check lookback, settings, asset order"},
      {"crash in objective", "", "", crashObjective, "", false, "\nError 111: Crash in objective"},
      {"one total cycle, crash", "int* p = 0; *p = 1;", "  NumTotalCycles = 1;\n", "",
       "  NumTotalCycles = 1;\n" + toStopBar, true, "\nError 111: Crash in function: run() at bar 405"},
      {"two total cycles, crash", "int* p = 0; *p = 1;", "  NumTotalCycles = 2;\n", "",
       "  NumTotalCycles = 1;\n" + toStopBar, true, "\nError 111: Crash in function: run() at bar 405"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Results run = results(runStopped(c.stop, Act::kNothing, c.settings, c.functions));
    EXPECT_EQ(status_, 1) << run.shown;
    EXPECT_NE(run.shown.find(c.line), std::string::npos) << run.shown;
    const Results test = c.reference.empty() ? complete : results(runStopped("", Act::kNothing, c.reference));
    expectResultsOf(run, test, c.barsLeftOut);
  }
}

// A walk-forward Test (five cycles: four test cycles in one pass) that
// crashes in its second test cycle, at its first bar or later: its report
// describes the cycles that ran, as a Test of that many cycles would: the
// test cycles whose bars ran (the last perhaps in part) with the complete
// run's test bars a cycle, the training cycles one more, and a simulation
// and test period of the bars that ran.
TEST_F(StoppedTestResultsTest, AWalkForwardTestStoppedInACycleReportsTheCyclesThatRan) {
  const auto walkForward = [](const std::string& atCycle2) {
    return "int cycle2 = 0;\n"
           "function run()\n{\n"
           "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
           "  NumWFOCycles = 5;\n"
           "  if(is(RUN_SETUP)) cycle2 = 0;\n"
           "  if(WFOCycle == 2 && !cycle2) cycle2 = CurrentBar;\n"
           "  if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
           "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
           "  if(cycle2) {\n    " + atCycle2 + "\n  }\n}\n";
  };
  // Bars, cycles and bars a cycle of a report's lines ("%i x %i bars", "(%i bars)").
  const auto numbers = [](const std::string& line, const char* format, int* a, int* b) {
    return std::sscanf(line.c_str(), format, a, b);
  };
  const auto periodBars = [](const std::string& line) {
    int bars = -1;
    const size_t open = line.rfind('(');
    return open != std::string::npos && std::sscanf(line.c_str() + open, "(%d bars)", &bars) == 1 ? bars : -1;
  };
  // The marks of the portfolio table's cycle column, a row each: one mark a
  // test cycle.
  const auto cycleMarks = [](const std::string& text) {
    std::vector<std::string> marks;
    const size_t table = text.find("\nPortfolio analysis ");
    if (table == std::string::npos) return marks;
    std::istringstream rows(text.substr(table + 1));
    std::string row;
    std::getline(rows, row);
    if (row.find("  Cycles") == std::string::npos) return marks;
    while (std::getline(rows, row))
      if (row.size() > 48) marks.push_back(row.substr(48));
    return marks;
  };
  const std::string complete = runScript(walkForward(""));
  ASSERT_EQ(status_, 0) << complete;
  const std::string full = report();
  ASSERT_FALSE(cycleMarks(full).empty()) << full;
  for (const std::string& marks : cycleMarks(full)) EXPECT_EQ(marks.size(), 4u) << full;
  int testCycles = 0, testBars = 0, trainCycles = 0, trainBars = 0;
  ASSERT_EQ(numbers(after(full, "\nWFO test cycles     "), "%d x %d", &testCycles, &testBars), 2) << full;
  ASSERT_EQ(numbers(after(full, "\nTraining cycles     "), "%d x %d", &trainCycles, &trainBars), 2) << full;
  ASSERT_EQ(testCycles, 4) << full;
  ASSERT_EQ(trainCycles, 5) << full;
  const int fullTest = periodBars(after(full, "\nTest period         "));
  const int fullSimulation = periodBars(after(full, "\nSimulation period   "));
  ASSERT_GT(fullTest, 0) << full;

  for (const int barsIn : {0, 40}) {
    SCOPED_TRACE(barsIn);
    const std::string shown =
        runScript(walkForward("if(CurrentBar == cycle2 + " + std::to_string(barsIn) + ") { int* p = 0; *p = 1; }"));
    EXPECT_EQ(status_, 1) << shown;
    EXPECT_NE(shown.find("\nError 111: Crash in function: run()"), std::string::npos) << shown;
    const std::string text = report();
    const int ran = periodBars(after(text, "\nTest period         "));
    EXPECT_EQ(ran, testBars + barsIn) << text;
    EXPECT_EQ(periodBars(after(text, "\nSimulation period   ")), fullSimulation - (fullTest - ran)) << text;
    int cycles = 0, bars = 0;
    ASSERT_EQ(numbers(after(text, "\nWFO test cycles     "), "%d x %d", &cycles, &bars), 2) << text;
    EXPECT_EQ(cycles, barsIn == 0 ? 1 : 2) << text;
    EXPECT_EQ(bars, testBars) << text;
    ASSERT_EQ(numbers(after(text, "\nTraining cycles     "), "%d x %d", &cycles, &bars), 2) << text;
    EXPECT_EQ(cycles, barsIn == 0 ? 2 : 3) << text;
    EXPECT_EQ(bars, trainBars) << text;
    // No mark for a cycle that never ran.
    ASSERT_FALSE(cycleMarks(text).empty()) << text;
    for (const std::string& marks : cycleMarks(text)) EXPECT_EQ(marks.size(), barsIn == 0 ? 1u : 2u) << text;
  }
}

}  // namespace
