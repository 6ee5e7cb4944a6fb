// History file names, loading and checking of history records, live bar
// logging and the release of price data.
#include "engine/assets/history_files.h"


#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/price_access.h"
#include "engine/assets/price_advance.h"
#include "engine/assets/record_bits.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/core/flags.h"
#include "engine/core/market_hours.h"
#include "engine/core/memory.h"
#include "engine/core/random.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "platform/claimed_file.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace engine {

namespace {

constexpr int kChunkRecords = 4096;

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }

// Field views of a record in memory (16 or 32 bytes; the first two values sit
// at the same place in both).
double& timeOf(uint8_t* r) { return *reinterpret_cast<double*>(r); }
double timeOf(const uint8_t* r) { return *reinterpret_cast<const double*>(r); }
float& firstOf(uint8_t* r) { return *reinterpret_cast<float*>(r + 8); }
float firstOf(const uint8_t* r) { return *reinterpret_cast<const float*>(r + 8); }
float& secondOf(uint8_t* r) { return *reinterpret_cast<float*>(r + 12); }
float secondOf(const uint8_t* r) { return *reinterpret_cast<const float*>(r + 12); }
BarRecord* barOf(uint8_t* r) { return reinterpret_cast<BarRecord*>(r); }

bool candles() { return (g->DataFlags & kDataCandles) != 0; }
bool barData() { return (g->DataFlags & (kDataCandles | kDataSinglePriceBars)) != 0; }

const char* dateText(const char* format, double t) {
  static char ring[4][64];
  static int index = 0;
  index = (index + 1) % 4;
  return formatDate(ring[index], sizeof ring[index], format, t);
}

const char* suffix() { return g->HistorySuffix ? g->HistorySuffix : ""; }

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
// 32-bit process's allocator no longer expects them. Files are read one at a
// time on one thread, never from within a reader's callback.
constexpr int kMaxRecordSize = std::max({static_cast<int>(sizeof(BarRecord)),
    static_cast<int>(sizeof(TickRecord)), static_cast<int>(sizeof(OrderBookRecord)), kContractRowSize});
