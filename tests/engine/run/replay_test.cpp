// The chart viewer's replay: a step command while no run is active starts a
// replay run of the strategy library "Bars" (200 hourly bars, LookBack 80),
// which runs through the lookback and then pauses after every bar; each
// further step command lets exactly one bar through, and a run-on command
// lets the run finish; a replay stopped at a bar lets other runs have its log
// while it waits. The recording window's message pump plays the viewer:
// whenever the run waits for a step it notes the bar and sends the next
// command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "platform/folders.h"
#include "platform/named_lock.h"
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

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file by which the runs in this folder claim the log of the name, as
// the named lock makes it.
std::string logLockFile(const std::string& log) {
  std::string name = "TAVRO_LOG_" + platform::programFolder();
  if (name.back() != '/') name += '/';
  name += log;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') c = '_';
  return std::string(platform::lockFolder()) + "/" + name + ".lock";
}

// A replay stopped at a bar ("Replay" released: no step comes by itself)
// waits for good; meanwhile its log is on disk with every line so far, and
// no claim of the replay keeps another run in this folder from writing a log
// of that name. Left alone, the log is taken up again by the replay's next
// line and goes on; taken by another run meanwhile, it is left to that run,
// and the replay goes on in a fresh log of its own and says so. Once the
// replay has ended, it holds no claim on either log.
TEST_F(ReplayTest, AStoppedReplayLeavesItsLogFree) {
  const std::string warning =
      "\nWarning: Bars_test.log is being written by another Tavro run in this folder - this run writes "
      "Bars_test_2.log";
  for (const bool takenMeanwhile : {false, true}) {
    SCOPED_TRACE(takenMeanwhile ? "taken by another run meanwhile" : "left alone");
    for (const char* name : {"Log/Bars_test.log", "Log/Bars_test_2.log"}) std::filesystem::remove(name);
    window.lines.clear();
    int pauses = 0;
    bool freeWhilePaused = false;
    std::string logWhilePaused;
    int other = -1;  // the other run's hold on the log
    window.onPump = [&] {
      const bool waiting = (g->StatusFlags & kStatusPaused) && !(g->StatusFlags & (kStatusStep | kStatusRunOn)) &&
                           window.answers.runMode == engine::kRunModeReplay;
      if (!waiting) return;
      if (++pauses == 1) {
        printMessage(kPrintWindowLog, "\nbefore the pause");
        onViewerCommand(4);  // "Replay" released
        return;
      }
      const int fd = open(logLockFile("Log/Bars_test.log").c_str(), O_RDWR | O_CREAT, 0600);
      freeWhilePaused = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
      logWhilePaused = fileText("Log/Bars_test.log");
      if (takenMeanwhile && freeWhilePaused) {
        other = fd;
        std::ofstream("Log/Bars_test.log", std::ios::binary) << "the other run's lines\n";
      } else if (fd >= 0) {
        close(fd);
      }
      onViewerCommand(2);  // Skip: the replay runs to its end
      printMessage(kPrintWindowLog, "\nafter the pause");
    };
    window.answers.runMode = engine::kRunModeIdle;
    onViewerCommand(1);
    if (other >= 0) close(other);
    ASSERT_EQ(pauses, 2);
    EXPECT_TRUE(freeWhilePaused) << "no claim on the log while the replay waits";
    EXPECT_NE(logWhilePaused.find("\nbefore the pause"), std::string::npos) << logWhilePaused;
    EXPECT_EQ(window.answers.runMode, engine::kRunModeIdle) << "the replay has ended";
    const std::string log = fileText("Log/Bars_test.log");
    if (!takenMeanwhile) {
      EXPECT_EQ(log.substr(0, logWhilePaused.size()), logWhilePaused) << log;
      EXPECT_NE(log.find("\nafter the pause", logWhilePaused.size()), std::string::npos) << log;
      EXPECT_FALSE(std::filesystem::exists("Log/Bars_test_2.log"));
      EXPECT_EQ(window.messages().find("Warning"), std::string::npos) << window.messages();
    } else {
      EXPECT_EQ(log, "the other run's lines\n") << "left to the other run";
      const std::string own = fileText("Log/Bars_test_2.log");
      EXPECT_EQ(own.rfind(warning + "\nafter the pause", 0), 0u) << own;
      EXPECT_NE(window.messages().find(warning.substr(1)), std::string::npos) << window.messages();
    }
    for (const char* name : {"Log/Bars_test.log", "Log/Bars_test_2.log"}) {
      const int fd = open(logLockFile(name).c_str(), O_RDWR | O_CREAT, 0600);
      EXPECT_TRUE(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) << name << ": free once the replay has ended";
      if (fd >= 0) close(fd);
    }
  }
}

}  // namespace
