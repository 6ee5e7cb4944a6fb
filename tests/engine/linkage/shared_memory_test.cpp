// Script shared memory: the block's file, its first word and user area, what
// a second process sees, growing a smaller file, the offsets mapPtr refuses,
// and the R bridge shutdown.
#include "engine/linkage/shared_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/state/global_state.h"
#include "tests/ui/ui_test_support.h"

using namespace engine;

namespace {

// Tests script shared memory against a real file in a runtime folder of each test's own. mapInit
// creates or opens that file, and mapPtr turns user offsets into addresses inside the one mapping
// that the process holds. Since that mapping is process-wide state, TearDown unmaps it before the
// environment and the folder go back. Two tests fork a child to check a second process, which
// reports only through its exit code. The last test covers closing the R session instead.
class SharedMemoryTest : public ui_test::TempFolderTest {
 protected:
  // The shared-files folder of each test is a fresh one.
  void SetUp() override {
    TempFolderTest::SetUp();
    // A std::string can't be built from the null that getenv returns for an unset variable, hence
    // the empty text.
    savedRuntime_ = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    runtime_ = folder() + "run";
    std::filesystem::create_directories(runtime_);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unmapSharedMemory();
    setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    TempFolderTest::TearDown();
  }
  std::string blockFile() const { return runtime_ + "/tavro/TavroCore.sys"; }
  // Reads the four bytes just before user offset 0, so a block must be mapped when this is called.
  static uint32_t firstWord() {
    uint32_t w;
    std::memcpy(&w, static_cast<char*>(mapPtr(0)) - 4, 4);
    return w;
  }
  // lstat doesn't follow links, so a link would show its own mode; a missing path gives -1.
  static int mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }

  std::string runtime_, savedRuntime_;
};

TEST_F(SharedMemoryTest, NewBlockInAPrivateFile) {
  EXPECT_EQ(mapPtr(0), nullptr);
  EXPECT_EQ(mapInit(100), 100);
  EXPECT_EQ(sharedMemoryPath(), blockFile());
  // 100 user bytes and the 4-byte first word make 104; (104 >> 10) + 1 is one block of 1024.
  EXPECT_EQ(std::filesystem::file_size(blockFile()), 1024u);
  EXPECT_EQ(mode(runtime_ + "/tavro"), 0700);
  EXPECT_EQ(mode(blockFile()), 0600);
  EXPECT_EQ(firstWord(), 100u);
  char* area = static_cast<char*>(mapPtr(0));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(mapPtr(99), area + 99);
  EXPECT_EQ(area[50], 0);
  unmapSharedMemory();
  EXPECT_EQ(mapPtr(0), nullptr);
}

