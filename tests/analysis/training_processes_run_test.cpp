// Training spread over processes, run by the built program: the same
// walk-forward training on one, two and three cores stores the same parameter
// files and draws the same training page byte for byte; the cycles that the main process does not train
// itself come from the training processes, and the following Test reads each
// cycle's file whichever process wrote it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "training_run_folder.h"

namespace analysis_test {
namespace {

constexpr int kCycles = 4;

class TrainingProcessesRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_cores_history_XXXXXX";
    history_ = mkdtemp(pattern);
    ASSERT_TRUE(TrainingRunFolder::generateHistory(history_));
  }
  static void TearDownTestSuite() { fs::remove_all(history_); }

  static fs::path history_;
};
fs::path TrainingProcessesRunTest::history_;

// The walk-forward cycles announced in the output ("Walk[n] Bar"), in order.
std::vector<int> cyclesTrainedHere(const std::string& output) {
  std::vector<int> cycles;
  const std::regex walk("\nWalk\\[([0-9]+)\\] Bar ");
  for (std::sregex_iterator it(output.begin(), output.end(), walk), end; it != end; ++it)
    cycles.push_back(std::stoi((*it)[1]));
  return cycles;
}

// The lines of a training's output, sorted, without the cores of the
// banners and the elapsed time.
std::vector<std::string> trainingLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(std::regex_replace(output, std::regex(" \\([0-9]+ cores\\)"), ""));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Time ", 0) != 0 && line.rfind("Cores active", 0) != 0) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The text of a file of /proc; "" when it can't be read whole, as when its
// process ends between the opening and the reading (where a stream throws).
std::string procText(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) text.clear();
    break;
  }
  close(fd);
  return text;
}

// A process by its id and its start time (clock ticks after boot), which
// tells it from a later process that is given the same id.
struct Process {
  int pid = 0;
  unsigned long long start = 0;
};

// The state, parent and start time of a process, from its stat line; false
// when it is gone.
bool processStat(int pid, char* state, int* parent, unsigned long long* start) {
  const std::string stat = procText("/proc/" + std::to_string(pid) + "/stat");
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return false;
  // Behind the name: the state (field 3), the parent (4), ..., the start time (22).
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string skipped;
  fields >> *state >> *parent;
  for (int field = 5; field < 22; ++field) fields >> skipped;
  return static_cast<bool>(fields >> *start);
}

Process processOf(int pid) {
  Process p{pid};
  char state = 0;
  int parent = 0;
  processStat(pid, &state, &parent, &p.start);
  return p;
}

// Whether the process has ended: it is gone, a zombie that nobody reaped
// yet, or its id names a later process now.
bool ended(const Process& p) {
  char state = 0;
  int parent = 0;
  unsigned long long start = 0;
  return !processStat(p.pid, &state, &parent, &start) || state == 'Z' || start != p.start;
}

// The processes whose parent is `pid` and whose command line holds "-core":
// the training processes it started. Processes of the machine start and end
// while the list is read.
std::vector<Process> trainingProcessesOf(int pid) {
  std::vector<Process> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    Process p{std::stoi(name)};
    char state = 0;
    int parent = 0;
    if (!processStat(p.pid, &state, &parent, &p.start) || parent != pid || state == 'Z') continue;
    const std::string command = procText(entry.path() / "cmdline");
    if (command.find(std::string("-core") + '\0') != std::string::npos) found.push_back(p);
  }
  return found;
}

// Starts a Train of the script and returns the program's process id once
// `cores` - 1 training processes of it run, or once it ended without them
// (at most ten minutes); fills `processes` with them.
int startTraining(TrainingRunFolder& folder, const std::string& script, int cores, const fs::path& output,
                  std::vector<Process>* processes) {
  const int pid = folder.startTavro("-train " + script, output);
  if (pid <= 0) return pid;
  const Process program = processOf(pid);
  for (int i = 0; i < 60000 && processes->size() + 1 < static_cast<size_t>(cores) && !ended(program); ++i) {
    usleep(10000);
    *processes = trainingProcessesOf(pid);
  }
  return pid;
}

