// A flock on a file of the caller's choosing, without waiting.
#include "platform/held_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

HeldFileLock::~HeldFileLock() { release(); }

HeldFileLock::Result HeldFileLock::take(const std::string& path) {
  release();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::kNoFile;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Result::kTaken : Result::kNoFile;
  }
  fd_ = fd;
  return Result::kHeld;
}

void HeldFileLock::release() {
  if (fd_ < 0) return;
  close(fd_);  // closing the only open file of it ends the lock
  fd_ = -1;
}

}  // namespace platform
