// The pausable engine clock: a paused clock stands still, a step adds exactly
// 0.1 second that survives the resume, and profiling slots add up readings.
#include "engine/core/timer.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// The clock and the profiling slots live outside the fixture, so each test begins with a reset
// clock and cleared slots, and the teardown resumes the clock so a pause can't leak into the next
// test.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    readTimer(kTimerReset);
    clearProfiles();
  }
  void TearDown() override { readTimer(kTimerResume); }
};

TEST_F(TimerTest, PausedClockStandsStillAndStepsAddATenthEach) {
  readTimer(kTimerPause);
  const double paused = readTimer(kTimerElapsed);
  EXPECT_EQ(readTimer(kTimerElapsed), paused);
  EXPECT_EQ(readTimer(kTimerPause), 0.0);
  EXPECT_EQ(readTimer(kTimerElapsed), paused) << "a second pause changes nothing";
  readTimer(kTimerStep);
  EXPECT_NEAR(readTimer(kTimerElapsed) - paused, 0.1, 1e-9);
  readTimer(kTimerStep);
  EXPECT_NEAR(readTimer(kTimerElapsed) - paused, 0.2, 1e-9);
  readTimer(kTimerResume);
  // The clock runs again here, so only a lower bound can be checked.
  EXPECT_GE(readTimer(kTimerElapsed), paused + 0.2 - 1e-9) << "the steps survive the resume";
}

TEST_F(TimerTest, IntervalReadingsWhilePausedAreZero) {
  readTimer(kTimerPause);
  // Discards the interval since an earlier reading; the next call then measures only the frozen
  // time between the two.
  timer();
  EXPECT_EQ(timer(), 0.0);
  readTimer(kTimerStep);
  EXPECT_NEAR(timer(), 100.0, 1e-6) << "a step is 100 ms of clock time";
}

TEST_F(TimerTest, ResetWhilePausedStartsFromNowAndRuns) {
  readTimer(kTimerPause);
  for (int i = 0; i < 100; ++i) readTimer(kTimerStep);  // 10 s of frozen time ahead
  readTimer(kTimerReset);
  const double elapsed = readTimer(kTimerElapsed);
  // Steps that outlived the reset would read about 10, a start left ahead of the clock about -10;
  // the bounds exclude both and leave room for a slow run.
  EXPECT_GT(elapsed, -1.0);
  EXPECT_LT(elapsed, 5.0);
}

TEST_F(TimerTest, RealTimeIgnoresThePauseAndUnknownModesGiveMinusOne) {
  readTimer(kTimerPause);
  const double before = readTimer(kTimerReal);
  readTimer(kTimerStep);
  EXPECT_GE(readTimer(kTimerReal), before);
  EXPECT_EQ(readTimer(7), -1.0);
  EXPECT_EQ(readTimer(-1), -1.0);
}

TEST_F(TimerTest, ProfileSlotsAccumulateTheirOwnReadings) {
  readTimer(kTimerPause);
  profileStart(0);
  readTimer(kTimerStep);
  profileStop(0);
  // A second start and stop on slot 0 adds to its total: 0.1 + 0.2 = 0.3.
  profileStart(0);
  readTimer(kTimerStep);
  readTimer(kTimerStep);
  profileStop(0);
  profileStart(5);
  profileStop(5);
  EXPECT_NEAR(profileTotal(0), 0.3, 1e-9);
  EXPECT_EQ(profileTotal(5), 0.0);
  // Indexes just outside the slots, at either end, must be tolerated.
  profileStart(kProfileSlots);
  profileStop(-1);
  EXPECT_EQ(profileTotal(kProfileSlots), 0.0);
}

}  // namespace
}  // namespace engine
