// The chart window on the screen, under Xvfb: the chart of a fixture run is
// handed over as the chart rendering hands it, drawn through the chart layer,
// then zoomed and scrolled with keys pressed through the X server (XTEST); the
// visible bar range follows each key, and the chart building draws that range.
// A screenshot of the zoomed chart is kept in Log/ beside the test binary.
#include "ui/wx/chart_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "analysis/chart_building.h"
#include "analysis/chart_rendering.h"
#include "analysis/engine_links.h"
#include "platform/chart_canvas.h"
#include "platform/screen_capture.h"
#include "tests/analysis/chart_fixture.h"
#include "ui/wx/wx_view.h"

namespace analysis {
namespace {

class ChartWindowTest : public ChartFixture {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display) << "this test runs under xvfb-run";
    display_ = display;
    ChartFixture::SetUp();  // clears DISPLAY for the image tests
    setenv("DISPLAY", display_.c_str(), 1);
    static auto view = ui::wxview::makeWxView();  // starts the window system once
    ASSERT_TRUE(view);
  }

  // Dispatches window events until the condition holds; bounded.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
    return done();
  }
  void settle() {
    for (int i = 0; i < 30; ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
  }

  // The chart of the demo run as the chart rendering hands it to a window.
  void openDemoChart() {
    results(500, 200, 3, 2);
    plotDemo();
    links.hasChartWindow = true;
    ASSERT_EQ(plotChart("Log/Demo.png"), 1);
    ASSERT_FALSE(links.calls.empty());
    double x0 = 0, x1 = 0;
    int bars = 0;
    unsigned flags = 0;
    char title[80] = "";
    ASSERT_EQ(sscanf(links.calls.back().c_str(), "showChartWindow %lf %lf %d %x %79[^\n]", &x0, &x1, &bars,
                     &flags, title),
              5);
    ASSERT_TRUE(ui::wxview::openChartWindow(x0, x1, bars, flags, title));
    bars_ = bars;
  }

  std::string display_;
  int bars_ = 0;
};

// Zoom and scroll by keys: each key moves the visible bars as the table says,
// inside the run's bars, and the chart is drawn over the visible bars.
TEST_F(ChartWindowTest, ZoomAndScrollByKeys) {
  openDemoChart();
  ASSERT_EQ(bars_, 259);
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::string(frame->GetTitle().utf8_str()), "Tavro Chart - Demo");
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen(); }));
  settle();
  EXPECT_EQ(ui::wxview::chartWindowRange().first, 0);
  EXPECT_EQ(ui::wxview::chartWindowRange().last, 259);

  wxUIActionSimulator sim;
  const wxRect r = frame->GetScreenRect();
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  settle();
  sim.MouseClick();
  settle();

  struct Step {
    int key;
    int first, last;
  } steps[] = {
      {'=', 64, 194},        // zoom in: half the bars around the middle
      {WXK_RIGHT, 96, 226},  // a quarter of the visible bars later
      {WXK_LEFT, 64, 194},
      {WXK_LEFT, 32, 162},
      {WXK_LEFT, 0, 130},    // stops at the first bar
      {WXK_LEFT, 0, 130},
      {'-', 0, 259},         // zoom out: twice the bars, at most all
      {'=', 64, 194},
  };
  for (const Step& s : steps) {
    sim.Char(s.key);
    ASSERT_TRUE(pumpUntil([&] {
      return ui::wxview::chartWindowRange().first == s.first && ui::wxview::chartWindowRange().last == s.last;
    })) << "key " << s.key << ": " << ui::wxview::chartWindowRange().first << ".."
        << ui::wxview::chartWindowRange().last;
    settle();
    // The chart drawn last shows the visible bars (from the first plot bar on).
    EXPECT_NEAR(visibleRange().first, s.first, 1) << "key " << s.key;
    EXPECT_NEAR(visibleRange().last, s.last, 1) << "key " << s.key;
  }

  const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
  std::filesystem::create_directories(log);
  const std::string shot = (log / "chart_window.png").string();
  const wxRect screen = frame->GetScreenRect();
  ASSERT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, shot));
  auto picture = platform::ChartCanvas::loadPng(shot);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), screen.width);
  frame->Destroy();
  settle();
}

// "Export" proposes the chart name and writes the chart as the window shows
// it: a PNG of the same size, of the zoomed range.
TEST_F(ChartWindowTest, ExportWritesTheShownChart) {
  openDemoChart();
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen(); }));
  settle();
  EXPECT_EQ(ui::wxview::chartExportFileName(), "Demo.png");

  wxUIActionSimulator sim;
  const wxRect r = frame->GetScreenRect();
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 3);
  settle();
  sim.MouseClick();
  settle();
  sim.Char('=');
  ASSERT_TRUE(pumpUntil([] { return ui::wxview::chartWindowRange().first == 64; }));
  settle();
  const ui::wxview::ChartPictureSize shown = ui::wxview::chartWindowPictureSize();
  ASSERT_GT(shown.width, 0);
  ASSERT_GT(shown.height, 0);

  const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
  std::filesystem::create_directories(log);
  const std::string file = (log / "chart_window_export.png").string();
  std::filesystem::remove(file);
  ASSERT_TRUE(ui::wxview::exportChartWindowImage(file));
  auto picture = platform::ChartCanvas::loadPng(file);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), shown.width);
  EXPECT_EQ(picture->height(), shown.height);
  EXPECT_NEAR(visibleRange().first, 64, 1);  // the zoomed range, not the whole run
  EXPECT_NEAR(visibleRange().last, 194, 1);
  frame->Destroy();
  settle();
  EXPECT_FALSE(ui::wxview::exportChartWindowImage(file));  // no window, no chart
}

// Once the window's view is started, the run links hand charts to the chart
// window instead of writing images.
TEST_F(ChartWindowTest, ViewInstallsTheChartWindow) {
  EXPECT_TRUE(engineLinks().showChartWindow(0, 10, 10, kChartNoTimeAxis, "Tavro Chart - Index"));
  EXPECT_FALSE(engineLinks().showChartWindow(0, 0, 0, kChartNoTimeAxis, "Tavro Chart - Empty"));
  ASSERT_TRUE(ui::wxview::chartWindow());
  ui::wxview::chartWindow()->Destroy();
  settle();
}

}  // namespace
}  // namespace analysis
