// System-wide named locks ("TAVRO_MSG", "TAVRO_BROKER"): a flock on a lock file in
// a per-user folder (mode 0700), so that every Tavro process on the machine
// serialises on the same name. Within a process a lock nests: the owning thread
// may take it again, and it is released when the count falls back to 0.
#pragma once

namespace platform {

class NamedLock {
 public:
  explicit NamedLock(const char* name);
  // Gives back the levels that this object took and did not release.
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Waits at most timeoutMs (negative: forever); returns false on time-out.
  bool acquire(int timeoutMs = -1);
  // Releases one level; the file lock goes when the count reaches 0.
  void release();
  // Nesting depth held by the calling process (0 when not held).
  int depth() const;
  const char* name() const;

 private:
  struct State;
  State* state_;
};

// Folder of the lock files: $XDG_RUNTIME_DIR/tavro, else /tmp/tavro-<uid>.
const char* lockFolder();

}  // namespace platform
