// A Test that ends before its last bar, in every way it can: the user's
// Stop, the window closed, a crash in the script, a write outside a series
// and an error of the script. Each run goes through the program's own
// start-up objects and engine hooks in this process, with a window layer
// that presses Stop or closes the window while the script waits at its
// stop bar, over synthetic hourly EUR/USD bars of 2024. The report and the
// summary must be those of the bars that ran: the test period up to the
// stop bar and its bar count, the per-year figures and the time in market
// over that span (checked against closed forms of the bars that ran), the
// confidence table of a Monte Carlo analysis of those bars, and the stop
// line in both; every way of stopping gives the same report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
// history they win before the stop bar). At the stop bar the script
// prints where its test bars began, the bar and the seconds between the two
// bars' times, then does what the row asks.
std::string stopScript(const std::string& stop) {
  return "vars S;\n"
         "function poke(int i) { S[i] = 12345; }\n"
         "function run()\n{\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
         "  S = series(priceClose(0), 0);\n"
         "  if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
         "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
         "  if(CurrentBar == " + std::to_string(kStopBar) + ") {\n"
         "    printf(\"\\nran %i %i %.3f\", StartBar, CurrentBar, (wdateBar(CurrentBar) - wdateBar(StartBar)) * 86400);\n"
         "    " + stop + "\n  }\n}\n";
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

class StoppedTestResultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_stopped_XXXXXX", 2024, 2024);
    folder_.startProgram();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  // Runs "-run Stops" with the script doing `stop` at the stop bar and the
  // window acting as asked; returns what the message list showed.
  std::string runStopped(const std::string& stop, StoppingLayer::Act act) {
    std::ofstream(folder_.app / "Strategy" / "Stops.c") << stopScript(stop);
    fs::remove(folder_.app / "Log" / "Stops_EURUSD.txt");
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
  std::string report() const {
    std::ifstream in(folder_.app / "Log" / "Stops_EURUSD.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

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
  } cases[] = {
      {"Stop pressed", "while(wait(10));", Act::kPressStop, "\nTest stopped at bar 405 ("},
      {"window closed", "while(wait(10));", Act::kClose, "\nTest stopped at bar 405 ("},
      {"crash", "int* p = 0; *p = 1;", Act::kNothing, "\nError 111: Crash in function: run() at bar 405"},
      {"series write", "poke(LookBack + 2);", Act::kNothing, "\nError 111: Write outside a series: run() at bar 405"},
      {"error", "NumWFOCycles = 1;", Act::kNothing, "\nError 032: Constant parameter changed"},
  };
  std::string firstReport;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string shown = runStopped(c.stop, c.act);
    EXPECT_EQ(status_, 1) << shown;
    EXPECT_NE(shown.find(c.line), std::string::npos) << shown;

    int startBar = 0, bar = 0;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(after(shown, "\nran ").c_str(), "%d %d %lf", &startBar, &bar, &seconds), 3) << shown;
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
    EXPECT_LT(shown.find("\nMonte Carlo Analysis... Median AR "), shown.find("\nWin ")) << shown;

    // The report of the same bars.
    const std::string text = report();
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
    int tradeBars = 0;
    ASSERT_EQ(std::sscanf(after(text, "\nAvg trade bars      ").c_str(), "%d", &tradeBars), 1);
    expectNear(std::atof(after(text, "\nTime in market      ").c_str()), 100.0 * trades * tradeBars / bars, 0.0,
               "time in market");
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
  }
}

}  // namespace
