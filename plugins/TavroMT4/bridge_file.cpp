// The bridge file: its name, mapping and deletion, and the texts of the
// block. The only place of the plug-in that maps or deletes the file; the
// platform layer does the mapping with its checks (no links followed, owner
// and type checked, mode 0600 in a folder closed to others).
#include "plugins/TavroMT4/bridge_file.h"

#include <cstdio>
#include <cstring>

#include "platform/shared_file_map.h"

namespace mt4 {

namespace {

BridgeState instanceState;

}  // namespace

BridgeState& state() { return instanceState; }

BridgeBlock* liveBlock() {
  BridgeBlock* b = instanceState.block;
  return b && load(b->magic) == kBridgeMagic ? b : nullptr;
}

void readText(const char* field, int size, char* out, int outSize) {
  if (outSize <= 0) return;
  const int n = size < outSize ? size : outSize;
  int i = 0;
  for (; i < n - 1; ++i) {
    const char c = load(field[i], i == 0 ? std::memory_order_acquire : std::memory_order_relaxed);
    if (!c) break;
    out[i] = c;
  }
  out[i] = 0;
}

// The first byte goes last, with release: a reader that sees it sees the rest.
void writeText(char* field, int size, const char* text) {
  const int length = text ? static_cast<int>(strnlen(text, size - 1)) : 0;
  for (int i = size - 1; i >= 1; --i) store(field[i], i < length ? text[i] : '\0');
  store(field[0], length > 0 ? text[0] : '\0', std::memory_order_release);
}

std::string bridgePath(const char* account, bool demo) {
  if (!account || !*account || std::strchr(account, '/')) return std::string();
  const std::string folder = platform::sharedFilesFolder();
  if (folder.empty()) return std::string();
  std::string path = folder + (demo ? "/mt4sock03" : "/mt4sock13") + account + ".sys";
  return path.size() < 512 ? path : std::string();
}

int openBridge(const std::string& path, const char* account, bool demo) {
  unmapBridge();
  if (path.empty()) return -4;
  platform::SharedFileView view;
  switch (platform::mapSharedFile(path, kBridgeSize, &view)) {
    case platform::SharedFileResult::kOk: break;
    case platform::SharedFileResult::kCannotExamine: return -1;
    case platform::SharedFileResult::kCannotOpen: return -4;
    case platform::SharedFileResult::kCannotFill: return -5;
    case platform::SharedFileResult::kCannotMap: return -6;
  }
  if (view.size < sizeof(BridgeBlock)) {  // an own file that couldn't grow
    platform::unmapSharedFile(&view);
    return -6;
  }
  BridgeState& s = instanceState;
  s.block = static_cast<BridgeBlock*>(view.address);
  s.viewSize = view.size;
  s.path = path;
  s.account = account ? account : "";
  s.demo = demo;
  return 0;
}

void unmapBridge() {
  BridgeState& s = instanceState;
  if (!s.block) return;
  platform::SharedFileView view;
  view.address = s.block;
  view.size = s.viewSize;
  platform::unmapSharedFile(&view);
  s.block = nullptr;
  s.viewSize = 0;
  s.path.clear();
}

bool deleteBridge() {
  const std::string path = instanceState.path;
  unmapBridge();
  return !path.empty() && std::remove(path.c_str()) == 0;
}

}  // namespace mt4
