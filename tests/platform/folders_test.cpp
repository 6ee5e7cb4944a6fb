#include "platform/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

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
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(platform::enterProgramFolder());
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
  EXPECT_EQ(realPath(now), realPath(TAVRO_TEST_BIN_DIR));
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
