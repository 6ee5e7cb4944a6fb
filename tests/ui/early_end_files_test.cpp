// What a Test leaves in Log/ and Data/: after an early end, and on its
// status page; the chart that Result draws after a Train; and Stop during
// the Monte Carlo step. Each run goes through
// the program's own start-up objects and engine hooks in this process, with
// a window layer that acts at its pumps, over synthetic EUR/USD bars of 2024
// (hourly; 4-hourly for the walk-forward script).
// - After a complete Test that writes every result file it can (report,
//   chart image, status page, plot export, trade list, daily profit curve),
//   a Test of the same script that does not run through its range, in each
//   way it can end early (Stop, a crash, an error, quit; before its bars, in
//   its set-up call, in its lookback or at a bar) leaves only files that it
//   wrote itself: every file of the earlier run that it did not write again
//   is gone. One that stops at a bar writes the files of a Test whose range
//   ends at that bar, with the same figures. One that chose its asset in
//   its set-up call and ends right after it removes only files of the names
//   it chose there. So does a script with only `tick`.
// - The status page of a Test that asks for it carries the run's report,
//   line for line the report file, and links the chart image the run wrote;
//   the page written at the end of the bars, before the Monte Carlo step,
//   shows no confidence table.
// - After a walk-forward Test, Result and then Train and Result in the same
//   window: each report's mean bar range is that of the bars its run went
//   over, and the Test's page keeps its chart link only while the image is
//   the Test's.
// - Result after a Train of any kind (walk-forward, stopped at a bar, of a
//   script that chose its asset, training nothing) draws the chart of the
//   bars its report covers, with the report's trades; Result after a Test
//   draws the Test's chart again.
// - Stop pressed while the Monte Carlo step runs (its first pump inside the
//   step) ends the step there: no median and no confidence table of a
//   cut analysis, the run ends as stopped, and the Test button pressed again
//   at that pump starts no run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "analysis/chart_building.h"
#include "engine/assets/asset_record.h"
#include "engine/core/bar_time.h"
#include "engine/state/global_state.h"
#include "platform/chart_canvas.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/wx/program_folder.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStopBar = 405;

// The window stand-in: calls `act` at every pump (with the message lines so far).
class ActingLayer : public ui_test::RecordingLayer {
 public:
  bool pumpMessages() override {
    ++pumps;
    if (act) act(*this);
    return open;
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::function<void(ActingLayer&)> act;
};

class EarlyEndFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_early_end_XXXXXX", 2024, 2024);
    fs::copy(std::string(TAVRO_APP_DIR) + "/Source", folder_.app / "Source", fs::copy_options::recursive);  // page templates
    folder_.startProgram();
  }
  static void TearDownTestSuite() { folder_.remove(); }

  // Runs "-run <name>" with the script's source; the layer acts at its pumps.
  std::string run(const std::string& name, const std::string& source,
                  const std::function<void(ActingLayer&, ui::MainWindow&)>& act = nullptr) {
    std::ofstream(folder_.app / "Strategy" / (name + ".c")) << source;
    ActingLayer layer;
    ui::StartupHooks hooks = ui::engineStartupHooks();
    hooks.enterProgramFolder = [] { return folder_.app.string(); };
    ui::MainWindow window(&layer, hooks);
    if (act) layer.act = [&](ActingLayer& l) { act(l, window); };
    window.setCommandLine({"Tavro", "-run", name});
    window.initMainWindow();
    status_ = window.exitStatus();
    runs_ = window.runCounter;
    window.destroyWindow();
    return layer.text();
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static tavro_test::ProgramFolder folder_;
  int status_ = -1;
  int runs_ = 0;
};

tavro_test::ProgramFolder EarlyEndFilesTest::folder_;

// Hourly bars of the first quarter of 2024 with a trade every ten bars; every
// result file on (trade list, plot export, daily curve; the chart at the
// end). Where `when` holds the script does `act`; `settings` follow the run's
// settings on every call.
std::string filesScript(const std::string& when, const std::string& act, const std::string& settings = "") {
  return "function run()\n{\n"
         "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
         "  set(MODE_LOGS | MODE_SHOW_CHART);\n" + settings +
         "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
         "  if(CurrentBar % 10 == 3) { if(priceClose(0) < priceClose(1)) enterLong(0); else enterShort(0); }\n"
         "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
         "  if(" + when + ") {\n    " + act + "\n  }\n}\n";
}
const std::string kAtStopBar = "CurrentBar == " + std::to_string(kStopBar);

// Which file is at a path: a file written anew is another file (the program
// writes a file aside and renames it into place) or has another time.
struct FileId {
  uint64_t inode = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileId&) const = default;
};
using Files = std::map<std::string, FileId>;

