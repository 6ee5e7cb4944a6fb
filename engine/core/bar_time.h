// The time base of the engine: the bar-time array (`BarTimes` of GlobalState,
// one BarTimeRecord per bar, bar 0 the oldest), the conversion of a stored bar
// time into the time that scripts see (bar offset and bar zone), lookups of
// bars by offset and by time, and the current time. All times are OLE dates
// (days since 1899-12-30, UTC). GUI thread only.
#pragma once

#include <cstdint>

#include "engine/core/bar_time_record.h"
#include "engine/state/global_state.h"
#include "platform/numerics.h"

namespace engine {

// Script time arguments: an int below this is a bar offset, kNowArgument the
// current time, anything else a date in whole days.
constexpr int kFirstDateArgument = 30001;
constexpr int kNowArgument = -999999;

// Shifted time of a record: 0 without a bar-time array, else
// applyBarOffset(stored time).
inline double barTime(const BarTimeRecord* record);
// localToUtc(t + BarOffset minutes).
inline double applyBarOffset(double t);
// t minus / plus the offset of BarZone at t.
double localToUtc(double t);
double utcToLocal(double t);

// Entry of bar index `bar` (clamped to the array), or a static all-zero record
// without a bar-time array.
const BarTimeRecord* barTimeRecord(int bar);
// Shifted time plus the latest-price offset of bar index `bar`.
inline double barTickTime(int bar);
// Shifted time of bar index `bar`.
double barTimeOf(int bar);
// Entry of the bar `offset` bars back (barIndexBack), or the static record.
// caller names the script's function in a LookBack error ("IDX" without it).
const BarTimeRecord* barTimeRecordAt(int offset, const char* caller = "IDX");
// Entry of CurrentBar (at most NumBars when not trading; entry 0 when
// negative); null without a bar-time array.
inline BarTimeRecord* currentBarRecord();
// Shifted time plus latest-price offset of the current bar.
inline double currentTickTime();
// Index of the last bar whose shifted time does not exceed t, scanning from
// bar 1; 0 with fewer than 2 bars or when no bar exceeds t.
int barAtTime(double t);
// Index of the newest bar that had ended by t: the bar at whose close
// something done at t was done (a bar's run comes after its end, so an entry
// made there bears a time in the next bar's period). Entries behind the bars
// built (still 0) don't count; the newest bar begun by t counts only when its
// latest price is not after t. 0 without bar times, or for a t before the
// end of bar 0.
int lastBarEndedBy(double t);
// Time of a script time argument: 0 the current tick time; 0 < n < 30001 the
// tick time of the bar FrameFactor * n bars back; n >= 30001 n itself;
// kNowArgument NowTime when set, else nowUtc(0). caller as for
// barTimeRecordAt.
double barTimeAt(int n, const char* caller = "IDX");

// The current time in UTC; raw 0 adds NowOffset. Never decreases: the largest
// value returned so far is returned when the clock would go back.
double nowUtc(int raw);

// Bar index n bars back: CurrentBar - n, at least 0, at most NumBars (at most
// CurrentBar while trading). n != 0 asks requireLookBack(n, caller): the
// script function that reads the bar, or "IDX" for a lookup of its own.
int barIndexBack(int n, const char* caller = "IDX");

// The bar loop asks for the times of the current and the previous bar over
// and over; for a bar zone with daylight saving the last two answers are
// kept (per thread) with what they depend on; applyBarOffset answers from
// them inline and computes the rest.
// A new answer replaces the older of the two computed answers (a hit reorders
// nothing): the loop computes the new bar's time, which replaces the bar
// before the previous one, and then asks the previous bar's, still there.
// Plain members without initialisers: the thread-local starts zeroed (no entry
// valid) and is reached without a per-thread initialisation check.
struct KeptBarOffset {
  double t, utc;
  int32_t offset, zone;
  bool valid;
};
struct KeptBarOffsets {
  KeptBarOffset entry[2];
  int older;  // the entry that the next computed answer replaces
};
// Defined here (an inline variable): every user sees that it needs no
// initialisation at run time, so no access asks for it.
inline thread_local KeptBarOffsets keptBarOffsets;
double computeBarOffset(double t);

// Whether (t + 0.0) - 0.0 is t to the bit: for every t but -0 (which becomes
// +0) and NaN (a signalling one would come back quiet). Integer tests of the
// bits: floating-point arithmetic costs far more than they do on machines
// that emulate it.
inline bool unchangedByZeroShift(double t) {
  const uint64_t bits = platform::bitsOf(t);
  return platform::finiteBits(bits) && bits != platform::kMinusZeroBits;
}

__attribute__((always_inline)) inline double applyBarOffset(double t) {
  const int32_t offset = g->BarOffset, zone = g->BarZone;
  // UTC bars without an offset (the default): the fixed-zone arithmetic below
  // adds and subtracts 0, which leaves every time but -0 and NaN as it is.
  if (offset == 0 && zone == 24 && unchangedByZeroShift(t)) return t;
  // A zone without daylight saving is a fixed offset: the arithmetic of
  // computeBarOffset, to the same bit, costs less than looking it up.
  if (zone > 12) return (t + offset / 1440.0) - (zone - 24) / 24.0;
  KeptBarOffsets& kept = keptBarOffsets;
  const int newer = kept.older ^ 1;  // asked first: most calls ask the newest time again
  const KeptBarOffset& n = kept.entry[newer];
  if (n.t == t && n.valid && n.offset == offset && n.zone == zone) return n.utc;
  const KeptBarOffset& o = kept.entry[kept.older];
  if (o.t == t && o.valid && o.offset == offset && o.zone == zone) return o.utc;
  return computeBarOffset(t);
}

// applyBarOffset for steps that must stay short (the bar loop's pages): UTC
// bars without an offset inline, any other zone or offset in a call.
double applyBarOffsetCall(double t);
__attribute__((always_inline)) inline double applyBarOffsetShort(double t) {
  if (g->BarOffset == 0 && g->BarZone == 24 && unchangedByZeroShift(t)) return t;
  return applyBarOffsetCall(t);
}

// The lookups that the bar loop makes several times a bar, inline.

// Bar indices that may be read: 0 .. max(NumBars, MaxBars) - 1, the entries
// the bar-time array holds (a caller asking for the bar after the last one,
// as the report's period line does, gets the last one).
inline int clampedBarIndex(int bar) {
  if (bar >= 0 && bar < g->MaxBars) return bar;  // the usual case: an entry of the array
  const int last = (g->NumBars > g->MaxBars ? g->NumBars : g->MaxBars) - 1;
  if (bar > last) bar = last;
  return bar < 0 ? 0 : bar;
}

inline double barTime(const BarTimeRecord* record) {
  if (!g->BarTimes || !record) return 0.0;
  return applyBarOffset(record->time);
}

__attribute__((always_inline)) inline double barTickTime(int bar) {
  if (!g->BarTimes) return 0.0;
  const BarTimeRecord& record = g->BarTimes[clampedBarIndex(bar)];
  return applyBarOffset(record.time) + record.tickOffset;
}

BarTimeRecord* currentBarRecordFully();
// The usual case in one test: a bar of the array, not past the bars built.
inline BarTimeRecord* currentBarRecord() {
  BarTimeRecord* const times = g->BarTimes;
  const int bar = g->CurrentBar;
  const uint32_t usual = static_cast<uint32_t>(times != nullptr) & static_cast<uint32_t>(bar >= 0) &
                         static_cast<uint32_t>(bar < g->MaxBars) & static_cast<uint32_t>(bar <= g->NumBars);
  if (usual) return &times[bar];
  return currentBarRecordFully();
}

__attribute__((always_inline)) inline double currentTickTime() {
  const BarTimeRecord* record = currentBarRecord();
  return record ? applyBarOffset(record->time) + record->tickOffset : 0.0;
}

// currentTickTime for steps that must stay short (the bar loop's pages).
__attribute__((always_inline)) inline double currentTickTimeShort() {
  const BarTimeRecord* record = currentBarRecord();
  return record ? applyBarOffsetShort(record->time) + record->tickOffset : 0.0;
}

}  // namespace engine
