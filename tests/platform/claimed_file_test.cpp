// Files built once by one of several processes: the roles a claim gives (a
// second process is a forked child), drafts renamed into place or removed,
// and filling memory from a file by mapping its pages or reading them, with
// the same bytes either way.
#include "platform/claimed_file.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process_memory.h"
#include "tests/platform/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

class ClaimedFileTest : public tavro_test::TempFolderTest {};

// The role a claim gives in a forked child; the child exits at once, without
// finishing a claim it took (as a process that dies).
platform::ClaimRole roleInChild(const std::string& file, int waitMs) {
  const pid_t pid = fork();
  if (pid == 0) {
    platform::FileClaim claim(file);
    _exit(static_cast<int>(claim.claim(waitMs, {})));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<platform::ClaimRole>(WEXITSTATUS(status));
}

TEST_F(ClaimedFileTest, OneProcessBuildsTheOthersWaitAndRead) {
  const std::string file = path("bars");
  platform::FileClaim first(file);
  ASSERT_EQ(first.claim(0, {}), platform::ClaimRole::kBuild);
  // While the builder holds it: a wait that runs out, or is ended, gives none.
  EXPECT_EQ(roleInChild(file, 50), platform::ClaimRole::kNone);
  int looks = 0;
  platform::FileClaim impatient(file);
  EXPECT_EQ(impatient.claim(60000, [&] { return ++looks < 3; }), platform::ClaimRole::kNone);
  EXPECT_EQ(looks, 3);
  first.finish();
  EXPECT_EQ(roleInChild(file, 0), platform::ClaimRole::kRead);
  platform::FileClaim later(file);
  EXPECT_EQ(later.claim(0, {}), platform::ClaimRole::kRead);
}

TEST_F(ClaimedFileTest, ABuilderThatDiesPassesTheClaimOn) {
  const std::string file = path("bars");
  EXPECT_EQ(roleInChild(file, 0), platform::ClaimRole::kBuild);
  platform::FileClaim next(file);
  EXPECT_EQ(next.claim(0, {}), platform::ClaimRole::kBuild);
}

TEST_F(ClaimedFileTest, ADraftIsInPlaceOnlyOnceCommitted) {
  const std::string file = path("bars");
  {
    platform::FileDraft draft(file);
    ASSERT_TRUE(draft.open());
    ASSERT_TRUE(draft.writeAt(4, "tail", 4));
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_TRUE(fs::is_empty(folder_)) << "an abandoned draft is removed";
  platform::FileDraft draft(file);
  ASSERT_TRUE(draft.writeAt(4, "tail", 4));
  ASSERT_TRUE(draft.writeAt(0, "head", 4));
  ASSERT_TRUE(draft.commit());
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "headtail");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  fs::create_symlink(file, path("link"));
  EXPECT_LT(platform::openOwnFile(path("link")), 0) << "never through a link";
  EXPECT_EQ(platform::removeFilesStartingWith(folder_.string(), "ba"), 1);
  EXPECT_FALSE(fs::exists(file));
}

// Pages mapped where the file and the memory agree within a page, read
// elsewhere: the same bytes; a page written afterwards leaves the file as it was.
TEST_F(ClaimedFileTest, MemoryFilledFromAFileHoldsItsBytesMappedOrRead) {
  const size_t page = platform::pageSize();
  std::string content(7 * page + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + i / page);
  const std::string file = path("data");
  std::ofstream(file, std::ios::binary) << content;
  const int fd = platform::openOwnFile(file);
  ASSERT_GE(fd, 0);
  const struct {
    const char* title;
    size_t within;   // where the memory starts within its page
    uint64_t from;   // where the bytes start in the file
    bool map;
  } cases[] = {{"same place in a page: mapped", 40, 40, true},
               {"same place, whole pages: mapped", 0, page, true},
               {"another place: read", 40, 100, true},
               {"mapping not asked for: read", 40, 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const size_t bytes = 5 * page + 77;
    void* block = mmap(nullptr, 8 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 0x5A, 8 * page);
    char* dest = static_cast<char*>(block) + c.within;
    ASSERT_TRUE(platform::fillFromFile(fd, c.from, dest, bytes, c.map));
    EXPECT_EQ(std::string(dest, bytes), content.substr(c.from, bytes));
    EXPECT_EQ(static_cast<unsigned char>(dest[bytes]), 0x5A) << "nothing after the bytes";
    if (c.within > 0) EXPECT_EQ(static_cast<unsigned char>(dest[-1]), 0x5A) << "nothing before them";
    std::memset(dest, 0, bytes);
    munmap(block, 8 * page);
  }
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << "the file stays as it was";
  char small[16];
  EXPECT_FALSE(platform::fillFromFile(fd, content.size() - 8, small, sizeof small)) << "past the end";
  platform::closeFile(fd);
}

}  // namespace