// The files of Log/ and Data/, by path relative to the program folder; not
// the style sheet of the pages (a copy of Source/tavro.css, the same for
// every run), nor the program's hidden files (".<name>": its record of the
// files a script's runs wrote, temporary files).
Files resultFiles(const fs::path& app) {
  Files files;
  for (const char* folder : {"Log", "Data"})
    for (const auto& entry : fs::directory_iterator(app / folder)) {
      struct stat st;
      const std::string file = entry.path().filename().string();
      if (!entry.is_regular_file() || file == "tavro.css" || file[0] == '.' || stat(entry.path().c_str(), &st) != 0)
        continue;
      files[fs::relative(entry.path(), app).string()] = {
          static_cast<uint64_t>(st.st_ino), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
  return files;
}

// Whether the file `name` of `now` is the one that `earlier` holds there.
bool sameFile(const Files& earlier, const Files& now, const std::string& name) {
  return earlier.count(name) && now.count(name) && earlier.at(name) == now.at(name);
}

// The names of a map of files.
template <class Files>
std::string listed(const Files& files) {
  std::string text = "files:";
  for (const auto& [name, time] : files) text += " " + name;
  return text;
}

// `text` without the part from `from` up to and including `to` (each time).
std::string without(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) {
    const size_t end = text.find(to, at);
    text.erase(at, end == std::string::npos ? std::string::npos : end + to.size() - at);
  }
  return text;
}

// What a result file says of the bars that ran: a report without its stop
// line ("Stopped at bar ..."), a status page without the message list (the
// messages of the stop), nothing of the run's log (the run's lines, the stop's
// among them, with the time of the run); any other file whole.
std::string barsContent(const std::string& name, const std::string& content) {
  if (name.ends_with(".txt")) {
    const size_t at = content.find("\nStopped at bar      ");
    return at == std::string::npos ? content : content.substr(0, at) + content.substr(content.find('\n', at + 1));
  }
  if (name.ends_with(".log")) return "";
  if (name.ends_with(".htm")) return without(content, "\n<table border=\"1\" cellspacing=\"0\">", "</table>");
  return content;
}

// After a complete Test that writes every result file it can (report, chart
// image, status page, plot export, trade list, daily profit curve), a Test
// of the same script that does not run through its range, in each way it
// can end early (from its start on: before its bars, in its set-up call, in
// its lookback, at a bar), leaves no file of the earlier run that it did not
// write itself. One that stops at a bar writes the files, and the same
// figures, that a Test whose range ends at that bar writes.
TEST_F(EarlyEndFilesTest, ATestEndedEarlyLeavesNoFileOfTheRunBefore) {
  enum class Press { kNothing, kStopAtTheStopBar, kStopBeforeTheBars };
  const struct {
    const char* how;
    std::string when;     // where the script acts
    const char* act;      // what it does there
    Press press;          // what the window does
    int status;           // the run's exit status
    bool atStopBar;       // it ended at the stop bar, as a Test whose range ends there
    bool tradeList = true;  // it got past its set-up call to its trade list
    const char* settings = "";
  } cases[] = {
      {"Stop pressed", kAtStopBar, "while(wait(10));", Press::kStopAtTheStopBar, 1, true},
      {"crash", kAtStopBar, "int* p = 0; *p = 1;", Press::kNothing, 1, true},
      {"error", kAtStopBar, "NumWFOCycles = 1;", Press::kNothing, 1, true},
      // Without the chart: the earlier run's image is not this run's.
      {"quit with a text", kAtStopBar, "quit(\"Enough here\");", Press::kNothing, 0, false, true,
       "  reset(MODE_SHOW_CHART);\n"},
      {"quit without a text", kAtStopBar, "quit(0);", Press::kNothing, 1, true},
      {"quit in the lookback", "CurrentBar == 10", "quit(\"not yet\");", Press::kNothing, 0, false},
      {"quit in the set-up call", "is(RUN_SETUP)", "quit(\"not today\");", Press::kNothing, 0, false},
      {"crash in the set-up call", "is(RUN_SETUP)", "int* p = 0; *p = 1;", Press::kNothing, 1, false, false},
      // Stop at the first pump of the run: it compiles the script.
      {"Stop before the bars", "0", "", Press::kStopBeforeTheBars, 1, false, false},
  };
  // The Test whose range ends at the stop bar, from the bar where the
  // complete run's test bars begin: its files, by name, with their bytes.
  const std::string probe = run("Files", filesScript(kAtStopBar, "printf(\"\\nstart %i\", StartBar);"));
  ASSERT_EQ(status_, 0) << probe;
  const size_t start = probe.find("\nstart ");
  ASSERT_NE(start, std::string::npos) << probe;
  const std::string startBar = probe.substr(start + 7, probe.find('\n', start + 1) - start - 7);
  for (const auto& [name, time] : resultFiles(folder_.app)) fs::remove(folder_.app / name);
  const std::string endingThere =
      run("Files", filesScript("0", "", "  if(is(RUN_SETUP)) { StartBar = " + startBar + "; EndBar = " +
                                            std::to_string(kStopBar - 1) + "; }\n"));
  ASSERT_EQ(status_, 0) << endingThere;
  std::map<std::string, std::string> reference;
  for (const auto& [name, time] : resultFiles(folder_.app)) reference[name] = read(folder_.app / name);
  for (const char* name : {"Log/Files_EURUSD.txt", "Log/Files_EURUSD.htm", "Log/Files_EURUSD_pnl.csv",
                           "Log/Files_EURUSD_plot.csv", "Log/Files_EURUSD.png", "Data/Files_EURUSD_pnl.dbl"})
    ASSERT_TRUE(reference.count(name)) << name << " of the Test ending at the stop bar\n" << endingThere;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The complete run writes its files ...
    const std::string complete = run("Files", filesScript("0", ""));
    ASSERT_EQ(status_, 0) << complete;
    const Files before = resultFiles(folder_.app);
    for (const char* name : {"Log/Files_EURUSD.txt", "Log/Files_EURUSD.htm", "Log/Files_EURUSD_pnl.csv",
                             "Log/Files_EURUSD_plot.csv", "Log/Files_EURUSD.png", "Data/Files_EURUSD_pnl.dbl",
                             "Log/testtrades.csv"})
      ASSERT_TRUE(before.count(name)) << name << " after the complete run\n" << complete << listed(before);

    bool pressed = false;
    const std::string script = filesScript(c.when, c.act, c.settings);
    const std::string stopped = run("Files", script, [&](ActingLayer&, ui::MainWindow& w) {
      if (pressed || w.runMode != engine::kRunModeTest || !w.runActive) return;
      const bool atStopBar = engine::g->CurrentBar == kStopBar && (engine::g->DataFlags & engine::kDataInRun);
      if (c.press == Press::kStopBeforeTheBars || (c.press == Press::kStopAtTheStopBar && atStopBar)) {
        pressed = true;
        w.onTestButton();  // reads "Stop"
      }
    });
    ASSERT_EQ(status_, c.status) << stopped;
    EXPECT_EQ(pressed, c.press != Press::kNothing) << stopped;
    // A run that ended before its bars or in their lookback has no chart to
    // show, and no error for the bars it has not.
    EXPECT_EQ(stopped.find("Error 047"), std::string::npos) << stopped;
    if (c.press == Press::kStopBeforeTheBars) {
      EXPECT_NE(stopped.find("compiling"), std::string::npos) << stopped;
      EXPECT_EQ(stopped.find("\nTest: "), std::string::npos) << "no banner: it never got to its bars\n" << stopped;
    }
    const Files after = resultFiles(folder_.app);
    for (const auto& [name, id] : after) {
      // The program folder's trade list is not the script's: a Test that
      // ends before it gets to its trade list does not know whether it writes one.
      if (!c.tradeList && name == "Log/testtrades.csv") continue;
      EXPECT_FALSE(sameFile(before, after, name))
          << name << " is a file of the run before, beside those of the stopped run\n" << stopped;
    }
    if (!c.atStopBar) continue;
    // The files of a Test whose range ends at the stop bar, with its figures.
    EXPECT_EQ(listed(after), listed(reference)) << stopped;
    for (const auto& [name, content] : reference) {
      if (!after.count(name)) continue;
      EXPECT_EQ(barsContent(name, read(folder_.app / name)), barsContent(name, content)) << name << "\n" << stopped;
    }
    EXPECT_NE(read(folder_.app / "Log" / "Files_EURUSD.txt").find("\nStopped at bar      " + std::to_string(kStopBar)),
              std::string::npos);
  }
}

