// Loading the window module. The module's references to the program's own
// functions and objects bind to the program's copies, which the program
// exports for it (the link of the program names them; see ui/CMakeLists.txt).
#include "ui/window_module.h"

#include <cstdio>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/folders.h"

namespace ui {

std::unique_ptr<WindowView> loadWindowView() {
  static WindowModuleEntry entry = [] () -> WindowModuleEntry {
    const std::string path = platform::programFolder() + "/" + kWindowModuleName;
    void* module = platform::openLibrary(path);
    void* symbol = module ? platform::librarySymbol(module, kWindowModuleEntry) : nullptr;
    if (!symbol) {
      std::fprintf(stderr, "The window can't be shown: %s\n", platform::libraryError().c_str());
      return nullptr;
    }
    return reinterpret_cast<WindowModuleEntry>(symbol);
  }();
  return std::unique_ptr<WindowView>(entry ? entry() : nullptr);
}

}  // namespace ui
