// What the global and cycle resets take from outside the record: the main
// window's selections, command-line numbers and script-visible texts, and the
// asset map's lookup and name list. The main window installs its
// implementation; until it does, the resets use the sources of a start without
// a window (empty texts and selections, core 0; the answers below that have
// bodies are those). The asset lookup and the asset-name list have no such
// answer here: every implementation gives its own, so that a source that
// leaves them out does not build. Runs on the GUI thread only.
#pragma once

namespace engine {

struct AssetRecord;

class StateSources {
 public:
  virtual ~StateSources() = default;

  virtual const char* scriptName() const { return ""; }
  // Selected asset name; the cycle reset looks it up when CurrentAsset is null.
  virtual const char* selectedAssetName() const { return ""; }
  virtual const char* selectedAssetList() const { return ""; }
  // The main window's texts that the resets publish in GlobalState: the
  // account and broker names and the RTermPath and PythonPath settings at the
  // global reset, the "-d" command text and the WebFolder setting at the start
  // of every run.
  virtual const char* accountText() const { return ""; }
  virtual const char* brokerText() const { return ""; }
  virtual const char* rTermPath() const { return ""; }
  virtual const char* pythonPath() const { return ""; }
  virtual const char* commandText() const { return ""; }
  virtual const char* webFolder() const { return ""; }
  // The run's asset-name array published at +1508 (AssetNames): the listed
  // assets' names, null-terminated; `forAsset` and `loop` walk it.
  virtual void* assetNameArray() const = 0;
  // NFA value of the selected account.
  virtual int accountNfa() const { return 0; }
  // "-core" and "-cycle" of the command line; 0 when not given.
  virtual int commandLineCore() const { return 0; }
  virtual int commandLineCycle() const { return 0; }
  // The main window's diagnostics switch ("-diag").
  virtual bool diagnostics() const { return false; }
  virtual void* activeWindow() const { return nullptr; }
  // The asset record of a name, created when missing; null for a null or
  // empty name. The cycle reset makes it CurrentAsset.
  virtual AssetRecord* findAsset(const char* name) const = 0;
};

// Installs the sources (null: back to the sources of a start without a
// window). Not owned.
void setStateSources(StateSources* sources);
StateSources& stateSources();

}  // namespace engine
