// The grid's call of the loaded script's `click` entry: the only place where
// the grid window reaches the engine.
#include "engine/run/run_session.h"
#include "ui/wx/grid/grid_view.h"

namespace ui::wxview {

void scriptClick(int row, int col) { engine::callScriptClick(row, col); }

}  // namespace ui::wxview
