// The chart window's state, apart from its controls: the chart it holds (the
// full x range, the bar counts of this and the previous chart, the chart kind
// flags), the viewport over the full range, the check boxes, and what each
// control does to them: zoom out, mouse wheel, drag and click zoom, the scroll
// bar, the date picker, the curve toggles and the replay controls. The window
// (ui/wx) shows this state and hands it the controls' events; nothing here
// includes a window header. Replay commands go to the run loop's viewer
// command. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/charts/chart_library.h"

namespace analysis {

// Pixels by which the chart of the window is narrower and lower than the
// window's client area (the right axis' labels and the controls under it).
inline constexpr int kChartWindowMarginX = 96;
inline constexpr int kChartWindowMarginY = 64;

// Where replay commands go: the run loop's viewer command unless a test
// installs a recorder (null: the run loop again).
using ViewerCommandSender = void (*)(int command);
void setViewerCommandSender(ViewerCommandSender sender);

class ChartWindowState {
 public:
  // Mouse usage of the chart: drag scrolls, or a click zooms in.
  enum class MouseMode { Move, ZoomIn };
  // Requests of the scroll bar.
  enum class ScrollRequest { LineLeft, LineRight, PageLeft, PageRight, Thumb, LeftEnd, RightEnd };
  static constexpr int kScrollRange = 0x1FFFFFFF;
  struct ScrollBar {
    bool enabled = false;
    int range = 0, page = 0, position = 0;
  };

  // A new chart, or a refresh of the shown one (flag 0x10): x0..x1 the full
  // x range (chart times, or indexes with the no-time-axis flag), bars the
  // number of bars, times the x value of each bar (bars + 1 entries; empty:
  // evenly spread over x0..x1). A new chart sets the check boxes from the
  // flags, unchecks "Replay" and picks "Move"; a refresh keeps them and keeps
  // as many bars in view as before, and the newest bars come into view. The
  // shown chart handed again (sameRun: the chart is of the run whose chart
  // is shown, as Result hands it; a refresh of the same range and bars)
  // keeps the view where it is. Sends replay command 5 when "Replay" is
  // checked.
  void setChartRange(double x0, double x1, int bars, uint32_t flags, std::vector<double> times = {},
                     bool sameRun = false);
  bool hasChart() const { return bars_ != 0; }
  int bars() const { return bars_; }
  bool hasTimeAxis() const;

  // What the chart of the viewport is filled with: the visible x range and
  // the chart kind flags of the check boxes.
  double visibleX0() const;
  double visibleX1() const;
  uint32_t drawFlags() const;
  // The visible bars (indexes from the first plot bar, both ends included),
  // found from the visible x range.
  int firstVisibleBar() const;
  int lastVisibleBar() const;

  const charts::ViewPortManager& viewport() const { return viewport_; }
  // The plot area of the drawn chart, in pixels of the chart's picture.
  void setPlotArea(int left, int top, int width, int height) { viewport_.setPlotArea(left, top, width, height); }
  bool onPlotArea(int x, int y) const;

  // "Zoom Out": everything in view.
  void zoomOut();
  // The mouse wheel over the plot area: forward zooms in to 0.9 of the view,
  // backward out by as much, the point under the mouse staying in place.
  // False (nothing changes) off the plot area.
  bool wheel(bool forward, int x, int y);
  // Mouse usage "Zoom +": a click zooms in to half the view around the point.
  bool clickZoom(int x, int y);
  // Mouse usage "Move": a drag by dx pixels moves the view the other way.
  bool drag(int dx);
  // The view set to the bars first..last (keys of the window).
  void showBars(int first, int last);

  // The scroll bar of the viewport, and its requests; true when the view moved.
  ScrollBar scrollBar() const;
  bool scroll(ScrollRequest request, int thumb = 0);

  // The date picker: the time of the first bar in view (the first bar that
  // the chart of the view draws), and a picked date (at midnight): the first
  // bar at or after it becomes the first bar in view, as far as the view
  // can go (a date before the chart's first bar shows the first bar). False
  // without a time axis or when the view stays.
  double leftTime() const;
  bool pickDate(int year, int month, int day);

  // The check boxes. Curve toggles change only the flags of the next chart.
  bool equity = true, trades = true, candles = true;
  bool replay() const { return replay_; }
  MouseMode mouseMode = MouseMode::Move;

  // "Step" unchecks "Replay" and sends 1, "Skip" sends 2, "Replay" sends 3
  // when checked and 4 when unchecked. Checked while no run is under way,
  // "Replay" starts a replay run that plays: the run's first chart (a new
  // chart) leaves it checked and so goes on at once.
  void step();
  void skip();
  void setReplay(bool on);
  // The replay run ended: "Replay" is released without a command.
  void endReplay() { replay_ = false; }

 private:
  // Moves the view's left edge; true when it changed.
  bool moveLeft(double left);
  double barAt(double x) const;

  charts::ViewPortManager viewport_;
  std::vector<double> times_;
  uint32_t flags_ = 0;
  double x0_ = 0, x1_ = 0;
  int bars_ = 0, previousBars_ = 0;
  bool replay_ = false;
  bool holdReplay_ = false;  // "Replay" started the run: its first chart keeps it pressed
};

}  // namespace analysis
