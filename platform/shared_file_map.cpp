// Shared file mappings. The file is opened with O_NOFOLLOW and checked to be
// a regular file owned by the user, so a link or another user's file planted
// under the name is refused instead of being mapped.
#include "platform/shared_file_map.h"

#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr uint64_t kBlock = 1024;

// Appends zero blocks until the file holds (size >> 10) + 1 blocks; false
// when a write fails.
bool fillWithZeroBlocks(int fd, uint64_t from, uint64_t size) {
  static const char zeros[kBlock] = {};
  const uint64_t end = ((size >> 10) + 1) * kBlock;
  if (lseek(fd, static_cast<off_t>(from), SEEK_SET) == static_cast<off_t>(-1)) return false;
  for (uint64_t at = from; at < end;) {
    const size_t n = static_cast<size_t>(end - at < kBlock ? end - at : kBlock);
    const ssize_t w = write(fd, zeros, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    at += static_cast<uint64_t>(w);
  }
  return true;
}

}  // namespace

std::string sharedFilesFolder() { return privateRuntimeFolder(); }

SharedFileResult mapSharedFile(const std::string& path, uint64_t size, SharedFileView* view) {
  *view = SharedFileView();
  struct stat st;
  bool create = false;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return SharedFileResult::kCannotExamine;
    create = true;
  } else if (!S_ISREG(st.st_mode)) {
    return SharedFileResult::kCannotExamine;
  }
  int fd = -1;
  if (create) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) create = false;  // another process was first
  }
  if (!create) fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return SharedFileResult::kCannotOpen;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return SharedFileResult::kCannotOpen;
  }
  uint64_t length = static_cast<uint64_t>(st.st_size);
  if (create || length < size) {
    const bool filled = fillWithZeroBlocks(fd, length, size);
    if (!filled && create) {
      close(fd);
      unlink(path.c_str());
      return SharedFileResult::kCannotFill;
    }
    if (fstat(fd, &st) == 0) length = static_cast<uint64_t>(st.st_size);
  }
  if (length == 0 || length > SIZE_MAX) {
    close(fd);
    return SharedFileResult::kCannotMap;
  }
  void* address = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED,
                       fd, 0);
  close(fd);  // the mapping keeps the file
  if (address == MAP_FAILED) return SharedFileResult::kCannotMap;
  view->address = address;
  view->size = static_cast<size_t>(length);
  return SharedFileResult::kOk;
}

void unmapSharedFile(SharedFileView* view) {
  if (view->address) munmap(view->address, view->size);
  *view = SharedFileView();
}

}  // namespace platform
