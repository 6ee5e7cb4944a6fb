// The chart window on the screen, under Xvfb: the chart of a fixture run is
// handed over as the chart rendering hands it, drawn through the chart layer,
// then zoomed and scrolled with keys pressed through the X server (XTEST); the
// visible bar range follows each key, and the chart building draws that range.
// The controls beside the chart are pressed the same way: the wheel, "Zoom +"
// clicks, drags, "Zoom Out", the scroll bar and the date picker move the
// viewport as the window's state says; the curve toggles change what the next
// chart holds; the replay controls send their commands (recorded here).
// Screenshots are kept in Log/ beside the test binary.
#include "ui/wx/chart_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combo.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/chart_building.h"
#include "analysis/chart_rendering.h"
#include "analysis/chart_window_state.h"
#include "analysis/engine_links.h"
#include "platform/chart_canvas.h"
#include "platform/key_input.h"
#include "platform/screen_capture.h"
#include "tests/analysis/chart_fixture.h"
#include "tests/analysis/recording_chart.h"
#include "tests/engine/run/recording_window.h"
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
    if (ui::wxview::chartWindow()) {  // left by a failed test: each test starts without a window
      ui::wxview::chartWindow()->Destroy();
      settle();
    }
  }

  // Dispatches window events until the condition holds; bounded.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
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

  // Clicks the middle of a control of the chart window through XTEST.
  void click(const char* caption) {
    wxWindow* w = wxWindow::FindWindowByLabel(caption, ui::wxview::chartWindow());
    ASSERT_TRUE(w) << caption;
    clickAt(w->GetScreenRect().GetLeft() + w->GetSize().x / 2, w->GetScreenRect().GetTop() + w->GetSize().y / 2);
  }
  void clickAt(int x, int y) {
    wxUIActionSimulator sim;
    sim.MouseMove(x, y);
    settle();
    sim.MouseClick();
    settle();
  }
  // A wheel step (forward or backward) at a point of the screen.
  void wheelAt(int x, int y, bool forward) {
    wxUIActionSimulator().MouseMove(x, y);
    settle();
    ASSERT_TRUE(platform::sendVirtualKey(forward ? 0x9F : 0x9E, true));
    platform::endSyntheticInput();
    settle();
  }
  // A point of the chart's plot area on the screen, as fractions of it.
  wxPoint plotPoint(double fx, double fy) {
    const analysis::charts::ViewPortManager& v = ui::wxview::chartWindowState()->viewport();
    const wxPoint panel = wxWindow::FindWindowByName("chart", ui::wxview::chartWindow())->GetScreenPosition();
    return {panel.x + v.getPlotAreaLeft() + int(fx * v.getPlotAreaWidth()),
            panel.y + v.getPlotAreaTop() + int(fy * v.getPlotAreaHeight())};
  }
  void shoot(const char* name) {
    const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
    std::filesystem::create_directories(log);
    const wxRect screen = ui::wxview::chartWindow()->GetScreenRect();
    EXPECT_TRUE(
        platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, (log / name).string()));
  }

  std::string display_;
  int bars_ = 0;
};

std::vector<int> commands;
void recordCommand(int command) { commands.push_back(command); }

