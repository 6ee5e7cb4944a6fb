// Train from the command line ("Tavro -train <name>") over generated history:
// the parameter steps, the parameter file that the training stores and that a
// following Test reads, walk-forward training with one parameter file per
// cycle, rule training that stores its rules file, a Train killed or
// failing while its set of trained files goes in place (also a set with
// factor files of the script's own name), and journals of such a set that
// the next run refuses to act on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/held_file_lock.h"
#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class CommandLineTrainTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_train_history_XXXXXX";
    history_ = mkdtemp(pattern);
    ASSERT_TRUE(generateHistory(history_, "EUR/USD", "2022-2023"));
  }
  static void TearDownTestSuite() { fs::remove_all(history_); }

  CommandLineTrainTest() : ProgramFolder("tavro_train_test") {
    copyHistory(history_);
    copyAssetList();
  }

  // Every entry of Data by name: a file by its bytes, a folder as "<folder>".
  std::map<std::string, std::string> dataEntries() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(app_ / "Data"))
      entries[entry.path().filename().string()] =
          entry.is_directory() ? "<folder>" : file("Data/" + entry.path().filename().string());
    return entries;
  }

  static fs::path history_;
};

fs::path CommandLineTrainTest::history_;

// A moving-average cross over half a year of hourly bars with two parameters.
// Slippage is off: training simulates none, so Test and Train trade alike.
// The objective is the net profit, printed by Test runs; the best step is the
// best single step (no neighbour weighting), so a search over the grid finds
// the same values. mode is the line that switches parameter training on;
// each `optimize` call's default is given.
std::string crossScript(const std::string& mode, double fast, double slow, const std::string& more = "") {
  std::ostringstream s;
  s << "var objective()\n{\n  var net = Stats._GrossWin - Stats._GrossLoss;\n"
       "  printf(\"\\nObjective %.6f\", net);\n  return net;\n}\n"
       "int shownCycle = -1;\n"
       "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20230630;\n"
       "  LookBack = 60;\n  Slippage = 0;\n  TrainMode |= 0x400000;\n"
    << more << "  " << mode << "\n"
    << "  var fast = optimize(" << fast << ", 5, 15, 5, 0);\n"
    << "  var slow = optimize(" << slow << ", 30, 50, 10, 0);\n"
    << "  if(!is(RUN_SETUP) && (is(RUN_FIRST_BAR) || WFOCycle != shownCycle)) {\n"
       "    printf(\"\\nValues %i %.4f %.4f\", WFOCycle, fast, slow);\n    shownCycle = WFOCycle;\n  }\n"
       "  vars Price = series(priceClose(0), 0);\n"
       "  vars Fast = series(SMA(Price, fast), 0);\n"
       "  vars Slow = series(SMA(Price, slow), 0);\n"
       "  if(crossOver(Fast, Slow)) enterLong(0);\n"
       "  if(crossUnder(Fast, Slow)) enterShort(0);\n}\n";
  return s.str();
}

double objectiveOf(const std::string& output) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("\nObjective (-?[0-9.]+)"))) return -1e300;
  return std::stod(m[1]);
}

// The numbers of a parameter line "EUR/USD 10 +40=> 0.918".
std::vector<double> parameterLine(const std::string& text) {
  std::vector<double> values;
  const size_t blank = text.find(' ');
  const size_t arrow = text.find("=>");
  if (blank == std::string::npos || arrow == std::string::npos) return values;
  std::istringstream in(text.substr(blank, arrow - blank));
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

// The "Values <cycle> <fast> <slow>" lines of a run, by walk-forward cycle.
std::map<int, std::vector<double>> valuesSeen(const std::string& output) {
  std::map<int, std::vector<double>> seen;
  const std::regex line("\nValues (-?[0-9]+) ([0-9.]+) ([0-9.]+)");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    seen[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3])};
  return seen;
}

