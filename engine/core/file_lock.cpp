// The nesting "TAVRO_MSG" file-access lock. Each level remembers whether it took
// the system lock, so that levels opened while kModeNoLock was set release
// nothing.
#include "engine/core/file_lock.h"

#include <vector>

#include "engine/core/flags.h"
#include "engine/run/global_state.h"
#include "platform/named_lock.h"

namespace engine {

namespace {

std::vector<bool> levels;  // per open level: whether it holds the system lock

}  // namespace

platform::NamedLock& fileAccessLock() {
  static platform::NamedLock lock("TAVRO_MSG");
  return lock;
}

void lockFileAccess() {
  const bool take = testFlag(static_cast<int>(kModeNoLock)) == 0;
  if (take) fileAccessLock().acquire(-1);
  levels.push_back(take);
}

void unlockFileAccess() {
  if (levels.empty()) return;
  const bool held = levels.back();
  levels.pop_back();
  if (held) fileAccessLock().release();
}

int fileAccessDepth() { return static_cast<int>(levels.size()); }

}  // namespace engine
