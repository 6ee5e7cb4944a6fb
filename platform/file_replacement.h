// Atomic replacement of a file: the new content is written to a temporary
// file in the same folder, flushed to disk and renamed over the original, so
// a crash, a kill or a full disk at any moment leaves the old file or the new
// one, never a mix or a stub; and a set of complete files renamed into place
// all or none, with a journal that puts the earlier set back after a crash
// (and that is refused whole when it names a file it may not touch).
// The one place that renames a written file into place. Also
// the fault points that tests use to kill the program at each
// step of a replacement. Any thread; one object per writer.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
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

// The most bytes a journal of moves may hold. A set's journal names each
// move's three paths: a trained set of a thousand walk-forward cycles, every
// path at the 1 KB that the program's file names can reach, takes about
// 10 MB, and real sets take a few KB. Anything larger is no journal the
// program wrote, and is refused before it is read whole.
constexpr size_t kJournalSizeLimit = 16u << 20;

// Renames a set of complete files over their targets, all or none, also
// across a kill, a crash or a power cut. Every file to move and every target
// lies directly in the journal's folder (the same folder text before the
// last '/'), and every target is checked first: a file or target elsewhere
// fails the set with EINVAL, a target that is a folder with EISDIR, and a
// journal that would be larger than kJournalSizeLimit (or a label that
// holds a NUL) with EFBIG, all before anything is written. Then the journal
// (the file at path journal, written whole or not at all) names every move:
// the file to move, its target, and the name the target is kept under while
// the set goes in ("" for a target that is new); and the caller's label of
// the set (what kind of files it moves), which a rollback hands to its
// check. Each target that is replaced is kept under
// "<folder>/.<name>.kept", a name that nothing but this set and the
// rollback of its journal removes (a kept copy of that name that an earlier
// set left without a journal goes first); it is a hard link, or on a
// filesystem without them the file renamed. Then every file is renamed over
// its target. The journal then says that the set is in place, which makes
// it final; the kept copies go after it, and the journal last. Until it says
// so, rollBackFileMoves puts the earlier set back from the journal; after,
// it removes what is aside. When a step fails, the steps before are undone
// (a replaced target back from its kept name, a new one back to the name it
// came from) and the journal removed: kAsBefore, with *failed the file that
// could not be written (a target, or the journal) and errno why. When a
// step of that undo fails too, the rest is still undone but the journal
// stays: kMixed, with *failed the target that could not be put back and
// errno why. An empty set is in place at once, without a journal.
SetMove moveFilesInPlace(const std::vector<FileMove>& moves, const std::string& journal, std::string* failed,
                         const std::string& label = "");

// What a rollback of a journal did.
enum class Rollback {
  kNoJournal,    // there is none: nothing to do
  kPutBack,      // every target is back as before the set began, the journal gone
  kFinished,     // the set was in place: its kept copies are removed, the journal gone
  kCantRead,     // the journal could not be read (errno): nothing done
  kDamaged,      // not a whole journal of moves, or one that names a file it may not touch: nothing done
  kCantPutBack,  // *failed could not be put back or removed (errno); the journal stays
};

// Whether the caller lets a rollback touch the files of one move of a
// journal (its file to move and its target), given the journal's label (""
// for a set without one).
using MoveCheck = std::function<bool(const std::string& label, const FileMove& move)>;

// Undoes what a set of moves that never ended (a process killed, crashed or
// cut off by a power cut while moveFilesInPlace ran, or an undo that failed)
// did, by its journal: every replaced target back to its earlier file from
// its kept name, a new target that went in removed, the files to move that
// are still there removed, then the journal. A set whose journal says it is
// in place is finished instead: the kept copies are removed, then the
// journal. Each step can be done again, so a rollback cut off is finished
// by the next. The caller makes sure that no moveFilesInPlace of this
// journal runs meanwhile.
// Nothing is done (kDamaged) unless the file is a whole journal as
// moveFilesInPlace writes it: a plain file of at most kJournalSizeLimit
// bytes (its size is looked at before a byte is read) that names at least
// one move, in which every file to move, target and kept name lies directly
// in the journal's folder, every kept name is "" or the one
// moveFilesInPlace makes for its target (or ".<name>.~<pid>", under which
// the build before this one kept it, when no process of that number runs:
// else it is that process's temporary file), and mayMove accepts every
// move; mayMove is asked for each move before any file is touched.
Rollback rollBackFileMoves(const std::string& journal, const MoveCheck& mayMove, std::string* failed);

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
