// Application start: process set-up and the choice of the window layer; runs
// the one main window. Nothing here draws or talks to a window system.
#include "ui/app_start.h"

#include <chrono>
#include <thread>

#include "platform/crash_guard.h"
#include "platform/display.h"
#include "platform/numerics.h"
#include "ui/main_window.h"

namespace ui {

bool hiddenRun(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i].compare(0, 2, "-h") == 0) return true;
  return false;
}

std::unique_ptr<platform::WindowLayer> makeWindowLayer(const std::vector<std::string>& args,
                                                       const WindowViewFactory& makeView) {
  if (makeView && !hiddenRun(args) && platform::displayAvailable()) {
    if (std::unique_ptr<WindowView> view = makeView()) return view;
  }
  return platform::makeConsoleWindow();
}

namespace {

// The main window's life on its layer, up to its close path.
int runOn(MainWindow& window, platform::WindowLayer& layer, const std::vector<std::string>& args) {
  if (auto* view = dynamic_cast<WindowView*>(&layer)) view->attach(window);
  window.setCommandLine(args);
  window.initMainWindow();
  if (!layer.isConsole()) {
    while (window.pumpMessages()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  window.destroyWindow();
  return window.exitStatus();
}

}  // namespace

int runMainWindow(platform::WindowLayer& layer, const std::vector<std::string>& args,
                  StartupHooks hooks) {
  MainWindow window(&layer, std::move(hooks));
  return runOn(window, layer, args);
}

int startApplication(int argc, char** argv, StartupHooks hooks, WindowViewFactory makeView) {
  std::vector<std::string> args(argv, argv + argc);
  // The window system's start sets the user's locale: numbers are set back
  // to the C form after it.
  std::unique_ptr<platform::WindowLayer> layer = makeWindowLayer(args, makeView);
  platform::useCLocaleForNumbers();
  platform::setDefaultFpuState();
  platform::installCrashGuard();
  // The window outlives its layer: the view's last events (a chart window's
  // idle time while the view ends) still reach the engine through the
  // window's port, which goes with the window.
  MainWindow window(layer.get(), std::move(hooks));
  const int status = runOn(window, *layer, args);
  layer.reset();
  return status;
}

}  // namespace ui
