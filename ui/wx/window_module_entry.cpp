// The window module's entry, looked up by the program when it loads the module.
#include <memory>
#include <type_traits>

#include "ui/window_module.h"
#include "ui/wx/grid/panel_window.h"
#include "ui/wx/wx_view.h"

extern "C" [[gnu::visibility("default")]] ui::WindowView* tavroMakeWindowView() {
  static_assert(std::is_same_v<decltype(&tavroMakeWindowView), ui::WindowModuleEntry>);
  std::unique_ptr<ui::WindowView> view = ui::wxview::makeWxView();
  // The control panel gets its window once the window system runs.
  if (view) ui::wxview::installPanelWindow();
  return view.release();
}