const analysis::ChartWindowState& state() { return *ui::wxview::chartWindowState(); }
double viewLeft() { return state().viewport().getViewPortLeft(); }
double viewWidth() { return state().viewport().getViewPortWidth(); }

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

  shoot("chart_window.png");
  auto picture =
      platform::ChartCanvas::loadPng((std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log/chart_window.png").string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), frame->GetScreenRect().width);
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

// The wheel over the plot area zooms around the mouse by 0.9; "Zoom +" makes
// a click zoom in to half the view around it and "Move" makes a drag scroll;
// the scroll bar follows the view and moves it; the date picker shows the
// left edge's date and moves the left edge to a typed date; "Zoom Out" shows
// everything and disables the scroll bar.
TEST_F(ChartWindowTest, ControlsMoveTheViewport) {
  openDemoChart();
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen(); }));
  settle();
  ASSERT_TRUE(platform::loadSyntheticInput());
  ASSERT_EQ(platform::beginSyntheticInput(), platform::SyntheticInput::kReady);
  auto* scrollBar = dynamic_cast<wxScrollBar*>(wxWindow::FindWindowByName("chartScroll", frame));
  auto* date = dynamic_cast<wxComboCtrl*>(wxWindow::FindWindowByName("chartDate", frame));
  ASSERT_TRUE(scrollBar && date);
  auto* move = dynamic_cast<wxToggleButton*>(wxWindow::FindWindowByLabel("Move", frame));
  auto* zoomIn = dynamic_cast<wxToggleButton*>(wxWindow::FindWindowByLabel("Zoom +", frame));
  ASSERT_TRUE(move && zoomIn);
  EXPECT_DOUBLE_EQ(viewWidth(), 1);
  EXPECT_FALSE(scrollBar->IsEnabled());
  EXPECT_TRUE(move->GetValue());
  EXPECT_FALSE(zoomIn->GetValue());

  // The x value under the mouse, a quarter into the plot area.
  auto valueAtQuarter = [] { return state().viewport().getValueAtViewPort("x", viewLeft() + 0.25 * viewWidth()); };
  const double under = valueAtQuarter();
  const wxPoint quarter = plotPoint(0.25, 0.5);
  wheelAt(quarter.x, quarter.y, true);
  ASSERT_TRUE(pumpUntil([] { return viewWidth() < 1; }));
  EXPECT_NEAR(viewWidth(), 0.9, 1e-9);
  EXPECT_NEAR(valueAtQuarter(), under, 86400 * 0.5);  // within half a bar of a day: a pixel's rounding
  EXPECT_TRUE(scrollBar->IsEnabled());
  wheelAt(quarter.x, quarter.y, false);
  ASSERT_TRUE(pumpUntil([] { return viewWidth() == 1; }));
  const wxPoint axis = plotPoint(0, 0.5);
  wheelAt(axis.x - 20, axis.y, true);  // over the left axis labels: nothing
  EXPECT_DOUBLE_EQ(viewWidth(), 1);

  // "Zoom +": a click in the middle of the plot shows its middle half.
  click("Zoom +");
  ASSERT_TRUE(pumpUntil([] { return state().mouseMode == analysis::ChartWindowState::MouseMode::ZoomIn; }));
  EXPECT_TRUE(zoomIn->GetValue());
  EXPECT_FALSE(move->GetValue());
  const wxPoint middle = plotPoint(0.5, 0.5);
  clickAt(middle.x, middle.y);
  ASSERT_TRUE(pumpUntil([] { return viewWidth() < 1; }));
  EXPECT_NEAR(viewWidth(), 0.5, 1e-9);
  EXPECT_NEAR(viewLeft(), 0.25, 0.01);
  EXPECT_NEAR(ui::wxview::chartWindowRange().last - ui::wxview::chartWindowRange().first, 130, 1);
  EXPECT_NEAR(visibleRange().first, ui::wxview::chartWindowRange().first, 1);  // the chart drawn shows it

  // The scroll bar: its thumb is the view; a click at its left end moves the
  // view there (to within a pixel of the bar).
  EXPECT_TRUE(scrollBar->IsEnabled());
  EXPECT_EQ(scrollBar->GetThumbPosition(), state().scrollBar().position);
  EXPECT_EQ(scrollBar->GetThumbSize(), state().scrollBar().page);
  const wxRect bar = scrollBar->GetScreenRect();
  clickAt(bar.x + 3, bar.y + bar.height / 2);
  ASSERT_TRUE(pumpUntil([&] { return viewLeft() < 2.0 / bar.width; })) << viewLeft();
  EXPECT_EQ(scrollBar->GetThumbPosition(), state().scrollBar().position);
  EXPECT_EQ(ui::wxview::chartWindowRange().first, 0);
  EXPECT_EQ(visibleRange().first, 0);

  // "Move": a click no longer zooms; a drag to the left by 80 pixels moves
  // the view right by as much of the plot's width.
  click("Move");
  ASSERT_TRUE(pumpUntil([] { return state().mouseMode == analysis::ChartWindowState::MouseMode::Move; }));
  EXPECT_TRUE(move->GetValue());
  EXPECT_FALSE(zoomIn->GetValue());
  clickAt(middle.x, middle.y);
  EXPECT_NEAR(viewWidth(), 0.5, 1e-9);
  const double leftBeforeDrag = viewLeft();
  {
    wxUIActionSimulator sim;
    sim.MouseMove(middle.x, middle.y);
    settle();
    sim.MouseDown();
    for (int dx = 10; dx <= 80; dx += 10) {
      sim.MouseMove(middle.x - dx, middle.y);
      settle();
    }
    sim.MouseUp();
    settle();
  }
  const double dragged = leftBeforeDrag + 80.0 / state().viewport().getPlotAreaWidth() * 0.5;
  ASSERT_TRUE(pumpUntil([&] { return std::fabs(viewLeft() - dragged) < 1e-9; })) << viewLeft() << " " << dragged;
  EXPECT_EQ(scrollBar->GetThumbPosition(), state().scrollBar().position);

  // The date picker shows the left edge's day as the program writes dates;
  // typing a day moves the view there.
  const analysis::charts::ChartDate left = analysis::charts::chartDate(state().leftTime());
  char leftText[16];
  snprintf(leftText, sizeof leftText, "%04d-%02d-%02d", left.year, left.month, left.day);
  EXPECT_EQ(std::string(date->GetValue().utf8_str()), leftText);
  {
    const wxRect r = date->GetScreenRect();
    clickAt(r.x + 10, r.y + r.height / 2);
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_END);
    sim.KeyUp(WXK_END);
    for (int i = 0; i < 14; ++i) sim.Char(WXK_BACK);
    settle();
    for (char c : std::string("2021-05-01")) platform::typeCharacter(static_cast<unsigned char>(c));
    platform::endSyntheticInput();
    settle();
  }
  ASSERT_TRUE(pumpUntil([] { return std::fabs(state().leftTime() - analysis::charts::chartTime(2021, 5, 1)) < 1; }))
      << analysis::charts::getChartYMD(state().leftTime()) << " " << std::string(date->GetValue().utf8_str());
  shoot("chart_window_controls.png");

  // A day before the chart's first bar brings that bar to the left edge;
  // Return ends the typing and the field shows the first bar's date.
  {
    wxUIActionSimulator sim;
    for (int i = 0; i < 14; ++i) sim.Char(WXK_BACK);
    settle();
    for (char c : std::string("2019-06-01")) platform::typeCharacter(static_cast<unsigned char>(c));
    platform::endSyntheticInput();
    settle();
    sim.Char(WXK_RETURN);
    settle();
  }
  ASSERT_TRUE(pumpUntil([] { return viewLeft() < 1e-4; })) << viewLeft();
  const analysis::charts::ChartDate first = analysis::charts::chartDate(state().leftTime());
  snprintf(leftText, sizeof leftText, "%04d-%02d-%02d", first.year, first.month, first.day);
  EXPECT_EQ(first.year, 2021);
  ASSERT_TRUE(pumpUntil([&] { return std::string(date->GetValue().utf8_str()) == leftText; }))
      << std::string(date->GetValue().utf8_str()) << " shown, the first bar is of " << leftText;
  EXPECT_EQ(ui::wxview::chartWindowRange().first, 0);

  // "Zoom Out": everything, the scroll bar off.
  click("Zoom Out");
  ASSERT_TRUE(pumpUntil([] { return viewWidth() == 1; }));
  EXPECT_DOUBLE_EQ(viewLeft(), 0);
  EXPECT_FALSE(scrollBar->IsEnabled());
  frame->Destroy();
  settle();
}

