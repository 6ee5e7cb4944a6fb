// The script shared memory block and the R bridge shutdown. The block is
// mapped through the platform layer; at most one is open per process.
#include "engine/linkage/shared_memory.h"

#include <cstring>

#include "engine/state/global_state.h"
#include "platform/dynamic_library.h"
#include "platform/folders.h"
#include "platform/shared_file_map.h"

namespace engine {

namespace {

// Bytes taken by the u32 size in front of the user area.
constexpr uint64_t kHeader = 4;

platform::SharedFileView block;

}  // namespace

std::string sharedMemoryPath() {
  const std::string folder = platform::sharedFilesFolder();
  return folder.empty() ? std::string() : folder + "/TavroCore.sys";
}

// There is a single view to hold a mapping, so the previous one is released before it is
// overwritten. Pointers handed out by mapPtr end with it.
int openSharedMap(const std::string& path, uint64_t size) {
  unmapSharedMemory();
  switch (platform::mapSharedFile(path, size, &block)) {
    case platform::SharedFileResult::kOk: return 0;
    case platform::SharedFileResult::kCannotExamine: return -1;
    case platform::SharedFileResult::kCannotOpen: return -4;
    case platform::SharedFileResult::kCannotFill: return -5;
    case platform::SharedFileResult::kCannotMap: return -6;
  }
  return -6;
}

int mapInit(int size) {
  unmapSharedMemory();
  // Tested before the casts below, which would turn a negative size into a huge unsigned one.
  if (size < 0) return 0;
  const std::string path = sharedMemoryPath();
  if (path.empty() || openSharedMap(path, kHeader + static_cast<uint64_t>(size)) != 0) return 0;
  if (block.size <= kHeader) {
    unmapSharedMemory();
    return 0;
  }
  // The mapped size decides, not the requested one. With size 100, 104 bytes are asked for; if the
  // view has only 54, room is 50, and 50 is both stored and returned.
  const uint64_t room = block.size - kHeader;
  const uint32_t area = room < static_cast<uint64_t>(size) ? static_cast<uint32_t>(room)
                                                           : static_cast<uint32_t>(size);
  std::memcpy(block.address, &area, sizeof area);
  return static_cast<int>(area);
}

void* mapPtr(int offset) {
  if (!block.address || offset < 0) return nullptr;
  // With 104 mapped bytes, offset 99 is the last one accepted (4 + 99 = 103). Only the first byte
  // is checked; the caller must keep its access length inside the area.
  if (kHeader + static_cast<uint64_t>(offset) >= block.size) return nullptr;
  return static_cast<char*>(block.address) + kHeader + offset;
}

void unmapSharedMemory() { platform::unmapSharedFile(&block); }

void closeRBridge() {
  if (g->RSession == 0) return;
  void* library = g->RLibrary;
  if (!library) library = platform::openLibrary(platform::programFolder() + "/mt4R.dll");
  if (library) {
    // The bridge is a shared library of this system: C calling convention.
    using Deinit = void (*)(int32_t session);
    // RDeinit has to run before closeLibrary, since its address lies inside the library.
    if (auto deinit = reinterpret_cast<Deinit>(platform::librarySymbol(library, "RDeinit")))
      deinit(g->RSession);
    platform::closeLibrary(library);
  }
  // Cleared even when the library could not be opened, so a second call returns at the first test.
  g->RSession = 0;
  g->RLibrary = nullptr;
}

}  // namespace engine
