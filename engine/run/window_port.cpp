// The installed window port.
#include "engine/run/window_port.h"

#include "engine/run/global_state.h"

namespace engine {

namespace {
WindowPort* installed = nullptr;
}

void setWindowPort(WindowPort* port) { installed = port; }

WindowPort* windowPort() { return installed; }

bool runStopped() {
  return stopRequested() || (installed && installed->runMode() == kRunModeIdle);
}

}  // namespace engine
