// The chart window and the progress bar as runs follow each other in the
// window, under Xvfb, with the program's own engine hooks over synthetic
// history. Test is pressed again the moment a Test has ended, at the test's
// first look after the run's end: the chart window then
// holds the chart of the run that ended, whole, whether the run before drew
// a chart of its own or none. A wider main window widens the progress bar.
// Screenshots go to Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/combo.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Daily bars of 2020 to 2024, their closes plotted and the chart shown. With
// Data/short.txt it ends at 2020-12-14; with Data/none.txt it ends at its
// first bar (no bars to plot); while Data/wait.txt is there it waits at its
// 20th bar.
const char* kRowsScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 1440;\n"
    "  StartDate = 2020;\n"
    "  EndDate = 2024;\n"
    "  LookBack = 0;\n"
    "  set(MODE_SHOW_CHART);\n"
    "  if(RunState & RUN_SETUP) return;\n"
    "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
    "  if(file_length(\"Data\\\\none.txt\")) quit(\"none\");\n"
    "  if(file_length(\"Data\\\\short.txt\") && ymd(wdate(0)) >= 20201214) quit(\"short\");\n"
    "  if(CurrentBar == 20) while(file_length(\"Data\\\\wait.txt\") && wait(10));\n"
    "}\n";

class ChartOfTheRunViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_chart_run_XXXXXX", 2019, 2024);
    app_ = folder_.app;
    fs::copy_file(std::string(TAVRO_RUNTIME_DIR) + "/Strategy/Trend.c", app_ / "Strategy" / "Trend.c");
    std::ofstream(app_ / "Strategy" / "Rows.c") << kRowsScript;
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
    // The run loop, and what the test does the moment a run has ended.
    hooks.runSession = [this, run = hooks.runSession](int mode) {
      const int status = run(mode);
      if (afterRun_) {
        auto act = std::move(afterRun_);
        afterRun_ = nullptr;
        act();
      }
      return status;
    };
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
  void chooseScript(const std::string& name) {
    model_->scriptBox.selectPrefix(name);
    model_->scriptName = name;
    model_->scriptChanged = true;
    settle();
  }
  // Presses the button under the pointer through the X server.
  static void pressTestThroughTheServer() {
    ASSERT_EQ(platform::beginSyntheticInput(), platform::SyntheticInput::kReady);
    platform::sendVirtualKey(1, true);
    platform::sendVirtualKey(1, false);
    platform::endSyntheticInput();
  }
  // Presses Test and pumps until `runs` runs have ended; duringRun, when
  // given, is called once by a timer while a run goes on, once `ready` holds.
  void pressTest(int runs = 1, const std::function<void()>& duringRun = {},
                 const std::function<bool()>& ready = {}) {
    bool seen = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (seen || !model_->runActive || (ready && !ready())) return;
      seen = true;
      timer.Stop();
      duringRun();
    });
    if (duringRun) timer.Start(20);
    const int before = model_->runCounter;
    currentDialog()->Raise();
    settle();
    tavro_test::clickMiddle(control(kTestButton), model_.get());
    ASSERT_TRUE(pumpUntil([&] {
      if (pressAgain_) {
        pressAgain_ = false;
        pressTestThroughTheServer();
      }
      return model_->runCounter >= before + runs && !model_->sessionRunning();
    }));
    timer.Stop();
    settle();
    if (duringRun) {
      EXPECT_TRUE(seen) << "the timer saw the run";
    }
  }
  // The chart window's date field.
  std::string dateField() {
    auto* field = dynamic_cast<wxComboCtrl*>(wxWindow::FindWindowByName("chartDate", chartWindow()));
    return field ? str(field->GetValue()) : std::string();
  }
  bool printed(const std::string& line) const {
    for (int i = 0; i < view_->messageLineCount(); ++i)
      if (view_->messageLine(i) == line) return true;
    return false;
  }
  fs::path logFile(const std::string& name) const {
    const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
    fs::create_directories(log);
    return log / name;
  }
  void screenshot(wxWindow* w, const std::string& name) {
    const wxRect r = w->GetScreenRect();
    EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, logFile(name).string()));
  }
  // The colour (0xRRGGBB) of the screen at a share of the control's width.
  unsigned colourAt(wxWindow* w, double share) {
    const wxRect r = w->GetScreenRect();
    const std::string file = logFile("chart_run_probe.png").string();
    if (!platform::captureScreenRect(r.x, r.y, r.width, r.height, file)) return 0xFFFFFFFF;
    wxImage image;
    if (!image.LoadFile(file, wxBITMAP_TYPE_PNG)) return 0xFFFFFFFF;
    const int x = std::min(int(r.width * share), image.GetWidth() - 1), y = image.GetHeight() / 2;
    return unsigned(image.GetRed(x, y)) << 16 | unsigned(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
  }

  static fs::path app_;
  static tavro_test::ProgramFolder folder_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
  std::function<void()> afterRun_;
  bool pressAgain_ = false;  // Test is pressed at the next look of the pump
};

