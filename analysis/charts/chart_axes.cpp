// Axis scales, tick labels and date labels.
#include "analysis/charts/chart_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/charts/chart_library.h"

namespace analysis::charts {
namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The smallest 1, 2 or 5 times a power of ten that is not below raw.
double niceStep(double raw, int& exponent) {
  exponent = int(std::floor(std::log10(raw)));
  const double base = std::pow(10.0, exponent);
  for (double m : {1.0, 2.0, 5.0})
    if (m * base >= raw * (1 - 1e-9)) return m * base;
  exponent++;
  return 10 * base;
}

// The largest 1-2-5 value not above v, or the smallest not below it.
double nice125(double v, bool up) {
  const int e = int(std::floor(std::log10(v)));
  const double base = std::pow(10.0, e);
  const double steps[] = {1, 2, 5, 10};
  if (up) {
    for (double m : steps)
      if (m * base >= v * (1 - 1e-9)) return m * base;
    return 10 * base;
  }
  for (int i = 3; i >= 0; i--)
    if (steps[i] * base <= v * (1 + 1e-9)) return steps[i] * base;
  return base;
}

// Calendar units of the time axis, finest first. Weeks start on Monday.
enum class Unit { Minute, Hour, Day, Week, Month, Year };
struct UnitStep {
  Unit unit;
  int count;
  double seconds;  // typical length
};
const UnitStep kUnits[] = {
    {Unit::Minute, 1, 60},        {Unit::Minute, 5, 300},        {Unit::Minute, 15, 900},
    {Unit::Minute, 30, 1800},     {Unit::Hour, 1, 3600},         {Unit::Hour, 3, 10800},
    {Unit::Hour, 6, 21600},       {Unit::Hour, 12, 43200},       {Unit::Day, 1, 86400},
    {Unit::Day, 2, 172800},       {Unit::Week, 1, 604800},
    {Unit::Month, 1, 2629800},    {Unit::Month, 3, 7889400},     {Unit::Month, 6, 15778800},
    {Unit::Year, 1, 31557600},    {Unit::Year, 2, 63115200},     {Unit::Year, 5, 157788000},
    {Unit::Year, 10, 315576000},  {Unit::Year, 20, 631152000},   {Unit::Year, 50, 1577880000},
};

long long bucket(const UnitStep& u, double t) {
  switch (u.unit) {
    case Unit::Minute: return (long long)std::floor(t / (60.0 * u.count));
    case Unit::Hour: return (long long)std::floor(t / (3600.0 * u.count));
    case Unit::Day: return (long long)std::floor(t / (86400.0 * u.count));
    case Unit::Week: {
      // Days since a Monday, in whole weeks.
      static const double monday = chartTime(2001, 1, 1);
      return (long long)std::floor((std::floor(t / 86400.0) - std::floor(monday / 86400.0)) / (7.0 * u.count));
    }
    case Unit::Month: {
      const ChartDate d = chartDate(t);
      return (d.year * 12LL + d.month - 1) / u.count;
    }
    case Unit::Year: return chartDate(t).year / u.count;
  }
  return 0;
}

std::string dayText(const ChartDate& d) {
  char text[16];
  snprintf(text, sizeof text, "%s %02d", kMonths[(d.month + 11) % 12], d.day);
  return text;
}

// The label of a unit's first entry. The first label of the axis and every
// label in a new year carry the year, so that a date is never left without it.
std::string labelText(const UnitStep& u, double t, double previous, bool first) {
  const ChartDate d = chartDate(t);
  const bool newYear = first || chartDate(previous).year != d.year;
  char text[32];
  switch (u.unit) {
    case Unit::Minute:
    case Unit::Hour:
      if (!first && std::floor(t / 86400.0) == std::floor(previous / 86400.0)) {
        snprintf(text, sizeof text, "%02d:%02d", d.hour, d.minute);
        return text;
      }
      [[fallthrough]];
    case Unit::Day:
    case Unit::Week:
      if (!newYear) return dayText(d);
      snprintf(text, sizeof text, "%s %d", dayText(d).c_str(), d.year);
      return text;
    case Unit::Month:
      if (d.month == 1) break;
      if (!newYear) return kMonths[(d.month + 11) % 12];
      snprintf(text, sizeof text, "%s %d", kMonths[(d.month + 11) % 12], d.year);
      return text;
    case Unit::Year: break;
  }
  snprintf(text, sizeof text, "%d", d.year);
  return text;
}

}  // namespace

