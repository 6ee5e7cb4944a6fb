// Makes file writes of this process fail beyond a size, as a full disk would,
// for as long as the object lives: the system's file size limit is lowered
// and its signal ignored, so that a write past the limit fails with EFBIG
// instead of ending the process. Works for every user, root included, where
// a read-only folder would not stop a write.
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace tavro_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t signal_ = SIG_DFL;
};

}  // namespace tavro_test
