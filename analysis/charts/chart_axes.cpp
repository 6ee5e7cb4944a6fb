// Axis scales, tick labels and date labels.
#include "analysis/charts/chart_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

constexpr double kDay = 86400;

// Label steps shorter than a day, in seconds.
const double kSubDaySteps[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 14400, 21600, 28800, 43200};
// Label steps of a day and more, in days with data.
const int kDaySteps[] = {1, 2, 5, 10, 20, 40, 60, 120, 250, 500, 1250, 2500, 5000, 12500, 25000};

long long dayNumber(double t) { return (long long)std::floor(t / kDay); }

// The usual distance of two entries: the median of the distances (gaps such
// as weekends and nights lie above it), in seconds.
double typicalSpacing(const double* times, int count) {
  std::vector<double> d;
  d.reserve(size_t(count));
  for (int i = 1; i < count; i++)
    if (times[i] > times[i - 1]) d.push_back(times[i] - times[i - 1]);
  if (d.empty()) return kDay;
  std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
  return d[d.size() / 2];
}

// The entries of a usual day with data: the median count of the days with
// data (a Sunday's few bars or a shortened day lie below it), at least 1.
double entriesPerDay(const double* times, int count) {
  std::vector<int> perDay;
  for (int i = 0; i < count; i++) {
    if (i == 0 || dayNumber(times[i]) != dayNumber(times[i - 1])) perDay.push_back(0);
    perDay.back()++;
  }
  if (perDay.empty()) return 1;
  std::nth_element(perDay.begin(), perDay.begin() + perDay.size() / 2, perDay.end());
  return std::max(1, perDay[perDay.size() / 2]);
}

// The entries between two labels: the fewest of a round step (minutes and
// hours within a day, else whole days with data) that keep the labels
// least entries apart; seconds receives the step's length.
int labelStep(const double* times, int count, int least, double* seconds) {
  const double spacing = typicalSpacing(times, count);
  const double perDay = entriesPerDay(times, count);
  for (double step : kSubDaySteps) {
    const double k = step / spacing;
    if (k < 1 - 1e-9 || k >= perDay || std::fabs(k - std::round(k)) > 1e-6) continue;
    if (std::round(k) >= least) {
      *seconds = step;
      return int(std::round(k));
    }
  }
  // Entries of an uneven length (candles of several bars): a 1-2-5 count.
  for (int base = 1; base < perDay; base *= 10)
    for (int m : {1, 2, 5})
      if (m * base >= least && m * base < perDay) {
        *seconds = m * base * spacing;
        return m * base;
      }
  for (int days : kDaySteps) {
    const int k = std::max(1, int(std::lround(days * perDay)));
    if (k >= least) {
      *seconds = std::max(days * kDay, k * spacing);
      return k;
    }
  }
  *seconds = least * spacing;
  return least;
}

// The round step of the clock (minutes and hours that divide a day) that
// is not shorter than seconds; a day beyond the longest.
double roundClockStep(double seconds) {
  for (double step : kSubDaySteps)
    if (step >= seconds * (1 - 1e-9)) return step;
  return kDay;
}

std::string dayText(const ChartDate& d) {
  char text[16];
  snprintf(text, sizeof text, "%s %02d", kMonths[(d.month + 11) % 12], d.day);
  return text;
}

// The text of a label: the time of day on steps within a day while the day
// stays that of the label before, else the day; the first label and the
// first of a new year carry the year, so that a date is never left without it.
std::string labelText(bool withinDay, double t, double previous, bool first) {
  const ChartDate d = chartDate(t);
  char text[32];
  if (withinDay && !first && dayNumber(t) == dayNumber(previous)) {
    snprintf(text, sizeof text, "%02d:%02d", d.hour, d.minute);
    return text;
  }
  if (!first && chartDate(previous).year == d.year) return dayText(d);
  snprintf(text, sizeof text, "%s %d", dayText(d).c_str(), d.year);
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
  const int least = std::max(1, int(std::ceil(std::max(minSpacing, 1.0) / pixelsPerEntry - 1e-9)));
  double seconds = 0;
  const int step = labelStep(times, count, least, &seconds);
  const double perDay = entriesPerDay(times, count);
  if (seconds >= kDay && perDay < 1.5) {  // a day or more per entry: every step-th entry
    for (int i = 0; i < count; i += step)
      labels.push_back({i, labelText(false, times[i], i > 0 ? times[i - step] : 0, i == 0)});
    return labels;
  }
  // Entries within a day: the entries that begin a round unit of the clock
  // (a whole number of minutes or hours from midnight) or, for steps of days,
  // every so many days with data; the first entry only where it begins one.
  const double unit = seconds < kDay ? roundClockStep(seconds) : kDay;
  const int days = seconds < kDay ? 1 : std::max(1, int(std::lround(step / perDay)));
  long long dayCount = 0;
  int last = -1;
  for (int i = 0; i < count; i++) {
    bool begins;
    if (seconds < kDay) {
      const double slot = std::floor(times[i] / unit + 1e-9);
      begins = i == 0 ? std::fabs(times[i] - slot * unit) < 1e-3 : slot != std::floor(times[i - 1] / unit + 1e-9);
    } else {
      begins = i > 0 && dayNumber(times[i]) != dayNumber(times[i - 1]) && dayCount++ % days == 0;
    }
    if (!begins || (last >= 0 && i - last < least)) continue;
    labels.push_back({i, labelText(seconds < kDay, times[i], last >= 0 ? times[last] : 0, last < 0)});
    last = i;
  }
  return labels;
}

}  // namespace analysis::charts
