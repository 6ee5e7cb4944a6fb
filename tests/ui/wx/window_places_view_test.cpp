// The windows beside the main window, under Xvfb (1600 x 1000) with the
// openbox window manager, as a trader meets them on a first start: the main
// window centred, a Test pressed through the X server of a script that opens
// a control panel and shows its chart. The chart window covers neither the
// main window nor the panel, the panel stands at its own place beside the
// main window, and a click on the main window brings it in front of the
// chart window. A close request from the window manager (its close box, or
// Alt+F4) closes the panel as the script's own close does, the panel follows
// the main window's right edge, its title bar shows as much of its caption
// as it has room for, and a chart closed and shown again by Result comes
// back in its place with its equity pane. Screenshots of the whole screen go
// to Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/tglbtn.h>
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
#include "platform/screen_capture.h"
#include "scriptlib/system/control_panel.h"
#include "tests/ui/wx/program_folder.h"
#include "tests/ui/wx/window_manager_view.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/grid/panel_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;
using tavro_test::allowedActions;
using tavro_test::windowTitlesBottomToTop;

namespace {

// Opens a panel of two cells at its second bar and saves it under the
// default name; plots the closes and asks for its chart.
const char* const kPanelScript =
    "int Bars = 0;\n"
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230210;\n  LookBack = 0;\n"
    "  set(MODE_SHOW_CHART);\n"
    "  if(RunState & RUN_SETUP) return;\n"
    "  if(++Bars == 2) {\n"
    "    panel(2,2,0xC0C0C0,90);\n"
    "    panelSet(0,0,\"Mode\",0,8,1);\n"
    "    panelSet(0,1,\"Go\",0,12,4);\n"
    "    panelSave(\"\");\n"
    "  }\n"
    "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
    "}\n";

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

// The rectangle of a window on the screen.
struct Box {
  int x, y, width, height;
  bool meets(const Box& o) const { return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height; }
};
Box box(const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return {r.x, r.y, r.width, r.height};
}
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

class WindowPlacesViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_places_XXXXXX", 2023, 2023, {"AssetsFix.csv"});
    app_ = folder_.app;
    std::ofstream(app_ / "Strategy" / "Panel.c") << kPanelScript;
    std::ofstream(app_ / "Strategy" / "Trading.c") << kPanelScript;
    folder_.startProgram();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    installPanelWindow();
    StartupHooks hooks = engineStartupHooks();
    hooks.enterProgramFolder = [] { return app_.string(); };
    hooks.startProgram = [](const std::vector<std::string>&, bool) { return true; };
    model_ = std::make_unique<MainWindow>(view_.get(), hooks);
    view_->attach(*model_);
    model_->setCommandLine({"Tavro"});
    model_->initMainWindow();
    // A first start: no stored place, the main window in the middle.
    currentDialog()->Centre();
    settle();
    ASSERT_FALSE(windowTitlesBottomToTop().empty()) << "a window manager keeps the list of windows";
  }
  void TearDown() override {
    scriptlib::panel(0, 0, 0, 0);
    if (wxFrame* chart = chartWindow()) chart->Destroy();
    model_->destroyWindow();
    model_.reset();
    view_.reset();
  }

  bool pumpUntil(const std::function<bool()>& done) { return tavro_test::pumpUntil(*model_, done, 3000); }
  void settle() { tavro_test::settle(*model_); }
  void clickAt(int x, int y) {
    wxUIActionSimulator sim;
    sim.MouseMove(x, y);
    settle();
    sim.MouseClick();
    settle();
  }
  void chooseScript(const std::string& name) {
    model_->scriptBox.selectPrefix(name);
    model_->scriptName = name;
    model_->scriptChanged = true;
    settle();
  }
  void runTest() {
    const int runs = model_->runCounter;
    tavro_test::clickMiddle(tavro_test::dialogControl(kTestButton), model_.get());
    ASSERT_TRUE(pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); }));
    ASSERT_TRUE(pumpUntil([] { return chartWindow() && chartWindow()->IsShownOnScreen() && panelFrame(); }));
    // The panel is placed once the window manager has shown it: at the main
    // window's right edge (a busy machine shows it later than the chart).
    ASSERT_TRUE(pumpUntil([] {
      return panelFrame() && panelFrame()->IsShownOnScreen() &&
             std::abs(box(panelFrame()).x - box(currentDialog()).x - box(currentDialog()).width) <= 2;
    })) << "main " << box(currentDialog());
    settle();
  }
  void screenshot(const std::string& name) {
    const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
    fs::create_directories(log);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, (log / name).string()));
  }
  // Where the title lies in the window manager's stack (higher is more in front).
  static int stackPlace(const std::string& title) {
    const std::vector<std::string> titles = windowTitlesBottomToTop();
    const auto it = std::find(titles.begin(), titles.end(), title);
    return it == titles.end() ? -1 : int(it - titles.begin());
  }

  static fs::path app_;
  static tavro_test::ProgramFolder folder_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
};

