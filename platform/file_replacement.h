// Atomic replacement of a file: the new content is written to a temporary
// file in the same folder, flushed to disk and renamed over the original, so
// a crash, a kill or a full disk at any moment leaves the old file or the new
// one, never a mix or a stub; and a set of complete files renamed into place
// all or none. The one place that renames a written file into place. Also
// the fault points that tests use to kill the program at each
// step of a replacement. Any thread; one object per writer.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

class FileReplacement {
 public:
  // Creates the temporary file "<folder>/.<name>.~<pid>" beside the file (or
  // beside the file a symbolic link points to, so the link stays), and
  // removes those of the same file that killed processes left. On failure
  // stream() is null and error() tells why.
  explicit FileReplacement(const std::string& path);
  // Removes the temporary file unless commit succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The temporary file to write to; null when it could not be created.
  FILE* stream() const { return stream_; }
  // Writes a block; false (and error() set) when not every byte went out.
  bool write(const void* data, size_t length);
  // Flushes and syncs the temporary file, closes it and renames it over the
  // original. True when the new content is in place; otherwise the original
  // is untouched, the temporary file removed and error() set. Once only.
  bool commit();
  // The system error number of the first failure (0 when none).
  int error() const { return error_; }

 private:
  void fail(int error);
  std::string target_;
  std::string temp_;
  FILE* stream_ = nullptr;
  int error_ = 0;
  bool done_ = false;
};

// One complete file to rename over another in its folder.
struct FileMove {
  std::string from, to;
};
// Renames a set of complete files over their targets, all or none. Every
// target is checked first: one that is a folder fails the set before any
// file moves. A target that is replaced is kept under the temporary name a
// replacement of it would take (a hard link, or on a filesystem without
// them the file renamed) until the whole set is in place; when a rename
// fails after others, those are undone (a replaced target back from its
// kept name, a new one back to the name it came from). True when every file
// is in place; otherwise false with errno set, *failed the index of the move
// that could not be made, and the targets and the files to move as they
// were.
bool moveFilesInPlace(const std::vector<FileMove>& moves, size_t* failed);

// A named step of a replacement ("replace-written", "replace-synced",
// "replace-closed", "replace-renamed") of a file. When the environment
// variable TAVRO_FAULT is "<point>:<n>", the n-th passage of that point in
// this process kills the process with SIGKILL; with "<point>:<n>:<text>" only
// passages for files whose path contains the text count. Otherwise nothing
// happens.
void faultPoint(const char* point, const std::string& file);

}  // namespace platform
