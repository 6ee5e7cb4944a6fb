// The signal slots of open trades and their release.
#include "analysis/learning/signal_buffers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/learning/perceptron.h"
#include "engine/core/memory.h"

namespace analysis {
namespace {

// Hands out fixed-size slots from large blocks and takes them back by address. allocSignalBuffer
// tries the blocks with wide enough slots and adds a block when none has room; releaseSignalBuffer
// finds the owner by address range.
struct SignalBlock {
  double* base;
  int slotSize;            // doubles per slot
  int cursor;              // the next slot to try, counting down
  std::vector<char> used;  // per slot
};

std::vector<SignalBlock> blocks;

double* takeSlot(SignalBlock& b) {
  for (int tries = 0; tries < kSignalSlots; ++tries) {
    const int slot = b.cursor;
    // The cursor moves on even past used slots, so a slot just released is normally reused only
    // after a round through the block.
    b.cursor = slot == 0 ? kSignalSlots - 1 : slot - 1;
    if (b.used[slot]) continue;
    b.used[slot] = 1;
    return b.base + int64_t(slot) * b.slotSize;
  }
  return nullptr;
}

}  // namespace

double* allocSignalBuffer(int n) {
  if (n < 1) return nullptr;
  for (SignalBlock& b : blocks)
    if (b.slotSize >= n)
      if (double* slot = takeSlot(b)) return slot;
  // Never narrower than the first block, so a small request still creates slots that suit the
  // first size.
  const int slotSize = blocks.empty() ? n : std::max(n, blocks.front().slotSize);
  const uint64_t bytes = uint64_t(slotSize) * kSignalSlots * sizeof(double);
  void* base = engine::allocMemory(bytes, "SIG");
  if (!base) return nullptr;
  // Growing the vector moves only these records; slots already handed out keep their addresses.
  blocks.push_back({static_cast<double*>(base), slotSize, kSignalSlots - 1,
                    std::vector<char>(kSignalSlots, 0)});
  return takeSlot(blocks.back());
}

void releaseSignalBuffer(const double* block) {
  if (!block) return;
  for (SignalBlock& b : blocks) {
    const double* end = b.base + int64_t(b.slotSize) * kSignalSlots;
    if (block < b.base || block >= end) continue;
    const int64_t offset = block - b.base;
    // A pointer into the middle of a slot is ignored.
    if (offset % b.slotSize == 0) b.used[offset / b.slotSize] = 0;
    return;
  }
}

void freeSignalBuffers() {
  for (SignalBlock& b : blocks) engine::freeMemory(b.base);
  blocks.clear();
  freePerceptronArrays();
}

int signalSlotsInUse() {
  int n = 0;
  for (const SignalBlock& b : blocks)
    for (char u : b.used) n += u;
  return n;
}

}  // namespace analysis
