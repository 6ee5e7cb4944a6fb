// Application start: process set-up and the choice of the window layer; runs
// the one main window. Nothing here draws or talks to a window system.
#include "ui/app_start.h"

#include <chrono>
#include <thread>

#include "platform/crash_guard.h"
#include "platform/numerics.h"
#include "ui/main_window.h"

namespace ui {

std::unique_ptr<platform::WindowLayer> makeWindowLayer() { return platform::makeConsoleWindow(); }

int runMainWindow(platform::WindowLayer& layer, const std::vector<std::string>& args,
                  StartupHooks hooks) {
  MainWindow window(&layer, std::move(hooks));
  window.setCommandLine(args);
  window.initMainWindow();
  if (!layer.isConsole()) {
    while (window.pumpMessages()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  window.destroyWindow();
  return window.exitStatus();
}

int startApplication(int argc, char** argv, StartupHooks hooks) {
  platform::useCLocaleForNumbers();
  platform::setDefaultFpuState();
  platform::installCrashGuard();
  std::unique_ptr<platform::WindowLayer> layer = makeWindowLayer();
  std::vector<std::string> args(argv, argv + argc);
  return runMainWindow(*layer, args, std::move(hooks));
}

}  // namespace ui
