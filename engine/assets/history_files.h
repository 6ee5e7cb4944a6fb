// Price history files: one headerless file of fixed-size records per asset and
// year (or one per asset) in the history folder, NEWEST record first. This
// module builds their names, loads an asset's files into one buffer in memory
// (oldest record first) while checking every record, or checks them and
// leaves them in the files for a build that reads them once (reading them
// again for it, LeftRecordsReader), transforms the loaded
// prices as the run asks (detrend, invert, shuffle, scale), appends live bars
// (`priceRecord`) and frees all price data (`unloadPrices`). The bar building
// from the records belongs to the run set-up. GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct AssetRecord;

// History kind codes; also the kind bits of historyFileName's mode.
constexpr int kHistoryTicks = 0x1000;      // ".t1", TickRecord
constexpr int kHistoryBars = 0x2000;       // ".t6", BarRecord (the default)
constexpr int kHistoryContracts = 0x4000;  // ".t8", contract-chain rows
constexpr int kHistoryOrderBook = 0x8000;  // ".t2", OrderBookRecord
constexpr int kHistoryKindMask = 0xF000;

// Contract rows per time stamp that the buffer estimate assumes; a chain with
// fewer rows per time stamp grows the buffer.
constexpr int kContractsPerTime = 50;

// kHistoryTicks when fileKind is 0; else the kind that HistorySuffix selects
// (".t1" ticks, ".t2" order book, ".t8" contracts, anything else or empty bars).
int historyFileKind(int fileKind);

// File record size of a kind: 12, 16, 32 or 40 bytes.
int historyRecordSize(int kind);

// The file name (a static text that the next call overwrites). mode: kind bits
// plus m = 0 history file in the history folder, 1 "Log\<name><ext>", 2
// "History\<name>", 3 name as it stands when it holds '\', else in the history
// folder; m 2 and 3 get ".csv" when the result holds no '.'. A year not 0 gives
// "<folder>\<name>_<year><ext>". The year or m < 2 strips '/', '.', ':' from name.
const char* historyFileName(const char* name, int mode, int year);

// Sets the DataFlags kind bit of a history kind (ticks kDataT1; order book and
// contracts kDataT8; bar files kDataCandles, or kDataSinglePriceBars with the
// single-price mode flag) and HistoryStride (32 for candles, else 16); returns
// the stride.
int applyHistoryKind(int kind);

// Loads the asset's history files into a new history buffer: the files of
// `years` years from firstYear (firstYear 0: the one file without a year),
// named by historyFileName with mode (kind bits and name form). Fills
// HistoryBuffer, HistoryFirst, HistoryEnd and HistoryCount, oldest record
// first, HistoryStride bytes a record, checking each record, then applies
// DetrendMode, the price multiplier and cents. A missing first year falls back
// to the single file; other missing files print "Error 055" in the set-up call.
// Returns the number of records; 0 when there are none, or on a stop request or
// when memory runs out (then StatusFlags gets kStatusStop).
// mayLeaveInFiles: the caller reads the records only through buildBars and
// frees them after it. Candle files whose prices need no transformation are
// then checked as ever but not copied into the buffer: the buffer holds only
// the oldest and the newest record (the rest is address space, never
// touched), and the build reads the records again from the files, which stay
// open until freeHistory (recordsLeftInFiles). Where the checks change more
// than a quarter of the records read so far, the load goes on into the buffer.
// The years of the asset's last load whose yearly file was missing or held
// no record (each printed as "Error 055: ... history missing" in the set-up
// call), ascending; empty after unloadPrices. A run's summary names them.
const std::vector<int>& yearsWithoutHistory(const AssetRecord* a);

int loadHistoryFiles(AssetRecord* asset, int mode, int firstYear, int years, bool mayLeaveInFiles = false);

// Frees the asset's history buffer and closes the files of records left in
// them; HistoryFirst, HistoryEnd and HistoryBuffer null, HistoryCount 0.
void freeHistory(AssetRecord* asset);

// Whether the asset's history buffer holds only its oldest and newest record,
// the others left in their files by loadHistoryFiles.
bool recordsLeftInFiles(const AssetRecord* asset);
// Reads every record left in the files into the asset's history buffer, so
// that it holds them all as any load leaves them. False when a file can no
// longer be read (the buffer then holds what could be read).
bool bringRecordsIntoMemory(AssetRecord* asset);

// Reads the records that a load left in their files, oldest first, as the
// load checked them: records the checks changed come from memory, the others
// from the files.
class LeftRecordsReader {
 public:
  explicit LeftRecordsReader(const AssetRecord* asset) : asset_(asset) {}
  // A reader from record `from` on (counted from the oldest), for one of
  // several threads that read the same files at once: it reads them at their
  // positions through a buffer of its own, and a read that fails prints
  // nothing (failed() tells; a reader of the other kind reports it).
  LeftRecordsReader(const AssetRecord* asset, long from);
  // Copies the next records, at most room, into dest (HistoryStride bytes
  // each). Returns their number: 0 when every record was read or the asset
  // has none left in files, -1 when a file could not be read.
  int read(uint8_t* dest, int room);
  bool failed() const { return failed_; }

 private:
  const AssetRecord* asset_;
  size_t piece_ = 0;            // pieces read whole, counted from the oldest
  long done_ = 0;               // records of the next piece read, from its oldest
  std::vector<uint8_t> chunk_;  // the buffer of a reader from a record on; empty: the load's own
  bool failed_ = false;
};

// Per-record checks while loading: time shift, outlier damping, candle range,
// invalid times, gap and overlap warnings. prev is the newer neighbour.
void checkRecord(uint8_t* current, const uint8_t* previous);
// 0, the gap in days when it exceeds GapDays, or -1 when the records overlap.
int checkRecordGap(double olderTime, double newerTime, const char* name);

// Script function `priceRecord`: in Trade mode puts the current bar (or the
// last quote as two tick records) at the front of the current year's history
// file. 2 when the file could be opened, else 0.
int priceRecord();

// Frees the price data of every asset and the per-bar arrays of the run.
void unloadPrices();

}  // namespace engine