alignas(8) uint8_t readChunk[kMaxRecordSize * kChunkRecords];
bool readingRecords = false;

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
// A function of its own that starts a page, with the record checks inlined
// into it: where i386 code runs emulated, the emulator links one block of
// translated code straight to the next only within a page of code; a jump to
// another page, and every call and return, look the next block up (about a
// hundred host instructions), which a loop that straddled a page boundary
// or called out paid on every record.
template <typename Fn>
__attribute__((noinline, aligned(4096))) bool forEachRecordAheadIn(uint8_t* chunk, size_t chunkBytes, FILE* file,
                                                                    int size, Fn fn) {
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

long recordCount(FILE* file, int size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long length = std::ftell(file);
  std::rewind(file);
  return length > 0 ? length / size : 0;
}

float rowFloat(const uint8_t* row, int offset) {
  float v;
  std::memcpy(&v, row + offset, sizeof v);
  return v;
}

double rowTime(const uint8_t* row) {
  double t;
  std::memcpy(&t, row, sizeof t);
  return t;
}

// Time stamps of a contract-chain file that give records (rows with an
// underlying price, grouped by equal time).
long contractTimeStamps(FILE* file) {
  long count = 0;
  double last = 0;
  bool any = false;
  forEachRecord(file, kContractRowSize, [&](const uint8_t* row) {
    if (rowFloat(row, kContractRowUnderlying) == 0) return true;
    double t = rowTime(row);
    if (!any || t != last) ++count;
    any = true;
    last = t;
    return true;
  });
  return count;
}

// ---- transformations of the loaded prices
void removeTrend(uint8_t* first, int count, int stride) {
  uint8_t* newest = first + static_cast<size_t>(count - 1) * stride;
  double d = firstOf(newest) - firstOf(first);
  for (int i = 0; i < count; ++i) {
    uint8_t* r = first + static_cast<size_t>(i) * stride;
    double shift = d - i * d / count;
    firstOf(r) += static_cast<float>(shift);
    if (!(g->DataFlags & kDataT1)) secondOf(r) += static_cast<float>(shift);
    if (candles()) {
      barOf(r)->open += static_cast<float>(shift);
      barOf(r)->close += static_cast<float>(shift);
    }
  }
}

int randomIndex(int below) {
  int k = static_cast<int>((random() + 1.0) / 2.0001 * below);
  return k < 0 ? 0 : k >= below ? below - 1 : k;
}

void shuffleCurve(uint8_t* first, int count, int stride) {
  auto at = [&](int i) { return first + static_cast<size_t>(i) * stride; };
  for (int i = count - 1; i >= 1; --i) diffRecord(at(i), at(i - 1));
  for (int i = count - 1; i >= 2; --i) {
    int j = 1 + randomIndex(i - 1);  // an older record, never the absolute oldest
    std::swap(firstOf(at(i)), firstOf(at(j)));
    j = 1 + randomIndex(i - 1);
    std::swap(secondOf(at(i)), secondOf(at(j)));
    if (candles()) {
      j = 1 + randomIndex(i - 1);
      std::swap(barOf(at(i))->open, barOf(at(j))->open);
      std::swap(barOf(at(i))->close, barOf(at(j))->close);
    }
  }
  for (int i = 1; i < count; ++i) {
    undiffRecord(at(i), at(i - 1));
    if (candles()) fixCandleRange(barOf(at(i)));
  }
}

void transformPrices(AssetRecord* a, int stride) {
  uint8_t* first = a->HistoryFirst;
  int count = a->HistoryCount;
  uint32_t mode = g->DetrendMode;
  if (!isTradeRun()) {
    if (mode & 4) removeTrend(first, count, stride);
    double k = 0;
    if (mode & 0x80) {
      k = 1;
    } else if (mode & 8) {
      double middle = firstOf(first + static_cast<size_t>(count / 2) * stride);
      k = middle * middle;
    }
    if (k != 0)
      for (int i = 0; i < count; ++i) invertRecord(first + static_cast<size_t>(i) * stride, k);
    if (mode & kDetrendShuffle) shuffleCurve(first, count, stride);
  }
  double m = a->PriceMultiplier, offset = a->PriceOffset;
  if (m != 0)
    for (int i = 0; i < count; ++i) scaleRecord(first + static_cast<size_t>(i) * stride, m, offset);
  uint32_t cents = (g->DataFlags & kDataT8) ? kSourceContractCents : kSourceCents;
  if (a->SourceFlags & cents)
    for (int i = 0; i < count; ++i) scaleRecord(first + static_cast<size_t>(i) * stride, 0.01, 0);
}

void checkRecordDistance(AssetRecord* a, int stride) {
  const uint8_t* oldest = a->HistoryFirst;
  const uint8_t* newest = a->HistoryFirst + static_cast<size_t>(a->HistoryCount - 1) * stride;
  double avg = (timeOf(newest) - timeOf(oldest)) / a->HistoryCount;
  double marketMinutes = g->MarketMinutes > 0 ? g->MarketMinutes : 360;
  if (avg > 1) {
    a->AssetFlags |= kAssetEndOfDay;
  } else if (g->BarPeriod > 1 && avg > 2 * g->BarPeriod / marketMinutes) {
    printMessage(kPrintWindowLog, "\nWarning 055: Avg tick %.1f < bar period %.1f", avg * 1440,
                 g->BarPeriod);
  }
}

// Whether the load's price transformations (transformPrices) change any record.
bool transformsPrices(const AssetRecord* a) {
  const uint32_t mode = g->DetrendMode;
  const uint32_t cents = (g->DataFlags & kDataT8) ? kSourceContractCents : kSourceCents;
  return (!isTradeRun() && (mode & (4 | 8 | kDetrendShuffle | 0x80))) || a->PriceMultiplier != 0 || (a->SourceFlags & cents);
}

// ---- records left in their files

// A run of an asset's records in the order of the load (newest first): count
// records of file `file` from its record `first` on, as the file holds them;
// or, where stored >= 0, count records that the checks changed, at byte
// `stored` of LeftRecords::stored.
struct LeftPiece {
  int file;
  long first;
  long count;
  long stored;
};

// What a load that left the records in their files keeps to read them again.
// While the files are read it notes only what differs from them: the records
// skipped and those the checks changed (rare in sound history, so that the
// record loop pays a test a record); then the pieces are made from the notes.
struct LeftRecords {
  const uint8_t* buffer = nullptr;  // the asset's HistoryBuffer that they belong to
  std::vector<FILE*> files;         // open until the records are freed
  std::vector<std::string> names;   // theirs, for a read that fails
  std::vector<LeftPiece> pieces;    // newest first
  std::vector<uint8_t> stored;      // changed records, newest first

  // A record of a file that differs from the file's: skipped (r null) or
  // changed by the checks (r as they left it). In the order of the load.
  struct Note {
    int file;
    long row;
    long stored;  // -1: skipped
  };
  std::vector<Note> notes;
  __attribute__((noinline)) void note(int file, long row, const uint8_t* r) {
    notes.push_back({file, row, r ? static_cast<long>(stored.size()) : -1});
    if (r) stored.insert(stored.end(), r, r + sizeof(BarRecord));
  }

  // The pieces from the notes and the records taken from each file (in the
  // order of the load, newest file first).
  void makePieces(const std::vector<std::pair<int, long>>& taken) {
    size_t n = 0;
    for (const auto& [file, rows] : taken) {
      long at = 0;  // the first row not in a piece yet
      for (; n < notes.size() && notes[n].file == file; ++n) {
        const Note& x = notes[n];
        if (x.row > at) pieces.push_back({file, at, x.row - at, -1});
        at = x.row + 1;
        if (x.stored < 0) continue;
        LeftPiece* last = pieces.empty() ? nullptr : &pieces.back();
        if (last && last->stored >= 0 && last->stored + last->count * static_cast<long>(sizeof(BarRecord)) == x.stored)
          ++last->count;
        else
          pieces.push_back({file, x.row, 1, x.stored});
      }
      if (rows > at) pieces.push_back({file, at, rows - at, -1});
    }
    notes.clear();
    notes.shrink_to_fit();
  }
  void close() {
    for (FILE* f : files) std::fclose(f);
    files.clear();
  }
};

std::map<const AssetRecord*, LeftRecords> leftRecords;

// Copies the next records of `left` (at most room), oldest first, into dest;
// *piece pieces are read whole (counted from the oldest) and *done records
// of the next one. Returns their number: 0 when all were read, -1 when a file
// could not be read. A file shortened or gone bad since the load would leave
// the run fewer bars than its history has, so that ends it, as after a
// failed load (assetName for the message). With a chunk of its own (as large
// as readChunk) the files are read at their positions, which other threads
// may do at the same time, and a failed read prints nothing.
int readLeftRecords(const LeftRecords& left, size_t* piece, long* done, uint8_t* dest, int room,
                    const char* assetName, uint8_t* ownChunk) {
  constexpr size_t size = sizeof(BarRecord);
  constexpr long kStaged = sizeof readChunk / size;
  int n = 0;
  while (n < room && *piece < left.pieces.size()) {
    const LeftPiece& p = left.pieces[left.pieces.size() - 1 - *piece];
    const long take = std::min({static_cast<long>(room - n), p.count - *done, kStaged});
    // The piece's records done .. done + take - 1 counted from its oldest
    // lie at from .. from + take - 1 counted from its newest.
    const long from = p.count - *done - take;
    const uint8_t* newestFirst;
    if (p.stored >= 0) {
      newestFirst = left.stored.data() + p.stored + static_cast<size_t>(from) * size;
    } else if (ownChunk) {
      FILE* f = left.files[static_cast<size_t>(p.file)];
      if (!platform::readFileAt(fileno(f), static_cast<uint64_t>(p.first + from) * size, ownChunk,
                                static_cast<size_t>(take) * size))
        return -1;
      newestFirst = ownChunk;
    } else {
      assert(!readingRecords);
      FILE* f = left.files[static_cast<size_t>(p.file)];
      errno = 0;
      if (std::fseek(f, (p.first + from) * static_cast<long>(size), SEEK_SET) != 0 ||
          std::fread(readChunk, size, static_cast<size_t>(take), f) != static_cast<size_t>(take)) {
        printMessage(kPrintErrorStop, "\nError 055: %s can't read %s (%s)", assetName,
                     left.names[static_cast<size_t>(p.file)].c_str(),
                     errno ? platform::errorText(errno).c_str() : "shorter than when it was loaded");
        return -1;
      }
      newestFirst = readChunk;
    }
    uint8_t* out = dest + static_cast<size_t>(n) * size;
    for (long k = 0; k < take; ++k)
      std::memcpy(out + static_cast<size_t>(k) * size, newestFirst + static_cast<size_t>(take - 1 - k) * size, size);
    n += static_cast<int>(take);
    *done += take;
    if (*done == p.count) {
      ++*piece;
      *done = 0;
    }
  }
  return n;
}

struct OpenHistory {
  FILE* file;
  int year;
  long count;
  std::string name;
};

// The time test of the records of one file: a time that is not finite and
// positive, lies outside the file's year (give or take a day) or is newer
// than the record before it in the file (which is newer by the file's order)
// marks a damaged record, which is skipped and counted. With GapDays set, a
// record newer than the one before is left to the overlap check instead,
// which gives it its neighbour's time.
// A record that is older than both records after it, while the first of
// these still follows the last accepted record, is the one out of place (a
// record moved or written with an old time): it alone is skipped. Kept, it
// would make every good record after it look out of order.
constexpr double kLastDate = 2958466;  // 10000-01-01: no date lies beyond

struct RecordTimes {
  double earliest = 0;
  double latest = HUGE_VAL;
  double previous = HUGE_VAL;  // the last accepted record, across the files
  long skipped = 0;
  // inYear as two comparisons: low is the smallest time above 0 and not
  // before earliest, high the largest before kLastDate and not after latest.
  double low = std::numeric_limits<double>::denorm_min();
  double high = std::nextafter(kLastDate, 0.0);
  bool anyOrder = false;  // GapDays: a newer record is left to the overlap check

  void startFile(int year) {
    earliest = year ? dateFromYmd(year * 10000 + 101) - 1 : 0;
    latest = year ? dateFromYmd((year + 1) * 10000 + 101) + 1 : HUGE_VAL;
    low = std::max(earliest, std::numeric_limits<double>::denorm_min());
    high = std::min(latest, std::nextafter(kLastDate, 0.0));
    anyOrder = g->GapDays != 0;
    skipped = 0;
  }
  bool inYear(double t) const { return t >= low && t <= high; }
  bool fits(double t) const { return inYear(t) && (t <= previous || anyOrder); }
  bool outOfPlace(double t, NextTimes next) const {
    return next.first > t && next.second > t && inYear(next.first) && next.first <= previous;
  }
  // False (counted) for a damaged record; accept the time otherwise.
  bool check(double t, bool pricesSound, NextTimes next) {
    if (!fits(t) || !pricesSound || outOfPlace(t, next)) {
      ++skipped;
      return false;
    }
    previous = t;
    return true;
  }
};

// Whether a bar file's record has sound prices: high, low, open and close
// finite and above 0, market value and volume finite. Inline in the record
// loop (see forEachRecordAhead).
__attribute__((always_inline)) inline bool soundBarPrices(const uint8_t* row) {
  // As integers, the bits of a float above 0 and not above FLT_MAX are 1 ..
  // 0x7F7FFFFF; those of a finite one, sign taken off, 0 .. 0x7F7FFFFF (a NaN
  // or an infinity lies above). Integer tests: floating-point comparisons,
  // above all of four lanes at once, are dear where they are emulated.
  constexpr uint32_t kMostBits = 0x7F7FFFFF;  // FLT_MAX
  uint32_t v[6];
  std::memcpy(v, row + offsetof(BarRecord, high), sizeof v);
  return v[0] - 1 < kMostBits && v[1] - 1 < kMostBits && v[2] - 1 < kMostBits && v[3] - 1 < kMostBits &&
         (v[4] & 0x7FFFFFFF) <= kMostBits && (v[5] & 0x7FFFFFFF) <= kMostBits;
}

// The years without history of each asset's last load (yearsWithoutHistory).
std::map<const AssetRecord*, std::vector<int>> missingYears;

// Opens the files of the years; a missing first year may be replaced by the
// single file of the asset. A yearly file that is missing or holds no record
// is reported in the set-up call and noted in missingYears.
std::vector<OpenHistory> openYears(const AssetRecord* a, int mode, int firstYear, int years) {
  std::vector<OpenHistory> files;
  std::vector<int>& noted = missingYears[a];
  noted.clear();
  const int kind = mode & kHistoryKindMask;
  const int size = historyRecordSize(kind);
  const bool report = isSetupCall() && !(isTradeRun() && g->LookBack == 0);
  if (firstYear == 0) years = 1;
  for (int i = 0; i < years; ++i) {
    int year = firstYear ? firstYear + i : 0;
    std::string name = historyFileName(a->Name, mode, year);
    FILE* f = openFile(("#" + name).c_str(), "rb");
    const int openError = f ? 0 : errno;
    // A file that is there but can't be read (no right to it, too large, a
    // pipe or a folder) is not a missing one.
    const bool missing = openError == ENOENT || openError == ENOTDIR;
    if (!f && missing && i == 0 && year != 0) {
      std::string single = historyFileName(a->Name, mode, 0);
      FILE* s = openFile(("#" + single).c_str(), "rb");
      if (s) {
        if (verbosity() >= 2 && !(g->DataFlags & kDataSingleFile))
          printMessage(kPrintWindowLog, "\nUsing %s", single.c_str());
        g->DataFlags |= kDataSingleFile;
        files.push_back({s, 0, recordCount(s, size), single});
        return files;
      }
    }
    const long records = f ? recordCount(f, size) : 0;
    if (!f && !missing) {
      if (report)  // the run would go on without that file's prices: it ends
        printMessage(kPrintErrorStop, "\nError 055: %s can't read %s (%s)", a->Name, name.c_str(),
                     platform::openFailureText(platform::convertPath(name), openError).c_str());
      continue;
    }
    if (records == 0) {  // missing, or without a record: no history of that year
      if (year != 0) noted.push_back(year);
      if (report)
        printMessage(kPrintWindowLog, "\nError 055: %s history missing (%i %i %s)", a->Name, year,
                     kind, name.c_str());
    }
    if (!f) continue;
    files.push_back({f, year, records, name});
  }
  return files;
}

}  // namespace

