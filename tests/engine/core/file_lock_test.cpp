// The nesting "TAVRO_MSG" file-access lock: inner unlocks never release the
// system lock early, unbalanced unlocks do nothing, and levels opened while
// the no-lock mode flag is set release nothing. A second process (the platform
// tests' helper) stands in for another program instance.
#include "engine/core/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/flags.h"
#include "engine/state/global_state.h"
#include "platform/process.h"

namespace engine {
namespace {

class FileLockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Private lock folder, so that other running instances don't interfere.
    std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/locks";
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void SetUp() override {
    initGlobalState(0);
    while (fileAccessDepth() > 0) unlockFileAccess();
  }
  // Whether another instance could take the lock now.
  static bool freeForOthers() {
    const int pid = platform::startProcess({PLATFORM_HELPER, "try-lock", "TAVRO_MSG"});
    int status = -1;
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(platform::waitProcess(pid, 20000, &status));
    return status == 0;
  }
};

TEST_F(FileLockTest, NestedLocksReleaseOnlyAtTheOutermostUnlock) {
  ASSERT_TRUE(freeForOthers());
  lockFileAccess();
  EXPECT_FALSE(freeForOthers());
  lockFileAccess();  // a message printed inside the section
  unlockFileAccess();
  EXPECT_EQ(fileAccessDepth(), 1);
  EXPECT_FALSE(freeForOthers()) << "the inner unlock must not release the section";
  unlockFileAccess();
  EXPECT_EQ(fileAccessDepth(), 0);
  EXPECT_TRUE(freeForOthers());
}

TEST_F(FileLockTest, UnlockWithoutLockDoesNothing) {
  unlockFileAccess();
  EXPECT_EQ(fileAccessDepth(), 0);
  lockFileAccess();
  unlockFileAccess();
  unlockFileAccess();
  EXPECT_EQ(fileAccessDepth(), 0);
  EXPECT_TRUE(freeForOthers());
}

TEST_F(FileLockTest, LevelsOpenedWithoutLockReleaseNothing) {
  lockFileAccess();
  set(static_cast<int>(kModeNoLock));
  lockFileAccess();
  reset(static_cast<int>(kModeNoLock));
  unlockFileAccess();
  EXPECT_FALSE(freeForOthers()) << "the outer level still holds the lock";
  unlockFileAccess();
  EXPECT_TRUE(freeForOthers());

  set(static_cast<int>(kModeNoLock));
  lockFileAccess();
  EXPECT_TRUE(freeForOthers());
  unlockFileAccess();
  EXPECT_EQ(fileAccessDepth(), 0);
}

// The script's `lock` while another instance holds the lock: a stop ends the
// wait with 0 and nothing taken; once the other instance lets go, 1. The
// script's `unlock` answers whether a level was open.
TEST_F(FileLockTest, ScriptLockWaitsForOtherInstancesUnlessStopped) {
  const std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/locks/";
  const std::string ready = dir + "script_lock.ready", release = dir + "script_lock.release";
  std::remove(ready.c_str());
  std::remove(release.c_str());
  const int pid = platform::startProcess({PLATFORM_HELPER, "hold-lock", "TAVRO_MSG", ready, release});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(ready));

  g->StatusFlags |= kStatusStop;
  EXPECT_EQ(scriptLock(), 0);
  EXPECT_EQ(fileAccessDepth(), 0);
  EXPECT_EQ(scriptUnlock(), 0) << "nothing to release";

  g->StatusFlags &= ~kStatusStop;
  std::thread other([&] { std::ofstream(release) << "go"; });
  EXPECT_EQ(scriptLock(), 1);
  other.join();
  EXPECT_EQ(fileAccessDepth(), 1);
  EXPECT_FALSE(freeForOthers());
  EXPECT_EQ(scriptUnlock(), 1);
  EXPECT_EQ(fileAccessDepth(), 0);
  EXPECT_TRUE(freeForOthers());
  int status = -1;
  EXPECT_TRUE(platform::waitProcess(pid, 20000, &status));
  EXPECT_EQ(status, 0);
  std::remove(ready.c_str());
  std::remove(release.c_str());
}

}  // namespace
}  // namespace engine
