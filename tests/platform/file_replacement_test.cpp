// A set of complete files renamed over their targets all or none: a target
// that is a folder moves nothing; a rename that fails after others undoes
// them (replaced targets back, new ones back to where they came from); a set
// that goes in place leaves no kept copy of what it replaced nor its
// journal. A set killed at any step, with hard links or without, or one
// whose undo failed, is put back whole by the rollback of its journal, also
// by a second rollback after a first was cut off, and the kept copies
// outlive a write of their targets meanwhile; the label of a set reaches
// the check of its rollback. A journal cut short, one that names no move, a
// file outside its folder or one the set doesn't make (a writer's temporary
// file among them), or a file far too large to be one, is never acted on; a
// set whose journal couldn't be read back moves nothing.
#include "platform/file_replacement.h"
#include "platform/process.h"
#include "tests/platform/temp_folder_test.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MoveFilesInPlaceTest : public tavro_test::TempFolderTest {
 protected:
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  // Every entry of the folder: a file by its text, a folder as "<folder>".
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      std::ifstream in(entry.path());
      std::ostringstream text;
      if (!entry.is_directory()) text << in.rdbuf();
      found[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : text.str();
    }
    return found;
  }
  // The earlier set (a.par, c.par; b.par is new) and the new one aside.
  void earlierAndNew() {
    write("a.par", "old a");
    write("c.par", "old c");
    write("a.par.new", "new a");
    write("b.par.new", "new b");
    write("c.par.new", "new c");
  }
  std::vector<platform::FileMove> moves(const std::vector<std::string>& names) const {
    std::vector<platform::FileMove> list;
    for (const std::string& name : names) list.push_back({path(name + ".new"), path(name)});
    return list;
  }
  std::string journal() const { return path("set.journal"); }
  // The check of the moves of this test's sets: each file to move is its
  // target's name with ".new".
  static bool asideOfTarget(const std::string&, const platform::FileMove& move) { return move.from == move.to + ".new"; }
  platform::Rollback rollBack(std::string* failed) const {
    return platform::rollBackFileMoves(journal(), asideOfTarget, failed);
  }
};

