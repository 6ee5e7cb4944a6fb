// `frechet`: how closely the recent part of a series follows a pattern curve,
// by the discrete Fréchet distance between the two curves after both are
// scaled to a unit square (the pattern by its range, the series by a factor
// that the script gives). Owns the Fréchet state (the last pattern's length
// and bounds and the distance table, from the engine allocator, released at
// program exit). Session thread only; not re-entrant; never throws.
#pragma once

namespace scriptlib {

// Pattern: positive values, oldest first, ended by the first value that is
// not positive (overwritten with -1); at least 2 values. Data: newest first;
// its newest TimePeriod values (0: the pattern's length; at least 3) are
// compared. Factor: the series' vertical unit (not 0); a negative factor
// compares the pattern upside down. Returns 10 / distance, 100 for identical
// curves, -1 on bad input. In the set-up call it asks for the compared
// length times max(1, TimeFrame) bars of LookBack.
double frechet(double* Data, int TimePeriod, double Factor, double* Pattern);

}  // namespace scriptlib
