// Series slots, the set-up dummy, the per-bar consistency check and the matrix
// slots. Series buffers hold n + 1 doubles for a series of length n; the last
// element never takes part in shifting and stays 0.
//
// Scripts write series through bare pointers, so a wrong index writes next to
// a buffer. The buffers of a cycle are laid out in fenced blocks (allocFenced)
// and each is framed by guard elements of a fixed bit pattern: a write just
// outside a series changes a guard, which seriesGuardsIntact finds after the
// bar, and a write far outside reaches a fence and faults in the script.
// Neither touches the memory allocator's records or another run's memory.
#include "engine/core/series.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_functions.h"
#include "engine/state/global_state.h"
#include "platform/process_memory.h"

namespace engine {

unsigned seriesEpochCount = 1;
SeriesCounters seriesCounters = {0, 0, 0};

namespace {

// Guard elements on each side of a buffer. A buffer and its guards take an
// even number of doubles, so that with the fenced blocks' page alignment
// every buffer starts on 16 bytes, as the shift wants (see shiftValues).
constexpr int kGuardElements = 4;
constexpr uint64_t kGuardBits = 0x7FF4A5C3E1D20F96ull;  // a NaN no arithmetic makes
constexpr uint64_t kBlockBytes = 1 << 16;                // the least fenced block of buffers

// Guards, the n + 1 elements of a buffer, guards, made even.
constexpr int64_t framedElements(int64_t n) { return (n + 1 + 2 * kGuardElements + 1) & ~int64_t{1}; }

void writeGuards(double* buffer, int64_t n) {
  for (int i = 1; i <= kGuardElements; ++i) std::memcpy(buffer - i, &kGuardBits, sizeof kGuardBits);
  double* above = buffer + n + 1;
  for (int i = 0; i < kGuardElements; ++i) std::memcpy(above + i, &kGuardBits, sizeof kGuardBits);
}

// Whether the guards of a buffer of n elements hold their pattern.
bool guardsIntact(const double* buffer, int64_t n) {
  static_assert(kGuardElements == 4);
  const __m128i pattern = _mm_set1_epi64x(static_cast<int64_t>(kGuardBits));
  const auto* below = reinterpret_cast<const __m128i*>(buffer - kGuardElements);
  const auto* above = reinterpret_cast<const __m128i*>(buffer + n + 1);
  const __m128i changed =
      _mm_or_si128(_mm_or_si128(_mm_xor_si128(_mm_load_si128(below), pattern),
                                _mm_xor_si128(_mm_load_si128(below + 1), pattern)),
                   _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(above), pattern),
                                _mm_xor_si128(_mm_loadu_si128(above + 1), pattern)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(changed, _mm_setzero_si128())) == 0xFFFF;
}

// The fenced blocks that hold the buffers of the slots, filled from the front.
struct Block {
  double* base;
  uint64_t bytes;
  int64_t used;      // doubles handed out
  int64_t capacity;  // doubles
};
std::vector<Block> blocks;

// A zeroed buffer of n elements with its guards, from the last block or a new
// one; null (after "Error 060") when memory fails.
double* carveBuffer(int64_t n, const char* label) {
  const int64_t need = framedElements(n);
  if (blocks.empty() || blocks.back().capacity - blocks.back().used < need) {
    const uint64_t page = platform::pageSize();
    const uint64_t bytes = std::max<uint64_t>(
        kBlockBytes, (static_cast<uint64_t>(need) * sizeof(double) + page - 1) / page * page);
    auto* base = static_cast<double*>(allocFenced(bytes, label));
    if (!base) return nullptr;
    blocks.push_back({base, bytes, 0, static_cast<int64_t>(bytes / sizeof(double))});
  }
  Block& b = blocks.back();
  double* buffer = b.base + b.used + kGuardElements;
  b.used += need;
  writeGuards(buffer, n);
  return buffer;
}

void releaseBlocks() {
  for (const Block& b : blocks) freeFenced(b.base, b.bytes);
  blocks.clear();
}

// The slot table: a buffer pointer and the length it was created with per slot,
// side by side, since every call reads both.
struct Slot {
  double* buffer;
  int length;
};
Slot* slots = nullptr;
double** slotPointers = nullptr;  // the table that allocSeriesSlots returns
int budget = 0;
int made = 0;  // slots below this may hold a buffer
int& count = seriesCounters.count;
int& prevCount = seriesCounters.prevCount;
int& matrices = seriesCounters.matrices;

MatrixRecord* matrixSlots[kMatrixSlots];

// The set-up dummy that every set-up `series` call shares, framed by guards
// like every buffer. It grows (zero-filled, in a fenced block of its own) to
// the longest length requested; the buffers it outgrew stay valid until
// freeSeries, because the script may still hold them.
alignas(16) double setupStore[framedElements(kSetupSeriesLength)];
double* const setupBase = setupStore + kGuardElements;
double* setupDummy = setupBase;
int setupLength = kSetupSeriesLength;
struct GrownDummy {
  double* block;
  uint64_t bytes;
  int length;
};
std::vector<GrownDummy> grownDummies;  // the last one is setupDummy when it grew
[[maybe_unused]] const bool setupGuardsWritten = (writeGuards(setupBase, kSetupSeriesLength), true);

bool isInvalid(double v) { return std::isnan(v) || std::isinf(v); }

// The values moved, never computed: data[1 .. length-1] = data[0 .. length-2],
// value into data[0].
inline void shiftValues(double* data, double value, int length);

// The dummy, grown to at least n elements when memory allows.
double* setupDummyFor(int n) {
  if (n > setupLength) {
    const uint64_t bytes = static_cast<uint64_t>(framedElements(n)) * sizeof(double);
    auto* block = static_cast<double*>(allocFenced(bytes, "SER"));
    if (block) {
      grownDummies.push_back({block, bytes, n});
      setupDummy = block + kGuardElements;
      setupLength = n;
      writeGuards(setupDummy, n);
    }
  }
  return setupDummy;
}

void releaseSetupDummies() {
  for (const GrownDummy& d : grownDummies) freeFenced(d.block, d.bytes);
  grownDummies.clear();
  setupDummy = setupBase;
  setupLength = kSetupSeriesLength;
  writeGuards(setupBase, kSetupSeriesLength);
}

void freeSlotTable() {
  seriesEpochCount++;
  releaseBlocks();
  freeMemory(slots);
  freeMemory(slotPointers);
  slots = nullptr;
  slotPointers = nullptr;
  made = 0;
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
    buffer = carveBuffer(n, label);
  }
  if (!buffer) {
    printMessage(kPrintErrorStop, "\nError 041: Too many series!");
    return nullptr;
  }
  if (value != 0.0 && !isInvalid(value))
    for (int i = 0; i < n; i++) buffer[i] = value;
  slots[count] = Slot{buffer, n};
  slotPointers[count] = buffer;
  if (count >= made) made = count + 1;
  return buffer;
}

}  // namespace