// Train steps one parameter at a time, each at the best value of those
// before it; the stored values are those that Test runs over the same grid
// find best, and a following Test with the parameters flag reads them.
TEST_F(CommandLineTrainTest, TrainStoresTheBestParametersAndTestReadsThem) {
  writeScript("Cross", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50));
  ASSERT_EQ(runTavro("-train Cross"), 0) << output_;
  EXPECT_NE(output_.find("\nParameter 1 step  3:  15.00"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nParameters stored in Cross_EURUSD.par"), std::string::npos) << output_;
  const std::string line = file("Data/Cross_EURUSD.par");
  ASSERT_EQ(line.rfind("EUR/USD ", 0), 0u) << line;
  const std::vector<double> stored = parameterLine(line);
  ASSERT_EQ(stored.size(), 2u) << line;

  // The same search by Test runs with fixed values: the first parameter over
  // its grid at the second's default, then the second at the first's best.
  auto objective = [&](double fast, double slow) {
    writeScript("Fixed", crossScript("", fast, slow));
    EXPECT_EQ(runTavro("-run Fixed"), 0) << output_;
    return objectiveOf(output_);
  };
  auto best = [&](auto&& objectiveAt, std::vector<double> grid) {
    double bestValue = grid[0], bestObjective = -1e300;
    for (double v : grid) {
      const double o = objectiveAt(v);
      if (o > bestObjective) bestObjective = o, bestValue = v;
    }
    return bestValue;
  };
  const double fast = best([&](double v) { return objective(v, 50); }, {5, 10, 15});
  const double slow = best([&](double v) { return objective(fast, v); }, {30, 40, 50});
  EXPECT_EQ(stored[0], fast) << line;
  EXPECT_EQ(stored[1], slow) << line;

  // Test with the parameters flag: the script sees the stored values.
  ASSERT_EQ(runTavro("-run Cross"), 0) << output_;
  EXPECT_NE(output_.find("\nRead Cross_EURUSD.par"), std::string::npos) << output_;
  const auto seen = valuesSeen(output_);
  ASSERT_EQ(seen.count(0), 1u) << output_;
  EXPECT_EQ(seen.at(0), stored) << output_;

  // The same in one run: training switches to a test that reads the file,
  // in its set-up call (the selected asset is current there, so the file's
  // name is known before the bars).
  writeScript("Cross", crossScript("set(MODE_TRAIN_PARAMETERS); set(MODE_TRAIN_THEN_TEST);", 15, 50));
  ASSERT_EQ(runTavro("-train Cross"), 0) << output_;
  const size_t test = output_.find("\nRun Cross..\nRead Cross_EURUSD.par\nTest: Cross EUR/USD");
  ASSERT_NE(test, std::string::npos) << output_;
  EXPECT_EQ(valuesSeen(output_.substr(test)).at(0), stored) << output_;
}

// Walk-forward training stores one parameter file per cycle (the last
// cycle's, for trading, without a number); the walk-forward Test reads the
// file of each of its test cycles. With logs on, the training page shows a
// chart per parameter with the mean of the cycles' selections.
TEST_F(CommandLineTrainTest, WalkForwardTrainingStoresAndTestReadsEachCyclesFile) {
  writeScript("Walk", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50,
                                  "  NumWFOCycles = 3;\n  set(MODE_LOGS);\n"));
  ASSERT_EQ(runTavro("-train Walk"), 0) << output_;
  for (const char* name : {"Data/Walk_EURUSD_1.par", "Data/Walk_EURUSD_2.par", "Data/Walk_EURUSD.par"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(exists(name)) << output_;
    EXPECT_EQ(parameterLine(file(name)).size(), 2u) << file(name);
  }
  EXPECT_NE(output_.find("\nWalk[1] Bar "), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nWalk[3] Bar "), std::string::npos) << output_;
  const std::string page = file("Log/train.htm");
  EXPECT_NE(page.find("<h1>Walk Parameter Charts "), std::string::npos) << page;
  EXPECT_NE(page.find("\n<p> Walk EUR/USD Parameter 2 (3 Cycles Average: "), std::string::npos) << page;
  EXPECT_NE(page.find("<img src=\"Walk_EURUSD__p1.png\"></p>"), std::string::npos) << page;
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"tavro.css\">"), std::string::npos) << page;
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n") << page;
  EXPECT_TRUE(exists("Log/Walk_EURUSD__p2.png"));

  ASSERT_EQ(runTavro("-run Walk"), 0) << output_;
  const auto seen = valuesSeen(output_);
  ASSERT_EQ(seen.count(1), 1u) << output_;
  ASSERT_EQ(seen.count(2), 1u) << output_;
  EXPECT_EQ(seen.at(1), parameterLine(file("Data/Walk_EURUSD_1.par"))) << output_;
  EXPECT_EQ(seen.at(2), parameterLine(file("Data/Walk_EURUSD_2.par"))) << output_;
}

// A walk-forward Test whose parameter file of a cycle holds no line of the
// component runs that cycle with the defaults and names, in "Error 042", the
// walk whose file it read: the file of walk 1 is read in the set-up call,
// before walk 1 begins, and still is walk 1's.
TEST_F(CommandLineTrainTest, MissingParametersNameTheWalkOfTheFileRead) {
  writeScript("Walk", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50,
                                  "  EndDate = 20230331;\n  NumWFOCycles = 3;\n"));
  const std::string other = "GBP/USD 5 30=> 1.000\n";
  const struct {
    std::string walk1, walk2;
    std::vector<std::string> errors;  // every "Error 042" line, in order
    std::vector<double> values1, values2;
  } cases[] = {
      {other, "EUR/USD 10 40=> 1.000\n", {"Error 042: no EUR/USD parameters at walk 1"}, {15, 50}, {10, 40}},
      {other, other,
       {"Error 042: no EUR/USD parameters at walk 1", "Error 042: no EUR/USD parameters at walk 2"},
       {15, 50}, {15, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.walk1 + c.walk2);
    std::ofstream(app_ / "Data" / "Walk_EURUSD_1.par", std::ios::trunc) << c.walk1;
    std::ofstream(app_ / "Data" / "Walk_EURUSD_2.par", std::ios::trunc) << c.walk2;
    ASSERT_EQ(runTavro("-run Walk"), 0) << output_;
    std::vector<std::string> errors;
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Error 042", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, c.errors) << output_;
    const auto seen = valuesSeen(output_);
    ASSERT_EQ(seen.count(1), 1u) << output_;
    ASSERT_EQ(seen.count(2), 1u) << output_;
    EXPECT_EQ(seen.at(1), c.values1) << output_;
    EXPECT_EQ(seen.at(2), c.values2) << output_;
  }
}

