// The system clock behind the engine's clock seam.
#include "engine/core/engine_clock.h"

#include "platform/clock.h"

namespace engine {

namespace {
// Gives the engine one replaceable clock: engineClock returns the installed object, which is this
// one until setEngineClock swaps it.
EngineClock systemClock;
EngineClock* installed = &systemClock;
unsigned generation = 0;
}  // namespace

double EngineClock::utcNow() { return platform::utcNowOle(); }

double EngineClock::milliseconds() { return static_cast<double>(platform::millisecondsSinceStart()); }

void EngineClock::waitForInput(int ms) {
  // The test keeps a negative wait from turning into a huge unsigned one.
  if (ms > 0) platform::sleepMilliseconds(static_cast<uint32_t>(ms));
}

void setEngineClock(EngineClock* clock) {
  installed = clock ? clock : &systemClock;
  // Counts even when the same clock is installed again.
  ++generation;
}

unsigned engineClockGeneration() { return generation; }

EngineClock& engineClock() { return *installed; }

}  // namespace engine