// The curve toggles: each unchecked box leaves its curves out of the next
// chart and the zoom stays; the check boxes of a new chart come from its flags.
TEST_F(ChartWindowTest, CurveTogglesRedrawWithoutTheirCurves) {
  trade(120, 140, 1.2f, 1.25f, 50);
  trade(150, 160, 1.25f, 1.22f, -30);
  openDemoChart();
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen(); }));
  settle();
  wxUIActionSimulator sim;
  const wxPoint middle = plotPoint(0.5, 0.5);
  sim.MouseMove(middle.x, middle.y);
  sim.MouseClick();
  sim.Char('=');
  ASSERT_TRUE(pumpUntil([] { return viewWidth() < 1; }));
  settle();
  const double left = viewLeft(), width = viewWidth();

  analysis::charts::RecordingCharts recorded;
  struct Toggle {
    const char* caption;
    uint32_t flags;        // of the chart drawn after the click
    const char* missing;   // a layer the chart no longer holds
  } toggles[] = {
      {"Trades", kChartNoTrades, "Loss"},
      {"Equity", kChartNoTrades | kChartNoEquity, "Equity"},
      {"Candles", kChartNoTrades | kChartNoEquity | kChartNoCandles, "candles"},
  };
  for (const Toggle& t : toggles) {
    const size_t before = recorded.charts().size();
    click(t.caption);
    ASSERT_TRUE(pumpUntil([&] { return recorded.charts().size() > before; })) << t.caption;
    EXPECT_EQ(state().drawFlags(), t.flags) << t.caption;
    const auto& chart = *recorded.charts().back();
    EXPECT_FALSE(chart.named(t.missing) || !chart.layersOf(t.missing).empty()) << t.caption;
    EXPECT_DOUBLE_EQ(viewLeft(), left) << t.caption;
    EXPECT_DOUBLE_EQ(viewWidth(), width) << t.caption;
  }
  // Checked again, the trade lines come back.
  const size_t before = recorded.charts().size();
  click("Trades");
  ASSERT_TRUE(pumpUntil([&] { return recorded.charts().size() > before; }));
  EXPECT_TRUE(recorded.charts().back()->named("Loss"));
  frame->Destroy();
  settle();
}

