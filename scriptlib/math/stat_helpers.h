// Chance probabilities of a series: `verify` and `CBI` tell, in percent, how
// likely a drop (or rise) of a given size within a window of bars is to occur
// by chance, from how often the series itself shows such moves. `CBI` can
// average the count over shuffled copies of the series. The drawdown analysis
// of the performance report uses `CBI` too. Keeps no state; session thread
// only; never throws.
#pragma once

namespace scriptlib {

// The probability, in percent, that a move of at least |Threshold| happens
// within the distances Dist1..Dist2 (Dist2 0: Dist1 alone): k of the
// N = |Length| + 1 - Dist1 differences Data[i] - Data[i + Dist1],
// i = 0 .. |Length| - Dist1, are at or below -|Threshold| (a negative Length
// counts rises: the differences are negated). Data holds |Length| + 1 values. With M = Dist2 - Dist1 + 1 window
// positions the result is 100 x (1 - C(N - k, M) / C(N, M)), which is
// 100 x k / N for one position. 0 for bad input (no series, Dist1 below 1,
// M below 1, N not above M) and when the probability is not above 0.
double verify(double* Data, int Length, double Threshold, int Dist1, int Dist2);

// verify with k averaged over Runs series: the given one and Runs - 1 copies
// shuffled by randomize (method 32), rounded to a whole count.
double CBI(double* Data, int Length, int Runs, double Threshold, int Dist1, int Dist2);

}  // namespace scriptlib