TEST_F(MoveFilesInPlaceTest, ATargetThatCantBeReplacedLeavesTheWholeSetAsItWas) {
  struct Case {
    const char* name;
    const char* folderAt;     // a folder in the way of this target
    const char* folderAside;  // this file to move is a folder (its rename fails)
    int error;
    const char* failed;
  };
  const Case cases[] = {
      {"first target a folder", "a.par", nullptr, EISDIR, "a.par"},
      {"last target a folder", "c.par", nullptr, EISDIR, "c.par"},
      {"a rename failing after two moved", nullptr, "c.par.new", ENOTDIR, "c.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    earlierAndNew();
    if (c.folderAt) {
      fs::remove(path(c.folderAt));
      fs::create_directory(path(c.folderAt));
    }
    if (c.folderAside) {
      fs::remove(path(c.folderAside));
      fs::create_directory(path(c.folderAside));
    }
    const std::map<std::string, std::string> before = entries();
    std::string failed;
    errno = 0;
    EXPECT_EQ(platform::moveFilesInPlace(moves({"a.par", "b.par", "c.par"}), journal(), &failed),
              platform::SetMove::kAsBefore);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(failed, path(c.failed));
    EXPECT_EQ(entries(), before) << "nothing moved, no journal, no kept copy";
  }
}

TEST_F(MoveFilesInPlaceTest, ASetInPlaceKeepsNothingOfWhatItReplaced) {
  earlierAndNew();
  std::string failed;
  ASSERT_EQ(platform::moveFilesInPlace(moves({"a.par", "b.par", "c.par"}), journal(), &failed),
            platform::SetMove::kInPlace);
  const std::map<std::string, std::string> expected = {{"a.par", "new a"}, {"b.par", "new b"}, {"c.par", "new c"}};
  EXPECT_EQ(entries(), expected);
}

// A set that its journal could not name so that a rollback takes it (a
// file outside the journal's folder, a journal above the size a rollback
// reads) fails before anything is written.
TEST_F(MoveFilesInPlaceTest, ASetItsJournalCantHoldMovesNothing) {
  earlierAndNew();
  fs::create_directory(path("sub"));
  write("sub/b.par.new", "new b in sub");
  // Names of 240 bytes, none of them there: a journal of every move is
  // larger than a rollback reads.
  std::vector<platform::FileMove> many;
  size_t bytes = 0;
  for (int i = 0; bytes <= platform::kJournalSizeLimit; ++i) {
    const std::string name = path(std::string(240, 'x') + std::to_string(i) + ".par");
    many.push_back({name + ".new", name});
    bytes += 2 * name.size() + 7;
  }
  const struct {
    const char* name;
    std::vector<platform::FileMove> moves;
    int error;
    std::string failed;
  } cases[] = {
      {"a target in another folder", {{path("a.par.new"), path("a.par")}, {path("b.par.new"), path("sub/b.par")}},
       EINVAL, path("sub/b.par")},
      {"a file to move from another folder",
       {{path("a.par.new"), path("a.par")}, {path("sub/b.par.new"), path("b.par")}}, EINVAL, path("b.par")},
      {"a journal larger than a rollback reads", many, EFBIG, journal()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> before = entries();
    std::string failed;
    errno = 0;
    EXPECT_EQ(platform::moveFilesInPlace(c.moves, journal(), &failed), platform::SetMove::kAsBefore);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(entries(), before) << "nothing moved, no journal";
    EXPECT_TRUE(fs::exists(path("sub/b.par.new")));
    EXPECT_FALSE(fs::exists(path("sub/b.par")));
  }
}

// The earlier set (a.par, and a target whose name holds a blank, a line
// break, a backslash and a byte that is no character; b.par is new) with
// the new set aside, moved, killed and rolled back by processes of their
// own: the fault setting is read once per process.
class SetRollbackTest : public MoveFilesInPlaceTest {
 protected:
  const std::vector<std::string> names_ = {"a.par", "b.par", "c \n\\\xff.par"};

  void earlierAndNewSet() {
    write(names_[0], "old a");
    write(names_[2], "old c");
    for (const std::string& name : names_) write(name + ".new", "new " + name.substr(0, 1));
  }
  std::map<std::string, std::string> earlierSet() const { return {{names_[0], "old a"}, {names_[2], "old c"}}; }
  std::map<std::string, std::string> newSet() const {
    return {{names_[0], "new a"}, {names_[1], "new b"}, {names_[2], "new c"}};
  }
  // Runs the helper with the arguments; its exit status, 128 + the signal
  // that killed it.
  static int helper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), PLATFORM_HELPER);
    const int pid = platform::startProcess(arguments);
    int status = -1;
    EXPECT_TRUE(pid > 0 && platform::waitProcess(pid, 60000, &status));
    return status;
  }
  int moveSet(const std::string& fault, const std::string& label = "") const {
    std::vector<std::string> arguments = {"move-set", fault, journal()};
    if (!label.empty()) arguments.push_back(label);
    for (const platform::FileMove& move : moves(names_)) {
      arguments.push_back(move.from);
      arguments.push_back(move.to);
    }
    return helper(arguments);
  }
  // The state a set killed at the same step leaves on a filesystem without
  // hard links: each target still kept but not yet replaced was renamed to
  // its kept name, so only that name is left.
  void withoutHardLinks() const {
    for (const auto& [name, text] : entries()) {
      for (const std::string& target : names_) {
        if (name != "." + target + ".kept") continue;
        struct stat kept, atTarget;
        if (stat(path(name).c_str(), &kept) == 0 && stat(path(target).c_str(), &atTarget) == 0 &&
            kept.st_ino == atTarget.st_ino)
          fs::remove(path(target));
      }
    }
  }
  // The entries whose names don't start with a dot.
  std::map<std::string, std::string> visibleEntries() const {
    std::map<std::string, std::string> visible;
    for (const auto& [name, text] : entries())
      if (name[0] != '.') visible[name] = text;
    return visible;
  }
  void freshFolder() {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    earlierAndNewSet();
  }
};

constexpr int kKilled = 128 + SIGKILL;

