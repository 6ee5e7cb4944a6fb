// Series slots, the set-up dummy, the per-bar consistency check, the matrix
// slots and the oldest-first records of slots that TA-Lib reads. Series
// buffers hold n + 1 doubles for a series of length n; the last element never
// takes part in shifting and stays 0.
#include "engine/core/series.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/global_state.h"
#include "engine/run/run_functions.h"

namespace engine {

unsigned seriesEpochCount = 1;

namespace {

// The slot table: a buffer pointer and the length it was created with per slot.
double** slots = nullptr;
int* slotLengths = nullptr;
// Per slot: whether its last `series` call left it unshifted (a negative length).
unsigned char* slotUnshifted = nullptr;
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

// The oldest-first records, indexed by slot up to the highest slot that has
// one; each record is a block of its own, so that a pointer to it stays valid.
std::vector<OldestFirst*> records;
int recordSlots = 0;  // records.size(), read on every shift

// Buffer to slot, for oldestFirstRecord: a small table in front of the map of
// every slot's buffer. A pointer that is no slot's is remembered as -1 until
// the next slot is made.
std::unordered_map<const double*, int> slotByBuffer;
struct SlotHint {
  const double* buffer;
  int slot;
  unsigned made;  // slotsMade when a -1 was found
};
constexpr int kSlotHints = 64;
SlotHint slotHints[kSlotHints];
unsigned slotsMade = 1;

// The values moved, never computed: data[1 .. length-1] = data[0 .. length-2],
// value into data[0].
inline void shiftValues(double* data, double value, int length);

void releaseRecords() {
  for (OldestFirst* r : records) {
    if (!r) continue;
    freeMemory(r->data);
    delete r;
  }
  records.clear();
  recordSlots = 0;
  slotByBuffer.clear();
  for (SlotHint& h : slotHints) h = SlotHint{nullptr, -1, 0};
  slotsMade++;
  seriesEpochCount++;
}

// The record of a slot that series shifts: the newest value moves to element
// 1. A shift of only a part of the slot leaves the record behind.
inline void recordShift(OldestFirst& r, const double* buffer, int usable) {
  if (!r.fresh) return;
  if (usable != r.length) {
    r.fresh = false;
    return;
  }
  r.data[r.end++] = buffer[0];
  if (r.end == r.capacity) {  // the elements 1 .. length-1 back to the front
    const int kept = r.length - 1;
    std::memmove(r.data, r.data + r.end - kept, static_cast<size_t>(kept) * sizeof(double));
    r.end = kept;
  }
}

// The slot whose buffer x is, -1 for none.
int slotOf(const double* x) {
  SlotHint& h = slotHints[(reinterpret_cast<uintptr_t>(x) >> 3) & (kSlotHints - 1)];
  if (h.buffer == x && (h.slot >= 0 ? h.slot < budget && slots[h.slot] == x : h.made == slotsMade))
    return h.slot;
  const auto found = slotByBuffer.find(x);
  int slot = found == slotByBuffer.end() ? -1 : found->second;
  if (slot >= 0 && !(slot < budget && slots[slot] == x)) slot = -1;
  h = SlotHint{x, slot, slotsMade};
  return slot;
}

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
  releaseRecords();
  if (slots) {
    for (int i = 0; i < budget; i++) freeMemory(slots[i]);
    freeMemory(slots);
  }
  freeMemory(slotLengths);
  freeMemory(slotUnshifted);
  slots = nullptr;
  slotLengths = nullptr;
  slotUnshifted = nullptr;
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
  slotByBuffer[buffer] = count;
  slotsMade++;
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
  const int slot = count++;
  const int len = slotLengths[slot];
  const int usable = len < n ? len : n;
  slotUnshifted[slot] = unshifted;
  OldestFirst* record = slot < recordSlots ? records[slot] : nullptr;
  if (unshifted || setup) {
    if (record) record->fresh = false;
    return buffer;
  }

  g->LastSeries = buffer;
  if (frameBegins()) {
    if (record) recordShift(*record, buffer, usable);
    shiftValues(buffer, value, usable);
  } else if (g->RunState & kRunFirstBar) {
    buffer[0] = value;
  }
  return buffer;
}

OldestFirst* oldestFirstRecord(double* x) {
  const int slot = slotOf(x);
  if (slot < 0) return nullptr;
  if (slot < recordSlots && records[slot]) return records[slot];
  const int length = slotLengths[slot];
  const int capacity = 2 * length + 64;
  auto* data = static_cast<double*>(allocMemory(static_cast<uint64_t>(capacity) * sizeof(double), "SER"));
  if (!data) return nullptr;
  if (slot >= recordSlots) {
    records.resize(static_cast<size_t>(slot) + 1, nullptr);
    recordSlots = slot + 1;
  }
  records[slot] = new (std::nothrow) OldestFirst{data, capacity, 0, length, slot, false};
  if (!records[slot]) freeMemory(data);
  return records[slot];
}

bool refreshOldestFirst(OldestFirst& r, const double* x) {
  if (slotUnshifted[r.slot]) return false;
  r.end = r.length - 1;
  for (int k = 1; k < r.length; k++) r.data[r.end - k] = x[k];
  r.fresh = true;
  return true;
}

void shift(double* data, double value, int length) {
  if (!data || length < 1) return;
  // A slot that this moves no longer follows its record.
  for (OldestFirst* r : records)
    if (r && r->fresh && slots[r->slot] < data + length && data < slots[r->slot] + r->length + 1)
      r->fresh = false;
  shiftValues(data, value, length);
}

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
  slotUnshifted = static_cast<unsigned char*>(allocZeroed(static_cast<uint64_t>(n), "SER"));
  if (!slots || !slotLengths || !slotUnshifted) {
    freeMemory(slots);
    freeMemory(slotLengths);
    freeMemory(slotUnshifted);
    slots = nullptr;
    slotLengths = nullptr;
    slotUnshifted = nullptr;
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
