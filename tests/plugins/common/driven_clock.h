// The clock of a plug-in under test (plugins/common/plugin_clock.h): the
// system's clock moved on by what the test adds, so that the plug-in finds
// a second gone by (for what it asks at most once a second) or a time-out
// passed without the test waiting for it. Its waits stay real: the plug-in
// still waits for a fake server or a terminal stand-in in another process.
// It goes into a plug-in built by tavro_driven_plugin, through that build's
// export.
#pragma once

#include <dlfcn.h>

#include <cstdint>

#include "platform/clock.h"
#include "plugins/common/plugin_clock.h"

namespace plugin_test {

class DrivenClock final : public plugin_common::PluginClock {
 public:
  double monotonicMs() override {
    return static_cast<double>(platform::performanceCounter()) * 1000.0 /
               static_cast<double>(platform::performanceFrequency()) +
           movedMs_;
  }
  int64_t unixSeconds() override { return platform::unixSecondsNow() + static_cast<int64_t>(movedMs_ / 1000); }
  void sleepMs(int ms) override { platform::sleepMilliseconds(ms > 0 ? static_cast<uint32_t>(ms) : 0); }

  // Moves the clock on by ms milliseconds.
  void advance(double ms) { movedMs_ += ms; }

 private:
  double movedMs_ = 0;
};

// A clock that stands still but for what moves it: the test's advance and
// the plug-in's own sleeps, which pass at once. For what the plug-in counts
// against a time-out, where the real time that a slow machine adds would
// change the count.
class SteppedClock final : public plugin_common::PluginClock {
 public:
  double monotonicMs() override { return movedMs_; }
  int64_t unixSeconds() override { return startSeconds_ + static_cast<int64_t>(movedMs_ / 1000); }
  void sleepMs(int ms) override { advance(ms > 0 ? ms : 0); }

  // Moves the clock on by ms milliseconds.
  void advance(double ms) { movedMs_ += ms; }

 private:
  double movedMs_ = 0;
  int64_t startSeconds_ = platform::unixSecondsNow();
};

// Installs a clock in the loaded plug-in `module` (null: the system's again);
// false when the module is no driven build.
inline bool useClockIn(void* module, plugin_common::PluginClock* clock) {
  using UseClock = void (*)(plugin_common::PluginClock*);
  const auto use = module ? reinterpret_cast<UseClock>(dlsym(module, "PluginUseClock")) : nullptr;
  if (!use) return false;
  use(clock);
  return true;
}

}  // namespace plugin_test
