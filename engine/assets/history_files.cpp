// Loading an asset's history files into memory, every record checked (or
// left in the files), and the release of price data.
#include "engine/assets/history_files.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/history_ahead.h"
#include "engine/assets/history_checks.h"
#include "engine/assets/history_reading.h"
#include "engine/assets/history_transforms.h"
#include "engine/assets/price_advance.h"
#include "engine/assets/history_year_files.h"
#include "engine/assets/left_records.h"
#include "engine/core/dates.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"

namespace engine {

namespace {

using namespace history;

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }

const char* dateText(const char* format, double t) {
  static char ring[64];
  return formatDate(ring, sizeof ring, format, t);
}

// One load of an asset's files: its buffer, filled from the top down (the
// newest record first, so that memory ends up oldest first), and the state
// of the record checks across the files.
class HistoryLoad {
 public:
  HistoryLoad(AssetRecord* a, int mode, bool mayLeaveInFiles)
      : a_(a),
        mode_(mode),
        kind_(mode & kHistoryKindMask ? mode & kHistoryKindMask : kHistoryBars),
        size_(historyRecordSize(kind_)),
        stride_(applyHistoryKind(kind_)),
        mayLeave_(mayLeaveInFiles) {}

  // loadHistoryFiles.
  int load(int firstYear, int years);

 private:
  bool allocate();
  void prepareChecks();
  bool readFile(int file);
  const FileAhead* aheadFor(int file) const;
  bool readUntilAgreed(const OpenHistory& f, const FileAhead& ahead, long* agreedAt);
  void takeFromAhead(int file, const FileAhead& ahead, long agreedAt);
  bool bringLeftIntoBuffer();
  void finishLeftInFiles();
  int publish(bool failed, bool leftInFiles);
  void closeAll();

  // The records: each kind stores what it keeps at the next slot down.
  uint8_t* store();
  [[gnu::always_inline]] void checkStored(uint8_t* r);
  bool takeRow(const uint8_t* row, NextTimes next);
  bool takeTick(const uint8_t* row, NextTimes next);
  bool takeContract(const uint8_t* row, NextTimes next);
  void finishContract();
  [[gnu::always_inline]] bool takeBar(const uint8_t* row, NextTimes next);
  [[gnu::always_inline]] bool leaveBar(const uint8_t* r, NextTimes next);

