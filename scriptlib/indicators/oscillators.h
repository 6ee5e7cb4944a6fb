// Oscillators and market-state measures that the library computes itself.
// Session thread only.
#pragma once

namespace scriptlib {

// Efficiency ratio over Period bars (0 selects 10): the net move divided by
// the sum of the bar-to-bar moves; 0 when the sum is 0. 1 for a straight
// line, 0 for a flat series.
double ER(double* Data, int Period);

}  // namespace scriptlib
