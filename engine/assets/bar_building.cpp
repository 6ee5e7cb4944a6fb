// Bars of the run from the history records of an asset.
#include "engine/assets/bar_building.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/left_records.h"
#include "engine/assets/price_access.h"
#include "engine/assets/price_advance.h"
#include "engine/core/bar_time.h"
#include "engine/core/market_hours.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/process.h"

namespace engine {

namespace {

constexpr double kEndOfDayShift = 0.625;          // 15:00
constexpr double kBoundaryShift = -0.0005 / 86400; // half a millisecond back
constexpr double kOneHour = 1.0 / 24;
constexpr int kFewMissingBars = 5;
constexpr double kLateHistoryDays = 2;
constexpr std::ptrdiff_t kReleaseStep = 1 << 18;  // bytes of passed records given back at once

double recordTime(const uint8_t* r) {
  double t;
  std::memcpy(&t, r, sizeof t);
  return t;
}

// Accumulates the records of one bar into the asset's arrays record by
// record, so that a `bar` function sees (and may change) the bar so far.
class BarWriter {
 public:
  BarWriter(AssetRecord* a, int bar) : a_(a), bar_(bar) {}

  void add(const uint8_t* r) {
    const RecordPrices q = recordPrices(r);
    const int i = bar_;
    if (count_ == 0) {
      a_->OpenArray[i] = q.open;
      a_->HighArray[i] = q.high;
      a_->LowArray[i] = q.low;
      if (a_->VolumeArray) a_->VolumeArray[i] = 0;
    } else {
      if (q.high > a_->HighArray[i]) a_->HighArray[i] = q.high;
      if (q.low < a_->LowArray[i]) a_->LowArray[i] = q.low;
    }
    a_->CloseArray[i] = q.close;
    midSum_ += (q.high + q.low) / 2;
    a_->MeanArray[i] = midSum_ / ++count_;
    addMarketValues(r);
  }

  // A bar without a record of its own: flat at the previous record's close.
  void flat(const uint8_t* previous) {
    const double c = recordPrices(previous).close;
    const int i = bar_;
    a_->OpenArray[i] = a_->HighArray[i] = a_->LowArray[i] = a_->CloseArray[i] = a_->MeanArray[i] = c;
    if (a_->ValueArray && i > 0) a_->ValueArray[i] = a_->ValueArray[i - 1];
  }

 private:
  void addMarketValues(const uint8_t* r) {
    if (g->DataFlags & kDataCandles) {
      const BarRecord* b = reinterpret_cast<const BarRecord*>(r);
      if (a_->ValueArray && b->value != 0 && !std::isnan(b->value)) a_->ValueArray[bar_] = b->value;
      if (a_->VolumeArray && !std::isnan(b->volume)) a_->VolumeArray[bar_] += b->volume;
    } else if ((g->DataFlags & kDataT8) && a_->ValueArray) {
      a_->ValueArray[bar_] = reinterpret_cast<const PricePairRecord*>(r)->second;
    }
  }

  AssetRecord* a_;
  int bar_;
  int count_ = 0;
  double midSum_ = 0;
};

// The same bar, summed in registers and written once its last record is in,
// with the same arithmetic in the same order: for builds without a `bar`
// function, which alone looks at a bar while its records come in.
class BarSum {
 public:
  BarSum() : candles_((g->DataFlags & kDataCandles) != 0), pairs_((g->DataFlags & kDataT8) != 0) {}

  void add(const uint8_t* r) {
    const RecordPrices q = recordPrices(r);
    if (count_ == 0) {
      open_ = q.open;
      high_ = q.high;
      low_ = q.low;
    } else {
      if (q.high > high_) high_ = q.high;
      if (q.low < low_) low_ = q.low;
    }
    close_ = q.close;
    midSum_ += (q.high + q.low) / 2;
    ++count_;
    if (candles_) {
      const BarRecord* b = reinterpret_cast<const BarRecord*>(r);
      if (b->value != 0 && !std::isnan(b->value)) value_ = b->value, valueSet_ = true;
      if (!std::isnan(b->volume)) volume_ += b->volume;
    } else if (pairs_) {
      value_ = reinterpret_cast<const PricePairRecord*>(r)->second;
      valueSet_ = true;
    }
  }

