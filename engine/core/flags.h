// The flag functions: the script functions `is`, `mode`, `set` and `reset` over
// RunState and ModeFlags, and testFlag, the effective mode flags that engine
// code tests. GUI thread only.
#pragma once

#include <cstdint>

#include "engine/state/global_state.h"

namespace engine {

int is(int flags);      // RunState AND flags
int mode(int flags);    // ModeFlags AND flags
void set(int flags);    // ModeFlags OR flags
void reset(int flags);  // ModeFlags AND NOT flags

// The effective mode flags AND mask. Outside Trade: ModeFlags, without
// kModeBuildExe while kRunNoCompileMark is set. While trading live: ModeFlags
// without kModeNotLive, plus kModeLogs, plus kModeTicks outside the lookback.
// Inline: the message printer asks it several times a bar.
inline int testFlag(int mask) {
  uint32_t flags = g->ModeFlags;
  if (isTradeRun()) {
    flags = (flags & ~kModeNotLive) | kModeLogs;
    if (!isLookBack()) flags |= kModeTicks;
  } else if (g->RunState & kRunNoCompileMark) {
    flags &= ~kModeBuildExe;
  }
  return static_cast<int>(flags & static_cast<uint32_t>(mask));
}

}  // namespace engine
