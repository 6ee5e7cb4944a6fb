// SIGINT and SIGTERM of a run from the command line ("Tavro -run/-train
// <name>" without a display): the first signal is the window's Stop, so a
// Test ends with the results of the bars that ran and its stop line, and a
// Train ends stopped with nothing of its training left behind; a second
// SIGINT ends the program at once. The signals land at a known bar: the
// script writes a marker file there and then waits in `wait`, and the test
// sends the signal when it sees the marker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStopBar = 300;
// A bound against a hang only: the runs need a fraction of it, also emulated.
constexpr auto kPatience = std::chrono::minutes(10);

class StopSignalsTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_signal_history_XXXXXX";
    history_ = mkdtemp(pattern);
    ASSERT_TRUE(generateHistory(history_, "EUR/USD", "2024"));
  }
  static void TearDownTestSuite() { fs::remove_all(history_); }

  StopSignalsTest() : ProgramFolder("tavro_signal_test") {
    copyHistory(history_);
    copyAssetList();
  }

  // Starts the program and waits until the script wrote `marker` in Data;
  // false (with the program ended) when it ended before or took too long.
  bool startAndWaitFor(const std::string& arguments, const std::string& marker, int* pid) {
    fs::remove(app_ / "Data" / marker);
    *pid = startTavro(arguments, root_ / "out.txt");
    if (*pid <= 0) return false;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(app_ / "Data" / marker)) {
      int status = 0;
      if (waitpid(*pid, &status, WNOHANG) == *pid || std::chrono::steady_clock::now() > until) {
        kill(*pid, SIGKILL);
        waitpid(*pid, &status, 0);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  std::string printed() const {
    std::ifstream in(root_ / "out.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files of the Data folder with one of the extensions.
  std::vector<std::string> dataFilesEndingIn(const std::vector<std::string>& endings) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(app_ / "Data")) {
      const std::string name = entry.path().filename().string();
      for (const std::string& e : endings)
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) found.push_back(name);
    }
    return found;
  }

  static fs::path history_;
};

fs::path StopSignalsTest::history_;

// Hourly bars of 2024 with a trade every ten bars (so that trades are open
// and closed at any bar); at the stop bar the script writes its marker and
// waits until the run is stopped.
std::string waitingTestScript() {
  return "function run()\n{\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20241231;\n  LookBack = 20;\n"
         "  set(MODE_LOGS);\n"
         "  if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
         "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
         "  if(CurrentBar == " + std::to_string(kStopBar) + ") {\n"
         "    file_write(\"Data\\\\waiting.txt\", \"x\", 0);\n"
         "    while(wait(10));\n"
         "  }\n}\n";
}

TEST_F(StopSignalsTest, TheFirstSignalStopsATestWithTheResultsOfTheBarsThatRan) {
  writeScript("Waits", waitingTestScript());
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    int pid = 0;
    ASSERT_TRUE(startAndWaitFor("-run Waits", "waiting.txt", &pid)) << printed();
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(waitTavro(pid), 1) << "a stopped Test ends with status 1\n" << printed();
    const std::string shown = printed();
    // The results of the bars that ran, and where the run stopped.
    EXPECT_NE(shown.find("\nTrades "), std::string::npos) << shown;
    const std::string stopLine = "\nTest stopped at bar " + std::to_string(kStopBar) + " (2024-";
    EXPECT_NE(shown.find(stopLine), std::string::npos) << shown;
    const std::string report = file("Log/Waits_EURUSD.txt");
    EXPECT_NE(report.find("\nStopped at bar      " + std::to_string(kStopBar) + " ("), std::string::npos) << report;
    // The trade list holds whole lines only: a header and one line a trade,
    // each with every field (the last line, too, ends with its exit type).
    const std::string trades = file("Log/testtrades.csv");
    ASSERT_FALSE(trades.empty());
    EXPECT_NE(trades.back(), ',') << trades;
    std::istringstream lines(trades);
    std::string line;
    size_t fields = 0;
    int count = 0;
    while (std::getline(lines, line)) {
      const size_t commas = static_cast<size_t>(std::count(line.begin(), line.end(), ','));
      if (count++ == 0) fields = commas;
      EXPECT_EQ(commas, fields) << "line " << count << ": " << line;
    }
    EXPECT_GT(count, 10) << trades;
  }
}