const std::vector<int>& yearsWithoutHistory(const AssetRecord* a) {
  static const std::vector<int> none;
  const auto it = missingYears.find(a);
  return it == missingYears.end() ? none : it->second;
}

namespace {

// What checkRecord reads of the run, fixed while files are loaded.
struct RecordChecks {
  bool shiftTimes;      // bar data of yearly files with a time shift
  double timeShift;     // days
  bool secondOutliers;  // single-price bars: the second value is a price too
  bool candleData;
  bool gaps;            // GapDays set
  // The price pairs that the outlier test surely passes (ratioSteps of
  // OutlierRatio), and the question whether two times lie less than an hour
  // apart, both answered on the bits where they can be.
  int32_t ratioSteps;
  mutable record_bits::DifferenceBelow withinHour{1.0 / 24};

  static RecordChecks ofRun() {
    return {g->HistoryTimeShift != 0 && barData() && !(g->DataFlags & kDataSingleFile),
            g->HistoryTimeShift / 86400000.0, (g->DataFlags & kDataSinglePriceBars) != 0, candles(),
            g->GapDays != 0, record_bits::ratioSteps(g->OutlierRatio)};
  }
  // isPriceOutlier(price, reference) for two floats of a record pair.
  bool outlier(float price, float reference) const {
    if (record_bits::withinSteps(record_bits::bitsOf(price), record_bits::bitsOf(reference), ratioSteps))
      return false;
    return isPriceOutlier(price, reference);
  }
  // prev - cur < 1/24 for the times of two records.
  bool withinAnHour(double newer, double older) const {
    const int answer = withinHour(newer, older);
    return answer >= 0 ? answer != 0 : newer - older < 1.0 / 24;
  }
};

// Open and close of a candle held to its low and high: min(max(x, low),
// high). For four floats of +0 .. FLT_MAX (every sound record) the bits
// order as the numbers do, so integer comparisons give the same answer
// without the floating-point ones, dear where they are emulated. Whether
// open or close changed (true also for any record outside that range).
__attribute__((always_inline)) inline bool clampCandle(BarRecord* b) {
  static_assert(offsetof(BarRecord, close) == offsetof(BarRecord, high) + 3 * sizeof(float));
  uint32_t v[4];  // high, low, open, close
  std::memcpy(v, &b->high, sizeof v);
  if (v[0] < 0x7F800000u && v[1] < 0x7F800000u && v[2] < 0x7F800000u && v[3] < 0x7F800000u) {
    const uint32_t high = v[0], low = v[1];
    const uint32_t open = v[2] < low ? low : v[2], close = v[3] < low ? low : v[3];
    const uint32_t clamped[2] = {high < open ? high : open, high < close ? high : close};
    std::memcpy(&b->open, clamped, sizeof clamped);
    return (clamped[0] ^ v[2]) | (clamped[1] ^ v[3]);
  }
  b->open = std::min(std::max(b->open, b->low), b->high);
  b->close = std::min(std::max(b->close, b->low), b->high);
  return true;
}

// t <= 0; a time above 0 (its bits as a signed number above 0, or a NaN
// that is not below 0 either) answered by one integer test.
__attribute__((always_inline)) inline bool notAboveZero(double t) {
  int64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  return bits > 0 ? false : t <= 0;
}

// The checks of a record just stored (cur) against the one stored before it,
// its newer neighbour (prev; null for the newest record): checkRecord.
// Whether they may have changed the record (false: surely not).
__attribute__((always_inline)) inline bool checkStoredRecord(uint8_t* cur, const uint8_t* prev,
                                                             const RecordChecks& c) {
  bool changed = c.shiftTimes;
  // (No shift adds nothing: a stored time is never -0, which adding 0 would change.)
  if (c.shiftTimes) timeOf(cur) += c.timeShift;
  if (prev && c.withinAnHour(timeOf(prev), timeOf(cur))) {
    if (c.secondOutliers && c.outlier(secondOf(cur), secondOf(prev))) {
      secondOf(cur) = 0.1f * secondOf(cur) + 0.9f * secondOf(prev);
      changed = true;
    }
    if (c.outlier(firstOf(cur), firstOf(prev))) {
      firstOf(cur) = 0.1f * firstOf(cur) + 0.9f * firstOf(prev);
      changed = true;
    }
  }
  if (c.candleData && clampCandle(barOf(cur))) changed = true;
  if (!prev) {
    if (timeOf(cur) <= 0)
      printMessage(kPrintWindowLogClass1, "\nError 035: Invalid tick time on %s",
                   dateText("%Y-%m-%d %H:%M:%S", timeOf(cur)));
    return changed;
  }
  if (notAboveZero(timeOf(cur)) || notAboveZero(timeOf(prev)))
    printMessage(kPrintWindowLogClass1, "\nError 035: Invalid tick time on %s",
                 dateText("%Y-%m-%d %H:%M:%S", timeOf(cur) > 0 ? timeOf(cur) : timeOf(prev)));
  if (!c.gaps) return changed;
  const AssetRecord* asset = g->CurrentAsset;
  if (checkRecordGap(timeOf(cur), timeOf(prev), asset ? asset->Name : "") == -1) {
    timeOf(cur) = timeOf(prev);
    changed = true;
  }
  return changed;
}

// A record of a file whose records stay in it, past the time test: copied
// into the next of the two turns, checked against the record taken before it
// (newer), which it becomes. Whether the checks changed it.
__attribute__((always_inline)) inline bool takeIntoTurn(const uint8_t* r, uint8_t (&turns)[2][sizeof(BarRecord)],
                                                        int& turn, const uint8_t*& newer, bool check,
                                                        const RecordChecks& checks) {
  uint8_t* checked = turns[turn];
  std::memcpy(checked, r, sizeof(BarRecord));
  const bool changed = check && checkStoredRecord(checked, newer, checks);
  newer = checked;
  turn ^= 1;
  return changed;
}

// ---- the files of a load that leaves its records in them, checked side by side

// What the checks of such a load make of one file when they take it with no
// record before it, as they take the newest file: the records skipped and
// changed, and the state of the checks after each of its first rows. Every
// file is checked so at once, each on a thread; the load then takes a file's
// share of this from the row on after which its own checks, taking the file
// after the newer ones, leave the same state: from there on they can only
// come out the same. The time test and the record checks are those of the
// load; they print nothing here, since every time they let through lies
// within its file's year and the check of gaps, which prints, is left to the
// load.
struct FileAhead {
  // The state of the checks after a row: what the next rows depend on (the
  // time kept and the record taken last, as checked), and the counts so far.
  struct State {
    double previous = HUGE_VAL;
    long skipped = 0;
    long taken = 0;  // newer holds a record when above 0
    size_t notes = 0;
    alignas(8) uint8_t newer[sizeof(BarRecord)] = {};
  };
  RecordTimes times;  // set for the file's year by the load
  bool complete = false;
  long rows = 0;
  std::vector<State> early;              // after each of its first kSettleRows rows
  std::vector<LeftRecords::Note> notes;  // file unused; stored: offset into stored
  std::vector<uint8_t> stored;
  alignas(8) uint8_t first[sizeof(BarRecord)];  // the first record taken, as checked
  State end;
};

// The rows of a file within which the load's own checks must come to the
// state that the checks made ahead reached; past them the load reads the file
// itself.
constexpr long kSettleRows = 64;
constexpr int kMostAheadThreads = 8;
// A read buffer for each thread of the checks made ahead; bar files only.
alignas(8) uint8_t aheadChunks[kMostAheadThreads][sizeof(BarRecord) * kChunkRecords];

// A file whose checks note more than a quarter of its records (which would
// mostly send the load on into memory) is left to the load: its notes would
// be kept twice. checks is a copy of the thread's own: the time comparison
// keeps a cache.
void checkFileAhead(FileAhead& a, const OpenHistory& f, bool check, RecordChecks checks, uint8_t* chunk) {
  alignas(8) uint8_t turns[2][sizeof(BarRecord)];
  int turn = 0;
  const uint8_t* newer = nullptr;
  long row = -1;
  const size_t mostNotes = static_cast<size_t>(f.count / 4) + kSettleRows;
  FileAhead::State now;
  auto state = [&]() -> const FileAhead::State& {
    now.previous = a.times.previous;
    now.notes = a.notes.size();
    if (newer) std::memcpy(now.newer, newer, sizeof(BarRecord));
    return now;
  };
  auto take = [&](const uint8_t* r, NextTimes next) __attribute__((always_inline)) -> bool {
    ++row;
    if (stopRequested() || a.notes.size() > mostNotes) return false;
    if (!a.times.check(rowTime(r), soundBarPrices(r), next)) {
      a.notes.push_back({0, row, -1});
      ++now.skipped;
    } else {
      if (takeIntoTurn(r, turns, turn, newer, check, checks)) {
        a.notes.push_back({0, row, static_cast<long>(a.stored.size())});
        a.stored.insert(a.stored.end(), newer, newer + sizeof(BarRecord));
      }
      if (now.taken++ == 0) std::memcpy(a.first, newer, sizeof(BarRecord));
    }
    if (row < kSettleRows) a.early.push_back(state());
    return true;
  };
  a.complete = forEachRecordAheadIn(chunk, sizeof aheadChunks[0], f.file, sizeof(BarRecord), take);
  if (!a.complete) {
    a.notes = {};
    a.stored = {};
    return;
  }
  a.rows = row + 1;
  a.end = state();
}

// The checks of every file made ahead, on as many threads as there are
// processors to run them (the calling thread one of them); none where a
// single thread would make them.
std::vector<FileAhead> checkFilesAhead(const std::vector<OpenHistory>& files, bool check,
                                       const RecordChecks& checks) {
  const int threads = std::min({platform::usableProcessors(), kMostAheadThreads, static_cast<int>(files.size())});
  if (threads < 2) return {};
  std::vector<FileAhead> aheads(files.size());
  for (size_t i = 0; i < files.size(); ++i) aheads[i].times.startFile(files[i].year);
  std::atomic<size_t> next{0};
  auto work = [&](int t) {
    for (size_t i; (i = next.fetch_add(1)) < files.size();)
      checkFileAhead(aheads[i], files[i], check, checks, aheadChunks[t]);
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // the threads started, and this one, take the files
    }
  }
  work(0);
  for (std::thread& h : helpers) h.join();
  return aheads;
}

