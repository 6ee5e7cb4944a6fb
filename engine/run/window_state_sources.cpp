// The window's selections and settings as state sources, read through the
// installed window port at each call. The texts handed out are copies kept here; a copy changes only when the
// window's text changed.
#include "engine/run/window_state_sources.h"

#include "engine/assets/asset_map.h"
#include "engine/state/window_port.h"

namespace engine {

namespace {

enum Slot { kScript, kAsset, kAssetList, kAccount, kBroker, kRTerm, kPython, kCommand, kWebFolder };

}  // namespace

const char* WindowStateSources::keep(int slot, const std::string& text) const {
  if (texts_[slot] != text) texts_[slot] = text;
  return texts_[slot].c_str();
}

const char* WindowStateSources::text(int slot, std::string (WindowPort::*read)() const) const {
  return keep(slot, (windowPort().*read)());
}

const char* WindowStateSources::scriptName() const { return text(kScript, &WindowPort::scriptName); }
const char* WindowStateSources::selectedAssetName() const { return text(kAsset, &WindowPort::assetName); }
const char* WindowStateSources::selectedAssetList() const {
  return text(kAssetList, &WindowPort::assetListName);
}
const char* WindowStateSources::accountText() const { return text(kAccount, &WindowPort::accountName); }
const char* WindowStateSources::brokerText() const { return text(kBroker, &WindowPort::brokerName); }
const char* WindowStateSources::rTermPath() const { return text(kRTerm, &WindowPort::rTermPath); }
const char* WindowStateSources::pythonPath() const { return text(kPython, &WindowPort::pythonPath); }
const char* WindowStateSources::commandText() const { return text(kCommand, &WindowPort::commandText); }
const char* WindowStateSources::webFolder() const { return text(kWebFolder, &WindowPort::webFolder); }
int WindowStateSources::accountNfa() const { return windowPort().accountNfa(); }
int WindowStateSources::commandLineCore() const { return windowPort().coreNumber(); }
int WindowStateSources::commandLineCycle() const { return windowPort().cycleNumber(); }
bool WindowStateSources::diagnostics() const { return windowPort().diagnostics(); }
void* WindowStateSources::activeWindow() const { return &windowPort(); }
void* WindowStateSources::assetNameArray() const { return assetNameList(); }
AssetRecord* WindowStateSources::findAsset(const char* name) const { return engine::findAsset(name); }

// One sources object for the process: the state record points into its texts,
// which stay valid while they don't change.
void useWindowStateSources() {
  static WindowStateSources sources;
  setStateSources(&sources);
}

}  // namespace engine
