// The main window as the source of what the global and cycle resets take from
// outside GlobalState: selections, command-line numbers, the diagnostics
// switch. The run loop installs it for the window it runs in. GUI thread only.
#pragma once

#include "engine/run/state_sources.h"

namespace ui {
class MainWindow;
}

namespace engine {

class WindowStateSources : public StateSources {
 public:
  explicit WindowStateSources(const ui::MainWindow* window) : window_(window) {}

  const char* scriptName() const override;
  const char* selectedAssetName() const override;
  const char* selectedAssetList() const override;
  const char* accountText() const override;
  const char* brokerText() const override;
  const char* rTermPath() const override;
  const char* pythonPath() const override;
  const char* commandText() const override;
  const char* webFolder() const override;
  int accountNfa() const override;
  int commandLineCore() const override;
  int commandLineCycle() const override;
  bool diagnostics() const override;
  void* activeWindow() const override;

 private:
  const ui::MainWindow* window_;
};

// Installs window sources for the window (null: back to the defaults).
void useWindowStateSources(const ui::MainWindow* window);

}  // namespace engine