// The trained files of a Train go in place as one set: when one of them can't
// replace its earlier file (its name is a folder), on one core or several,
// the Train fails as a stopped one and Data keeps the earlier set whole,
// with nothing of this training beside it. A Train, failed or not, leaves
// no claim file in Data.
TEST_F(CommandLineTrainTest, ATrainedFileThatCantBePutInPlaceStopsTheTrainWithTheEarlierSet) {
  const std::vector<std::string> names = {"Walk_EURUSD_1.par", "Walk_EURUSD_2.par", "Walk_EURUSD_3.par",
                                          "Walk_EURUSD.par"};
  const struct {
    int cores;
    bool folderInTheWay;
  } cases[] = {{1, true}, {2, true}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cores << " cores" << (c.folderInTheWay ? ", _2.par a folder" : ""));
    fs::remove_all(app_ / "Data");
    fs::create_directories(app_ / "Data");
    writeScript("Walk", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50,
                                    "  NumWFOCycles = 4;\n  NumCores = " + std::to_string(c.cores) + ";\n"));
    std::map<std::string, std::string> earlier;
    for (const std::string& name : names) {
      if (c.folderInTheWay && name == "Walk_EURUSD_2.par") {
        fs::create_directory(app_ / "Data" / name);
        continue;
      }
      earlier[name] = "EUR/USD 15 50=> 1.000 earlier " + name + "\n";
      std::ofstream(app_ / "Data" / name) << earlier[name];
    }
    const int status = runTavro("-train Walk");
    std::map<std::string, std::string> files = dataEntries();
    if (!c.folderInTheWay) {
      EXPECT_EQ(status, 0) << output_;
      for (const std::string& name : names) {
        EXPECT_NE(output_.find("\nParameters stored in " + name), std::string::npos) << output_;
        ASSERT_EQ(files.count(name), 1u) << name;
        EXPECT_EQ(parameterLine(files[name]).size(), 2u) << files[name];
      }
      EXPECT_EQ(files.size(), names.size()) << "no claim file nor anything else left";
      continue;
    }
    EXPECT_EQ(status, 1) << output_;
    EXPECT_NE(output_.find("\nError 062: Can't write Walk_EURUSD_2.par (Is a directory)"), std::string::npos)
        << output_;
    EXPECT_NE(output_.find("\nTrain stopped - the trained files of the earlier training are kept"),
              std::string::npos)
        << output_;
    EXPECT_EQ(output_.find("stored in"), std::string::npos) << output_;
    earlier["Walk_EURUSD_2.par"] = "<folder>";
    EXPECT_EQ(files, earlier) << "the earlier set whole, nothing left aside, no claim file";
    EXPECT_TRUE(fs::is_empty(app_ / "Data" / "Walk_EURUSD_2.par"));
  }
}

// A walk-forward set of three parameter files: a quarter of hourly bars
// trained in three cycles.
class TrainedSetTest : public CommandLineTrainTest {
 protected:
  TrainedSetTest() {
    writeScript("Walk", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50,
                                    "  EndDate = 20230331;\n  NumWFOCycles = 3;\n"));
  }
  // Data holds only the earlier set (each file with values of its own).
  std::map<std::string, std::string> earlierSet() {
    fs::remove_all(app_ / "Data");
    fs::create_directories(app_ / "Data");
    const std::map<std::string, std::string> earlier = {{"Walk_EURUSD_1.par", "EUR/USD 5 30=> 1.000\n"},
                                                        {"Walk_EURUSD_2.par", "EUR/USD 10 30=> 1.000\n"},
                                                        {"Walk_EURUSD.par", "EUR/USD 15 30=> 1.000\n"}};
    for (const auto& [name, text] : earlier) std::ofstream(app_ / "Data" / name) << text;
    return earlier;
  }
  // The trained set of an undisturbed Train over the earlier set.
  std::map<std::string, std::string> newSet() {
    earlierSet();
    EXPECT_EQ(runTavro("-train Walk"), 0) << output_;
    return dataEntries();
  }
  // The status of a run that the fault point killed, as the shell in front
  // of it tells it (or as the program's own when the shell became it).
  static bool killed(int status) { return status == 128 + SIGKILL || status == -1; }
  static constexpr const char* kPutBack =
      "\nA training was cut off while storing its files - the earlier trained files are back in place";
};

// A Train killed at each step of putting its set in place (each earlier
// file kept, each new file renamed in) leaves a set half in place; the next
// Test puts the earlier set back before it reads a file, says so, reads the
// earlier values and leaves nothing aside: no file of the killed training,
// no kept copy, no journal. A Train as the next run does the same before it
// trains and stores a set of its own.
TEST_F(TrainedSetTest, ATrainKilledWhileItsSetGoesInPlaceLeavesTheEarlierSetToTheNextRun) {
  const struct {
    const char* fault;
    const char* next;
  } cases[] = {{"move-kept:1", "-run"},     {"move-kept:2", "-run"},     {"move-kept:3", "-run"},
               {"move-renamed:1", "-run"},  {"move-renamed:2", "-run"},  {"move-renamed:3", "-run"},
               {"move-renamed:2", "-train"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ", then " + c.next);
    const std::map<std::string, std::string> earlier = earlierSet();
    EXPECT_TRUE(killed(runTavro("-train Walk", "", std::string("TAVRO_FAULT=") + c.fault))) << output_;
    ASSERT_EQ(dataEntries().count("Walk.journal"), 1u) << "killed with its set half in place";
    const int status = runTavro(std::string(c.next) + " Walk");
    EXPECT_EQ(status, 0) << output_;
    const size_t putBack = output_.find(kPutBack);
    ASSERT_NE(putBack, std::string::npos) << output_;
    if (std::string(c.next) == "-train") {
      EXPECT_LT(putBack, output_.find("\nParameters stored in Walk_EURUSD_1.par")) << output_;
      const std::map<std::string, std::string> stored = dataEntries();
      EXPECT_EQ(stored.size(), earlier.size()) << "the new set alone";
      for (const auto& [name, text] : earlier) {
        ASSERT_EQ(stored.count(name), 1u) << name;
        EXPECT_EQ(parameterLine(stored.at(name)).size(), 2u) << stored.at(name);
        EXPECT_NE(stored.at(name), text) << name;
      }
      continue;
    }
    EXPECT_EQ(dataEntries(), earlier) << output_;
    const auto seen = valuesSeen(output_);
    ASSERT_EQ(seen.count(2), 1u) << output_;
    EXPECT_EQ(seen.at(1), (std::vector<double>{5, 30})) << output_;
    EXPECT_EQ(seen.at(2), (std::vector<double>{10, 30})) << output_;
  }
}