TEST_F(SharedMemoryTest, ASecondProcessSeesTheSameBlock) {
  ASSERT_EQ(mapInit(100), 100);
  std::strcpy(static_cast<char*>(mapPtr(10)), "from the first");
  const pid_t child = fork();
  if (child == 0) {
    bool ok = mapInit(100) == 100 && std::strcmp(static_cast<char*>(mapPtr(10)), "from the first") == 0;
    if (ok) std::strcpy(static_cast<char*>(mapPtr(50)), "from the second");
    // _exit ends the child here, so it never returns to the test runner to run TearDown or further
    // tests.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent has not called mapInit again: the child's text arrives through the mapping it
  // already had.
  EXPECT_STREQ(static_cast<char*>(mapPtr(50)), "from the second");
}

TEST_F(SharedMemoryTest, ASmallerFileGrowsAndALargerOneKeepsItsSize) {
  ASSERT_EQ(mapInit(100), 100);
  std::strcpy(static_cast<char*>(mapPtr(0)), "kept");
  EXPECT_EQ(mapInit(5000), 5000);
  EXPECT_EQ(std::filesystem::file_size(blockFile()), 5120u);  // (5004 >> 10) + 1 blocks
  EXPECT_STREQ(static_cast<char*>(mapPtr(0)), "kept");
  EXPECT_NE(mapPtr(5115), nullptr);
  EXPECT_EQ(firstWord(), 5000u);

  // The first word follows the latest request, even where the file stays larger.
  EXPECT_EQ(mapInit(10), 10);
  EXPECT_EQ(std::filesystem::file_size(blockFile()), 5120u);
  EXPECT_EQ(firstWord(), 10u);
}

TEST_F(SharedMemoryTest, OffsetsOutsideTheMappedFileAreRefused) {
  ASSERT_EQ(mapInit(100), 100);
  // The limit comes from the file, not from the 100 requested: 1024 - 4 leaves 1020 user bytes, so
  // 1019 is the last valid offset.
  const struct {
    int offset;
    bool mapped;
  } cases[] = {{0, true}, {1019, true}, {1020, false}, {-1, false}, {1 << 30, false}};
  for (const auto& c : cases) EXPECT_EQ(mapPtr(c.offset) != nullptr, c.mapped) << c.offset;
  // A refused size also drops the block mapped before.
  EXPECT_EQ(mapInit(-5), 0);
  EXPECT_EQ(mapPtr(0), nullptr);
}

// A file that can't grow (here: the process's file size limit) is mapped as
// it is, and mapInit reports the user area it really has.
TEST_F(SharedMemoryTest, AFileThatCannotGrowReportsItsRealSize) {
  ASSERT_EQ(mapInit(100), 100);
  // Unmapped before the fork, so that the child doesn't inherit a mapping; the 1024-byte file
  // stays.
  unmapSharedMemory();
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal kills a process that exceeds the limit; ignored, the growth fails
    // with an error that mapInit can handle.
    signal(SIGXFSZ, SIG_IGN);
    // Set in the child only, because an ordinary process can't raise a lowered hard limit again.
    // 5000 would need 5120 bytes; the file ends at 2048, leaving 2044 for the user.
    struct rlimit limit = {2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int area = mapInit(5000);
    _exit(area == 2044 && mapPtr(2043) && !mapPtr(2044) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SharedMemoryTest, LinksAndForeignFilesAreNeverMapped) {
  std::filesystem::create_directories(runtime_ + "/tavro");
  // Larger than the 1024 bytes needed, so the refusal can't be due to the size.
  writeFile("target", std::string(2048, 'T'));
  std::filesystem::create_symlink(folder() + "target", blockFile());
  EXPECT_EQ(mapInit(100), 0);
  EXPECT_EQ(readFile("target"), std::string(2048, 'T'));
  std::filesystem::remove(blockFile());

  std::filesystem::create_directories(blockFile());
  EXPECT_EQ(mapInit(100), 0);
  EXPECT_EQ(openSharedMap(blockFile(), 104), -1);
}

TEST_F(SharedMemoryTest, AnOpenFolderIsClosedToOthers) {
  std::filesystem::create_directories(runtime_ + "/tavro");
  // Set explicitly, since the mode of a newly created folder depends on the umask.
  chmod((runtime_ + "/tavro").c_str(), 0755);
  EXPECT_EQ(mapInit(100), 100);
  EXPECT_EQ(mode(runtime_ + "/tavro"), 0700);
}

TEST_F(SharedMemoryTest, RBridgeShutdown) {
  initGlobalState(0);
  // No session: nothing is loaded or called.
  closeRBridge();
  EXPECT_FALSE(std::filesystem::exists("r_deinit.txt"));

  // The stand-in library lies in the program folder of the test binary.
  g->RSession = 37;
  closeRBridge();
  // The file was absent after the first call, so this one wrote it, with the session number from
  // before the reset to 0.
  EXPECT_EQ(readFile("r_deinit.txt"), "37");
  EXPECT_EQ(g->RSession, 0);
  EXPECT_EQ(g->RLibrary, nullptr);
}

}  // namespace
