// The chart layer's utilities: chart times against the OLE dates of the
// platform clock, the fractional binary search, the viewport manager, axis
// scales and tick labels, and date labels chosen by the visible time span.
#include "analysis/charts/chart_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <ctime>
#include <string>
#include <vector>

#include "analysis/charts/chart_axes.h"
#include "platform/clock.h"

namespace analysis::charts {
namespace {

// Chart times count seconds as OLE dates count days, from another origin.
TEST(ChartTimeTest, AgreesWithOleDates) {
  const double oleOrigin = chartTime(1899, 12, 30);
  struct Case {
    int y, m, d, h, mi, s;
  } cases[] = {{1900, 3, 1, 0, 0, 0},  {1970, 1, 1, 0, 0, 0},   {2000, 2, 29, 23, 59, 59},
               {2020, 2, 29, 12, 0, 0}, {2021, 12, 31, 6, 30, 15}, {2100, 3, 1, 1, 2, 3}};
  for (const Case& c : cases) {
    struct tm t = {};
    t.tm_year = c.y - 1900, t.tm_mon = c.m - 1, t.tm_mday = c.d;
    t.tm_hour = c.h, t.tm_min = c.mi, t.tm_sec = c.s;
    const double chart = chartTime(c.y, c.m, c.d, c.h, c.mi, c.s);
    EXPECT_NEAR((chart - oleOrigin) / 86400.0, platform::oleFromTm(t), 1e-9) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(getChartYMD(chart), c.y * 10000 + c.m * 100 + c.d);
    const ChartDate back = chartDate(chart);
    EXPECT_EQ(back.hour * 3600 + back.minute * 60 + back.second, c.h * 3600 + c.mi * 60 + c.s);
  }
  EXPECT_EQ(chartTime(1, 1, 1), 0);
  EXPECT_EQ(chartTime(2021, 3, 1) - chartTime(2021, 2, 28), 86400);
  EXPECT_EQ(getChartYMD(chartTime(2021, 3, 1) - 1), 20210228);
}

TEST(ChartTimeTest, BinarySearchGivesFractionalIndexes) {
  const double a[] = {1, 2, 4, 8};
  struct Case {
    double value, index;
  } cases[] = {{0, 0}, {1, 0}, {1.5, 0.5}, {3, 1.5}, {4, 2}, {6, 2.5}, {8, 3}, {9, 3}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(bSearch(a, 4, c.value), c.index) << c.value;
  EXPECT_EQ(bSearch(a, 0, 5), 0);
  EXPECT_EQ(bSearch(nullptr, 4, 5), 0);
  const double flat[] = {2, 2, 2};
  EXPECT_GE(bSearch(flat, 3, 2), 0);
}

TEST(ViewPortManagerTest, ValuesPositionsAndLimits) {
  ViewPortManager vp;
  vp.setFullRange("x", 100, 200);
  EXPECT_DOUBLE_EQ(vp.getValueAtViewPort("x", 0.25), 125);
  EXPECT_DOUBLE_EQ(vp.getViewPortAtValue("x", 150), 0.5);
  EXPECT_DOUBLE_EQ(vp.getValueAtViewPort("y", 0.5), 0.5);  // y keeps its own range 0..1
  vp.setZoomInWidthLimit(0.1);
  vp.setViewPortWidth(0.05);
  EXPECT_DOUBLE_EQ(vp.getViewPortWidth(), 0.1);
  vp.setViewPortLeft(0.95);
  EXPECT_DOUBLE_EQ(vp.getViewPortLeft(), 0.9);
  vp.setViewPortWidth(0.5);
  EXPECT_DOUBLE_EQ(vp.getViewPortLeft(), 0.5);  // moved in to keep the view inside
  vp.setViewPortWidth(3);
  EXPECT_DOUBLE_EQ(vp.getViewPortWidth(), 1);
  EXPECT_DOUBLE_EQ(vp.getViewPortLeft(), 0);
  vp.setPlotArea(40, 4, 900, 400);
  EXPECT_EQ(vp.getPlotAreaWidth(), 900);
}

bool onGrid(double v, double step) { return std::fabs(v / step - std::round(v / step)) < 1e-6; }

// Linear scales hold the data, end on ticks of a 1-2-5 step and keep the
// tick spacing.
TEST(AxisScaleTest, LinearScales) {
  struct Case {
    double lo, hi, length, spacing;
  } cases[] = {{1.1312, 1.2687, 400, 32}, {-213, 1480, 120, 32}, {0, 1, 50, 32}, {5, 5, 100, 30}, {1e6, 3e6, 300, 40}};
  for (const Case& c : cases) {
    const AxisScale s = linearScale(c.lo, c.hi, c.length, c.spacing);
    ASSERT_GE(s.ticks.size(), 2u) << c.lo;
    const double step = s.ticks[1] - s.ticks[0];
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
        << step;
    EXPECT_LE(s.min, c.lo);
    EXPECT_GE(s.max, c.hi);
    EXPECT_LT(s.min, s.max);
    EXPECT_TRUE(onGrid(s.min, step) && onGrid(s.max, step)) << s.min << " " << s.max;
    EXPECT_LE((s.max - s.min) / step, std::max(1.0, std::floor(c.length / c.spacing)) + 1e-9) << c.lo;
    EXPECT_DOUBLE_EQ(s.fraction(s.min), 0);
    EXPECT_DOUBLE_EQ(s.fraction(s.max), 1);
  }
  EXPECT_EQ(linearScale(1.1312, 1.2687, 400, 32).decimals, 2);  // step 0.02
}

TEST(AxisScaleTest, LogScales) {
  const AxisScale wide = logScale(1, 1000, 300, 30);
  EXPECT_EQ(wide.ticks, (std::vector<double>{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}));
  EXPECT_NEAR(wide.fraction(10), 1.0 / 3, 1e-12);
  const AxisScale crowded = logScale(1, 1e6, 60, 30);
  EXPECT_EQ(crowded.ticks, (std::vector<double>{1, 1000, 1e6}));
  const AxisScale narrow = logScale(3.2, 4.1, 200, 30);
  EXPECT_EQ(narrow.min, 2);
  EXPECT_EQ(narrow.max, 5);
  EXPECT_LE(narrow.min, 3.2);
  const AxisScale bad = logScale(-5, 100, 200, 30);  // no positive lower end
  EXPECT_GT(bad.min, 0);
  EXPECT_LT(bad.fraction(-1), 0);
}

TEST(AxisScaleTest, TickLabels) {
  EXPECT_EQ(tickLabel(1.25, 2), "1.25");
  EXPECT_EQ(tickLabel(-0.0001, 2), "0.00");
  EXPECT_EQ(tickLabel(1400, 0), "1400");
  EXPECT_EQ(tickLabel(0.002, -1), "0.002");
  EXPECT_EQ(tickLabel(200, -1), "200");
}

// Times of count entries, each step seconds after the previous one.
std::vector<double> series(double start, int count, double step) {
  std::vector<double> t(count);
  for (int i = 0; i < count; i++) t[i] = start + i * step;
  return t;
}

std::vector<std::string> texts(const std::vector<DateLabel>& labels) {
  std::vector<std::string> out;
  for (const DateLabel& l : labels) out.push_back(l.text);
  return out;
}

// Entry times of weekdays only (Monday to Friday) from a Monday on: hours
// from..to (to excluded) every step hours, for count days with data.
std::vector<double> weekdays(double monday, int count, int from, int to, int step) {
  std::vector<double> t;
  for (double day = monday; count > 0; day += 86400) {
    const int weekday = int(std::floor(day / 86400 - chartTime(2001, 1, 1) / 86400)) % 7;  // 0 Monday
    if (weekday >= 5) continue;
    for (int h = from; h < to; h += step) t.push_back(day + h * 3600);
    --count;
  }
  return t;
}

// The entries between neighbouring labels.
std::vector<int> gaps(const std::vector<DateLabel>& labels) {
  std::vector<int> out;
  for (size_t i = 1; i < labels.size(); i++) out.push_back(labels[i].index - labels[i - 1].index);
  return out;
}

// Labels stand at even steps, the step the fewest entries of a round length
// (minutes or hours within a day, else days with data) that keeps them
// apart; within a day they stand at round clock times, also where the view
// begins between them. The first label and the first of a new year carry
// the year.
TEST(DateLabelTest, EvenStepsAtRoundTimes) {
  struct Case {
    const char* what;
    std::vector<double> times;
    double pixels, spacing;
    int step;
    std::vector<std::string> first;  // the texts of the first labels
  } cases[] = {
      {"300 days on 1500 pixels", series(chartTime(2021, 1, 4), 300, 86400), 5, 50, 10,
       {"Jan 04 2021", "Jan 14", "Jan 24", "Feb 03"}},
      {"three days of hours, 10 pixels each", series(chartTime(2021, 1, 4), 72, 3600), 10, 50, 6,
       {"Jan 04 2021", "06:00", "12:00", "18:00", "Jan 05", "06:00"}},
      {"three days of hours, 15 pixels each", series(chartTime(2021, 1, 4), 72, 3600), 15, 50, 4,
       {"Jan 04 2021", "04:00", "08:00", "12:00", "16:00", "20:00", "Jan 05"}},
      {"across a new year", series(chartTime(2020, 12, 29), 6, 86400), 100, 50, 1,
       {"Dec 29 2020", "Dec 30", "Dec 31", "Jan 01 2021", "Jan 02", "Jan 03"}},
      {"weekday bars, two days a step", weekdays(chartTime(2024, 10, 28), 20, 0, 1, 1), 30, 50, 2,
       {"Oct 28 2024", "Oct 30", "Nov 01", "Nov 05", "Nov 07"}},
      {"weekday hours from 08:00, four hours a step", weekdays(chartTime(2024, 11, 4), 5, 8, 24, 1), 14, 50, 4,
       {"Nov 04 2024", "12:00", "16:00", "20:00", "Nov 05", "12:00", "16:00", "20:00"}},
  };
  for (const Case& c : cases) {
    const std::vector<DateLabel> labels = dateLabels(c.times.data(), int(c.times.size()), c.pixels, c.spacing);
    ASSERT_GE(labels.size(), c.first.size()) << c.what;
    EXPECT_EQ(labels[0].index, 0) << c.what << ": the left edge has its label";
    EXPECT_EQ(gaps(labels), std::vector<int>(labels.size() - 1, c.step)) << c.what;
    std::vector<std::string> shown = texts(labels);
    shown.resize(c.first.size());
    EXPECT_EQ(shown, c.first) << c.what;
  }

  // A view that begins at an odd minute of 1-minute bars: the labels stand at
  // whole hours, the first with its date.
  {
    const std::vector<double> t = series(chartTime(2024, 1, 4, 10, 47), 200, 60);
    const std::vector<DateLabel> labels = dateLabels(t.data(), 200, 1, 50);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].index, 13);
    EXPECT_EQ(texts(labels), (std::vector<std::string>{"Jan 04 2024", "12:00", "13:00", "14:00"}));
    for (const DateLabel& l : labels) EXPECT_EQ(chartDate(t[l.index]).minute, 0) << l.text;
  }

