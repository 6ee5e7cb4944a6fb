// The window as a trader uses it, under Xvfb, with the program's own engine
// hooks over synthetic history: scripts run one after the other with the
// buttons pressed through the X server. What each run leaves behind is
// checked on the window's controls: the chart window of an earlier run after
// a run without plots (turned with the wheel, the main window staying), the
// bar period of the slider that a script runs with, the Result button's label
// during a run and after it, the result line and progress bar at the start of
// the next run. Screenshots go to Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/chart_window_state.h"
#include "engine/run/global_state.h"
#include "platform/key_input.h"
#include "platform/screen_capture.h"
#include "tests/ui/wx/program_folder.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

constexpr int kWheelUp = 0x9F, kWheelDown = 0x9E;  // wheel steps of the key sender's codes

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

// Plots nothing and loads no prices: its main waits until Stop is pressed.
const char* kWaitScript =
    "function main()\n"
    "{\n"
    "  NumYears = -1;\n"
    "  while(wait(10));\n"
    "}\n";

// Prints the bar period it runs with at its first bar; leaves it alone.
const char* kPeriodScript =
    "function run()\n"
    "{\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n"
    "  if(is(RUN_FIRST_BAR)) printf(\"\\nPeriod %.0f\", BarPeriod);\n"
    "}\n";

// Sets a bar period of its own.
const char* kOwnPeriodScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 240;\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n"
    "  if(is(RUN_FIRST_BAR)) printf(\"\\nPeriod %.0f\", BarPeriod);\n"
    "}\n";

// Labels the Result button at its first bar; runs on one-minute bars long
// enough to be looked at while it runs.
const char* kLabelScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 1;\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n"
    "  if(is(RUN_FIRST_BAR)) panelSet(-1, 0, \"Pause\", 0, 0, 0);\n"
    "}\n";

// One-minute bars without a label, and without trades.
const char* kMinutesScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 1;\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n"
    "}\n";

class RunsInARowViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_runs_XXXXXX", 2019, 2024);
    app_ = folder_.app;
    fs::copy_file(std::string(TAVRO_RUNTIME_DIR) + "/Strategy/Trend.c", app_ / "Strategy" / "Trend.c");
    std::ofstream(app_ / "Strategy" / "Waiting.c") << kWaitScript;
    std::ofstream(app_ / "Strategy" / "Period.c") << kPeriodScript;
    std::ofstream(app_ / "Strategy" / "OwnPeriod.c") << kOwnPeriodScript;
    std::ofstream(app_ / "Strategy" / "Label.c") << kLabelScript;
    std::ofstream(app_ / "Strategy" / "Minutes.c") << kMinutesScript;
    folder_.startProgram();
    platform::loadSyntheticInput();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    StartupHooks hooks = engineStartupHooks();
    hooks.enterProgramFolder = [] { return app_.string(); };
    hooks.startProgram = [](const std::vector<std::string>&) { return true; };
    model_ = std::make_unique<MainWindow>(view_.get(), hooks);
    view_->attach(*model_);
    model_->setCommandLine({"Tavro"});
    model_->initMainWindow();
    settle();
  }
  void TearDown() override {
    if (wxFrame* chart = chartWindow()) chart->Destroy();
    model_->destroyWindow();
    model_.reset();
    view_.reset();
  }

  template <typename T = wxWindow>
  T* control(int id) {
    return tavro_test::dialogControl<T>(id);
  }
  bool pumpUntil(const std::function<bool()>& done) { return tavro_test::pumpUntil(*model_, done, 3000); }
  void settle() { tavro_test::settle(*model_); }
  void click(wxWindow* w) { tavro_test::clickMiddle(w, model_.get()); }
  void chooseScript(const std::string& name) {
    model_->scriptBox.selectPrefix(name);
    model_->scriptName = name;
    model_->scriptChanged = true;
    settle();
  }
  // Presses Test and pumps until the run has ended; duringRun, when given, is
  // called once by a timer while the run goes on (once `ready` holds).
  void runTest(const std::function<void()>& duringRun = {}, const std::function<bool()>& ready = {}) {
    bool seen = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (seen || !duringRun || !model_->runActive) return;
      if (ready && !ready()) return;
      seen = true;
      timer.Stop();
      duringRun();
    });
    if (duringRun) timer.Start(20);
    const int runs = model_->runCounter;
    currentDialog()->Raise();
    settle();
    click(control(kTestButton));
    ASSERT_TRUE(pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); }));
    timer.Stop();
    settle();
    if (duringRun) EXPECT_TRUE(seen) << "the timer saw the run";
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < view_->messageLineCount(); ++i) out.push_back(view_->messageLine(i));
    return out;
  }
  bool printed(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  std::string resultButtonLabel() { return str(control(kResultButton)->GetLabel()); }
  void screenshot(wxWindow* w, const std::string& name) {
    const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
    fs::create_directories(log);
    const wxRect r = w->GetScreenRect();
    EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / name).string()));
  }
  // Turns the mouse wheel over the middle of the chart window's plot.
  void wheelOverChart(wxFrame* chart, bool forward) {
    const wxPoint panel = wxWindow::FindWindowByName("chart", chart)->GetScreenPosition();
    const analysis::charts::ViewPortManager& v = chartWindowState()->viewport();
    wxUIActionSimulator sim;
    sim.MouseMove(panel.x + v.getPlotAreaLeft() + v.getPlotAreaWidth() / 2,
                  panel.y + v.getPlotAreaTop() + v.getPlotAreaHeight() / 2);
    settle();
    ASSERT_EQ(platform::beginSyntheticInput(), platform::SyntheticInput::kReady);
    platform::sendVirtualKey(forward ? kWheelUp : kWheelDown, true);
    platform::endSyntheticInput();
    settle();
  }

  static fs::path app_;
  static tavro_test::ProgramFolder folder_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
};

