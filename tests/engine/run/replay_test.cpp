// The chart viewer's replay: a step command while no run is active starts a
// replay run of the strategy library "Bars" (200 hourly bars, LookBack 80),
// which runs through the lookback and then pauses after every bar; each
// further step command lets exactly one bar through, and a run-on command
// lets the run finish. The recording window's message pump plays the viewer:
// whenever the run waits for a step it notes the bar and sends the next
// command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "recording_services.h"
#include "session_fixture.h"
#include "tests/ui/ui_test_support.h"

using namespace engine;

namespace {

// The viewer behind the message pump: while the run is paused waiting for a
// step, it records the current bar and the bars the library has seen, then
// steps (after `steps` commands it runs on; with `stop` it presses Stop).
struct ViewerPump {
  void operator()() {
    const bool waiting = (g->StatusFlags & kStatusPaused) &&
                         !(g->StatusFlags & (kStatusStep | kStatusRunOn)) &&
                         window->answers.runMode == engine::kRunModeReplay;
    if (!waiting) return;
    pausedAt.push_back(g->CurrentBar);
    barsSeen.push_back(countBars());
    if (stop)
      window->answers.runMode = engine::kRunModeIdle;  // the Stop button
    else
      onViewerCommand(pausedAt.size() <= static_cast<size_t>(steps) ? 1 : 2);
  }
  static int countBars() {
    std::ifstream in("Data/Bars_calls.txt");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("bar ", 0) == 0;
    return n;
  }
  engine_test::RecordingWindow* window = nullptr;
  int steps = 5;
  bool stop = false;
  std::vector<int> pausedAt, barsSeen;
};

class ReplayTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-replay"); }
  void SetUp() override {
    openSession(&analysis, &parts);
    window.answers.console = false;
    pump.window = &window;
    window.onPump = [this] { pump(); };
    window.answers.runMode = engine::kRunModeIdle;
    window.answers.assetName = "EUR/USD";
    useLibrary("Bars");
    useHourlyBars(parts);
  }
  void TearDown() override { closeSession(); }

  ViewerPump pump;
  engine_test::Calls calls;
  engine_test::RecordingAnalysis analysis{calls};
  engine_test::RecordingParts parts{calls};
};

// LookBack 80: bars 1..79 are the lookback, bar 80 the first simulated bar.
// The run pauses after bar 80 and after each bar a step lets through; the
// library has seen exactly one bar more at every pause.
TEST_F(ReplayTest, EachStepCommandAdvancesExactlyOneBar) {
  window.answers.runMode = engine::kRunModeIdle;
  onViewerCommand(1);
  EXPECT_EQ(pump.pausedAt, (std::vector<int>{80, 81, 82, 83, 84, 85}));
  EXPECT_EQ(pump.barsSeen, (std::vector<int>{80, 81, 82, 83, 84, 85}));
  EXPECT_EQ(ViewerPump::countBars(), 200) << "after the run-on command the run finished its bars and ended them";
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle) << "the replay run has ended";
  EXPECT_TRUE(g->ModeFlags & kModeSingleStep);
}

// Stop during the first pause ends the replay run without another bar.
TEST_F(ReplayTest, StopWhilePausedEndsTheReplay) {
  pump.stop = true;
  window.answers.runMode = engine::kRunModeIdle;
  onViewerCommand(1);
  EXPECT_EQ(pump.pausedAt, (std::vector<int>{80}));
  EXPECT_EQ(ViewerPump::countBars(), 80);
  EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle);
}

}  // namespace