  void write(AssetRecord* a, int i) const {
    a->OpenArray[i] = open_;
    a->HighArray[i] = high_;
    a->LowArray[i] = low_;
    a->CloseArray[i] = close_;
    a->MeanArray[i] = midSum_ / count_;
    if (a->VolumeArray) a->VolumeArray[i] = volume_;
    if (a->ValueArray && valueSet_) a->ValueArray[i] = value_;
  }

 private:
  const bool candles_, pairs_;
  int count_ = 0;
  double open_ = 0, high_ = 0, low_ = 0, close_ = 0, midSum_ = 0, volume_ = 0, value_ = 0;
  bool valueSet_ = false;
};

// isBusinessDay depends only on the date and the hour, so one answer serves
// every bar end within the same hour (the hour counted from the time rounded
// to the millisecond, as the calendar conversion does). Times a millisecond
// or more inside the hour of the last answer take it without the rounding.
class BusinessHours {
 public:
  bool open(double t) {
    if (t >= inside_[0] && t <= inside_[1]) return open_;
    const int64_t hour = std::llround(t * 86400000.0) / 3600000;
    if (hour != hour_) {
      hour_ = hour;
      open_ = isBusinessDay(t, 0) != 0;
    }
    if (hour >= 0) {
      inside_[0] = (static_cast<double>(hour) * 3600000 + 1) / 86400000;
      inside_[1] = (static_cast<double>(hour + 1) * 3600000 - 1) / 86400000;
    }
    return open_;
  }

 private:
  int64_t hour_ = INT64_MIN;
  bool open_ = false;
  double inside_[2] = {1, 0};  // times that surely round into hour_; none at first
};

// The UTC time of a stored bar time (applyBarOffset). A bar zone without
// daylight saving is a fixed offset, computed here by the same arithmetic to
// the same bit; a `bar` function may change the zone, so then it is asked each time.
class BarClock {
 public:
  explicit BarClock(bool barFunction)
      : fixed_(!barFunction && g->BarZone > 12),
        offset_(g->BarOffset / 1440.0),
        zone_((g->BarZone - 24) / 24.0) {}
  double utc(double t) const { return fixed_ ? (t + offset_) - zone_ : applyBarOffset(t); }

 private:
  bool fixed_;
  double offset_, zone_;
};

// Whether the first asset's bar must go on past its end: the end falls on a
// closed day or outside the market hours, or no record has arrived yet.
bool stretchBar(double endUtc, const uint8_t* next, const uint8_t* end, double shift,
                BusinessHours& week) {
  if ((g->WeekendMode & kWeekendLevel) >= 2 && !week.open(endUtc)) return true;
  if ((g->WeekendMode & kWeekendMarketBars) && !marketHoursAt(utcToLocal(endUtc))) return true;
  return next < end && recordTime(next) + shift > endUtc;
}

// Gives the pages of the records that the build has passed back to the
// system, a step at a time, when the plan allows it.
class PassedRecords {
 public:
  PassedRecords(AssetRecord* a, bool release) : from_(release ? a->HistoryBuffer : nullptr) {}

  // Records before r are read no more.
  void passed(const uint8_t* r) {
    if (from_ && r - from_ >= kReleaseStep) from_ = discardMemory(from_, const_cast<uint8_t*>(r));
  }

 private:
  uint8_t* from_;  // the first byte not given back; null: keep every record
};

// Asks for the pages of the per-bar arrays a window of bars ahead of the
// build at once, instead of taking a fault per page as the bars reach them.
class ArrayPages {
 public:
  ArrayPages(AssetRecord* a, bool barTimes, int limit, int from = 0) : next_(from), limit_(limit) {
    double* arrays[] = {a->OpenArray,  a->HighArray,  a->LowArray,   a->CloseArray,
                        a->MeanArray,  a->ValueArray, a->VolumeArray};
    for (double* v : arrays)
      if (v) arrays_[count_++] = {reinterpret_cast<uint8_t*>(v), sizeof(double)};
    if (barTimes) arrays_[count_++] = {reinterpret_cast<uint8_t*>(g->BarTimes), sizeof(BarTimeRecord)};
  }

