// The main window's fields as state sources. The texts handed out are the
// window's own strings; they stay valid while the window keeps them.
#include "engine/run/window_state_sources.h"

#include "ui/main_window.h"

namespace engine {

const char* WindowStateSources::scriptName() const { return window_->scriptName.c_str(); }
const char* WindowStateSources::selectedAssetName() const { return window_->assetName.c_str(); }
const char* WindowStateSources::selectedAssetList() const {
  return window_->assetListName.c_str();
}
int WindowStateSources::accountNfa() const { return window_->accountColumn9; }
int WindowStateSources::commandLineCore() const { return window_->coreNumber; }
int WindowStateSources::commandLineCycle() const { return window_->cycleNumber; }
bool WindowStateSources::diagnostics() const { return window_->diagnostics; }
void* WindowStateSources::activeWindow() const {
  return const_cast<ui::ZAzeveVezUdoriVad*>(window_);
}

void useWindowStateSources(const ui::ZAzeveVezUdoriVad* window) {
  static WindowStateSources* sources = nullptr;
  delete sources;
  sources = window ? new WindowStateSources(window) : nullptr;
  setStateSources(sources);
}

}  // namespace engine
