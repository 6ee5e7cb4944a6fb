// The data set table, its in-memory operations and the name index. Every block
// comes from the engine allocator; a function that replaces a block frees the
// old one only after the rows it needs were copied out of it.
#include "scriptlib/data/datasets.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/checks.h"
#include "engine/core/memory.h"

namespace scriptlib {

// Keeps each set as one flat block of rows behind a descriptor, which datasetEntry looks up by
// handle. dataFind and dataMerge rely on rows being newest first; appending does not check this,
// so dataSort may be needed in between. Growing and merging build a new block and swap it in
// through replaceBlock. A pointer from dataNew, dataAppendRow or dataStr is therefore valid only
// until the set's block is next replaced or freed.
int nextChainDataset = kFirstChainDataset;
int parseEchoFlag = 1;
void (*releaseDistributionBuffers)() = nullptr;

namespace {

// Names keep 15 characters; the sixteenth byte of an entry holds the ending zero.
constexpr int kNameLength = 15;
constexpr int kNameEntry = kNameLength + 1;

DatasetDescriptor table[kDatasetCount];
char* nameIndex = nullptr;  // kDatasetCount entries of kNameEntry bytes

// Widened to 64 bits before multiplying, so that large sets do not overflow the offset
// calculations built on it.
int64_t rowBytes(int words) { return static_cast<int64_t>(words) * 4; }

uint8_t* rowAddress(const DatasetDescriptor* set, int64_t row) {
  return set->data + row * rowBytes(set->words);
}

// Copied bytewise because rows are only aligned to 4 bytes: with 5 words a row has 20 bytes, and
// the time of row 1 starts at an offset that is no multiple of 8.
double timeAt(const uint8_t* row) {
  double t;
  std::memcpy(&t, row, sizeof t);
  return t;
}

// Rows the block has room for.
int64_t roomOf(const DatasetDescriptor* set) {
  // A capacity of 0 means the block is exactly full, so the row count stands in for it.
  return set->capacity > set->rows ? set->capacity : set->rows;
}

// The old block is gone after this call, so the caller must have copied everything it needs, also
// when source and destination are the same set.
void replaceBlock(DatasetDescriptor* set, int rows, int words, int capacity, uint8_t* block) {
  engine::freeMemory(set->data);
  set->rows = rows;
  set->words = words;
  set->capacity = capacity;
  set->data = block;
}

// Newest first: a later time sorts before an earlier one.
int compareRowsDescending(const void* a, const void* b) {
  double ta = timeAt(static_cast<const uint8_t*>(a));
  double tb = timeAt(static_cast<const uint8_t*>(b));
  // Compared rather than subtracted: times are in days, and a difference of half a day would be
  // cut to 0 as an int.
  return tb < ta ? -1 : tb > ta ? 1 : 0;
}

// The field address after the range check of the access functions, or null.
uint8_t* checkedField(int handle, int row, int field) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !set->data) return nullptr;
  // Valid rows run from -rows to rows - 1, where -1 is the last row.
  if (row > set->rows - 1 || row < -set->rows) return nullptr;
  // The time takes two words, so a row of 8 words has fields 0 to 6.
  if (field < 0 || field > set->words - 2) return nullptr;
  return datasetFieldAddress(set, row, field);
}

}  // namespace

void resetDatasets() {
  std::memset(table, 0, sizeof table);
  nextChainDataset = kFirstChainDataset;
  parseEchoFlag = 1;
}

void freeDatasets() {
  // The descriptors still hold the freed addresses after this loop; resetDatasets at the end
  // clears them and must not run earlier, as it would lose the blocks.
  for (DatasetDescriptor& set : table) engine::freeMemory(set.data);
  engine::freeMemory(nameIndex);
  nameIndex = nullptr;
  if (releaseDistributionBuffers) releaseDistributionBuffers();
  resetDatasets();
}

DatasetDescriptor* datasetEntry(int handle) {
  if (handle < 1 || handle > kDatasetCount) return nullptr;
  return &table[handle - 1];
}

uint8_t* datasetFieldAddress(DatasetDescriptor* set, int row, int field) {
  // With 100 rows of 8 words, row -1 and field 4 give r = 99 and w = 5, hence byte offset (99 * 8
  // + 5) * 4 = 3188.
  int64_t r = row < 0 ? static_cast<int64_t>(set->rows) + row : row;
  int64_t w = field == 0 ? 0 : field + 1;
  return set->data + (r * set->words + w) * 4;
}

double datasetRowTime(const DatasetDescriptor* set, int row) {
  return timeAt(rowAddress(set, row));
}

