// Flag functions over the global state record.
#include "engine/core/flags.h"

#include "engine/state/global_state.h"

namespace engine {

int is(int flags) { return static_cast<int>(g->RunState & static_cast<uint32_t>(flags)); }

int mode(int flags) { return static_cast<int>(g->ModeFlags & static_cast<uint32_t>(flags)); }

void set(int flags) { g->ModeFlags |= static_cast<uint32_t>(flags); }

void reset(int flags) { g->ModeFlags &= ~static_cast<uint32_t>(flags); }

}  // namespace engine