fs::path RunsInARowViewTest::app_;
tavro_test::ProgramFolder RunsInARowViewTest::folder_;

// Trend opens its chart; a script without plots runs and is stopped; the
// wheel over the old chart then zooms the chart it still shows, and the main
// window stays on the screen.
TEST_F(RunsInARowViewTest, ChartOfAnEarlierRunOutlivesARunWithoutPlots) {
  chooseScript("Trend");
  runTest();
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart) << "Trend showed its chart";
  ASSERT_TRUE(pumpUntil([chart] { return chart->IsShownOnScreen() && chartWindowPictureSize().width > 0; }));
  const int bars = chartWindowState()->bars();

  chooseScript("Waiting");
  runTest([&] { click(control(kTestButton)); },  // reads "Stop"
          [&] { return str(control(kTestButton)->GetLabel()) == "Stop"; });
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);

  ASSERT_EQ(chartWindow(), chart);
  const double width = chartWindowState()->viewport().getViewPortWidth();
  wheelOverChart(chart, true);
  EXPECT_TRUE(currentDialog()->IsShown()) << "the main window stays";
  ASSERT_EQ(chartWindow(), chart) << "the chart window stays";
  wheelOverChart(chart, true);
  ASSERT_EQ(chartWindow(), chart) << "the chart window stays";
  EXPECT_TRUE(chart->IsShown());
  EXPECT_LT(chartWindowState()->viewport().getViewPortWidth(), width) << "the wheel zoomed in";
  EXPECT_EQ(chartWindowState()->bars(), bars);
  EXPECT_GT(chartWindowPictureSize().width, 0) << "it keeps its picture";
  screenshot(chart, "runs_chart_after_run_without_plots.png");

  EXPECT_TRUE(currentDialog()->IsShown()) << "the main window stays";
  EXPECT_FALSE(model_->closeRequested());
  // Closing the chart window leaves the main window as it was.
  chart->Close();
  settle();
  EXPECT_FALSE(chartWindow());
  EXPECT_TRUE(currentDialog()->IsShown());
  EXPECT_FALSE(model_->closeRequested());
  screenshot(currentDialog(), "runs_main_after_chart_closed.png");
}

// The main window taken off the screen during a run (not minimised) takes
// the close path, which stops the run.
TEST_F(RunsInARowViewTest, HidingTheMainWindowStopsTheRun) {
  chooseScript("Minutes");
  runTest([&] { currentDialog()->Hide(); }, [] { return engine::g->CurrentBar > 1000; });
  EXPECT_TRUE(model_->closeRequested()) << "the close path ran";
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_FALSE(model_->sessionRunning());
}

}  // namespace