// The files of Log/ and Data/ whose names begin with `prefix` and not with
// `butNot`, by path relative to the program folder.
Files filesOf(const fs::path& app, const std::string& prefix, const std::string& butNot = "") {
  Files files;
  for (const auto& [name, id] : resultFiles(app)) {
    const std::string file = fs::path(name).filename().string();
    if (file.rfind(prefix, 0) == 0 && (butNot.empty() || file.rfind(butNot, 0) != 0)) files[name] = id;
  }
  return files;
}

// An early end removes only the files of the run before of the same script,
// and once the run knows its names (after its set-up call) only those of
// its names: never a file of another script whose name reads the same
// (Log/Alpha_EURUSD.txt is Alpha's report of EUR/USD and the report of a
// script named Alpha_EURUSD that chooses its asset), nor a file of the same
// script that a run of another asset wrote.
TEST_F(EarlyEndFilesTest, AnEarlyEndRemovesNoFileOfAnotherScriptOrOfAnotherName) {
  // A script of the window's asset, with every result file and its page.
  const std::string alphaRun = run("Alpha", filesScript("0", "", "  PlotMode |= PLOT_IMAGE;\n"));
  ASSERT_EQ(status_, 0) << alphaRun;
  const Files alpha = filesOf(folder_.app, "Alpha_EURUSD");
  for (const char* name : {"Log/Alpha_EURUSD.txt", "Log/Alpha_EURUSD.htm", "Log/Alpha_EURUSD.png",
                           "Log/Alpha_EURUSD_plot.csv", "Log/Alpha_EURUSD_pnl.csv", "Data/Alpha_EURUSD_pnl.dbl"})
    ASSERT_TRUE(alpha.count(name)) << name << "\n" << alphaRun << listed(alpha);
  // A script named Alpha_EURUSD that chooses its asset (its files carry no
  // asset name) ends before its bars: Alpha's files stay as they were.
  const struct {
    const char* how;
    const char* act;
  } ends[] = {
      {"quit in the set-up call", "quit(\"not today\");"},
      {"crash in the set-up call", "int* p = 0; *p = 1;"},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.how);
    const std::string shown =
        run("Alpha_EURUSD", filesScript("is(RUN_SETUP)", e.act, "  if(is(RUN_SETUP)) asset(\"EUR/USD\");\n"));
    const Files after = filesOf(folder_.app, "Alpha_EURUSD");
    for (const auto& [name, id] : alpha)
      EXPECT_TRUE(sameFile(alpha, after, name)) << name << " of another script is gone or changed\n" << shown;
  }

  // One script, first run with the window's asset (files named with it),
  // then choosing its asset in its set-up call (files named without one).
  const std::string asset = "  if(is(RUN_SETUP)) asset(\"EUR/USD\");\n";
  ASSERT_EQ((run("Beta", filesScript("0", "")), status_), 0);
  ASSERT_EQ((run("Beta", filesScript("0", "", asset)), status_), 0);
  const Files withAsset = filesOf(folder_.app, "Beta_EURUSD");
  const Files without = filesOf(folder_.app, "Beta", "Beta_EURUSD");
  ASSERT_EQ(withAsset.size(), 6u) << listed(withAsset);
  ASSERT_TRUE(without.count("Log/Beta.txt") && without.count("Data/Beta_pnl.dbl")) << listed(without);
  // Choosing its asset, it crashes at a bar: the files of its names are this
  // run's or gone; those named with the window's asset are not its names.
  const std::string crashed = run("Beta", filesScript(kAtStopBar, "int* p = 0; *p = 1;", asset));
  ASSERT_EQ(status_, 1) << crashed;
  const Files now = filesOf(folder_.app, "Beta", "Beta_EURUSD");
  for (const auto& [name, id] : now)
    EXPECT_FALSE(sameFile(without, now, name)) << name << " is a file of the run before\n" << crashed;
  const Files stayed = filesOf(folder_.app, "Beta_EURUSD");
  EXPECT_EQ(listed(stayed), listed(withAsset)) << crashed;
  for (const auto& [name, id] : withAsset) EXPECT_TRUE(sameFile(withAsset, stayed, name)) << name;
}

