// Named locks between processes (a second process is platform_helper), between
// threads of one process, and nesting within a thread.
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

// A lock name of its own per test process, so parallel test runs don't meet.
std::string uniqueName(const char* base) {
  // Calls with the same base give the same name throughout the process;
  // NameCannotLeaveTheLockFolder builds its paths on that.
  return std::string(base) + "_" + std::to_string(getpid());
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Polls about once a millisecond, so it gives up after 20 s at the earliest; the last check
// decides the result.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 20000 && !exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return exists(path);
}

// The name goes into the path as it stands, so this fits only names that the lock uses unchanged
// as its file name.
void removeLockFile(const std::string& name) {
  std::remove((std::string(platform::lockFolder()) + "/" + name + ".lock").c_str());
}

// Returns the helper's exit status: 0 when it took the lock at once and gave it back, 1 when the
// lock was held. It has to be another process, since a second attempt on this thread would just
// nest.
int tryLockInOtherProcess(const std::string& name) {
  int pid = platform::startProcess({PLATFORM_HELPER, "try-lock", name});
  EXPECT_GT(pid, 0);
  int status = -1;
  EXPECT_TRUE(platform::waitProcess(pid, 20000, &status));
  return status;
}

TEST(NamedLockTest, LockFolderIsPrivate) {
  std::string folder = platform::lockFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  // lstat doesn't follow a symbolic link, so a link in the folder's place fails the directory
  // check.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(NamedLockTest, OtherProcessWaitsUntilReleased) {
  const std::string name = uniqueName("TAVRO_TEST_A");
  const std::string ready = std::string(TAVRO_TEST_BIN_DIR) + "/" + name + ".ready";
  const std::string release = std::string(TAVRO_TEST_BIN_DIR) + "/" + name + ".release";
  // A leftover ready file would end the wait below before the helper has the lock, and a leftover
  // release file would let the helper give it up at once.
  std::remove(ready.c_str());
  std::remove(release.c_str());

  int pid = platform::startProcess({PLATFORM_HELPER, "hold-lock", name, ready, release});
  ASSERT_GT(pid, 0);
  // The helper writes this file only after it has taken the lock, so from here on the lock is
  // surely held elsewhere.
  ASSERT_TRUE(waitForFile(ready));

  platform::NamedLock lock(name.c_str());
  EXPECT_FALSE(lock.acquire(30));
  EXPECT_EQ(lock.depth(), 0);

  // The file's existence alone is the signal; the helper looks for it about every millisecond and
  // then releases.
  FILE* f = std::fopen(release.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(lock.acquire(20000));
  EXPECT_EQ(lock.depth(), 1);
  int status = -1;
  EXPECT_TRUE(platform::waitProcess(pid, 20000, &status));
  EXPECT_EQ(status, 0);

  // Held here: the other process can't take it; released: it can.
  EXPECT_EQ(tryLockInOtherProcess(name), 1);
  lock.release();
  EXPECT_EQ(tryLockInOtherProcess(name), 0);
  std::remove(ready.c_str());
  std::remove(release.c_str());
  removeLockFile(name);
}

TEST(NamedLockTest, NestsWithinTheProcess) {
  const std::string name = uniqueName("TAVRO_TEST_B");
  platform::NamedLock lock(name.c_str());
  platform::NamedLock sameName(name.c_str());
  EXPECT_STREQ(lock.name(), name.c_str());
  ASSERT_TRUE(lock.acquire(0));
  ASSERT_TRUE(sameName.acquire(0));  // the same lock, one level deeper
  ASSERT_TRUE(lock.acquire());
  // The depth belongs to the name, not to the object: two levels from lock and one from sameName
  // make 3, seen through either.
  EXPECT_EQ(lock.depth(), 3);
  EXPECT_EQ(sameName.depth(), 3);
  lock.release();
  sameName.release();
  EXPECT_EQ(lock.depth(), 1);
  // One level is left after two of three releases, and that still keeps other processes out.
  EXPECT_EQ(tryLockInOtherProcess(name), 1);
  lock.release();
  EXPECT_EQ(lock.depth(), 0);
  EXPECT_EQ(tryLockInOtherProcess(name), 0);
  lock.release();  // one release too many changes nothing
  EXPECT_EQ(lock.depth(), 0);
  ASSERT_TRUE(lock.acquire(0));
  lock.release();
  removeLockFile(name);
}

// A lock object that goes away gives back what it took: a claim held in a
// member that is reset is free for other processes. What another object of
// the name took stays taken.
TEST(NamedLockTest, AnObjectThatGoesAwayGivesBackItsLevels) {
  const std::string name = uniqueName("TAVRO_TEST_D");
  {
    platform::NamedLock lock(name.c_str());
    ASSERT_TRUE(lock.acquire(0));
    ASSERT_TRUE(lock.acquire(0));
    // Both levels are still held when the block ends, so the destructor has to give back two, not
    // one.
    EXPECT_EQ(tryLockInOtherProcess(name), 1);
  }
  EXPECT_EQ(tryLockInOtherProcess(name), 0);

  platform::NamedLock kept(name.c_str());
  ASSERT_TRUE(kept.acquire(0));
  {
    platform::NamedLock other(name.c_str());
    ASSERT_TRUE(other.acquire(0));
    EXPECT_EQ(kept.depth(), 2);
  }
  EXPECT_EQ(kept.depth(), 1);
  EXPECT_EQ(tryLockInOtherProcess(name), 1);
  {
    platform::NamedLock released(name.c_str());
    ASSERT_TRUE(released.acquire(0));
    // The destructor runs right after this with nothing left to give back; a second release there
    // would take kept's level and bring the depth to 0.
    released.release();
  }
  EXPECT_EQ(kept.depth(), 1) << "a level given back is not given back twice";
  kept.release();
  EXPECT_EQ(tryLockInOtherProcess(name), 0);
  removeLockFile(name);
}

TEST(NamedLockTest, OtherThreadWaits) {
  const std::string name = uniqueName("TAVRO_TEST_C");
  platform::NamedLock lock(name.c_str());
  ASSERT_TRUE(lock.acquire());

  std::atomic<bool> released{false};
  // -1 until the thread has made its first attempt, then 1 for a time-out or 0 if it got the lock.
  std::atomic<int> timedOut{-1};
  std::atomic<bool> gotItAfterRelease{false};
  std::thread other([&] {
    platform::NamedLock mine(name.c_str());
    timedOut = mine.acquire(20) ? 0 : 1;
    mine.release();  // not held by this thread: ignored
    if (mine.acquire()) {
      gotItAfterRelease = released.load();
      mine.release();
    }
  });
  while (timedOut.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(timedOut.load(), 1);
  // The other thread's stray release may already have run; it must not take away this thread's
  // level.
  EXPECT_EQ(lock.depth(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Set before the release: the other way round, the waiting thread could get the lock and still
  // read false.
  released = true;
  lock.release();
  other.join();
  EXPECT_TRUE(gotItAfterRelease.load());
  EXPECT_EQ(lock.depth(), 0);
  removeLockFile(name);
}

TEST(NamedLockTest, NameCannotLeaveTheLockFolder) {
  const std::string name = "../" + uniqueName("escape");
  platform::NamedLock lock(name.c_str());
  ASSERT_TRUE(lock.acquire(0));
  lock.release();
  std::string folder = platform::lockFolder();
  std::string outside = folder + "/../" + uniqueName("escape") + ".lock";
  EXPECT_FALSE(exists(outside));
  // For a process id of 42, "../escape_42" is expected as "_.._escape_42.lock": the slash is
  // replaced by an underscore and another one stands in front. The file is still there after the
  // release, which is why the tests delete their lock files themselves.
  std::string inside = folder + "/_.._" + uniqueName("escape") + ".lock";
  EXPECT_TRUE(exists(inside));
  std::remove(inside.c_str());
}

}  // namespace