// Closes the files of the asset's records left in them and forgets them.
void forgetLeftRecords(const AssetRecord* a) {
  const auto left = leftRecords.find(a);
  if (left == leftRecords.end()) return;
  left->second.close();
  leftRecords.erase(left);
}

}  // namespace

void freeHistory(AssetRecord* a) {
  forgetLeftRecords(a);
  freeMemory(a->HistoryBuffer);
  a->HistoryBuffer = a->HistoryFirst = a->HistoryEnd = nullptr;
  a->HistoryCount = 0;
}

bool recordsLeftInFiles(const AssetRecord* a) {
  const auto left = leftRecords.find(a);
  return left != leftRecords.end() && a->HistoryBuffer && left->second.buffer == a->HistoryBuffer;
}

LeftRecordsReader::LeftRecordsReader(const AssetRecord* asset, long from)
    : asset_(asset), chunk_(sizeof readChunk) {
  if (!recordsLeftInFiles(asset)) return;
  const std::vector<LeftPiece>& pieces = leftRecords.find(asset)->second.pieces;
  for (; piece_ < pieces.size(); ++piece_) {
    const long count = pieces[pieces.size() - 1 - piece_].count;
    if (from < count) break;
    from -= count;
  }
  done_ = piece_ < pieces.size() ? from : 0;
}