int checkTickCall() {
  if (!(g->StatusFlags & (kStatusInTick | kStatusTickLoop))) return 0;
  printMessage(kPrintErrorStop, "\nError 041: Invalid call in tick/TMF!");
  return 1;
}

bool frameBegins() { return frame(0) != 0; }

// The whole way: tick and trade functions, the set-up call, unshifted series,
// a slot still to be made, time frames.
double* seriesFully(double value, int length) {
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
  double* buffer = count < budget ? slots[count].buffer : nullptr;
  if (!buffer) buffer = createSlot(value, n);
  if (!buffer) return nullptr;
  // A slot keeps the length it was created with; a script that asks a slot
  // for more (its calls changed order) shifts only what the buffer holds.
  const int len = slots[count++].length;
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

double* series(double value, int length) {
  // The common case: a shifted series of a made slot on a bar that begins a
  // frame of one bar, outside the set-up call and tick and trade functions.
  if (((g->StatusFlags & (kStatusInTick | kStatusTickLoop)) | (g->RunState & kRunSetup)) == 0 &&
      g->TimeFrame == 1 && length >= 0 && count < budget) {
    const Slot slot = slots[count];
    if (slot.buffer) {
      ++count;
      int n = length;
      if (n == 0) n = g->LookBack > 1 ? g->LookBack : 1;
      g->LastSeries = slot.buffer;
      shiftValues(slot.buffer, value, slot.length < n ? slot.length : n);
      return slot.buffer;
    }
  }
  return seriesFully(value, length);
}

void shift(double* data, double value, int length) { shiftValues(data, value, length); }

namespace {

// The move, from the top down in pairs: the pair at `at` loads at[0], at[1]
// and stores them one place up, before the next lower pair is loaded, so
// that no load sees a value already moved. The pairs are stored at even
// places, which start on 16 bytes in a series buffer (misplaced stores cost
// about twice the time); an odd top place and place 1 take their value
// alone. Straight code: the top pairs the count's low bits name, then blocks
// of 16 pairs in a loop; no jump through a table, whose target the emulator
// would look up on every shift.
constexpr int kBlockPairs = 16;

[[gnu::always_inline]] inline void movePair(double* at) {
  _mm_storeu_pd(at + 1, _mm_loadu_pd(at));
}

// The pairs below top, n of them, top-down; top ends lower by 2n places.
template <int n>
[[gnu::always_inline]] inline void movePairsBelow(double*& top) {
#pragma GCC unroll 16
  for (int r = 1; r <= n; ++r) movePair(top - 2 * r);
  top -= 2 * n;
}

[[gnu::always_inline]] inline void shiftValues(double* data, double value, int length) {
  if (!data || length < 1) return;
  // Places 1 .. length-1 take the values of 0 .. length-2: the top place
  // alone when it is even, then (length - 2) / 2 pairs from place 1 up into
  // places 2 and 3 up, then place 1.
  if (length >= 2) {
    if (length & 1) data[length - 1] = data[length - 2];
    const int pairs = (length - 2) >> 1;
    double* const base = data + 1;
    double* top = base + 2 * pairs;
    if (pairs & 1) movePairsBelow<1>(top);
    if (pairs & 2) movePairsBelow<2>(top);
    if (pairs & 4) movePairsBelow<4>(top);
    if (pairs & 8) movePairsBelow<8>(top);
    while (top != base) movePairsBelow<kBlockPairs>(top);
    data[1] = data[0];
  }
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
  slotPointers = static_cast<double**>(allocZeroed(static_cast<uint64_t>(n) * sizeof(double*), "SER"));
  slots = static_cast<Slot*>(allocZeroed(static_cast<uint64_t>(n) * sizeof(Slot), "SER"));
  if (!slots || !slotPointers) {
    freeMemory(slots);
    freeMemory(slotPointers);
    slots = nullptr;
    slotPointers = nullptr;
    budget = 0;
  }
  if (!keepCounters) count = prevCount = matrices = 0;
  return slotPointers;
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

void reportSeriesMismatch() {
  printMessage(kPrintLog | kPrintWindow, "\nError 041: Inconsistent series!\nBar %i: %i - bar %i: %i",
               g->CurrentBar - 1, prevCount, g->CurrentBar, count);
  if (!isTradeRun()) g->StatusFlags |= kStatusStop;
}

void reportMatrixMismatch(const char* text) {
  printMessage(kPrintClass2 | kPrintLog | kPrintWindow, "\nMatrix mismatch: %s", text ? text : "");
}

bool seriesGuardsIntact(bool withSetupDummies) {
  for (int i = 0; i < made; ++i)
    if (slots[i].buffer && !guardsIntact(slots[i].buffer, slots[i].length)) return false;
  if (!withSetupDummies) return true;
  if (!guardsIntact(setupBase, kSetupSeriesLength)) return false;
  for (const GrownDummy& d : grownDummies)
    if (!guardsIntact(d.block + kGuardElements, d.length)) return false;
  return true;
}

int seriesBudget() { return budget; }
int seriesCount() { return count; }
int seriesPrevCount() { return prevCount; }
int matrixCount() { return matrices; }

}  // namespace engine
