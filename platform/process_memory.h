// Memory of the process as the operating system counts it.
#pragma once
#include <cstdint>

namespace platform {

// Private (non-shared) bytes the process holds now; 0 when unknown.
uint64_t privateBytes();

}  // namespace platform
