// The grid's call of the loaded script's `click` entry: the only place where
// the grid window reaches the engine.
#include "engine/linkage/script_linkage.h"
#include "engine/run/run_session.h"
#include "ui/wx/grid/grid_view.h"

namespace ui::wxview {

namespace {

struct ClickCall {
  void* entry;
  int row;
  int col;
};

void callClick(void* arg) {
  auto* call = static_cast<ClickCall*>(arg);
  using Click = int (*)(int, int);
  reinterpret_cast<Click>(call->entry)(call->row, call->col);
}

}  // namespace

void scriptClick(int row, int col) {
  if (!engine::entryPoints.click) return;
  ClickCall call{engine::entryPoints.click, row, col};
  // The engine's road into script code: its own stack, the crash guard, `g`.
  if (engine::guardedScriptCall(callClick, &call) != 0) engine::reportCrash("click");
}

}  // namespace ui::wxview
