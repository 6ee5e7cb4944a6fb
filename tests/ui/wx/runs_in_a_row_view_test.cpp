// The window as a trader uses it, under Xvfb, with the program's own engine
// hooks over synthetic history: scripts run one after the other with the
// buttons pressed through the X server. What each run leaves behind is
// checked on the window's controls: the chart window of an earlier run after
// a run without plots (its controls off, the main window staying), the
// bar period of the slider that a script runs with, the Result button's label
// during a run and after it, the result line and progress bar at the start of
// the next run. Screenshots go to Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/chart_window_state.h"
#include "engine/state/global_state.h"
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

constexpr unsigned kRed = 0xFF1414, kGreen = 0x00F000;  // the progress bar's loss and win
constexpr int kWheelUp = 0x9F, kWheelDown = 0x9E;  // wheel steps of the key sender's codes

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

// A script that holds waits at bar kHoldBar while the hold file is there
// (tavro_test::kHoldFunction). runTest makes the file for a run with an
// action and removes it after the run; an action that lets the run go on
// removes it itself (release).
constexpr int kHoldBar = 1000;
const char* kHoldFile = "Data/hold.txt";
const std::string kHold = "  if(CurrentBar == " + std::to_string(kHoldBar) + ") hold(\"" + kHoldFile + "\");\n";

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

// Labels the Result button at its first bar; runs on one-minute bars and
// holds.
const std::string kLabelScript = tavro_test::kHoldFunction +
    "function run()\n"
    "{\n"
    "  BarPeriod = 1;\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n"
    "  if(is(RUN_FIRST_BAR)) panelSet(-1, 0, \"Pause\", 0, 0, 0);\n" +
    kHold + "}\n";

// Labels the Result button in its main, which then waits until Stop is
// pressed: no bars, no result of its own.
const char* kLabelWaitScript =
    "function main()\n"
    "{\n"
    "  NumYears = -1;\n"
    "  panelSet(-1, 0, \"Halt\", 0, 0, 0);\n"
    "  while(wait(10));\n"
    "}\n";

