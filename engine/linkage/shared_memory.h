// Shared memory for scripts: one file-backed block, "TavroCore.sys" in the
// user's shared-files folder, that the scripts of all Tavro instances of the
// user see alike (`mapInit`, `mapPtr`). Layout of the file: u32 size of the
// user area as last given to `mapInit`, then the user area. There is no lock:
// scripts coordinate with `lock`/`unlock`. Beside it, the shutdown of the R
// bridge library. GUI thread only.
#pragma once
#include <cstdint>
#include <string>

namespace engine {

// Script function: (re)opens the block with a user area of size bytes and
// stores size in its first word. Returns size, or the smaller user area of an
// existing file that could not be grown; 0 on failure or for a negative size.
int mapInit(int size);

// Script function: the address of byte `offset` of the user area; 0 when no
// block is open or the byte lies outside the mapped file.
void* mapPtr(int offset);

// Unmaps the block (session clean-up); nothing when none is open.
void unmapSharedMemory();

// Opens or creates the file at path with at least size bytes and maps it:
// 0 on success, -1 the path exists but can't be examined, -4 the file can't
// be opened or created, -5 the zero fill of a new file failed, -6 the mapping
// failed. A block mapped before is unmapped first.
int openSharedMap(const std::string& path, uint64_t size);

// The file of the block: the shared-files folder + "/TavroCore.sys"; "" when
// the folder is not usable.
std::string sharedMemoryPath();

// Closes the R session: with a session handle in GlobalState, loads "mt4R.dll"
// from the program folder unless the R library is loaded, calls its
// `RDeinit` with the handle when it has one and frees the library. Both
// handles are cleared in any case; a missing library or function is passed
// over silently.
void closeRBridge();

}  // namespace engine