int LeftRecordsReader::read(uint8_t* dest, int room) {
  if (!recordsLeftInFiles(asset_)) return 0;
  const int n = readLeftRecords(leftRecords.find(asset_)->second, &piece_, &done_, dest, room, asset_->Name,
                                chunk_.empty() ? nullptr : chunk_.data());
  if (n < 0) failed_ = true;
  return n;
}

bool bringRecordsIntoMemory(AssetRecord* a) {
  if (!recordsLeftInFiles(a)) return true;
  LeftRecordsReader reader(a);
  const int read = reader.read(a->HistoryFirst, a->HistoryCount);
  forgetLeftRecords(a);
  return read == a->HistoryCount;
}

int historyFileKind(int fileKind) {
  if (fileKind == 0) return kHistoryTicks;
  const char* s = suffix();
  if (std::strstr(s, ".t1")) return kHistoryTicks;
  if (std::strstr(s, ".t2")) return kHistoryOrderBook;
  if (std::strstr(s, ".t8")) return kHistoryContracts;
  return kHistoryBars;
}

int historyRecordSize(int kind) {
  switch (kind & kHistoryKindMask) {
    case kHistoryTicks: return static_cast<int>(sizeof(TickRecord));
    case kHistoryOrderBook: return static_cast<int>(sizeof(OrderBookRecord));
    case kHistoryContracts: return kContractRowSize;
    default: return static_cast<int>(sizeof(BarRecord));
  }
}