double AxisScale::fraction(double v) const {
  if (log) {
    if (v <= 0) return -1;
    return (std::log(v) - std::log(min)) / (std::log(max) - std::log(min));
  }
  return (v - min) / (max - min);
}

AxisScale linearScale(double lo, double hi, double length, double spacing) {
  if (!(hi > lo)) {
    const double d = lo != 0 ? std::fabs(lo) * 0.05 : 1;
    lo -= d;
    hi += d;
  }
  const int intervals = std::max(1, int(length / std::max(spacing, 1.0)));
  int exponent = 0;
  double step = niceStep((hi - lo) / intervals, exponent);
  long long k0, k1;
  // Ends on the ticks may add intervals: a larger step until they fit.
  for (;;) {
    k0 = (long long)std::floor(lo / step + 1e-9);
    k1 = std::max((long long)std::ceil(hi / step - 1e-9), k0 + 1);
    if (k1 - k0 <= intervals) break;
    step = niceStep(step * 1.000001, exponent);
  }
  AxisScale s;
  s.min = k0 * step;
  s.max = k1 * step;
  for (long long k = k0; k <= k1; k++) s.ticks.push_back(k * step);
  s.decimals = std::max(0, -exponent);
  return s;
}

AxisScale logScale(double lo, double hi, double length, double spacing) {
  if (!(hi > 0)) hi = 1;
  if (!(lo > 0) || lo > hi) lo = hi / 1000;
  AxisScale s;
  s.log = true;
  s.decimals = -1;
  s.min = nice125(lo, false);
  s.max = nice125(hi, true);
  if (!(s.max > s.min)) s.max = s.min * 10;
  const double decades = std::log10(s.max / s.min);
  const double perDecade = length / std::max(decades, 1e-9);
  // 1-2-5 ticks while the 2..5 gap (0.4 of a decade) stays wide enough, else
  // powers of ten, every k-th one on a crowded axis.
  const bool fine = perDecade * std::log10(2.5) >= spacing;
  const int every = fine ? 1 : std::max(1, int(std::ceil(spacing / std::max(perDecade, 1e-9))));
  const int e0 = int(std::floor(std::log10(s.min))), e1 = int(std::ceil(std::log10(s.max)));
  for (int e = e0; e <= e1; e++) {
    for (double m : {1.0, 2.0, 5.0}) {
      if (!fine && (m != 1 || (e - e0) % every != 0)) continue;
      const double v = m * std::pow(10.0, e);
      if (v >= s.min * (1 - 1e-9) && v <= s.max * (1 + 1e-9)) s.ticks.push_back(v);
    }
  }
  return s;
}

std::string tickLabel(double v, int decimals) {
  if (decimals < 0) {
    const double a = std::fabs(v);
    decimals = a > 0 && a < 1 ? std::min(8, int(std::ceil(-std::log10(a) - 1e-9))) : 0;
  }
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.00"
  char text[64];
  if (std::fabs(v) >= 1e12)
    snprintf(text, sizeof text, "%g", v);
  else
    snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::vector<DateLabel> dateLabels(const double* times, int count, double pixelsPerEntry, double minSpacing) {
  std::vector<DateLabel> labels;
  if (!times || count < 2 || pixelsPerEntry <= 0) return labels;
  const double span = times[count - 1] - times[0];
  const double room = count * pixelsPerEntry / std::max(minSpacing, 1.0);
  const UnitStep* unit = &kUnits[std::size(kUnits) - 1];
  // A quarter of room to spare, so that labels rarely need to be dropped.
  for (const UnitStep& u : kUnits) {
    if (span / u.seconds * 1.25 <= room) {
      unit = &u;
      break;
    }
  }
  double lastX = -1e300, lastTime = 0;
  long long previous = bucket(*unit, times[0]);
  for (int i = 1; i < count; i++) {
    const long long b = bucket(*unit, times[i]);
    if (b == previous) continue;
    previous = b;
    const double x = i * pixelsPerEntry;
    if (x - lastX < minSpacing) continue;
    labels.push_back({i, labelText(*unit, times[i], lastTime, labels.empty())});
    lastX = x;
    lastTime = times[i];
  }
  return labels;
}

}  // namespace analysis::charts
