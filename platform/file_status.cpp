// File status through stat (with 64-bit sizes), durable writes through fsync.
#define _FILE_OFFSET_BITS 64
#include "platform/file_status.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool fileStatus(const std::string& path, int64_t* size, int64_t* modified) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<int64_t>(st.st_size);
  if (modified) *modified = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool flushToDisk(FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

}  // namespace platform
