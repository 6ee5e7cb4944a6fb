// The engine's clock for tests (engine/core/engine_clock.h): a wait for
// window input moves it on by the time waited without waiting; a hook sees
// every wait (to stop the run, jump over a weekend, ask for a new bar). Where
// another process works meanwhile (a terminal stand-in), a wait also sleeps
// a share of its time, so the clock runs that many times faster than the
// real one. The test installs it with engine::setEngineClock and puts the system clock
// back with setEngineClock(nullptr).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/core/engine_clock.h"
#include "platform/clock.h"

namespace engine_test {

class TestClock : public engine::EngineClock {
 public:
  double utcNow() override { return now; }
  double milliseconds() override { return ms; }
  void waitForInput(int wait) override {
    if (speedUp > 0) platform::sleepMilliseconds(static_cast<uint32_t>(std::max(wait / speedUp, 1)));
    ms += wait;
    now += wait / 86400000.0;
    ++waits;
    if (onWait) onWait();
  }

  double now = 0;  // OLE date, UTC
  double ms = 0;
  long waits = 0;
  int speedUp = 0;  // a wait sleeps 1/speedUp of its time; 0: none
  std::function<void()> onWait;
};

}  // namespace engine_test
