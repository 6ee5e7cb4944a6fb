// The chart window's state without a window: how a new chart and a refresh set
// up the viewport and the check boxes, what the wheel, a drag, a "Zoom +"
// click, "Zoom Out", the scroll bar and the date picker do to the viewport,
// which chart flags the curve toggles give, and which replay commands the
// buttons send (recorded instead of reaching the run loop).
#include "analysis/chart_window_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/chart_building.h"

namespace analysis {
namespace {

std::vector<int> sent;
void record(int command) { sent.push_back(command); }

class ChartWindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    setViewerCommandSender(record);
  }
  void TearDown() override { setViewerCommandSender(nullptr); }

  // An index chart of n bars on a plot area 40..840 x 4..404.
  void indexChart(int n, uint32_t flags = kChartNoTimeAxis) {
    state.setChartRange(0, n, n, flags);
    state.setPlotArea(40, 4, 800, 400);
  }
  double width() const { return state.viewport().getViewPortWidth(); }
  double left() const { return state.viewport().getViewPortLeft(); }

  ChartWindowState state;
};

// A refresh keeps as many bars in view, ending at the newest bar; a new chart
// shows everything.
TEST_F(ChartWindowStateTest, RefreshKeepsTheVisibleBarCount) {
  indexChart(1000);
  EXPECT_DOUBLE_EQ(width(), 1);
  state.showBars(200, 700);  // half of 1000 bars
  EXPECT_DOUBLE_EQ(width(), 0.5);

  state.setChartRange(0, 2000, 2000, kChartNoTimeAxis | kChartRefresh);
  EXPECT_DOUBLE_EQ(width(), 0.25);
  EXPECT_DOUBLE_EQ(left(), 0.75);
  EXPECT_EQ(state.firstVisibleBar(), 1500);
  EXPECT_EQ(state.lastVisibleBar(), 2000);

  state.setChartRange(0, 500, 500, kChartNoTimeAxis);  // a new chart
  EXPECT_DOUBLE_EQ(width(), 1);
  EXPECT_DOUBLE_EQ(left(), 0);
}

// The chart of the shown run handed again (Result's) keeps the view where it
// was, zoomed into older bars; any other chart that comes as a refresh keeps
// as many bars in view, ending at the newest, and a new chart shows all.
TEST_F(ChartWindowStateTest, TheShownRunsChartAgainKeepsTheView) {
  struct Case {
    const char* name;
    double x1;
    int bars;
    uint32_t flags;
    bool sameRun;
    int first, last;  // the visible bars after it
  } cases[] = {
      {"the same run's chart again", 1000, 1000, kChartRefresh, true, 200, 300},
      {"a later run's chart of the same bars", 1000, 1000, kChartRefresh, false, 900, 1000},
      {"the same run, a bar more (a replay's step)", 1001, 1001, kChartRefresh, true, 901, 1001},
      {"the same run's chart, new", 1000, 1000, 0, true, 0, 1000},
  };
  for (const Case& c : cases) {
    ChartWindowState s;
    s.setChartRange(0, 1000, 1000, kChartNoTimeAxis);
    s.setPlotArea(40, 4, 800, 400);
    s.showBars(200, 300);
    ASSERT_TRUE(s.wheel(true, 440, 304));  // the height and top move too
    s.showBars(200, 300);
    const charts::ViewPortManager before = s.viewport();
    s.setChartRange(0, c.x1, c.bars, kChartNoTimeAxis | c.flags, {}, c.sameRun);
    EXPECT_EQ(s.firstVisibleBar(), c.first) << c.name;
    EXPECT_EQ(s.lastVisibleBar(), c.last) << c.name;
    if (c.first == 200) {
      EXPECT_EQ(s.viewport().getViewPortLeft(), before.getViewPortLeft()) << c.name;
      EXPECT_EQ(s.viewport().getViewPortWidth(), before.getViewPortWidth()) << c.name;
      EXPECT_EQ(s.viewport().getViewPortTop(), before.getViewPortTop()) << c.name;
      EXPECT_EQ(s.viewport().getViewPortHeight(), before.getViewPortHeight()) << c.name;
    }
  }
}

// The first chart of a window is a new chart even when it comes as a refresh.
TEST_F(ChartWindowStateTest, FirstChartIsNewEvenAsRefresh) {
  state.setChartRange(0, 100, 100, kChartNoTimeAxis | kChartRefresh | kChartNoTrades);
  EXPECT_FALSE(state.trades);
  EXPECT_DOUBLE_EQ(width(), 1);
  EXPECT_EQ(state.drawFlags() & kChartRefresh, 0u);
}

