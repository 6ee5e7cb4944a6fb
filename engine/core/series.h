// Series: per-bar history arrays of doubles, newest value first, that the
// engine shifts once per bar (or per time frame). The engine knows a series
// only by the order of the `series` calls within one bar of `run`; this module
// owns the series slots and their budget, the set-up call's shared dummy, the
// per-bar consistency check and the matrix slots that `matrix` hands out by the
// same call-order scheme. Buffers come from the engine allocator and live until
// freeSeries at the end of the cycle. GUI thread only; not re-entrant.
#pragma once

#include <emmintrin.h>

#include "engine/core/matrix_record.h"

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
// value in data[0]. A series slot it moves is read anew by oldestFirst.
void shift(double* data, double value, int length);

// The oldest-first record of a series slot, for readers that take a series'
// values oldest first (the TA-Lib calls), so that they need no reversed copy.
// A slot gets its record at its first read (oldestFirstRecord) and keeps it
// until freeSeries: each shift of the slot appends the newest value it moves,
// so a value that the script wrote to element 0 during its bar is the one
// recorded. A record that no longer follows its slot is read anew from the
// slot's buffer: after `shift` moved the slot, after a shift of only a part of
// it or a call that left it unshifted, and when element 1 or the oldest
// element read differs from the record. An older element that the script
// rewrote between those two after its bar is read as the record kept it.
struct OldestFirst {
  double* data;  // elements 1 .. length-1 of the slot at data[end-1] down to data[end-length+1]
  int capacity;  // of data
  int end;       // where the next shift appends; a read puts element 0 there until then
  int length;    // the slot's length
  int slot;
  bool fresh;  // false: read anew before use
};

// The record of the slot whose buffer x is (x its element 0), made at the
// first call; null for any other pointer or when memory is refused. Valid
// while seriesEpoch() stays the same.
OldestFirst* oldestFirstRecord(double* x);

// Changes whenever series buffers and records are freed.
extern unsigned seriesEpochCount;
inline unsigned seriesEpoch() { return seriesEpochCount; }

// Reads the record anew from the slot's buffer; false when the slot's last
// `series` call left it unshifted (its values are the script's own).
bool refreshOldestFirst(OldestFirst& r, const double* x);

// Whether a[0] and b[0], and a[1] and b[1], are the same bits (NaN and -0
// as they are): the values are loaded, never converted.
inline bool sameBits(const double* a0, const double* a1, const double* b0, const double* b1) {
  const __m128i a = _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(a0), a1));
  const __m128i b = _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(b0), b1));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF;
}

// The newest lb + 1 values of the slot, x its buffer, oldest first and in a
// row: p[i] == x[lb - i] for i = 0..lb (p[lb] written from x[0] here). Null
// when lb is not below the slot's length or the slot was left unshifted; the
// caller then copies the values. Valid until the next `series` call.
inline const double* readOldestFirst(OldestFirst& r, double* x, int lb) {
  if (lb >= r.length || lb < 0) return nullptr;
  if (!r.fresh || (lb > 0 && !sameBits(r.data + r.end - 1, r.data + r.end - lb, x + 1, x + lb))) {
    if (!refreshOldestFirst(r, x)) return nullptr;
  }
  r.data[r.end] = x[0];
  return r.data + r.end - lb;
}

// Both steps: the values of the series whose buffer x is, or null (see
// readOldestFirst) when x is not a slot's buffer.
inline const double* oldestFirst(double* x, int lb) {
  OldestFirst* r = oldestFirstRecord(x);
  return r ? readOldestFirst(*r, x, lb) : nullptr;
}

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

// Frees every series buffer, the slot table and the grown set-up dummy, and
// clears the counters; keepMatrices 0 also frees every matrix and clears its
// slot. The run loop
// calls it with 0 at the end of each cycle.
void freeSeries(int keepMatrices);

// Once per bar after `run`: in the set-up call and the first bar pass it
// records the number of series calls; on later bars a different number prints
// "Error 041: Inconsistent series!" and, unless trading, requests a stop. Then
// the series and matrix counters return to 0. Does nothing when stopped or no
// run is active.
void checkSeriesConsistency();

// Prints "Matrix mismatch: <text>" for the matrix functions.
void reportMatrixMismatch(const char* text);

// Counters, for the run loop's reports and for tests.
int seriesBudget();
int seriesCount();
int seriesPrevCount();
int matrixCount();

}  // namespace engine
