// Training processes as the program starts them: the argument vector of a
// core process (read back from a stand-in program that records what it was
// given; how the started program's command line reads it back is tested with
// the command line, tests/ui), one process per core, and the hand-over of a
// whole run.
#include "analysis/training_processes.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/assets/asset_record.h"
#include "engine/run/training_processes.h"
#include "engine/run/window_state_sources.h"
#include "engine/state/global_state.h"
#include "platform/process.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace analysis {
namespace {

using engine::g;
using Args = std::vector<std::string>;

class TrainingProcessesTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    writeFile("Strategy/My Script.c", "");
    writeFile("Strategy/Other.c", "");
    window.answers.scriptName = "My Script";
    window.answers.scriptPath = "Strategy/My Script.c";
    window.answers.assetName = "GER 40";
    window.answers.assetBox = {"EUR/USD", "GER 40"};
    window.install();
    engine::initGlobalState(0);
    engine::g->CurrentAsset = nullptr;  // no asset loaded: the window's selection is handed over
    engine::useWindowStateSources();
    record = folder() + "cores.rec";
    setenv("FAKE_CORE_RECORD", record.c_str(), 1);
    unsetenv("FAKE_CORE_SLEEP_MS");
    setCoreProgram(FAKE_CORE);
  }
  void TearDown() override {
    for (int i = 0; i < engine::kMaxTrainProcesses; ++i) {  // only the processes this test started
      int& pid = engine::trainProcessSlots()[i];
      if (pid > 0) platform::killProcess(pid), platform::waitProcess(pid, 5000);
      pid = 0;
    }
    setCoreProgram("");
    engine::initGlobalState(0);
    engine::setStateSources(nullptr);  // the recording double again at the next test
    TempFolderTest::TearDown();
  }

  // Waits for the process of the core to end; its slot is emptied.
  void finish(int core) {
    int& pid = engine::trainProcessSlots()[core - 1];
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_TRUE(platform::waitProcess(pid, 10000, &status));
    EXPECT_EQ(status, 0);
    pid = 0;
  }

  // The argument vectors the stand-in was started with, in order.
  std::vector<Args> started() const {
    std::vector<Args> out;
    std::istringstream in(readFile(record));
    std::string line;
    while (std::getline(in, line)) {
      Args args;
      for (size_t p = 0, e; (e = line.find('\0', p)) != std::string::npos; p = e + 1)
        args.push_back(line.substr(p, e - p));
      out.push_back(args);
    }
    return out;
  }

  bool slotsEmpty() const {
    return std::all_of(engine::trainProcessSlots(), engine::trainProcessSlots() + engine::kMaxTrainProcesses,
                       [](int pid) { return pid == 0; });
  }

  engine_test::RecordingWindow window;
  std::string record;
};

TEST_F(TrainingProcessesTest, ArgumentsByCycle) {
  const struct {
    int cycle;
    Args tail;  // after the asset
  } cases[] = {
      {4, {"-cycle", "4", "-train"}},
      {0, {"-train"}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    Args expected = {"Tavro", "Trend", "-h", "-core", "3", "-a", "EUR/USD"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(coreProcessArguments("Tavro", "Trend", 3, "EUR/USD", c.cycle), expected) << c.cycle;
  }
}

// Names with blanks arrive as one argument each (the command line of the
// started program reads this vector back as its core, cycle, script and
// asset: tests/ui/command_line_test.cpp).
TEST_F(TrainingProcessesTest, StartedProcessGetsTheArgumentVectorAndTrainsItsCore) {
  startCoreProcess(3, 4);
  finish(3);
  const Args expected = {FAKE_CORE, "My Script", "-h", "-core", "3", "-a", "GER 40", "-cycle", "4", "-train"};
  ASSERT_EQ(started(), std::vector<Args>{expected});
}

// Once assets are loaded, the current asset is the one handed over.
TEST_F(TrainingProcessesTest, CurrentAssetIsHandedOver) {
  engine::AssetRecord asset{};
  std::snprintf(asset.Name, sizeof asset.Name, "EUR/USD");
  g->CurrentAsset = &asset;
  startCoreProcess(2, 0);
  finish(2);
  ASSERT_EQ(started().size(), 1u);
  EXPECT_EQ(started()[0][6], "EUR/USD");
}

TEST_F(TrainingProcessesTest, OneProcessPerCoreAndOnlyCoresUpTo72) {
  setenv("FAKE_CORE_SLEEP_MS", "10000", 1);
  startCoreProcess(2, 0);
  const int pid = engine::trainProcessSlots()[1];
  ASSERT_GT(pid, 0);
  startCoreProcess(2, 0);  // still running: not started again
  EXPECT_EQ(engine::trainProcessSlots()[1], pid);
  startCoreProcess(73, 0);
  startCoreProcess(0, 0);
  for (int i = 0; i < 1000 && started().empty(); ++i)  // the record is written before the sleep
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  platform::killProcess(pid);
  ASSERT_TRUE(platform::waitProcess(pid, 5000));
  engine::trainProcessSlots()[1] = 0;
  EXPECT_EQ(started().size(), 1u);
  EXPECT_TRUE(slotsEmpty());
}

TEST_F(TrainingProcessesTest, FailedStartLeavesTheSlotEmpty) {
  setCoreProgram(folder() + "no such program");
  startCoreProcess(2, 0);
  EXPECT_TRUE(slotsEmpty());
}

// The hand-over of a whole run (CoreHandOff) as the set-up call asks for it.
TEST_F(TrainingProcessesTest, HandOverOfTheRun) {
  const struct {
    int handOff, coreNumber, result;
    int startedCore;  // 0 = none
  } cases[] = {
      {0, 1, 1, 0},   // no hand-over: the run goes on here
      {5, 5, 1, 0},   // this process is that core
      {5, 1, 0, 5},   // the main process starts it and stops
      {5, 3, 0, 0},   // another training process stops
      {80, 1, 0, 0},  // no such core
  };
  for (const auto& c : cases) {
    std::remove(record.c_str());
    g->CoreHandOff = c.handOff;
    g->CoreNumber = c.coreNumber;
    EXPECT_EQ(startCoreProcesses(), c.result) << c.handOff << " " << c.coreNumber;
    if (c.startedCore == 0) {
      EXPECT_TRUE(slotsEmpty());
      continue;
    }
    finish(c.startedCore);
    const Args expected = {FAKE_CORE, "My Script", "-h", "-core", "5", "-a", "GER 40"};
    EXPECT_EQ(started(), std::vector<Args>{expected});
  }
}

}  // namespace
}  // namespace analysis
