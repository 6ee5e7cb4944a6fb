// A flock on a file of the caller's choosing, without waiting; the file goes
// with the lock.
#include "platform/held_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Whether path names the open file fd (the same file, not a new one of the name).
bool pathNamesFile(const std::string& path, int fd) {
  struct stat atPath, open;
  return lstat(path.c_str(), &atPath) == 0 && fstat(fd, &open) == 0 && atPath.st_dev == open.st_dev &&
         atPath.st_ino == open.st_ino;
}

}  // namespace

HeldFileLock::~HeldFileLock() { release(); }

HeldFileLock::Result HeldFileLock::take(const std::string& path) {
  release();
  // A holder removes the file as it lets go: a lock got on the removed file
  // is no claim on the path, and the file now there is tried instead.
  for (;;) {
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
    if (pathNamesFile(path, fd)) {
      fd_ = fd;
      path_ = path;
      return Result::kHeld;
    }
    close(fd);
  }
}

void HeldFileLock::release() {
  if (fd_ < 0) return;
  // Removed while still locked, so that no other taker holds it meanwhile.
  if (pathNamesFile(path_, fd_)) unlink(path_.c_str());
  close(fd_);  // closing the only open file of it ends the lock
  fd_ = -1;
  path_.clear();
}

}  // namespace platform
