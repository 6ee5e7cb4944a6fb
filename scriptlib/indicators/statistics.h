// Statistics over the newest n elements of a series (correlation, moments,
// ranks, percentiles, entropy, rise and fall counts), sorting of script arrays
// and the element-wise transforms `filter`, `renorm` and the weighted average
// `VWAV`. Series arguments point to doubles, newest first; element i is the
// value i bars back. The sorting and percentile functions share the sort work
// arrays of the indicator framework; `ProfitFactor` keeps its last rise and
// fall sums for `SumUp` and `SumDn`. Bad input gives 0 (or no array) after an
// "Error 011" report within the error budget. Session thread only.
#pragma once

namespace scriptlib {

// Pearson correlation of the newest n (at least 1) elements of two series;
// 0 when either has no spread.
double Correlation(double* Data1, double* Data2, int TimePeriod);
// Sample covariance of the newest n (at least 2) elements of two series.
double Covariance(double* Data1, double* Data2, int TimePeriod);

// Sorts abs(n) doubles of the array in place, ascending.
void sortData(double* Data, int Length);
// The index sort of the framework: the indexes 0..abs(n)-1 ordered by their
// values, ascending for n > 0 and descending for n < 0; valid until the next
// sort. Null for bad input.
int* sortIdx(double* Data, int Length);
// Ranks[i] = (position of Data[i] in ascending order) / (n - 1): 0 for the
// smallest element, 1 for the largest. Reports n < 2 or a missing array.
void sortRank(double* Ranks, double* Data, int Length);

// Percentage of the newest n elements that are at most Value.
double PercentRank(double* Data, int TimePeriod, double Value);
// The p-th percentile of the newest n elements: the sorted-value lookup at
// k = int((n - 1) p) / 100, which averages elements k and k + 1 of the sorted
// window when n is even and k + 1 lies inside it. Leaves the sorted window in
// the value work array.
double Percentile(double* Data, int TimePeriod, double Percent);
double Median(double* Data, int TimePeriod);
// Mean (k < 2, also stored in rMean), sample variance (k = 2), or the k-th
// standardised moment (3 skewness, 4 kurtosis) of the newest n (at least 2)
// elements. Asks checkLookBack(n).
double Moment(double* Data, int TimePeriod, int K);
// Rank correlation of the newest n (2..256) values with time: +1 for a steadily
// rising series, -1 for a falling one.
double Spearman(double* Data, int TimePeriod);
// The most frequent value of the newest n elements on a grid of Steps levels
// between their minimum and maximum.
double Mode(double* Data, int TimePeriod, int Steps);
// Shannon entropy in bits of the rise/fall patterns of PatternSize steps
// (bits above 8 are lost).
double ShannonEntropy(double* Data, int TimePeriod, int PatternSize);
// Expected logarithmic gain of the log returns over n (at least 2) bars.
double ShannonGain(double* Data, int TimePeriod);

// Sum of the rises over the sum of the falls between the newest n elements,
// limited to 0..9.999; 10 without falls, 1 for a flat series. Keeps both sums
// for SumUp and SumDn.
double ProfitFactor(double* Data, int TimePeriod);
// The sum of the rises between the newest n elements.
double SumUp(double* Data, int TimePeriod);
// The sum of the falls between the newest n elements, as a negative number.
double SumDn(double* Data, int TimePeriod);
// Steps among the newest n elements that rise (NumUp) or fall (NumDn) by more
// than Threshold from the older to the newer element.
int NumUp(double* Data, int TimePeriod, double Threshold);
int NumDn(double* Data, int TimePeriod, double Threshold);
// The current run of rises (positive count) or falls (negative count), at most
// n - 1 long.
int NumRiseFall(double* Data, int TimePeriod);
// Bars among the newest n whose low is at least Min and whose high at most Max.
int NumInRange(double* Low, double* High, double Min, double Max, int TimePeriod);
// Index of the element closest to Value among the newest n that are at most
// Value (the first on ties); -1 when none is.
int findIdx(double* Data, int Length, double Value);

// Convolves the n elements in place with the 5-tap kernel Kernel[0..4] (taps
// for elements i-2..i+2, the ends repeated) plus the offset Kernel[5].
// Returns Data, or null after a report for an invalid series or offset.
double* filter(double* Data, int Length, double* Kernel);
// Scales the n elements so that they sum to Sum (unchanged when they sum to 0).
// Returns Data, or null after a report for an invalid series.
double* renorm(double* Data, int Length, double Sum);
// Sum of Data[i] x Weights[i] with the weights renormalised to sum 1.
double VWAV(double* Data, double* Weights, int Length);

}  // namespace scriptlib
