// Move percentiles and seasonal prediction over the bar calendar.
#include "scriptlib/indicators/seasons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/core/script_time.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/statistics.h"

namespace scriptlib {

using engine::g;

namespace {

constexpr int kMoveSlot = 7;

// Bars of one day at the current bar period and time frame.
double barsPerDay() { return 1440.0 / (frameBars() * g->BarPeriod); }

// The period of the bar at an offset: hour, weekday, trading day of the month
// or month; 0 for other types.
int periodOf(int type, int offset) {
  switch (type) {
    case 1: return engine::hour(offset);
    case 2: return engine::dow(offset);
    case 3: return tdm(offset);
    case 4: return engine::month(offset);
    default: return 0;
  }
}

// The date as YYYYMMDD moved back by months and years, the day limited to the
// length of the month reached, with the time of day kept.
double monthsBack(double t, int months) {
  const int date = engine::ymd(t);
  int year = date / 10000, month = date / 100 % 100 - months;
  for (; month < 1; month += 12) year--;
  const double first = engine::dmy(year * 10000 + month * 100 + 1);
  const int day = std::min(date % 100, engine::daysOfMonthOf(first));
  return first + (day - 1) + (t - std::floor(t));
}

double periodBack(double t, int type) {
  switch (type) {
    case 1: return t - 1;
    case 2: return t - 7;
    case 3: return monthsBack(t, 1);
    default: return monthsBack(t, 12);
  }
}

}  // namespace

double predictMove(double* x, int n, int m, double p) {
  if (n <= m) return 0.0;
  engine::checkLookBack(n);
  if (!seriesInput("predictMove", x)) return 0.0;
  const int k = n - m;
  auto* moves = static_cast<double*>(engine::tempBuffer(uint64_t(k) * sizeof(double), kMoveSlot));
  if (!moves) return 0.0;
  for (int i = 0; i < k; i++) moves[i] = std::fabs(x[i] - x[i + m]);
  return Percentile(moves, k, p);
}

double move0(double* x, int n, int m, double p) {
  if (n <= m) return 0.0;
  engine::checkLookBack(n);
  if (!seriesInput("move0", x)) return 0.0;
  double* s = engine::series(0, 0);
  if (!s) return 0.0;
  const int k = seriesWindow(n - m);
  for (int i = 0; i < k; i++) s[i] = x[i + m] != 0 ? (x[i] - x[i + m]) * 100 / x[i + m] : 0.0;
  return Percentile(s, k, p);
}

double season0(double* x, int n, int m, int type) {
  engine::checkLookBack(n);
  if (!seriesInput("season0", x) || n <= m) return 0.0;
  const int current = periodOf(type, 0);
  if (type == 3) n -= 31;
  int i = 0;
  while (i < n && periodOf(type, i) == current) i++;  // the current period itself
  double before = 0.0, after = 0.0;
  for (; i < n; i++) {
    if (i < m || periodOf(type, i) != current) continue;
    before += x[i];
    after += x[i - m];
  }
  return before == 0 ? 0.0 : (after - before) * 100 / before;
}

double predictSeason(double* x, int n, int m, int type) {
  if (!seriesInput("predictSeason", x) || n <= m) return 0.0;
  const double factor = type == 1 ? 1 : type == 2 ? 6 : type == 3 ? 24 : 255;
  const int wanted = static_cast<int>(n / (factor * barsPerDay()));
  double t = engine::wdate(0), sum = 0.0;
  int count = 0;
  for (int i = m; i <= n - 2 && count < wanted; i++) {
    if (engine::wdate(i + 1) > t) continue;
    sum += m == 0 ? x[i] : x[i - m] - x[i];
    count++;
    t = periodBack(t, type);
  }
  return count ? sum / count : 0.0;
}

int tdm(int offset) { return engine::tradingDayOfMonth(offset); }

}  // namespace scriptlib
