// The chart window's state: viewport set-up for new and refreshed charts, the
// controls that move the viewport, the chart flags of the check boxes and the
// replay commands.
#include "analysis/chart_window_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/chart_building.h"
#include "engine/run/run_functions.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"

namespace analysis {
namespace {

constexpr int kLeastBars = 10;          // zooming in stops at ten bars in view
constexpr double kWheelStep = 0.9;      // one wheel turn shrinks the view to this share
constexpr double kClickZoom = 0.5;      // a "Zoom +" click halves the view
constexpr uint32_t kCurveFlags = kChartNoTrades | kChartNoEquity | kChartNoCandles;

ViewerCommandSender commandSender = nullptr;

// A command sent now starts a replay run: the run loop takes it (no test
// records it) and no run is under way.
bool startsRun() { return !commandSender && !engine::runModeOn(); }

void send(int command) {
  if (commandSender)
    commandSender(command);
  else
    engine::onViewerCommand(command);
}

}  // namespace

void setViewerCommandSender(ViewerCommandSender sender) { commandSender = sender; }

void ChartWindowState::setChartRange(double x0, double x1, int bars, uint32_t flags, std::vector<double> times,
                                     bool sameRun) {
  const bool hadChart = bars_ != 0;
  if (!hadChart) flags &= ~kChartRefresh;
  flags_ = flags;
  const bool refresh = flags & kChartRefresh;
  const bool shownAgain = refresh && sameRun && x0 == x0_ && x1 == x1_ && bars == bars_;
  if (!refresh) {
    equity = !(flags & kChartNoEquity);
    trades = !(flags & kChartNoTrades);
    candles = !(flags & kChartNoCandles);
    if (!holdReplay_) replay_ = false;
    mouseMode = MouseMode::Move;
  }
  holdReplay_ = false;
  x0_ = x0;
  x1_ = x1;
  previousBars_ = bars_;
  bars_ = bars;
  times_ = std::move(times);
  if (times_.size() != size_t(bars) + 1) {
    times_.resize(size_t(std::max(bars, 0)) + 1);
    for (int i = 0; i <= bars; ++i) times_[i] = x0 + (x1 - x0) * i / std::max(bars, 1);
  }

  // The view keeps as many bars after a refresh, and ends at the newest bar;
  // the chart shown again keeps its view as it is.
  if (!shownAgain) {
    double width = 1;
    if (previousBars_ > 0 && refresh && bars > 0) width = viewport_.getViewPortWidth() * previousBars_ / bars;
    viewport_.setFullRange("x", x0, x1);
    viewport_.setZoomInWidthLimit(bars > 0 ? double(kLeastBars) / bars : 1);
    viewport_.setViewPortWidth(width);
    viewport_.setViewPortLeft(1 - viewport_.getViewPortWidth());
  }
  if (replay_) send(5);
}

bool ChartWindowState::hasTimeAxis() const { return !(flags_ & kChartNoTimeAxis); }

double ChartWindowState::visibleX0() const {
  return viewport_.getValueAtViewPort("x", viewport_.getViewPortLeft());
}

double ChartWindowState::visibleX1() const {
  return viewport_.getValueAtViewPort("x", viewport_.getViewPortLeft() + viewport_.getViewPortWidth());
}

uint32_t ChartWindowState::drawFlags() const {
  uint32_t flags = flags_ & ~(kCurveFlags | kChartRefresh);
  if (!trades) flags |= kChartNoTrades;
  if (!equity) flags |= kChartNoEquity;
  if (!candles) flags |= kChartNoCandles;
  return flags;
}

double ChartWindowState::barAt(double x) const {
  return charts::bSearch(times_.data(), int(times_.size()), x);
}

int ChartWindowState::firstVisibleBar() const { return int(std::lround(barAt(visibleX0()))); }
int ChartWindowState::lastVisibleBar() const { return int(std::lround(barAt(visibleX1()))); }

bool ChartWindowState::onPlotArea(int x, int y) const {
  const auto& v = viewport_;
  return x >= v.getPlotAreaLeft() && x < v.getPlotAreaLeft() + v.getPlotAreaWidth() && y >= v.getPlotAreaTop() &&
         y < v.getPlotAreaTop() + v.getPlotAreaHeight();
}

void ChartWindowState::zoomOut() {
  viewport_.setViewPortWidth(1);
  viewport_.setViewPortLeft(0);
}

bool ChartWindowState::wheel(bool forward, int x, int y) {
  if (!hasChart() || !onPlotArea(x, y)) return false;
  auto& v = viewport_;
  const double oldWidth = v.getViewPortWidth(), oldHeight = v.getViewPortHeight();
  const double factor = forward ? kWheelStep : 1 / kWheelStep;
  v.setViewPortWidth(oldWidth * factor);
  v.setViewPortHeight(oldHeight * factor);
  const double fx = double(x - v.getPlotAreaLeft()) / std::max(v.getPlotAreaWidth(), 1);
  const double fy = double(y - v.getPlotAreaTop()) / std::max(v.getPlotAreaHeight(), 1);
  v.setViewPortLeft(v.getViewPortLeft() + (oldWidth - v.getViewPortWidth()) * fx);
  v.setViewPortTop(v.getViewPortTop() + (oldHeight - v.getViewPortHeight()) * fy);
  return true;
}

bool ChartWindowState::clickZoom(int x, int y) {
  if (!hasChart() || !onPlotArea(x, y)) return false;
  auto& v = viewport_;
  const double oldWidth = v.getViewPortWidth();
  v.setViewPortWidth(oldWidth * kClickZoom);
  const double fx = double(x - v.getPlotAreaLeft()) / std::max(v.getPlotAreaWidth(), 1);
  v.setViewPortLeft(v.getViewPortLeft() + (oldWidth - v.getViewPortWidth()) * fx);
  return true;
}

bool ChartWindowState::drag(int dx) {
  if (!hasChart()) return false;
  const double plotWidth = std::max(viewport_.getPlotAreaWidth(), 1);
  return moveLeft(viewport_.getViewPortLeft() - dx / plotWidth * viewport_.getViewPortWidth());
}

void ChartWindowState::showBars(int first, int last) {
  if (!hasChart()) return;
  first = std::clamp(first, 0, bars_);
  last = std::clamp(last, first, bars_);
  const double left = viewport_.getViewPortAtValue("x", times_[first]);
  const double right = viewport_.getViewPortAtValue("x", times_[last]);
  viewport_.setViewPortWidth(right - left);
  viewport_.setViewPortLeft(left);
}

ChartWindowState::ScrollBar ChartWindowState::scrollBar() const {
  ScrollBar bar;
  const double width = viewport_.getViewPortWidth();
  if (!hasChart() || width >= 1) return bar;
  bar.enabled = true;
  bar.range = kScrollRange;
  bar.page = int(std::ceil(kScrollRange * width));
  bar.position = int(std::lround(viewport_.getViewPortLeft() * kScrollRange));
  return bar;
}

bool ChartWindowState::scroll(ScrollRequest request, int thumb) {
  const ScrollBar bar = scrollBar();
  if (!bar.enabled) return false;
  const int line = bar.page >= 11 ? bar.page / 10 : 1;
  long long position = bar.position;
  switch (request) {
    case ScrollRequest::LineLeft: position -= line; break;
    case ScrollRequest::LineRight: position += line; break;
    case ScrollRequest::PageLeft: position -= bar.page; break;
    case ScrollRequest::PageRight: position += bar.page; break;
    case ScrollRequest::Thumb: position = thumb; break;
    case ScrollRequest::LeftEnd: position = 0; break;
    case ScrollRequest::RightEnd: position = kScrollRange; break;
  }
  position = std::clamp<long long>(position, 0, kScrollRange);
  return moveLeft(double(position) / kScrollRange);
}

double ChartWindowState::leftTime() const {
  if (!hasChart()) return visibleX0();
  // As chart building finds the first bar of the view.
  const int first = std::clamp(int(std::floor(barAt(visibleX0()))), 0, bars_);
  return times_[size_t(first)];
}

bool ChartWindowState::pickDate(int year, int month, int day) {
  if (!hasChart() || !hasTimeAxis()) return false;
  const double date = charts::chartTime(year, month, day);
  const int first = std::clamp(int(std::ceil(barAt(date))), 0, bars_);
  // A little past the bar's time, so that rounding keeps it the first bar.
  const double past = first < bars_ ? (times_[size_t(first) + 1] - times_[size_t(first)]) * 1e-3 : 0;
  return moveLeft(viewport_.getViewPortAtValue("x", times_[size_t(first)] + past));
}

bool ChartWindowState::moveLeft(double left) {
  const double before = viewport_.getViewPortLeft();
  viewport_.setViewPortLeft(left);
  return viewport_.getViewPortLeft() != before;
}

void ChartWindowState::step() {
  replay_ = false;
  send(1);
}

void ChartWindowState::skip() { send(2); }

void ChartWindowState::setReplay(bool on) {
  replay_ = on;
  // Pressed while no run is under way, "Replay" starts the replay run and
  // stays pressed through that run's first chart, which is a new one: the
  // run plays at once.
  holdReplay_ = on && startsRun();
  send(on ? 3 : 4);
  holdReplay_ = false;
}

}  // namespace analysis
