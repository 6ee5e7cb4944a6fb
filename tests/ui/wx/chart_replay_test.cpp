// The chart window's replay buttons under Xvfb: a replay run of the strategy
// library "Bars" (200 hourly bars, LookBack 80) pauses after every bar; while
// it waits, the test clicks "Step" through the X server (XTEST) and the run
// lets exactly one bar through; "Skip" lets it run to the end; "Replay"
// makes it step by itself (a slow run) until it is released. The run's
// window is a recording window whose message pump dispatches the window
// system's events; at the
// first pause it opens the chart window with a chart of the bars so far (a
// chart needs the run's asset: the window closes when its chart cannot be
// drawn).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/time.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/chart_building.h"
#include "analysis/chart_window_state.h"
#include "analysis/engine_links.h"
#include "analysis/run_links.h"
#include "engine/assets/asset_record.h"
#include "engine/run/run_functions.h"
#include "engine/state/global_state.h"
#include "tests/engine/run/recording_services.h"
#include "tests/engine/run/session_fixture.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/wx_view.h"

using namespace engine;

namespace {

wxWindow* buttonOf(wxFrame* frame, const char* caption) {
  return frame ? wxWindow::FindWindowByLabel(caption, frame) : nullptr;
}

// Whenever the run pauses at a new bar, notes the bar, the bars the library
// has seen and the automatic step interval, then clicks the buttons that
// `actions` gives for this pause (the last entry for all later ones) on the
// screen; no buttons: the run is left to step by itself.
class ButtonPump {
 public:
  void operator()() {
    // The run of this fixture loads no asset (the selected asset's record,
    // current from the cycle reset on, stays empty: no asset list names it);
    // while the window's events are dispatched, the chart of the bars (a
    // bar-plot chart) reads a named one.
    struct AssetForTheChart {
      engine::AssetRecord* before = g->CurrentAsset;
      engine::AssetRecord asset{};
      AssetForTheChart() {
        snprintf(asset.Name, sizeof asset.Name, "EUR/USD");
        if (!before || !before->Name[0]) g->CurrentAsset = &asset;
      }
      ~AssetForTheChart() { g->CurrentAsset = before; }
    } chartAsset;
    wxTheApp->Yield(true);
    const bool waiting = (g->StatusFlags & kStatusPaused) && !(g->StatusFlags & (kStatusStep | kStatusRunOn)) &&
                         window->answers.runMode == kRunModeReplay;
    if (!waiting) return;
    if (!pausedAt.empty() && pausedAt.back() == g->CurrentBar) {
      // A pause left to step by itself that doesn't within 5 s stops the run.
      if (wxGetLocalTimeMillis() - pauseStart > 5000) window->answers.runMode = kRunModeIdle;
      return;
    }
    pauseStart = wxGetLocalTimeMillis();
    pausedAt.push_back(g->CurrentBar);
    barsSeen.push_back(countBars());
    intervals.push_back(g->StepInterval);
    const std::vector<const char*>& clicks = actions[std::min(pausedAt.size(), actions.size()) - 1];
    if (clicks.empty()) return;
    if (!ui::wxview::chartWindow()) openWindow();
    for (const char* caption : clicks) {
      wxWindow* button = buttonOf(ui::wxview::chartWindow(), caption);
      if (!button) {
        window->answers.runMode = kRunModeIdle;  // no button: stop the run
        return;
      }
      const wxRect r = button->GetScreenRect();
      wxUIActionSimulator sim;
      sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
      sim.MouseClick();
      for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
      }
    }
    for (int i = 0; i < 300 && !(g->StatusFlags & (kStatusStep | kStatusRunOn)); ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
    if (!(g->StatusFlags & (kStatusStep | kStatusRunOn))) window->answers.runMode = kRunModeIdle;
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
  engine_test::RecordingWindow* window = nullptr;
  std::vector<std::vector<const char*>> actions = {{"Step"}, {"Step"}, {"Step"}, {"Skip"}};
  std::vector<int> pausedAt, barsSeen, intervals;
  wxLongLong pauseStart;
};

class ChartReplayTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-chart-replay"); }
  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    static auto view = ui::wxview::makeWxView();  // starts the window system once
    ASSERT_TRUE(view);
    openSession(&analysis, &parts);
    window.answers.console = false;
    pump.window = &window;
    window.onPump = [this] { pump(); };
    window.answers.runMode = kRunModeIdle;
    window.answers.assetName = "EUR/USD";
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
  EXPECT_EQ(window.answers.runMode, kRunModeIdle);
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(frame) << "the chart of the replay was drawn";
  frame->Destroy();
  wxTheApp->Yield(true);
}

}  // namespace

namespace {

// "Replay" pressed at the first pause lets the run step by itself once a
// second (the next pause is left alone and passes); released at the third,
// the automatic steps stop, and "Skip" finishes the run.
TEST_F(ChartReplayTest, ReplayBoxRunsSlowlyUntilReleased) {
  pump.actions = {{"Replay"}, {}, {"Replay", "Skip"}};
  onViewerCommand(1);
  EXPECT_EQ(pump.pausedAt, (std::vector<int>{80, 81, 82}));
  EXPECT_EQ(pump.barsSeen, (std::vector<int>{80, 81, 82}));
  EXPECT_EQ(pump.intervals, (std::vector<int>{0, 1000, 1000})) << "a step a second while pressed";
  EXPECT_EQ(g->StepInterval, 0) << "released: no more automatic steps";
  EXPECT_EQ(ButtonPump::countBars(), 200);
  ASSERT_TRUE(ui::wxview::chartWindowState());
  EXPECT_FALSE(ui::wxview::chartWindowState()->replay());
  ui::wxview::chartWindow()->Destroy();
  wxTheApp->Yield(true);
}

}  // namespace
