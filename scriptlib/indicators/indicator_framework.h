// The indicator framework: what every indicator, filter and statistic of the
// script library shares. The series-argument check and the repair of an
// invalid newest value, the LookBack request of the set-up call, the internal
// series that recursive indicators keep, the result fields `LastSeries` and
// `TimePeriod`, and the two sort work arrays of the statistics. A family
// member calls these and adds only its own arithmetic.
//
// Owns the sort work arrays (freed by freeTaBuffers at the end of a run).
// Runs on the session (GUI) thread inside `run`; not re-entrant, never throws.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/numerics.h"

namespace scriptlib {

// A series argument is a pointer to doubles, newest first; a value below
// 99999 as an unsigned word passed where a series is expected is a plain
// number. Any pointer is a series, whatever the value it points to.
inline bool isSeries(const double* x) { return reinterpret_cast<uintptr_t>(x) >= 99999; }

// std::isfinite(*x) from the exponent bits alone (all ones: NaN or infinite):
// an integer test, where the library's test compares doubles, which costs
// far more in emulation.
inline bool finiteAt(const double* x) { return platform::finiteDouble(*x); }

// max(1, TimeFrame): the bars of one time frame.
int frameBars();

// The bars on which arguments are checked and reported: the first bar of the
// run and the bar that equals LookBack.
bool isCheckedBar();

// The entry of every function that takes a series. During the set-up call a
// positive need asks requireLookBack for need x frameBars() bars with an empty
// name. On the first bar of the run and on the bar that equals LookBack a plain
// number is reported ("Error 011: <name> invalid parameters", within the error
// budget); a plain number is refused on every bar without a message, so it is
// never read as an address. A NaN or infinite newest element is replaced by 0
// in the caller's series. False: the function returns 0 and changes nothing.
// Inline for the common case (no look-back asked, a series whose newest value
// is finite); seriesInputChecked does the rest.
bool seriesInputChecked(const char* name, double* x, int need);
inline bool seriesInput(const char* name, double* x, int need = 0) {
  if (need <= 0 && isSeries(x) && finiteAt(x)) return true;
  return seriesInputChecked(name, x, need);
}

// The elements of a window over a series of length 0 (LookBack elements):
// n, limited to max(1, LookBack), so that no window reads past the buffer.
int seriesWindow(int n);

// The result fields of an indicator: LastSeries = x, TimePeriod = period.
void setIndicatorResult(double* x, int period);

// A period argument where 0 selects a default.
inline int periodOr(int period, int byDefault) { return period ? period : byDefault; }
inline double valueOr(double value, double byDefault) { return value != 0.0 ? value : byDefault; }

// ---- sort work arrays

// The value work array, grown to at least n doubles (never shrunk during a
// run). Null when n < 1 or the memory is refused.
double* valueWorkArray(int n);

// Sorts n doubles in place, ascending (NaN-safe: no order is undefined).
void sortAscending(double* values, int n);

// The index sort: fills the index work array with 0..|n|-1 and orders it by
// the referenced values, ascending for n > 0 and descending for n < 0 (ties in
// no defined order). Returns the index array, valid until the next sort; null
// when n is 0 or memory is refused.
int* sortIndexes(const double* values, int n);

// The sorted-value lookup over the value work array after sorting count
// values: element i when count is odd, else the mean of elements i and i + 1;
// element i alone when i + 1 lies outside the count values. 0 for an i
// outside them.
double sortedValueAt(int i, int count);

// Frees both sort work arrays and sets their sizes to 0.
void freeSortArrays();

// Recorded sizes of the work arrays, for tests.
int valueWorkSize();
int indexWorkSize();

// End of a run: frees the TA-Lib binding buffers and the sort work arrays and
// clears their sizes.
void freeTaBuffers();

}  // namespace scriptlib
