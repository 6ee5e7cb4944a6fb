// Temporary file, fsync, rename; sets of files renamed in place together,
// with the journal that puts an unfinished set back; the fault points of
// the kill tests.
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

#include "platform/file_status.h"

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

// The folder part of a path, with its last '/' ("" for a bare name), and
// the name after it.
std::string folderText(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether no process of this number runs: its temporary files are no one's.
bool processGone(long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

std::string tempNameFor(const std::string& path) {
  return folderText(path) + "." + baseName(path) + ".~" + std::to_string(getpid());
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
    if (processGone(pid)) unlinkat(dirfd(dir), name, 0);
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

// Counts a passage of the point that TAVRO_FAULT names ("<point>:<n>" or
// "<point>:<n>:<part of the file's path>"): the number of this passage, with
// *n the setting's number; 0 when the setting names no such passage.
long faultPassage(const char* point, const std::string& file, long* n) {
  static const char* setting = std::getenv("TAVRO_FAULT");
  if (!setting || !*setting) return 0;
  const char* colon = std::strchr(setting, ':');
  if (!colon || std::strlen(point) != static_cast<size_t>(colon - setting) ||
      std::strncmp(setting, point, static_cast<size_t>(colon - setting)) != 0)
    return 0;
  char* rest = nullptr;
  *n = std::strtol(colon + 1, &rest, 10);
  if (*rest == ':' && file.find(rest + 1) == std::string::npos) return 0;
  static std::atomic<long> passed{0};
  return ++passed;
}

// A step that the fault point of this name makes fail: true from the
// setting's n-th passage on.
bool failurePoint(const char* point, const std::string& file) {
  long n = 0;
  const long passage = faultPassage(point, file, &n);
  return n > 0 && passage >= n;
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

// A rename of a set of moves, which the fault point "move-rename-fails" can
// make fail. 0 or -1 with errno set, as rename.
int renameInSet(const std::string& from, const std::string& to) {
  if (failurePoint("move-rename-fails", to)) {
    errno = EROFS;
    return -1;
  }
  return std::rename(from.c_str(), to.c_str());
}

bool pathThere(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Whether two paths name one file: a target kept as a hard link and not
// replaced yet. (A rename of one over the other would do nothing.)
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Puts a kept target back under its name and removes the kept name; false
// (errno set) when the rename fails.
bool restoreKept(const std::string& kept, const std::string& target) {
  if (!sameFile(kept, target) && renameInSet(kept, target) != 0) return false;
  unlink(kept.c_str());  // still there when it was a hard link of the target
  return true;
}

// Keeps the target of a move under its temporary name before it is
// replaced; false (errno set) when it can't be kept.
bool keepTarget(const std::string& target, const std::string& kept) {
  if (link(target.c_str(), kept.c_str()) == 0) return true;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  return renameInSet(target, kept) == 0;
}

// Syncs each folder of the targets once, so that the renames into them
// survive a power cut before what follows them does.
void syncTargetFolders(const std::vector<FileMove>& moves) {
  std::string synced;
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::string folder = moves[i].to.substr(0, moves[i].to.rfind('/') + 1);
    if (i == 0 || folder != synced) syncFolderOf(moves[i].to);
    synced = folder;
  }
}

// The journal of a set of moves: NUL-ended fields, "tavro moves <count>"
// ("tavro moves in place <count>" once every file is in place), followed by
// " <label>" when the set has a label, then the file to move, its target
// and its kept name ("" for a new target) of each move, then "end". Paths
// and the label hold any byte but NUL.
constexpr const char* kJournalHead = "tavro moves ";
constexpr const char* kJournalInPlace = "in place ";
constexpr const char* kJournalEnd = "end";

std::string journalText(const std::vector<FileMove>& moves, const std::vector<std::string>& kept,
                        const std::string& label, bool inPlace) {
  std::string text = kJournalHead + std::string(inPlace ? kJournalInPlace : "") + std::to_string(moves.size());
  if (!label.empty()) text += " " + label;
  text += '\0';
  for (size_t i = 0; i < moves.size(); ++i) {
    for (const std::string* field : {&moves[i].from, &moves[i].to, &kept[i]}) {
      text += *field;
      text += '\0';
    }
  }
  text += kJournalEnd;
  text += '\0';
  return text;
}

// The head of a journal after "tavro moves " and "in place ": the number
// of moves, as journalText writes it (no sign, no leading zero, not 0), and
// the label after it; false when it is no such head.
bool readJournalCount(const std::string& head, size_t moves, std::string* label) {
  const size_t digits = head.find_first_not_of("0123456789");
  const std::string count = head.substr(0, digits);
  if (moves == 0 || count != std::to_string(moves)) return false;
  if (digits == std::string::npos) return label->clear(), true;
  if (head[digits] != ' ' || digits + 1 == head.size()) return false;
  *label = head.substr(digits + 1);
  return true;
}

// The moves, kept names and label of a journal's text; false when the text
// is not a whole journal (cut short, or not one at all).
bool readJournalText(const std::string& text, std::vector<FileMove>* moves, std::vector<std::string>* kept,
                     std::string* label, bool* inPlace) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
    fields.push_back(text.substr(at, end - at));
  if (at != text.size() || fields.size() < 2 || fields.back() != kJournalEnd) return false;
  const std::string head = kJournalHead;
  if (fields.front().rfind(head, 0) != 0 || (fields.size() - 2) % 3 != 0) return false;
  std::string count = fields.front().substr(head.size());
  *inPlace = count.rfind(kJournalInPlace, 0) == 0;
  if (*inPlace) count.erase(0, std::strlen(kJournalInPlace));
  if (!readJournalCount(count, (fields.size() - 2) / 3, label)) return false;
  for (size_t i = 1; i + 1 < fields.size(); i += 3) {
    if (fields[i].empty() || fields[i + 1].empty()) return false;
    moves->push_back({fields[i], fields[i + 1]});
    kept->push_back(fields[i + 2]);
  }
  return true;
}

bool writeJournal(const std::string& journal, const std::vector<FileMove>& moves,
                  const std::vector<std::string>& kept, const std::string& label, bool inPlace) {
  FileReplacement file(journal);
  const std::string text = journalText(moves, kept, label, inPlace);
  if (file.write(text.data(), text.size()) && file.commit()) return true;
  errno = file.error();
  return false;
}

// How reading a journal went.
enum class JournalFile { kRead, kMissing, kUnreadable, kNotAJournal };

// Reads a journal whole into text, once its file may be one: a plain file
// of at most kJournalSizeLimit bytes (its size is looked at before a byte is
// read). kUnreadable with errno set.
JournalFile readJournal(const std::string& journal, std::string* text) {
  if (readRegularFile(journal, text, kJournalSizeLimit)) return JournalFile::kRead;
  switch (errno) {
    case ENOENT:
      return JournalFile::kMissing;
    case EFBIG:      // too large (or grown past the limit since)
    case EOVERFLOW:  // far too large
    case EISDIR:     // a folder
    case ESPIPE:     // a pipe, a device
      return JournalFile::kNotAJournal;
    default:
      return JournalFile::kUnreadable;
  }
}

// The first failure of an undo or a rollback: the file and why.
struct FirstFailure {
  std::string file;
  int error = 0;
  void note(const std::string& path) {
    if (!error) file = path, error = errno ? errno : EIO;
  }
};

// Undoes the first keptCount keeps and the first renamed renames of a set,
// the last first: every file renamed in back to where it came from, every
// kept target back from its kept name. A step that fails is noted and the
// others are still done.
void undoMoves(const std::vector<FileMove>& moves, const std::vector<std::string>& kept, size_t keptCount,
               size_t renamed, FirstFailure* failure) {
  for (size_t i = keptCount; i-- > 0;) {
    if (i < renamed && renameInSet(moves[i].to, moves[i].from) != 0) failure->note(moves[i].to);
    if (!kept[i].empty() && pathThere(kept[i]) && !restoreKept(kept[i], moves[i].to))
      failure->note(moves[i].to);
  }
}

// The name a target is kept under while its set goes in. No other name of
// the program has this form, so nothing but the set and the rollback of its
// journal removes it (a writer's temporary file is ".<name>.~<pid>").
std::string keptNameFor(const std::string& target) { return folderText(target) + "." + baseName(target) + ".kept"; }

// The names the targets are kept under ("" for a target that is new).
std::vector<std::string> keptNames(const std::vector<FileMove>& moves) {
  std::vector<std::string> kept(moves.size());
  for (size_t i = 0; i < moves.size(); ++i)
    if (pathThere(moves[i].to)) kept[i] = keptNameFor(moves[i].to);
  return kept;
}

// Whether path names a file directly in folder (a folder text as folderText
// gives it): a name that is not empty, "." or "..", and holds no '/'.
bool directlyIn(const std::string& folder, const std::string& path) {
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  const std::string name = path.substr(folder.size());
  return name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A set that a journal in journal's folder, of at most kJournalSizeLimit
// bytes, can hold: 0, or the errno that fails it, with *failed the move's
// target or the journal.
int setFitsJournal(const std::vector<FileMove>& moves, const std::vector<std::string>& kept,
                   const std::string& label, const std::string& journal, std::string* failed) {
  const std::string folder = folderText(journal);
  for (const FileMove& move : moves) {
    if (!directlyIn(folder, move.from) || !directlyIn(folder, move.to)) {
      *failed = move.to;
      return EINVAL;
    }
  }
  // The journal that says the set is in place is the longer one.
  if (label.find('\0') == std::string::npos && journalText(moves, kept, label, true).size() <= kJournalSizeLimit)
    return 0;
  *failed = journal;
  return EFBIG;
}

// The set could not go in place after keptCount keeps and renamed renames:
// the target of move `at` failed with error. Those steps are undone and,
// when that succeeded, the journal removed.
SetMove undoSet(const std::vector<FileMove>& moves, const std::vector<std::string>& kept, size_t keptCount,
                size_t renamed, size_t at, int error, const std::string& journal, std::string* failed) {
  *failed = moves[at].to;
  FirstFailure failure;
  undoMoves(moves, kept, keptCount, renamed, &failure);
  if (failure.error) {
    *failed = failure.file;
    errno = failure.error;
    return SetMove::kMixed;
  }
  syncTargetFolders(moves);
  unlink(journal.c_str());
  errno = error;
  return SetMove::kAsBefore;
}

}  // namespace

SetMove moveFilesInPlace(const std::vector<FileMove>& moves, const std::string& journal, std::string* failed,
                         const std::string& label) {
  failed->clear();
  for (const FileMove& move : moves) {
    struct stat st;
    if (lstat(move.to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *failed = move.to;
      errno = EISDIR;
      return SetMove::kAsBefore;
    }
  }
  if (moves.empty()) return SetMove::kInPlace;
  const std::vector<std::string> kept = keptNames(moves);
  if (const int error = setFitsJournal(moves, kept, label, journal, failed)) {
    errno = error;
    return SetMove::kAsBefore;
  }
  for (const std::string& name : kept)
    if (!name.empty()) unlink(name.c_str());  // left by a set whose journal is gone
  if (!writeJournal(journal, moves, kept, label, false)) {
    *failed = journal;
    return SetMove::kAsBefore;
  }
  faultPoint("move-journal", journal);
  // Every target is kept, on disk, before the first file goes over one.
  for (size_t i = 0; i < moves.size(); ++i) {
    if (kept[i].empty()) continue;
    if (!keepTarget(moves[i].to, kept[i])) return undoSet(moves, kept, i, 0, i, errno, journal, failed);
    faultPoint("move-kept", moves[i].to);
  }
  syncTargetFolders(moves);
  for (size_t i = 0; i < moves.size(); ++i) {
    if (renameInSet(moves[i].from, moves[i].to) != 0)
      return undoSet(moves, kept, moves.size(), i, i, errno, journal, failed);
    faultPoint("move-renamed", moves[i].to);
  }
  syncTargetFolders(moves);
  // The set is final: the journal says so before the kept copies go, so that
  // a run after a crash from here on removes them rather than putting them
  // back. A journal that can't say so goes first.
  if (!writeJournal(journal, moves, kept, label, true)) {
    unlink(journal.c_str());
    syncFolderOf(journal);
  }
  faultPoint("move-done", journal);
  for (const std::string& name : kept)
    if (!name.empty()) unlink(name.c_str());
  syncTargetFolders(moves);
  unlink(journal.c_str());
  syncFolderOf(journal);
  return SetMove::kInPlace;
}

namespace {

// Puts back the target of one move of a journal and removes its file to
// move; false (the file noted) when a step fails.
bool rollBackMove(const FileMove& move, const std::string& kept, FirstFailure* failure) {
  if (!kept.empty() && pathThere(kept)) {
    if (!restoreKept(kept, move.to)) return failure->note(move.to), false;
  } else if (kept.empty() && !pathThere(move.from) && pathThere(move.to)) {
    // A new target that went in.
    if (unlink(move.to.c_str()) != 0 && errno != ENOENT) return failure->note(move.to), false;
  }
  if (unlink(move.from.c_str()) != 0 && errno != ENOENT) return failure->note(move.from), false;
  return true;
}

// A set in place: the kept copy of a move's target and its file to move (if
// one is still there) are removed; false (the file noted) when one can't be.
bool removeAside(const FileMove& move, const std::string& kept, FirstFailure* failure) {
  for (const std::string* path : {&kept, &move.from})
    if (!path->empty() && unlink(path->c_str()) != 0 && errno != ENOENT) return failure->note(*path), false;
  return true;
}

// Whether kept is a name a target is kept under: "" (a new target), the
// name keptNameFor gives it, or the one the build before this one gave it,
// ".<name>.~<pid>" (so that a set it left half in place is put back). That
// is also the name of a writer's temporary file of the target: one of a
// process that still runs (or of this one) is being written, and is no
// kept copy.
bool keptNameOf(const std::string& target, const std::string& kept) {
  if (kept.empty() || kept == keptNameFor(target)) return true;
  const std::string before = folderText(target) + "." + baseName(target) + ".~";
  if (kept.size() <= before.size() || kept.compare(0, before.size(), before) != 0 ||
      kept.find_first_not_of("0123456789", before.size()) != std::string::npos)
    return false;
  const std::string number = kept.substr(before.size());
  if (number.size() > 9 || number[0] == '0') return false;  // no process has such a number
  const long pid = std::stol(number);
  return pid != getpid() && processGone(pid);
}

// Whether a rollback may act on a journal's moves: every path lies directly
// in the journal's folder, every kept name is one a target is kept under,
// and the caller accepts every move. Touches nothing.
bool journalMayBeDone(const std::string& journal, const std::vector<FileMove>& moves,
                      const std::vector<std::string>& kept, const std::string& label, const MoveCheck& mayMove) {
  const std::string folder = folderText(journal);
  for (size_t i = 0; i < moves.size(); ++i) {
    if (!directlyIn(folder, moves[i].from) || !directlyIn(folder, moves[i].to)) return false;
    if (!keptNameOf(moves[i].to, kept[i]) || !mayMove(label, moves[i])) return false;
  }
  return true;
}

}  // namespace

Rollback rollBackFileMoves(const std::string& journal, const MoveCheck& mayMove, std::string* failed) {
  failed->clear();
  std::string text;
  switch (readJournal(journal, &text)) {
    case JournalFile::kMissing:
      return Rollback::kNoJournal;
    case JournalFile::kUnreadable: {
      const int error = errno;
      *failed = journal;
      errno = error;
      return Rollback::kCantRead;
    }
    case JournalFile::kNotAJournal:
      *failed = journal;
      return Rollback::kDamaged;
    case JournalFile::kRead:
      break;
  }
  std::vector<FileMove> moves;
  std::vector<std::string> kept;
  std::string label;
  bool inPlace = false;
  if (!readJournalText(text, &moves, &kept, &label, &inPlace) ||
      !journalMayBeDone(journal, moves, kept, label, mayMove)) {
    *failed = journal;
    return Rollback::kDamaged;
  }
  FirstFailure failure;
  for (size_t i = moves.size(); i-- > 0;)
    if (inPlace)
      removeAside(moves[i], kept[i], &failure);
    else
      rollBackMove(moves[i], kept[i], &failure);
  if (failure.error) {
    *failed = failure.file;
    errno = failure.error;
    return Rollback::kCantPutBack;
  }
  syncTargetFolders(moves);
  if (unlink(journal.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    *failed = journal;
    errno = error;
    return Rollback::kCantPutBack;
  }
  syncFolderOf(journal);
  return inPlace ? Rollback::kFinished : Rollback::kPutBack;
}

void faultPoint(const char* point, const std::string& file) {
  long n = 0;
  if (faultPassage(point, file, &n) == n && n > 0) kill(getpid(), SIGKILL);
}

}  // namespace platform
