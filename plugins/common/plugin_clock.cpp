// The system's clock of a plug-in and the one installed.
#include "plugins/common/plugin_clock.h"

#include "platform/clock.h"

namespace plugin_common {

namespace {

// Adapts the platform's performance counter, Unix time and sleep to the plug-in clock interface;
// callers reach the installed object through pluginClock, and usePluginClock swaps the pointer
// behind it.
class SystemClock final : public PluginClock {
 public:
  double monotonicMs() override {
    return static_cast<double>(platform::performanceCounter()) * 1000.0 /
           static_cast<double>(platform::performanceFrequency());
  }
  int64_t unixSeconds() override { return platform::unixSecondsNow(); }
  // A negative wait becomes 0, since the unsigned cast would turn -1 into 4294967295.
  void sleepMs(int ms) override { platform::sleepMilliseconds(ms > 0 ? static_cast<uint32_t>(ms) : 0); }
};

SystemClock systemClock;
PluginClock* installed = &systemClock;

}  // namespace

PluginClock& pluginClock() { return *installed; }

void usePluginClock(PluginClock* clock) { installed = clock ? clock : &systemClock; }

}  // namespace plugin_common
