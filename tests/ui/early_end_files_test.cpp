// What a Test that ends early leaves in Log/ and Data/, and Stop during the
// Monte Carlo step. Each run goes through the program's own start-up
// objects and engine hooks in this process, with a window layer that acts at
// its pumps, over synthetic hourly EUR/USD bars of 2024.
// - After a complete Test that writes every result file it can (report,
//   chart image, status page, plot export, trade list, daily profit curve),
//   a Test of the same script that ends early in each way (Stop, a crash, an
//   error) leaves only files that it wrote itself: every file of the earlier
//   run that it did not write again is gone.
// - Stop pressed while the Monte Carlo step runs (its first pump inside the
//   step) ends the step there: no median and no confidence table of a
//   cut analysis, the run ends as stopped, and the Test button pressed again
//   at that pump starts no run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "engine/state/global_state.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/wx/program_folder.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStopBar = 405;

// The window stand-in: calls `act` at every pump (with the message lines so far).
class ActingLayer : public ui_test::RecordingLayer {
 public:
  bool pumpMessages() override {
    ++pumps;
    if (act) act(*this);
    return open;
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::function<void(ActingLayer&)> act;
};

class EarlyEndFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_early_end_XXXXXX", 2024, 2024);
    fs::copy(std::string(TAVRO_APP_DIR) + "/Source", folder_.app / "Source", fs::copy_options::recursive);  // page templates
    folder_.startProgram();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  // Runs "-run <name>" with the script's source; the layer acts at its pumps.
  std::string run(const std::string& name, const std::string& source,
                  const std::function<void(ActingLayer&, ui::MainWindow&)>& act = nullptr) {
    std::ofstream(folder_.app / "Strategy" / (name + ".c")) << source;
    ActingLayer layer;
    ui::StartupHooks hooks = ui::engineStartupHooks();
    hooks.enterProgramFolder = [] { return folder_.app.string(); };
    ui::MainWindow window(&layer, hooks);
    if (act) layer.act = [&](ActingLayer& l) { act(l, window); };
    window.setCommandLine({"Tavro", "-run", name});
    window.initMainWindow();
    status_ = window.exitStatus();
    runs_ = window.runCounter;
    window.destroyWindow();
    return layer.text();
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static tavro_test::ProgramFolder folder_;
  int status_ = -1;
  int runs_ = 0;
};

tavro_test::ProgramFolder EarlyEndFilesTest::folder_;

// Hourly bars of the first quarter of 2024 with a trade every ten bars; every
// result file on (trade list, plot export, daily curve; the chart at the
// end). `atStop` is what the script does at the stop bar.
std::string filesScript(const std::string& atStop) {
  return "function run()\n{\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
         "  set(MODE_LOGS | MODE_SHOW_CHART);\n"
         "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
         "  if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
         "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
         "  if(CurrentBar == " + std::to_string(kStopBar) + ") {\n    " + atStop + "\n  }\n}\n";
}

// The files of Log/ and Data/, by path relative to the program folder; not
// the style sheet of the pages (a copy of Source/tavro.css, the same for
// every run).
std::map<std::string, fs::file_time_type> resultFiles(const fs::path& app) {
  std::map<std::string, fs::file_time_type> files;
  for (const char* folder : {"Log", "Data"})
    for (const auto& entry : fs::directory_iterator(app / folder))
      if (entry.is_regular_file() && entry.path().filename() != "tavro.css")
        files[fs::relative(entry.path(), app).string()] = entry.last_write_time();
  return files;
}

std::string listed(const std::map<std::string, fs::file_time_type>& files) {
  std::string text = "files:";
  for (const auto& [name, time] : files) text += " " + name;
  return text;
}

TEST_F(EarlyEndFilesTest, ATestEndedEarlyLeavesNoFileOfTheRunBefore) {
  const struct {
    const char* how;
    const char* atStop;  // what the script does at the stop bar
    bool pressStop;      // the window presses Stop while the script waits
  } cases[] = {
      {"Stop pressed", "while(wait(10));", true},
      {"crash", "int* p = 0; *p = 1;", false},
      {"error", "NumWFOCycles = 1;", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The complete run writes its files ...
    const std::string complete = run("Files", filesScript(""));
    ASSERT_EQ(status_, 0) << complete;
    const std::map<std::string, fs::file_time_type> before = resultFiles(folder_.app);
    for (const char* name : {"Log/Files_EURUSD.txt", "Log/Files_EURUSD.htm", "Log/Files_EURUSD_pnl.csv",
                             "Log/Files_EURUSD_plot.csv", "Data/Files_EURUSD_pnl.dbl", "Log/testtrades.csv"})
      ASSERT_TRUE(before.count(name)) << name << " after the complete run\n" << complete << listed(before);
    // ... which are then dated a year back, so that each file the stopped
    // run writes is told by its date.
    const auto yearBack = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const auto& [name, time] : before) fs::last_write_time(folder_.app / name, yearBack);

    const std::string stopped = run("Files", filesScript(c.atStop), [&](ActingLayer&, ui::MainWindow& w) {
      if (c.pressStop && engine::g->CurrentBar == kStopBar && (engine::g->DataFlags & engine::kDataInRun) &&
          w.runMode == engine::kRunModeTest)
        w.onTestButton();  // reads "Stop"
    });
    ASSERT_EQ(status_, 1) << stopped;
    ASSERT_NE(stopped.find(std::to_string(kStopBar)), std::string::npos) << stopped;
    for (const auto& [name, time] : resultFiles(folder_.app))
      EXPECT_NE(time, yearBack) << name << " is a file of the run before, beside those of the stopped run\n"
                                << stopped;
    // What is there describes the stopped run: its report ends at the stop.
    EXPECT_NE(read(folder_.app / "Log" / "Files_EURUSD.txt").find("\nStopped at bar      " + std::to_string(kStopBar)),
              std::string::npos);
  }
}

// A complete Test whose Monte Carlo step takes many runs (its trades look
// ahead, so that it surely wins and the step runs); the window
// presses Stop at the first pump inside the step, and Test again.
TEST_F(EarlyEndFilesTest, StopDuringTheMonteCarloStepEndsItAndStartsNoRun) {
  const std::string script =
      "function run()\n{\n"
      "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
      "  MonteCarloRuns = 20000;\n  set(MODE_PEEK);\n"
      "  if(CurrentBar % 10 == 3) { if(priceClose(-5) > priceClose(0)) enterLong(0); else enterShort(0); }\n"
      "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
      "}\n";
  int pressed = 0;
  const std::string shown = run("Carlo", script, [&](ActingLayer& l, ui::MainWindow& w) {
    if (pressed || l.lines.empty() || l.lines.back() != "Monte Carlo Analysis...") return;
    pressed = 1;
    w.onTestButton();  // Stop
    w.onTestButton();  // and Test, while the run has not ended
  });
  ASSERT_EQ(pressed, 1) << "the step pumps the window's messages\n" << shown;
  EXPECT_EQ(status_, 1) << shown;
  EXPECT_EQ(runs_, 1) << "the Test pressed during the run started no run\n" << shown;
  EXPECT_NE(shown.find("\nMonte Carlo Analysis... stopped\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Median AR"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.rfind("\nTest stopped")), "\nTest stopped\n") << "the run's last line\n" << shown;
  const std::string report = read(folder_.app / "Log" / "Carlo_EURUSD.txt");
  EXPECT_NE(report.find("\nConfidence level     left out: the Monte Carlo analysis was stopped"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("\nMontecarlo cycles"), std::string::npos) << report;
}

}  // namespace