// One-minute bars without a label, and without trades; holds.
const std::string kMinutesScript = tavro_test::kHoldFunction +
    "function run()\n"
    "{\n"
    "  BarPeriod = 1;\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n" +
    kHold + "}\n";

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
    std::ofstream(app_ / "Strategy" / "LabelWait.c") << kLabelWaitScript;
    std::ofstream(app_ / "Strategy" / "Minutes.c") << kMinutesScript;
    folder_.startProgram();
    platform::loadSyntheticInput();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  }
  static void TearDownTestSuite() { folder_.remove(); }

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    StartupHooks hooks = engineStartupHooks();
    hooks.enterProgramFolder = [] { return app_.string(); };
    hooks.startProgram = [](const std::vector<std::string>&, bool) { return true; };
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
  // called once by a timer while the run goes on (once `ready` holds; holding
  // tells when the script holds).
  void runTest(const std::function<void()>& duringRun = {}, const std::function<bool()>& ready = {}) {
    if (duringRun) std::ofstream(app_ / kHoldFile) << "hold";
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
    const bool ended = pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); });
    release();
    ASSERT_TRUE(ended);
    timer.Stop();
    settle();
    if (duringRun) {
      EXPECT_TRUE(seen) << "the timer saw the run";
    }
  }
  static bool holding() { return engine::g->CurrentBar == kHoldBar; }
  void release() { fs::remove(app_ / kHoldFile); }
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
  // How often the line was printed from line number `from` on.
  int printedSince(size_t from, const std::string& line) const {
    const std::vector<std::string> all = lines();
    return from < all.size() ? int(std::count(all.begin() + from, all.end(), line)) : 0;
  }
  std::string resultButtonLabel() { return str(control(kResultButton)->GetLabel()); }
  void screenshot(wxWindow* w, const std::string& name) {
    const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
    fs::create_directories(log);
    const wxRect r = w->GetScreenRect();
    EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / name).string()));
  }
  // The colour (0xRRGGBB) that the progress bar shows at a share of its width,
  // read from the screen.
  unsigned barColourAt(double share) {
    wxWindow* bar = control(kProgressBar);
    const wxRect r = bar->GetScreenRect();
    const std::string file = (fs::path(TAVRO_TEST_BIN_DIR) / "Log" / "progress_probe.png").string();
    fs::create_directories(fs::path(file).parent_path());
    if (!platform::captureScreenRect(r.x, r.y, r.width, r.height, file)) return 0xFFFFFFFF;
    wxImage image;
    if (!image.LoadFile(file, wxBITMAP_TYPE_PNG)) return 0xFFFFFFFF;
    const int x = std::min(int(r.width * share), image.GetWidth() - 1), y = image.GetHeight() / 2;
    return unsigned(image.GetRed(x, y)) << 16 | unsigned(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
  }
  // Turns the mouse wheel over the chart window's plot, three quarters to the
  // right (the main window may lie over its left part).
  void wheelOverChart(wxFrame* chart, bool forward) {
    const wxPoint panel = wxWindow::FindWindowByName("chart", chart)->GetScreenPosition();
    const analysis::charts::ViewPortManager& v = chartWindowState()->viewport();
    wxUIActionSimulator sim;
    sim.MouseMove(panel.x + v.getPlotAreaLeft() + v.getPlotAreaWidth() * 3 / 4,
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

// Trend opens its chart; a script without plots runs and is stopped; the old
// chart stays as it was, says that it is of an earlier run, and its controls
// are off (the wheel, the scroll bar, the date field, the buttons but
// "Export"), until the next chart; the main window stays on the screen.
TEST_F(RunsInARowViewTest, ChartOfAnEarlierRunOutlivesARunWithoutPlots) {
  chooseScript("Trend");
  runTest();
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart) << "Trend showed its chart";
  ASSERT_TRUE(pumpUntil([chart] { return chart->IsShownOnScreen() && chartWindowPictureSize().width > 0; }));
  // It belongs to the main window but does not float over it, and covers
  // none of it.
  EXPECT_EQ(chart->GetParent(), currentDialog());
  EXPECT_FALSE(chart->HasFlag(wxFRAME_FLOAT_ON_PARENT));
  EXPECT_FALSE(chart->GetScreenRect().Intersects(currentDialog()->GetScreenRect()))
      << "chart at " << chart->GetScreenRect().x << "," << chart->GetScreenRect().y << ", main at "
      << currentDialog()->GetScreenRect().x << " to " << currentDialog()->GetScreenRect().GetRight();
  screenshot(wxGetTopLevelParent(chart), "runs_chart_opened.png");
  // Zoomed to a few weeks of its 4-hour bars with the keys, it redraws them
  // (the picture for the eye: day labels on the time axis).
  wheelOverChart(chart, false);  // the pointer over the plot; the view is whole already
  chart->Raise();
  settle();
  wxUIActionSimulator().MouseClick();
  settle();
  for (int i = 0; i < 2; ++i) {
    wxUIActionSimulator().Char('+');
    settle();
  }
  const int shownBars = chartWindowState()->lastVisibleBar() - chartWindowState()->firstVisibleBar();
  EXPECT_LT(shownBars, 150) << "a few weeks";
  EXPECT_GT(shownBars, 60);
  screenshot(chart, "runs_chart_few_weeks.png");
  wxUIActionSimulator().Char('0');  // nothing
  for (int i = 0; i < 2; ++i) {
    wxUIActionSimulator().Char('-');
    settle();
  }
  const int bars = chartWindowState()->bars();
  // The chart as it is before the next run, to compare with what the window
  // keeps after it.
  const std::string before = std::string(TAVRO_TEST_BIN_DIR) + "/Log/runs_chart_before_next_run.png";
  const std::string after = std::string(TAVRO_TEST_BIN_DIR) + "/Log/runs_chart_kept_after_next_run.png";
  ASSERT_TRUE(exportChartWindowImage(before));

  chooseScript("Waiting");
  runTest([&] { click(control(kTestButton)); },  // reads "Stop"
          [&] { return str(control(kTestButton)->GetLabel()) == "Stop"; });
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);

  ASSERT_EQ(chartWindow(), chart);
  const double width = chartWindowState()->viewport().getViewPortWidth();
  const double left = chartWindowState()->viewport().getViewPortLeft();
  wheelOverChart(chart, true);
  EXPECT_TRUE(currentDialog()->IsShown()) << "the main window stays";
  ASSERT_EQ(chartWindow(), chart) << "the chart window stays";
  wheelOverChart(chart, true);
  ASSERT_EQ(chartWindow(), chart) << "the chart window stays";
  EXPECT_TRUE(chart->IsShown());
  EXPECT_EQ(chartWindowState()->viewport().getViewPortWidth(), width) << "the wheel does nothing";
  EXPECT_EQ(chartWindowState()->viewport().getViewPortLeft(), left);
  EXPECT_EQ(chartWindowState()->bars(), bars);
  for (const char* name : {"chartScroll", "chartDate"})
    EXPECT_FALSE(wxWindow::FindWindowByName(name, chart)->IsEnabled()) << name;
  for (const char* caption : {"Move", "Zoom +", "Zoom Out", "Equity", "Trades", "Candles", "Step", "Skip", "Replay"})
    EXPECT_FALSE(wxWindow::FindWindowByLabel(caption, chart)->IsEnabled()) << caption;
  EXPECT_TRUE(wxWindow::FindWindowByLabel("Export", chart)->IsEnabled());
  {
    // The note over the picture says whose chart it is.
    const wxRect r = wxWindow::FindWindowByName("chart", chart)->GetScreenRect();
    const std::string file = std::string(TAVRO_TEST_BIN_DIR) + "/Log/runs_chart_earlier_run_note.png";
    ASSERT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, file));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(file, wxBITMAP_TYPE_PNG));
    int note = 0;
    for (int y = 0; y < 60 && y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        note += image.GetRed(x, y) == 0xFF && image.GetGreen(x, y) == 0xF8 && image.GetBlue(x, y) == 0xD0;
    EXPECT_GT(note, 1000) << "the note at the top of the chart";
  }
  EXPECT_GT(chartWindowPictureSize().width, 0) << "it keeps its picture";
  ASSERT_TRUE(exportChartWindowImage(after));
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(after), bytes(before)) << "the chart of the last run, not one of the run without plots";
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
// the close path, which stops the run; the run's last line says that it
// stopped and where, as a Stop's does (what it printed before is the result
// of a run that did not finish).
TEST_F(RunsInARowViewTest, HidingTheMainWindowStopsTheRun) {
  chooseScript("Minutes");
  runTest([&] { currentDialog()->Hide(); }, holding);
  EXPECT_TRUE(model_->closeRequested()) << "the close path ran";
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_FALSE(model_->sessionRunning());
  const std::string last = view_->messageLine(view_->messageLineCount() - 1);
  EXPECT_EQ(last.rfind("Test stopped at bar ", 0), 0u) << last;
}

