// The end of a Train run's cycles on several cores: the main process trains
// its own walk-forward cycles (1, 1 + cores, ...), then waits for the training
// processes it started; a stop during that wait ends the run and the
// processes with it. The training processes here are stand-ins started by the
// analysis double: `sleep` for a while.
#include <errno.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/file_names.h"
#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/run/training_processes.h"
#include "engine/state/global_state.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "recording_services.h"
#include "session_fixture.h"
#include "tests/ui/ui_test_support.h"

using namespace engine;

namespace {

// Starts a sleeping process for each training core and puts it in the
// window's table, as the analysis library does with a copy of the program.
class SleepingCores : public engine_test::RecordingAnalysis {
 public:
  explicit SleepingCores(engine_test::Calls& calls) : RecordingAnalysis(calls) {}
  void startCoreProcess(int core, int totalCycle) override {
    RecordingAnalysis::startCoreProcess(core, totalCycle);
    // What the process of cycle 2 hands over, written as it writes it (or,
    // with a foreign head, as another training's process would have).
    if (!handBack.empty() && !foreignHead)
      engine::writeHandOverFile(engine::kHandOverTexts, 2, handBack);
    else if (!handBack.empty())
      std::ofstream(handBackFile(), std::ios::binary) << *foreignHead << handBack;
    if (!selections.empty()) engine::writeHandOverFile(engine::kHandOverSelections, 2, selections);
    const int pid = platform::startProcess(program.empty() ? std::vector<std::string>{"sleep", seconds} : program);
    engine::trainProcessSlots()[core - 1] = pid;
    pids.push_back(pid);
  }
  // The progress display of a training step, as the window shows it.
  void showRunProgress() override {
    ++cycleEnds;
    if (window) window->setResultText("Walk[" + std::to_string(g->WFOCycle) + "] Parameter[7] EUR/USD");
    if (window) window->drawProgress(3, 0xffb4b4);
  }
  engine::WindowPort* window = nullptr;

  // Cycle 2's hand-over files, named as the training process names them.
  static std::string handBackFile() { return platform::convertPath(engine::scriptDataFileName("lines", 2)); }
  static std::string selectionsFile() { return platform::convertPath(engine::scriptDataFileName("steps", 2)); }

  std::string seconds = "0.2";
  std::vector<std::string> program;  // started instead of `sleep` when not empty
  std::string handBack;     // what the process of cycle 2 hands back, when not empty
  std::optional<std::string> foreignHead;  // a head for it other than this training's own
  std::string selections;   // its parameter selections, when not empty
  std::vector<int> pids;
  int cycleEnds = 0;
};

class TrainingWaitTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-cores"); }
  void SetUp() override {
    openSession(&analysis, &parts);
    analysis.window = &window;
    // Stops the run at the first message pump once `stopAfter` cycles have ended.
    window.onPump = [this] {
      if (stopAfter > 0 && analysis.cycleEnds >= stopAfter) window.answers.runMode = engine::kRunModeIdle;
    };
    window.answers.runMode = engine::kRunModeTrain;
    window.answers.assetName = "EUR/USD";
    window.answers.diagnostics = true;
    useHourlyBars(parts);
  }
  void TearDown() override {
    for (int pid : analysis.pids)  // only the processes this test started
      if (pid > 0 && platform::processRunning(pid)) platform::killProcess(pid), platform::waitProcess(pid, 5000);
    closeSession();
  }

  int run(const std::string& script = "Cores") {
    std::filesystem::copy_file(std::string(STRATEGY_DIR) + "/" + script + ".so", "Strategy/" + script + ".so");
    selectScript(script);
    return runSession();
  }

  // The walk-forward cycles whose bars the library saw, in order.
  std::vector<int> trainedCycles(const std::string& script = "Cores") const {
    std::istringstream in(readFile("Data/" + script + "_calls.txt"));
    std::vector<int> cycles;
    std::string line;
    int bar = 0, cycle = 0;
    while (std::getline(in, line))
      if (std::sscanf(line.c_str(), "bar %d %d", &bar, &cycle) == 2 &&
          (cycles.empty() || cycles.back() != cycle))
        cycles.push_back(cycle);
    return cycles;
  }

  bool slotsEmpty() const {
    return std::all_of(engine::trainProcessSlots(), engine::trainProcessSlots() + engine::kMaxTrainProcesses,
                       [](int pid) { return pid == 0; });
  }

  // Ended and reaped: no zombie left behind.
  static bool reaped(int pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

  int stopAfter = 0;
  engine_test::Calls calls;
  SleepingCores analysis{calls};
  engine_test::RecordingParts parts{calls};
};

// Three walk-forward cycles on two cores: core 2 is started once, with total
// cycle 0; the main process trains cycles 1 and 3 and then waits until core 2
// has ended. The wait empties the table; the run ends normally.
TEST_F(TrainingWaitTest, MainProcessTrainsItsCyclesAndWaitsForTheOtherCore) {
  EXPECT_EQ(run(), 0) << window.lines.back();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "startCoreProcess 2 0"), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("startCoreProcess", 0) == 0; }),
            1);
  EXPECT_EQ(trainedCycles(), (std::vector<int>{1, 3}));
  ASSERT_EQ(analysis.pids.size(), 1u);
  EXPECT_TRUE(reaped(analysis.pids[0]));
  EXPECT_TRUE(slotsEmpty());
  EXPECT_EQ(sessionLocals().cores, 0);
  const std::string diag = readFile("diag.txt");
  EXPECT_NE(diag.find("\nCores.. closed"), std::string::npos) << diag;
  EXPECT_EQ(diag.find("\nTerminate.."), std::string::npos);
}

