// Pages for generated machine code. Every mapping of executable memory goes
// through here; nothing else calls mmap with PROT_EXEC.
#include "platform/executable_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void* allocExecutable(size_t size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Works on whole pages: the range is widened to the pages it touches.
bool protectExecutable(void* p, size_t size, bool writable, bool executable) {
  if (!p || size == 0) return false;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size + page - 1) & ~(page - 1);
  int prot = PROT_READ | (writable ? PROT_WRITE : 0) | (executable ? PROT_EXEC : 0);
  return mprotect(reinterpret_cast<void*>(start), end - start, prot) == 0;
}

void freeExecutable(void* p, size_t size) {
  if (p && size) munmap(p, size);
}

}  // namespace platform
