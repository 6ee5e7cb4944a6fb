// Transforms that bring a value into a fixed range: the Fisher transform and
// its inverse, min-max normalisation of a series (-1..+1) or of a value stream
// (-100..+100), centring on the median, compression and scaling by the
// interquartile range, the z-score and the bar-to-bar difference. The forms
// that take a plain value keep its history in an internal series, so they must
// be called once per bar, in the same order. Session thread only.
#pragma once

namespace scriptlib {

// 0.5 ln((1 + v) / (1 - v)) of Data[0] clamped to -0.998..0.998.
double Fisher(double* Data);
// (e - 1) / (e + 1) with e = exp(2 Data[0]).
double FisherInv(double* Data);
// Fisher transform of the smoothed Normalize of the series, itself smoothed.
double FisherN(double* Data, int TimePeriod);
// Data[0] between the lowest and highest of n (at least 2) elements, mapped
// to -1..+1; 0 for a flat window.
double Normalize(double* Data, int TimePeriod);
// Value between the lowest and highest of its last n values, mapped to
// -100..+100; 0 for a flat window.
double normalize(double Value, int TimePeriod);
// Value minus the median of its last n values.
double center(double Value, int TimePeriod);
// Value over its interquartile range of n values, through the normal
// distribution to -100..+100.
double compress(double Value, int TimePeriod);
// The centred value over its interquartile range, through the normal
// distribution to -100..+100.
double scale(double Value, int TimePeriod);
// (Value - mean) / deviation of its last n values (the mean also in rMean);
// Value itself when they do not vary.
double zscore(double Value, int TimePeriod);
// Value minus its value of the previous bar.
double diff(double Value);

}  // namespace scriptlib
