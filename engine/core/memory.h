// The engine's memory allocator: blocks for run data (series, bars, curves,
// text buffers) with a size limit, counters and short labels for its messages,
// and 24 reusable temporary buffers. Sizes are taken in 64 bits so that a
// wrapped or negative request is refused instead of becoming a tiny block;
// callers compute their products in 64 bits too. GUI thread only.
#pragma once
#include <cstdint>

namespace engine {

// Blocks of this many bytes or more (after rounding) are refused.
constexpr uint64_t kMemoryLimit = 0x7D000000;  // 2,097,152,000
constexpr int kTempBufferSlots = 24;

// Allocates (size + 4) rounded down to a multiple of 4 bytes. A block at or above
// kMemoryLimit is refused with "Error 060: <name> memory limit exceeded (<n> MB)";
// a failed allocation reports "Error 060: ... memory fragmented or unavailable"
// the first time in the process (after initMemoryTables). Returns null on
// refusal or failure. name is a short label ("SER", "BAR", "EQ", "TMP").
void* allocMemory(uint64_t size, const char* name);
// allocMemory, zero-filled. Pages that the system hands out fresh are not
// written, so a large block takes memory only for the part that is used.
void* allocZeroed(uint64_t size, const char* name);
// Null is ignored.
void freeMemory(void* block);
// allocZeroed for memory that scripts write through pointers (series): whole
// pages between two inaccessible ones, so that a script's write far outside
// faults in the script's own code, where the crash guard reports it, instead
// of damaging the allocator's records and ending the program later. The same
// limit, messages and counts as allocZeroed; the fence begins at size rounded
// up to whole pages.
void* allocFenced(uint64_t size, const char* name);
// Frees a block of allocFenced; size as it was asked for. Null is ignored.
void freeFenced(void* block, uint64_t size);
// Gives the whole pages within [begin, end) of an allocated block back to the
// system, for a front part of a large block that is read no more before the
// block is freed: the process stops holding memory for them, and they read as
// zero if touched again. Returns the start of the page that holds end, where
// the next call for the same block may begin (begin when nothing was given back).
uint8_t* discardMemory(uint8_t* begin, uint8_t* end);
// Makes the pages that hold [begin, end) of an allocated block present at
// once, for a large block about to be written front to back: one request
// instead of a fault per page. The content stays; nothing happens where the
// system can't do it.
void prefaultMemory(void* begin, void* end);
// Resizes to (size + 4) rounded down to a multiple of 4. On failure, or at the
// limit, reports "Error 060 - out of memory: REA" and returns null; the old
// block then stays valid. A null block is allocated anew and counted.
void* reallocMemory(void* block, uint64_t size);

// The temporary buffer of a slot (0..23), at least size bytes: the slot's
// buffer when it is big enough, else a new one (the old one is freed).
// Size 0 frees the slot's buffer and returns null; a bad slot returns null.
void* tempBuffer(uint64_t size, int slot);
void freeTempBuffers();

// Zeroes the counters, the failure count and the temporary slots (start-up).
void initMemoryTables();

// Script function `memory`: 1 total bytes allocated, 2 live blocks, other: the
// process's private bytes now minus those recorded at the run start.
int memory(int mode);
// Records the private bytes in use; the run loop calls it at every run start.
void recordRunMemory();

}  // namespace engine