// The check boxes come from the flags of a new chart and stay on a refresh.
TEST_F(ChartWindowStateTest, CheckBoxesFollowNewChartsOnly) {
  struct Case {
    uint32_t flags;
    bool equity, trades, candles;
  } cases[] = {
      {0, true, true, true},
      {kChartNoTrades, true, false, true},
      {kChartNoEquity, false, true, true},
      {kChartNoCandles, true, true, false},
      {kChartBarPlot, false, false, false},
  };
  for (const Case& c : cases) {
    state.setChartRange(0, 50, 50, c.flags | kChartNoTimeAxis);
    EXPECT_EQ(state.equity, c.equity) << std::hex << c.flags;
    EXPECT_EQ(state.trades, c.trades) << std::hex << c.flags;
    EXPECT_EQ(state.candles, c.candles) << std::hex << c.flags;
    EXPECT_EQ(state.drawFlags(), c.flags | kChartNoTimeAxis) << std::hex << c.flags;
  }
  state.equity = true;
  state.mouseMode = ChartWindowState::MouseMode::ZoomIn;
  state.setChartRange(0, 60, 60, kChartBarPlot | kChartRefresh);
  EXPECT_TRUE(state.equity);
  EXPECT_EQ(state.mouseMode, ChartWindowState::MouseMode::ZoomIn);
  state.setChartRange(0, 60, 60, kChartBarPlot);
  EXPECT_FALSE(state.equity);
  EXPECT_EQ(state.mouseMode, ChartWindowState::MouseMode::Move);
}

// Unchecking a curve sets its flag for the next chart and keeps the zoom.
TEST_F(ChartWindowStateTest, CurveTogglesSetFlagsAndKeepTheZoom) {
  indexChart(400, 0);
  state.showBars(100, 200);
  const double w = width(), l = left();
  EXPECT_EQ(state.drawFlags(), 0u);
  state.trades = false;
  EXPECT_EQ(state.drawFlags(), kChartNoTrades);
  state.equity = false;
  EXPECT_EQ(state.drawFlags(), kChartNoTrades | kChartNoEquity);
  state.candles = false;
  state.trades = true;
  EXPECT_EQ(state.drawFlags(), kChartNoEquity | kChartNoCandles);
  EXPECT_DOUBLE_EQ(width(), w);
  EXPECT_DOUBLE_EQ(left(), l);
}

// One wheel turn forward over the plot area: 0.9 of the width, the value under
// the mouse stays where it was; never fewer than ten bars; backward zooms out
// by as much; off the plot area nothing happens.
TEST_F(ChartWindowStateTest, WheelZoomsAroundTheMouse) {
  indexChart(1000);
  const int mouseX = 240;  // a quarter into the plot area
  auto valueUnderMouse = [&] {
    const double f = double(mouseX - 40) / 800;
    return state.viewport().getValueAtViewPort("x", left() + f * width());
  };
  const double before = valueUnderMouse();
  ASSERT_TRUE(state.wheel(true, mouseX, 100));
  EXPECT_DOUBLE_EQ(width(), 0.9);
  EXPECT_NEAR(valueUnderMouse(), before, 1e-9);
  EXPECT_NEAR(left(), 0.1 * 0.25, 1e-12);

  ASSERT_TRUE(state.wheel(false, mouseX, 100));
  EXPECT_NEAR(width(), 1.0, 1e-12);

  for (int i = 0; i < 100; ++i) state.wheel(true, mouseX, 100);
  EXPECT_NEAR(width(), 10.0 / 1000, 1e-12);
  EXPECT_NEAR(state.lastVisibleBar() - state.firstVisibleBar(), 10, 1);

  const double l = left(), w = width();
  EXPECT_FALSE(state.wheel(true, 20, 100));   // left axis labels
  EXPECT_FALSE(state.wheel(true, 300, 410));  // under the plot area
  EXPECT_DOUBLE_EQ(left(), l);
  EXPECT_DOUBLE_EQ(width(), w);
}

// "Move" drags the view against the mouse; "Zoom +" halves the view around
// the click; "Zoom Out" shows everything.
TEST_F(ChartWindowStateTest, DragClickZoomAndZoomOut) {
  indexChart(800);
  ASSERT_TRUE(state.clickZoom(440, 50));  // the middle of the plot area
  EXPECT_DOUBLE_EQ(width(), 0.5);
  EXPECT_DOUBLE_EQ(left(), 0.25);
  EXPECT_EQ(state.firstVisibleBar(), 200);
  EXPECT_EQ(state.lastVisibleBar(), 600);

  ASSERT_TRUE(state.drag(-160));  // a fifth of the plot to the left: the view moves right
  EXPECT_DOUBLE_EQ(left(), 0.35);
  ASSERT_TRUE(state.drag(800));   // stops at the first bar
  EXPECT_DOUBLE_EQ(left(), 0);
  EXPECT_FALSE(state.drag(10));   // nothing left to move

  state.zoomOut();
  EXPECT_DOUBLE_EQ(width(), 1);
  EXPECT_DOUBLE_EQ(left(), 0);
}

