// Memory of the process from /proc/self/statm: the private writable mappings
// (data and stack), the closest count to a process's private bytes; the
// pages a process gives back early or asks for at once; fenced blocks.
#include "platform/process_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace platform {

uint64_t privateBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  const int read = std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text,
                               &lib, &data);
  std::fclose(f);
  if (read != 6) return 0;
  return static_cast<uint64_t>(data) * pageSize();
}

size_t pageSize() {
  static const size_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return static_cast<size_t>(page > 0 ? page : 4096);
  }();
  return size;
}

bool discardPages(void* begin, size_t bytes) {
  return bytes == 0 || madvise(begin, bytes, MADV_DONTNEED) == 0;
}

// The pages are asked for by locking them a stretch at a time and unlocking
// each stretch at once: locking makes every page present and writable, and
// unlike the advice for it, it is carried out where i386 code runs under a
// user-mode emulator (which takes advice as a hint and drops it). The
// stretches stay within half the process's limit of locked memory; where the
// limit leaves no room or locking is refused, the advice is given instead.
bool populatePages(void* begin, size_t bytes) {
  if (bytes == 0) return true;
  const size_t page = pageSize();
  static const size_t stretch = [page] {
    rlimit limit{};
    size_t most = 16u << 20;
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      most = std::min<size_t>(most, static_cast<size_t>(limit.rlim_cur / 2) / page * page);
    return most;
  }();
  auto* p = static_cast<uint8_t*>(begin);
  size_t done = 0;
  if (stretch >= page)
    for (; done < bytes; done += stretch) {
      const size_t n = std::min(stretch, bytes - done);
      const bool locked = mlock(p + done, n) == 0;
      munlock(p + done, n);  // a refused lock may have taken part of the stretch
      if (!locked) break;
    }
  if (done >= bytes) return true;
#ifdef MADV_POPULATE_WRITE
  return madvise(p + done, bytes - done, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

namespace {
size_t fencedSpan(size_t bytes) {
  const size_t page = pageSize();
  return (bytes + page - 1) / page * page + 2 * page;
}
}  // namespace

void* allocFencedPages(size_t bytes) {
  const size_t page = pageSize();
  if (bytes == 0 || bytes > SIZE_MAX - 3 * page) return nullptr;
  const size_t span = fencedSpan(bytes);
  void* whole = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (whole == MAP_FAILED) return nullptr;
  auto* block = static_cast<uint8_t*>(whole) + page;
  if (mprotect(block, span - 2 * page, PROT_READ | PROT_WRITE) != 0) {
    munmap(whole, span);
    return nullptr;
  }
  return block;
}

void freeFencedPages(void* block, size_t bytes) {
  if (!block) return;
  munmap(static_cast<uint8_t*>(block) - pageSize(), fencedSpan(bytes));
}

}  // namespace platform
