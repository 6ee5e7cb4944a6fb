// Bar times, bar lookups and the current time.
#include "engine/core/bar_time.h"

#include <algorithm>

#include "engine/core/engine_clock.h"
#include "engine/core/lookback.h"
#include "engine/core/time_zones.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

const BarTimeRecord zeroRecord = {0.0, 0.0};

// The largest time returned since the present clock was installed.
double latestNow = 0.0;

}  // namespace

// The bar offset is added before the zone is looked up, so daylight saving is judged at the
// shifted time. BarOffset is in minutes: 90 adds 0.0625 days.
double computeBarOffset(double t) {
  const double utc = localToUtc(t + g->BarOffset / 1440.0);
  KeptBarOffsets& kept = keptBarOffsets;
  // Offset and zone are stored with the answer, so a change of either makes the entry miss instead
  // of returning a stale time. The flip below then marks the other entry as the next to be
  // replaced.
  kept.entry[kept.older] = KeptBarOffset{t, utc, g->BarOffset, g->BarZone, true};
  kept.older ^= 1;
  return utc;
}

double localToUtc(double t) { return t - zoneOffset(g->BarZone, t) / 24.0; }

double utcToLocal(double t) { return t + zoneOffset(g->BarZone, t) / 24.0; }

const BarTimeRecord* barTimeRecord(int bar) {
  if (!g->BarTimes) return &zeroRecord;
  return &g->BarTimes[clampedBarIndex(bar)];
}

double barTimeOf(int bar) { return barTime(barTimeRecord(bar)); }

// Past the bars built (outside trading, the last one's entry), or outside the
// array: the entry clamped into it.
BarTimeRecord* currentBarRecordFully() {
  if (!g->BarTimes) return nullptr;
  int bar = g->CurrentBar;
  if (!isTradeRun() && bar > g->NumBars) bar = g->NumBars;
  return &g->BarTimes[clampedBarIndex(bar)];
}

double applyBarOffsetCall(double t) { return applyBarOffset(t); }

const BarTimeRecord* barTimeRecordAt(int offset, const char* caller) {
  int index = barIndexBack(offset, caller);
  return barTimeRecord(index);
}

int barAtTime(double t) {
  if (g->NumBars < 2 || !g->BarTimes) return 0;
  // The first bar later than t ends the scan: with bars 1 to 3 at 11, 12 and 13, t = 11.5 stops at
  // bar 2 and gives 1.
  for (int i = 1; i < g->NumBars; i++)
    if (barTime(&g->BarTimes[i]) > t) return i - 1;
  return 0;
}

int lastBarEndedBy(double t) {
  if (!g->BarTimes) return 0;
  const int last = std::min(g->NumBars, g->MaxBars - 1);
  int begun = 0;  // the newest bar begun at or before t
  for (int i = 1; i <= last; i++) {
    const BarTimeRecord& record = g->BarTimes[i];
    // Stored times must rise strictly, so an unfilled entry stops the scan before its 0 could pass
    // as an early time.
    if (!(record.time > g->BarTimes[i - 1].time) || barTime(&record) > t) break;
    begun = i;
  }
  // With bar 1 begun at 11 and its latest price at 12, t = 11.5 falls back to bar 0, while t = 12
  // gives bar 1.
  if (barTickTime(begun) <= t) return begun;
  return begun > 0 ? begun - 1 : 0;
}

double barTimeAt(int n, const char* caller) {
  if (n == kNowArgument) return g->NowTime != 0.0 ? g->NowTime : nowUtc(0);
  if (n >= kFirstDateArgument) return n;
  if (n == 0) return currentTickTime();
  // Script offsets count frames: n = 3 with FrameFactor 4 reads 12 bars back.
  const BarTimeRecord* record = barTimeRecordAt(g->FrameFactor * n, caller);
  return barTime(record) + record->tickOffset;
}

double nowUtc(int raw) {
  // A newly installed clock (a test's) starts its own "never decreases".
  static unsigned clockGeneration = 0;
  // Without this reset, a new clock set earlier than the old one would stay stuck at the old
  // maximum.
  if (engineClockGeneration() != clockGeneration) latestNow = 0.0, clockGeneration = engineClockGeneration();
  double now = engineClock().utcNow();
  if (raw == 0) now += g->NowOffset;
  if (now > latestNow) latestNow = now;
  return latestNow;
}

int barIndexBack(int n, const char* caller) {
  if (n != 0) requireLookBack(n, caller);
  int index = g->CurrentBar - n;
  if (index < 0) index = 0;
  // A negative n looks ahead: from bar 100 of 500, n = -3 gives 103 outside trading, but stays at
  // 100 while trading.
  int last = isTradeRun() ? g->CurrentBar : g->NumBars;
  return index > last ? last : index;
}

}  // namespace engine
