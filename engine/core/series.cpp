// Series slots, the set-up dummy, the per-bar consistency check and the matrix
// slots. Series buffers hold n + 1 doubles for a series of length n; the last
// element never takes part in shifting and stays 0.
#include "engine/core/series.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_functions.h"
#include "engine/state/global_state.h"

namespace engine {

unsigned seriesEpochCount = 1;

namespace {

// The slot table: a buffer pointer and the length it was created with per slot.
double** slots = nullptr;
int* slotLengths = nullptr;
int budget = 0;
int count = 0;      // series calls so far in this bar: the index of the next slot
int prevCount = 0;  // series calls of the cycle's first bar
int matrices = 0;   // matrix calls so far in this bar

MatrixRecord* matrixSlots[kMatrixSlots];

// The set-up dummy that every set-up `series` call shares. It grows (zero-
// filled) to the longest length requested; the buffers it outgrew stay valid
// until freeSeries, because the script may still hold them.
double setupBase[kSetupSeriesLength];
double* setupDummy = setupBase;
int setupLength = kSetupSeriesLength;
std::vector<double*> outgrownDummies;

bool isInvalid(double v) { return std::isnan(v) || std::isinf(v); }

// The values moved, never computed: data[1 .. length-1] = data[0 .. length-2],
// value into data[0].
inline void shiftValues(double* data, double value, int length);

// The dummy, grown to at least n elements when memory allows.
double* setupDummyFor(int n) {
  if (n > setupLength) {
    auto* grown = static_cast<double*>(
        allocZeroed((static_cast<uint64_t>(n) + 1) * sizeof(double), "SER"));
    if (grown) {
      if (setupDummy != setupBase) outgrownDummies.push_back(setupDummy);
      setupDummy = grown;
      setupLength = n;
    }
  }
  return setupDummy;
}

void releaseSetupDummies() {
  for (double* d : outgrownDummies) freeMemory(d);
  outgrownDummies.clear();
  if (setupDummy != setupBase) freeMemory(setupDummy);
  setupDummy = setupBase;
  setupLength = kSetupSeriesLength;
}

void freeSlotTable() {
  seriesEpochCount++;
  if (slots) {
    for (int i = 0; i < budget; i++) freeMemory(slots[i]);
    freeMemory(slots);
  }
  freeMemory(slotLengths);
  slots = nullptr;
  slotLengths = nullptr;
}

double* setupSeries(double value, int n) {
  requireLookBack(n, "Series");
  double* dummy = setupDummyFor(n);
  int fill = n < setupLength ? n : setupLength;
  double v = isInvalid(value) ? 0.0 : value;
  for (int i = 0; i < fill; i++) dummy[i] = v;
  count++;
  g->LastSeries = dummy;
  return dummy;
}

// Creates the buffer of the current slot; null after "Too many series".
double* createSlot(double value, int n) {
  double* buffer = nullptr;
  if (count < budget - 1) {
    requireLookBack(n, "Series");
    char label[16];
    std::snprintf(label, sizeof label, "%d", count);
    buffer = static_cast<double*>(
        allocZeroed((static_cast<uint64_t>(n) + 1) * sizeof(double), label));
  }
  if (!buffer) {
    printMessage(kPrintErrorStop, "\nError 041: Too many series!");
    return nullptr;
  }
  if (value != 0.0 && !isInvalid(value))
    for (int i = 0; i < n; i++) buffer[i] = value;
  slots[count] = buffer;
  slotLengths[count] = n;
  return buffer;
}

}  // namespace

int checkTickCall() {
  if (!(g->StatusFlags & (kStatusInTick | kStatusTickLoop))) return 0;
  printMessage(kPrintErrorStop, "\nError 041: Invalid call in tick/TMF!");
  return 1;
}

bool frameBegins() { return frame(0) != 0; }

double* series(double value, int length) {
  if (checkTickCall()) return nullptr;
  bool unshifted = length < 0;
  int n = unshifted ? -length : length;
  if (n == 0) n = g->LookBack > 1 ? g->LookBack : 1;
  bool setup = isSetupCall() != 0;
  if (setup && (g->DataFlags & kDataHasRun) && !unshifted) return setupSeries(value, n);

  if (!slots && !allocSeriesSlots(0)) {
    printMessage(kPrintErrorStop, "\nError 041: Too many series!");
    return nullptr;
  }
  double* buffer = count < budget ? slots[count] : nullptr;
  if (!buffer) buffer = createSlot(value, n);
  if (!buffer) return nullptr;
  // A slot keeps the length it was created with; a script that asks a slot
  // for more (its calls changed order) shifts only what the buffer holds.
  const int len = slotLengths[count++];
  const int usable = len < n ? len : n;
  if (unshifted || setup) return buffer;

  g->LastSeries = buffer;
  if (frameBegins()) {
    shiftValues(buffer, value, usable);
  } else if (g->RunState & kRunFirstBar) {
    buffer[0] = value;
  }
  return buffer;
}

void shift(double* data, double value, int length) { shiftValues(data, value, length); }

namespace {

// From the top down: sixteen values a step, then eight, then two, then one;
// a step loads all it moves before it stores, and never loads what an
// earlier step stored.
[[gnu::always_inline]] inline void shiftValues(double* data, double value, int length) {
  if (!data || length < 1) return;
  int i = length - 1;  // the highest place still to fill
  for (; i >= 16; i -= 16) {
    const __m128d a = _mm_loadu_pd(data + i - 2);
    const __m128d b = _mm_loadu_pd(data + i - 4);
    const __m128d c = _mm_loadu_pd(data + i - 6);
    const __m128d d = _mm_loadu_pd(data + i - 8);
    const __m128d e = _mm_loadu_pd(data + i - 10);
    const __m128d f = _mm_loadu_pd(data + i - 12);
    const __m128d h = _mm_loadu_pd(data + i - 14);
    const __m128d k = _mm_loadu_pd(data + i - 16);
    _mm_storeu_pd(data + i - 1, a);
    _mm_storeu_pd(data + i - 3, b);
    _mm_storeu_pd(data + i - 5, c);
    _mm_storeu_pd(data + i - 7, d);
    _mm_storeu_pd(data + i - 9, e);
    _mm_storeu_pd(data + i - 11, f);
    _mm_storeu_pd(data + i - 13, h);
    _mm_storeu_pd(data + i - 15, k);
  }
  if (i >= 8) {
    const __m128d a = _mm_loadu_pd(data + i - 2);
    const __m128d b = _mm_loadu_pd(data + i - 4);
    const __m128d c = _mm_loadu_pd(data + i - 6);
    const __m128d d = _mm_loadu_pd(data + i - 8);
    _mm_storeu_pd(data + i - 1, a);
    _mm_storeu_pd(data + i - 3, b);
    _mm_storeu_pd(data + i - 5, c);
    _mm_storeu_pd(data + i - 7, d);
    i -= 8;
  }
  for (; i >= 2; i -= 2) _mm_storeu_pd(data + i - 1, _mm_loadu_pd(data + i - 2));
  if (i == 1) data[1] = data[0];
  data[0] = value;
}

}  // namespace

MatrixRecord* matrix(int rows, int cols) {
  if (checkTickCall()) return nullptr;
  if (matrices < kMatrixSlots && matrixSlots[matrices]) return matrixSlots[matrices++];
  MatrixRecord* m = nullptr;
  if (matrices < kMatrixSlots - 1) m = newMatrix(rows, cols ? cols : rows);
  if (!m) {
    printMessage(kPrintErrorStop, "\nError 041: Too many matrices!");
    return nullptr;
  }
  if (cols == 0)
    for (int i = 0; i < rows; i++) m->row[i][i] = 1.0;
  matrixSlots[matrices++] = m;
  return m;
}

double** allocSeriesSlots(int keepCounters) {
  freeSlotTable();
  int assets = g->AssetCount > 8 ? g->AssetCount : 8;
  int64_t n = static_cast<int64_t>(g->SeriesFactor) * assets * 256;
  if (g->AlgoName && *g->AlgoName) n *= 8;
  if (n < 0) n = 0;
  if (n > 0x4000000) n = 0x4000000;  // the allocator refuses larger tables anyway
  budget = static_cast<int>(n);
  slots = static_cast<double**>(allocZeroed(static_cast<uint64_t>(n) * sizeof(double*), "SER"));
  slotLengths = static_cast<int*>(allocZeroed(static_cast<uint64_t>(n) * sizeof(int), "SER"));
  if (!slots || !slotLengths) {
    freeMemory(slots);
    freeMemory(slotLengths);
    slots = nullptr;
    slotLengths = nullptr;
    budget = 0;
  }
  if (!keepCounters) count = prevCount = matrices = 0;
  return slots;
}

void freeSeries(int keepMatrices) {
  freeSlotTable();
  budget = 0;
  count = prevCount = matrices = 0;  // a stopped bar left them unreset
  releaseSetupDummies();
  if (keepMatrices) return;
  for (MatrixRecord*& m : matrixSlots) {
    freeMatrix(m);
    m = nullptr;
  }
}

void checkSeriesConsistency() {
  if (stopRequested() || !isCycleActive()) return;
  if (g->RunState & (kRunSetup | kRunFirstBar)) {
    prevCount = count;
  } else if (count != prevCount) {
    printMessage(kPrintLog | kPrintWindow,
                 "\nError 041: Inconsistent series!\nBar %i: %i - bar %i: %i", g->CurrentBar - 1,
                 prevCount, g->CurrentBar, count);
    if (!isTradeRun()) g->StatusFlags |= kStatusStop;
  }
  count = 0;
  matrices = 0;
}

void reportMatrixMismatch(const char* text) {
  printMessage(kPrintClass2 | kPrintLog | kPrintWindow, "\nMatrix mismatch: %s", text ? text : "");
}

int seriesBudget() { return budget; }
int seriesCount() { return count; }
int seriesPrevCount() { return prevCount; }
int matrixCount() { return matrices; }

}  // namespace engine