  // Bar `bar` is about to be written.
  void reach(int bar) {
    if (bar < next_) return;
    const int from = next_, to = std::min(next_ + kWindowBars, limit_);
    for (int k = 0; k < count_; ++k)
      prefaultMemory(arrays_[k].base + static_cast<size_t>(from) * arrays_[k].size,
                     arrays_[k].base + static_cast<size_t>(to) * arrays_[k].size);
    next_ = to;
  }

 private:
  static constexpr int kWindowBars = 1 << 13;
  struct Array {
    uint8_t* base;
    size_t size;
  };
  Array arrays_[8] = {};
  int count_ = 0;
  int next_;  // the first bar whose pages were not asked for
  int limit_;
};

void warnLateHistory(const AssetRecord* a, double firstRecord, int bar, const BarPlan& plan) {
  if ((g->OptionFlags & kOptVerbosity) < 2 || isTradeRun() ||
      (g->ModeFlags & kModeStartAtHistory) || bar <= kFewMissingBars)
    return;
  if (firstRecord - plan.runStart > kLateHistoryDays)
    printMessage(kPrintWindowLog, "\nWarning 055: %s first %i bars missing", a->Name, bar);
}

// The bars of the common run: the first asset of candle files, bars of fixed
// length on the grid (no `bar` function, no user bar mode, no tick replay),
// a bar zone without daylight saving and no market-hours rule for bar ends.
// The same bars to the same bit as the general loop of buildBars, which it
// follows step by step, with what that loop asks per bar or per record
// decided once.
bool plainBarsFit(const AssetRecord* a, const BarPlan& plan, bool barFunction) {
  return plan.firstAsset && plainBarsPlanned(barFunction) && !a->BarTickArray;
}

// The window through which the plain build reads records left in their
// files: a block of them after the last record of the block before.
constexpr int kWindowRecords = 4096;
alignas(64) BarRecord recordWindow[1 + kWindowRecords];

// The UTC time of a stored bar time in the plain build (a bar zone without
// daylight saving): UTC bars without an offset leave out adding and
// subtracting 0 where it changes nothing (as applyBarOffset does). The cut
// points of a build in stretches take the build's own arithmetic.
struct PlainClock {
  double barOffset = g->BarOffset / 1440.0, zone = (g->BarZone - 24) / 24.0;
  bool utcBars = g->BarOffset == 0 && g->BarZone == 24;
  double utc(double t) const { return utcBars && unchangedByZeroShift(t) ? t : (t + barOffset) - zone; }
};

// A stretch of the plain build: its bars from the grid point `elapsed`
// minutes after gridStart on, up to the grid point `stop` minutes after it,
// where the next stretch starts (infinity: to the end), from bar `firstBar`
// on, reading the records from record `record` on. The build of the whole
// run is one stretch from record 0 and bar 0.
struct PlainStretch {
  long record = 0;
  double elapsed = 0;
  double stop = std::numeric_limits<double>::infinity();
  int firstBar = 0;
  // Read on a thread of its own, with the files read at their positions.
  bool positioned = false;
  // What its build found: its number of bars, whether its first bar had no
  // record of its own, whether it ended at `stop` and read all its records.
  int bars = 0;
  bool firstFlat = false;
  bool sound = true;
};

// fromFiles: the records were left in their files (recordsLeftInFiles) and
// come in blocks through `window`, each after a copy of the last record of
// the block before, so that the record before the cursor is always at hand;
// else they are the history buffer. The cursor reaches the end of a block
// only where the records end. write: the bars are written; else only counted
// (the first pass of a build on threads).
// A stretch after the first starts at a grid point where a bar surely ends,
// past the bar's records (which the first bar skips anyway): as the bars
// before it left the cursor. Its first bar then has records before it.
template <bool fromFiles, bool write>
int buildPlainBars(AssetRecord* a, const BarPlan& plan, int limit, PlainStretch& s, BarRecord* window) {
  constexpr int kPassedBars = 1023;  // the records passed are offered back every 1024 bars
  const bool opening = s.record == 0;
  const uint8_t* first = a->HistoryFirst;
  const uint8_t* end = a->HistoryEnd;
  LeftRecordsReader reader = s.positioned ? LeftRecordsReader(a, s.record) : LeftRecordsReader(a);
  if constexpr (fromFiles) {
    first = reinterpret_cast<const uint8_t*>(window + 1);
    const int n = reader.read(reinterpret_cast<uint8_t*>(window + 1), kWindowRecords);
    end = first + static_cast<size_t>(std::max(n, 0)) * sizeof(BarRecord);
  } else {
    first += static_cast<size_t>(s.record) * sizeof(BarRecord);
  }
  // The next block at the end of one (at == end); at where none is left.
  auto nextBlock = [&](const uint8_t* at) -> const uint8_t* {
    if constexpr (fromFiles) {
      std::memcpy(&window[0], at - sizeof(BarRecord), sizeof(BarRecord));
      const int n = reader.read(reinterpret_cast<uint8_t*>(window + 1), kWindowRecords);
      if (n <= 0) return at;
      first = reinterpret_cast<const uint8_t*>(window);
      end = first + (1 + static_cast<size_t>(n)) * sizeof(BarRecord);
      return first + sizeof(BarRecord);
    }
    return at;
  };
  const uint8_t* cursor = first;
  const double shift = recordTimeShift(a);
  const double period = g->BarPeriod;
  // Copies the arrays' stores can't be taken to change.
  const double gridStart = plan.gridStart, runEnd = plan.runEnd, stop = s.stop;
  const PlainClock clock;
  auto utc = [&](double t) { return clock.utc(t); };
  auto shifted = [&](const uint8_t* r) { return reinterpret_cast<const BarRecord*>(r)->time + shift; };
  const double firstRecord = cursor < end ? recordTime(cursor) : 0;
  const bool weekends = (g->WeekendMode & kWeekendLevel) >= 2;
  double* const opens = a->OpenArray;
  double* const highs = a->HighArray;
  double* const lows = a->LowArray;
  double* const closes = a->CloseArray;
  double* const means = a->MeanArray;
  double* const values = a->ValueArray;
  double* const volumes = a->VolumeArray;
  BarTimeRecord* const times = g->BarTimes;
  PassedRecords passed(a, plan.releaseRecords && !fromFiles);
  BusinessHours week;
  ArrayPages pages(a, true, limit, s.firstBar);
  double elapsed = s.elapsed;  // minutes from gridStart to the start of the bar
  if (write && opening) a->FirstPriceBar = -1;
  // The shifted time of the record at the cursor (while cursor < end),
  // computed once a record; and the start of the next bar with its UTC time,
  // which are the end of the bar before (the same sum of the same elapsed).
  double cursorTime = cursor < end ? shifted(cursor) : 0;
  double barStart = gridStart + elapsed / 1440, barStartUtc = utc(barStart);
  // Moves the cursor past the records at or before time t.
  auto passRecordsTo = [&](double t) {
    while (cursor < end && cursorTime <= t) {
      cursor += sizeof(BarRecord);
      if (cursor == end) cursor = nextBlock(cursor);
      if (cursor < end) cursorTime = shifted(cursor);
    }
  };
  if (!opening) passRecordsTo(barStartUtc);
  int i = s.firstBar;
  for (; i < limit && cursor < end && cursorTime <= runEnd; ++i) {
    if (elapsed >= stop) break;
    if constexpr (write) pages.reach(i);
    BarTimeRecord& entry = times[i];
    if constexpr (write) entry.time = barStart;
    const double startUtc = barStartUtc;
    if (startUtc > runEnd) break;
    elapsed += period;
    double barEnd = gridStart + elapsed / 1440;
    double endUtc = utc(barEnd);
    passRecordsTo(startUtc);
    while (endUtc < runEnd && ((weekends && !week.open(endUtc)) || (cursor < end && cursorTime > endUtc))) {
      elapsed += period;
      barEnd = gridStart + elapsed / 1440;
      endUtc = utc(barEnd);
    }
    if constexpr (write) entry.tickOffset = barEnd - barStart;
    barStart = barEnd;
    barStartUtc = endUtc;
    if ((i & kPassedBars) == 0 && cursor > first) passed.passed(cursor - sizeof(BarRecord));
    if (!(cursor < end && cursorTime <= endUtc)) {
      if (i == s.firstBar) s.firstFlat = true;
      if (write && cursor > first) {  // flat at the previous record's close
        const double c = reinterpret_cast<const BarRecord*>(cursor)[-1].close;
        opens[i] = highs[i] = lows[i] = closes[i] = means[i] = c;
        if (values && i > 0) values[i] = values[i - 1];
      }
      continue;
    }
    if (write && opening && a->FirstPriceBar < 0) {
      a->FirstPriceBar = i;
      warnLateHistory(a, firstRecord, i, plan);
    }
    const BarRecord* r = reinterpret_cast<const BarRecord*>(cursor);
    if constexpr (!write) {  // the bar's records passed over
      do {
        ++r;
        if (fromFiles && reinterpret_cast<const uint8_t*>(r) == end)
          r = reinterpret_cast<const BarRecord*>(nextBlock(reinterpret_cast<const uint8_t*>(r)));
      } while (reinterpret_cast<const uint8_t*>(r) < end && (cursorTime = r->time + shift) <= endUtc);
      cursor = reinterpret_cast<const uint8_t*>(r);
      continue;
    }
    double open = r->open, high = r->high, low = r->low, close, midSum = 0, volume = 0, value = 0;
    bool valueSet = false;
    int count = 0;
    do {
      const double h = r->high, l = r->low;
      if (count != 0) {  // the first record's high and low are where they start: nothing to compare
        if (h > high) high = h;
        if (l < low) low = l;
      }
      close = r->close;
      midSum += (h + l) / 2;
      ++count;
      // The float tests as integer tests of the bits (sign taken off): |value|
      // > 0 is 1 .. 0x7F800000 (not 0, not NaN), volume == volume (not NaN)
      // is at most 0x7F800000.
      static_assert(offsetof(BarRecord, volume) == offsetof(BarRecord, value) + sizeof(float));
      uint32_t market[2];
      std::memcpy(market, &r->value, sizeof market);
      const uint32_t valueBits = market[0] & 0x7FFFFFFFu, volumeBits = market[1] & 0x7FFFFFFFu;
      if (valueBits - 1 < 0x7F800000u) value = r->value, valueSet = true;  // neither 0 nor NaN
      if (volumeBits <= 0x7F800000u) volume += r->volume;                 // not NaN
      ++r;
      if (fromFiles && reinterpret_cast<const uint8_t*>(r) == end)
        r = reinterpret_cast<const BarRecord*>(nextBlock(reinterpret_cast<const uint8_t*>(r)));
    } while (reinterpret_cast<const uint8_t*>(r) < end && (cursorTime = r->time + shift) <= endUtc);
    cursor = reinterpret_cast<const uint8_t*>(r);
    opens[i] = open;
    highs[i] = high;
    lows[i] = low;
    closes[i] = close;
    // x / 1 is x for a sum (never a signalling NaN): one record, no division.
    means[i] = count == 1 ? midSum : midSum / count;
    if (volumes) volumes[i] = volume;
    if (values && valueSet) values[i] = value;
  }
  s.bars = i - s.firstBar;
  s.sound = !reader.failed() && (stop == std::numeric_limits<double>::infinity() || elapsed == stop);
  return i;
}

// The plain build on several threads, each building a stretch of the bars:
// 0 (automatic), 1 (on one thread) or the number of stretches
// (setBarBuildStretches).
int stretchesAsked = 0;
int stretchesUsed = 1;  // by the last plain build
constexpr int kMostStretches = 8;
// Below this many records a stretch, a thread costs more than it saves.
constexpr long kRecordsPerStretch = 1 << 16;

// The minutes from gridStart of the grid point where the bar holding a record
// at shifted UTC time t surely ends, or -1 where the bars can't be cut there.
// That bar starts at a grid point before t and, stretched until a record
// lies in it and the week is open at its end, ends at the first grid point
// at or after t where the week is open: the earliest such point that the
// bars before could not have passed (none of them holds t). The grid points
// come from elapsed = k * period as the build's sums give them: period is a
// whole number of minutes, so every sum is exact.
double sureBarEnd(double t, const BarPlan& plan, BusinessHours& week) {
  const double period = g->BarPeriod;
  const PlainClock clock;
  auto utcAt = [&](double k) { return clock.utc(plan.gridStart + k * period / 1440); };
  if (!(t > utcAt(0) && t <= plan.runEnd)) return -1;
  double k = std::max(1.0, std::floor((t - utcAt(0)) * 1440 / period) - 1);
  while (k > 1 && utcAt(k - 1) >= t) k -= 1;
  while (utcAt(k) < t) k += 1;
  const bool weekends = (g->WeekendMode & kWeekendLevel) >= 2;
  while (weekends && utcAt(k) < plan.runEnd && !week.open(utcAt(k))) k += 1;
  return utcAt(k) < plan.runEnd ? k * period : -1;
}

// Runs build(k) for every stretch, each on a thread of its own but the first,
// which the calling thread builds. False when a thread could not be started.
template <typename F>
bool onThreads(size_t stretches, F build) {
  std::vector<std::thread> threads;
  bool started = true;
  for (size_t k = 1; k < stretches && started; ++k) {
    try {
      threads.emplace_back(build, k);
    } catch (const std::system_error&) {
      started = false;
    }
  }
  if (started) build(0);
  for (std::thread& t : threads) t.join();
  return started;
}

// The plain build cut into stretches at bar ends found from records spread
// evenly over the history, each stretch built on a thread of its own: first
// counted, then written from the bar where the counts of the stretches before
// it end. The same bars to the bit as the build on one thread: each stretch
// follows it from a point that it surely reaches in the same state. Records
// in memory are built so only where they are not given back as the build
// passes them. Returns the bars built, or -1 where the build is left to one
// thread: too few records or processors, a bar period of a fraction of a
// minute, a read that failed (the build on one thread reads again and
// reports it), more bars than the run may have, or stretches that did not
// meet as planned.
template <bool fromFiles>
int buildPlainBarsOnThreads(AssetRecord* a, const BarPlan& plan, int limit) {
  const long records = a->HistoryCount;
  const int wanted = stretchesAsked > 0 ? stretchesAsked
                                        : std::min(platform::usableProcessors(),
                                                   static_cast<int>(records / kRecordsPerStretch));
  const int cuts = std::min(wanted, kMostStretches);
  const double period = g->BarPeriod;
  const long bytes = records * static_cast<long>(sizeof(BarRecord));
  if (!fromFiles && (plan.releaseRecords || a->HistoryEnd - a->HistoryFirst != bytes)) return -1;
  if (cuts < 2 || !(period >= 1 && period == std::floor(period) && period < (1 << 24)) || records < cuts)
    return -1;
  std::vector<PlainStretch> stretches(1);
  BusinessHours week;
  for (int k = 1; k < cuts; ++k) {
    const long record = records * k / cuts;
    BarRecord r;
    if constexpr (fromFiles) {
      LeftRecordsReader reader(a, record);
      if (reader.read(reinterpret_cast<uint8_t*>(&r), 1) != 1) return -1;
    } else {
      std::memcpy(&r, a->HistoryFirst + static_cast<size_t>(record) * sizeof(BarRecord), sizeof r);
    }
    const double elapsed = sureBarEnd(r.time + recordTimeShift(a), plan, week);
    if (elapsed <= stretches.back().elapsed) continue;
    PlainStretch s;
    s.record = record;
    s.elapsed = elapsed;
    stretches.back().stop = elapsed;
    stretches.push_back(s);
  }
  if (stretches.size() < 2) return -1;
  for (PlainStretch& s : stretches) s.positioned = fromFiles;
  std::vector<std::vector<BarRecord>> windows(stretches.size(),
                                              std::vector<BarRecord>(fromFiles ? 1 + kWindowRecords : 0));
  // Counted: with no limit, so that a run that reaches its limit is seen.
  const bool counted = onThreads(stretches.size(), [&](size_t k) {
    buildPlainBars<fromFiles, false>(a, plan, std::numeric_limits<int>::max(), stretches[k], windows[k].data());
  });
  if (!counted) return -1;
  // A stretch whose first bar holds no record runs into the end of the
  // records (or of the run): it goes with the one before it, whose last bar
  // its flat bars copy.
  std::vector<PlainStretch> kept;
  long bars = 0;
  for (const PlainStretch& s : stretches) {
    if (!s.sound) return -1;
    bars += s.bars;
    if (!kept.empty() && (s.bars == 0 || s.firstFlat)) {
      kept.back().stop = s.stop;
      kept.back().bars += s.bars;
      continue;
    }
    kept.push_back(s);
  }
  if (bars > limit) return -1;
  int firstBar = 0;
  for (PlainStretch& s : kept) {
    s.firstBar = firstBar;
    firstBar += s.bars;
  }
  const bool built = onThreads(kept.size(), [&](size_t k) {
    buildPlainBars<fromFiles, true>(a, plan, limit, kept[k], windows[k].data());
  });
  if (!built) return -1;
  // Each stretch written ends at the bar where the next one starts.
  for (size_t k = 0; k < kept.size(); ++k) {
    const int next = k + 1 < kept.size() ? kept[k + 1].firstBar : firstBar;
    if (!kept[k].sound || kept[k].firstBar + kept[k].bars != next) return -1;
  }
  stretchesUsed = static_cast<int>(kept.size());
  return firstBar;
}

// The plain build: in stretches on threads where it can be, else whole.
template <bool fromFiles>
int buildPlain(AssetRecord* a, const BarPlan& plan, int limit) {
  stretchesUsed = 1;
  const int built = buildPlainBarsOnThreads<fromFiles>(a, plan, limit);
  if (built >= 0) return built;
  PlainStretch whole;
  return buildPlainBars<fromFiles, true>(a, plan, limit, whole, recordWindow);
}

}  // namespace

void setBarBuildStretches(int stretches) { stretchesAsked = stretches; }
int barBuildStretchesUsed() { return stretchesUsed; }

double recordTimeShift(const AssetRecord* a) {
  if ((a->AssetFlags & kAssetEndOfDay) && a->HistoryFirst) {
    const double t = recordTime(a->HistoryFirst);
    if (t - std::floor(t) < kOneHour) return kEndOfDayShift;
  }
  return g->BarPeriod > 0.9999 ? kBoundaryShift : 0;
}

bool plainBarsPlanned(bool barFunction) {
  return !barFunction && (g->UserBarMode & kUserBarModes) == 0 && g->BarZone > 12 &&
         !(g->WeekendMode & kWeekendMarketBars) && (g->DataFlags & kDataKindMask) == kDataCandles;
}

double alignToBarGrid(double utcTime) {
  const double p = g->BarPeriod / 1440;
  const double local = utcToLocal(utcTime) - g->BarOffset / 1440.0;
  return std::floor(local / p) * p;
}

int buildBars(AssetRecord* a, const BarPlan& plan) {
  const int stride = g->HistoryStride;
  const uint8_t* const end = a->HistoryEnd;
  const uint8_t* cursor = a->HistoryFirst;
  const double shift = recordTimeShift(a);
  const double p = g->BarPeriod / 1440;
  const bool barFunction = assetServices().hasBarFunction();
  auto shifted = [&](const uint8_t* r) { return recordTime(r) + shift; };
  const double firstRecord = cursor < end ? recordTime(cursor) : 0;
  PassedRecords passed(a, plan.releaseRecords);
  const BarClock clock(barFunction);

  int limit = g->MaxBars - 1;
  if (!plan.firstAsset && plan.barCount < limit) limit = plan.barCount;
  const bool plain = plainBarsFit(a, plan, barFunction);
  if (plain && plan.releaseRecords && recordsLeftInFiles(a)) return buildPlain<true>(a, plan, limit);
  // Any other build reads the records in the buffer.
  if (!bringRecordsIntoMemory(a)) return 0;
  if (plain) return buildPlain<false>(a, plan, limit);
  BusinessHours week;
  ArrayPages pages(a, plan.firstAsset, limit);
  double elapsed = 0;  // minutes from gridStart to the start of the bar
  a->FirstPriceBar = -1;
  int i = 0;
  for (; i < limit && cursor && cursor < end && shifted(cursor) <= plan.runEnd; ++i) {
    pages.reach(i);
    BarTimeRecord& entry = g->BarTimes[i];
    // The script's `bar` function may switch the mode while the bars are built.
    const bool userBars = (g->UserBarMode & kUserBarModes) != 0;
    double barEnd;  // stored time
    if (plan.firstAsset) {
      entry.time = userBars && i > 0 ? g->BarTimes[i - 1].time + g->BarTimes[i - 1].tickOffset
                                     : plan.gridStart + elapsed / 1440;
      if (clock.utc(entry.time) > plan.runEnd) break;
      elapsed += g->BarPeriod;
      barEnd = userBars ? entry.time + p : plan.gridStart + elapsed / 1440;
      entry.tickOffset = barEnd - entry.time;
    } else {
      barEnd = i + 1 < plan.barCount ? g->BarTimes[i + 1].time : entry.time + entry.tickOffset;
    }
    const double startUtc = clock.utc(entry.time);
    double endUtc = clock.utc(barEnd);
    while (cursor < end && shifted(cursor) <= startUtc) cursor += stride;
    if (plan.firstAsset && !userBars) {
      while (endUtc < plan.runEnd && stretchBar(endUtc, cursor, end, shift, week)) {
        elapsed += g->BarPeriod;
        barEnd = plan.gridStart + elapsed / 1440;
        endUtc = clock.utc(barEnd);
      }
      entry.tickOffset = barEnd - entry.time;
    }
    // A flat bar reads the record before the cursor; those before it are done.
    if (cursor > a->HistoryFirst) passed.passed(cursor - stride);
    const bool own = cursor < end && shifted(cursor) <= endUtc;
    // A bar without a record of its own points at the record after it, so
    // that a tick replay of the previous bar keeps all of that bar's records.
    if (a->BarTickArray) a->BarTickArray[i] = const_cast<uint8_t*>(cursor);
    BarWriter bar(a, i);
    if (!own) {
      if (cursor > a->HistoryFirst) bar.flat(cursor - stride);
      continue;
    }
    if (a->FirstPriceBar < 0) {
      a->FirstPriceBar = i;
      warnLateHistory(a, firstRecord, i, plan);
    }
    if (!barFunction) {
      BarSum sum;
      while (cursor < end && shifted(cursor) <= endUtc) {
        sum.add(cursor);
        cursor += stride;
      }
      sum.write(a, i);
      continue;
    }
    while (cursor < end && shifted(cursor) <= endUtc) {
      const double t = shifted(cursor);
      bar.add(cursor);
      cursor += stride;
      if (i < 1) continue;
      const bool lastOfBar = !(cursor < end && shifted(cursor) <= endUtc);
      if ((g->UserBarMode & kUserBarOncePerBar) && !lastOfBar) continue;
      insertBar(a, i, t);
      if (plan.firstAsset && !(g->UserBarMode & kUserBarOncePerBar) &&
          (g->UserBarMode & kUserBarModes) == kUserBarEnds) {
        entry.tickOffset = t - startUtc;
        break;
      }
    }
  }
  return i;
}

}  // namespace engine