fs::path WindowPlacesViewTest::app_;
tavro_test::ProgramFolder WindowPlacesViewTest::folder_;

// The first Test: the panel beside the main window, the chart clear of both,
// everything on the screen; the panel saved under the script's and the
// asset's name.
TEST_F(WindowPlacesViewTest, ChartAndPanelLeaveTheMainWindowFree) {
  chooseScript("Panel");
  screenshot("places_first_start.png");
  runTest();
  wxFrame* chart = chartWindow();
  wxFrame* panel = panelFrame();
  ASSERT_TRUE(chart && panel);
  const Box main = box(currentDialog()), charts = box(chart), panels = box(panel);
  const Box screen{0, 0, 1600, 1000};
  screenshot("places_after_test.png");
  EXPECT_FALSE(charts.meets(main)) << "chart " << charts << " main " << main;
  EXPECT_FALSE(charts.meets(panels)) << "chart " << charts << " panel " << panels;
  EXPECT_FALSE(panels.meets(main)) << "panel " << panels << " main " << main;
  for (const Box& b : {main, charts, panels}) {
    EXPECT_GE(b.x, screen.x) << b;
    EXPECT_GE(b.y, screen.y) << b;
    EXPECT_LE(b.x + b.width, screen.width) << b;
    EXPECT_LE(b.y + b.height, screen.height) << b;
  }
  // The panel's own place: at the main window's right edge, near its top.
  EXPECT_NEAR(panels.x, main.x + main.width, 2) << panels << " " << main;
  EXPECT_NEAR(panels.y, main.y + 4, 40) << panels << " " << main;
  // The result line and the message list are in view: nothing covers the
  // main window, so its Train, Trade and Result buttons can be clicked.
  EXPECT_TRUE(fs::exists(app_ / "Data" / "Panel_EURUSD.pan"));
}

// The main window comes in front of the chart window when clicked (the
// chart window does not float over it); the chart window left at the
// panel's place moves when the panel opens.
TEST_F(WindowPlacesViewTest, MainWindowComesForwardAndThePanelKeepsItsPlace) {
  chooseScript("Panel");
  runTest();
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart);
  const std::string chartTitle = str(chart->GetTitle()), mainTitle = str(currentDialog()->GetTitle());
  // The chart moved over the main window by the user, then the main window's
  // title bar clicked.
  const Box main = box(currentDialog());
  chart->Move(main.x + 60, main.y + 40);
  settle();
  clickAt(main.x + 30, main.y + 8);  // the main window's title bar
  ASSERT_TRUE(pumpUntil([&] { return stackPlace(mainTitle) > stackPlace(chartTitle); }))
      << "main " << stackPlace(mainTitle) << " chart " << stackPlace(chartTitle);
  screenshot("places_main_in_front.png");

  // A chart window left at the panel's place: the panel opens there, and the
  // chart moves out of its way.
  const Box panelBefore = box(panelFrame());
  chart->Move(panelBefore.x, panelBefore.y);
  settle();
  runTest();
  ASSERT_TRUE(panelFrame());
  const Box panels = box(panelFrame()), charts = box(chartWindow()), mainNow = box(currentDialog());
  EXPECT_FALSE(charts.meets(panels)) << "chart " << charts << " panel " << panels;
  EXPECT_FALSE(charts.meets(mainNow)) << "chart " << charts << " main " << mainNow;
  screenshot("places_second_test.png");
}

// The panel's frame asks for no close box; a window manager that draws one
// all the same (openbox does) closes the panel with it, as the script's
// panel(0, 0, 0, 0) does, and so does its close key: no close box that
// does nothing.
TEST_F(WindowPlacesViewTest, TheWindowManagersCloseClosesThePanel) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Alt+F4" : "close box");
    chooseScript("Panel");
    runTest();
    wxFrame* panel = panelFrame();
    ASSERT_TRUE(panel);
    const std::string title = str(panel->GetTitle());
    EXPECT_EQ(scriptlib::panelCaption(), "Panel Control Panel");
    const std::vector<std::string> actions = allowedActions(title);
    const bool closeBox = std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE") != actions.end();
    screenshot("places_panel_frame.png");

    const Box p = box(panel);
    clickAt(p.x + p.width / 2, p.y + 8);  // its title bar: the panel is active
    if (byKey) {
      // The key goes to the window the window manager holds active. On a busy
      // machine it may take the key before it has made the panel active
      // (while wx already says so): then the panel's title bar is clicked
      // and the key pressed again, a few times at most.
      const auto panelActive = [&] { return panelFrame() && panelFrame()->IsActive(); };
      for (int press = 0; press < 5 && panelFrame(); ++press) {
        if (press > 0) clickAt(p.x + p.width / 2, p.y + 8);
        if (!pumpUntil(panelActive)) continue;
        wxUIActionSimulator sim;
        sim.KeyDown(WXK_F4, wxMOD_ALT);
        sim.KeyUp(WXK_F4, wxMOD_ALT);
        tavro_test::pumpUntil(*model_, [&] { return !panelFrame(); }, 300);
      }
    } else {
      clickAt(p.x + p.width - 10, p.y + 10);  // where the window manager draws a close box
    }
    if (!closeBox && !byKey) {  // no close box to click
      settle();
      settle();
      continue;
    }
    EXPECT_TRUE(pumpUntil([&] { return !panelFrame(); })) << "the panel closes";
    settle();  // the screen catches up with the closed frame
    EXPECT_FALSE(engine::g->DataFlags & engine::kDataPanelOpen);
    EXPECT_EQ(scriptlib::panelSet(0, 0, "gone", 0, 0, 0), 0);
    EXPECT_TRUE(currentDialog()->IsShown()) << "the main window stays";
    screenshot(byKey ? "places_panel_after_close_key.png" : "places_panel_after_close_box.png");
  }
}