void* dataNew(int handle, int records, int fields) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set) return nullptr;
  if (records < 0 || fields < 0) {
    engine::reportInvalidParameter("dataNew");
    return nullptr;
  }
  // A set without fields has no layout and holds no rows.
  if (fields == 0) records = 0;
  const int words = fields > 0 ? fields + 1 : 0;
  const int64_t wanted = static_cast<int64_t>(records) * words;
  if (set->data) {
    const int64_t old = static_cast<int64_t>(set->words) * roomOf(set);
    // Sizes are compared in words. An old block of 100 rows with 8 words has 800, so 75 to 100 new
    // rows (600 to 800 words) reuse it, while 74 rows release it.
    if (words == set->words && wanted <= old && wanted >= (old / 4) * 3) {
      // The whole room is cleared, not just the requested rows, because the capacity stays and
      // dataAppendRow hands out spare rows without clearing them.
      std::memset(set->data, 0, static_cast<size_t>(old * 4));
    } else {
      engine::freeMemory(set->data);
      set->data = nullptr;
      set->capacity = 0;
    }
  }
  // Zero records allocate nothing but keep the layout: after dataNew(h, 0, 7) the set has 8 words
  // per row, and dataAppendRow accepts only 7 fields.
  if (wanted > 0 && !set->data) {
    set->data = static_cast<uint8_t*>(engine::allocZeroed(static_cast<uint64_t>(wanted) * 4, "LD2"));
    if (!set->data) records = 0;
  }
  set->words = words;
  set->rows = records;
  return set->data;
}

int dataAppend(int dest, int source, int start, int count) {
  DatasetDescriptor* d = datasetEntry(dest);
  DatasetDescriptor* s = datasetEntry(source);
  if (!d || !s || s->rows < 1 || !s->data || (d->rows > 0 && d->words != s->words) || start < 0 ||
      count < 0 || start >= s->rows)
    return static_cast<int>(engine::reportInvalidParameter("dataAppend"));
  // start is already known to lie below the source's row count, so this yields at least one row.
  if (count == 0) count = s->rows - start;
  if (static_cast<int64_t>(start) + count > s->rows)
    return static_cast<int>(engine::reportInvalidParameter("dataAppend"));
  const int64_t total = static_cast<int64_t>(d->rows) + count;
  const int64_t bytes = rowBytes(s->words);
  // Spare room is used in place; only then do earlier pointers into the destination stay valid.
  if (d->data && d->words == s->words && d->capacity >= total) {
    std::memmove(rowAddress(d, d->rows), rowAddress(s, start), static_cast<size_t>(count * bytes));
    d->rows = static_cast<int>(total);
    return d->rows;
  }
  int64_t room = total;
  // Appends of one or two rows reserve extra room, as more are likely to follow: 4000 rows plus 1
  // give 4001 + 500 = 4501. Larger appends get an exact fit.
  if (count < 3) room += total / 8 > 256 ? total / 8 : 256;
  auto* block = static_cast<uint8_t*>(engine::allocMemory(static_cast<uint64_t>(room * bytes), "LD2"));
  if (!block) return 0;
  if (d->rows > 0) std::memcpy(block, d->data, static_cast<size_t>(d->rows * bytes));
  std::memcpy(block + d->rows * bytes, rowAddress(s, start), static_cast<size_t>(count * bytes));
  replaceBlock(d, static_cast<int>(total), s->words, static_cast<int>(room), block);
  return d->rows;
}

void* dataAppendRow(int handle, int fields) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || fields < 1 || (set->words && fields + 1 != set->words)) {
    engine::reportInvalidParameter("dataAppendRow");
    return nullptr;
  }
  const int words = fields + 1;
  const int64_t rows = static_cast<int64_t>(set->rows) + 1;
  if (set->data && set->capacity >= rows) {
    set->rows = static_cast<int>(rows);
    return rowAddress(set, rows - 1);
  }
  // Grows by a quarter, at least 256 rows, so that repeated calls rarely copy. A full set of 2000
  // rows gets room for 2001 + 500 = 2501, enough for 500 further calls.
  const int64_t room = rows + (rows / 4 > 256 ? rows / 4 : 256);
  auto* block =
      static_cast<uint8_t*>(engine::allocZeroed(static_cast<uint64_t>(room * rowBytes(words)), "LD2"));
  if (!block) return nullptr;
  if (set->data && set->rows > 0)
    std::memcpy(block, set->data, static_cast<size_t>(set->rows * rowBytes(words)));
  replaceBlock(set, static_cast<int>(rows), words, static_cast<int>(room), block);
  return rowAddress(set, rows - 1);
}

void dataSort(int handle) {
  DatasetDescriptor* set = datasetEntry(handle);
  // A row needs at least two words to hold the time that the comparison reads.
  if (!set || !set->data || set->rows < 2 || set->words < 2) return;
  std::qsort(set->data, static_cast<size_t>(set->rows), static_cast<size_t>(rowBytes(set->words)),
             compareRowsDescending);
}

int dataFind(int handle, double time) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !set->data || set->rows < 1) return -1;
  if (time == 0 || time >= datasetRowTime(set, 0)) return 0;
  const int last = set->rows - 1;
  if (time <= datasetRowTime(set, last)) return -1;
  // The tolerance lets a row match whose time is later than the requested one only by rounding.
  // The two exits above compare without it.
  const double t = time + kHalfMillisecond;
  // The first row at or before t: rows before it are all later than t.
  int lo = 0, hi = last;
  // Needs newest-first order. For times 10, 9, 8, 7 and a search for 8.5, mid 1 (9) is too late,
  // so lo becomes 2; mid 2 (8) fits, and row 2 is the result.
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (datasetRowTime(set, mid) > t)
      lo = mid + 1;
    else
      hi = mid;
  }
  // For rows in order this is already the answer; the two walks below move only when rows are out
  // of order.
  int r = lo;
  if (datasetRowTime(set, r) > t) return -1;
  while (r < last && t < datasetRowTime(set, r)) ++r;
  while (r > 0 && datasetRowTime(set, r - 1) <= datasetRowTime(set, r)) --r;
  return r;
}

