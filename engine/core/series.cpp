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

// Guard elements below a buffer, and at least as many above it: between two
// neighbouring series lie twice as many, so that a write a few elements
// before or behind a series changes a guard before it reaches the next one.
// A buffer and its guards take an even number of doubles, so that with the
// fenced blocks' page alignment every buffer starts on 16 bytes, as the shift
// wants (see shiftValues); the element that makes the number even lies above
// the buffer and is a guard too.
constexpr int kGuardElements = 8;
constexpr uint64_t kGuardBits = 0x7FF4A5C3E1D20F96ull;  // a NaN no arithmetic makes
constexpr uint64_t kBlockBytes = 1 << 16;                // the least fenced block of buffers

// Guards, the n + 1 elements of a buffer, guards, made even.
constexpr int64_t framedElements(int64_t n) { return (n + 1 + 2 * kGuardElements + 1) & ~int64_t{1}; }
// The guards above a buffer of n elements: from element n + 1 to the frame's end.
constexpr int64_t guardsAbove(int64_t n) { return framedElements(n) - kGuardElements - (n + 1); }

void fillGuards(double* from, int64_t count) {
  for (int64_t i = 0; i < count; ++i) std::memcpy(from + i, &kGuardBits, sizeof kGuardBits);
}

void writeGuards(double* buffer, int64_t n) {
  fillGuards(buffer - kGuardElements, kGuardElements);
  fillGuards(buffer + n + 1, guardsAbove(n));
}

// Whether the guards of a buffer of n elements hold their pattern: the eight
// below and the eight that end the frame on 16 bytes, and element n + 1,
// which is the ninth above when n + 1 is odd.
// (The eight that end the frame begin at (n + 2) & ~1: the frame's end less
// the guards below it and eight, in the int arithmetic of a slot's length.)
bool guardsIntact(const double* buffer, int n) {
  static_assert(kGuardElements == 8);
  static_assert(((100 + 2) & ~1) == 100 + 1 + guardsAbove(100) - kGuardElements &&
                ((101 + 2) & ~1) == 101 + 1 + guardsAbove(101) - kGuardElements);
  const __m128i pattern = _mm_set1_epi64x(static_cast<int64_t>(kGuardBits));
  const auto* below = reinterpret_cast<const __m128i*>(buffer - kGuardElements);
  const auto* above = reinterpret_cast<const __m128i*>(buffer + ((n + 2) & ~1));
  const __m128i belowChanged =
      _mm_or_si128(_mm_or_si128(_mm_xor_si128(_mm_load_si128(below), pattern),
                                _mm_xor_si128(_mm_load_si128(below + 1), pattern)),
                   _mm_or_si128(_mm_xor_si128(_mm_load_si128(below + 2), pattern),
                                _mm_xor_si128(_mm_load_si128(below + 3), pattern)));
  const __m128i aboveChanged =
      _mm_or_si128(_mm_or_si128(_mm_xor_si128(_mm_load_si128(above), pattern),
                                _mm_xor_si128(_mm_load_si128(above + 1), pattern)),
                   _mm_or_si128(_mm_xor_si128(_mm_load_si128(above + 2), pattern),
                                _mm_xor_si128(_mm_load_si128(above + 3), pattern)));
  const __m128i first = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(buffer + n + 1)), pattern);
  const __m128i changed = _mm_or_si128(_mm_or_si128(belowChanged, aboveChanged), _mm_move_epi64(first));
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

// The set-up dummy that every set-up `series` call shares: a fenced block of
// its own, made at the first set-up `series` call of a cycle, with the buffer
// at its start and every other element of the block a guard, so that a write
// just outside it changes a guard and one further out faults in the script,
// as around the buffers of the slots. It grows (in a new block) to the
// longest length requested; the buffers it outgrew stay valid until
// freeSeries, because the script may still hold them.
struct SetupDummy {
  double* block;
  uint64_t bytes;
  int length;
  double* buffer() const { return block + kGuardElements; }
  // The guard elements behind the buffer, up to the block's end.
  int64_t guardsBehind() const { return static_cast<int64_t>(bytes / sizeof(double)) - kGuardElements - (length + 1); }
};
std::vector<SetupDummy> setupDummies;  // the last one is the dummy in use

bool setupDummyIntact(const SetupDummy& d) {
  const auto* below = reinterpret_cast<const uint64_t*>(d.block);
  const auto* behind = reinterpret_cast<const uint64_t*>(d.buffer() + d.length + 1);
  uint64_t changed = 0;
  for (int i = 0; i < kGuardElements; ++i) changed |= below[i] ^ kGuardBits;
  for (int64_t i = 0, n = d.guardsBehind(); i < n; ++i) changed |= behind[i] ^ kGuardBits;
  return changed == 0;
}

bool isInvalid(double v) { return std::isnan(v) || std::isinf(v); }

// The values moved, never computed: data[1 .. length-1] = data[0 .. length-2],
// value into data[0].
inline void shiftValues(double* data, double value, int length);

// The dummy, made or grown to at least n elements when memory allows; null
// when there is none (after "Error 060").
double* setupDummyFor(int n) {
  if (setupDummies.empty() || n > setupDummies.back().length) {
    const int length = n > kSetupSeriesLength ? n : kSetupSeriesLength;
    const uint64_t page = platform::pageSize();
    const uint64_t bytes = (static_cast<uint64_t>(framedElements(length)) * sizeof(double) + page - 1) / page * page;
    auto* block = static_cast<double*>(allocFenced(bytes, "SER"));
    if (block) {
      setupDummies.push_back({block, bytes, length});
      const SetupDummy& d = setupDummies.back();
      fillGuards(block, kGuardElements);
      fillGuards(d.buffer() + length + 1, d.guardsBehind());
    }
  }
  return setupDummies.empty() ? nullptr : setupDummies.back().buffer();
}

void releaseSetupDummies() {
  for (const SetupDummy& d : setupDummies) freeFenced(d.block, d.bytes);
  setupDummies.clear();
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
  if (!dummy) return nullptr;
  const int length = setupDummies.back().length;
  int fill = n < length ? n : length;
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
  for (const SetupDummy& d : setupDummies)
    if (!setupDummyIntact(d)) return false;
  return true;
}

int seriesBudget() { return budget; }
int seriesCount() { return count; }
int seriesPrevCount() { return prevCount; }
int matrixCount() { return matrices; }

}  // namespace engine
