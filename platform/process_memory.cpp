// Memory of the process from /proc/self/statm: the private writable mappings
// (data and stack), the closest count to a process's private bytes; and the
// pages a process gives back early.
#include "platform/process_memory.h"

#include <sys/mman.h>
#include <unistd.h>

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

bool populatePages(void* begin, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  return bytes == 0 || madvise(begin, bytes, MADV_POPULATE_WRITE) == 0;
#else
  (void)begin;
  (void)bytes;
  return false;
#endif
}

}  // namespace platform