// The texts that the process of cycle 2 showed while it trained it, handed
// back in its file, are printed by the first process once the wait is over,
// after its own cycles, and the file is removed.
TEST_F(TrainingWaitTest, TheTextsOfTheOtherProcessesCyclesArePrinted) {
  const std::string walk = "\nWalk[2] Bar 1200..2399", selected = "\nSelected p1[3] = 40.0  => 0.78";
  analysis.handBack = "B" + std::to_string(walk.size()) + ":" + walk + "B" + std::to_string(selected.size()) + ":" +
                      selected;
  EXPECT_EQ(run(), 0) << window.lines.back();
  const auto line = [&](const std::string& text) { return std::find(window.lines.begin(), window.lines.end(), text); };
  ASSERT_NE(line("Walk[2] Bar 1200..2399"), window.lines.end()) << window.messages();
  EXPECT_EQ(line("Walk[2] Bar 1200..2399") + 1, line("Selected p1[3] = 40.0  => 0.78")) << window.messages();
  EXPECT_FALSE(std::filesystem::exists(SleepingCores::handBackFile()));
  EXPECT_EQ(std::count_if(window.lines.begin(), window.lines.end(),
                          [](const std::string& l) { return l.rfind("Walk[2]", 0) == 0; }),
            1)
      << "the cycle's texts, not its parameter line";
}

// A hand-over file that another training wrote (a process left from a
// training that was killed, or a file of a format before its head) is neither
// printed nor left behind; the cycle gets the lines of its parameter file.
TEST_F(TrainingWaitTest, AHandOverFileOfAnotherTrainingIsNotPrinted) {
  for (const char* head : {"Tavro training 1-1\n", ""}) {
    SCOPED_TRACE(head);
    analysis.handBack = "B23:\nWalk[2] Bar 1200..2399";
    analysis.foreignHead = head;
    window.answers.runMode = engine::kRunModeTrain;
    EXPECT_EQ(run(), 0) << window.lines.back();
    EXPECT_EQ(std::find(window.lines.begin(), window.lines.end(), "Walk[2] Bar 1200..2399"), window.lines.end())
        << window.messages();
    EXPECT_FALSE(std::filesystem::exists(SleepingCores::handBackFile()));
    std::filesystem::remove("Strategy/Cores.so");
  }
}

// A Test of a script that trains on several cores starts no process and
// shows no lines of a training, whatever hand-over files lie in Data.
TEST_F(TrainingWaitTest, ATestShowsNoLinesOfATraining) {
  const std::string walk = "\nWalk[2] Bar 1200..2399";
  std::ofstream(SleepingCores::handBackFile(), std::ios::binary) << "B" << walk.size() << ":" << walk;
  window.answers.runMode = engine::kRunModeTest;
  EXPECT_EQ(run(), 0) << window.lines.back();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("startCoreProcess", 0) == 0; }),
            0);
  EXPECT_EQ(std::find(window.lines.begin(), window.lines.end(), "Walk[2] Bar 1200..2399"), window.lines.end())
      << window.messages();
}

// The end of a training leaves none of its progress in the window: the
// result line is empty and the bar blank, stopped or not.
TEST_F(TrainingWaitTest, TheEndOfATrainingClearsItsProgress) {
  for (int stop : {0, 1}) {
    SCOPED_TRACE(stop);
    stopAfter = stop;
    window.answers.runMode = engine::kRunModeTrain;
    run();
    EXPECT_GT(analysis.cycleEnds, 0);
    const std::string text = window.answers.resultText;
    EXPECT_TRUE(text.empty() || text == "Train stopped") << text;
    const auto lastProgress = std::find_if(window.calls.rbegin(), window.calls.rend(), [](const std::string& c) {
      return c.rfind("drawProgress", 0) == 0 || c.rfind("fillProgressBar", 0) == 0;
    });
    ASSERT_NE(lastProgress, window.calls.rend());
    EXPECT_EQ(*lastProgress, "fillProgressBar fafafa");
    std::filesystem::remove("Strategy/Cores.so");
  }
}

