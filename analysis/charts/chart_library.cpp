// The chart factory, the chart time utilities and the viewport manager.
#include "analysis/charts/chart_library.h"

#include <algorithm>
#include <cmath>

#include "analysis/charts/drawn_chart.h"
#include "platform/clock.h"

namespace analysis::charts {
namespace {

// Null stands for the drawing chart. createFinanceChart reads the pointer at each call, so
// installing a factory affects only charts created afterwards.
ChartFactory factory = nullptr;

using platform::kSecondsPerDay;

// Days from 0001-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, so the leap day ends a
  // counted year and needs no case of its own.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // For 0001-01-01 the counted month is 10: (153 * 10 + 2) / 5 + 1 - 1 = 306, which the final -
  // 306 turns into day 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 306;  // days from 0000-03-01 shifted to 0001-01-01
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 306;
  // Taking off 146096 first makes the division round down for negative days, where integer
  // division alone would round towards zero.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

}  // namespace

std::unique_ptr<FinanceChart> createFinanceChart(int width) {
  return factory ? factory(width) : createDrawnChart(width);
}

void setChartFactory(ChartFactory f) { factory = f; }

// Fields are summed without range checks, so day 32 of January equals 1 February. The month must
// be 1 to 12.
double chartTime(int year, int month, int day, int hour, int minute, int second) {
  // 0001-01-01 is day 0 of this count: daysFromCivil(1, 1, 1) == 0.
  return double(daysFromCivil(year, month, day)) * kSecondsPerDay + hour * 3600.0 + minute * 60.0 + second;
}

ChartDate chartDate(double t) {
  ChartDate d{};
  // Floor keeps the time of day positive before day 0: t = -1 gives day -1 and 23:59:59.
  const double days = std::floor(t / kSecondsPerDay);
  civilFromDays(int64_t(days), d.year, d.month, d.day);
  const int64_t seconds = int64_t(std::floor(t - days * kSecondsPerDay));
  d.hour = int(seconds / 3600);
  d.minute = int(seconds / 60 % 60);
  d.second = int(seconds % 60);
  return d;
}

int getChartYMD(double t) {
  const ChartDate d = chartDate(t);
  return d.year * 10000 + d.month * 100 + d.day;
}

double bSearch(const double* a, int count, double value) {
  if (!a || count <= 0 || value <= a[0]) return 0;
  if (value >= a[count - 1]) return count - 1;
  // The two checks above guarantee that a[i + 1] exists. In {10, 20, 40} the value 25 gives i = 1
  // and the result 1 + 5 / 20 = 1.25.
  const int i = int(std::upper_bound(a, a + count, value) - a) - 1;  // a[i] <= value < a[i+1]
  const double span = a[i + 1] - a[i];
  return span > 0 ? i + (value - a[i]) / span : i;
}

void ViewPortManager::setFullRange(const std::string& id, double minValue, double maxValue) {
  // Any id other than "y" means the x range.
  Range& r = id == "y" ? y_ : x_;
  r.min = minValue;
  r.max = maxValue;
}

void ViewPortManager::setViewPortWidth(double width) {
  width_ = std::min(std::max(width, zoomInWidth_), zoomOutWidth_);
  width_ = clamp01(width_);
  // A wider viewport pushes its left edge back: left 0.8 with a new width of 0.5 becomes 0.5.
  left_ = std::min(left_, 1 - width_);
}

void ViewPortManager::setViewPortHeight(double height) {
  height_ = clamp01(std::min(std::max(height, zoomInHeight_), zoomOutHeight_));
  top_ = std::min(top_, 1 - height_);
}

// The limit depends on the current width, so set the width first: at width 1 every left becomes 0.
void ViewPortManager::setViewPortLeft(double left) { left_ = std::min(std::max(left, 0.0), 1 - width_); }
void ViewPortManager::setViewPortTop(double top) { top_ = std::min(std::max(top, 0.0), 1 - height_); }

// A new limit does not resize the current viewport; it takes effect at the next size setter.
void ViewPortManager::setZoomInWidthLimit(double limit) { zoomInWidth_ = clamp01(limit); }
void ViewPortManager::setZoomInHeightLimit(double limit) { zoomInHeight_ = clamp01(limit); }
void ViewPortManager::setZoomOutWidthLimit(double limit) { zoomOutWidth_ = clamp01(limit); }
void ViewPortManager::setZoomOutHeightLimit(double limit) { zoomOutHeight_ = clamp01(limit); }

double ViewPortManager::getValueAtViewPort(const std::string& id, double position) const {
  const Range& r = range(id);
  return r.min + position * (r.max - r.min);
}

double ViewPortManager::getViewPortAtValue(const std::string& id, double value) const {
  const Range& r = range(id);
  // An empty range gives 0 instead of a division by zero.
  return r.max != r.min ? (value - r.min) / (r.max - r.min) : 0;
}

void ViewPortManager::setPlotArea(int left, int top, int width, int height) {
  plotLeft_ = left;
  plotTop_ = top;
  plotWidth_ = width;
  plotHeight_ = height;
}

}  // namespace analysis::charts
