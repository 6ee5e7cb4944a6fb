// Axis arithmetic of the drawing chart: the scale and ticks of a linear or
// logarithmic y axis, tick label texts, and the date labels of a time axis,
// chosen by the visible time span so that labels never crowd. Pure functions.
#pragma once

#include <string>
#include <vector>

namespace analysis::charts {

struct AxisScale {
  double min = 0, max = 1;  // the axis ends
  bool log = false;
  std::vector<double> ticks;
  int decimals = 0;         // of the tick labels; -1: chosen per label
  // Where the painter lays the axis out: the pixel row of max and the pixels
  // from max to min.
  double top = 0, length = 1;
  // Position 0..1 of a value along the axis (0 at min).
  double fraction(double v) const;
};

// A linear scale that holds [lo, hi], with ends on ticks of a 1-2-5 step and
// about length / spacing intervals (at least one).
AxisScale linearScale(double lo, double hi, double length, double spacing);
// A logarithmic scale over [lo, hi] (positive; other values are replaced),
// ticks at 1, 2 and 5 times powers of ten while they stay spacing apart.
AxisScale logScale(double lo, double hi, double length, double spacing);

// The label of a tick value.
std::string tickLabel(double v, int decimals);

struct DateLabel {
  int index;         // entry of the time array that starts the labelled unit
  std::string text;  // "2021", "Mar", "Mar 05", "14:00"
};
// Labels for a time axis of count ascending chart times drawn pixelsPerEntry
// apart: the finest calendar unit (minutes up to decades) whose labels fit
// minSpacing apart labels every entry that starts a new unit: within a day
// the entries at round clock times (whole minutes or hours from midnight, the
// first entry in view only when it is at one), else every so many days with
// data; labels closer than minSpacing to the previous one are dropped.
std::vector<DateLabel> dateLabels(const double* times, int count, double pixelsPerEntry, double minSpacing);

}  // namespace analysis::charts
