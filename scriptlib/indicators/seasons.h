// Move statistics and seasonal prediction from the bar calendar: percentiles
// of past moves over m bars, the mean move in the same hour, weekday, trading
// day of the month or month of earlier periods, and the trading day of the
// month itself. Session thread only.
#pragma once

namespace scriptlib {

// The p-th percentile of the absolute moves over m bars within the newest n
// elements; 0 for n <= m.
double predictMove(double* Data, int TimePeriod, int MoveBars, double Percent);
// The same for the moves in percent, kept in an internal series.
double move0(double* Data, int TimePeriod, int MoveBars, double Percent);
// The mean percent move over m bars that followed earlier bars of the current
// period (Type 1 hour, 2 weekday, 3 trading day of the month, 4 month) within
// the newest n bars; 0 when there were none.
double season0(double* Data, int TimePeriod, int MoveBars, int Type);
// The mean of the value (m = 0) or of the move over the m bars after it, at
// the same time one period back, two periods back and so on (Type 1 day,
// 2 week, 3 month, other: year), as many periods as n bars hold.
double predictSeason(double* Data, int TimePeriod, int MoveBars, int Type);
// Trading day of the month of the bar at a bar offset, or of a date
// (engine::tradingDayOfMonth): the weekdays that tom counts, a Sunday-evening
// bar belonging to the Monday; 0 for an offset without bar times.
int tdm(int Offset);

}  // namespace scriptlib