// A parameter training of two steps over the first half of 2024: in its
// first step the script writes its marker and waits.
std::string waitingTrainScript() {
  return "function run()\n{\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240630;\n  LookBack = 20;\n"
         "  set(MODE_TRAIN_PARAMETERS);\n"
         "  var p = optimize(10, 5, 10, 5, 0);\n"
         "  vars Price = series(priceClose(0), 0);\n"
         "  vars S = series(SMA(Price, p), 0);\n"
         "  if(crossOver(Price, S)) enterLong(0);\n"
         "  if(crossUnder(Price, S)) enterShort(0);\n"
         "  if(is(RUN_TRAIN) && CurrentBar == " + std::to_string(kStopBar) + ") {\n"
         "    file_write(\"Data\\\\waiting.txt\", \"x\", 0);\n"
         "    while(wait(10));\n"
         "  }\n}\n";
}

TEST_F(StopSignalsTest, TheFirstSignalStopsATrainThatLeavesNothingBehind) {
  writeScript("Trains", waitingTrainScript());
  // The parameters of an earlier training, which the stopped one keeps.
  const std::string earlier = "EUR/USD 10 => 1.234\n";
  std::ofstream(app_ / "Data" / "Trains_EURUSD.par") << earlier;
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    int pid = 0;
    ASSERT_TRUE(startAndWaitFor("-train Trains", "waiting.txt", &pid)) << printed();
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(waitTavro(pid), 1) << printed();
    const std::string shown = printed();
    EXPECT_NE(shown.find("\nTrain stopped - "), std::string::npos) << shown;
    EXPECT_EQ(dataFilesEndingIn({".new", ".lines", ".steps"}), std::vector<std::string>{}) << shown;
    EXPECT_EQ(file("Data/Trains_EURUSD.par"), earlier);
  }
}

// Which file is at a path: a file written anew is another file (the program
// writes a file aside and renames it into place) or has another time.
struct FileId {
  uint64_t inode = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileId&) const = default;
};
FileId fileId(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_ino), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Waits until the file of the Data folder is there or the program ended;
// true when it is there.
bool waitForFileOrEnd(const fs::path& file, int pid) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!fs::exists(file) && std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return fs::exists(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::exists(file);
}

// A Test of the first quarter of 2024 that writes every result file that a
// run without a display writes (report, chart image, plot export, daily
// profit curve; a page only where it shows its progress); with `hold`,
// at the stop bar it writes its marker, waits until it is stopped and then
// does `afterStop` there, and its `cleanup` does `inCleanup`.
std::string resultsScript(bool hold, const std::string& afterStop = "", const std::string& inCleanup = "") {
  return "function run()\n{\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
         "  set(MODE_LOGS | MODE_SHOW_CHART);\n  PlotMode |= PLOT_IMAGE;\n"
         "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
         "  if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
         "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n" +
         (hold ? "  if(CurrentBar == " + std::to_string(kStopBar) + ") {\n"
                 "    file_write(\"Data\\\\waiting.txt\", \"x\", 0);\n"
                 "    while(wait(10));\n    " + afterStop + "\n  }\n" : "") +
         "}\n"
         "function cleanup()\n{\n  " + inCleanup + "\n}\n";
}

