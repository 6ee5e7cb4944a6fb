// Files that one of several processes builds and the others read instead of
// building the same themselves. The first process to claim a file builds it
// while it holds a file lock; the others wait for that lock, for a bounded
// time, and then find the finished file or not. A file is written under a
// name of its own beside its place and renamed into place, so no reader ever
// sees it half written; nothing is synced to disk (the files live only as
// long as the processes that share them). Readers take whole pages of a file
// into their memory by mapping them privately where they can. Files are
// created readable and writable by their owner only; no path here follows a
// symbolic link. Any thread; one object per user.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class ClaimRole {
  kBuild,  // this process builds the file, holding the claim until finish()
  kRead,   // the builder is done: the file is in place, or it gave up
  kNone,   // no claim could be made, or the wait ran out: build for yourself only
};

// The claim on building the file at path, held as a lock on "<path>.claim".
class FileClaim {
 public:
  explicit FileClaim(std::string path);
  // A claim still held is given up (finish()).
  ~FileClaim();
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  // Takes the claim when nobody has finished it yet, or waits until its
  // holder finishes or dies (then the claim passes on), at most waitMs, asking
  // keepWaiting between looks (false ends the wait: kNone). Once only.
  ClaimRole claim(int waitMs, const std::function<bool()>& keepWaiting);
  // The builder is done, whether or not the file is in place: the processes
  // waiting read it or build for themselves, none builds it again.
  void finish();

 private:
  std::string path_;
  int fd_ = -1;
};

// A new file written at chosen places under a temporary name beside path
// ("<path>.part<pid>") and renamed to path by commit.
class FileDraft {
 public:
  explicit FileDraft(std::string path);
  // Removes the temporary file unless commit succeeded.
  ~FileDraft();
  FileDraft(const FileDraft&) = delete;
  FileDraft& operator=(const FileDraft&) = delete;

  bool open() const { return fd_ >= 0; }
  // Writes bytes at offset; false when not every byte went out (the draft is
  // then spoiled: commit fails).
  bool writeAt(uint64_t offset, const void* data, size_t bytes);
  // Renames the written file to path. False when any step failed.
  bool commit();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// The file at path, opened for reading when it is a regular file of this user
// (not through a symbolic link); -1 otherwise.
int openOwnFile(const std::string& path);
void closeFile(int fd);
// Bytes of an open file; -1 when unknown.
int64_t fileBytes(int fd);
// Reads exactly bytes at offset into dest; false on a short read or an error.
bool readFileAt(int fd, uint64_t offset, void* dest, size_t bytes);

// Fills dest with bytes of the file from offset, the whole pages privately
// mapped from the file where dest and offset lie at the same place within a
// page (no copy is made until a page is written), the rest read. dest must be
// writable memory of this process that nobody else uses while this runs (a
// block just allocated): its whole pages are replaced. mapPages false reads
// everything. False on a short file or an error (dest then holds
// anything).
bool fillFromFile(int fd, uint64_t offset, void* dest, size_t bytes, bool mapPages = true);

// What tells one version of a file from another (all 0 when there is none).
struct FileStamp {
  int64_t size = 0;
  int64_t modifiedNs = 0;  // since 1970
  int64_t changedNs = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};
FileStamp fileStamp(const std::string& path);

// Removes the files of folder whose names begin with prefix (not folders, not
// through links); returns how many.
int removeFilesStartingWith(const std::string& folder, const std::string& prefix);

}  // namespace platform