// A script that chooses its asset in its set-up call has chosen its names
// there: whatever ends it after that call (the asset's history missing, Stop
// while the history loads), the files of the run before that it removes are
// those of its names only, never those named with the window's asset that a
// Test of the same script wrote before.
TEST_F(EarlyEndFilesTest, AnEndAfterTheSetUpCallRemovesOnlyFilesOfTheNamesItChose) {
  // GBP/USD has history of its own; AUD/USD, listed too, has none.
  const std::string command = std::string(SYNTHETIC_HISTORY) + " '" + (folder_.app / "History").string() +
                              "' GBPUSD 2024 2 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_EQ((run("Gamma", filesScript("0", "", "  PlotMode |= PLOT_IMAGE;\n")), status_), 0);
  const Files windowAsset = filesOf(folder_.app, "Gamma_EURUSD");
  ASSERT_EQ(windowAsset.size(), 6u) << listed(windowAsset);
  const struct {
    const char* how;
    const char* asset;
    bool stopInSetUp;  // Stop at the first pump of the set-up call: the history load
    const char* says;
  } ends[] = {
      {"its asset's history missing", "AUD/USD", false, "Error 055"},
      {"Stop while its asset's history loads", "GBP/USD", true, ""},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.how);
    bool pressed = false;
    const std::string settings = std::string("  if(is(RUN_SETUP)) asset(\"") + e.asset + "\");\n";
    const std::string shown = run("Gamma", filesScript("0", "", settings), [&](ActingLayer&, ui::MainWindow& w) {
      if (!e.stopInSetUp || pressed || w.runMode != engine::kRunModeTest || !w.runActive) return;
      if ((engine::g->RunState & engine::kRunSetup) && (engine::g->DataFlags & engine::kDataInRun)) {
        pressed = true;
        w.onTestButton();  // reads "Stop"
      }
    });
    EXPECT_EQ(status_, 1) << shown;
    EXPECT_EQ(pressed, e.stopInSetUp) << shown;
    EXPECT_NE(shown.find(e.says), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\nTest: "), std::string::npos) << "it never got to its bars\n" << shown;
    const Files after = filesOf(folder_.app, "Gamma_EURUSD");
    EXPECT_EQ(listed(after), listed(windowAsset)) << shown;
    for (const auto& [name, id] : windowAsset)
      EXPECT_TRUE(sameFile(windowAsset, after, name)) << name << " is not a file of the run's names\n" << shown;
  }
}