// The period slider gives its bar period to a script that sets none, in
// every run; a script that sets its own runs with that, and the slider shows
// it afterwards, as the next script then runs with it.
TEST_F(RunsInARowViewTest, BarPeriodOfTheSliderOrOfTheScript) {
  auto* period = control<wxSlider>(kPeriodSlider);
  auto* field = control<wxTextCtrl>(kPeriodEdit);
  chooseScript("Period");
  // The slider to 480 minutes with the keyboard: End (1440), then two steps down.
  click(period);
  settle();
  for (int code : {WXK_END, WXK_LEFT, WXK_LEFT}) {
    wxUIActionSimulator().Char(code);
    settle();
  }
  ASSERT_EQ(str(field->GetValue()), "480");

  for (int run = 0; run < 2; ++run) {
    const size_t before = lines().size();
    runTest();
    EXPECT_EQ(printedSince(before, "Period 480"), 1) << "run " << run;
    EXPECT_EQ(str(field->GetValue()), "480") << "run " << run;
    EXPECT_EQ(period->GetValue(), periodIndex(480));
  }

  chooseScript("OwnPeriod");
  runTest();
  EXPECT_TRUE(printed("Period 240"));
  EXPECT_EQ(str(field->GetValue()), "240") << "the slider shows the script's period";
  EXPECT_EQ(period->GetValue(), periodIndex(240));
  screenshot(currentDialog(), "runs_period_of_the_script.png");

  chooseScript("Period");
  const size_t before = lines().size();
  runTest();
  EXPECT_EQ(printedSince(before, "Period 240"), 1) << "as the slider shows";
}

