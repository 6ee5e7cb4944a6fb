// The window as the source of what the global and cycle resets take from
// outside GlobalState: selections, command-line numbers, the diagnostics
// switch and the texts published for scripts, read through the installed
// window port. The program's main installs it in the service record. GUI
// thread only.
#pragma once

#include <string>

#include "engine/state/state_sources.h"

namespace engine {

class WindowPort;

class WindowStateSources : public StateSources {
 public:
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
  // The asset map and its name list, which the window's asset list fills.
  void* assetNameArray() const override;
  AssetRecord* findAsset(const char* name) const override;

 private:
  // The texts handed out stay valid until the window's text changes.
  const char* keep(int slot, const std::string& text) const;
  const char* text(int slot, std::string (WindowPort::*read)() const) const;

  mutable std::string texts_[9];
};

// Installs the window sources in the service record.
void useWindowStateSources();

}  // namespace engine