// Run links that take a picture of the screen whenever a chart is filled,
// that is while the chart window draws: what the window shows meanwhile.
class PictureWhileDrawing : public RecordingRunLinks {
 public:
  std::function<void()> whileDrawing;
  void selectAsset(const std::string& name) override {
    if (whileDrawing) whileDrawing();
    RecordingRunLinks::selectAsset(name);
  }
};

// A new chart first shows the window with a note, and is drawn once that is
// on the screen: a picture taken while the chart is drawn shows the note on
// a white panel (a large chart takes seconds there), never a black window.
// The chart is drawn before the caller (the end of a run) goes on, and is on
// the screen then, without its note.
TEST_F(ChartWindowTest, ANewChartShowsANoteUntilItIsDrawn) {
  PictureWhileDrawing drawing;
  static_cast<RecordingRunLinks&>(drawing) = links;
  const std::string file = std::string(TAVRO_TEST_BIN_DIR) + "/Log/chart_window_while_drawing.png";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::filesystem::remove(file);
  bool taken = false;
  drawing.whileDrawing = [&] {
    wxWindow* panel = ui::wxview::chartWindow() ? wxWindow::FindWindowByName("chart", ui::wxview::chartWindow())
                                                : nullptr;
    if (taken || !panel || !panel->IsShownOnScreen()) return;
    const wxRect r = panel->GetScreenRect();
    taken = platform::captureScreenRect(r.x, r.y, r.width, r.height, file);
  };
  results(500, 200, 3, 2);
  plotDemo();
  drawing.hasChartWindow = true;
  setRunLinks(&drawing);
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  double x0 = 0, x1 = 0;
  int bars = 0;
  unsigned flags = 0;
  char title[80] = "";
  ASSERT_FALSE(drawing.calls.empty());
  ASSERT_EQ(sscanf(drawing.calls.back().c_str(), "showChartWindow %lf %lf %d %x %79[^\n]", &x0, &x1, &bars, &flags,
                   title),
            5);
  ASSERT_TRUE(ui::wxview::openChartWindow(x0, x1, bars, flags, title));
  setRunLinks(&links);
  ASSERT_TRUE(taken) << "a picture while the chart was drawn";
  EXPECT_GT(ui::wxview::chartWindowPictureSize().width, 0) << "drawn when handed over";
  // The window shows the chart when the chart is handed over, before the
  // caller lets the window's events be seen.
  const std::string first = std::string(TAVRO_TEST_BIN_DIR) + "/Log/chart_window_appeared.png";
  {
    const wxRect r = wxWindow::FindWindowByName("chart", ui::wxview::chartWindow())->GetScreenRect();
    ASSERT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, first));
  }
  for (const std::string& shot : {file, first}) {
    SCOPED_TRACE(shot);
    auto picture = platform::ChartCanvas::loadPng(shot);
    ASSERT_TRUE(picture);
    int black = 0, note = 0, white = 0;
    for (int y = 0; y < picture->height(); ++y)
      for (int x = 0; x < picture->width(); ++x) {
        const uint32_t c = picture->pixel(x, y) & 0xFFFFFF;
        black += c == 0;
        note += c == 0xFFF8D0;
        white += c == 0xFFFFFF;
      }
    EXPECT_LT(black, picture->width() * picture->height() / 20) << "not a black window";
    if (shot == file) {
      EXPECT_GT(note, 1000) << "the note's box";
    } else {
      EXPECT_EQ(note, 0) << "no note over the chart";
      EXPECT_LT(white, picture->width() * picture->height() * 9 / 10) << "the chart, not an empty panel";
    }
  }
  shoot("chart_window_drawn.png");
  ui::wxview::chartWindow()->Destroy();
  settle();
}