fs::path ChartOfTheRunViewTest::app_;
tavro_test::ProgramFolder ChartOfTheRunViewTest::folder_;

// A Test whose chart ends early (or that drew none: "Error 047"), then a
// complete Test, and Test pressed again the moment that one has ended,
// before the window has seen any event since: the press comes first. While
// the third run goes on, the chart window holds the second run's chart,
// whole (its picture is the one that run's chart gives once more at the end
// of the third), and its date field shows the first bar in view of that
// chart (a refresh keeps as many bars in view as the first run's chart had).
TEST_F(ChartOfTheRunViewTest, TestPressedAgainAtTheEndKeepsThatRunsChart) {
  chooseScript("Rows");
  struct Case {
    const char* earlier;  // the flag file of the first run
    bool charted;         // whether the first run draws a chart
  };
  for (const Case& c : {Case{"short", true}, Case{"none", false}}) {
    SCOPED_TRACE(c.earlier);
    if (wxFrame* chart = chartWindow()) chart->Destroy();
    settle();
    const fs::path flag = app_ / "Data" / (std::string(c.earlier) + ".txt");
    std::ofstream(flag) << "1";
    pressTest();
    fs::remove(flag);
    if (c.charted) {
      ASSERT_TRUE(chartWindow());
      ASSERT_TRUE(pumpUntil([] { return chartWindowPictureSize().width > 0; }));
      ASSERT_TRUE(exportChartWindowImage(logFile(std::string("chart_run_first_") + c.earlier + ".png").string()));
    } else {
      EXPECT_TRUE(printed("Error 047: No bars to plot!"));
      ASSERT_FALSE(chartWindow());
    }

    // The second run: the moment it has ended (its clicks made while it was
    // busy are dropped then), Test is pressed through the X server (the
    // pointer is still over the button), at the pump's first look, before
    // anything else the window does; the third run waits at its 20th bar.
    const int runs = model_->runCounter;
    afterRun_ = [this] {
      std::ofstream(app_ / "Data" / "wait.txt") << "1";
      pressAgain_ = true;
    };
    const fs::path during = logFile(std::string("chart_run_during_") + c.earlier + ".png");
    fs::remove(during);
    std::string date;
    int pictureWidth = 0;
    pressTest(2, [&] {
      wxFrame* chart = chartWindow();
      ASSERT_TRUE(chart) << "the second run's chart";
      pictureWidth = chartWindowPictureSize().width;
      EXPECT_TRUE(exportChartWindowImage(during.string()));
      date = dateField();
      screenshot(chart, std::string("chart_run_during_third_") + c.earlier + ".png");
      fs::remove(app_ / "Data" / "wait.txt");
    }, [&] { return model_->runCounter == runs + 2 && engine::g->CurrentBar >= 20; });
    EXPECT_EQ(model_->runCounter, runs + 2) << "Test was pressed again at the second run's end";
    EXPECT_GT(pictureWidth, 0) << "a picture";
    ASSERT_TRUE(chartWindow());
    const fs::path after = logFile(std::string("chart_run_after_") + c.earlier + ".png");
    ASSERT_TRUE(pumpUntil([] { return chartWindowPictureSize().width > 0; }));
    ASSERT_TRUE(exportChartWindowImage(after.string()));
    EXPECT_TRUE(bytes(during) == bytes(after)) << "the chart of the second run, whole, while the third ran";
    if (c.charted) {
      EXPECT_FALSE(bytes(during) == bytes(logFile(std::string("chart_run_first_") + c.earlier + ".png")))
          << "not the first run's chart";
    }
    EXPECT_EQ(date, dateField()) << "the date of the first bar in view, as the second run's chart has it";
    if (c.charted) {
      EXPECT_GT(date, "2020-12-14") << "a date that only the second run's chart has";
    }
    screenshot(chartWindow(), std::string("chart_run_after_third_") + c.earlier + ".png");
  }
}

// The main window made wider: the progress bar spans it as the result line
// under it does, and the end of its fill is at the end of the wider bar.
TEST_F(ChartOfTheRunViewTest, ProgressBarWidensWithTheWindow) {
  chooseScript("Trend");
  pressTest();
  currentDialog()->Raise();
  settle();
  wxWindow* bar = control(kProgressBar);
  wxWindow* line = control(kResultLine);
  ASSERT_TRUE(bar && line);
  EXPECT_EQ(bar->GetRect().GetRight(), line->GetRect().GetRight());
  const int narrow = bar->GetSize().x;
  const unsigned end = colourAt(bar, 0.97);
  ASSERT_TRUE(end == kRed || end == kGreen) << std::hex << end;

  currentDialog()->SetSize(currentDialog()->GetMaxSize().x, currentDialog()->GetSize().y);
  settle();
  EXPECT_GT(bar->GetSize().x, narrow + 100) << "wider";
  EXPECT_EQ(bar->GetRect().GetRight(), line->GetRect().GetRight()) << "as wide as the result line";
  EXPECT_EQ(colourAt(bar, 0.97), end) << "filled to its end";
  screenshot(currentDialog(), "chart_run_wide_progress_bar.png");
}

}  // namespace
