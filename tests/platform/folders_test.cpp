/*
 * Checks path conversion, the lookup of the program's own folder and the two private folder
 * functions against the real file system. Scratch folders are made below TAVRO_TEST_BIN_DIR; a
 * test clears its own before use, so leftovers of an aborted run don't count, and removes it at
 * the end. The working directory and XDG_RUNTIME_DIR belong to the whole process, so a test that
 * changes one puts it back as it finishes.
 */
#include "platform/folders.h"
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Both sides of a comparison go through this, so a symbolic link in the build path doesn't make
// equal folders differ. A path that can't be resolved comes back unchanged.
std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

TEST(FoldersTest, ConvertPath) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Strategy\\Z1.c", "Strategy/Z1.c"},
      {"\\\\server\\share\\", "//server/share/"},
      {"History/EURUSD.t6", "History/EURUSD.t6"},
      {"Log\\a b\\c.txt", "Log/a b/c.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::convertPath(c.in), c.out) << c.in;
    // The conversion writes into its argument, so it gets a copy: the table's string literals must
    // not be written to.
    std::string copy = c.in;
    EXPECT_STREQ(platform::convertPathInPlace(copy.data()), c.out);
  }
  EXPECT_EQ(platform::convertPathInPlace(nullptr), nullptr);
}

TEST(FoldersTest, ProgramFolderIsTheTestBinaryFolder) {
  std::string folder = platform::programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_EQ(realPath(folder), realPath(TAVRO_TEST_BIN_DIR));

  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  // Starting from "/" makes the call below do real work; from the program folder it would pass
  // without moving.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(platform::enterProgramFolder());
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
  EXPECT_EQ(realPath(now), realPath(TAVRO_TEST_BIN_DIR));
  ASSERT_EQ(chdir(old), 0);
}

// The private folder check: what it accepts (and closes to others), and what
// it refuses, each left as it was.
TEST(FoldersTest, PrivateFolderAcceptsOnlyAFolderOfThisUserClosedToOthers) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(TAVRO_TEST_BIN_DIR) / "private_folder_test";
  fs::remove_all(root);
  fs::create_directories(root);
  // lstat, not stat: for "link" the mode must be that of the link itself, not of its target. A
  // missing path gives -1.
  auto mode = [](const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  fs::create_directory(root / "open");
  // The umask can cut the mode a folder is created with, so it is set outright.
  chmod((root / "open").c_str(), 0755);
  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", root / "link");
  std::ofstream(root / "file") << "x";
  const int targetMode = mode(root / "target");
  // Another user's folder, where the test may make one (as root).
  fs::create_directory(root / "foreign");
  // Only a privileged run can give the folder away. Otherwise it stays this user's, foreign is
  // false and the last case expects it to be accepted.
  const bool foreign = chown((root / "foreign").c_str(), geteuid() + 1, static_cast<gid_t>(-1)) == 0;
  const struct {
    const char* name;
    bool accepted;
    int modeAfter;
  } cases[] = {
      {"missing", true, 0700},  // created
      {"open", true, 0700},     // closed to others
      {"link", false, 0777},    // a symbolic link is not followed
      {"file", false, -2},
      {"foreign", !foreign, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::privateFolder((root / c.name).string()), c.accepted) << c.name;
    // -2 marks a case whose mode is not compared.
    if (c.modeAfter >= 0) EXPECT_EQ(mode(root / c.name), c.modeAfter) << c.name;
  }
  EXPECT_EQ(mode(root / "target"), targetMode) << "the link's target is untouched";
  EXPECT_TRUE(fs::is_regular_file(root / "file"));
  fs::remove_all(root);
}

// The runtime folder: below XDG_RUNTIME_DIR when it is absolute, else in /tmp
// by the user's number.
TEST(FoldersTest, PrivateRuntimeFolder) {
  namespace fs = std::filesystem;
  const char* old = getenv("XDG_RUNTIME_DIR");
  // Copied, because setenv may invalidate the string that getenv returned.
  const std::string saved = old ? old : "";
  const fs::path runtime = fs::path(TAVRO_TEST_BIN_DIR) / "private_runtime_test";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(platform::privateRuntimeFolder(), (runtime / "tavro").string());
  setenv("XDG_RUNTIME_DIR", "relative", 1);
  // A relative value is passed over: user 1000 gets "/tmp/tavro-1000".
  EXPECT_EQ(platform::privateRuntimeFolder(), "/tmp/tavro-" + std::to_string(geteuid()));
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(runtime);
}

}  // namespace
