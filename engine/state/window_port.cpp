// The installed window port.
#include "engine/state/window_port.h"

#include <cassert>

#include "engine/messages/message_printer.h"

namespace engine {

WindowPort* installedWindowPort = nullptr;
namespace {
const int noWindowRunMode = kRunModeTest;  // a run without a window is never idle
}
const int* installedRunModeWord = &noWindowRunMode;
const double* installedBarPeriodWord = nullptr;
const double* installedSliderValueWords = nullptr;
std::atomic<unsigned> windowPortInstalls{0};

void setWindowPort(WindowPort* port) {
  windowPortInstallOfThisThread = ++windowPortInstalls;
  installedWindowPort = port;
  installedRunModeWord = port ? port->runModeWord() : &noWindowRunMode;
  assert(installedRunModeWord);
  installedBarPeriodWord = port ? port->barPeriodWord() : nullptr;
  installedSliderValueWords = port ? port->sliderValueWords() : nullptr;
  renewDiagnosticsSwitch();  // the printer keeps the window's switch
}

void postToWindow(uint32_t message, uint32_t wParam, int32_t lParam) {
  if (WindowPort* port = installedWindowPort) port->postAppMessage(message, wParam, lParam);
}

}  // namespace engine
