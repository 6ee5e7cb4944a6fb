// Defaults of the test period.
#include "engine/core/test_period.h"

#include <cmath>
#include <ctime>

#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

constexpr int kToday = -999999;
constexpr int kDailyBarOffset = 940;
constexpr int kMaxYears = 32;

void defaultBarOffset(bool trading) {
  if (!trading && g->SampleCycles > 1) {
    if (g->SampleCycle == 0) g->SampleCycle = 1;
    // The first cycle gets the largest offset and the last gets none: with 4 cycles and a
    // BarPeriod of 60, cycle 1 gives (4 - 1) * 60 / 4 = 45 and cycle 4 gives 0.
    if (g->BarOffset == 0 || g->BarOffset == -1)
      g->BarOffset = static_cast<int>((g->SampleCycles - g->SampleCycle) * g->BarPeriod /
                                      g->SampleCycles);
  }
  if (g->BarPeriod >= 1440 && g->BarOffset == -1 && g->SampleCycles < 2)
    g->BarOffset = kDailyBarOffset;
  // Must stay last, since the tests above still need to see the -1 marker.
  if (g->BarOffset == -1) g->BarOffset = 0;
}

void defaultDates(bool trading) {
  double now = nowUtc(0);
  int today = ymdFromDate(now);
  if (g->EndDate == kToday) g->EndDate = today;
  if (g->StartDate == kToday) {
    g->DataFlags |= kDataNextBarNow;
    g->StartDate = today;
    if (g->EndDate == 0) g->EndDate = g->StartDate;
  } else if (g->EndDate == 0) {
    // EndDate becomes a bare year here, not a full year-month-day number as in the branch above.
    struct tm fields;
    calendarOf(now, &fields);
    g->EndDate = fields.tm_year + 1900;
    if (!trading && fields.tm_mon == 0) g->EndDate -= 1;
  }
}

void defaultYears() {
  if (g->NumDays != 0 && g->NumYears != 0) g->NumYears = g->NumDays / 365 + 1;
  if (g->NumYears == 0 && g->StartDate == 0) g->NumYears = 6;
  // Both end years count: EndDate in 2024 with NumYears 6 gives StartDate 2019. This needs the
  // EndDate that defaultDates has already filled in.
  if (g->NumYears > 0 && g->StartDate == 0)
    g->StartDate = yearOfDate(g->EndDate) + 1 - g->NumYears;
  if (g->NumYears == 0 && g->StartDate != 0)
    g->NumYears = 1 + yearOfDate(g->EndDate) - yearOfDate(g->StartDate);
  if (g->NumYears > kMaxYears) g->NumYears = kMaxYears;
}

}  // namespace

void setupTestPeriod() {
  bool trading = isTradeRun() != 0;
  defaultBarOffset(trading);
  defaultDates(trading);
  defaultYears();
  // Daily bars, with a BarPeriod of 1440, get 1 + 2 * 1 = 3.
  if (g->OutlierRatio == 2.0) g->OutlierRatio = 1 + 2 * std::sqrt(g->BarPeriod / 1440);
}

}  // namespace engine
