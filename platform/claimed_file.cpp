// Files built once by one of several processes: the claim (a flock on
// "<path>.claim", whose one byte says the builder finished), the draft that
// is renamed into place, and the reading and mapping of finished files.
#include "platform/claimed_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/process_memory.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLookMs = 5;  // between two looks at a claim held by another process

// A regular file of this user, open for fd.
bool ownRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

FileClaim::FileClaim(std::string path) : path_(std::move(path)) {}

FileClaim::~FileClaim() { finish(); }

ClaimRole FileClaim::claim(int waitMs, const std::function<bool()>& keepWaiting) {
  // An object that already holds the claim gets kNone here and keeps its lock, so the builder's
  // hold is not disturbed.
  if (fd_ >= 0) return ClaimRole::kNone;
  const std::string name = path_ + ".claim";
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ClaimRole::kNone;
  if (!ownRegularFile(fd)) {
    ::close(fd);
    return ClaimRole::kNone;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // The lock is tried without blocking, because a blocking flock could neither notice the
    // deadline nor ask keepWaiting. With waitMs 0 there is still one try.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    // errno is looked at first, before the other calls can change it. With waitMs 12 and a claim
    // that stays held, the looks come at about 0, 5, 10 and 15 ms, and the last one gives up.
    if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline ||
        (keepWaiting && !keepWaiting())) {
      ::close(fd);
      return ClaimRole::kNone;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
  }
  struct stat st;
  // The size means something only under the lock. A builder that died before finish() left the
  // file empty, so the next holder builds. A size that cannot be read counts as finished, which
  // keeps this process from building a second time.
  const bool finished = fstat(fd, &st) != 0 || st.st_size > 0;
  if (finished) {
    ::close(fd);  // the lock goes with the descriptor
    return ClaimRole::kRead;
  }
  fd_ = fd;
  return ClaimRole::kBuild;
}

void FileClaim::finish() {
  if (fd_ < 0) return;
  static const char kDone = 1;
  // The byte must be in the file before the close releases the lock; otherwise a waiter could take
  // the lock, find the file empty and build again.
  while (::pwrite(fd_, &kDone, 1, 0) < 0 && errno == EINTR) {
  }
  ::close(fd_);
  fd_ = -1;
}

FileDraft::FileDraft(std::string path) : path_(std::move(path)) {
  temp_ = path_ + ".part" + std::to_string(getpid());
  ::unlink(temp_.c_str());  // one that a killed process of the same id left
  // When this open fails, fd_ stays -1 and commit returns false.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

FileDraft::~FileDraft() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_.c_str());
}

bool FileDraft::writeAt(uint64_t offset, const void* data, size_t bytes) {
  const char* from = static_cast<const char*>(data);
  while (fd_ >= 0 && !failed_ && bytes > 0) {
    const ssize_t n = ::pwrite(fd_, from, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    from += n;
    bytes -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  // Bytes are left over when the draft is not open, was already spoiled or a write failed. The
  // flag stays set, so later writes are refused too.
  if (bytes > 0) failed_ = true;
  return !failed_;
}

bool FileDraft::commit() {
  if (fd_ < 0 || failed_) return false;
  // Closed before the rename, since close can still report a write error. fd_ is cleared whatever
  // the result, so the destructor does not close it again.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (closed && ::rename(temp_.c_str(), path_.c_str()) == 0) return true;
  ::unlink(temp_.c_str());
  return false;
}

int openOwnFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // The check is made on the open descriptor, not on the path, so the file checked is the file
  // that is read.
  if (fd >= 0 && !ownRegularFile(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void closeFile(int fd) {
  if (fd >= 0) ::close(fd);
}

int64_t fileBytes(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool readFileAt(int fd, uint64_t offset, void* dest, size_t bytes) {
  char* to = static_cast<char*>(dest);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, to, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    bytes -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool fillFromFile(int fd, uint64_t offset, void* dest, size_t bytes, bool mapPages) {
  const int64_t size = fileBytes(fd);
  // Written as a subtraction because offset + bytes could wrap. With size 100, offset 60 and bytes
  // 50, 50 exceeds the 40 left and the call is refused.
  if (size < 0 || offset > static_cast<uint64_t>(size) || bytes > static_cast<uint64_t>(size) - offset)
    return false;
  const uintptr_t page = pageSize();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(dest);
  // For 4096-byte pages, begin 0x1234 and bytes 0x3000 give first 0x2000 and last 0x4000: two
  // pages are mapped, 0xDCC bytes before them and 0x234 after them are read.
  const uintptr_t first = (begin + page - 1) & ~(page - 1);          // the first whole page
  const uintptr_t last = (begin + bytes) & ~(page - 1);              // the end of the last one
  // mmap takes only file offsets that are multiples of the page size, and firstOffset is one only
  // if this holds.
  const bool sameLayout = (begin - offset) % page == 0;
  if (!mapPages || !sameLayout || last <= first) return readFileAt(fd, offset, dest, bytes);
  const uint64_t firstOffset = offset + (first - begin);
  void* mapped = mmap(reinterpret_cast<void*>(first), last - first, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(firstOffset));
  if (mapped == MAP_FAILED) {
    // A failed fixed mapping may have taken the pages away: fresh ones instead.
    if (mmap(reinterpret_cast<void*>(first), last - first, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
      return false;
    return readFileAt(fd, offset, dest, bytes);
  }
  // An end that lies on a page boundary has zero bytes to read, which succeeds at once.
  return readFileAt(fd, offset, dest, first - begin) &&
         readFileAt(fd, offset + (last - begin), reinterpret_cast<void*>(last), begin + bytes - last);
}

FileStamp fileStamp(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.size = static_cast<int64_t>(st.st_size);
  // Widened before multiplying, so that the product is formed in 64 bits: 2 s and 5 ns give
  // 2000000005.
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  return stamp;
}

int removeFilesStartingWith(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // An empty prefix would match every name, so it removes nothing.
    if (prefix.empty() || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    const std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace platform