int applyHistoryKind(int kind) {
  switch (kind & kHistoryKindMask) {
    case kHistoryTicks: g->DataFlags |= kDataT1; break;
    case kHistoryOrderBook:
    case kHistoryContracts: g->DataFlags |= kDataT8; break;
    default:
      g->DataFlags |= testFlag(kModeSinglePrice) ? kDataSinglePriceBars : kDataCandles;
      break;
  }
  g->HistoryStride = (g->DataFlags & kDataCandles) ? 32 : 16;
  return g->HistoryStride;
}

const char* historyFileName(const char* name, int mode, int year) {
  static char result[1024];
  const char* ext = (mode & kHistoryTicks)       ? ".t1"
                    : (mode & kHistoryOrderBook) ? ".t2"
                    : (mode & kHistoryContracts) ? ".t8"
                                                 : ".t6";
  if (*suffix()) ext = suffix();
  const int m = mode & ~kHistoryKindMask;
  char clean[256];
  std::snprintf(clean, sizeof clean, "%s", name ? name : "");
  if (year != 0 || m < 2) {
    char* out = clean;
    for (const char* in = clean; *in; ++in)
      if (*in != '/' && *in != '.' && *in != ':') *out++ = *in;
    *out = 0;
  }
  std::string folder = assetServices().historyFolder();
  const char* script = g->ScriptName ? g->ScriptName : "";
  if (year != 0)
    std::snprintf(result, sizeof result, "%s\\%s_%04d%s", folder.c_str(), clean, year, ext);
  else if (m == 0)
    std::snprintf(result, sizeof result, "%s\\%s%s", folder.c_str(), clean, ext);
  else if (m == 1)
    std::snprintf(result, sizeof result, "Log\\%s%s", script, ext);
  else if (m == 2)
    std::snprintf(result, sizeof result, "History\\%s", clean);
  else if (std::strchr(clean, '\\'))
    std::snprintf(result, sizeof result, "%s", clean);
  else
    std::snprintf(result, sizeof result, "%s\\%s", folder.c_str(), clean);
  if (year == 0 && m >= 2 && !std::strchr(result, '.')) {
    size_t len = std::strlen(result);
    std::snprintf(result + len, sizeof result - len, ".csv");
  }
  return result;
}

