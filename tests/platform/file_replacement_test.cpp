// A set of complete files renamed over their targets all or none: a target
// that is a folder moves nothing; a rename that fails after others undoes
// them (replaced targets back, new ones back to where they came from); a set
// that goes in place leaves no kept copy of what it replaced.
#include "platform/file_replacement.h"
#include "tests/platform/temp_folder_test.h"

#include <gtest/gtest.h>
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
};

TEST_F(MoveFilesInPlaceTest, ATargetThatCantBeReplacedLeavesTheWholeSetAsItWas) {
  struct Case {
    const char* name;
    const char* folderAt;     // a folder in the way of this target
    const char* folderAside;  // this file to move is a folder (its rename fails)
    int error;
    size_t failed;
  };
  const Case cases[] = {
      {"first target a folder", "a.par", nullptr, EISDIR, 0},
      {"last target a folder", "c.par", nullptr, EISDIR, 2},
      {"a rename failing after two moved", nullptr, "c.par.new", ENOTDIR, 2},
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
    size_t failed = 99;
    errno = 0;
    EXPECT_FALSE(platform::moveFilesInPlace(moves({"a.par", "b.par", "c.par"}), &failed));
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(entries(), before);
  }
}

TEST_F(MoveFilesInPlaceTest, ASetInPlaceKeepsNothingOfWhatItReplaced) {
  earlierAndNew();
  size_t failed = 99;
  ASSERT_TRUE(platform::moveFilesInPlace(moves({"a.par", "b.par", "c.par"}), &failed));
  const std::map<std::string, std::string> expected = {{"a.par", "new a"}, {"b.par", "new b"}, {"c.par", "new c"}};
  EXPECT_EQ(entries(), expected);
}

}  // namespace
