// The nesting "TAVRO_MSG" file-access lock. Each level remembers whether it took
// the system lock, so that levels opened while kModeNoLock was set release
// nothing.
#include "engine/core/file_lock.h"

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/flags.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "platform/named_lock.h"

namespace engine {

namespace {

constexpr int kScriptLockStepMs = 10;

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

int scriptLock() {
  const bool take = testFlag(static_cast<int>(kModeNoLock)) == 0;
  if (take) {
    while (!fileAccessLock().acquire(0)) {
      if (runStopped()) return 0;
      pumpRunMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(kScriptLockStepMs));
    }
  }
  levels.push_back(take);
  return 1;
}

int scriptUnlock() {
  if (levels.empty()) return 0;
  unlockFileAccess();
  return 1;
}

}  // namespace engine