int loadHistoryFiles(AssetRecord* a, int mode, int firstYear, int years, bool mayLeaveInFiles) {
  const int kind = mode & kHistoryKindMask ? mode & kHistoryKindMask : kHistoryBars;
  const int size = historyRecordSize(kind);
  const int stride = applyHistoryKind(kind);
  freeHistory(a);
  std::vector<OpenHistory> files = openYears(a, mode, firstYear, years);
  auto closeAll = [&] {
    for (OpenHistory& f : files) std::fclose(f.file);
  };

  long total = 0;
  for (OpenHistory& f : files) total += kind == kHistoryContracts ? contractTimeStamps(f.file) : f.count;
  if (total <= 0) {
    closeAll();
    return 0;
  }
  uint8_t* buffer = static_cast<uint8_t*>(allocMemory(static_cast<uint64_t>(total) * stride, "HIS"));
  if (!buffer) {
    g->StatusFlags |= kStatusStop;
    closeAll();
    return 0;
  }
  uint8_t* top = buffer + static_cast<size_t>(total) * stride;
  uint8_t* slot = top;       // the record stored last (the oldest so far)
  const bool check = !(g->DetrendMode & kDetrendRawHistory);
  const RecordChecks checks = RecordChecks::ofRun();
  // Records left in the files pass the checks in a record of their own and
  // its newer neighbour, taking turns, instead of in the buffer.
  bool leave = mayLeaveInFiles && kind == kHistoryBars && stride == static_cast<int>(sizeof(BarRecord)) &&
               !checks.shiftTimes && !transformsPrices(a);
  LeftRecords left;
  for (OpenHistory& f : files) left.files.push_back(f.file), left.names.push_back(f.name);
  std::vector<std::pair<int, long>> taken;  // records taken from each file read
  alignas(8) uint8_t turns[2][sizeof(BarRecord)];
  int turn = 0;                             // turns[turn] takes the next record
  const uint8_t* newer = nullptr;           // the record taken before, as checked
  alignas(8) uint8_t newest[sizeof(BarRecord)];
  if (!leave && kind != kHistoryOrderBook) prefaultMemory(buffer, top);  // every record is written at once
  bool failed = false;
  float bid = 0;             // the current bid of a tick file, negated as stored
  int rows = 0;              // contract rows of the record at slot

  // Every kind that stores a record writes all of its bytes.
  auto store = [&]() -> uint8_t* {
    if (slot - stride < buffer) return nullptr;
    slot -= stride;
    return slot;
  };
  auto checkStored = [&](uint8_t* r) __attribute__((always_inline)) {
    if (check) checkStoredRecord(r, r + stride < top ? r + stride : nullptr, checks);
  };
  auto finishContract = [&] {
    if (rows > 0) {
      firstOf(slot) /= static_cast<float>(rows);
      checkStored(slot);
    }
    rows = 0;
  };

  // Several files without the gap check (which prints as it goes) are all
  // checked ahead at once; the loop below takes each file's share of that.
  std::vector<FileAhead> aheads;
  if (leave && !checks.gaps && files.size() > 1) aheads = checkFilesAhead(files, check, checks);

  RecordTimes times;
  // Newest year first; each file in its own order, newest record first.
  for (auto f = files.rbegin(); f != files.rend() && !failed; ++f) {
    times.startFile(f->year);
    const int file = static_cast<int>(files.rend() - f) - 1;
    long row = -1;  // the file's record being taken
    auto leaveBar = [&](const uint8_t* r, NextTimes next) __attribute__((always_inline)) -> bool {
      ++row;
      if (stopRequested()) return false;
      if (!times.check(rowTime(r), soundBarPrices(r), next)) {
        left.note(file, row, nullptr);
        return true;
      }
      if (!store()) return false;
      const bool first = !newer;
      if (takeIntoTurn(r, turns, turn, newer, check, checks)) left.note(file, row, newer);
      if (first) std::memcpy(newest, newer, sizeof(BarRecord));
      return true;
    };
    // Each record is taken with the times of the two after it, so that its
    // time can be weighed against theirs.
    auto takeBar = [&](const uint8_t* row, NextTimes next) __attribute__((always_inline)) -> bool {
      if (stopRequested()) return false;
      if (!times.check(rowTime(row), soundBarPrices(row), next)) return true;
      uint8_t* r = store();
      if (!r) return false;
      if (stride == 32) {  // the record as it is in the file
        std::memcpy(r, row, sizeof(BarRecord));
      } else {  // time, high and low
        std::memcpy(r, row, sizeof(PricePairRecord));
      }
      checkStored(r);
      return true;
    };
    auto take = [&](const uint8_t* row, NextTimes next) -> bool {
      if (stopRequested()) return false;
      double t = rowTime(row);
      switch (kind) {
        case kHistoryTicks: {
          float p = rowFloat(row, 8);
          if (!times.check(t, std::isfinite(p) && p != 0, next)) return true;
          if (p < 0) {
            bid = p;
            return true;
          }
          uint8_t* r = store();
          if (!r) return false;
          timeOf(r) = t;
          firstOf(r) = p;
          secondOf(r) = bid != 0 ? std::max(p + bid, 0.0f) : 0.0f;
          checkStored(r);
          return true;
        }
        case kHistoryContracts: {
          float underlying = rowFloat(row, kContractRowUnderlying);
          const float value = rowFloat(row, kContractRowValue);
          if (!times.check(t, std::isfinite(underlying) && underlying >= 0 && std::isfinite(value), next))
            return true;
          if (underlying == 0) {
            if (verbosity() >= 3)
              printMessage(kPrintWindowLog, "\nWarning 055: %s no underlying price at %s", a->Name,
                           dateText("%Y-%m-%d %H:%M", t));
            return true;
          }
          if (rows > 0 && timeOf(slot) == t) {
            firstOf(slot) += underlying;
            secondOf(slot) += rowFloat(row, kContractRowValue);
            ++rows;
            return true;
          }
          finishContract();
          uint8_t* r = store();
          if (!r) return false;
          timeOf(r) = t;
          firstOf(r) = underlying;
          secondOf(r) = rowFloat(row, kContractRowValue);
          rows = 1;
          return true;
        }
        case kHistoryOrderBook:
          times.check(t, true, next);
          return true;  // order-book rows give no prices
        default:
          return takeBar(row, next);
      }
    };
    // The file's checks made ahead, where the buffer has room for all of its
    // rows: taken from the start where no record was taken before (the
    // state they started in), else from the row after which the file's own
    // checks reach the same state.
    const FileAhead* ahead = leave && !aheads.empty() && aheads[file].complete && !stopRequested() &&
                                     (slot - buffer) / stride >= aheads[file].rows
                                 ? &aheads[file]
                                 : nullptr;
    long agreedAt = newer ? -2 : -1;  // -2: not (yet)
    auto leaveBarUntilAgreed = [&](const uint8_t* r, NextTimes next) -> bool {
      if (!leaveBar(r, next)) return false;
      if (row >= static_cast<long>(ahead->early.size())) return true;
      const FileAhead::State& s = ahead->early[static_cast<size_t>(row)];
      if (s.taken == 0 || !newer || std::bit_cast<uint64_t>(s.previous) != std::bit_cast<uint64_t>(times.previous) ||
          std::memcmp(s.newer, newer, sizeof(BarRecord)) != 0)
        return true;
      agreedAt = row;
      return false;
    };
    bool complete;
    if (ahead && agreedAt == -2) complete = forEachRecordAhead(f->file, size, leaveBarUntilAgreed);
    if (ahead && agreedAt >= -1) {
      static const FileAhead::State start;
      const FileAhead::State& from = agreedAt >= 0 ? ahead->early[static_cast<size_t>(agreedAt)] : start;
      slot -= (ahead->end.taken - from.taken) * stride;
      for (size_t n = from.notes; n < ahead->notes.size(); ++n) {
        const LeftRecords::Note& x = ahead->notes[n];
        left.note(file, x.row, x.stored >= 0 ? ahead->stored.data() + x.stored : nullptr);
      }
      times.skipped += ahead->end.skipped - from.skipped;
      times.previous = ahead->end.previous;
      if (ahead->end.taken > from.taken) {
        if (!newer) std::memcpy(newest, ahead->first, sizeof(BarRecord));
        std::memcpy(turns[turn], ahead->end.newer, sizeof(BarRecord));
        newer = turns[turn];
        turn ^= 1;
      }
      row = ahead->rows - 1;
      complete = true;
    } else if (!ahead) {
      complete = leave                   ? forEachRecordAhead(f->file, size, leaveBar)
                 : kind == kHistoryBars ? forEachRecordAhead(f->file, size, takeBar)
                                        : forEachRecordAhead(f->file, size, take);
    }
    if (leave) taken.push_back({file, complete ? row + 1 : row});
    if (times.skipped > 0)
      printMessage(kPrintWindowLog, "\nWarning 055: %s %li damaged records skipped", f->name.c_str(),
                   times.skipped);
    // The bottom of the buffer ends the reading; a stop request fails the load.
    if (!complete && stopRequested()) failed = true;
    if (!complete) break;
    // Where the checks changed more than a quarter of the records so far,
    // keeping them would cost more than the buffer: the records so far go
    // into it, and the rest are loaded into it as ever.
    if (leave && left.stored.size() > static_cast<size_t>(top - slot) / 4) {
      left.makePieces(taken);
      size_t piece = 0;
      long done = 0;
      const int count = static_cast<int>((top - slot) / stride);
      if (readLeftRecords(left, &piece, &done, slot, count, a->Name, nullptr) != count) {
        failed = true;
        break;
      }
      leave = false;
    }
  }
  if (kind == kHistoryContracts) finishContract();
  const bool leftInFiles = leave && !failed && slot < top;
  if (leftInFiles) {  // the buffer holds the oldest and the newest record
    std::memcpy(slot, newer, sizeof(BarRecord));
    left.makePieces(taken);
    std::memcpy(top - stride, newest, sizeof(BarRecord));
  } else {
    closeAll();
  }

  a->HistoryBuffer = buffer;
  a->HistoryFirst = slot;
  a->HistoryEnd = top;
  a->HistoryCount = static_cast<int>((top - slot) / stride);
  if (failed || a->HistoryCount == 0) {
    freeHistory(a);
    return 0;
  }
  if (leftInFiles) {
    left.buffer = buffer;
    leftRecords[a] = std::move(left);
  }
  transformPrices(a, stride);
  checkRecordDistance(a, stride);
  return a->HistoryCount;
}

