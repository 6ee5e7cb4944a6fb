// The stop check: the two questions that every long operation of the engine,
// the script functions and the broker host asks about the run, each answered
// in one place. A run is stopped by a stop bit of StatusFlags (0x8 stop, 0x10
// stop and clean up: stopRequested in global_state.h) or by the window's run
// mode going back to idle (Stop pressed, or the run's own end). Nothing else
// reads the run mode to decide whether to go on.
//
// Both read the installed port's run mode word (window_port.h); without a
// port they end the program, as windowPort() does. GUI thread only.
#pragma once

#include "engine/state/global_state.h"
#include "engine/state/window_port.h"

namespace engine {

// runStopped without its checks of the port and the thread, for the bar loop,
// which asks it several times a bar and makes those checks once at its start.
// One test of the two (or-ed): under emulation every branch costs a block.
inline bool runStoppedOnLoopThread() {
  return stopRequested() | (*installedRunModeWord == kRunModeIdle);
}

// The run is to stop: a stop bit is set, or the window's run mode is idle.
inline bool runStopped() {
  if (stopRequested()) return true;
  windowPort();  // installed, and asked on the window's thread
  return runStoppedOnLoopThread();
}

// The window's run mode is not idle: a run is going on in it. The stop bits
// do not enter: a stopped run keeps its mode until its end path sets it to
// idle.
inline bool runModeOn() {
  windowPort();  // installed, and asked on the window's thread
  return *installedRunModeWord != kRunModeIdle;
}

}  // namespace engine