// A kill after each step of the set, with the targets kept as hard links or
// renamed away: before the journal says the set is in place the rollback
// gives exactly the earlier set with nothing aside and no journal; after,
// the new set stays and the rollback removes the kept copies of the earlier
// files and the journal.
TEST_F(SetRollbackTest, ASetKilledAtAnyStepIsPutBackWhole) {
  const struct {
    const char* fault;
    bool final;  // the journal says the set is in place: the new set stays
  } kills[] = {
      {"move-journal:1", false}, {"move-kept:1", false},    {"move-kept:2", false},
      {"move-renamed:1", false}, {"move-renamed:2", false}, {"move-renamed:3", false},
      {"move-done:1", true},
  };
  for (const bool hardLinks : {true, false}) {
    for (const auto& kill : kills) {
      SCOPED_TRACE(std::string(kill.fault) + (hardLinks ? "" : ", without hard links"));
      freshFolder();
      ASSERT_EQ(moveSet(kill.fault), kKilled);
      if (!hardLinks) withoutHardLinks();
      std::string failed;
      if (kill.final) {
        EXPECT_EQ(entries().size(), newSet().size() + 3) << "the kept copies of a and c, the journal";
        EXPECT_EQ(rollBack(&failed), platform::Rollback::kFinished) << failed;
        EXPECT_EQ(entries(), newSet()) << "nothing aside, no journal";
        EXPECT_EQ(rollBack(&failed), platform::Rollback::kNoJournal);
        continue;
      }
      ASSERT_TRUE(fs::exists(journal()));
      EXPECT_EQ(rollBack(&failed), platform::Rollback::kPutBack) << failed;
      EXPECT_EQ(entries(), earlierSet());
      EXPECT_EQ(rollBack(&failed), platform::Rollback::kNoJournal);
    }
  }
}

// The label a set is moved with reaches the check of each move of its
// rollback (a set without one gives ""), also when the journal says that
// the set is in place.
TEST_F(SetRollbackTest, ASetsLabelReachesTheCheckOfItsRollback) {
  const struct {
    const char* fault;
    const char* label;
    platform::Rollback result;
  } kills[] = {{"move-renamed:2", "fcx", platform::Rollback::kPutBack},
               {"move-renamed:2", "", platform::Rollback::kPutBack},
               {"move-done:1", "x y.fcx", platform::Rollback::kFinished}};
  for (const auto& kill : kills) {
    SCOPED_TRACE(std::string(kill.fault) + " \"" + kill.label + "\"");
    freshFolder();
    ASSERT_EQ(moveSet(kill.fault, kill.label), kKilled);
    std::vector<std::string> seen;
    const platform::MoveCheck noting = [&](const std::string& label, const platform::FileMove& move) {
      seen.push_back(label);
      return asideOfTarget(label, move);
    };
    std::string failed;
    EXPECT_EQ(platform::rollBackFileMoves(journal(), noting, &failed), kill.result) << failed;
    EXPECT_EQ(seen, std::vector<std::string>(names_.size(), kill.label));
    EXPECT_EQ(entries(), kill.result == platform::Rollback::kPutBack ? earlierSet() : newSet());
  }
}

// An undo that fails (every rename from the third on fails, the third moving
// c in) leaves the journal, and a rollback whose renames fail leaves it too
// (b and c are done then, a not): the next rollback finishes either, to the
// earlier set.
TEST_F(SetRollbackTest, AFailedUndoOrRollbackIsFinishedByTheNextRollback) {
  freshFolder();
  EXPECT_EQ(moveSet("move-rename-fails:3"), 10 + static_cast<int>(platform::SetMove::kMixed));
  ASSERT_TRUE(fs::exists(journal()));
  EXPECT_NE(visibleEntries(), earlierSet()) << "the undo failed";
  EXPECT_EQ(helper({"roll-back", "move-rename-fails:1", journal()}),
            10 + static_cast<int>(platform::Rollback::kCantPutBack));
  ASSERT_TRUE(fs::exists(journal()));
  std::string failed;
  EXPECT_EQ(rollBack(&failed), platform::Rollback::kPutBack) << failed;
  EXPECT_EQ(entries(), earlierSet());

  // Killed after two files went in.
  freshFolder();
  ASSERT_EQ(moveSet("move-renamed:2"), kKilled);
  EXPECT_EQ(helper({"roll-back", "move-rename-fails:1", journal()}),
            10 + static_cast<int>(platform::Rollback::kCantPutBack));
  EXPECT_EQ(rollBack(&failed), platform::Rollback::kPutBack) << failed;
  EXPECT_EQ(entries(), earlierSet());
}