// A program started by the test that is killed, with its training processes,
// when the test leaves before it waited for the program (pid 0: it did).
struct KilledUnlessWaitedFor {
  int pid;
  ~KilledUnlessWaitedFor() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    TrainingRunFolder::waitTavro(pid);
  }
};

// The training process of `core` that `pid` started (its command line holds
// "-core" and the number); 0 when there is none.
int trainingProcessOfCore(int pid, int core) {
  for (const Process& process : trainingProcessesOf(pid)) {
    const std::string command = procText("/proc/" + std::to_string(process.pid) + "/cmdline");
    if (command.find(std::string("-core") + '\0' + std::to_string(core) + '\0') != std::string::npos)
      return process.pid;
  }
  return 0;
}

// Waits, at most ten minutes, until the file of the program folder exists.
bool awaitFile(const TrainingRunFolder& folder, const std::string& name) {
  for (int i = 0; i < 60000 && !folder.exists(name); ++i) usleep(10000);
  return folder.exists(name);
}

// "Values <cycle> <fast> <slow>" lines of a Test, by cycle, as printed.
std::map<int, std::string> valuesSeen(const std::string& output) {
  std::map<int, std::string> seen;
  const std::regex line("\nValues ([0-9]+) ([0-9. ]+)");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    seen[std::stoi((*it)[1])] = (*it)[2];
  return seen;
}

TEST_F(TrainingProcessesRunTest, SameParameterFilesOnOneTwoAndThreeCores) {
  TrainingRunFolder folder(history_);
  std::map<std::string, std::string> single;
  std::map<int, std::string> singleValues;
  std::vector<std::string> singleShown;
  // The main process's own cycles first, then those of the other processes
  // in cycle order.
  const std::map<int, std::vector<int>> ownCycles = {{1, {1, 2, 3, 4}}, {2, {1, 3}}, {3, {1, 4}}};
  const std::map<int, std::vector<int>> announced = {{1, {1, 2, 3, 4}}, {2, {1, 3, 2, 4}}, {3, {1, 4, 2, 3}}};
  std::vector<std::string> singleLines;
  for (int cores = 1; cores <= 3; ++cores) {
    SCOPED_TRACE("cores " + std::to_string(cores));
    folder.removeDataFiles(".par");
    folder.writeScript("Cross", crossScript(cores, kCycles, 20221231, "MODE_TRAIN_PARAMETERS|MODE_LOGS"));
    ASSERT_EQ(folder.runTavro("-train Cross"), 0) << folder.output();
    EXPECT_EQ(cyclesTrainedHere(folder.output()), announced.at(cores)) << folder.output();
    // Every step of every cycle prints its lines, as on one core.
    if (cores == 1) singleLines = trainingLines(folder.output());
    EXPECT_EQ(trainingLines(folder.output()), singleLines) << folder.output();
    if (cores > 1)
      EXPECT_NE(folder.output().find(" (" + std::to_string(cores) + " cores)"), std::string::npos)
          << folder.output();
    const std::map<std::string, std::string> files = folder.dataFiles(".par");
    for (int cycle = 1; cycle < kCycles; ++cycle)
      EXPECT_EQ(files.count("Cross_EURUSD_" + std::to_string(cycle) + ".par"), 1u) << cycle;
    // Every cycle shows on the console: those of the other processes with the
    // file they stored. The training page averages all cycles.
    double sum[2] = {0, 0};
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      const std::string name = cycle < kCycles ? "Cross_EURUSD_" + std::to_string(cycle) + ".par" : "Cross_EURUSD.par";
      ASSERT_EQ(files.count(name), 1u) << name;
      std::string line = files.at(name);
      while (!line.empty() && line.back() == '\n') line.pop_back();
      std::istringstream values(line.substr(8));  // behind "EUR/USD "
      for (double& s : sum) {
        std::string word;
        values >> word;
        s += std::atof(word.c_str() + (word[0] == '+'));
      }
      const std::vector<int>& own = ownCycles.at(cores);
      if (std::find(own.begin(), own.end(), cycle) == own.end())
        EXPECT_NE(folder.output().find("\nParameters stored in " + name), std::string::npos)
            << cycle << folder.output();
    }
    // The files are announced once the set is in place: in cycle order,
    // behind the lines of every cycle.
    size_t announced = folder.output().rfind("\nWalk[");
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      const std::string name = cycle < kCycles ? "Cross_EURUSD_" + std::to_string(cycle) + ".par" : "Cross_EURUSD.par";
      const size_t at = folder.output().find("\nParameters stored in " + name + "\n");
      EXPECT_TRUE(at != std::string::npos && at > announced) << name << folder.output();
      announced = at;
    }
    const std::string page = folder.file("Log/train.htm");
    for (int p = 0; p < 2; ++p) {
      const std::string heading = "Parameter " + std::to_string(p + 1) + " (4 Cycles Average: ";
      const size_t at = page.find(heading);
      ASSERT_NE(at, std::string::npos) << page;
      EXPECT_NEAR(std::atof(page.c_str() + at + heading.size()), sum[p] / kCycles, 0.01 * sum[p] / kCycles) << page;
    }
    // The page and its charts are those of one core, the cycles of every
    // process in them.
    const std::vector<std::string> shown = {page, folder.file("Log/Cross_EURUSD__p1.png"),
                                            folder.file("Log/Cross_EURUSD__p2.png")};
    if (cores == 1) singleShown = shown;
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_FALSE(shown[i].empty()) << i;
    EXPECT_EQ(shown[0], singleShown[0]);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == singleShown[i]) << "chart " << i << " differs";

    ASSERT_EQ(folder.runTavro("-run Cross"), 0) << folder.output();
    const std::map<int, std::string> values = valuesSeen(folder.output());
    EXPECT_EQ(values.size(), static_cast<size_t>(kCycles - 1)) << folder.output();
    if (cores == 1) {
      single = files;
      singleValues = values;
      continue;
    }
    EXPECT_EQ(files, single);
    EXPECT_EQ(values, singleValues);
  }
}

