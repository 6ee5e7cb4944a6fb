// Whole-file reads of regular files: a reader names the most it takes, and a
// larger file (sparse here: no disk space taken), whether just over that or
// beyond what the 32-bit file functions can seek in, is refused the same way
// (EFBIG) before a byte is read.
#include "platform/file_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/temp_folder_test.h"

namespace {

using FileStatusTest = tavro_test::TempFolderTest;

TEST_F(FileStatusTest, AWholeFileReadTakesNoFileOverItsLimit) {
  constexpr int64_t kLimit = 1 << 20;
  const struct {
    const char* name;
    uintmax_t size;
    int64_t limit;
    bool read;
    int error;
  } cases[] = {
      {"at the limit", kLimit, kLimit, true, 0},
      {"one byte over", kLimit + 1, kLimit, false, EFBIG},
      {"over 2 GB", (uintmax_t(2) << 30) + 1, kLimit, false, EFBIG},
      {"over 2 GB, without a limit", (uintmax_t(2) << 30) + 1, INT64_MAX, false, EOVERFLOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("whole");
    { std::ofstream(file) << "head"; }
    std::filesystem::resize_file(file, c.size);
    std::string content = "before";
    errno = 0;
    EXPECT_EQ(platform::readRegularFile(file, &content, c.limit), c.read);
    if (c.read) {
      EXPECT_EQ(content.size(), c.size);
      EXPECT_EQ(content.compare(0, 4, "head"), 0);
    } else {
      EXPECT_EQ(errno, c.error);
      EXPECT_TRUE(content.empty() || content == "before") << "nothing read";
    }
  }
}

}  // namespace
