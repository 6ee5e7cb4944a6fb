// The installed window port. Its install and postToWindow share one lock, so
// that a message posted from another thread never reaches a port that is
// being taken out.
#include "engine/state/window_port.h"

#include <cassert>
#include <mutex>

#include "engine/messages/message_printer.h"

namespace engine {

WindowPort* installedWindowPort = nullptr;
namespace {
const int noPortRunMode = kRunModeIdle;  // read by nobody: every reader asks windowPort() first
std::mutex installLock;
}  // namespace
const int* installedRunModeWord = &noPortRunMode;
const double* installedBarPeriodWord = nullptr;
const double* installedSliderValueWords = nullptr;
std::atomic<unsigned> windowPortInstalls{0};

void setWindowPort(WindowPort* port) {
  {
    const std::lock_guard<std::mutex> hold(installLock);
    windowPortInstallOfThisThread = ++windowPortInstalls;
    installedWindowPort = port;
  }
  installedRunModeWord = port ? port->runModeWord() : &noPortRunMode;
  assert(installedRunModeWord);
  installedBarPeriodWord = port ? port->barPeriodWord() : nullptr;
  installedSliderValueWords = port ? port->sliderValueWords() : nullptr;
  // The printer keeps the window's diagnostics switch; without a port nothing
  // prints.
  if (port)
    renewDiagnosticsSwitch();
  else
    printerQuick.windowDiagnostics = false;
}

void postToWindow(uint32_t message, uint32_t wParam, int32_t lParam) {
  const std::lock_guard<std::mutex> hold(installLock);
  // No port: the window has ended (see the header); the message is dropped.
  if (WindowPort* port = installedWindowPort) port->postAppMessage(message, wParam, lParam);
}

}  // namespace engine