int dataMerge(int dest, int source) {
  DatasetDescriptor* d = datasetEntry(dest);
  DatasetDescriptor* s = datasetEntry(source);
  if (!d || !s || s->rows < 1 || !s->data || (d->rows > 0 && d->words != s->words))
    return static_cast<int>(engine::reportInvalidParameter("dataMerge"));
  const int64_t bytes = rowBytes(s->words);
  const int dRows = d->data ? d->rows : 0;
  const int64_t total = static_cast<int64_t>(dRows) + s->rows;
  // The result needs its own block, since destination rows are still being read while it fills.
  // This also allows merging a set with itself.
  auto* block = static_cast<uint8_t*>(engine::allocMemory(static_cast<uint64_t>(total * bytes), "LD2"));
  if (!block) return 0;
  int64_t i = 0, j = 0, out = 0;
  while (i < dRows && j < s->rows) {
    const uint8_t* di = rowAddress(d, i);
    const uint8_t* sj = rowAddress(s, j);
    // Both inputs must be newest first. Destination times 9, 7 and source times 8, 7 give 9, 8, 7,
    // 7, with the destination's 7 ahead of the source's.
    const bool takeDest = timeAt(sj) <= timeAt(di);
    std::memcpy(block + out * bytes, takeDest ? di : sj, static_cast<size_t>(bytes));
    if (takeDest)
      ++i;
    else
      ++j;
    ++out;
  }
  // At most one of the two sets has rows left here, and these go behind the merged part in their
  // order.
  if (i < dRows) std::memcpy(block + out * bytes, rowAddress(d, i), static_cast<size_t>((dRows - i) * bytes));
  if (j < s->rows)
    std::memcpy(block + out * bytes, rowAddress(s, j), static_cast<size_t>((s->rows - j) * bytes));
  replaceBlock(d, static_cast<int>(total), s->words, 0, block);
  return d->rows;
}

int dataClip(int handle, int records) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || records < 0 || records > set->rows)
    return static_cast<int>(engine::reportInvalidParameter("dataClip"));
  // Only the count changes and the block is not shrunk. In a sorted set the newest rows are the
  // ones kept.
  set->rows = records;
  return records;
}

double dataVar(int handle, int row, int field) {
  const uint8_t* p = checkedField(handle, row, field);
  // An access out of range returns 0, which a caller can't tell from a stored zero.
  if (!p) return 0;
  if (field == 0) return timeAt(p);
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int dataInt(int handle, int row, int field) {
  const uint8_t* p = checkedField(handle, row, field);
  if (!p) return 0;
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void dataSet(int handle, int row, int field, double value) {
  uint8_t* p = checkedField(handle, row, field);
  if (!p) return;
  if (field == 0) {
    std::memcpy(p, &value, sizeof value);
  } else {
    // Storing as a 32-bit float loses digits: 16777217 is read back as 16777216.
    float v = static_cast<float>(value);
    std::memcpy(p, &v, sizeof v);
  }
}

// The overload decides the stored format. The int 1 is stored as integer bits, which dataInt reads
// as 1 but dataVar as a tiny fraction near zero. Field 0 is refused, because 4 bytes would
// overwrite half of the time.
void dataSet(int handle, int row, int field, int value) {
  uint8_t* p = checkedField(handle, row, field);
  if (!p || field == 0) return;
  int32_t v = value;
  std::memcpy(p, &v, sizeof v);
}

const char* dataStr(int handle, int row, int field) {
  return reinterpret_cast<const char*>(checkedField(handle, row, field));
}

int stridx(const char* name) {
  if (!name || !*name) return 0;
  if (!nameIndex) {
    nameIndex = static_cast<char*>(engine::allocZeroed(kDatasetCount * kNameEntry, "IDX"));
    if (!nameIndex) return 0;
  }
  for (int i = 0; i < kDatasetCount; ++i) {
    char* entry = nameIndex + i * kNameEntry;
    // Names are added front to back and not removed one by one, so the first free entry proves
    // that the name is new.
    if (!entry[0]) {
      std::strncpy(entry, name, kNameLength);
      entry[kNameLength] = 0;
      return i;
    }
    // Names that agree in their first 15 characters share one index.
    if (std::strncmp(entry, name, kNameLength) == 0) return i;
  }
  return 0;
}

const char* strxid(int index) {
  // The returned text lies inside the index and is valid until freeDatasets releases it.
  if (!nameIndex || index < 0 || index >= kDatasetCount) return "";
  return nameIndex + index * kNameEntry;
}

}  // namespace scriptlib
