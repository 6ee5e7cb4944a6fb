// The engine clock: a high-resolution clock that the run pauses, steps and
// resumes with its pause and step buttons, an interval reading for the script
// function `timer`, and 20 profiling slots. GUI thread only.
#pragma once

namespace engine {

constexpr int kProfileSlots = 20;

// Modes of readTimer.
constexpr int kTimerReset = 0;     // start = last = now, running; returns 0
constexpr int kTimerResume = 1;    // paused time is excluded from elapsed time; returns 0
constexpr int kTimerPause = 2;     // freeze the clock; returns 0
constexpr int kTimerStep = 3;      // while paused, the frozen time advances 0.1 s; returns 0
constexpr int kTimerReal = 4;      // the real current time in seconds
constexpr int kTimerElapsed = 5;   // seconds since the reset, paused time excluded
constexpr int kTimerInterval = 6;  // seconds since the previous interval reading

// While paused, every mode except resume and real time reads the frozen time.
// Other modes return -1.
double readTimer(int mode);

// Script function `timer`: milliseconds since its previous call.
double timer();

// Slot start reading = readTimer(kTimerElapsed); stop adds the time since then.
void profileStart(int slot);
void profileStop(int slot);
// Accumulated seconds of a slot; 0 for a bad slot.
double profileTotal(int slot);
void clearProfiles();

}  // namespace engine
