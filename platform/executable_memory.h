// Memory that holds generated machine code: allocated writable, then made
// executable (or both, for images that are patched while they run).
#pragma once
#include <cstddef>

namespace platform {

// Page-aligned, zero-filled, readable, writable and executable block; null on failure.
void* allocExecutable(size_t size);
// Changes the rights of [p, p+size): writable and/or executable; false on failure.
bool protectExecutable(void* p, size_t size, bool writable, bool executable);
void freeExecutable(void* p, size_t size);

}  // namespace platform
