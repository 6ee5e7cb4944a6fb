// Reading the records of price history files: the field views of a record in
// memory, and the readers that hand each record of an open file, in the
// file's order (newest first), to a function, alone or with the times of the
// two records after it. One read buffer serves the readers; files are read
// one at a time on the GUI thread, never from within a reader's function.
// The loaders of engine/assets/history_files.cpp and the checks made ahead
// (history_ahead.cpp) use them.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/assets/asset_record.h"

namespace engine::history {

constexpr int kChunkRecords = 4096;

// Field views of a record in memory (16 or 32 bytes; the first two values sit
// at the same place in both).
inline double& timeOf(uint8_t* r) { return *reinterpret_cast<double*>(r); }
inline double timeOf(const uint8_t* r) { return *reinterpret_cast<const double*>(r); }
inline float& firstOf(uint8_t* r) { return *reinterpret_cast<float*>(r + 8); }
inline float firstOf(const uint8_t* r) { return *reinterpret_cast<const float*>(r + 8); }
inline float& secondOf(uint8_t* r) { return *reinterpret_cast<float*>(r + 12); }
inline float secondOf(const uint8_t* r) { return *reinterpret_cast<const float*>(r + 12); }
inline BarRecord* barOf(uint8_t* r) { return reinterpret_cast<BarRecord*>(r); }

// A value of a file's row, read where it may lie unaligned.
inline float rowFloat(const uint8_t* row, int offset) {
  float v;
  std::memcpy(&v, row + offset, sizeof v);
  return v;
}
inline double rowTime(const uint8_t* row) {
  double t;
  std::memcpy(&t, row, sizeof t);
  return t;
}

// The times of the two records that follow the current one in its file; NaN
// where the file has none.
struct NextTimes {
  double first;
  double second;
};

// The one read buffer of the history readers, for the largest record (a
// contract-chain row). Kept for the process rather than taken anew for every file:
// a fresh block of this size is a fresh mapping on every load, and where i386
// code runs emulated, mappings made over a long session end up where a
// 32-bit process's allocator no longer expects them. readingRecords is set
// while a reader uses it.
constexpr int kMaxRecordSize = std::max({static_cast<int>(sizeof(BarRecord)),
    static_cast<int>(sizeof(TickRecord)), static_cast<int>(sizeof(OrderBookRecord)), kContractRowSize});
extern uint8_t readChunk[kMaxRecordSize * kChunkRecords];
extern bool readingRecords;

// Records in an open file of `size`-byte records (its length / size); 0 when
// its length can't be told.
long recordCount(FILE* file, int size);

// Reads the records of an open file in chunks and hands each one to fn; fn
// returns false to stop. False when fn stopped the reading.
template <typename Fn>
bool forEachRecord(FILE* file, int size, Fn fn) {
  assert(size > 0 && size <= kMaxRecordSize && !readingRecords);
  readingRecords = true;
  std::rewind(file);
  size_t n;
  bool complete = true;
  while (complete && (n = std::fread(readChunk, static_cast<size_t>(size), kChunkRecords, file)) > 0)
    for (size_t i = 0; i < n; ++i)
      if (!fn(readChunk + i * static_cast<size_t>(size))) {
        complete = false;
        break;
      }
  readingRecords = false;
  return complete;
}

// Reads the records of an open file in chunks into the chunk buffer (of
// chunkBytes) and hands each one to fn with the times of the two records that
// follow it in the file (NaN where the file has none), so that a record's time
// can be weighed against theirs; fn returns false to stop. The last two
// records of a chunk wait at the front of the buffer for the next one. False
// when fn stopped the reading.
template <typename Fn>
bool forEachRecordAheadIn(uint8_t* chunk, size_t chunkBytes, FILE* file, int size, Fn fn) {
  std::rewind(file);
  const size_t bytes = static_cast<size_t>(size);
  const size_t room = chunkBytes / bytes - 2;
  auto timeAt = [&](size_t j) {
    double t;
    std::memcpy(&t, chunk + j * bytes, sizeof t);
    return t;
  };
  size_t carried = 0;  // records at the front of the buffer not yet handed out
  bool complete = true;
  const double none = std::nan("");
  for (;;) {
    const size_t n = std::fread(chunk + carried * bytes, bytes, room, file);
    const size_t held = carried + n;
    const bool atEnd = n == 0;  // the records held then have fewer followers
    if (!atEnd && held < 3) {
      carried = held;
      continue;
    }
    // One call site of fn, so that it is inlined once.
    const size_t handed = atEnd ? held : held - 2;
    for (size_t j = 0; j < handed; ++j)
      if (!fn(chunk + j * bytes,
              NextTimes{j + 1 < held ? timeAt(j + 1) : none, j + 2 < held ? timeAt(j + 2) : none})) {
        complete = false;
        break;
      }
    if (!complete || atEnd) break;
    std::memmove(chunk, chunk + handed * bytes, 2 * bytes);
    carried = 2;
  }
  return complete;
}

// forEachRecordAheadIn on the one read buffer.
template <typename Fn>
bool forEachRecordAhead(FILE* file, int size, Fn fn) {
  assert(size > 0 && size <= kMaxRecordSize && !readingRecords);
  readingRecords = true;
  const bool complete = forEachRecordAheadIn(readChunk, sizeof readChunk, file, size, fn);
  readingRecords = false;
  return complete;
}

}  // namespace engine::history