// Once a later run has begun, the chart it keeps is of an earlier run: the
// window says so and turns its controls off but "Export" (the wheel does
// nothing); the next chart, of the later run, turns them on again.
TEST_F(ChartWindowTest, AChartOfAnEarlierRunTurnsItsControlsOff) {
  engine_test::RecordingWindow window;
  window.answers.console = false;
  window.answers.runCounter = 1;
  window.install();
  openDemoChart();
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen() && ui::wxview::chartWindowPictureSize().width > 0; }));
  settle();
  wxWindow* zoomOut = wxWindow::FindWindowByLabel("Zoom Out", frame);
  wxWindow* exportButton = wxWindow::FindWindowByLabel("Export", frame);
  wxWindow* date = wxWindow::FindWindowByName("chartDate", frame);
  ASSERT_TRUE(zoomOut && exportButton && date);
  EXPECT_TRUE(zoomOut->IsEnabled() && date->IsEnabled());

  window.answers.runCounter = 2;  // the next run has begun
  ASSERT_TRUE(pumpUntil([&] { return !zoomOut->IsEnabled(); }));
  EXPECT_FALSE(date->IsEnabled());
  EXPECT_TRUE(exportButton->IsEnabled());
  const wxPoint quarter = plotPoint(0.25, 0.5);
  wheelAt(quarter.x, quarter.y, true);
  EXPECT_DOUBLE_EQ(viewWidth(), 1) << "the wheel does nothing";
  shoot("chart_window_earlier_run.png");

  openDemoChart();  // the later run's chart
  ASSERT_TRUE(pumpUntil([&] { return zoomOut->IsEnabled(); }));
  EXPECT_TRUE(date->IsEnabled());
  wheelAt(quarter.x, quarter.y, true);
  ASSERT_TRUE(pumpUntil([] { return viewWidth() < 1; }));
  frame->Destroy();
  settle();
}

