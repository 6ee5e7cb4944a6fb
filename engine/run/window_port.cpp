// The installed window port.
#include "engine/run/window_port.h"

namespace engine {

WindowPort* installedWindowPort = nullptr;

void setWindowPort(WindowPort* port) { installedWindowPort = port; }

}  // namespace engine
