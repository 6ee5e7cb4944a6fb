// What the global and cycle resets take from outside the record: the main
// window's selections, command-line numbers and script-visible texts, and the
// asset map's lookup and name list. No answer has a default: the program
// installs the window's sources in the service record
// (engine/state/service_record.h), which a run checks at its start. Runs on the
// GUI thread only.
#pragma once

namespace engine {

struct AssetRecord;

class StateSources {
 public:
  virtual ~StateSources() = default;

  virtual const char* scriptName() const = 0;
  // Selected asset name; the cycle reset looks it up when CurrentAsset is null.
  virtual const char* selectedAssetName() const = 0;
  virtual const char* selectedAssetList() const = 0;
  // The main window's texts that the resets publish in GlobalState: the
  // account and broker names and the RTermPath and PythonPath settings at the
  // global reset, the "-d" command text and the WebFolder setting at the start
  // of every run.
  virtual const char* accountText() const = 0;
  virtual const char* brokerText() const = 0;
  virtual const char* rTermPath() const = 0;
  virtual const char* pythonPath() const = 0;
  virtual const char* commandText() const = 0;
  virtual const char* webFolder() const = 0;
  // The run's asset-name array published at +1508 (AssetNames): the listed
  // assets' names, null-terminated; `forAsset` and `loop` walk it.
  virtual void* assetNameArray() const = 0;
  // NFA value of the selected account.
  virtual int accountNfa() const = 0;
  // "-core" and "-cycle" of the command line; 0 when not given.
  virtual int commandLineCore() const = 0;
  virtual int commandLineCycle() const = 0;
  // The main window's diagnostics switch ("-diag").
  virtual bool diagnostics() const = 0;
  virtual void* activeWindow() const = 0;
  // The asset record of a name, created when missing; null for a null or
  // empty name. The cycle reset makes it CurrentAsset.
  virtual AssetRecord* findAsset(const char* name) const = 0;
};

// Puts the sources in the service record (null: not installed). Not owned.
void setStateSources(StateSources* sources);
// The installed sources; a missing one stops the program with "service
// StateSources not installed".
StateSources& stateSources();

}  // namespace engine