// A two-cycle walk-forward training draws the same training page and
// parameter charts on one and on two cores: the bars are the mean of both
// cycles' steps, the second cycle's figures coming from the training process
// that trained it, which hands them back in a file of the cycle that the
// first process removes.
TEST_F(TrainingProcessesRunTest, ParameterChartsAreTheSameOnOneAndTwoCores) {
  TrainingRunFolder folder(history_);
  const std::vector<std::string> charts = {"Log/Cross_EURUSD__p1.png", "Log/Cross_EURUSD__p2.png"};
  std::map<std::string, std::string> single;
  for (int cores = 1; cores <= 2; ++cores) {
    SCOPED_TRACE("cores " + std::to_string(cores));
    folder.removeDataFiles(".par");
    for (const std::string& chart : charts) fs::remove(folder.app() / chart);
    folder.writeScript("Cross", crossScript(cores, 2, 20221231, "MODE_TRAIN_PARAMETERS|MODE_LOGS"));
    ASSERT_EQ(folder.runTavro("-train Cross"), 0) << folder.output();
    EXPECT_EQ(cyclesTrainedHere(folder.output()), (std::vector<int>{1, 2})) << folder.output();
    EXPECT_TRUE(folder.dataFiles(".lines").empty()) << "removed once printed";
    std::map<std::string, std::string> images;
    for (const std::string& chart : charts) {
      images[chart] = folder.file(chart);
      EXPECT_FALSE(images[chart].empty()) << chart << folder.output();
    }
    images["Log/train.htm"] = folder.file("Log/train.htm");
    EXPECT_TRUE(folder.dataFiles(".steps").empty());
    if (cores == 1) {
      single = images;
      continue;
    }
    EXPECT_EQ(images["Log/train.htm"], single["Log/train.htm"]);
    for (const std::string& chart : charts) EXPECT_TRUE(images[chart] == single[chart]) << chart << " differs";
  }
}

