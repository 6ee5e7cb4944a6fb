// The chart window's replay buttons under Xvfb: a replay run of the strategy
// library "Bars" (200 hourly bars, LookBack 80) pauses after every bar; while
// it waits, the test clicks "Step" through the X server (XTEST) and the run
// lets exactly one bar through; "Skip" lets it run to the end. The run's
// message pump is a stand-in that dispatches the window's events; at the
// first pause it opens the chart window with a chart of the bars so far (a
// chart needs the run's asset: the window closes when its chart cannot be
// drawn).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/chart_building.h"
#include "analysis/engine_links.h"
#include "analysis/run_links.h"
#include "engine/assets/asset_record.h"
#include "engine/run/global_state.h"
#include "engine/run/run_functions.h"
#include "tests/engine/run/recording_services.h"
#include "tests/engine/run/session_fixture.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/wx_view.h"

using namespace engine;

namespace {

wxButton* buttonOf(wxFrame* frame, const char* caption) {
  return dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel(caption, frame));
}

// Whenever the run waits for a step, notes the bar and the bars the library
// has seen, then clicks "Step" (after `steps` pauses "Skip") on the screen.
class ButtonPump : public ui_test::RecordingLayer {
 public:
  ButtonPump() { console = false; }
  bool pumpMessages() override {
    // The run of this fixture loads no asset; while the window's events are
    // dispatched, the chart of the bars (a bar-plot chart) reads a named one.
    struct AssetForTheChart {
      engine::AssetRecord* before = g->CurrentAsset;
      engine::AssetRecord asset{};
      AssetForTheChart() {
        snprintf(asset.Name, sizeof asset.Name, "EUR/USD");
        if (!before) g->CurrentAsset = &asset;
      }
      ~AssetForTheChart() { g->CurrentAsset = before; }
    } chartAsset;
    wxTheApp->Yield(true);
    const bool waiting = (g->StatusFlags & kStatusPaused) && !(g->StatusFlags & (kStatusStep | kStatusRunOn)) &&
                         ui::theMainWindow->runMode == kRunModeReplay;
    if (!waiting) return open;
    pausedAt.push_back(g->CurrentBar);
    barsSeen.push_back(countBars());
    const bool last = pausedAt.size() > static_cast<size_t>(steps);
    if (!ui::wxview::chartWindow()) openWindow();
    wxButton* button = buttonOf(ui::wxview::chartWindow(), last ? "Skip" : "Step");
    if (!button) {
      ui::theMainWindow->runMode = kRunModeIdle;  // no button: stop the run
      return open;
    }
    const wxRect r = button->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseClick();
    for (int i = 0; i < 300 && !(g->StatusFlags & (kStatusStep | kStatusRunOn)); ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
    if (!(g->StatusFlags & (kStatusStep | kStatusRunOn))) ui::theMainWindow->runMode = kRunModeIdle;
    return open;
  }
  static void openWindow() {
    if (!ui::wxview::openChartWindow(0, g->CurrentBar, g->CurrentBar, analysis::kChartBarPlot, "Tavro Chart - Bars"))
      return;
    for (int i = 0; i < 300 && ui::wxview::chartWindow() && !ui::wxview::chartWindow()->IsShownOnScreen(); ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
    for (int i = 0; i < 20; ++i) {  // painted: a chart that fails closes the window
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
  }
  static int countBars() {
    std::ifstream in("Data/Bars_calls.txt");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("bar ", 0) == 0;
    return n;
  }
  int steps = 3;
  std::vector<int> pausedAt, barsSeen;
};

class ChartReplayTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-chart-replay"); }
  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    static auto view = ui::wxview::makeWxView();  // starts the window system once
    ASSERT_TRUE(view);
    openSession(&pump, &analysis, &parts);
    window->runMode = kRunModeIdle;
    window->assetName = "EUR/USD";
    useLibrary("Bars");
    useHourlyBars(parts);
    analysis::setRunLinks(&analysis::engineLinks());  // the chart reads the run's asset
  }
  void TearDown() override {
    analysis::setRunLinks(nullptr);
    closeSession();
  }

  ButtonPump pump;
  engine_test::Calls calls;
  engine_test::RecordingAnalysis analysis{calls};
  engine_test::RecordingParts parts{calls};
};

// The run pauses after bar 80; each "Step" click lets one bar through, so the
// library has seen exactly one bar more at every pause; "Skip" finishes it.
TEST_F(ChartReplayTest, EachStepClickAdvancesOneBar) {
  onViewerCommand(1);  // what "Step" does while no run is active: starts the replay
  EXPECT_EQ(pump.pausedAt, (std::vector<int>{80, 81, 82, 83}));
  EXPECT_EQ(pump.barsSeen, (std::vector<int>{80, 81, 82, 83}));
  EXPECT_EQ(ButtonPump::countBars(), 200) << "after \"Skip\" the run finished its bars";
  EXPECT_EQ(window->runMode, kRunModeIdle);
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(frame) << "the chart of the replay was drawn";
  frame->Destroy();
  wxTheApp->Yield(true);
}

}  // namespace
