// The installed window port.
#include "engine/run/window_port.h"

#include "engine/messages/message_printer.h"

namespace engine {

WindowPort* installedWindowPort = nullptr;

void setWindowPort(WindowPort* port) {
  installedWindowPort = port;
  renewDiagnosticsSwitch();  // the printer keeps the window's switch
}

}  // namespace engine