// "Replay" sends 3 when pressed and 4 when released; "Step" releases it and
// sends 1; "Skip" sends 2; a refreshed chart while it is pressed sends 5 and
// keeps as many bars in view; a new chart releases it.
TEST_F(ChartWindowTest, ReplayControlsSendTheirCommands) {
  commands.clear();
  analysis::setViewerCommandSender(recordCommand);
  ASSERT_TRUE(ui::wxview::openChartWindow(0, 1000, 1000, kChartNoTimeAxis, "Tavro Chart - Index"));
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen(); }));
  settle();
  auto* replay = dynamic_cast<wxToggleButton*>(wxWindow::FindWindowByLabel("Replay", frame));
  ASSERT_TRUE(replay);
  struct Press {
    const char* caption;
    std::vector<int> sent;  // all commands so far
    bool replayOn;
  } presses[] = {
      {"Replay", {3}, true},
      {"Replay", {3, 4}, false},
      {"Replay", {3, 4, 3}, true},
      {"Step", {3, 4, 3, 1}, false},
      {"Skip", {3, 4, 3, 1, 2}, false},
      {"Replay", {3, 4, 3, 1, 2, 3}, true},
  };
  for (const Press& p : presses) {
    click(p.caption);
    ASSERT_TRUE(pumpUntil([&] { return commands == p.sent; })) << p.caption << " " << commands.size();
    EXPECT_EQ(replay->GetValue(), p.replayOn) << p.caption;
    EXPECT_EQ(state().replay(), p.replayOn) << p.caption;
  }

  // Half of the 1000 bars in view, then a refresh of 2000 bars: 500 of them.
  click("Zoom +");
  const wxPoint middle = plotPoint(0.5, 0.5);
  clickAt(middle.x, middle.y);
  ASSERT_TRUE(pumpUntil([] { return viewWidth() < 1; }));
  ASSERT_TRUE(ui::wxview::openChartWindow(0, 2000, 2000, kChartNoTimeAxis | kChartRefresh, "Tavro Chart - Index"));
  settle();
  EXPECT_EQ(commands.back(), 5);
  EXPECT_TRUE(replay->GetValue());
  EXPECT_EQ(ui::wxview::chartWindowRange().first, 1500);
  EXPECT_EQ(ui::wxview::chartWindowRange().last, 2000);

  ASSERT_TRUE(ui::wxview::openChartWindow(0, 300, 300, kChartNoTimeAxis, "Tavro Chart - Index"));
  settle();
  EXPECT_FALSE(replay->GetValue());
  EXPECT_EQ(commands.size(), 7u);
  EXPECT_DOUBLE_EQ(viewWidth(), 1);
  analysis::setViewerCommandSender(nullptr);
  frame->Destroy();
  settle();
}

// Escape closes the window as its close box does; the next chart shows it
// again as it was: the same window, its check boxes, and (a refresh) as many
// bars in view.
TEST_F(ChartWindowTest, EscapeClosesAndTheNextChartShowsItAgain) {
  ASSERT_TRUE(ui::wxview::openChartWindow(0, 100, 100, kChartBarPlot, "Tavro Chart - Index"));
  wxFrame* frame = ui::wxview::chartWindow();
  ASSERT_TRUE(pumpUntil([frame] { return frame->IsShownOnScreen(); }));
  settle();
  ASSERT_FALSE(state().candles) << "a bar plot's chart has none";
  click("Candles");  // on; the window has the keyboard
  ASSERT_TRUE(pumpUntil([this] { return state().candles; }));
  wxUIActionSimulator().Char(WXK_ESCAPE);
  ASSERT_TRUE(pumpUntil([] { return !ui::wxview::chartWindow(); }));
  ASSERT_TRUE(ui::wxview::openChartWindow(0, 200, 200, kChartBarPlot | kChartRefresh, "Tavro Chart - Index"));
  ASSERT_EQ(ui::wxview::chartWindow(), frame);
  EXPECT_EQ(state().bars(), 200);
  EXPECT_DOUBLE_EQ(viewWidth(), 0.5) << "as many bars in view";
  EXPECT_TRUE(state().candles) << "its check boxes as they were";
  ui::wxview::chartWindow()->Destroy();
  settle();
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
