// Session prices of earlier days: high, low, open, close and pivot of the
// market session (StartMarket to EndMarket, local time of the zone) of the day
// that lies Day days back, a weekend day counting as the Friday before it.
// All give 0 in the set-up call; bar offsets after the current bar are read
// as the current bar. Session thread only.
#pragma once

namespace scriptlib {

double dayHigh(int Zone, int Day);
double dayLow(int Zone, int Day);
double dayOpen(int Zone, int Day);
double dayClose(int Zone, int Day);
// (dayHigh + dayLow + dayClose) / 3.
double dayPivot(int Zone, int Day);

}  // namespace scriptlib
