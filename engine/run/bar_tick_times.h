// The tick times of the bar entries that the bar loop asks on every bar,
// each with its day number: a bar asks its own entry's (for the trades, the
// new-day test and the day entry) and the previous bar's (the new-day test),
// which was the newest one on that bar, so the last two asked are kept. An
// entry is kept with the bits of the bar time and tick offset and with
// BarOffset and BarZone, of which the answer is a function, so a kept one is
// never stale (a live bar's new time, a zone the script changed: the words
// differ and the time is computed again). GUI thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/bar_time.h"
#include "engine/core/bar_time_record.h"
#include "engine/state/global_state.h"

namespace engine {

// The day number of an OLE date: platform::floorToInt(t), by integer steps
// for the dates of 1899-12-31 on (the loop asks twice a bar).
int dayNumberOf(double t);

namespace bar_tick_times {

// floorToInt, for the dates dayNumberIn leaves to it.
int floorOf(double t);

// dayNumberOf, inlined where the loop asks it. A positive normal number of
// 1 .. 2^31 (exponent 0 .. 30): its integer part is the mantissa with its
// leading 1, shifted; for a positive number that is the floor.
[[gnu::always_inline]] inline int dayNumberIn(double t) {
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  const int exponent = static_cast<int>(bits >> 52) - 1023;  // the sign bit makes a negative one huge
  if (exponent >= 0 && exponent <= 30)
    return static_cast<int>(((bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull) >> (52 - exponent));
  return floorOf(t);
}

struct KeptTickTime {
  uint32_t words[4];  // the record's time and tickOffset
  int32_t offset, zone;
  double tickTime;
  int day;
  bool valid;
};
struct KeptTickTimes {
  KeptTickTime entry[2];
  int newer;
};
extern KeptTickTimes keptTickTimes;  // zeroed: nothing kept

[[gnu::always_inline]] inline bool keptFor(const KeptTickTime& k, const uint32_t* w) {
  const uint32_t apart = (k.words[0] ^ w[0]) | (k.words[1] ^ w[1]) | (k.words[2] ^ w[2]) | (k.words[3] ^ w[3]) |
                         static_cast<uint32_t>(k.offset ^ g->BarOffset) | static_cast<uint32_t>(k.zone ^ g->BarZone);
  return k.valid && apart == 0;
}
// barTickTime and currentTickTime on applyBarOffsetShort, computed and kept
// as the newest entry.
[[gnu::always_inline]] inline const KeptTickTime& newTickTime(const BarTimeRecord* record) {
  KeptTickTimes& k = keptTickTimes;
  k.newer ^= 1;
  KeptTickTime& e = k.entry[k.newer];
  std::memcpy(e.words, record, sizeof e.words);
  e.offset = g->BarOffset;
  e.zone = g->BarZone;
  e.tickTime = applyBarOffsetShort(record->time) + record->tickOffset;
  e.day = dayNumberIn(e.tickTime);
  e.valid = true;
  return e;
}
// newTickTime out of line, for an entry not kept.
const KeptTickTime& newTickTimeCall(const BarTimeRecord* record);
// The entry's tick time, kept or computed.
[[gnu::always_inline]] inline const KeptTickTime& tickTimeOf(const BarTimeRecord* record) {
  static_assert(sizeof(KeptTickTime::words) == 2 * sizeof(double), "time and tickOffset");
  uint32_t w[4];
  std::memcpy(w, record, sizeof w);
  const KeptTickTimes& k = keptTickTimes;
  if (keptFor(k.entry[k.newer], w)) return k.entry[k.newer];
  if (keptFor(k.entry[k.newer ^ 1], w)) return k.entry[k.newer ^ 1];
  return newTickTimeCall(record);
}
// barTickTime(bar) kept; null without bar times.
[[gnu::always_inline]] inline const KeptTickTime* barTickTimeIn(int bar) {
  if (!g->BarTimes) return nullptr;
  return &tickTimeOf(&g->BarTimes[clampedBarIndex(bar)]);
}
// currentTickTime kept; 0 without a current bar entry.
[[gnu::always_inline]] inline double tickTimeIn() {
  const BarTimeRecord* record = currentBarRecord();
  return record ? tickTimeOf(record).tickTime : 0.0;
}

}  // namespace bar_tick_times

}  // namespace engine