// A second signal ends the program at once, wherever the run is: in its bars
// (no result file of its own written yet) or in its `cleanup`, after its
// report and daily profit curve and before its chart and plot export.
// The result files of the complete run before that this run did not write
// again are gone then: an end at once leaves fewer files, never the run
// before's beside its own.
TEST_F(StopSignalsTest, AnEndAtOnceLeavesNoResultFileOfTheRunBefore) {
  const std::string stuck = "file_write(\"Data\\\\stopped.txt\", \"x\", 0);\n    while(1) wait(10);";
  const struct {
    const char* where;
    std::string afterStop, inCleanup;
    std::vector<std::string> own;  // result files that the run has written by then
  } places[] = {
      {"in the bars", stuck, "", {}},
      {"in cleanup", "", stuck, {"Log/Twice_EURUSD.txt", "Log/Twice_EURUSD_pnl.csv", "Data/Twice_EURUSD_pnl.dbl"}},
  };
  const std::vector<std::string> results = {"Log/Twice_EURUSD.txt",      "Log/Twice_EURUSD.htm",
                                            "Log/Twice_EURUSD.png",      "Log/Twice_EURUSD_plot.csv",
                                            "Log/Twice_EURUSD_pnl.csv",  "Data/Twice_EURUSD_pnl.dbl"};
  for (const auto& place : places) {
    for (int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(place.where) + (sig == SIGINT ? " SIGINT" : " SIGTERM"));
      writeScript("Twice", resultsScript(false));
      ASSERT_EQ(runTavro("-run Twice"), 0) << output();
      std::map<std::string, FileId> before;
      for (const std::string& name : results) {
        // The console shows no progress, so no page is written while the bars run.
        if (name.ends_with(".htm")) continue;
        ASSERT_TRUE(exists(name)) << name << "\n" << output();
        before[name] = fileId(app_ / name);
      }
      writeScript("Twice", resultsScript(true, place.afterStop, place.inCleanup));
      fs::remove(app_ / "Data" / "stopped.txt");
      int pid = 0;
      ASSERT_TRUE(startAndWaitFor("-run Twice", "waiting.txt", &pid)) << printed();
      ASSERT_EQ(kill(pid, sig), 0);
      const bool stopped = waitForFileOrEnd(app_ / "Data" / "stopped.txt", pid);
      if (stopped) kill(pid, sig);  // the second signal
      if (!stopped) kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(stopped) << "the first signal stops the run, which goes on to its stuck place\n" << printed();
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the second signal ends it\n" << printed();
      for (const auto& [name, id] : before)
        if (exists(name)) EXPECT_NE(fileId(app_ / name), id) << name << " is the run before's";
      for (const std::string& name : place.own) EXPECT_TRUE(exists(name)) << name << "\n" << printed();
      if (!place.own.empty())
        EXPECT_NE(file("Log/Twice_EURUSD.txt").find("\nStopped at bar      " + std::to_string(kStopBar)),
                  std::string::npos);
    }
  }
}

// The first SIGINT is taken as Stop (the script notes it and waits on,
// never ending its run); the second ends the program at once.
TEST_F(StopSignalsTest, ASecondInterruptEndsTheProgramAtOnce) {
  writeScript("Stays",
              "function run()\n{\n"
              "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
              "  if(CurrentBar == " + std::to_string(kStopBar) + ") {\n"
              "    file_write(\"Data\\\\waiting.txt\", \"x\", 0);\n"
              "    while(wait(10));\n"
              "    file_write(\"Data\\\\stopped.txt\", \"x\", 0);\n"
              "    while(1) wait(10);\n"
              "  }\n}\n");
  int pid = 0;
  ASSERT_TRUE(startAndWaitFor("-run Stays", "waiting.txt", &pid)) << printed();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  bool ended = false;
  while (!fs::exists(app_ / "Data" / "stopped.txt") && std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended && !fs::exists(app_ / "Data" / "stopped.txt")) kill(pid, SIGKILL);
  ASSERT_FALSE(ended) << "the first SIGINT stops the run, it does not end the program\n" << printed();
  ASSERT_TRUE(fs::exists(app_ / "Data" / "stopped.txt")) << printed();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ended = false;
  const auto bound = std::chrono::steady_clock::now() + kPatience;
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the second SIGINT ends the program\n" << printed();
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal";
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
