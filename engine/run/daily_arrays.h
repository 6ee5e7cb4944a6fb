// The daily arrays of a session: the equity at the end of each day of the run
// (`DailyEquity`) with the day's latest bar time (`DailyTimes`), and the
// result per day of the components that keep a daily array of their own. The
// bar loop records one entry per bar under the day number `DayCounter`; the
// cycle end exports the equity curve as the daily P&L curve. The arrays
// belong to GlobalState (unloadPrices frees them with the other per-bar
// arrays); this module allocates them once per session and again only when
// they were freed or the run needs more days. GUI thread only.
#pragma once

#include "engine/state/global_state.h"

namespace engine {

// `DailyTimes` and `DailyEquity` with at least `RunDays` zeroed entries:
// allocated when missing, enlarged (the new days zeroed) when `RunDays` grew.
// False when the memory was refused (the allocator has reported it).
bool allocDailyArrays();

// Frees both arrays and every component's daily array (end of the session).
void freeDailyArrays();

// Entries the two session arrays were allocated with (0 = none), and whether
// a component keeps a daily array: read by recordDailyValues on every bar.
extern int dailySessionDays;
extern bool componentDailyArraysKept;
// The components' part of recordDailyValues for a day within RunDays.
void recordComponentDailyValues(int day);

// Day entry of the current bar, while `DayCounter` < `RunDays`: the equity
// and the bar time, and for every component with a daily array its closed
// result plus, unless the curves are taken from closed profit, the value of
// its open trades. Inline: the bar loop records every bar.
inline void recordDailyValues(double equity, double barTime) {
  const int day = g->DayCounter;
  if (day < 0 || day >= g->RunDays) return;
  if (g->DailyEquity && g->DailyTimes && day < dailySessionDays) {
    g->DailyEquity[day] = equity;
    g->DailyTimes[day] = barTime;
  }
  if (componentDailyArraysKept) recordComponentDailyValues(day);
}

// The daily array of a component (RunDays entries, zeroed), created on the
// first request; null when the memory was refused. It lives until the end of
// the session and is filled from the next bar on.
double* keepComponentDailyArray(const ComponentStatus* status);
// The component's daily array, or null when it keeps none.
double* componentDailyArray(const ComponentStatus* status);

// Number of days with an entry in the daily arrays (DayCounter + 1, at most
// RunDays); 0 without arrays.
int recordedDays();

// The daily P&L export: the equity of the recorded days through
// exportPnlCurve, with the file named at GlobalState +1504 (the collecting
// file of training runs). Returns its result.
long exportDailyCurve();

}  // namespace engine
