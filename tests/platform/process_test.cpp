// Child processes: exit statuses, arguments passed unchanged (no shell in
// between), the working folder, time-outs and killing.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The file's bytes; "" or what was read when it can't be read (a file of
// /proc whose process ends meanwhile fails its read: the copy stops there,
// nothing throws).
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(TAVRO_TEST_BIN_DIR) + "/process_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    unlink((dir_ + "/out").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(ProcessTest, ExitStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"/bin/true"}, 0},
      {{"/bin/false"}, 1},
      {{"true"}, 0},  // found through PATH
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -9 $$"}, 128 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    int pid = platform::startProcess(c.args);
    ASSERT_GT(pid, 0);
    int status = -1;
    EXPECT_TRUE(platform::waitProcess(pid, -1, &status));
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
  const std::string out = dir_ + "/out";
  std::vector<std::string> passed = {"two words", "\"quoted\"", "it's", "", "$HOME", "*",
                                     "a\\b", "semi;colon && echo x", "line\nbreak"};
  std::vector<std::string> args = {PLATFORM_HELPER, "write-args", out};
  args.insert(args.end(), passed.begin(), passed.end());
  int pid = platform::startProcess(args);
  ASSERT_GT(pid, 0);
  int status = -1;
  ASSERT_TRUE(platform::waitProcess(pid, 20000, &status));
  ASSERT_EQ(status, 0);
  std::string expected;
  for (const std::string& a : passed) expected += a + '\0';
  EXPECT_EQ(readFile(out), expected);
}

TEST_F(ProcessTest, WorkingFolder) {
  int pid = platform::startProcess({PLATFORM_HELPER, "write-cwd", "out"}, dir_);
  ASSERT_GT(pid, 0);
  int status = -1;
  ASSERT_TRUE(platform::waitProcess(pid, 20000, &status));
  ASSERT_EQ(status, 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  EXPECT_EQ(readFile(dir_ + "/out"), real);

  EXPECT_EQ(platform::startProcess({"/bin/true"}, dir_ + "/missing"), -1);
}

TEST_F(ProcessTest, StartFailures) {
  EXPECT_EQ(platform::startProcess({}), -1);
  EXPECT_EQ(platform::startProcess({"/nonexistent/program"}), -1);
  EXPECT_EQ(platform::startProcess({"tavro-no-such-program"}), -1);
}

TEST_F(ProcessTest, TimeoutAndKill) {
  int pid = platform::startProcess({"/bin/sleep", "60"});
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(platform::waitProcess(pid, 10));
  EXPECT_TRUE(platform::processRunning(pid));
  platform::killProcess(pid);
  int status = -1;
  EXPECT_TRUE(platform::waitProcess(pid, -1, &status));
  EXPECT_EQ(status, 128 + 9);
  EXPECT_FALSE(platform::processRunning(pid));
}

TEST_F(ProcessTest, EndedChildIsNotRunningBeforeItIsWaitedFor) {
  int pid = platform::startProcess({"/bin/true"});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 20000 && platform::processRunning(pid); ++i) usleep(1000);
  EXPECT_FALSE(platform::processRunning(pid));
  int status = -1;
  EXPECT_TRUE(platform::waitProcess(pid, 0, &status));  // still there to be reaped
  EXPECT_EQ(status, 0);
}

// The wait for a process's end: it returns once the process has ended
// (without reaping it, so its status is still there), and after the time-out
// while it runs on.
TEST_F(ProcessTest, AwaitProcessEnd) {
  const struct {
    const char* seconds;
    int timeoutMs;
    bool ended;
  } cases[] = {
      {"0", 600000, true},  // ends long before the time-out
      {"0.2", 600000, true},
      {"60", 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const int pid = platform::startProcess({"/bin/sleep", c.seconds});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(platform::awaitProcessEnd(pid, c.timeoutMs), c.ended);
    EXPECT_EQ(platform::processRunning(pid), !c.ended);
    if (!c.ended) platform::killProcess(pid);
    int status = -1;
    EXPECT_TRUE(platform::waitProcess(pid, -1, &status));  // reaped only here
    EXPECT_EQ(status, c.ended ? 0 : 128 + 9);
  }
  EXPECT_TRUE(platform::awaitProcessEnd(0, 10));  // no process: nothing to wait for
}

// A process bound to its parent ends with it: the helper in the middle
// starts a bound one and exits, and the bound one (now nobody's child here)
// is gone soon after, though it meant to sleep for a minute. Binding to a
// parent that is not the parent any more says so.
TEST_F(ProcessTest, AProcessBoundToItsParentEndsWithIt) {
  int status = -1;
  const int stranger = platform::startProcess({PLATFORM_HELPER, "bind", "1", dir_ + "/out"});
  ASSERT_GT(stranger, 0);
  EXPECT_TRUE(platform::waitProcess(stranger, -1, &status));
  EXPECT_EQ(status, 1);

  const int middle = platform::startProcess({PLATFORM_HELPER, "start-bound", dir_ + "/out"});
  ASSERT_GT(middle, 0);
  ASSERT_TRUE(platform::waitProcess(middle, -1, &status));
  ASSERT_EQ(status, 0);
  const int bound = std::atoi(readFile(dir_ + "/out").c_str());
  ASSERT_GT(bound, 0);
  // Ended (a zombie until its new parent reaps it counts as ended), looked
  // at for at most 20 s.
  const auto ended = [bound] {
    const std::string stat = readFile("/proc/" + std::to_string(bound) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0);
  };
  for (int i = 0; i < 2000 && !ended(); ++i) usleep(10000);
  EXPECT_TRUE(ended());
  if (!ended()) kill(bound, SIGKILL);
}

}  // namespace
