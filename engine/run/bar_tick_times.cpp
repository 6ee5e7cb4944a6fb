// The kept tick times of the bar loop.
#include "engine/run/bar_tick_times.h"

#include "platform/numerics.h"

namespace engine {

namespace bar_tick_times {

KeptTickTimes keptTickTimes;

int floorOf(double t) { return platform::floorToInt(t); }

const KeptTickTime& newTickTimeCall(const BarTimeRecord* record) { return newTickTime(record); }

}  // namespace bar_tick_times

int dayNumberOf(double t) { return bar_tick_times::dayNumberIn(t); }

}  // namespace engine