// The Result button shows the label a running script gives it at once, and
// "Result" again after the run and during the next script's run; the result
// line and the progress bar of one run are gone when the next one starts.
TEST_F(RunsInARowViewTest, ResultLabelLineAndBarBelongToTheRunningScript) {
  auto* resultLine = control<wxTextCtrl>(kResultLine);
  chooseScript("Trend");
  runTest();
  currentDialog()->Raise();  // over the chart window
  settle();
  const std::string trendResult = str(resultLine->GetValue());
  ASSERT_NE(trendResult.find("Annual"), std::string::npos) << "Trend's result: " << trendResult;
  ASSERT_TRUE(barColourAt(0.95) == kRed || barColourAt(0.95) == kGreen) << std::hex << barColourAt(0.95);

  // A script that labels the button in its main and waits: the label shows
  // while it waits, the line and the bar hold nothing of Trend's; Stop.
  chooseScript("LabelWait");
  std::string label, line;
  unsigned right = 0;
  runTest([&] {
    label = resultButtonLabel();
    line = str(resultLine->GetValue());
    right = barColourAt(0.95);
    screenshot(currentDialog(), "runs_result_label_during_run.png");
    click(control(kTestButton));  // Stop
  }, [&, ticks = 0, waited = 0]() mutable {
    // Some ticks after the label came, so that the bar's repaint has reached
    // the screen; a label that doesn't come in 4 s is looked at then.
    if (str(control(kTestButton)->GetLabel()) == "Stop" && resultButtonLabel() != "Result") ++ticks;
    return ticks > 10 || ++waited > 200;
  });
  EXPECT_EQ(label, "Halt") << "the script's label, no control touched";
  EXPECT_EQ(line, "") << "no result of Trend";
  EXPECT_NE(right, kRed) << "no bar of Trend";
  EXPECT_NE(right, kGreen) << "no bar of Trend";
  EXPECT_EQ(resultButtonLabel(), "Result") << "after the run";

  chooseScript("Label");
  runTest([&] {
    label = resultButtonLabel();
    release();
  }, holding);
  EXPECT_EQ(label, "Pause");

  chooseScript("Minutes");
  runTest([&] {
    label = resultButtonLabel();
    release();
  }, holding);
  EXPECT_EQ(label, "Result") << "no label of the earlier script";
}

// A message line wider than the list is wrapped into rows that fit the
// list's width; the message line itself stays as it was printed, and a wider
// window wraps it anew.
TEST_F(RunsInARowViewTest, LongMessageLinesAreWrapped) {
  const std::string warning =
      "Warning: History/Accounts.csv can be read by other users of this computer - it may hold passwords "
      "in the clear; make it readable by you alone (chmod 600 History/Accounts.csv)";
  auto* list = control<wxListBox>(kMessageList);
  ASSERT_TRUE(list);
  auto rowsOf = [&](unsigned from) {
    std::string joined;
    for (unsigned i = from; i < list->GetCount(); ++i) {
      const wxString row = list->GetString(i);
      EXPECT_LE(list->GetTextExtent(row).x, list->GetClientSize().x) << str(row);
      wxString trimmed = row;
      joined += (joined.empty() ? "" : " ") + str(trimmed.Trim(false));
    }
    return joined;
  };
  const int lines = view_->messageLineCount();
  const unsigned first = list->GetCount();
  model_->print("\n" + warning);
  model_->print(" ok");  // a line that goes on is wrapped anew
  settle();
  EXPECT_EQ(view_->messageLineCount(), lines + 1);
  EXPECT_EQ(view_->messageLine(lines), warning + " ok");
  EXPECT_GT(list->GetCount(), first + 1) << "wrapped";
  EXPECT_EQ(rowsOf(first), warning + " ok");
  screenshot(currentDialog(), "runs_long_message_line.png");

  const unsigned narrowRows = list->GetCount() - first;
  currentDialog()->SetSize(currentDialog()->GetMaxSize().x, currentDialog()->GetSize().y);
  settle();
  EXPECT_LT(list->GetCount() - first, narrowRows) << "fewer rows in a wider window";
  EXPECT_EQ(rowsOf(first), warning + " ok");
  model_->print("\nnext");
  settle();
  EXPECT_EQ(str(list->GetString(list->GetCount() - 1)), "next");
}

}  // namespace
