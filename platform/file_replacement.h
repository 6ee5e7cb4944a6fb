// Atomic replacement of a file: the new content is written to a temporary
// file in the same folder, flushed to disk and renamed over the original, so
// a crash, a kill or a full disk at any moment leaves the old file or the new
// one, never a mix or a stub; and a set of complete files renamed into place
// all or none, with a journal that puts the earlier set back after a crash.
// The one place that renames a written file into place. Also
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

// How a set of moves ended.
enum class SetMove {
  kInPlace,   // every file is in place
  kAsBefore,  // the targets and the files to move are as they were
  kMixed,     // a move could not be undone: the journal stays for rollBackFileMoves
};

// Renames a set of complete files over their targets, all or none, also
// across a kill, a crash or a power cut. Every target is checked first: one
// that is a folder fails the set before anything is written. Then the
// journal (the file at path journal, written whole or not at all) names
// every move: the file to move, its target, and the name the target is kept
// under while the set goes in ("" for a target that is new). Each target
// that is replaced is kept under the temporary name a replacement of it
// would take (a hard link, or on a filesystem without them the file
// renamed), then every file is renamed over its target. The journal then
// says that the set is in place, which makes it final; the kept copies go
// after it, and the journal last. Until it says so, rollBackFileMoves puts
// the earlier set back from the journal; after, it removes what is aside.
// When a step fails, the steps before are undone (a replaced target back
// from its kept name, a new one back to the name it came from) and the
// journal removed: kAsBefore, with *failed the file that could not be
// written (a target, or the journal) and errno why. When a step of that undo
// fails too, the rest is still undone but the journal stays: kMixed, with
// *failed the target that could not be put back and errno why. An empty set
// is in place at once, without a journal.
SetMove moveFilesInPlace(const std::vector<FileMove>& moves, const std::string& journal, std::string* failed);

// What a rollback of a journal did.
enum class Rollback {
  kNoJournal,    // there is none: nothing to do
  kPutBack,      // every target is back as before the set began, the journal gone
  kFinished,     // the set was in place: its kept copies are removed, the journal gone
  kCantRead,     // the journal could not be read (errno): nothing done
  kDamaged,      // the file is no whole journal of moves: nothing done
  kCantPutBack,  // *failed could not be put back or removed (errno); the journal stays
};

// Undoes what a set of moves that never ended (a process killed, crashed or
// cut off by a power cut while moveFilesInPlace ran, or an undo that failed)
// did, by its journal: every replaced target back to its earlier file from
// its kept name, a new target that went in removed, the files to move that
// are still there removed, then the journal. A set whose journal says it is
// in place is finished instead: the kept copies are removed, then the
// journal. Each step can be done again, so
// a rollback cut off is finished by the next. The caller makes sure that no
// moveFilesInPlace of this journal runs meanwhile.
Rollback rollBackFileMoves(const std::string& journal, std::string* failed);

// A named step of a replacement ("replace-written", "replace-synced",
// "replace-closed", "replace-renamed") of a file, or of a set of moves
// ("move-journal" once the journal is written, "move-kept" after each target
// is kept, "move-renamed" after each file is renamed over its target,
// "move-done" once the journal says the set is in place, before the kept
// copies are removed). When
// the environment variable TAVRO_FAULT is "<point>:<n>", the n-th passage of
// that point in this process kills the process with SIGKILL; with
// "<point>:<n>:<text>" only passages for files whose path contains the text
// count. Otherwise nothing happens.
// One point fails instead of killing: with "move-rename-fails:<n>[:<text>]"
// every rename of moveFilesInPlace and rollBackFileMoves from the n-th on (to
// a path holding the text) fails with EROFS, as on a filesystem that turned
// read-only.
void faultPoint(const char* point, const std::string& file);

}  // namespace platform