// A Train killed once its set is in place (its journal says so, the kept
// copies of the earlier files are not yet removed) leaves the new set whole:
// the next Test reads it, puts nothing back and leaves nothing aside (the
// kept copies, the journal and the killed Train's claim file are gone).
TEST_F(TrainedSetTest, ATrainKilledOnceItsSetIsInPlaceLeavesTheNewSet) {
  const std::map<std::string, std::string> trained = newSet();
  earlierSet();
  EXPECT_TRUE(killed(runTavro("-train Walk", "", "TAVRO_FAULT=move-done:1"))) << output_;
  ASSERT_EQ(runTavro("-run Walk"), 0) << output_;
  EXPECT_EQ(output_.find(kPutBack), std::string::npos) << output_;
  EXPECT_EQ(valuesSeen(output_).at(1), parameterLine(trained.at("Walk_EURUSD_1.par"))) << output_;
  EXPECT_EQ(dataEntries(), trained) << "nothing aside: no kept copy, no journal, no claim file";
}

// Every rename from the second of the set on fails (a filesystem turned
// read-only): the first file went in and can't be put back. The Train names
// that file, ends with an error and doesn't claim that the earlier set is
// kept. A Test while a Train of the script runs (the test holds its claim)
// leaves the journal alone. A Test whose rollback fails names the file,
// reads no trained file, ends with an error and leaves the journal; the
// next Test puts the earlier set back.
TEST_F(TrainedSetTest, ASetThatCantBeUndoneEndsTheTrainWithAnErrorAndTheNextRunPutsItBack) {
  const std::map<std::string, std::string> earlier = earlierSet();
  EXPECT_EQ(runTavro("-train Walk", "", "TAVRO_FAULT=move-rename-fails:2"), 1) << output_;
  EXPECT_NE(output_.find("\nError 062: Can't write Walk_EURUSD_1.par (Read-only file system)"), std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("earlier training are kept"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("stored in"), std::string::npos) << output_;
  EXPECT_NE(dataEntries()["Walk_EURUSD_1.par"], earlier.at("Walk_EURUSD_1.par")) << "the new file stayed";
  ASSERT_EQ(dataEntries().count("Walk.journal"), 1u);

  {
    platform::HeldFileLock train;
    ASSERT_EQ(train.take((app_ / "Data" / "Walk.lock").string()), platform::HeldFileLock::Result::kHeld);
    const std::map<std::string, std::string> unfinished = dataEntries();
    runTavro("-run Walk");
    EXPECT_EQ(output_.find(kPutBack), std::string::npos) << output_;
    EXPECT_EQ(dataEntries(), unfinished);
  }

  EXPECT_EQ(runTavro("-run Walk", "", "TAVRO_FAULT=move-rename-fails:1"), 1) << output_;
  EXPECT_NE(output_.find("\nError 062: Can't write Walk_EURUSD_1.par (Read-only file system)"), std::string::npos)
      << output_;
  EXPECT_EQ(output_.find(kPutBack), std::string::npos) << output_;
  EXPECT_TRUE(valuesSeen(output_).empty()) << output_;
  EXPECT_EQ(dataEntries().count("Walk.journal"), 1u);

  EXPECT_EQ(runTavro("-run Walk"), 0) << output_;
  EXPECT_NE(output_.find(kPutBack), std::string::npos) << output_;
  EXPECT_EQ(dataEntries(), earlier);
}

// The refusal of a journal that is not Alpha's own (the run ends with status 1
// and touches no file).
constexpr const char* kAlphaJournalRefused =
    "\nError 062: Can't read Alpha.journal (wrong format) - it is not a journal of Alpha's trained files, so no "
    "file was touched; remove Data/Alpha.journal to run Alpha";

// A journal of moves as a Train writes it: file to move, target, kept name;
// with inPlace, as it says once the set is in place.
std::string journalOf(const std::vector<std::vector<std::string>>& moves, bool inPlace = false) {
  std::string text =
      std::string("tavro moves ") + (inPlace ? "in place " : "") + std::to_string(moves.size()) + std::string(1, '\0');
  for (const auto& move : moves)
    for (const std::string& field : move) text += field + std::string(1, '\0');
  return text + "end" + std::string(1, '\0');
}

// "Data/Alpha.journal" holds a move that would put Alpha_EURUSD_1.par back
// (its new file in place, the earlier one kept) and one that names a file
// outside Data, another script's trained file (also one whose name Alpha's
// could have: Alpha_X's of EUR/USD, or Alpha_Y's while it trains), or a file
// to move or a kept name that a Train doesn't make (a writer's temporary
// file among them). A Test of Alpha refuses the whole journal, says so and
// what to do, ends with status 1 before it reads a trained file, and every
// file (the journal too) is as it was. Without the bad move the journal
// puts Alpha_EURUSD_1.par back.
TEST_F(CommandLineTrainTest, AJournalThatNamesFilesATrainDoesntMakeIsRefusedWhole) {
  writeScript("Alpha", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50));
  writeScript("Alpha_X", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50));
  const std::string outside = (root() / "Alpha_EURUSD.par").string();
  const std::string mark = ".4242-1700000000000.new";
  const std::vector<std::string> putsBack = {"Data/Alpha_EURUSD_1.par" + mark, "Data/Alpha_EURUSD_1.par",
                                             "Data/.Alpha_EURUSD_1.par.kept"};
  const std::string par = "Data/Alpha_EURUSD.par";
  const std::string xPar = "Data/Alpha_X_EURUSD.par", xPar1 = "Data/Alpha_X_EURUSD_1.par";
  const std::string writing = "Data/.Alpha_EURUSD.par.~" + std::to_string(getpid());  // this process runs
  const struct {
    const char* name;
    std::vector<std::string> move;  // file to move, target, kept name
    bool inPlace = false;           // the journal says the set is in place
  } cases[] = {
      {"a target outside the program folder", {outside + mark, outside, ""}},
      {"a target through ../", {"Data/../Alpha_EURUSD.par" + mark, "Data/../Alpha_EURUSD.par", ""}},
      {"another script's trained file", {"Data/Other_EURUSD_1.par" + mark, "Data/Other_EURUSD_1.par", ""}},
      {"a kept name outside the program folder", {par + mark, par, outside}},
      {"a kept name a Train doesn't make", {par + mark, par, "Data/Alpha_EURUSD.c"}},
      {"a file to move a Train doesn't make", {"Data/Alpha_EURUSD.c", par, ""}},
      {"files to move of two trainings", {par + ".4242-1700000000001.new", par, ""}},
      {"a kept name that is a writer's temporary file", {par + mark, par, writing}},
      {"a file of a script of a longer name, new", {xPar + mark, xPar, ""}},
      {"a file of a script of a longer name, kept", {xPar1 + mark, xPar1, "Data/.Alpha_X_EURUSD_1.par.kept"}},
      {"a file of a script of a longer name, in place", {xPar + mark, xPar, "Data/.Alpha_X_EURUSD.par.kept"}, true},
      {"a file of a script that trains", {"Data/Alpha_Y_EURUSD.par" + mark, "Data/Alpha_Y_EURUSD.par", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_ / "Data");
    fs::create_directories(app_ / "Data");
    const std::map<std::string, std::string> files = {
        {"Data/Alpha_EURUSD_1.par", "EUR/USD 10 40=> 1.000\n"},
        {"Data/.Alpha_EURUSD_1.par.kept", "EUR/USD 5 30=> 1.000\n"},
        {par, "EUR/USD 15 30=> 1.000\n"},
        {par + ".4242-1700000000001.new", "EUR/USD 15 40=> 1.000\n"},
        {"Data/Alpha_EURUSD.c", "// rules\n"},
        {"Data/Other_EURUSD_1.par", "EUR/USD 5 50=> 1.000\n"},
        {"Alpha_EURUSD.par", "in the program folder\n"},
        {outside, "outside\n"},
        {writing, "EUR/USD 15 3"},
        {xPar, "EUR/USD 5 40=> 1.000\n"},
        {xPar + mark, "EUR/USD 10 40=> 1.000\n"},
        {xPar1, "EUR/USD 10 50=> 1.000\n"},
        {"Data/.Alpha_X_EURUSD_1.par.kept", "EUR/USD 15 50=> 1.000\n"},
        {"Data/.Alpha_X_EURUSD.par.kept", "EUR/USD 5 50=> 1.000\n"},
        {"Data/Alpha_Y.lock", ""},
        {"Data/Alpha_Y_EURUSD.par", "EUR/USD 5 30=> 1.000\n"},
        {"Data/Alpha.journal", journalOf({putsBack, c.move}, c.inPlace)},
    };
    for (const auto& [name, text] : files) std::ofstream(app_ / name, std::ios::binary) << text;
    EXPECT_EQ(runTavro("-run Alpha"), 1) << output_;
    EXPECT_NE(output_.find(kAlphaJournalRefused), std::string::npos) << output_;
    EXPECT_TRUE(valuesSeen(output_).empty()) << "no trained file read\n" << output_;
    for (const auto& [name, text] : files) EXPECT_EQ(file(name), text) << name;
    EXPECT_EQ(dataEntries().size(), files.size() - 2) << "nothing added to Data";
  }
  std::ofstream(app_ / "Data" / "Alpha.journal", std::ios::binary | std::ios::trunc) << journalOf({putsBack});
  EXPECT_EQ(runTavro("-run Alpha"), 0) << output_;
  EXPECT_NE(output_.find("the earlier trained files are back in place"), std::string::npos) << output_;
  EXPECT_EQ(file("Data/Alpha_EURUSD_1.par"), "EUR/USD 5 30=> 1.000\n");
  EXPECT_EQ(file(xPar), "EUR/USD 5 40=> 1.000\n");
}

