// Session prices of earlier days, from the bar offsets of the session's open
// and close that timeOffset finds.
#include "scriptlib/indicators/day_prices.h"

#include <algorithm>

#include "engine/assets/price_access.h"
#include "engine/core/script_time.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

// The bar offsets of a day's session: `close` (the newer) and `open`, both
// raised to 0 so that no bar after the current one is read.
struct Session {
  int close, open;
  bool reversed;  // the close offset is not newer than the open offset
};

// A day count moved off the weekend: a Saturday counts as the Friday before,
// a Sunday too.
int weekdayDays(int day) {
  int k = engine::dow(0) - day;
  while (k < 1) k += 7;
  return k == 6 ? day + 1 : k == 7 ? day + 2 : day;
}

Session sessionOf(int zone, int day) {
  const int d = weekdayDays(day);
  const int close = engine::timeOffset(zone, d, g->EndMarket / 100, g->EndMarket % 100);
  const int open = engine::timeOffset(zone, d, g->StartMarket / 100, g->StartMarket % 100);
  return {std::max(close, 0), std::max(open, 0), close >= open};
}

}  // namespace

double dayHigh(int zone, int day) {
  if (engine::isSetupCall()) return 0.0;
  const Session s = sessionOf(zone, day);
  if (s.reversed) return engine::priceHigh(s.close);
  double highest = 0.0;
  for (int i = s.close; i <= s.open; i++) highest = std::max(highest, engine::priceHigh(i));
  return highest;
}

double dayLow(int zone, int day) {
  if (engine::isSetupCall()) return 0.0;
  const Session s = sessionOf(zone, day);
  if (s.reversed) return engine::priceLow(s.close);
  double lowest = 999999.0;
  for (int i = s.close; i <= s.open; i++) lowest = std::min(lowest, engine::priceLow(i));
  return lowest;
}

double dayOpen(int zone, int day) {
  return engine::isSetupCall() ? 0.0 : engine::priceOpen(sessionOf(zone, day).open);
}

double dayClose(int zone, int day) {
  return engine::isSetupCall() ? 0.0 : engine::priceClose(sessionOf(zone, day).close);
}

double dayPivot(int zone, int day) {
  if (engine::isSetupCall()) return 0.0;
  return (dayHigh(zone, day) + dayLow(zone, day) + dayClose(zone, day)) / 3;
}

}  // namespace scriptlib