  AssetRecord* const a_;
  const int mode_, kind_, size_, stride_;
  const bool mayLeave_;
  std::vector<OpenHistory> files_;
  uint8_t* buffer_ = nullptr;
  uint8_t* top_ = nullptr;
  uint8_t* slot_ = nullptr;  // the record stored last (the oldest so far)
  bool check_ = true;
  RecordChecks checks_{};
  // Records left in the files pass the checks in a record of their own and
  // its newer neighbour, taking turns, instead of in the buffer.
  bool leave_ = false;
  LeftRecords left_;
  std::vector<std::pair<int, long>> taken_;  // records taken from each file read
  alignas(8) uint8_t turns_[2][sizeof(BarRecord)];
  int turn_ = 0;                   // turns_[turn_] takes the next record
  const uint8_t* newer_ = nullptr;  // the record taken before, as checked
  alignas(8) uint8_t newest_[sizeof(BarRecord)];
  float bid_ = 0;  // the current bid of a tick file, negated as stored
  int rows_ = 0;   // contract rows of the record at slot_
  std::vector<FileAhead> aheads_;
  RecordTimes times_;
  int file_ = 0;   // the file being read
  long row_ = -1;  // its record being taken
};

int HistoryLoad::load(int firstYear, int years) {
  freeHistory(a_);
  files_ = openYears(a_, mode_, firstYear, years);
  if (!allocate()) return 0;
  prepareChecks();
  bool failed = false;
  // Newest year first; each file in its own order, newest record first.
  for (int file = static_cast<int>(files_.size()) - 1; file >= 0; --file) {
    if (!readFile(file)) {
      failed = stopRequested();  // else the bottom of the buffer ended the reading
      break;
    }
    // Where the checks changed more than a quarter of the records so far,
    // keeping them would cost more than the buffer: the records so far go
    // into it, and the rest are loaded into it as ever.
    if (leave_ && left_.stored.size() > static_cast<size_t>(top_ - slot_) / 4 && !bringLeftIntoBuffer()) {
      failed = true;
      break;
    }
  }
  if (kind_ == kHistoryContracts) finishContract();
  const bool leftInFiles = leave_ && !failed && slot_ < top_;
  if (leftInFiles)
    finishLeftInFiles();
  else
    closeAll();
  return publish(failed, leftInFiles);
}

// The buffer for the records of every file (contract files: one per time
// stamp); false when there are none or memory runs out (the run stops).
bool HistoryLoad::allocate() {
  long total = 0;
  for (OpenHistory& f : files_) total += kind_ == kHistoryContracts ? contractTimeStamps(f.file) : f.count;
  if (total <= 0) {
    closeAll();
    return false;
  }
  buffer_ = static_cast<uint8_t*>(allocMemory(static_cast<uint64_t>(total) * stride_, "HIS"));
  if (!buffer_) {
    g->StatusFlags |= kStatusStop;
    closeAll();
    return false;
  }
  top_ = slot_ = buffer_ + static_cast<size_t>(total) * stride_;
  return true;
}

// The checks of the run, whether the records may stay in their files, and
// the checks made ahead where they do.
void HistoryLoad::prepareChecks() {
  check_ = !(g->DetrendMode & kDetrendRawHistory);
  checks_ = RecordChecks::ofRun();
  leave_ = mayLeave_ && kind_ == kHistoryBars && stride_ == static_cast<int>(sizeof(BarRecord)) &&
           !checks_.shiftTimes && !transformsPrices(a_);
  for (OpenHistory& f : files_) left_.files.push_back(f.file), left_.names.push_back(f.name);
  if (!leave_ && kind_ != kHistoryOrderBook) prefaultMemory(buffer_, top_);  // every record is written at once
  // Several files without the gap check (which prints as it goes) are all
  // checked ahead at once; readFile takes each file's share of that.
  if (leave_ && !checks_.gaps && files_.size() > 1) aheads_ = checkFilesAhead(files_, check_, checks_);
}

// Reads one file's records; false when the reading ended early (the bottom
// of the buffer, a stop request, or a read of the left records that failed).
bool HistoryLoad::readFile(int file) {
  const OpenHistory& f = files_[static_cast<size_t>(file)];
  times_.startFile(f.year);
  file_ = file;
  row_ = -1;
  const FileAhead* ahead = aheadFor(file);
  long agreedAt = newer_ ? -2 : -1;  // -2: not (yet)
  bool complete = true;
  if (ahead && agreedAt == -2) complete = readUntilAgreed(f, *ahead, &agreedAt);
  if (ahead && agreedAt >= -1) {
    takeFromAhead(file, *ahead, agreedAt);
  } else if (!ahead) {
    // Each record is taken with the times of the two after it, so that its
    // time can be weighed against theirs.
    complete = leave_ ? forEachRecordAhead(f.file, size_, [this](const uint8_t* r, NextTimes n) { return leaveBar(r, n); })
               : kind_ == kHistoryBars
                   ? forEachRecordAhead(f.file, size_, [this](const uint8_t* r, NextTimes n) { return takeBar(r, n); })
                   : forEachRecordAhead(f.file, size_, [this](const uint8_t* r, NextTimes n) { return takeRow(r, n); });
  }
  if (leave_) taken_.push_back({file, complete ? row_ + 1 : row_});
  if (times_.skipped > 0)
    printMessage(kPrintWindowLog, "\nWarning 055: %s %li damaged records skipped", f.name.c_str(), times_.skipped);
  return complete;
}

// The file's checks made ahead, where the buffer has room for all of its
// rows; null where the file is read by the load's own checks.
const FileAhead* HistoryLoad::aheadFor(int file) const {
  if (!leave_ || aheads_.empty()) return nullptr;
  const FileAhead& ahead = aheads_[static_cast<size_t>(file)];
  if (!ahead.complete || stopRequested() || (slot_ - buffer_) / stride_ < ahead.rows) return nullptr;
  return &ahead;
}

// A file whose newer files took records: its rows are taken by the load's own
// checks until they reach a state that the checks made ahead reached after
// the same row (*agreedAt: that row; -2 when they never do). Whether the file
// was read to its end (or to the agreement).
bool HistoryLoad::readUntilAgreed(const OpenHistory& f, const FileAhead& ahead, long* agreedAt) {
  return forEachRecordAhead(f.file, size_, [&](const uint8_t* r, NextTimes next) -> bool {
    if (!leaveBar(r, next)) return false;
    if (row_ >= static_cast<long>(ahead.early.size())) return true;
    const FileAhead::State& s = ahead.early[static_cast<size_t>(row_)];
    if (s.taken == 0 || !newer_ || std::bit_cast<uint64_t>(s.previous) != std::bit_cast<uint64_t>(times_.previous) ||
        std::memcmp(s.newer, newer_, sizeof(BarRecord)) != 0)
      return true;
    *agreedAt = row_;
    return false;
  }) || *agreedAt >= 0;
}

// The rest of a file from the checks made ahead: from its start where no
// record was taken before (the state they started in), else from the row
// after which the file's own checks reached the same state.
void HistoryLoad::takeFromAhead(int file, const FileAhead& ahead, long agreedAt) {
  static const FileAhead::State start;
  const FileAhead::State& from = agreedAt >= 0 ? ahead.early[static_cast<size_t>(agreedAt)] : start;
  slot_ -= (ahead.end.taken - from.taken) * stride_;
  for (size_t n = from.notes; n < ahead.notes.size(); ++n) {
    const LeftRecords::Note& x = ahead.notes[n];
    left_.note(file, x.row, x.stored >= 0 ? ahead.stored.data() + x.stored : nullptr);
  }
  times_.skipped += ahead.end.skipped - from.skipped;
  times_.previous = ahead.end.previous;
  if (ahead.end.taken > from.taken) {
    if (!newer_) std::memcpy(newest_, ahead.first, sizeof(BarRecord));
    std::memcpy(turns_[turn_], ahead.end.newer, sizeof(BarRecord));
    newer_ = turns_[turn_];
    turn_ ^= 1;
  }
  row_ = ahead.rows - 1;
}

// The records taken so far into the buffer, read again from the files; the
// rest of the load goes into it too. False when a file can't be read.
bool HistoryLoad::bringLeftIntoBuffer() {
  left_.makePieces(taken_);
  size_t piece = 0;
  long done = 0;
  const int count = static_cast<int>((top_ - slot_) / stride_);
  if (readLeftRecords(left_, &piece, &done, slot_, count, a_->Name, nullptr) != count) return false;
  leave_ = false;
  return true;
}

// The buffer of records left in the files holds the oldest and the newest.
void HistoryLoad::finishLeftInFiles() {
  std::memcpy(slot_, newer_, sizeof(BarRecord));
  left_.makePieces(taken_);
  std::memcpy(top_ - stride_, newest_, sizeof(BarRecord));
}

// The asset's history from the buffer, transformed and checked; its count,
// 0 (nothing kept) when the load failed or took no record.
int HistoryLoad::publish(bool failed, bool leftInFiles) {
  a_->HistoryBuffer = buffer_;
  a_->HistoryFirst = slot_;
  a_->HistoryEnd = top_;
  a_->HistoryCount = static_cast<int>((top_ - slot_) / stride_);
  if (failed || a_->HistoryCount == 0) {
    freeHistory(a_);
    return 0;
  }
  if (leftInFiles) {
    left_.buffer = buffer_;
    keepLeftRecords(a_, std::move(left_));
  }
  transformPrices(a_, stride_);
  checkRecordDistance(a_, stride_);
  return a_->HistoryCount;
}

void HistoryLoad::closeAll() {
  for (OpenHistory& f : files_) std::fclose(f.file);
}

// Every kind that stores a record writes all of its bytes.
uint8_t* HistoryLoad::store() {
  if (slot_ - stride_ < buffer_) return nullptr;
  slot_ -= stride_;
  return slot_;
}

inline void HistoryLoad::checkStored(uint8_t* r) {
  if (check_) checkStoredRecord(r, r + stride_ < top_ ? r + stride_ : nullptr, checks_);
}

bool HistoryLoad::takeRow(const uint8_t* row, NextTimes next) {
  if (stopRequested()) return false;
  switch (kind_) {
    case kHistoryTicks: return takeTick(row, next);
    case kHistoryContracts: return takeContract(row, next);
    case kHistoryOrderBook:
      times_.check(rowTime(row), true, next);
      return true;  // order-book rows give no prices
    default: return takeBar(row, next);
  }
}

// A tick: a bid (stored negated) is kept for the asks after it; an ask is
// stored with the spread to the last bid.
bool HistoryLoad::takeTick(const uint8_t* row, NextTimes next) {
  const double t = rowTime(row);
  const float p = rowFloat(row, 8);
  if (!times_.check(t, std::isfinite(p) && p != 0, next)) return true;
  if (p < 0) {
    bid_ = p;
    return true;
  }
  uint8_t* r = store();
  if (!r) return false;
  timeOf(r) = t;
  firstOf(r) = p;
  secondOf(r) = bid_ != 0 ? std::max(p + bid_, 0.0f) : 0.0f;
  checkStored(r);
  return true;
}

// A contract row: rows of one time stamp add their underlying prices (averaged
// when the time changes) and values into one record.
bool HistoryLoad::takeContract(const uint8_t* row, NextTimes next) {
  const double t = rowTime(row);
  const float underlying = rowFloat(row, kContractRowUnderlying);
  const float value = rowFloat(row, kContractRowValue);
  if (!times_.check(t, std::isfinite(underlying) && underlying >= 0 && std::isfinite(value), next)) return true;
  if (underlying == 0) {
    if (verbosity() >= 3)
      printMessage(kPrintWindowLog, "\nWarning 055: %s no underlying price at %s", a_->Name,
                   dateText("%Y-%m-%d %H:%M", t));
    return true;
  }
  if (rows_ > 0 && timeOf(slot_) == t) {
    firstOf(slot_) += underlying;
    secondOf(slot_) += value;
    ++rows_;
    return true;
  }
  finishContract();
  uint8_t* r = store();
  if (!r) return false;
  timeOf(r) = t;
  firstOf(r) = underlying;
  secondOf(r) = value;
  rows_ = 1;
  return true;
}

void HistoryLoad::finishContract() {
  if (rows_ > 0) {
    firstOf(slot_) /= static_cast<float>(rows_);
    checkStored(slot_);
  }
  rows_ = 0;
}

// A bar file's record into the buffer: whole, or time, high and low.
inline bool HistoryLoad::takeBar(const uint8_t* row, NextTimes next) {
  if (stopRequested()) return false;
  if (!times_.check(rowTime(row), soundBarPrices(row), next)) return true;
  uint8_t* r = store();
  if (!r) return false;
  if (stride_ == 32) {  // the record as it is in the file
    std::memcpy(r, row, sizeof(BarRecord));
  } else {  // time, high and low
    std::memcpy(r, row, sizeof(PricePairRecord));
  }
  checkStored(r);
  return true;
}

// A bar file's record left in the file: checked in turns, and noted where it
// was skipped or changed; the buffer keeps only its place.
inline bool HistoryLoad::leaveBar(const uint8_t* r, NextTimes next) {
  ++row_;
  if (stopRequested()) return false;
  if (!times_.check(rowTime(r), soundBarPrices(r), next)) {
    left_.note(file_, row_, nullptr);
    return true;
  }
  if (!store()) return false;
  const bool first = !newer_;
  if (takeIntoTurn(r, turns_, turn_, newer_, check_, checks_)) left_.note(file_, row_, newer_);
  if (first) std::memcpy(newest_, newer_, sizeof(BarRecord));
  return true;
}

}  // namespace

int loadHistoryFiles(AssetRecord* a, int mode, int firstYear, int years, bool mayLeaveInFiles) {
  return HistoryLoad(a, mode, mayLeaveInFiles).load(firstYear, years);
}

void freeHistory(AssetRecord* a) {
  forgetLeftRecords(a);
  freeMemory(a->HistoryBuffer);
  a->HistoryBuffer = a->HistoryFirst = a->HistoryEnd = nullptr;
  a->HistoryCount = 0;
}

void unloadPrices() {
  if (stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics))
    writeDiagnostics("\nUnload prices ");
  renewPricedAssets();
  forgetYearsWithoutHistory();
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