// 300 MB of NUL bytes as Alpha's journal (a sparse file): refused from its
// size with the same message, at every run, instead of being read whole.
TEST_F(CommandLineTrainTest, AFileFarTooLargeForAJournalIsRefusedAtOnce) {
  writeScript("Alpha", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50));
  std::ofstream(app_ / "Data" / "Alpha.journal").close();
  fs::resize_file(app_ / "Data" / "Alpha.journal", 300u << 20);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(runTavro("-run Alpha"), 1) << output_;
    EXPECT_NE(output_.find(kAlphaJournalRefused), std::string::npos) << output_;
    EXPECT_EQ(output_.find("bad_alloc"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("Error 111"), std::string::npos) << output_;
    EXPECT_EQ(fs::file_size(app_ / "Data" / "Alpha.journal"), 300u << 20);
  }
}

// Alpha's journal as a folder, a named pipe or a journal of no moves (none
// of which a Train leaves): refused with the same message, the run ends
// with status 1 before it reads a trained file, and the journal stays.
TEST_F(CommandLineTrainTest, AJournalThatIsNoFileOrNamesNoMoveIsRefused) {
  writeScript("Alpha", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50));
  const fs::path journal = app_ / "Data" / "Alpha.journal";
  const struct {
    const char* name;
    std::function<void()> make;
    fs::file_type type;
  } cases[] = {
      {"a folder", [&] { fs::create_directory(journal); }, fs::file_type::directory},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"no moves", [&] { std::ofstream(journal, std::ios::binary) << std::string("tavro moves 0\0end\0", 18); },
       fs::file_type::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(journal);
    c.make();
    EXPECT_EQ(runTavro("-run Alpha"), 1) << output_;
    EXPECT_NE(output_.find(kAlphaJournalRefused), std::string::npos) << output_;
    EXPECT_EQ(output_.find("back in place"), std::string::npos) << output_;
    EXPECT_TRUE(valuesSeen(output_).empty()) << "no trained file read\n" << output_;
    EXPECT_EQ(fs::symlink_status(journal).type(), c.type);
  }
}

