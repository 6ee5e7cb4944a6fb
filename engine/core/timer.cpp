// The pausable engine clock and the profiling slots, on the platform's
// performance counter.
#include "engine/core/timer.h"

#include "platform/clock.h"

namespace engine {

namespace {

double startTime = 0.0;
double lastTime = 0.0;
double frozenTime = 0.0;
bool paused = false;
double profileStarts[kProfileSlots];
double profileTotals[kProfileSlots];

double realNow() {
  const int64_t frequency = platform::performanceFrequency();
  if (frequency > 0)
    return static_cast<double>(platform::performanceCounter()) / static_cast<double>(frequency);
  return platform::millisecondsSinceStart() * 0.001;
}

bool validSlot(int slot) { return slot >= 0 && slot < kProfileSlots; }

}  // namespace

double readTimer(int mode) {
  const double real = realNow();
  const double now = paused ? frozenTime : real;
  switch (mode) {
    case kTimerReset:
      // A reset starts from the real time even while paused, so that the
      // elapsed time does not jump by the paused span afterwards.
      startTime = lastTime = real;
      paused = false;
      frozenTime = 0.0;
      return 0.0;
    case kTimerResume:
      if (paused) startTime += real - frozenTime;
      paused = false;
      lastTime = real;
      return 0.0;
    case kTimerPause:
      if (!paused) {
        frozenTime = lastTime = real;
        paused = true;
      }
      return 0.0;
    case kTimerStep:
      frozenTime += 0.1;
      return 0.0;
    case kTimerReal:
      return real;
    case kTimerElapsed:
      return now - startTime;
    case kTimerInterval: {
      const double interval = now - lastTime;
      lastTime = now;
      return interval;
    }
    default:
      return -1.0;
  }
}

double timer() { return readTimer(kTimerInterval) * 1000.0; }

void profileStart(int slot) {
  if (validSlot(slot)) profileStarts[slot] = readTimer(kTimerElapsed);
}

void profileStop(int slot) {
  if (validSlot(slot)) profileTotals[slot] += readTimer(kTimerElapsed) - profileStarts[slot];
}

double profileTotal(int slot) { return validSlot(slot) ? profileTotals[slot] : 0.0; }

void clearProfiles() {
  for (int slot = 0; slot < kProfileSlots; ++slot) profileStarts[slot] = profileTotals[slot] = 0.0;
}

}  // namespace engine
