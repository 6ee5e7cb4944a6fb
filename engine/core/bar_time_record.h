// The layout of one entry of the bar-time array (`BarTimes` in GlobalState):
// the bar's time as stored and the offset of the bar's latest price from it.
// Scripts and strategy libraries read the array, so the layout is fixed here,
// once; the code that fills and reads bar times adds its functions elsewhere.
#pragma once
#include <cstddef>

namespace engine {

// The stored time is the start of the bar's period on the bar grid, before
// BarOffset and BarZone are applied (barTime applies them); the bar runs to
// the time of its latest price, time + tickOffset, which for a finished bar of
// history is the end of its period.
struct BarTimeRecord {
  double time;        // +0  OLE date of the bar as stored
  double tickOffset;  // +8  days from the bar time to its latest price
};
static_assert(offsetof(BarTimeRecord, time) == 0, "time");
static_assert(offsetof(BarTimeRecord, tickOffset) == 8, "tickOffset");
static_assert(sizeof(BarTimeRecord) == 16, "BarTimeRecord is 16 bytes");

}  // namespace engine