// A journal of Walk's set half in place, copied as Alpha's: a Test of Alpha
// refuses it and leaves Walk's files alone; Walk's own journal still puts
// Walk's earlier set back.
TEST_F(TrainedSetTest, AnotherScriptsJournalIsNotTakenForThisScriptsOwn) {
  const std::map<std::string, std::string> earlier = earlierSet();
  EXPECT_TRUE(killed(runTavro("-train Walk", "", "TAVRO_FAULT=move-renamed:2"))) << output_;
  ASSERT_EQ(dataEntries().count("Walk.journal"), 1u) << "killed with its set half in place";
  writeScript("Alpha", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50, "  NumWFOCycles = 3;\n"));
  fs::copy_file(app_ / "Data" / "Walk.journal", app_ / "Data" / "Alpha.journal");
  const std::map<std::string, std::string> halfInPlace = dataEntries();
  EXPECT_EQ(runTavro("-run Alpha"), 1) << output_;
  EXPECT_NE(output_.find(kAlphaJournalRefused), std::string::npos) << output_;
  EXPECT_EQ(output_.find(kPutBack), std::string::npos) << output_;
  EXPECT_EQ(dataEntries(), halfInPlace);

  fs::remove(app_ / "Data" / "Alpha.journal");
  EXPECT_EQ(runTavro("-run Walk"), 0) << output_;
  EXPECT_NE(output_.find(kPutBack), std::string::npos) << output_;
  EXPECT_EQ(dataEntries(), earlier);
}

// A script that names its own factor files ("fcx"), trained once; a Train of
// other months killed at steps of putting its set (the parameters of three
// cycles, then the factors) in place: the next Test acts on the journal it
// left, as on any other. Before the set is in place it puts the earlier set
// back, after it removes what is aside; either way the set is whole, with
// nothing aside.
TEST_F(TrainedSetTest, AJournalOfAScriptWithItsOwnFactorFileNameIsActedOn) {
  auto script = [](const char* endDate) {
    return crossScript("set(MODE_TRAIN_PARAMETERS|MODE_TRAIN_FACTORS);", 15, 50,
                       std::string("  EndDate = ") + endDate + ";\n  NumWFOCycles = 3;\n  FactorFileName = \"fcx\";\n");
  };
  fs::remove_all(app_ / "Data");
  fs::create_directories(app_ / "Data");
  writeScript("Fx", script("20230331"));
  ASSERT_EQ(runTavro("-train Fx"), 0) << output_;
  const std::map<std::string, std::string> earlier = dataEntries();
  ASSERT_EQ(earlier.count("Fx_EURUSD.fcx"), 1u) << output_;
  ASSERT_EQ(earlier.size(), 4u) << output_;
  auto restore = [&](const std::map<std::string, std::string>& set) {
    fs::remove_all(app_ / "Data");
    fs::create_directories(app_ / "Data");
    for (const auto& [name, text] : set) std::ofstream(app_ / "Data" / name, std::ios::binary) << text;
  };
  writeScript("Fx", script("20230228"));
  ASSERT_EQ(runTavro("-train Fx"), 0) << output_;
  const std::map<std::string, std::string> trained = dataEntries();
  ASSERT_NE(trained, earlier);
  const struct {
    const char* fault;
    bool inPlace;  // killed once the set is in place
  } kills[] = {{"move-kept:1", false}, {"move-kept:4", false}, {"move-renamed:4", false}, {"move-done:1", true}};
  for (const auto& kill : kills) {
    SCOPED_TRACE(kill.fault);
    restore(earlier);
    EXPECT_TRUE(killed(runTavro("-train Fx", "", std::string("TAVRO_FAULT=") + kill.fault))) << output_;
    ASSERT_EQ(dataEntries().count("Fx.journal"), 1u) << "killed with its journal";
    EXPECT_EQ(runTavro("-run Fx"), 0) << output_;
    EXPECT_EQ(output_.find("Error 062"), std::string::npos) << output_;
    EXPECT_EQ(output_.find(kPutBack) != std::string::npos, !kill.inPlace) << output_;
    EXPECT_EQ(dataEntries(), kill.inPlace ? trained : earlier) << output_;
  }
}