// A journal cut at any byte, or not a journal at all, is refused and nothing
// moves; the whole journal then puts the earlier set back.
TEST_F(SetRollbackTest, AJournalCutShortIsNeverActedOn) {
  freshFolder();
  ASSERT_EQ(moveSet("move-renamed:2"), kKilled);
  const std::string whole = entries().at("set.journal");
  ASSERT_GT(whole.size(), 20u);
  const std::map<std::string, std::string> killed = entries();
  // Heads that journalText doesn't write: a count of no moves, one with a
  // leading zero or a sign, an empty label.
  const std::string head = "tavro moves 3";
  ASSERT_EQ(whole.compare(0, head.size() + 1, head + std::string(1, '\0')), 0) << whole;
  const std::string moves = whole.substr(head.size());
  std::vector<std::string> damaged = {"not a journal", "tavro moves 3", whole + "x", whole + std::string(1, '\0'),
                                      std::string("tavro moves 0\0end\0", 18), "tavro moves 03" + moves,
                                      "tavro moves +3" + moves, "tavro moves 3 " + moves};
  for (size_t length = 0; length < whole.size(); ++length) damaged.push_back(whole.substr(0, length));
  for (const std::string& text : damaged) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes");
    std::ofstream(journal(), std::ios::binary | std::ios::trunc) << text;
    std::map<std::string, std::string> expected = killed;
    expected["set.journal"] = text;
    std::string failed;
    EXPECT_EQ(rollBack(&failed), platform::Rollback::kDamaged);
    EXPECT_EQ(failed, journal());
    EXPECT_EQ(entries(), expected);
  }
  std::ofstream(journal(), std::ios::binary | std::ios::trunc) << whole;
  std::string failed;
  EXPECT_EQ(rollBack(&failed), platform::Rollback::kPutBack) << failed;
  EXPECT_EQ(entries(), earlierSet());
}

// A set killed with a target kept (as a hard link once its file went in,
// or renamed away before): a replacement of that target started meanwhile
// (and dropped) leaves the kept copy alone, and the rollback gives the
// earlier set.
TEST_F(SetRollbackTest, AKeptCopyOutlivesAWriteOfItsTarget) {
  const struct {
    const char* fault;
    bool hardLinks;
  } kills[] = {{"move-renamed:1", true}, {"move-kept:1", false}};
  for (const auto& kill : kills) {
    SCOPED_TRACE(std::string(kill.fault) + (kill.hardLinks ? "" : ", without hard links"));
    freshFolder();
    ASSERT_EQ(moveSet(kill.fault), kKilled);
    if (!kill.hardLinks) withoutHardLinks();
    { platform::FileReplacement write(path(names_[0])); }
    std::string failed;
    EXPECT_EQ(rollBack(&failed), platform::Rollback::kPutBack) << failed;
    EXPECT_EQ(entries(), earlierSet());
  }
}

// Journals that a rollback refuses whole, touching nothing: the journal in
// Data holds a move that would put a.par back (its new file in place, its
// earlier one kept) and one that names a file outside Data or one the set
// never makes; or the file is far too large for a journal.
class JournalRefusalTest : public SetRollbackTest {
 protected:
  std::string data(const std::string& name) const { return path("Data/" + name); }
  std::string dataJournal() const { return data("set.journal"); }
  void halfMovedSet() {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Data" / "sub");
    write("Data/a.par", "new a");
    write("Data/.a.par.kept", "old a");
    write("Data/b.par", "b");
    write("Data/b.par.new", "new b");
    write("Data/notes.txt", "notes");
    write("Data/sub/b.par", "b in sub");
    write("outside.par", "outside");
  }
  // A journal as moveFilesInPlace writes it, of the moves (file to move,
  // target, kept name).
  static std::string journalOf(const std::vector<std::vector<std::string>>& moves) {
    std::string text = "tavro moves " + std::to_string(moves.size()) + std::string(1, '\0');
    for (const auto& move : moves)
      for (const std::string& field : move) text += field + std::string(1, '\0');
    return text + "end" + std::string(1, '\0');
  }
  // Every file below the test's folder by its path there, with its bytes
  // (the journal by its size).
  std::map<std::string, std::string> allFiles() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_directory()) continue;
      const std::string name = fs::relative(entry.path(), folder_).string();
      if (entry.path() == dataJournal()) {
        found[name] = std::to_string(fs::file_size(entry.path())) + " bytes";
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      found[name] = text.str();
    }
    return found;
  }
};

