// The strategy's entry points: the functions of the running strategy that
// the engine calls, found by name at every run start by the session run loop
// (run/run_session.h) and called from the trade, asset and broker modules.
// GUI thread only.
#pragma once

namespace engine {

// The strategy's entry points, found by name at every run start; null when the
// strategy has none. exportEntry is the library's `tavro` or the script's
// `scriptVersion`.
struct EntryPoints {
  void* main = nullptr;
  void* run = nullptr;
  void* cleanup = nullptr;
  void* objective = nullptr;
  void* evaluate = nullptr;
  void* order = nullptr;
  void* tick = nullptr;
  void* tock = nullptr;
  void* neural = nullptr;
  void* bar = nullptr;
  void* click = nullptr;
  void* callback = nullptr;
  void* exportEntry = nullptr;
};
extern EntryPoints entryPoints;

}  // namespace engine
