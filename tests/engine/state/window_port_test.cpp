// The window port's thread rule: the thread that installs a port is the
// window's thread; reaching the port from any other thread fails its assert,
// in the build type the tests run. Another thread posts a message with
// postToWindow, which reaches the window's queue.
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/engine/run/recording_window.h"

namespace {

using engine_test::RecordingWindow;

TEST(WindowPortThreadTest, TheInstallingThreadIsTheWindowsThread) {
  RecordingWindow window;
  window.install();
  EXPECT_EQ(engine::windowPort(), &window);
  bool elsewhere = true;
  std::thread([&] { elsewhere = engine::onWindowThread(); }).join();
  EXPECT_FALSE(elsewhere);
  // A port installed on another thread makes that thread the window's.
  RecordingWindow other;
  std::thread([&] {
    other.install();
    elsewhere = engine::onWindowThread();
  }).join();
  EXPECT_TRUE(elsewhere);
  EXPECT_FALSE(engine::onWindowThread());
  engine::setWindowPort(nullptr);
}

TEST(WindowPortThreadTest, PostingFromAnotherThreadReachesTheWindow) {
  RecordingWindow window;
  window.install();
  std::thread([] { engine::postToWindow(0x8002, 7, -3); }).join();
  EXPECT_EQ(window.calls, std::vector<std::string>{"postAppMessage 8002 7 -3"});
  engine::setWindowPort(nullptr);
  engine::postToWindow(0x8001, 0, 0);  // no window: nothing
  EXPECT_EQ(window.calls.size(), 1u);
}

#ifndef NDEBUG
using WindowPortThreadDeathTest = ::testing::Test;

TEST_F(WindowPortThreadDeathTest, ThePortFromAnotherThreadFailsItsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingWindow window;
  window.install();
  EXPECT_DEATH(std::thread([] { engine::windowPort(); }).join(), "onWindowThread");
  EXPECT_DEATH(std::thread([] { engine::runStopped(); }).join(), "onWindowThread");
  engine::setWindowPort(nullptr);
  std::thread([] { EXPECT_EQ(engine::windowPort(), nullptr); }).join();  // no window: any thread may ask
}
#endif

}  // namespace
