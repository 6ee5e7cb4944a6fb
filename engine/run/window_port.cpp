// The installed window port.
#include "engine/run/window_port.h"

namespace engine {

namespace {
WindowPort* installed = nullptr;
}

void setWindowPort(WindowPort* port) { installed = port; }

WindowPort* windowPort() { return installed; }

}  // namespace engine
