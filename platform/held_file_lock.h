// A lock that one process holds on a file of its own choosing (a flock on the
// file, which is created when missing): the lock belongs to that file, so it
// holds for any path, however long, and for that file only. It goes with the
// object, and with the process however it ends; child processes do not
// inherit it. The holder removes the file when it gives the lock up, so the
// file is there only while the lock is held (or after a holder that died);
// a taker that locked a file meanwhile removed takes the file now at the
// path instead. Never follows a symbolic link.
#pragma once
#include <string>

namespace platform {

class HeldFileLock {
 public:
  HeldFileLock() = default;
  ~HeldFileLock();
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

  enum class Result {
    kHeld,      // this object holds the lock now
    kTaken,     // another open file of it (another process) holds it
    kNoFile,    // the file could not be opened or created (errno tells why)
  };
  // Takes the lock on the file at path without waiting; a lock held before
  // by this object is given up first.
  Result take(const std::string& path);
  // Gives the lock up and removes its file (unless the path names another
  // file by now).
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
