// The clock of a plug-in: a monotonic count of milliseconds for time-outs and
// for what is asked at most so often, the Unix time for time stamps and
// ids, and the sleep of a poll step. Every wait and every comparison of times
// in a plug-in goes through the clock installed here, the system's (over
// platform/clock.h) unless a test installed its own. Compiled into each
// plug-in, so every plug-in keeps its own; GUI thread only.
#ifndef TAVRO_PLUGINS_COMMON_PLUGIN_CLOCK_H
#define TAVRO_PLUGINS_COMMON_PLUGIN_CLOCK_H

#include <cstdint>

namespace plugin_common {

class PluginClock {
 public:
  // Milliseconds of a monotonic clock, with fractions.
  virtual double monotonicMs() = 0;
  // Whole seconds since 1970-01-01 00:00 UTC.
  virtual int64_t unixSeconds() = 0;
  // Waits ms milliseconds.
  virtual void sleepMs(int ms) = 0;

 protected:
  ~PluginClock() = default;
};

// The clock installed: the system's until usePluginClock installs another.
PluginClock& pluginClock();
// Installs a clock (not owned); null puts the system's back.
void usePluginClock(PluginClock* clock);

}  // namespace plugin_common

#endif
