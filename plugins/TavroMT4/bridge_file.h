// The bridge file and this instance's view of it, and the module state that
// both roles of TavroMT4 keep. The bridge file is the account's own file in
// the user's private folder for shared files; it has no global name, so only
// processes of the same user that know the account and the mode reach it.
// This file's functions are the only ones that map, unmap or delete it.
#pragma once
#include <string>

#include "engine/broker/broker_plugin.h"
#include "plugins/TavroMT4/bridge_block.h"

namespace mt4 {

// Module state of one instance of the library (both roles keep theirs here;
// the two roles never run in one instance).
struct BridgeState {
  BridgeBlock* block = nullptr;  // the view, or none
  std::size_t viewSize = 0;
  std::string path;              // the mapped file
  std::string account;           // account and mode of the mapped file
  bool demo = false;
  // host side
  broker::MessageCallback message = nullptr;
  broker::ProgressCallback progress = nullptr;
  int pollStepMs = 20;
  int timeoutMs = 25000;
  double lastTerminalTime = 0;   // OLE date of the last BrokerTime
  bool zoneShiftShown = false;
};
BridgeState& state();

// The block when one is mapped and the terminal side is up (magic set).
BridgeBlock* liveBlock();

// The bridge file of an account and mode: the shared-files folder +
// "/mt4sock03" (demo) or "/mt4sock13" (real) + the account + ".sys"; "" when
// the user has no private folder or the account holds a path separator.
std::string bridgePath(const char* account, bool demo);

// Maps the file at path whole (creating it with 35,840 zero bytes, mode 0600,
// when it doesn't exist; an own file shorter than the mapping is extended
// with zeros). A link, a file of another user, or a file that stays shorter
// than the block is refused. 0, or a negative code: -1 the file can't be
// examined, -4 it can't be opened (or is refused), -5 a zero block can't be
// written, -6 it can't be mapped or is too short.
int openBridge(const std::string& path, const char* account, bool demo);

// Releases the view; nothing when none is mapped.
void unmapBridge();

// Deletes the file of the current view's account after unmapping it; true
// when the file was removed.
bool deleteBridge();

}  // namespace mt4
