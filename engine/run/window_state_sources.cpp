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
const char* WindowStateSources::accountText() const { return window_->accountName.c_str(); }
const char* WindowStateSources::brokerText() const { return window_->brokerName.c_str(); }
const char* WindowStateSources::rTermPath() const { return window_->RTermPath.c_str(); }
const char* WindowStateSources::pythonPath() const { return window_->PythonPath.c_str(); }
const char* WindowStateSources::commandText() const { return window_->commandText.c_str(); }
const char* WindowStateSources::webFolder() const { return window_->WebFolder.c_str(); }
int WindowStateSources::accountNfa() const { return window_->accountNfa; }
int WindowStateSources::commandLineCore() const { return window_->coreNumber; }
int WindowStateSources::commandLineCycle() const { return window_->cycleNumber; }
bool WindowStateSources::diagnostics() const { return window_->diagnostics; }
void* WindowStateSources::activeWindow() const {
  return const_cast<ui::MainWindow*>(window_);
}

void useWindowStateSources(const ui::MainWindow* window) {
  static WindowStateSources* sources = nullptr;
  delete sources;
  sources = window ? new WindowStateSources(window) : nullptr;
  setStateSources(sources);
}

}  // namespace engine
