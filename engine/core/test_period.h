// The defaults of the test period that the run sets before it loads history:
// bar offset by sample cycle, end and start dates, the number of years, and
// the outlier ratio by bar period. GUI thread only.
#pragma once

namespace engine {

// In this order: with several sample cycles outside Trade, SampleCycle 0
// becomes 1 and a BarOffset of 0 or -1 becomes the cycle's share of the bar
// period; daily bars with one sample cycle and BarOffset -1 get 940, any other
// -1 becomes 0; EndDate and StartDate -999999 become today (a StartDate of
// today also sets kDataNextBarNow and an EndDate 0 follows it), else EndDate 0
// becomes the current year (the year before in January outside Trade);
// NumYears follows NumDays, defaults to 6 and is derived from or sets the
// start date, at most 32; OutlierRatio exactly 2 becomes
// 1 + 2 sqrt(BarPeriod / 1440). "Today" and "this year" are UTC.
void setupTestPeriod();

}  // namespace engine
