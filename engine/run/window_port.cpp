// The installed window port.
#include "engine/run/window_port.h"

#include "engine/messages/message_printer.h"

namespace engine {

WindowPort* installedWindowPort = nullptr;
const int* installedRunModeWord = nullptr;

void setWindowPort(WindowPort* port) {
  installedWindowPort = port;
  installedRunModeWord = port ? port->runModeWord() : nullptr;
  renewDiagnosticsSwitch();  // the printer keeps the window's switch
}

}  // namespace engine