TEST_F(JournalRefusalTest, AJournalThatNamesAFileItMayNotTouchIsRefusedWhole) {
  const std::string a = data("a.par"), b = data("b.par"), bNew = data("b.par.new");
  const std::vector<std::string> putsABack = {data("a.par.new"), a, data(".a.par.kept")};
  const struct {
    const char* name;
    std::vector<std::string> move;  // file to move, target, kept name
    bool byCaller = false;          // refused by the caller's check (the others by the rollback's own)
  } cases[] = {
      {"a target by its path outside the folder", {path("outside.par.new"), path("outside.par"), ""}},
      {"a target through ..", {data("../outside.par.new"), data("../outside.par"), ""}},
      {"a target named ..", {data("...new"), data(".."), ""}},
      {"a target in a subfolder", {data("sub/b.par.new"), data("sub/b.par"), ""}},
      {"a file to move outside the folder", {path("outside.par"), b, ""}},
      {"a kept name outside the folder", {bNew, b, path("outside.par")}},
      {"a kept name the set doesn't make", {bNew, b, data("notes.txt")}},
      {"a kept name of the build before, not of a process", {bNew, b, data(".b.par.~notes")}},
      // A writer's temporary file of the target, being written.
      {"a kept name of the build before, of this process", {bNew, b, data(".b.par.~" + std::to_string(getpid()))}},
      {"a kept name of the build before, of a process that runs",
       {bNew, b, data(".b.par.~" + std::to_string(getppid()))}},
      {"a file to move that the caller refuses", {data("notes.txt"), b, ""}, true},
  };
  const platform::MoveCheck anyMove = [](const std::string&, const platform::FileMove&) { return true; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    halfMovedSet();
    for (const std::string& kept : {std::string("notes"), std::to_string(getpid()), std::to_string(getppid())})
      write("Data/.b.par.~" + kept, "kept?");
    std::ofstream(dataJournal(), std::ios::binary) << journalOf({putsABack, c.move});
    const std::map<std::string, std::string> before = allFiles();
    std::string failed;
    EXPECT_EQ(platform::rollBackFileMoves(dataJournal(), c.byCaller ? asideOfTarget : anyMove, &failed),
              platform::Rollback::kDamaged);
    EXPECT_EQ(failed, dataJournal());
    EXPECT_EQ(allFiles(), before);
  }
  // The journal without the bad move puts a.par back.
  halfMovedSet();
  std::ofstream(dataJournal(), std::ios::binary) << journalOf({putsABack});
  std::string failed;
  EXPECT_EQ(platform::rollBackFileMoves(dataJournal(), asideOfTarget, &failed), platform::Rollback::kPutBack)
      << failed;
  EXPECT_EQ(allFiles().at("Data/a.par"), "old a");

  // The build before kept a.par as ".a.par.~<its process>": put back once
  // that process has ended.
  const int ended = platform::startProcess({PLATFORM_HELPER});
  ASSERT_GT(ended, 0);
  ASSERT_TRUE(platform::waitProcess(ended, 60000, nullptr));
  halfMovedSet();
  const std::string keptBefore = ".a.par.~" + std::to_string(ended);
  fs::rename(data(".a.par.kept"), data(keptBefore));
  std::ofstream(dataJournal(), std::ios::binary) << journalOf({{data("a.par.new"), a, data(keptBefore)}});
  EXPECT_EQ(platform::rollBackFileMoves(dataJournal(), asideOfTarget, &failed), platform::Rollback::kPutBack)
      << failed;
  EXPECT_EQ(allFiles().at("Data/a.par"), "old a");
  EXPECT_EQ(allFiles().count("Data/" + keptBefore), 0u);
}

// 300 MB of NUL bytes, or a journal's head and then as many: refused from
// the file's size, as reading it whole and splitting it would not end well
// in a 32-bit process. So is a whole journal just above the size limit (it
// would put a.par back; its other moves name files that aren't there).
TEST_F(JournalRefusalTest, AFileTooLargeForAJournalIsRefusedUnread) {
  std::vector<std::vector<std::string>> moves = {{data("a.par.new"), data("a.par"), data(".a.par.kept")}};
  std::string whole;
  while ((whole = journalOf(moves)).size() <= platform::kJournalSizeLimit)
    for (int i = 0; i < 1000; ++i) {
      const std::string name = data(std::string(200, 'm') + std::to_string(moves.size()) + ".par");
      moves.push_back({name + ".new", name, ""});
    }
  const struct {
    const char* name;
    std::string text;
    uintmax_t size;
  } cases[] = {
      {"NUL bytes", "", 300u << 20},
      {"a journal's head, then NUL bytes", "tavro moves 1", 300u << 20},
      {"a whole journal above the limit", whole, whole.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    halfMovedSet();
    std::ofstream(dataJournal(), std::ios::binary) << c.text;
    fs::resize_file(dataJournal(), c.size);
    const std::map<std::string, std::string> before = allFiles();
    std::string failed;
    EXPECT_EQ(platform::rollBackFileMoves(dataJournal(), asideOfTarget, &failed), platform::Rollback::kDamaged);
    EXPECT_EQ(failed, dataJournal());
    EXPECT_EQ(allFiles(), before);
  }
}

}  // namespace
