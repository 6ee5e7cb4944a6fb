// The window port's install: the thread that installs a port is the window's
// thread, and reaching the port from any other thread fails its assert in the
// build type the tests run; another thread posts a message with postToWindow,
// which reaches the window's queue. Without an installed port, asking for it
// (directly or through the stop check) ends the program naming the port; only
// a message posted after the port was taken out is dropped.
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
  EXPECT_EQ(&engine::windowPort(), &window);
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
  std::thread([] { engine::postToWindow(0x8001, 0, 0); }).join();  // the window has ended: dropped
  EXPECT_EQ(window.calls.size(), 1u);
}

using WindowPortDeathTest = ::testing::Test;

// Every way of asking for the port without one ends the program with the
// same text as any missing service.
TEST_F(WindowPortDeathTest, AskingWithoutAPortEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingWindow window;
  window.install();
  engine::initGlobalState(0);
  engine::setWindowPort(nullptr);
  EXPECT_DEATH(engine::windowPort(), "service WindowPort not installed");
  EXPECT_DEATH(engine::runStopped(), "service WindowPort not installed");
  EXPECT_DEATH(engine::runModeOn(), "service WindowPort not installed");
  // A requested stop is answered before the port is asked.
  engine::g->StatusFlags |= engine::kStatusStop;
  EXPECT_TRUE(engine::runStopped());
  window.install();
  engine::initGlobalState(0);
}

#ifndef NDEBUG
TEST_F(WindowPortDeathTest, ThePortFromAnotherThreadFailsItsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingWindow window;
  window.install();
  EXPECT_DEATH(std::thread([] { engine::windowPort(); }).join(), "onWindowThread");
  EXPECT_DEATH(std::thread([] { engine::runStopped(); }).join(), "onWindowThread");
  engine::setWindowPort(nullptr);
}
#endif

}  // namespace
