// Application start: process set-up and the choice of the window layer.
#include "ui/app_start.h"

#include "platform/crash_guard.h"
#include "platform/folders.h"
#include "platform/numerics.h"

namespace ui {

const char* windowTitle() { return "Tavro 2.03"; }

std::unique_ptr<platform::WindowLayer> startApplication() {
  platform::useCLocaleForNumbers();
  platform::setDefaultFpuState();
  platform::installCrashGuard();
  platform::enterProgramFolder();
  return platform::makeConsoleWindow();
}

}  // namespace ui
