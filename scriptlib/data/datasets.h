// Data sets: 1500 numbered tables of time-stamped rows (handles 1..1500) that
// scripts create, fill, search, sort, merge, save and load, and the name index
// that maps up to 1500 short names to numbers. Owns the descriptor table, every
// data block (taken from the engine allocator) and the name index; all of it
// lives for one session. The row layout is also the data set file format.
// GUI thread only; failures are reported, nothing throws.
#pragma once
#include <cstddef>
#include <cstdint>

namespace scriptlib {

static_assert(sizeof(void*) == 4, "DatasetDescriptor is a 32-bit layout: build with -m32");

inline constexpr int kDatasetCount = 1500;
// Handles from this one on print no progress messages.
inline constexpr int kQuietDatasetHandle = 800;
// The data set that the web history download parses into.
inline constexpr int kHistoryDataset = 1001;
// The default order book.
inline constexpr int kOrderBookDataset = 1003;
// The first handle of the contract chains.
inline constexpr int kFirstChainDataset = 1010;

// One data set. A row is `words` 32-bit words: the f64 time in words 0 and 1,
// then field n (n >= 1) in word n + 1, read as f32, i32 or up to four
// characters of text.
struct DatasetDescriptor {
  int32_t rows;      // rows in use
  int32_t words;     // words per row: fields + 1; 0 while the set has no layout
  int32_t capacity;  // rows the block has room for; 0: exactly `rows`
  uint8_t* data;     // rows x words x 4 bytes, or null
};
static_assert(offsetof(DatasetDescriptor, rows) == 0, "rows");
static_assert(offsetof(DatasetDescriptor, words) == 4, "words");
static_assert(offsetof(DatasetDescriptor, capacity) == 8, "capacity");
static_assert(offsetof(DatasetDescriptor, data) == 12, "data");
static_assert(sizeof(DatasetDescriptor) == 16, "DatasetDescriptor is 16 bytes");

// Half a millisecond in days: the tolerance of dataFind.
inline constexpr double kHalfMillisecond = 5.787037037037037e-9;

// ---- engine-side operations

// Clears all 1500 descriptors (without freeing), sets the first contract-chain
// handle to 1010 and the parse echo flag to 1. At the start of every session.
void resetDatasets();
// Frees every data block, the name index and the contract code's price
// distribution buffers, then resetDatasets. At the end of every session.
void freeDatasets();
// The descriptor of a handle, or null outside 1..1500.
DatasetDescriptor* datasetEntry(int handle);
// The address of field f of row r (a negative r counts from the end); no
// range check.
uint8_t* datasetFieldAddress(DatasetDescriptor* set, int row, int field);
// Field 0 of a row as a time.
double datasetRowTime(const DatasetDescriptor* set, int row);

// The next handle for a contract chain; resetDatasets sets it to 1010.
extern int nextChainDataset;
// The parse echo flag of dataParse; resetDatasets sets it.
extern int parseEchoFlag;
// Set by the contract code: releases its session data, the two price
// distribution buffers and the assets' chain data set handles (freeDatasets
// calls it). Null while there is none.
extern void (*releaseDistributionBuffers)();

// ---- script functions

// Creates or re-creates a set of `records` zero rows of `fields` fields (the
// time included). The old block is kept (and zeroed) when the layout is the
// same and the new size lies between 3/4 of the old size and the old size.
// 0 records and 0 fields release the set. The data block, or null.
void* dataNew(int handle, int records, int fields);
// Appends `count` rows of the source from `start` (0: all from start); the new
// row count of the destination, or 0 after a report.
int dataAppend(int dest, int source, int start, int count);
// Adds a zero row at the end, growing the block when it is full; the new row,
// or null after a report. Existing rows are always kept.
void* dataAppendRow(int handle, int fields);
// Sorts the rows by time, newest first (not stable).
void dataSort(int handle);
// The newest row at or before the time (half a millisecond of tolerance); 0
// for time 0 or a time at or after row 0; -1 at or before the last row, or
// without data.
int dataFind(int handle, double time);
// Merges the source rows into the destination by time (ties: destination
// first); the new row count, or 0 after a report.
int dataMerge(int dest, int source);
// Cuts the set to its first `records` rows; records, or 0 after a report.
int dataClip(int handle, int records);

// Field access. Out of range (no data, row beyond rows - 1 or below -rows,
// field beyond words - 2 or negative): nothing, 0 or null.
double dataVar(int handle, int row, int field);
int dataInt(int handle, int row, int field);
void dataSet(int handle, int row, int field, double value);
void dataSet(int handle, int row, int field, int value);  // fields >= 1 only
const char* dataStr(int handle, int row, int field);

// stridx: the index 0..1499 of the name (first 15 characters), added when new;
// 0 for a null or empty name or a full index. strxid: the name at an index, ""
// for a free entry or an index outside 0..1499.
int stridx(const char* name);
const char* strxid(int index);

}  // namespace scriptlib
