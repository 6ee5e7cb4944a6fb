// Where the chart window goes on the screen: a place that covers neither the
// main window nor the control panel. Plain geometry in screen pixels, without
// a window system, so that the views and the tests share it.
#pragma once

namespace ui {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }    // first column past the rectangle
  int bottom() const { return y + height; }  // first row past the rectangle
  bool empty() const { return width <= 0 || height <= 0; }
  bool intersects(const ScreenRect& o) const {
    return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
};

struct ChartPlace {
  ScreenRect chart;  // the chart window's outer rectangle
  int mainShift = 0; // pixels the main window (and the panel beside it) moves right; negative: left
};

// The chart window's place in the work area (the screen less its panels),
// for a window of the wanted size that may shrink to least. In this order:
// beside the main window on the right, then on the left, at the main
// window's top; then, with the main window moved left just as far as makes
// room on its right; then the same with the window shrunk to the room there
// is; then below the main window. A control panel (empty when none) beside
// the main window is kept clear too: the chart then stands below it or
// beside it. Only when none of these fits does the chart lie over the main
// window, at the right edge of the work area.
ChartPlace placeChartWindow(const ScreenRect& work, const ScreenRect& main, const ScreenRect& panel, int wantedWidth,
                            int wantedHeight, int leastWidth, int leastHeight);

}  // namespace ui