// The first process loads the history and builds the bars for the run; the
// training processes take them from the run's file instead (they say so
// beside it, and the first process counts them in its diagnostics before it
// removes the file). The parameter files are those of one core, and no file
// of the run is left behind; one core writes none.
TEST_F(TrainingProcessesRunTest, TrainingProcessesTakeTheBarsOfTheFirstProcess) {
  TrainingRunFolder folder(history_);
  const fs::path shared = folder.root() / "tavro";
  auto runFiles = [&] {
    std::vector<std::string> names;
    if (fs::exists(shared))
      for (const auto& e : fs::directory_iterator(shared))
        if (e.path().filename().string().rfind("bars-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  };
  std::map<std::string, std::string> single;
  for (int cores : {1, 3}) {
    SCOPED_TRACE("cores " + std::to_string(cores));
    folder.removeDataFiles(".par");
    fs::remove(folder.app() / "Log" / "Crossdiag.txt");
    folder.writeScript("Cross", crossScript(cores, kCycles, 20220331));
    ASSERT_EQ(folder.runTavro("-diag -train Cross"), 0) << folder.output();
    const std::string diag = folder.file("Log/Crossdiag.txt") + folder.file("diag.txt");
    if (cores == 1) {
      single = folder.dataFiles(".par");
      EXPECT_EQ(diag.find("\nBars shared"), std::string::npos);
    } else {
      EXPECT_EQ(folder.dataFiles(".par"), single);
      EXPECT_NE(diag.find("\nBars shared with 2 processes"), std::string::npos) << diag.substr(0, 3000);
    }
    EXPECT_TRUE(runFiles().empty());
  }
}

// Factors for the whole run follow the walk-forward cycles: the factor phase
// reads every cycle's parameter file, so no training process is started again
// to train them anew meanwhile.
TEST_F(TrainingProcessesRunTest, FactorPhaseStartsNoTrainingProcessAgain) {
  TrainingRunFolder folder(history_);
  folder.writeScript("Cross", crossScript(2, kCycles, 20220331, "MODE_TRAIN_PARAMETERS|MODE_TRAIN_FACTORS"));
  ASSERT_EQ(folder.runTavro("-diag -train Cross"), 0) << folder.output();
  EXPECT_NE(folder.output().find("\nFactors stored in Cross_EURUSD.fac"), std::string::npos) << folder.output();
  const std::string diag = folder.file("diag.txt") + folder.file("Log/Crossdiag.txt");
  size_t starts = 0;
  for (size_t p = diag.find("\nProcess "); p != std::string::npos; p = diag.find("\nProcess ", p + 1)) ++starts;
  EXPECT_EQ(starts, 1u) << diag.substr(0, 2000);
  // The factor phase's test went through every cycle with the file that
  // cycle's trainer wrote (core 2 trained cycle 2).
  const std::map<int, std::string> values = valuesSeen(folder.output());
  EXPECT_EQ(values.size(), static_cast<size_t>(kCycles - 1)) << folder.output();
}

// The training processes end with the process that started them: killed
// while they train, it leaves none of them training on (they end at once,
// where each holds in its training for ten minutes), and a Test of the
// script afterwards shows nothing of that training.
TEST_F(TrainingProcessesRunTest, TrainingProcessesEndWithTheProcessThatStartedThem) {
  TrainingRunFolder folder(history_);
  // Each training process says at its first bar that it trains, and holds
  // there (the test never lets it go on), so that both are still training,
  // bound to their starter, when it is killed.
  std::string script = crossScript(3, kCycles, 20221231, "MODE_TRAIN_PARAMETERS|MODE_LOGS");
  script.insert(script.find("  vars Price"),
                "  if(CoreNumber > 1 && is(RUN_FIRST_BAR)) {\n"
                "    if(CoreNumber == 2) file_write(\"Data\\\\core2.txt\", \"here\", 0);\n"
                "    if(CoreNumber == 3) file_write(\"Data\\\\core3.txt\", \"here\", 0);\n"
                "    int looks = 0;\n    while(looks++ < 30000) wait(20);\n  }\n");
  folder.writeScript("Cross", script);
  std::vector<Process> processes;
  KilledUnlessWaitedFor starter{startTraining(folder, "Cross", 3, folder.root() / "train.txt", &processes)};
  ASSERT_GT(starter.pid, 0);
  ASSERT_EQ(processes.size(), 2u) << folder.file("../train.txt");
  ASSERT_TRUE(awaitFile(folder, "Data/core2.txt") && awaitFile(folder, "Data/core3.txt"))
      << folder.file("../train.txt");
  kill(starter.pid, SIGKILL);
  EXPECT_EQ(TrainingRunFolder::waitTavro(std::exchange(starter.pid, 0)), -1);
  // Waited for at most two minutes, far less than they hold.
  const auto allEnded = [&] { return std::all_of(processes.begin(), processes.end(), ended); };
  for (int i = 0; i < 12000 && !allEnded(); ++i) usleep(10000);
  EXPECT_TRUE(allEnded());
  for (const Process& p : processes)  // when they did not end, not to disturb what follows
    if (!ended(p)) kill(p.pid, SIGKILL);

  ASSERT_EQ(folder.runTavro("-run Cross"), 0) << folder.output();
  for (const char* training : {"\nWalk[", "\nParameters stored in", "\nSelected p"})
    EXPECT_EQ(folder.output().find(training), std::string::npos) << training << folder.output();
}

// Two Trains of one script in one folder would write the same files: the
// second is refused at its start, and the first trains on as if alone.
TEST_F(TrainingProcessesRunTest, ASecondTrainOfTheScriptIsRefusedWhileOneRuns) {
  TrainingRunFolder folder(history_);
  // The first Train's processes hold at their first bars until the second
  // Train was tried (at most ten minutes in all), so that the first still
  // runs then however fast it trains; the second is refused before it runs
  // the script.
  std::string script = "int Looks = 0;\n" + crossScript(2, kCycles, 20221231, "MODE_TRAIN_PARAMETERS");
  script.insert(script.find("  vars Price"),
                "  while(is(RUN_FIRST_BAR) && !file_date(\"Data\\\\Cross.tried\") && Looks++ < 30000) wait(20);\n");
  folder.writeScript("Cross", script);
  std::vector<Process> processes;
  const fs::path firstOutput = folder.root() / "first.txt";
  KilledUnlessWaitedFor first{startTraining(folder, "Cross", 2, firstOutput, &processes)};
  ASSERT_EQ(processes.size(), 1u) << folder.file("../first.txt");
  EXPECT_EQ(folder.runTavro("-train Cross"), 1) << folder.output();
  // The claim file is there while the first Train holds it, and goes with it.
  EXPECT_TRUE(folder.exists("Data/Cross.lock"));
  std::ofstream(folder.app() / "Data" / "Cross.tried") << "tried\n";
  EXPECT_NE(folder.output().find("\nTrain stopped - Cross is being trained by another Tavro run in this folder"),
            std::string::npos)
      << folder.output();
  EXPECT_EQ(folder.output().find("\nWalk["), std::string::npos) << folder.output();
  ASSERT_EQ(TrainingRunFolder::waitTavro(std::exchange(first.pid, 0)), 0) << folder.file("../first.txt");
  const std::string output = folder.file("../first.txt");
  EXPECT_EQ(cyclesTrainedHere(output), (std::vector<int>{1, 3, 2, 4})) << output;
  EXPECT_EQ(folder.dataFiles(".par").size(), static_cast<size_t>(kCycles));
  EXPECT_FALSE(folder.exists("Data/Cross.lock"));
}

// A Train that stops before its end (a crash in its script, or a write
// outside a series) while a training process has handed over its cycle:
// nothing of the training is said to be stored, the earlier files are kept,
// and no hand-over file is left in Data.
TEST_F(TrainingProcessesRunTest, AStoppedTrainLeavesNoHandOverFilesAndStoresNothing) {
  const struct {
    const char* how;
    const char* stop;
  } cases[] = {{"crash", "int* p = 0; *p = 1;"}, {"series write", "Price[LookBack + 2] = 1;"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TrainingRunFolder folder(history_);
    // The first process trains cycles 1 and 3, the other one 2 and 4: the
    // first stops in cycle 3 once cycle 2 was handed over (it waits ten
    // minutes at most for it).
    std::string script = crossScript(2, kCycles, 20221231, "MODE_TRAIN_PARAMETERS|MODE_LOGS");
    const std::string stop =
        std::string("  if(WFOCycle == 3 && !is(RUN_SETUP)) {\n    int looks = 0;\n") +
        "    while(!file_date(\"Data\\\\Cross_EURUSD_2.lines\") && looks++ < 30000) wait(20);\n    " + c.stop +
        "\n  }\n";
    script.insert(script.find("  if(crossOver"), stop);
    folder.writeScript("Cross", script);
    EXPECT_EQ(folder.runTavro("-train Cross"), 1) << folder.output();
    EXPECT_NE(folder.output().find("\nError 111: "), std::string::npos) << folder.output();
    EXPECT_EQ(folder.output().find("stored in"), std::string::npos) << folder.output();
    EXPECT_NE(folder.output().find("\nTrain stopped - the trained files of the earlier training are kept"),
              std::string::npos)
        << folder.output();
    for (const char* extension : {".lines", ".steps", ".new", ".par"})
      EXPECT_TRUE(folder.dataFiles(extension).empty()) << extension;
  }
}


// A training process that ends without handing its cycles over - its script
// crashes in cycle 2, or it is killed while it trains cycle 2 - stops the
// Train: the process that started it prints the error and the cycles that
// process had, and the Train ends as a stopped one. The Data folder keeps
// the whole set of the earlier training, or stays empty without one: no
// file of this training beside those of the earlier one, and no line of an
// earlier file shown as this training's.
TEST_F(TrainingProcessesRunTest, ATrainingProcessThatCrashesOrIsKilledStopsTheTrain) {
  struct Case {
    const char* how;
    bool earlier;
  };
  const Case cases[] = {{"crash", true}, {"crash", false}, {"kill", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.earlier ? " with earlier files" : " without earlier files"));
    TrainingRunFolder folder(history_);
    std::string script = crossScript(3, 6, 20221231);
    const std::string crash =
        "  if(is(RUN_TRAIN) && WFOCycle == 2 && CurrentBar == StartBar + 100) { int* p = 0; *p = 1; }\n";
    // Core 2 says where it is and waits there until it is killed.
    const std::string hold =
        "  if(is(RUN_TRAIN) && WFOCycle == 2 && CurrentBar == StartBar + 100) {\n"
        "    file_write(\"Data\\\\core2.txt\", \"here\", 0);\n"
        "    int looks = 0;\n    while(looks++ < 30000) wait(20);\n  }\n";
    script.insert(script.find("  vars Price"), std::string(c.how) == "crash" ? crash : hold);
    folder.writeScript("Cross", script);
    std::map<std::string, std::string> earlier;
    if (c.earlier)
      for (const char* name : {"Cross_EURUSD_1.par", "Cross_EURUSD_2.par", "Cross_EURUSD_3.par",
                               "Cross_EURUSD_4.par", "Cross_EURUSD_5.par", "Cross_EURUSD.par"}) {
        earlier[name] = std::string("EUR/USD  15.00  50.00 earlier ") + name + "\n";
        std::ofstream(folder.app() / "Data" / name) << earlier[name];
      }
    int status = 0;
    std::string output;
    if (std::string(c.how) == "crash") {
      status = folder.runTavro("-train Cross");
      output = folder.output();
    } else {
      const fs::path file = folder.root() / "train.txt";
      const int pid = folder.startTavro("-train Cross", file);
      ASSERT_GT(pid, 0);
      const bool holding = awaitFile(folder, "Data/core2.txt");
      const int core2 = holding ? trainingProcessOfCore(pid, 2) : 0;
      EXPECT_GT(core2, 0) << holding;
      if (core2 > 0) kill(core2, SIGKILL);
      status = TrainingRunFolder::waitTavro(pid);
      output = folder.file("../train.txt");
    }
    EXPECT_EQ(status, 1) << output;
    if (std::string(c.how) == "crash")
      EXPECT_NE(output.find("\nError 111: Crash in "), std::string::npos) << output;
    const std::string ended = std::string(c.how) == "crash" ? "ended with status 1" : "ended by signal 9";
    EXPECT_NE(output.find("\nTraining process 2 (cycles 2 and 5) " + ended), std::string::npos) << output;
    EXPECT_NE(output.find("\nTrain stopped - the trained files of the earlier training are kept"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("stored in"), std::string::npos) << output;
    EXPECT_EQ(output.find("earlier Cross"), std::string::npos) << output;
    for (int cycle : {2, 3, 5, 6})
      EXPECT_EQ(output.find("\nWalk[" + std::to_string(cycle) + "]"), std::string::npos) << cycle << output;
    EXPECT_EQ(folder.dataFiles(".par"), earlier);
    for (const char* extension : {".lines", ".steps", ".new"})
      EXPECT_TRUE(folder.dataFiles(extension).empty()) << extension;
  }
}

// A program folder moved to a path of the test's choosing (inside the root of
// this folder or of another one that outlives it).
class MovedRunFolder : public TrainingRunFolder {
 public:
  MovedRunFolder(const fs::path& history, const fs::path& to) : TrainingRunFolder(history) {
    fs::create_directories(to.parent_path());
    fs::rename(app_, to);
    app_ = to;
  }
};

// The claim that refuses a second Train of a script belongs to the program
// folder itself: it holds in a folder of a path too long to be a lock's name,
// and two folders whose paths differ only in "/" against "_" do not refuse
// each other (even with one lock folder for both).
TEST_F(TrainingProcessesRunTest, TheClaimOnATrainHoldsForItsOwnFolderOnly) {
  // The first Train waits in its first bar until the test lets it go on; the
  // hold is taken once, so a second Train runs through.
  std::string script = crossScript(1, 2, 20220331);
  script.insert(script.find("  vars Price"),
                "  if(is(RUN_FIRST_BAR) && file_date(\"Data\\\\hold.txt\")) {\n"
                "    file_delete(\"Data\\\\hold.txt\");\n    file_write(\"Data\\\\ready.txt\", \"1\", 0);\n"
                "    int looks = 0;\n    while(!file_date(\"Data\\\\go.txt\") && looks++ < 30000) wait(20);\n  }\n");
  const auto startHeldTrain = [&](TrainingRunFolder& folder) {
    folder.writeScript("Cross", script);
    std::ofstream(folder.app() / "Data" / "hold.txt") << "1";
    const int pid = folder.startTavro("-train Cross", folder.root() / "first.txt");
    EXPECT_TRUE(awaitFile(folder, "Data/ready.txt"));
    return pid;
  };
  const auto release = [](TrainingRunFolder& folder, int pid) {
    std::ofstream(folder.app() / "Data" / "go.txt") << "1";
    std::ifstream output(folder.root() / "first.txt");
    EXPECT_EQ(TrainingRunFolder::waitTavro(pid), 0) << output.rdbuf();
  };
  const std::string refused = "\nTrain stopped - Cross is being trained by another Tavro run in this folder";
  {
    SCOPED_TRACE("long path");
    TrainingRunFolder base(history_);
    fs::path deep = base.root();
    for (char c : {'a', 'b', 'c'}) deep /= std::string(90, c);
    MovedRunFolder folder(history_, deep / "app");
    ASSERT_GT(folder.app().string().size(), 242u);
    const int first = startHeldTrain(folder);
    EXPECT_EQ(folder.runTavro("-train Cross"), 1) << folder.output();
    EXPECT_NE(folder.output().find(refused), std::string::npos) << folder.output();
    release(folder, first);
  }
  {
    SCOPED_TRACE("look-alike paths");
    TrainingRunFolder base(history_);
    MovedRunFolder one(history_, base.root() / "al" / "x" / "app");
    MovedRunFolder other(history_, base.root() / "al_x" / "app");
    const int first = startHeldTrain(one);
    other.writeScript("Cross", script);
    EXPECT_EQ(other.runTavro("-train Cross", "", "XDG_RUNTIME_DIR='" + one.root().string() + "'"), 0)
        << other.output();
    EXPECT_EQ(other.output().find(refused), std::string::npos) << other.output();
    release(one, first);
  }
}

}  // namespace
}  // namespace analysis_test
