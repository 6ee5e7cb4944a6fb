// The stop check: the two questions that every long operation of the engine,
// the script functions and the broker host asks about the run, each answered
// in one place. A run is stopped by a stop bit of StatusFlags (0x8 stop, 0x10
// stop and clean up: stopRequested in global_state.h) or by the window's run
// mode going back to idle (Stop pressed, or the run's own end).
//
// The answer without a window (tests of single modules, a start before the
// window) is part of each question's meaning, so it is written here once:
// - runStopped: no window can press Stop, so only the stop bits count; a
//   windowless run goes on until a stop bit is set.
// - runModeOn: the run mode lives in the window, so without one it is never
//   on.
// Outside the window, nothing else reads the run mode to decide whether to go
// on. GUI thread only.
#pragma once

#include <cassert>

#include "engine/state/global_state.h"
#include "engine/state/window_port.h"

namespace engine {

// runStopped without its check of the thread, for the bar loop, which asks
// it several times a bar and makes that check once at its start. Without a
// window the word read is never idle, so only the stop bits count. One test
// of the two (or-ed): under emulation every branch costs a block.
inline bool runStoppedOnLoopThread() {
  return stopRequested() | (*installedRunModeWord == kRunModeIdle);
}

// The run is to stop: a stop bit is set, or the window's run mode is idle.
// Without a window: only the stop bits.
inline bool runStopped() {
  if (stopRequested()) return true;
  assert(!installedWindowPort || onWindowThread());
  return runStoppedOnLoopThread();
}

// The window's run mode is not idle: a run is going on in it. The stop bits
// do not enter: a stopped run keeps its mode until its end path sets it to
// idle. Without a window: false.
inline bool runModeOn() { return installedWindowPort && *installedRunModeWord != kRunModeIdle; }

}  // namespace engine
