// System-wide named locks. A lock is a flock on "<lockFolder>/<name>.lock";
// inside the process one recursive mutex per name lets the owning thread nest
// and makes other threads wait. All NamedLock objects of one name share that
// state, because two open files of the same name would block each other.
// Never follows a symlink and never uses a folder another user could write.
#include "platform/named_lock.h"

#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;


// Lock names become file names: anything but letters, digits, '_', '-' and '.'
// is replaced, so a name can never leave the lock folder.
std::string lockFileName(const std::string& name) {
  std::string file;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    file += plain ? c : '_';
  }
  if (file.empty() || file[0] == '.') file.insert(0, "_");
  return file + ".lock";
}

// The process's state of one lock name.
struct Shared {
  std::string name;
  std::recursive_timed_mutex mutex;
  std::atomic<int> depth{0};  // changed only by the thread that owns mutex
  std::thread::id owner;
  int fd = -1;
  pid_t fdOwner = 0;          // the process that opened fd (a forked child reopens)
};

std::mutex registryMutex;
std::map<std::string, std::shared_ptr<Shared>>& registry() {
  static auto* names = new std::map<std::string, std::shared_ptr<Shared>>();
  return *names;
}

std::shared_ptr<Shared> sharedFor(const std::string& name) {
  std::lock_guard<std::mutex> guard(registryMutex);
  auto& slot = registry()[name];
  if (!slot) {
    slot = std::make_shared<Shared>();
    slot->name = name;
  }
  return slot;
}

// Opens the lock file when needed; -1 when there is no usable lock folder.
int lockFile(Shared& s) {
  if (s.fd >= 0 && s.fdOwner == getpid()) return s.fd;
  if (s.fd >= 0) close(s.fd);  // inherited from the parent: not our lock
  s.fd = -1;
  const char* folder = lockFolder();
  if (!*folder) return -1;
  std::string path = std::string(folder) + "/" + lockFileName(s.name);
  s.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  s.fdOwner = getpid();
  return s.fd;
}

// Takes the file lock, polling until the deadline (none: forever).
bool lockFileUntil(int fd, bool forever, Clock::time_point deadline) {
  if (forever) {
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

struct NamedLock::State {
  std::shared_ptr<Shared> shared;
  int held = 0;  // levels this object took and has not given back
};

const char* lockFolder() {
  static const std::string folder = privateRuntimeFolder();  // the user's private folder
  return folder.c_str();
}

NamedLock::NamedLock(const char* name) : state_(new State{sharedFor(name ? name : "")}) {}

NamedLock::~NamedLock() {
  while (state_->held > 0) {
    const int before = state_->held;
    release();
    if (state_->held == before) break;  // held by another thread: not this one's to give back
  }
  delete state_;
}

// Without a usable lock folder the file lock is left out and the lock only
// serialises the threads of this process.
bool NamedLock::acquire(int timeoutMs) {
  Shared& s = *state_->shared;
  const bool forever = timeoutMs < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  if (forever) {
    s.mutex.lock();
  } else if (!s.mutex.try_lock_until(deadline)) {
    return false;
  }
  if (s.depth.load() == 0) {
    int fd = lockFile(s);
    if (fd >= 0 && !lockFileUntil(fd, forever, deadline)) {
      s.mutex.unlock();
      return false;
    }
    s.owner = std::this_thread::get_id();
  }
  s.depth.fetch_add(1);
  ++state_->held;
  return true;
}

// A release by a thread that does not hold the lock is ignored.
void NamedLock::release() {
  Shared& s = *state_->shared;
  if (!s.mutex.try_lock()) return;  // held by another thread
  // try_lock succeeded: we hold it once more than before, or not at all before.
  if (s.depth.load() == 0 || s.owner != std::this_thread::get_id()) {
    s.mutex.unlock();
    return;
  }
  if (state_->held > 0) --state_->held;
  if (s.depth.fetch_sub(1) == 1) {
    if (s.fd >= 0 && s.fdOwner == getpid()) flock(s.fd, LOCK_UN);
    s.owner = std::thread::id();
  }
  s.mutex.unlock();
  s.mutex.unlock();
}

int NamedLock::depth() const { return state_->shared->depth.load(); }

const char* NamedLock::name() const { return state_->shared->name.c_str(); }

}  // namespace platform
