// A set of complete files renamed over their targets all or none: a target
// that is a folder moves nothing; a rename that fails after others undoes
// them (replaced targets back, new ones back to where they came from); a set
// that goes in place leaves no kept copy of what it replaced nor its
// journal. A set killed at any step, with hard links or without, or one
// whose undo failed, is put back whole by the rollback of its journal, also
// by a second rollback after a first was cut off; a journal cut short is
// never acted on.
#include "platform/file_replacement.h"
#include "platform/process.h"
#include "tests/platform/temp_folder_test.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  int moveSet(const std::string& fault) const {
    std::vector<std::string> arguments = {"move-set", fault, journal()};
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
        if (name.rfind("." + target + ".~", 0) != 0) continue;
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
        EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kFinished) << failed;
        EXPECT_EQ(entries(), newSet()) << "nothing aside, no journal";
        EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kNoJournal);
        continue;
      }
      ASSERT_TRUE(fs::exists(journal()));
      EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kPutBack) << failed;
      EXPECT_EQ(entries(), earlierSet());
      EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kNoJournal);
    }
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
  EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kPutBack) << failed;
  EXPECT_EQ(entries(), earlierSet());

  // Killed after two files went in.
  freshFolder();
  ASSERT_EQ(moveSet("move-renamed:2"), kKilled);
  EXPECT_EQ(helper({"roll-back", "move-rename-fails:1", journal()}),
            10 + static_cast<int>(platform::Rollback::kCantPutBack));
  EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kPutBack) << failed;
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
  std::vector<std::string> damaged = {"not a journal", "tavro moves 3", whole + "x", whole + std::string(1, '\0')};
  for (size_t length = 0; length < whole.size(); ++length) damaged.push_back(whole.substr(0, length));
  for (const std::string& text : damaged) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes");
    std::ofstream(journal(), std::ios::binary | std::ios::trunc) << text;
    std::map<std::string, std::string> expected = killed;
    expected["set.journal"] = text;
    std::string failed;
    EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kDamaged);
    EXPECT_EQ(failed, journal());
    EXPECT_EQ(entries(), expected);
  }
  std::ofstream(journal(), std::ios::binary | std::ios::trunc) << whole;
  std::string failed;
  EXPECT_EQ(platform::rollBackFileMoves(journal(), &failed), platform::Rollback::kPutBack) << failed;
  EXPECT_EQ(entries(), earlierSet());
}

}  // namespace