// The scroll bar: disabled while everything is visible; otherwise a page of
// the view's width, lines of a tenth of a page, ends and thumb positions.
TEST_F(ChartWindowStateTest, ScrollBarFollowsAndMovesTheView) {
  const int R = ChartWindowState::kScrollRange;
  indexChart(1000);
  EXPECT_FALSE(state.scrollBar().enabled);
  EXPECT_FALSE(state.scroll(ChartWindowState::ScrollRequest::PageRight));

  state.showBars(0, 250);
  const ChartWindowState::ScrollBar bar = state.scrollBar();
  ASSERT_TRUE(bar.enabled);
  EXPECT_EQ(bar.range, R);
  EXPECT_EQ(bar.page, int(std::ceil(R * 0.25)));
  EXPECT_EQ(bar.position, 0);

  using Req = ChartWindowState::ScrollRequest;
  struct Step {
    Req request;
    int thumb;
    long long position;  // expected position afterwards
  } steps[] = {
      {Req::LineRight, 0, bar.page / 10},
      {Req::PageRight, 0, bar.page / 10 + bar.page},
      {Req::LineLeft, 0, bar.page},
      {Req::PageLeft, 0, 0},
      {Req::PageLeft, 0, 0},
      {Req::Thumb, R / 2, R / 2},
      {Req::RightEnd, 0, int((1 - 0.25) * R)},
      {Req::LeftEnd, 0, 0},
  };
  for (const Step& s : steps) {
    state.scroll(s.request, s.thumb);
    EXPECT_NEAR(left(), double(s.position) / R, 1.0 / R) << int(s.request);
    EXPECT_EQ(state.scrollBar().position, s.position) << int(s.request);
  }
}

// The date picker moves the left edge to midnight of the picked day; charts
// without a time axis have none.
TEST_F(ChartWindowStateTest, DatePickerMovesTheLeftEdge) {
  std::vector<double> times;
  for (int d = 0; d <= 30; ++d) times.push_back(charts::chartTime(2024, 1, 1) + d * 86400.0);
  state.setChartRange(times.front(), times.back(), 30, 0, times);
  state.showBars(0, 10);
  ASSERT_TRUE(state.pickDate(2024, 1, 11));
  EXPECT_NEAR(state.leftTime(), charts::chartTime(2024, 1, 11), 1e-3);
  EXPECT_EQ(state.firstVisibleBar(), 10);
  EXPECT_EQ(state.lastVisibleBar(), 20);
  EXPECT_FALSE(state.pickDate(2024, 1, 11));  // already there

  indexChart(30);
  EXPECT_FALSE(state.pickDate(2024, 1, 11));
}

// On bars of weekdays only, the date shown is that of the first bar in view,
// never a day of a weekend between bars; a picked date puts the first bar at
// or after it first in view, and a date before the chart shows its first bar.
TEST_F(ChartWindowStateTest, DatesAreThoseOfTheFirstBarInView) {
  std::vector<double> times;  // weekdays from Monday 2024-10-07
  for (int d = 0; times.size() < 41; ++d)
    if (d % 7 < 5) times.push_back(charts::chartTime(2024, 10, 7) + d * 86400.0);
  state.setChartRange(times.front(), times.back(), 40, 0, times);
  state.setPlotArea(40, 4, 800, 400);
  state.showBars(0, 10);
  struct Pick {
    int year, month, day;
    int first;  // the first bar in view after the pick
  } picks[] = {
      {2024, 10, 17, 8},   // a Thursday: its own bar
      {2024, 10, 19, 10},  // a Saturday: the Monday after it
      {2023, 5, 1, 0},     // before the chart: its first bar
      {2024, 10, 21, 10},
  };
  for (const Pick& p : picks) {
    state.pickDate(p.year, p.month, p.day);
    EXPECT_EQ(state.leftTime(), times[size_t(p.first)]) << p.month << "-" << p.day;
  }
  // A left edge that falls on a Sunday: the Friday's bar is the first drawn.
  state.showBars(0, 10);
  const double sunday = charts::chartTime(2024, 10, 13) + 3600;
  for (int i = 0; i < 100000 && state.visibleX0() < sunday; ++i) state.drag(-1);
  ASSERT_LT(state.visibleX0(), charts::chartTime(2024, 10, 14));
  EXPECT_EQ(state.leftTime(), times[4]);  // Friday 2024-10-11
}

// "Step" unchecks "Replay" and sends 1, "Skip" 2, "Replay" 3 and 4; a refresh
// while "Replay" is checked sends 5; a new chart unchecks it.
TEST_F(ChartWindowStateTest, ReplayCommands) {
  indexChart(100);
  state.setReplay(true);
  EXPECT_TRUE(state.replay());
  state.setChartRange(0, 101, 101, kChartNoTimeAxis | kChartRefresh);
  EXPECT_TRUE(state.replay());
  state.skip();
  state.setReplay(false);
  state.setReplay(true);
  state.step();
  EXPECT_FALSE(state.replay());
  state.setReplay(true);
  state.setChartRange(0, 100, 100, kChartNoTimeAxis);  // a new chart
  EXPECT_FALSE(state.replay());
  EXPECT_EQ(sent, (std::vector<int>{3, 5, 2, 4, 3, 1, 3}));
}

}  // namespace
}  // namespace analysis