void checkRecord(uint8_t* cur, const uint8_t* prev) { checkStoredRecord(cur, prev, RecordChecks::ofRun()); }

int checkRecordGap(double older, double newer, const char* name) {
  if (g->GapDays == 0) return 0;
  if (newer < older) {
    if (verbosity() >= 2)
      printMessage(kPrintWindowLogClass2, "\nWarning 035: %s ticks overlap on %s", name,
                   dateText("%Y-%m-%d %H:%M:%S", older));
    return -1;
  }
  int n = static_cast<int>(newer - older);
  if (n <= g->GapDays) return 0;
  if (g->WeekendMode != 0) {
    double bar = g->BarPeriod / 1440;
    const AssetRecord* asset = g->CurrentAsset;
    auto marketTime = [&](double t) { return isBusinessDay(t, 0) && !isMarketClosed(t, 0, asset, 1); };
    if (!(marketTime(older + bar) && marketTime(newer - bar) && marketTime((older + newer) / 2))) n -= 2;
  }
  if (n <= g->GapDays) return 0;
  printMessage(kPrintWindowLogClass2, "\nWarning 035: %s %i days gap %s", name, n,
               dateText("%a %Y-%m-%d", older));
  return n;
}

int priceRecord() {
  AssetRecord* a = g->CurrentAsset;
  if (!isTradeRun() || g->CurrentBar == 0 || !a) return 0;
  int kind = historyFileKind((g->DataFlags & kDataT1) ? 0 : 1);
  int year = 0;
  if (!(g->DataFlags & kDataSingleFile)) {
    struct tm now;
    calendarOf(nowUtc(0), &now);
    year = now.tm_year + 1900;
  }
  std::string name = historyFileName(a->Name, kind, year);
  // The newest stored time and the prepend are read and written as one step.
  lockFileAccess();
  FILE* f = openFile(("#" + name).c_str(), "#r+b");
  if (!f) f = openFile(name.c_str(), "wb");
  if (!f) {
    unlockFileAccess();
    return 0;
  }
  double newest = readFirstDouble(f);
  double t = currentTickTime() + 1.0 / 864000;
  if (!(t > newest)) {
    std::fclose(f);
    unlockFileAccess();
    return 2;
  }
  if (kind == kHistoryTicks) {
    TickRecord ticks[2] = {{t, static_cast<float>(a->Price)},
                           {t, static_cast<float>(a->Spread - a->Price)}};
    prependToOpenFile(f, name.c_str(), ticks, sizeof ticks);
  } else if (a->CloseArray && a->OpenArray && a->HighArray && a->LowArray) {
    int bar = g->CurrentBar;
    BarRecord r = {t,
                   static_cast<float>(a->HighArray[bar]),
                   static_cast<float>(a->LowArray[bar]),
                   static_cast<float>(a->OpenArray[bar]),
                   static_cast<float>(a->CloseArray[bar]),
                   static_cast<float>(a->Spread),
                   static_cast<float>(a->Volume)};
    prependToOpenFile(f, name.c_str(), &r, sizeof r);
  } else {
    std::fclose(f);
  }
  unlockFileAccess();
  return 2;
}

void unloadPrices() {
  if (stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics))
    writeDiagnostics("\nUnload prices ");
  renewPricedAssets();
  missingYears.clear();
  for (auto& entry : assetMap()) {
    AssetRecord& a = entry.second;
    freeHistory(&a);
    double** arrays[] = {&a.OpenArray, &a.CloseArray, &a.HighArray, &a.LowArray,
                         &a.MeanArray, &a.ValueArray, &a.VolumeArray};
    for (double** p : arrays) {
      freeMemory(*p);
      *p = nullptr;
    }
    freeMemory(a.BarTickArray);
    a.BarTickArray = nullptr;
    freeMemory(a.ContractChain);
    a.ContractChain = nullptr;
    a.AssetFlags &= kAssetKeptOnUnload;
    a.BarTicks = a.BarsOffset = a.ContractCount = a.DayBars = 0;
    a.NetPosition = a.PoolPosition = a.ClosedExternally = a.PhantomPosition = 0;
    a.LastHour = 0;
    a.DayMark = 1;
    a.HourZone = a.MarketZone = -24;
  }
  void* arrays[] = {g->BarTimes,  g->EquityCurve, g->ProfitCurve, g->DrawdownCurve,
                    g->DailyEquity, g->DailyTimes, g->SpareBarArray};
  for (void* p : arrays) freeMemory(p);
  g->BarTimes = nullptr;
  g->EquityCurve = nullptr;
  g->ProfitCurve = nullptr;
  g->DrawdownCurve = nullptr;
  g->DailyEquity = nullptr;
  g->DailyTimes = nullptr;
  g->SpareBarArray = nullptr;
  g->MaxBars = g->NumBars = g->AssetCount = 0;
}

}  // namespace engine
