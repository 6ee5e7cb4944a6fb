// Temporary file, fsync, rename; sets of files renamed in place together;
// the fault points of the kill tests.
#define _FILE_OFFSET_BITS 64
#include "platform/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

// The file that a replacement of path writes: the target of a symbolic link
// (resolved relative to the link's folder), else path itself.
std::string replacedFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return path;  // a dangling link is replaced
  return resolved;
}

std::string tempNameFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".~" + std::to_string(getpid());
}

// Removes the temporary files of this file that processes killed before
// their rename left behind ("<folder>/.<name>.~<pid>" of a process that no
// longer runs). A process that still runs may be writing its own.
void removeLeftTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name + prefix.size(), &end, 10);
    if (pid <= 0 || *end || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), name, 0);
  }
  closedir(dir);
}

// Syncs the folder so that the rename itself survives a power cut; a folder
// that can't be opened or synced is left as it is.
void syncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path)
    : target_(replacedFile(path)), temp_(tempNameFor(target_)) {
  unlink(temp_.c_str());  // left by a killed process of the same number
  removeLeftTemporaries(target_);
  int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  // Keep the permissions of the file that is replaced.
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error_ = errno;
    close(fd);
    unlink(temp_.c_str());
  }
}

FileReplacement::~FileReplacement() {
  if (!stream_) return;  // committed, failed (and removed) or never created
  std::fclose(stream_);
  unlink(temp_.c_str());
}

void FileReplacement::fail(int error) {
  if (!error_) error_ = error ? error : EIO;
}

bool FileReplacement::write(const void* data, size_t length) {
  if (!stream_) return false;
  if (length && std::fwrite(data, 1, length, stream_) != length) {
    fail(errno);
    return false;
  }
  return true;
}

bool FileReplacement::commit() {
  if (!stream_ || done_) return false;
  faultPoint("replace-written", target_);
  // A write that failed before left the stream's error mark; flushing again
  // tells the system's reason (a full disk), else it is an input/output error.
  const bool failedBefore = std::ferror(stream_) != 0;
  if (std::fflush(stream_) != 0) fail(errno);
  if (failedBefore) fail(EIO);
  if (!error_ && fsync(fileno(stream_)) != 0) fail(errno);
  faultPoint("replace-synced", target_);
  if (std::fclose(stream_) != 0) fail(errno);
  stream_ = nullptr;
  faultPoint("replace-closed", target_);
  if (!error_ && std::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
  if (error_) {
    unlink(temp_.c_str());
    done_ = true;
    return false;
  }
  done_ = true;
  faultPoint("replace-renamed", target_);
  syncFolderOf(target_);
  return true;
}

namespace {

// Keeps the target of a move under its temporary name before it is
// replaced; false (errno set) when it can't be kept.
bool keepTarget(const std::string& target, const std::string& kept) {
  if (link(target.c_str(), kept.c_str()) == 0) return true;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  return std::rename(target.c_str(), kept.c_str()) == 0;
}

}  // namespace

bool moveFilesInPlace(const std::vector<FileMove>& moves, size_t* failed) {
  *failed = 0;
  for (size_t i = 0; i < moves.size(); ++i) {
    struct stat st;
    if (lstat(moves[i].to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *failed = i;
      errno = EISDIR;
      return false;
    }
  }
  std::vector<std::string> kept(moves.size());  // "" where the target was new
  size_t moved = 0;
  int error = 0;
  for (; moved < moves.size(); ++moved) {
    const FileMove& move = moves[moved];
    removeLeftTemporaries(move.to);
    struct stat st;
    if (lstat(move.to.c_str(), &st) == 0) {
      const std::string keep = tempNameFor(move.to);
      unlink(keep.c_str());  // left by a killed process of the same number
      if (!keepTarget(move.to, keep)) {
        error = errno;
        break;
      }
      kept[moved] = keep;
    }
    if (std::rename(move.from.c_str(), move.to.c_str()) != 0) {
      error = errno;
      if (!kept[moved].empty()) {
        // A hard link of the target is the target itself, which the rename
        // back leaves as it is: the kept name goes after it.
        std::rename(kept[moved].c_str(), move.to.c_str());
        unlink(kept[moved].c_str());
      }
      break;
    }
  }
  if (moved < moves.size()) {
    for (size_t i = moved; i-- > 0;) {
      std::rename(moves[i].to.c_str(), moves[i].from.c_str());
      if (!kept[i].empty()) std::rename(kept[i].c_str(), moves[i].to.c_str());
    }
    *failed = moved;
    errno = error;
    return false;
  }
  std::string synced;
  for (size_t i = 0; i < moves.size(); ++i) {
    if (!kept[i].empty()) unlink(kept[i].c_str());
    const std::string folder = moves[i].to.substr(0, moves[i].to.rfind('/') + 1);
    if (i == 0 || folder != synced) syncFolderOf(moves[i].to);
    synced = folder;
  }
  return true;
}

void faultPoint(const char* point, const std::string& file) {
  static const char* setting = std::getenv("TAVRO_FAULT");
  if (!setting || !*setting) return;
  // "<point>:<n>" or "<point>:<n>:<part of the file's path>"
  const char* colon = std::strchr(setting, ':');
  if (!colon || std::strlen(point) != static_cast<size_t>(colon - setting) ||
      std::strncmp(setting, point, static_cast<size_t>(colon - setting)) != 0)
    return;
  char* rest = nullptr;
  const long n = std::strtol(colon + 1, &rest, 10);
  if (*rest == ':' && file.find(rest + 1) == std::string::npos) return;
  static std::atomic<long> passed{0};
  if (++passed == n) kill(getpid(), SIGKILL);
}

}  // namespace platform