  // Twenty years of weeks on 500 pixels: a step of 120 weeks, each label with
  // its year.
  std::vector<double> weeks = series(chartTime(2001, 1, 1), 1044, 7 * 86400);
  std::vector<DateLabel> labels = dateLabels(weeks.data(), 1044, 500.0 / 1044, 50);
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(gaps(labels), std::vector<int>(labels.size() - 1, 120));
  for (const DateLabel& l : labels) EXPECT_EQ(l.text.size(), std::string("Jan 01 2001").size()) << l.text;
}

// A view of a few weeks of 4-hour bars (weekdays only) on a window's chart:
// labels at even steps of whole days or half days, a day's first bar with
// its date and a later one with its time.
TEST(DateLabelTest, AFewWeeksGetDayLabels) {
  for (const auto& [weeks, pixels] : std::vector<std::pair<int, double>>{{3, 800}, {4, 800}, {6, 800}, {2, 1200}}) {
    const std::vector<double> t = weekdays(chartTime(2024, 3, 4), weeks * 5, 0, 24, 4);
    const std::vector<DateLabel> labels = dateLabels(t.data(), int(t.size()), pixels / t.size(), 50);
    EXPECT_GE(labels.size(), size_t(weeks - 1)) << weeks << " weeks";
    for (const DateLabel& l : labels) {
      const ChartDate d = chartDate(t[l.index]);
      EXPECT_TRUE(d.hour == 0 || d.hour == 12) << l.text;
      if (d.hour == 0)
        EXPECT_TRUE(l.text.substr(0, 3) == "Mar" || l.text.substr(0, 3) == "Apr") << l.text;
      else
        EXPECT_EQ(l.text, "12:00");
    }
    const std::vector<int> between = gaps(labels);
    EXPECT_EQ(between, std::vector<int>(between.size(), between.empty() ? 0 : between[0])) << weeks << " weeks";
    for (int g : between) EXPECT_GE(g * pixels / t.size(), 50) << weeks << " weeks";
  }
}

TEST(DateLabelTest, LabelsKeepTheirDistance) {
  for (double pixels : {0.5, 1.0, 3.0, 12.0}) {
    const std::vector<double> t = series(chartTime(2019, 6, 1), 2000, 3600 * 4);
    const std::vector<DateLabel> labels = dateLabels(t.data(), 2000, pixels, 60);
    for (size_t i = 1; i < labels.size(); i++)
      EXPECT_GE((labels[i].index - labels[i - 1].index) * pixels, 60) << pixels;
    EXPECT_FALSE(labels.empty()) << pixels;
  }
  EXPECT_TRUE(dateLabels(nullptr, 10, 5, 50).empty());
  const double one = chartTime(2021, 1, 1);
  EXPECT_TRUE(dateLabels(&one, 1, 5, 50).empty());
}

}  // namespace
}  // namespace analysis::charts
