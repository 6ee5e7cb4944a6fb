// The engine allocator and the temporary buffers. Counts what it hands out,
// refuses blocks at the limit and reports through the system error report.
#include "engine/core/memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/process_memory.h"

namespace engine {

namespace {

// Hands out memory blocks under a size limit and counts them. The three alloc functions share
// allocBlock, which checks the limit, reports failures and updates the counters; the temporary
// buffers are slots built on allocMemory and freeMemory, each slot owning its block. totalBytes
// adds up what was handed out and is not lowered by a free, while liveBlocks is. The counters and
// slots are plain shared variables without locking.
constexpr uint64_t kMegabyte = 1048576;
constexpr uint64_t kLargeBlock = 0x200000;  // announced at verbosity bit 4

uint64_t totalBytes = 0;
int liveBlocks = 0;
int failures = 0;
uint64_t runStartBytes = 0;

void* tempBlocks[kTempBufferSlots];
uint64_t tempSizes[kTempBufferSlots];

// (size + 4) rounded down to a multiple of 4, without wrapping.
uint64_t blockSize(uint64_t size) {
  // Adding 4 here would wrap to a tiny size; the value stays huge, for the limit check to refuse.
  if (size > UINT64_MAX - 4) return size & ~uint64_t{3};
  // The result is always larger than size: 0 gives 4, 5 gives 8 and 8 gives 12.
  return (size + 4) & ~uint64_t{3};
}

int megabytes(uint64_t n) {
  const uint64_t mb = n / kMegabyte;
  // Capped because the messages print it as an int.
  return mb > INT_MAX ? INT_MAX : static_cast<int>(mb);
}

void freeSlot(int slot) {
  freeMemory(tempBlocks[slot]);
  // Without clearing both entries, tempBuffer would hand out the freed block again.
  tempBlocks[slot] = nullptr;
  tempSizes[slot] = 0;
}

}  // namespace

namespace {

enum class BlockKind { kPlain, kZeroed, kFenced };

// allocMemory, allocZeroed and allocFenced: a block from malloc, zeroed from
// calloc, or fenced pages.
void* allocBlock(uint64_t size, const char* name, BlockKind kind) {
  // (A fenced block is whole pages anyway, and its fence begins at its size.)
  const uint64_t n = kind == BlockKind::kFenced ? size : blockSize(size);
  // Must precede the casts to size_t, which could cut a large size to a small one on a 32-bit
  // build.
  if (n >= kMemoryLimit) {
    reportSystemError("Error 060: %s memory limit exceeded (%d MB)", name, megabytes(n));
    return nullptr;
  }
  if ((g->OptionFlags & 4) && n > kLargeBlock)
    printMessage(kPrintLog, "\n%s: %i MB allocated", name, megabytes(n));
  void* block = kind == BlockKind::kFenced   ? platform::allocFencedPages(static_cast<size_t>(n))
                : kind == BlockKind::kZeroed ? std::calloc(1, static_cast<size_t>(n))
                                             : std::malloc(static_cast<size_t>(n));
  if (block == nullptr) {
    // Only the first failure is reported until initMemoryTables clears the count; refusals at the
    // limit are reported each time.
    if (failures == 0)
      reportSystemError(
          "Error 060: %s memory fragmented or unavailable - please restart!\n"
          "New: %.3f MB Total: %.1f MB",
          name, static_cast<double>(n) / kMegabyte, static_cast<double>(totalBytes) / kMegabyte);
    ++failures;
    return nullptr;
  }
  totalBytes += n;
  ++liveBlocks;
  return block;
}

}  // namespace

void* allocMemory(uint64_t size, const char* name) { return allocBlock(size, name, BlockKind::kPlain); }

void* allocZeroed(uint64_t size, const char* name) { return allocBlock(size, name, BlockKind::kZeroed); }

void* allocFenced(uint64_t size, const char* name) { return allocBlock(size, name, BlockKind::kFenced); }

void freeFenced(void* block, uint64_t size) {
  if (block == nullptr) return;
  --liveBlocks;
  // The size is not recorded here, so the caller passes the one given to allocFenced. Such blocks
  // are pages, not heap memory, and must not go to freeMemory.
  platform::freeFencedPages(block, static_cast<size_t>(size));
}

void freeMemory(void* block) {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(block);
}

uint8_t* discardMemory(uint8_t* begin, uint8_t* end) {
  const uintptr_t page = platform::pageSize();
  // Rounds inward, because a partly covered page also holds bytes outside the range. With
  // 4096-byte pages, 5000 to 20000 discards 8192 to 16384 and returns 16384.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
  if (end <= begin || last <= first) return begin;
  platform::discardPages(reinterpret_cast<void*>(first), last - first);
  return reinterpret_cast<uint8_t*>(last);
}

void prefaultMemory(void* begin, void* end) {
  const uintptr_t page = platform::pageSize();
  // Rounds outward, so partly covered pages are included: 5000 to 20000 becomes 4096 to 20480.
  const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  if (end > begin) platform::populatePages(reinterpret_cast<void*>(first), last - first);
}

void* reallocMemory(void* block, uint64_t size) {
  const uint64_t n = blockSize(size);
  void* resized = n < kMemoryLimit ? std::realloc(block, static_cast<size_t>(n)) : nullptr;
  if (resized == nullptr) {
    reportSystemError("Error 060 - out of memory: REA");
    // The old block stays valid after a failure and still belongs to the caller.
    return nullptr;
  }
  // realloc of null allocates a new block, so only then do the counters change; resizing leaves
  // them alone.
  if (block == nullptr) {
    totalBytes += n;
    ++liveBlocks;
  }
  return resized;
}

void* tempBuffer(uint64_t size, int slot) {
  if (slot < 0 || slot >= kTempBufferSlots) return nullptr;
  if (size == 0) {
    freeSlot(slot);
    return nullptr;
  }
  // A block that is large enough is returned as it is, with its old contents.
  if (tempBlocks[slot] && tempSizes[slot] >= size) return tempBlocks[slot];
  // Growing frees first and copies nothing, so earlier pointers into the slot become invalid.
  freeSlot(slot);
  // A request for 100 records 104, so a later one for up to 104 reuses the block.
  const uint64_t stored = size > UINT64_MAX - 4 ? UINT64_MAX : size + 4;
  tempBlocks[slot] = allocMemory(stored, "TMP");
  if (tempBlocks[slot]) tempSizes[slot] = stored;
  return tempBlocks[slot];
}

void freeTempBuffers() {
  for (int slot = 0; slot < kTempBufferSlots; ++slot) freeSlot(slot);
}

void initMemoryTables() {
  totalBytes = 0;
  liveBlocks = 0;
  failures = 0;
  // Forgets the slots without freeing them, so blocks still held there would be lost.
  std::memset(tempBlocks, 0, sizeof tempBlocks);
  std::memset(tempSizes, 0, sizeof tempSizes);
}

int memory(int mode) {
  if (mode == 1) return totalBytes > INT_MAX ? INT_MAX : static_cast<int>(totalBytes);
  if (mode == 2) return liveBlocks;
  // Signed, so that a process that shrank since recordRunMemory gives a negative number.
  const int64_t diff = static_cast<int64_t>(platform::privateBytes()) -
                       static_cast<int64_t>(runStartBytes);
  if (diff > INT_MAX) return INT_MAX;
  if (diff < INT_MIN) return INT_MIN;
  return static_cast<int>(diff);
}

void recordRunMemory() { runStartBytes = platform::privateBytes(); }

}  // namespace engine