// Whichever entry points a script runs its bars with (`run`, also after
// `main`, or only `tick`), its Test records the result files it wrote, so that a Test of it
// that ends early (here at its compile) removes them.
TEST_F(EarlyEndFilesTest, EveryKindOfScriptHasItsFilesRemovedAtAnEarlyEnd) {
  const struct {
    const char* name;
    const char* source;
  } kinds[] = {
      {"Tk", "function tick() { if(OpenLongCount == 0) enterLong(1); }\n"},
      {"Rn", "function run() { if(OpenLongCount == 0) enterLong(1); }\n"},
      {"MainRn", "function main() { LookBack = 20; }\nfunction run() { if(OpenLongCount == 0) enterLong(1); }\n"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string complete = run(k.name, k.source);
    ASSERT_EQ(status_, 0) << complete;
    const Files written = filesOf(folder_.app, std::string(k.name) + "_EURUSD");
    for (const char* kind : {".txt", ".htm"})
      ASSERT_TRUE(written.count("Log/" + std::string(k.name) + "_EURUSD" + kind)) << complete << listed(written);
    const std::string failed = run(k.name, std::string(k.source) + "syntax error here\n");
    EXPECT_EQ(status_, 1) << failed;
    EXPECT_EQ(listed(filesOf(folder_.app, std::string(k.name) + "_EURUSD")), listed(Files{}))
        << "files of the run before, beside the failed run\n" << failed;
  }
}

// Two Tests in one window, one after the other: the status page of the
// second shows nothing of the first. The first ends with a trade open and
// down on its last day (its drawdown text is set then) and its script has
// printed a status text, and the window's state line is that of a live run;
// the second quits in its lookback and writes its page there.
TEST_F(EarlyEndFilesTest, TheSecondRunsPageInTheWindowShowsNothingOfTheRunBefore) {
  const std::string head =
      "function run()\n{\n"
      "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
      "  set(MODE_SHOW_CHART | MODE_PEEK);\n  PlotMode |= PLOT_IMAGE;\n";
  // A trade that surely wins, then one that surely loses by the end, which
  // comes in the middle of a day (a day's first bar would close it first).
  const std::string drawn =
      head +
      "  if(is(RUN_SETUP)) { StartBar = 20; EndBar = 1400; }\n"
      "  print(17, \"the state of the first run\");\n"
      "  if(CurrentBar == 30) { if(priceClose(-50) > priceClose(0)) enterLong(5); else enterShort(5); }\n"
      "  if(CurrentBar == 80) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
      "  if(CurrentBar == 100) { if(priceClose(100 - 1398) < priceClose(0)) enterLong(1); else enterShort(1); }\n"
      "}\n";
  const std::string quits = head + "  if(CurrentBar == 10) quit(\"not yet\");\n}\n";
  std::ofstream(folder_.app / "Strategy" / "Drawn.c") << drawn;
  std::ofstream(folder_.app / "Strategy" / "Quits.c") << quits;
  fs::remove(folder_.app / "Log" / "Quits_EURUSD.htm");

  ActingLayer layer;
  ui::StartupHooks hooks = ui::engineStartupHooks();
  hooks.enterProgramFolder = [] { return folder_.app.string(); };
  ui::MainWindow window(&layer, hooks);
  window.setCommandLine({"Tavro", "-run", "Drawn", "-stay"});
  window.initMainWindow();
  ASSERT_EQ(window.exitStatus(), 0) << layer.text();
  const std::string first = read(folder_.app / "Log" / "Drawn_EURUSD.htm");
  ASSERT_NE(first.find("<br>Last DD: "), std::string::npos) << first;
  ASSERT_NE(first.find("<br>the state of the first run<br>"), std::string::npos) << first;

  // What a live run leaves as the window's state line.
  window.setStatusText("Offline - the server of the first run");
  window.scriptName = "Quits";
  window.onTestButton();
  const std::string page = read(folder_.app / "Log" / "Quits_EURUSD.htm");
  window.destroyWindow();
  ASSERT_NE(page.find("<h1>Quits Trading Status</h1>"), std::string::npos) << layer.text() << page;
  EXPECT_NE(page.find("System State:  <br><br>"), std::string::npos) << page;
  EXPECT_EQ(page.find(" DD: "), std::string::npos) << page;
  EXPECT_EQ(page.find("the first run"), std::string::npos) << page;
}

// The report block of a status page ("\n<pre>...</pre>") with its character
// references put back; "" when the page has none.
std::string pageReport(const std::string& page) {
  const size_t from = page.find("\n<pre>");
  if (from == std::string::npos) return "";
  const size_t to = page.find("</pre>", from);
  std::string text = page.substr(from + 6, to == std::string::npos ? std::string::npos : to - from - 6);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [reference, c] : {std::pair<const char*, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                       {"&quot;", '"'}, {"&#39;", '\''}})
      if (text.compare(i, std::strlen(reference), reference) == 0) {
        out += c;
        i += std::strlen(reference) - 1;
        replaced = true;
        break;
      }
    if (!replaced) out += text[i];
  }
  return out;
}

