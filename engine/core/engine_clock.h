// The engine's clock: the current UTC time, a millisecond counter and the
// short wait for window input of the live bar wait. Everything in the engine
// that decides by the wall clock while trading (nowUtc, the live wait loop,
// the Stop question of a long training) reads it here, so a test installs a
// clock of its own and runs minutes, weekends and time-outs without waiting.
// The system clock is the default. GUI thread only.
#pragma once

namespace engine {

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // The current time in UTC as an OLE date (no NowOffset).
  virtual double utcNow();
  // A monotonic millisecond counter.
  virtual double milliseconds();
  // Waits for window input, at most ms milliseconds; the caller pumps the
  // messages afterwards.
  virtual void waitForInput(int ms);
};

// Installs a clock (null: the system clock again). Not owned.
void setEngineClock(EngineClock* clock);
EngineClock& engineClock();
// Counts the installations, so that what remembers times of one clock
// (nowUtc's "never decreases") starts afresh with the next.
unsigned engineClockGeneration();

}  // namespace engine
