// The lock on a file of the caller's choosing: a second taker is refused
// while it is held, and the file is there only while it is held: the holder
// removes it as it lets go (never a file that took the name meanwhile), and
// a file left by a holder that died is taken as it is.
#include "platform/held_file_lock.h"
#include "tests/platform/temp_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class HeldFileLockTest : public tavro_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    file_ = path("Script.lock");
  }
  std::string file_;
};

TEST_F(HeldFileLockTest, TheFileIsThereWhileTheLockIsHeld) {
  platform::HeldFileLock first, second;
  ASSERT_EQ(first.take(file_), platform::HeldFileLock::Result::kHeld);
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(second.take(file_), platform::HeldFileLock::Result::kTaken);
  EXPECT_TRUE(fs::exists(file_)) << "a refused taker leaves the holder's file";
  first.release();
  EXPECT_FALSE(fs::exists(file_));
  ASSERT_EQ(second.take(file_), platform::HeldFileLock::Result::kHeld);
  {
    platform::HeldFileLock third;
    EXPECT_EQ(third.take(file_), platform::HeldFileLock::Result::kTaken);
  }
  EXPECT_TRUE(fs::exists(file_)) << "an object that never held it removes nothing";
  // A file that took the name while the lock was held is not the holder's.
  fs::rename(file_, folder_ / "moved.lock");
  std::ofstream(file_) << "another's\n";
  second.release();
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_TRUE(fs::exists(folder_ / "moved.lock"));
}

TEST_F(HeldFileLockTest, AFileLeftByAHolderThatDiedIsTakenAndRemoved) {
  std::ofstream(file_) << "";
  {
    platform::HeldFileLock lock;
    ASSERT_EQ(lock.take(file_), platform::HeldFileLock::Result::kHeld);
  }
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
