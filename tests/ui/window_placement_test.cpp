// The chart window's place: beside the main window where the screen has
// room, else with the main window moved, else smaller, else below; never over
// the main window or the control panel while any of these fits.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ui {

// Both operators stand in ui itself, not in the unnamed namespace below, because EXPECT_EQ looks
// them up through ScreenRect's namespace; without this one a failure could not print x,y
// widthxheight.
std::ostream& operator<<(std::ostream& os, const ScreenRect& r) {
  return os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}
bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace {

// The wanted size and the least size it may shrink to. With the main window 330 wide, a 1024
// screen leaves 694, so the chart shrinks; a 700 screen leaves 370, under 480, so it goes below.
constexpr int kWidth = 900, kHeight = 640, kLeastWidth = 480, kLeastHeight = 300;

struct Case {
  const char* what;
  ScreenRect work, main, panel;
  ScreenRect chart;  // expected
  // Horizontal move of the main window, negative to the left: 1600 - 900 - 330 puts it at 370, so
  // from 635 the shift is -265.
  int mainShift;
  bool clear;  // the chart covers neither window
};

TEST(ChartWindowPlacementTest, BesideMovedSmallerOrBelow) {
  const ScreenRect wide{0, 0, 1600, 1000}, narrow{0, 0, 1024, 768};
  // A panel given as {} stands for none. The short panel ends at 304, and 304 + 640 fits in 1000;
  // the tall one ends at 904, so the chart goes right of it, at 630.
  const Case cases[] = {
      {"room on the right", wide, {0, 200, 330, 600}, {}, {330, 200, kWidth, kHeight}, 0, true},
      {"room on the left only", wide, {1270, 200, 330, 600}, {}, {370, 200, kWidth, kHeight}, 0, true},
      {"centred on a wide screen: the main window moves left", wide, {635, 200, 330, 600}, {},
       {700, 200, kWidth, kHeight}, -265, true},
      {"kept inside the work area at the bottom", wide, {0, 700, 330, 290}, {}, {330, 360, kWidth, kHeight}, 0, true},
      {"centred on a narrow screen: the main window to the left edge, the chart smaller", narrow,
       {347, 80, 330, 600}, {}, {330, 80, 694, kHeight}, -347, true},
      {"a panel beside the main window: the chart below it", wide, {0, 100, 330, 600}, {330, 104, 300, 200},
       {330, 304, kWidth, kHeight}, 0, true},
      {"a tall panel: the chart beside it", wide, {0, 100, 330, 600}, {330, 104, 300, 800},
       {630, 100, kWidth, kHeight}, 0, true},
      {"a panel moves with the main window", wide, {635, 200, 330, 600}, {965, 204, 300, 150},
       {700, 354, kWidth, kHeight}, -265, true},
      {"no room beside even at the left edge: below", {0, 0, 700, 1000}, {100, 0, 330, 300}, {},
       {0, 300, 700, kHeight}, 0, true},
      {"no room anywhere: over the main window at the right edge", {0, 0, 640, 480}, {100, 10, 330, 460}, {},
       {0, 0, 640, 480}, 0, false},
  };
  for (const Case& c : cases) {
    const ChartPlace p = placeChartWindow(c.work, c.main, c.panel, kWidth, kHeight, kLeastWidth, kLeastHeight);
    EXPECT_EQ(p.chart, c.chart) << c.what;
    EXPECT_EQ(p.mainShift, c.mainShift) << c.what;
    // The bounds hold in every row, even where the chart has to cover the main window.
    EXPECT_GE(p.chart.x, c.work.x) << c.what;
    EXPECT_GE(p.chart.y, c.work.y) << c.what;
    EXPECT_LE(p.chart.right(), c.work.right()) << c.what;
    EXPECT_LE(p.chart.bottom(), c.work.bottom()) << c.what;
    // Overlap is judged after the shift, which moves the panel too. Touching edges must not count
    // as overlap: a chart at x 330 beside a window ending at 330 is clear.
    ScreenRect main = c.main, panel = c.panel;
    main.x += p.mainShift;
    panel.x += p.mainShift;
    EXPECT_EQ(!p.chart.intersects(main) && !p.chart.intersects(panel), c.clear) << c.what;
  }
}

}  // namespace
}  // namespace ui