// A Train whose set names a file that is not its script's own puts none of
// it in place, says which file and why, ends with status 1 and leaves the
// earlier set whole (with the other file as it was), nothing aside: factor
// files named as the script's trade status file, or a parameter file whose
// name a script of a longer name (Walk_EURUSD, that chooses its assets) has
// for its own.
TEST_F(TrainedSetTest, ATrainPutsNoFileInPlaceThatIsNotItsScriptsOwn) {
  const struct {
    const char* name;
    std::string more;                         // settings of Walk
    std::map<std::string, std::string> also;  // other files of the program folder
    const char* says;
  } cases[] = {
      {"factor files named as the trade status file",
       "  FactorFileName = \"trd\";\n  set(MODE_TRAIN_FACTORS);\n",
       {{"Data/Walk_EURUSD.trd", "TRD3 the live trades"}},
       "\nError 062: Can't write Walk_EURUSD.trd (the name of another kind of file of Walk)"},
      {"a file of a script of a longer name", "",
       {{"Strategy/Walk_EURUSD.c", "function run() { asset(\"EUR/USD\"); }\n"}},
       "\nError 062: Can't write Walk_EURUSD_1.par (the name of a trained file of Walk_EURUSD)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeScript("Walk", crossScript("set(MODE_TRAIN_PARAMETERS);", 15, 50,
                                    "  EndDate = 20230331;\n  NumWFOCycles = 3;\n" + c.more));
    earlierSet();
    for (const auto& [name, text] : c.also) std::ofstream(app_ / name, std::ios::binary) << text;
    const std::map<std::string, std::string> earlier = dataEntries();
    EXPECT_EQ(runTavro("-train Walk"), 1) << output_;
    EXPECT_NE(output_.find(c.says), std::string::npos) << output_;
    EXPECT_NE(output_.find("\nTrain stopped - the trained files of the earlier training are kept"), std::string::npos)
        << output_;
    EXPECT_EQ(output_.find("stored in"), std::string::npos) << output_;
    EXPECT_EQ(dataEntries(), earlier) << "the earlier set whole, nothing aside";
    for (const auto& [name, text] : c.also) EXPECT_EQ(file(name), text) << name;
    fs::remove(app_ / "Strategy" / "Walk_EURUSD.c");
  }
}

int tradesOf(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("\nTrades ([0-9]+)")) ? std::stoi(m[1]) : -1;
}