// The training processes are started before the main process loads its
// history, so that they load theirs meanwhile; with a walk-forward period the
// number of cycles, and with it that of the cores, follows from the bars, so
// they are started after the load.
TEST_F(TrainingWaitTest, CoresStartBeforeTheHistoryLoadWhenTheCyclesAreKnown) {
  struct Case {
    const char* script;
    bool startedBeforeLoad;
  };
  const Case cases[] = {{"Cores", true}, {"CoresByPeriod", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    calls.clear();
    window.answers.runMode = engine::kRunModeTrain;
    EXPECT_EQ(run(c.script), 0) << window.lines.back();
    const auto start = std::find(calls.begin(), calls.end(), "startCoreProcess 2 0");
    const auto load = std::find(calls.begin(), calls.end(), "prepareAssets EUR/USD");
    ASSERT_NE(start, calls.end());
    ASSERT_NE(load, calls.end());
    EXPECT_EQ(start < load, c.startedBeforeLoad);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "startCoreProcess 2 0"), 1);
    EXPECT_EQ(trainedCycles(c.script).front(), 1);
    EXPECT_TRUE(slotsEmpty());
  }
}

// A stop while the main process waits: the wait ends at once, and the run's
// end kills the training process that is still running and reaps it.
TEST_F(TrainingWaitTest, StopDuringTheWaitEndsTheRunAndItsTrainingProcesses) {
  analysis.seconds = "infinity";  // ends only when killed, however long the cycles take
  analysis.handBack = "B14:\nWalk[2] Bar 1";
  analysis.selections = "EUR/USD\t\t1\t40";
  stopAfter = 2;  // both of the main process's cycles have ended
  EXPECT_EQ(run(), 1);
  // What the stopped training's process handed over was never read, and goes.
  EXPECT_FALSE(std::filesystem::exists(SleepingCores::handBackFile()));
  EXPECT_FALSE(std::filesystem::exists(SleepingCores::selectionsFile()));
  EXPECT_EQ(trainedCycles(), (std::vector<int>{1, 3}));
  ASSERT_EQ(analysis.pids.size(), 1u);
  EXPECT_TRUE(reaped(analysis.pids[0]));
  EXPECT_TRUE(slotsEmpty());
  const std::string diag = readFile("diag.txt");
  const size_t wait = diag.find("\nCores..");
  ASSERT_NE(wait, std::string::npos) << diag;
  EXPECT_EQ(diag.find(" closed", wait), std::string::npos);
  EXPECT_NE(diag.find("\nTerminate.. ok", wait), std::string::npos) << diag;
}

// A training process that ends without handing its cycles over - an error
// ended its run (status 1), or a signal killed it - stops the Train once the
// wait sees it: the error it handed back is printed (not its other texts),
// then which process and cycle it was, and the run ends as a stopped training
// with status 1.
TEST_F(TrainingWaitTest, ATrainingProcessThatEndsWithoutHandingOverStopsTheTrain) {
  struct Case {
    std::vector<std::string> program;
    const char* line;
  };
  const Case cases[] = {{{"sh", "-c", "exit 1"}, "Training process 2 (cycle 2) ended with status 1"},
                        {{"sh", "-c", "kill -9 $$"}, "Training process 2 (cycle 2) ended by signal 9"}};
  const std::string walk = "\nWalk[2] Bar 1200..2399", error = "\nError 111: Crash in run at bar 1300";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    analysis.program = c.program;
    analysis.handBack =
        "B" + std::to_string(walk.size()) + ":" + walk + "B" + std::to_string(error.size()) + ":" + error;
    window.answers.runMode = engine::kRunModeTrain;
    window.lines.clear();
    EXPECT_EQ(run(), 1);
    const auto line = [&](const std::string& text) { return std::find(window.lines.begin(), window.lines.end(), text); };
    EXPECT_NE(line("Error 111: Crash in run at bar 1300"), window.lines.end()) << window.messages();
    EXPECT_EQ(line("Error 111: Crash in run at bar 1300") + 1, line(c.line)) << window.messages();
    EXPECT_EQ(line("Walk[2] Bar 1200..2399"), window.lines.end()) << window.messages();
    EXPECT_NE(line("Train stopped - the trained files of the earlier training are kept"), window.lines.end())
        << window.messages();
    EXPECT_FALSE(std::filesystem::exists(SleepingCores::handBackFile()));
    EXPECT_TRUE(slotsEmpty());
    std::filesystem::remove("Strategy/Cores.so");
  }
}

// Files that another training wrote aside for this one's trained files - one
// of the form without a mark and one with another training's mark, both
// dated an hour ahead - are never taken for this training's: not stored, not
// shown as a cycle's lines, and removed at the training's end.
TEST_F(TrainingWaitTest, FilesAsideOfAnotherTrainingAreNeverStored) {
  // Named as the run names cycle 2's parameter file (here without an asset).
  const std::vector<std::string> foreign = {"Data/Cores_2.par.new", "Data/Cores_2.par.1-1.new"};
  for (const std::string& name : foreign) {
    std::ofstream(name) << "EUR/USD  99.00  99.00 foreign\n";
    std::filesystem::last_write_time(name, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  }
  EXPECT_EQ(run(), 0) << window.messages();
  EXPECT_FALSE(std::filesystem::exists("Data/Cores_2.par"));
  for (const std::string& text : window.lines) {
    EXPECT_EQ(text.find("foreign"), std::string::npos) << window.messages();
    EXPECT_EQ(text.find("stored in Cores_2.par"), std::string::npos) << window.messages();
  }
  for (const std::string& name : foreign) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

}  // namespace
