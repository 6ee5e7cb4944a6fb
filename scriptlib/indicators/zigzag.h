// The ZigZag pivot tracker: follows a series from pivot to pivot, confirming a
// top when the series has fallen Depth below it and a bottom when it has risen
// more than Depth above it, each at least Length bars after the extreme. With a
// colour it draws every confirmed leg as a "ZigZag" graph on the chart.
// Keeps its state in an unshifted internal series, so it must be called once
// per bar. Session thread only.
#pragma once

namespace scriptlib {

// Returns the slope of the last confirmed leg (price per bar) and sets rSlope,
// rLength (its length in bars), rPeak (bars since its end pivot) and rSign
// (+1 up, -1 down, 0 undecided).
double ZigZag(double* Data, double Depth, int Length, int Color);

}  // namespace scriptlib
