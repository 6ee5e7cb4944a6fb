// Series: per-bar history arrays of doubles, newest value first, that the
// engine shifts once per bar (or per time frame). The engine knows a series
// only by the order of the `series` calls within one bar of `run`; this module
// owns the series slots and their budget, the set-up call's shared dummy, the
// per-bar consistency check and the matrix slots that `matrix` hands out by the
// same call-order scheme. Buffers come from the engine allocator and live until
// freeSeries at the end of the cycle. GUI thread only; not re-entrant.
#pragma once

#include "engine/core/matrix_record.h"
#include "engine/state/global_state.h"

namespace engine {

constexpr int kMatrixSlots = 1024;      // `matrix` uses slots 0..1022
constexpr int kSetupSeriesLength = 2048;  // least length of the set-up dummy

// Script function `series`: the series of the current call slot, or null on
// failure. length 0 means LookBack (at least 1); a negative length gives an
// unshifted series of |length| elements that the engine never writes. In the
// set-up call of a script with `run`, every call returns the shared dummy,
// filled with value, and only announces its length to requireLookBack. On other
// bars the slot's buffer is created on first use (filled with value unless it
// is 0, NaN or infinite) and shifted when a time frame begins; sets LastSeries.
// "Error 041: Too many series!" when the slots run out or memory fails;
// "Error 041: Invalid call in tick/TMF!" inside `tick` or a trade function.
double* series(double value, int length);

// Whether a new time frame begins on this bar: the script function `frame`
// with offset 0 (every bar with TimeFrame 1, none with 0 - what `frameSync`
// leaves between frames -, every synchronised frame end, bar 0, else every
// TimeFrame bars counted from FrameOffset). Series shift and entries are
// allowed only then.
bool frameBegins();

// Script function `shift`: moves data[0..length-2] up by one place and stores
// value in data[0].
void shift(double* data, double value, int length);

// Changes whenever the series buffers are freed: a pointer kept across it
// may name another series.
extern unsigned seriesEpochCount;
inline unsigned seriesEpoch() { return seriesEpochCount; }

// Script function `matrix`: the matrix of the current call slot, created on
// first use as rows x cols zeros (rows x rows identity when cols is 0) and
// returned unchanged afterwards. Null after "Error 041: Too many matrices!"
// (more than 1023 in one bar, or no memory) or inside `tick`/a trade function.
MatrixRecord* matrix(int rows, int cols);

// 1 after printing "Error 041: Invalid call in tick/TMF!" when called inside
// `tick` or a trade management function, else 0.
int checkTickCall();

// (Re)allocates the slot table: budget = SeriesFactor * max(8, AssetCount) *
// 256, times 8 when AlgoName is set. An existing table and its buffers are
// freed first. keepCounters 0 also clears the series, previous and matrix
// counters. Returns the table, or null when it could not be allocated.
double** allocSeriesSlots(int keepCounters);

// Frees every series buffer, the slot table and the set-up dummies, and
// clears the counters; keepMatrices 0 also frees every matrix and clears its
// slot. The run loop
// calls it with 0 at the end of each cycle.
void freeSeries(int keepMatrices);

// Once per bar after `run`: in the set-up call and the first bar pass it
// records the number of series calls; on later bars a different number prints
// "Error 041: Inconsistent series!" and, unless trading, requests a stop. Then
// the series and matrix counters return to 0. Does nothing when stopped or no
// run is active.
// Inline: the bar loop asks it on every bar.
struct SeriesCounters {
  int count;      // series calls so far in this bar: the index of the next slot
  int prevCount;  // series calls of the cycle's first bar
  int matrices;   // matrix calls so far in this bar
};
extern SeriesCounters seriesCounters;
void reportSeriesMismatch();
inline void checkSeriesConsistency() {
  if (stoppedOrIdle()) return;
  SeriesCounters& c = seriesCounters;
  if (g->RunState & (kRunSetup | kRunFirstBar))
    c.prevCount = c.count;
  else if (c.count != c.prevCount)
    reportSeriesMismatch();
  c.count = 0;
  c.matrices = 0;
}

// Whether every series buffer of the cycle (withSetupDummies: and the set-up
// dummies) still has the guard elements around it as they were laid out:
// false after a script wrote just before or behind a series. The bar loop
// asks after each `run`, for the dummies after the first bar (the set-up call
// used them) and at the cycle's end.
bool seriesGuardsIntact(bool withSetupDummies = true);

// Prints "Matrix mismatch: <text>" for the matrix functions.
void reportMatrixMismatch(const char* text);

// Counters, for the run loop's reports and for tests.
int seriesBudget();
int seriesCount();
int seriesPrevCount();
int matrixCount();

}  // namespace engine