// Rule training: the trades' advise samples become a perceptron rule, stored
// as the rules file with its head line; a Test with the rules flag compiles
// the file and trades by the rule, so fewer trades than without it (where
// every advise call says yes).
TEST_F(CommandLineTrainTest, RuleTrainingStoresTheRulesFileThatTestUses) {
  auto script = [](const char* mode) {
    return std::string(
               "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20230630;\n"
               "  LookBack = 60;\n  LifeTime = 5;\n  ") +
           mode +
           "\n  vars Price = series(priceClose(0), 0);\n  var sig[2];\n"
           "  sig[0] = Price[0] - Price[5];\n  sig[1] = Price[0] - Price[20];\n"
           "  if(adviseLong(0x400000, 0, sig, 2) > 0) enterLong(0);\n}\n";
  };
  writeScript("Rules", script("set(MODE_TRAIN_RULES);"));
  ASSERT_EQ(runTavro("-train Rules"), 0) << output_;
  EXPECT_NE(output_.find("\nTrain EURUSD_L "), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nRules stored in Rules_EURUSD.c"), std::string::npos) << output_;
  const std::string rules = file("Data/Rules_EURUSD.c");
  EXPECT_EQ(rules.rfind("// Prediction rules generated by Tavro\n\nint EURUSD_L(double* sig)\n{", 0), 0u)
      << rules;

  ASSERT_EQ(runTavro("-run Rules"), 0) << output_;
  EXPECT_NE(output_.find("\nRead Rules_EURUSD.c"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Error"), output_.find("Error 047")) << output_;  // only the lookback note
  const int byRule = tradesOf(output_);
  writeScript("Always", script(""));
  ASSERT_EQ(runTavro("-run Always"), 0) << output_;
  const int always = tradesOf(output_);
  EXPECT_GT(byRule, 0) << output_;
  EXPECT_LT(byRule, always) << output_;
}

// Parameters and rules together: every parameter step trains the rules and
// tests them, and the final rules, trained at the best value, carry it in
// their parameter comment.
TEST_F(CommandLineTrainTest, ParametersThenRulesStoreBothFiles) {
  writeScript("Both",
              "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20230630;\n"
              "  LookBack = 60;\n  LifeTime = 5;\n  set(MODE_TRAIN_RULES);\n  set(MODE_TRAIN_PARAMETERS);\n"
              "  var n = optimize(10, 5, 15, 5, 0);\n"
              "  vars Price = series(priceClose(0), 0);\n  var sig[2];\n"
              "  sig[0] = Price[0] - Price[5];\n  sig[1] = Price[0] - Price[n];\n"
              "  if(adviseLong(0x400000, 0, sig, 2) > 0) enterLong(0);\n}\n");
  ASSERT_EQ(runTavro("-train Both"), 0) << output_;
  // One rule training per step and a last one with the selected value.
  size_t trainings = 0;
  for (size_t at = output_.find("\nTrain EURUSD_L "); at != std::string::npos;
       at = output_.find("\nTrain EURUSD_L ", at + 1))
    ++trainings;
  EXPECT_EQ(trainings, 4u) << output_;
  const std::vector<double> stored = parameterLine(file("Data/Both_EURUSD.par"));
  ASSERT_EQ(stored.size(), 1u) << output_;
  char comment[64];
  std::snprintf(comment, sizeof comment, "\n// Parameters: %.3f\n", stored[0]);
  EXPECT_NE(file("Data/Both_EURUSD.c").find(comment), std::string::npos) << file("Data/Both_EURUSD.c");
}

// Loop training: each element of the script's loop is trained in cycles of
// its own, while the loop gives no other element; each stores its line.
TEST_F(CommandLineTrainTest, LoopElementsAreTrainedOneAfterTheOther) {
  writeScript("Loop",
              "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20230630;\n"
              "  LookBack = 60;\n  set(MODE_TRAIN_PARAMETERS);\n"
              "  while(algo(loop(\"FAST\", \"SLOW\", 0)))\n  {\n"
              "    var p = optimize(10, 5, 15, 5, 0);\n"
              "    vars Price = series(priceClose(0), 0);\n    vars S = series(SMA(Price, p), 0);\n"
              "    if(crossOver(Price, S)) enterLong(0);\n    if(crossUnder(Price, S)) enterShort(0);\n  }\n}\n");
  ASSERT_EQ(runTavro("-train Loop"), 0) << output_;
  EXPECT_NE(output_.find("\nLoop [1] p1 step  3:  15.00"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nLoop [2] p1 step  3:  15.00"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("\nLoop [3]"), std::string::npos) << output_;
  const std::string lines = file("Data/Loop_EURUSD.par");
  EXPECT_EQ(lines.find("EUR/USD:FAST "), 0u) << lines;
  EXPECT_NE(lines.find("\nEUR/USD:SLOW "), std::string::npos) << lines;
  ASSERT_EQ(runTavro("-run Loop"), 0) << output_;
  EXPECT_EQ(output_.find("Error 042"), std::string::npos) << output_;
}

// A Test reads each parameter from its own place on the component's line: a
// line with fewer numbers than the script's `optimize` calls (an `optimize`
// call added after training) leaves the parameters it holds no number for at
// their defaults with "Error 042" (the line was read again from its start
// for them, and its first number landed on the third parameter). A value
// outside 0 .. 1.5e38 or not a number, or a profit factor behind "=>" that is
// NaN or negative, refuses the whole line ("Error 043", a system error): on
// the console, where nobody can answer, the Test goes on with every default,
// says so and ends with its summary, as the window does when the user goes on.
TEST_F(CommandLineTrainTest, AParameterLineIsReadEntryByEntry) {
  writeScript("Three",
              "function run()\n{\n  BarPeriod = 1440;\n  StartDate = 2023;\n  EndDate = 2023;\n"
              "  LookBack = 0;\n  set(MODE_TRAIN_PARAMETERS);\n"
              "  var a = optimize(50, 20, 100, 10, 0);\n  var b = optimize(2, 1, 5, 0.5, 0);\n"
              "  var c = optimize(7, 1, 20, 1, 0);\n"
              "  if(is(RUN_FIRST_BAR)) printf(\"\\nValues %.2f %.2f %.2f\", a, b, c);\n"
              "  if(CurrentBar == 10) enterLong(0);\n  if(CurrentBar == 30) exitLong(\"\", 0, 0);\n}\n");
  const std::string refused =
      "\nError 043: EUR/USD wrong parameter!\nEUR/USD runs with its default parameters\n";
  const std::string defaults = "\nValues 50.00 2.00 7.00\n";
  const struct {
    const char* line;
    std::string values;
    std::string message;  // "" when none
  } cases[] = {
      {"EUR/USD 4 2.5=> 1.2\n", "\nValues 20.00 2.50 7.00\n", "\nError 042: EUR/USD parameters not found!"},
      {"EUR/USD 40.0 2.50 => 1.741\n", "\nValues 40.00 2.50 7.00\n", "\nError 042: EUR/USD parameters not found!"},
      {"EUR/USD 40 +2.5 9=> 1.741\n", "\nValues 40.00 2.50 9.00\n", ""},
      {"EUR/USD 40 2.5 9=> 1.2\n", "\nValues 40.00 2.50 9.00\n", ""},
      {"EUR/USD 40 2.5 9=> nan\n", defaults, refused},
      {"EUR/USD 40 2.5 9=> -1.2\n", defaults, refused},
      {"EUR/USD 40 2.5=> -1\n", defaults, refused},
      {"EUR/USD 40 nan 9=> 1.2\n", defaults, refused},
      {"EUR/USD inf 2.5 9=> 1.2\n", defaults, refused},
      {"EUR/USD 40 2.5 1e39=> 1.2\n", defaults, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(app_ / "Data" / "Three_EURUSD.par", std::ios::trunc) << c.line;
    ASSERT_EQ(runTavro("-run Three"), 0) << output_;
    EXPECT_NE(output_.find(c.values), std::string::npos) << output_;
    EXPECT_NE(output_.find("\nTrades 1 "), std::string::npos) << "the summary\n" << output_;
    if (!c.message.empty())
      EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
    else
      EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
  }
}

}  // namespace
