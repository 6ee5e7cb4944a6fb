// File status through stat (with 64-bit sizes), regular-file opens through
// open(O_NONBLOCK) and fstat, durable writes through fsync.
#define _FILE_OFFSET_BITS 64
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

// Follows symbolic links, so the version is that of the file a link names. On failure *version
// keeps what it held before.
bool fileVersion(const std::string& path, FileVersion* version) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  version->inode = static_cast<uint64_t>(st.st_ino);
  version->size = static_cast<int64_t>(st.st_size);
  // The cast comes before the multiplication so that it runs in 64 bits: 2 s and 5 ns give
  // 2000000005.
  version->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// Either output pointer may be null when the caller wants only the other value.
bool fileStatus(const std::string& path, int64_t* size, int64_t* modified) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<int64_t>(st.st_size);
  if (modified) *modified = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One of the two read bits is enough: mode 0640 gives true, 0600 false. A missing path or a folder
// also gives false.
bool readableByOthers(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

namespace {

// open() flags of an fopen mode ('b' and 't' ignored); false for a mode that
// fopen would refuse. Truncation is left to the caller (after the check).
bool openFlags(const char* mode, int* flags, bool* truncate) {
  bool plus = std::strchr(mode, '+') != nullptr;
  *truncate = false;
  switch (mode[0]) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w':
      *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      *truncate = true;
      break;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
  }
  // With O_CREAT from 'w' or 'a', O_EXCL makes the open fail with EEXIST when the path is already
  // there.
  if (std::strchr(mode, 'x')) *flags |= O_EXCL;
  *flags |= O_CLOEXEC;
  return true;
}

}  // namespace

FILE* openRegularFile(const std::string& path, const char* mode, int64_t maxSize) {
  int flags = 0;
  bool truncate = false;
  if (!mode || !openFlags(mode, &flags, &truncate)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd;
  do {
    // O_NONBLOCK keeps the open of a named pipe from waiting for its other end; it is cleared
    // again below once the file is known to be regular.
    fd = open(path.c_str(), flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  int error = 0;
  // The first check that matches decides errno. Truncation comes last, so a refused file keeps its
  // content; maxSize is thus held against the old size even in mode "w".
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = ESPIPE;
  else if (st.st_size > maxSize)
    error = EFBIG;
  else if (st.st_size > LONG_MAX)
    error = EOVERFLOW;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  else if (truncate && ftruncate(fd, 0) != 0)
    error = errno;
  FILE* file = error ? nullptr : fdopen(fd, mode);
  if (!file) {
    // The error is saved first because close may overwrite errno.
    if (!error) error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

// *content is left alone when the open fails, but a failure while reading leaves the part read so
// far in it.
bool readRegularFile(const std::string& path, std::string* content, int64_t maxSize) {
  FILE* f = openRegularFile(path, "rb", maxSize);
  if (!f) return false;
  content->clear();
  struct stat st;
  if (fstat(fileno(f), &st) == 0) content->reserve(static_cast<size_t>(st.st_size));
  char chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    content->append(chunk, n);
    // The size was checked at the open only, so a file growing meanwhile is cut off here, at most
    // one chunk past the limit.
    if (static_cast<int64_t>(content->size()) > maxSize) break;  // grown since
  }
  const bool tooLong = static_cast<int64_t>(content->size()) > maxSize;
  const bool ok = !std::ferror(f) && !tooLong;
  std::fclose(f);
  // Set after fclose, which may change errno itself.
  if (tooLong) errno = EFBIG;
  return ok;
}

bool flushToDisk(FILE* file) {
  // fsync sees only what the system already has, so the stream's own buffer must go out first.
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

bool truncateFile(FILE* file, int64_t length) {
  std::fflush(file);
  // Drops the error mark that a failed write left, so a later ferror tells of later writes only.
  std::clearerr(file);
  return ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}

std::string openFailureText(const std::string& path, int error) {
  struct stat st;
  // Only ESPIPE needs a second look at the path; if the file has gone since, the system's text is
  // used.
  if (error != ESPIPE || stat(path.c_str(), &st) != 0) return errorText(error);
  if (S_ISFIFO(st.st_mode)) return "a named pipe, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
  return "not a regular file";
}

std::string errorText(int error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

void dropByteOrderMark(std::string& text) {
  // compare clamps to the text's length, so an empty or two-byte text simply differs and stays
  // whole.
  if (text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
}

void skipByteOrderMark(FILE* file) {
  if (!file) return;
  char start[3];
  const size_t n = std::fread(start, 1, sizeof start, file);
  if (n == sizeof start && std::memcmp(start, kByteOrderMark, sizeof start) == 0) return;
  // Also clears the end-of-file mark that a file under three bytes sets. Since it goes to the very
  // start, call this before reading anything else.
  std::rewind(file);
}

}  // namespace platform