// The caption of a panel of two 90-pixel cells, "Trading Control Panel", is
// longer than its title bar has room for: the window manager would cut it in
// the middle ("Trad...anel"). The title bar shows the script's name instead,
// whole, or the caption's start; the panel's caption is the whole text still.
// A caption that fits is shown as it is.
TEST_F(WindowPlacesViewTest, ThePanelsTitleBarShowsWhatItHasRoomFor) {
  chooseScript("Trading");
  runTest();
  wxFrame* panel = panelFrame();
  ASSERT_TRUE(panel);
  EXPECT_EQ(scriptlib::panelCaption(), "Trading Control Panel");
  const std::string title = str(panel->GetTitle());
  EXPECT_EQ(title, "Trading") << "the script's name";
  const Box p = box(panel);
  {
    const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
    fs::create_directories(log);
    // The frame with its title bar (the window manager's frame lies around
    // the client area).
    EXPECT_TRUE(platform::captureScreenRect(p.x - 4, std::max(p.y - 40, 0), p.width + 8, p.height + 44,
                                            (log / "places_panel_caption.png").string()));
  }
  scriptlib::setPanelTitle("Mode");
  settle();
  EXPECT_EQ(str(panel->GetTitle()), "Mode") << "a caption that fits";
}

// The panel keeps its place beside the main window when that grows: its left
// edge at the main window's right edge, over none of it.
TEST_F(WindowPlacesViewTest, ThePanelFollowsTheMainWindowsRightEdge) {
  chooseScript("Panel");
  currentDialog()->Move(60, 40);
  settle();
  runTest();
  ASSERT_TRUE(panelFrame());
  currentDialog()->SetSize(700, 700);
  settle();
  ASSERT_TRUE(pumpUntil([] { return box(panelFrame()).x >= box(currentDialog()).x + 600; }));
  settle();
  const Box main = box(currentDialog()), panels = box(panelFrame());
  screenshot("places_panel_after_main_resized.png");
  EXPECT_FALSE(panels.meets(main)) << "panel " << panels << " main " << main;
  EXPECT_NEAR(panels.x, main.x + main.width, 2) << panels << " " << main;
  EXPECT_NEAR(panels.y, main.y + 4, 40) << panels << " " << main;
  // Moved, it takes the panel with it.
  currentDialog()->Move(100, 60);
  settle();
  ASSERT_TRUE(pumpUntil([] { return std::abs(box(panelFrame()).x - box(currentDialog()).x -
                                                box(currentDialog()).width) <= 2; }));
}

// A chart closed with its close box and shown again by Result is the chart
// it was, in the place it had: the equity curves still on, not a pixel
// moved, over none of the main window.
TEST_F(WindowPlacesViewTest, AChartReopenedByResultIsTheChartItWas) {
  chooseScript("Panel");
  currentDialog()->Move(60, 40);
  settle();
  runTest();
  scriptlib::panel(0, 0, 0, 0);
  settle();
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart);
  ASSERT_TRUE(chartWindowState()->equity);
  const Box before = box(chart);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Box c = box(chartWindow());
    clickAt(c.x + c.width / 2, c.y + 8);  // its title bar: the chart is active
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_F4, wxMOD_ALT);
    sim.KeyUp(WXK_F4, wxMOD_ALT);
    ASSERT_TRUE(pumpUntil([] { return !chartWindow(); })) << "closed";
    settle();
    tavro_test::clickMiddle(tavro_test::dialogControl(kResultButton), model_.get());
    ASSERT_TRUE(pumpUntil([] { return chartWindow() && chartWindow()->IsShownOnScreen(); }));
    settle();
    settle();
    const Box after = box(chartWindow()), main = box(currentDialog());
    screenshot("places_chart_reopened.png");
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_FALSE(after.meets(main)) << "chart " << after << " main " << main;
    ASSERT_TRUE(chartWindowState());
    EXPECT_TRUE(chartWindowState()->equity) << "the equity curves as they were";
    auto* equity = dynamic_cast<wxToggleButton*>(wxWindow::FindWindowByLabel("Equity", chartWindow()));
    ASSERT_TRUE(equity);
    EXPECT_TRUE(equity->GetValue());
  }
}

}  // namespace
