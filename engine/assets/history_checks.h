// The checks of price history records while they are loaded: the time test
// of each file's records (a time within the file's year and in the file's
// order; a damaged or misplaced record is skipped), sound bar prices, and the
// record checks (time shift, outlier damping, candle range, invalid times,
// gaps and overlaps) of each record against its newer neighbour; and the
// average distance of the loaded records. The loaders
// (engine/assets/history_files.cpp, history_ahead.cpp) take the inline
// checks into their record loops. GUI thread only, but for the checks made
// ahead, which print nothing.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/assets/asset_record.h"
#include "engine/assets/history_reading.h"
#include "engine/assets/price_access.h"
#include "engine/assets/record_bits.h"
#include "engine/core/dates.h"
#include "engine/state/global_state.h"

namespace engine {

// Per-record checks while loading: time shift, outlier damping, candle range,
// invalid times, gap and overlap warnings. prev is the newer neighbour.
void checkRecord(uint8_t* current, const uint8_t* previous);
// 0, the gap in days when it exceeds GapDays, or -1 when the records overlap.
int checkRecordGap(double olderTime, double newerTime, const char* name);

// The average distance of an asset's loaded records: end-of-day data above a
// day (AssetFlags kAssetEndOfDay); "Warning 055: Avg tick ..." where it is
// more than two bars.
void checkRecordDistance(AssetRecord* a, int stride);

namespace history {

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
// finite and above 0, market value and volume finite.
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
    const bool barData = (g->DataFlags & (kDataCandles | kDataSinglePriceBars)) != 0;
    return {g->HistoryTimeShift != 0 && barData && !(g->DataFlags & kDataSingleFile),
            g->HistoryTimeShift / 86400000.0, (g->DataFlags & kDataSinglePriceBars) != 0,
            (g->DataFlags & kDataCandles) != 0, g->GapDays != 0, record_bits::ratioSteps(g->OutlierRatio)};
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

// "Error 035: Invalid tick time on <date>" for a record's time.
void reportInvalidTime(double t);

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
    if (timeOf(cur) <= 0) reportInvalidTime(timeOf(cur));
    return changed;
  }
  if (notAboveZero(timeOf(cur)) || notAboveZero(timeOf(prev)))
    reportInvalidTime(timeOf(cur) > 0 ? timeOf(cur) : timeOf(prev));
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

}  // namespace history

}  // namespace engine