// A Test that asks for the status page (PLOT_IMAGE), run to its end or
// stopped at a bar, with its chart or without: the page it leaves carries its
// report, line for line the report file (the confidence table of its Monte
// Carlo step, the return lines, "Montecarlo cycles"), and links the chart
// image that the run wrote, never one that an earlier run left. The page of
// the end of the bars, seen while the Monte Carlo step runs, shows the
// report so far without a confidence table of drawdowns not yet computed.
TEST_F(EarlyEndFilesTest, ThePageATestLeavesCarriesItsReportAndItsChart) {
  const struct {
    const char* how;
    std::string when;  // where the script acts
    const char* act;   // what it does there
    bool chart;        // the run shows its chart (writes the image)
    int status;
  } cases[] = {
      {"complete", "0", "", true, 0},
      {"crash", kAtStopBar, "int* p = 0; *p = 1;", true, 1},
      // After the runs before, whose image is there.
      {"complete without a chart", "0", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Trades that look ahead, so that the run surely wins and the Monte
    // Carlo step runs.
    const std::string script =
        "function run()\n{\n"
        "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
        "  set(MODE_PEEK" + std::string(c.chart ? " | MODE_SHOW_CHART" : "") + ");\n"
        "  PlotMode |= PLOT_IMAGE;\n"
        "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
        "  if(CurrentBar % 10 == 3) { if(priceClose(-5) > priceClose(0)) enterLong(0); else enterShort(0); }\n"
        "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
        "  if(" + c.when + ") {\n    " + c.act + "\n  }\n}\n";
    const fs::path page = folder_.app / "Log" / "Page_EURUSD.htm";
    const fs::path image = folder_.app / "Log" / "Page_EURUSD.png";
    fs::remove(page);
    const auto imageBefore = fs::exists(image) ? fs::last_write_time(image) : fs::file_time_type();
    std::string pageAtTheStep;
    const std::string shown = run("Page", script, [&](ActingLayer& l, ui::MainWindow&) {
      if (pageAtTheStep.empty() && !l.lines.empty() && l.lines.back() == "Monte Carlo Analysis...")
        pageAtTheStep = read(page) + " ";  // " ": seen, also when there was no page
    });
    ASSERT_EQ(status_, c.status) << shown;
    ASSERT_FALSE(pageAtTheStep.empty()) << "the Monte Carlo step ran\n" << shown;
    EXPECT_NE(pageAtTheStep.find("\n<pre>"), std::string::npos) << "the page of the end of the bars\n" << shown;
    EXPECT_EQ(pageAtTheStep.find("Confidence level"), std::string::npos) << pageAtTheStep;

    const std::string left = read(page);
    const std::string report = read(folder_.app / "Log" / "Page_EURUSD.txt");
    ASSERT_NE(report.find("\nConfidence level     AR   DDMax  Capital"), std::string::npos) << report;
    EXPECT_EQ(pageReport(left), report) << left;
    const bool linked = left.find("<p><img src=\"Page_EURUSD.png\"></p>") != std::string::npos;
    EXPECT_EQ(linked, c.chart) << left;
    if (c.chart) {
      ASSERT_TRUE(fs::exists(image));
      EXPECT_NE(fs::last_write_time(image), imageBefore) << "the image of the run";
    }
  }
}

// The "Avg bar ... pips range" figure of a report, or -1 without one.
double reportedBarRange(const std::string& report) {
  const size_t at = report.find("\nAvg bar             ");
  const size_t end = at == std::string::npos ? at : report.find(" pips range", at);
  if (end == std::string::npos) return -1;
  const size_t from = report.rfind(' ', end - 1);
  return std::stod(report.substr(from + 1, end - from - 1));
}

// The mean high - low of the bars first .. last that exist, in pips of the
// window's asset: what the bars of the last run say.
double meanBarRange(int first, int last) {
  const engine::AssetRecord* a = engine::g->CurrentAsset;
  double sum = 0;
  int bars = 0;
  for (int bar = first; bar <= last && bar < engine::g->NumBars; ++bar, ++bars)
    sum += a->HighArray[bar] - a->LowArray[bar];
  return bars > 0 ? sum / bars / a->PIP : -1;
}

// A walk-forward script on 4-hour bars with its chart and page (4 cycles,
// DataSplit 75, two parameters): it notes the first and the last bar of every
// run in Data/Walk_bars.txt.
const std::string kWalkScript =
    "int First = -1;\n"
    "function run()\n{\n"
    "  BarPeriod = 240;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
    "  NumWFOCycles = 4;\n  DataSplit = 75;\n"
    "  set(MODE_TRAIN_PARAMETERS | MODE_SHOW_CHART);\n  PlotMode |= PLOT_IMAGE;\n"
    "  int Period = optimize(10, 5, 15, 5, 0);\n"
    "  var Threshold = optimize(1, 0.5, 1.5, 0.5, 0);\n"
    "  vars Price = series(priceClose(0), 0);\n"
    "  var Mean = SMA(Price, Period);\n"
    "  if(Price[0] < Mean - Threshold*0.001) enterLong(0);\n"
    "  if(Price[0] > Mean + Threshold*0.001) enterShort(0);\n"
    "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
    "  if(is(RUN_SETUP)) First = -1; else if(First < 0) First = CurrentBar;\n"
    "  if(is(RUN_END_OF_BARS)) file_append(\"Data\\\\Walk_bars.txt\", strf(\"%i %i\\n\", First, CurrentBar));\n"
    "}\n";

// The walk-forward script in one window: Test, Result, Train, Result.
// - Each report's mean bar range is that of the bars its run went over (the
//   script notes the first and the last bar of every run in a file): the
//   Test's (from the lookback before its first test cycle on), and after the
//   Train that of its last training run, not a sum over every training run
//   divided by one run's bars.
// - Result right after the Test writes the chart of the Test: its page keeps
//   the link. Result after the Train writes the chart of the Train under the
//   name the Test's page links: the page stays, the Test's report and trades
//   on it, without the link.
TEST_F(EarlyEndFilesTest, AReportsBarRangeIsItsRunsAndAPageShowsNoChartOfAnotherRun) {
  std::ofstream(folder_.app / "Strategy" / "Walk.c") << kWalkScript;
  const fs::path noted = folder_.app / "Data" / "Walk_bars.txt";
  const fs::path page = folder_.app / "Log" / "Walk_EURUSD.htm";
  const fs::path report = folder_.app / "Log" / "Walk_EURUSD.txt";
  const std::string link = "<p><img src=\"Walk_EURUSD.png\"></p>";
  for (const fs::path& file : {noted, page, report}) fs::remove(file);
  // The reference of the last run: the mean range of the bars it noted last.
  auto lastRunsRange = [&] {
    std::istringstream lines(read(noted));
    int first = -1, last = -1;
    for (std::string line; std::getline(lines, line);) std::istringstream(line) >> first >> last;
    return meanBarRange(first, last);
  };

  ActingLayer layer;
  ui::StartupHooks hooks = ui::engineStartupHooks();
  hooks.enterProgramFolder = [] { return folder_.app.string(); };
  ui::MainWindow window(&layer, hooks);
  window.setCommandLine({"Tavro", "-run", "Walk", "-stay"});
  window.initMainWindow();
  ASSERT_EQ(window.exitStatus(), 0) << layer.text();
  ASSERT_NE(layer.text().find("WFA Test: Walk"), std::string::npos) << layer.text();
  const std::string testReport = read(report);
  const std::string testPage = read(page);
  const double testRange = lastRunsRange();
  ASSERT_GT(testRange, 0) << read(noted);
  EXPECT_NEAR(reportedBarRange(testReport), testRange, 0.05 + 1e-9) << read(noted) << testReport;
  ASSERT_NE(testPage.find(link), std::string::npos) << testPage;
  ASSERT_EQ(pageReport(testPage), testReport) << testPage;

  window.onResultButton();
  EXPECT_NEAR(reportedBarRange(read(report)), testRange, 0.05 + 1e-9) << read(report);
  EXPECT_EQ(read(page), testPage) << "Result right after the Test shows the Test's chart";

  fs::remove(noted);
  window.onTrainButton();
  ASSERT_NE(layer.text().find("Parameters stored in Walk_EURUSD.par"), std::string::npos) << layer.text();
  window.onResultButton();
  const std::string trainReport = read(report);
  const std::string left = read(page);
  const double trainRange = lastRunsRange();
  window.destroyWindow();
  ASSERT_GT(trainRange, 0) << read(noted);
  EXPECT_NEAR(reportedBarRange(trainReport), trainRange, 0.05 + 1e-9) << read(noted) << trainReport;
  std::string unlinked = testPage;
  unlinked.erase(unlinked.find(link), link.size());
  EXPECT_EQ(left, unlinked) << "the Test's page, without the chart of another run";
}

// The span of bars that a report covers or a chart shows: its first and
// last day ("%Y-%m-%d") and its number of bars.
struct Span {
  std::string first, last;
  int bars = 0;
};

// The bars a report covers: its "Test period" line, up to its stop bar when
// it says "Stopped at bar"; no bars without that line.
Span reportedSpan(const std::string& report) {
  const std::string head = "\nTest period         ";
  const size_t at = report.find(head);
  if (at == std::string::npos) return {};
  Span span;
  std::istringstream line(report.substr(at + head.size(), report.find('\n', at + 1) - at - head.size()));
  std::string range, bars;
  line >> range >> bars;  // "2024-02-16..2024-03-29" "(175"
  span.first = range.substr(0, range.find(".."));
  span.last = range.substr(range.find("..") + 2);
  span.bars = std::atoi(bars.c_str() + 1);
  const std::string stop = "\nStopped at bar      ";
  const size_t stopped = report.find(stop);
  if (stopped != std::string::npos) {
    span.last = report.substr(report.find('(', stopped) + 1, 10);
    span.bars = -1;  // the bars before the stop bar: not on the line
  }
  return span;
}

// The day of bar `bar` of the last run, as a report writes it.
std::string barDay(int bar) {
  const double ole = engine::barTime(&engine::g->BarTimes[bar]);
  const time_t t = static_cast<time_t>(std::llround((ole - 25569.0) * 86400.0));
  struct tm day = {};
  gmtime_r(&t, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

// The bars the last chart showed (none when it showed no candle).
Span chartedSpan() {
  const analysis::VisibleRange& r = analysis::visibleRange();
  const int last = r.firstBar + r.candles * r.barsPerCandle - 1;
  if (r.candles < 1 || r.firstBar < 0 || last >= engine::g->MaxBars) return {};
  return {barDay(r.firstBar), barDay(last), last - r.firstBar + 1};
}

// Whether a chart shows every bar of a report's span.
bool showsAll(const Span& chart, const Span& report) {
  return chart.bars > 0 && !report.first.empty() && chart.first <= report.first && chart.last >= report.last &&
         chart.bars >= report.bars;
}

std::string said(const Span& s) { return s.first + ".." + s.last + " (" + std::to_string(s.bars) + " bars)"; }

// The pixels of an image in the opaque colour 0xRRGGBB; -1 when it can't be read.
int pixelsOf(const fs::path& image, uint32_t colour) {
  const auto canvas = platform::ChartCanvas::loadPng(image.string());
  if (!canvas) return -1;
  int n = 0;
  for (int y = 0; y < canvas->height(); ++y)
    for (int x = 0; x < canvas->width(); ++x) n += canvas->pixel(x, y) == colour;
  return n;
}

// Result after a Train (the walk-forward script, with PLOT_IMAGE) draws the
// chart of the bars its report covers, with the report's trades, under the
// name of the Test's image; Result after the Test draws the Test's chart
// again, the same image. A Train keeps no equity curve and runs no plot
// call, so its chart has the candles and the trades.
TEST_F(EarlyEndFilesTest, ResultAfterATrainDrawsTheBarsItsReportCovers) {
  const fs::path image = folder_.app / "Log" / "Walk_EURUSD.png";
  const fs::path report = folder_.app / "Log" / "Walk_EURUSD.txt";
  fs::remove(image);
  ActingLayer layer;
  ui::StartupHooks hooks = ui::engineStartupHooks();
  hooks.enterProgramFolder = [] { return folder_.app.string(); };
  ui::MainWindow window(&layer, hooks);
  std::ofstream(folder_.app / "Strategy" / "Walk.c") << kWalkScript;
  window.setCommandLine({"Tavro", "-run", "Walk", "-stay"});
  window.initMainWindow();
  ASSERT_EQ(window.exitStatus(), 0) << layer.text();
  const std::string testImage = read(image);
  const Files tested = resultFiles(folder_.app);
  const Span testSpan = reportedSpan(read(report));
  ASSERT_TRUE(showsAll(chartedSpan(), testSpan)) << said(chartedSpan()) << " for " << said(testSpan);

  window.onResultButton();
  EXPECT_FALSE(sameFile(tested, resultFiles(folder_.app), "Log/Walk_EURUSD.png")) << "Result draws the chart";
  EXPECT_TRUE(read(image) == testImage) << "the Test's chart again";

  window.onTrainButton();
  ASSERT_NE(layer.text().find("Parameters stored in Walk_EURUSD.par"), std::string::npos) << layer.text();
  window.onResultButton();
  const std::string trainReport = read(report);
  const Span trainSpan = reportedSpan(trainReport);
  const Span charted = chartedSpan();
  window.destroyWindow();
  EXPECT_TRUE(showsAll(charted, trainSpan)) << said(charted) << " for " << said(trainSpan) << "\n" << trainReport;
  EXPECT_LT(charted.bars, 2 * trainSpan.bars) << "the bars of its period, not those of the whole history";
  EXPECT_GT(pixelsOf(image, 0x33FF33), 0) << "winning trades";
  EXPECT_GT(pixelsOf(image, 0xFF3333), 0) << "losing trades";
}

// Result after each other kind of Train (with PLOT_IMAGE: hourly bars, a
// trade every ten bars, one parameter) draws the chart of the bars its report
// covers, with its trades: a Train stopped at a bar (up to that bar), one of
// a script that chose its asset (the image named without it), and one that
// trains nothing (a run of its bars, whose end draws that chart too).
TEST_F(EarlyEndFilesTest, ResultAfterEveryKindOfTrainDrawsTheBarsItsReportCovers) {
  const struct {
    const char* how;
    std::string settings;
    bool stop;         // the window presses Stop at the stop bar, where the script waits
    const char* name;  // of the report and the image in Log/
    bool chartAtEnd;   // the end of the run draws the chart
  } cases[] = {
      {"stopped at a bar", "  set(MODE_TRAIN_PARAMETERS);\n", true, "Kinds_EURUSD", false},
      {"its asset chosen by the script", "  set(MODE_TRAIN_PARAMETERS);\n  if(is(RUN_SETUP)) asset(\"EUR/USD\");\n",
       false, "Kinds", false},
      {"nothing trained", "  set(MODE_SHOW_CHART);\n", false, "Kinds_EURUSD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string script =
        "function run()\n{\n"
        "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
        "  PlotMode |= PLOT_IMAGE;\n" + c.settings +
        "  var Move = optimize(1, 0, 2, 1, 0);\n"
        "  plot(\"Close\", priceClose(0), 0, 0x0000C0);\n"
        "  if(CurrentBar % 10 == 3) {\n"
        "    if(priceClose(0) < priceClose(1) + Move*0.0001) enterLong(0); else enterShort(0);\n  }\n"
        "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n" +
        (c.stop ? "  if(" + kAtStopBar + ") while(wait(10));\n" : std::string()) + "}\n";
    std::ofstream(folder_.app / "Strategy" / "Kinds.c") << script;
    const fs::path image = folder_.app / "Log" / (std::string(c.name) + ".png");
    const fs::path report = folder_.app / "Log" / (std::string(c.name) + ".txt");
    fs::remove(image);
    fs::remove(report);
    ActingLayer layer;
    ui::StartupHooks hooks = ui::engineStartupHooks();
    hooks.enterProgramFolder = [] { return folder_.app.string(); };
    ui::MainWindow window(&layer, hooks);
    bool pressed = false;
    layer.act = [&](ActingLayer&) {
      if (pressed || window.runMode != engine::kRunModeTrain || !window.runActive) return;
      if (c.stop && engine::g->CurrentBar == kStopBar && (engine::g->DataFlags & engine::kDataInRun)) {
        pressed = true;
        window.onTrainButton();  // reads "Stop"
      }
    };
    window.setCommandLine({"Tavro", "-train", "Kinds", "-stay"});
    window.initMainWindow();
    const Span atEnd = c.chartAtEnd ? chartedSpan() : Span();
    window.onResultButton();
    const std::string written = read(report);
    const Span reported = reportedSpan(written);
    const Span charted = chartedSpan();
    window.destroyWindow();
    ASSERT_EQ(pressed, c.stop) << layer.text();
    ASSERT_NE(written.find("\nNumber of trades"), std::string::npos) << layer.text() << written;
    EXPECT_EQ(written.find("\nStopped at bar") != std::string::npos, c.stop) << written;
    EXPECT_TRUE(showsAll(charted, reported)) << said(charted) << " for " << said(reported) << "\n" << written;
    if (c.chartAtEnd) {
      EXPECT_TRUE(showsAll(atEnd, reported)) << "at the end: " << said(atEnd);
    }
    EXPECT_GT(pixelsOf(image, 0x33FF33), 0) << "winning trades";
    EXPECT_GT(pixelsOf(image, 0xFF3333), 0) << "losing trades";
  }
}

// A complete Test whose Monte Carlo step takes many runs (its trades look
// ahead, so that it surely wins and the step runs); the window
// presses Stop at the first pump inside the step, and Test again.
TEST_F(EarlyEndFilesTest, StopDuringTheMonteCarloStepEndsItAndStartsNoRun) {
  const std::string script =
      "function run()\n{\n"
      "  BarPeriod = 60;\n  StartDate = 20240102;\n  EndDate = 20240331;\n  LookBack = 20;\n"
      "  MonteCarloRuns = 20000;\n  set(MODE_PEEK);\n"
      "  if(CurrentBar % 10 == 3) { if(priceClose(-5) > priceClose(0)) enterLong(0); else enterShort(0); }\n"
      "  if(CurrentBar % 10 == 8) { exitLong(\"\", 0, 0); exitShort(\"\", 0, 0); }\n"
      "}\n";
  int pressed = 0;
  const std::string shown = run("Carlo", script, [&](ActingLayer& l, ui::MainWindow& w) {
    if (pressed || l.lines.empty() || l.lines.back() != "Monte Carlo Analysis...") return;
    pressed = 1;
    w.onTestButton();  // Stop
    w.onTestButton();  // and Test, while the run has not ended
  });
  ASSERT_EQ(pressed, 1) << "the step pumps the window's messages\n" << shown;
  EXPECT_EQ(status_, 1) << shown;
  EXPECT_EQ(runs_, 1) << "the Test pressed during the run started no run\n" << shown;
  EXPECT_NE(shown.find("\nMonte Carlo Analysis... stopped\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Median AR"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.rfind("\nTest stopped")), "\nTest stopped\n") << "the run's last line\n" << shown;
  const std::string report = read(folder_.app / "Log" / "Carlo_EURUSD.txt");
  EXPECT_NE(report.find("\nConfidence level     left out: the Monte Carlo analysis was stopped"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("\nMontecarlo cycles"), std::string::npos) << report;
}

}  // namespace
