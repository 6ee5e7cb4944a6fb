// Run control: the run buttons by run mode, the Action list, the purge of old
// files before a Test and the start of further program instances. The
// engine's status flags are read and set directly (they are the requests the
// run loop tests); the engine's other services go through RunServices.
#include "ui/run_control.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/file_names.h"
#include "engine/broker/broker_host.h"
#include "engine/core/flags.h"
#include "engine/messages/message_printer.h"
#include "engine/run/result_files.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_exit.h"
#include "platform/clock.h"
#include "platform/directory_listing.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/settings.h"

namespace ui {

namespace {

using engine::g;

constexpr int kResultButton = 4;

bool engineClick(int row, int column) { return engine::callScriptClick(row, column); }

// Results exist when a run got as far as its bars (a run stopped before
// them has a bar count but ran none) and its records are still there (the
// close path frees them).
bool engineHasResults() {
  return g->NumBars > 0 && g->BarTimes && (g->RunState & (engine::kRunTest | engine::kRunTrain | engine::kRunTrade)) &&
         !(g->StatusFlags & engine::kStatusCleanup) && engine::runHasBarsToShow();
}

// The report and the chart of the Result button are the script's result
// files as a run's are: its record takes them.
void engineWriteReport() {
  engine::recordResultFilesWrittenBy([] {
    engine::analysisServices().printOpenTrades();
    engine::analysisServices().writePerformanceReport();
  });
}

std::string engineReportFile() { return platform::convertPath(engine::logFileName(0, 0)) + ".txt"; }

std::string engineLogFile() {
  return engine::testFlag(static_cast<int>(engine::kModeLogs)) ? engine::sessionLogName() : std::string();
}

void engineShowChart() {
  engine::recordResultFilesWrittenBy([] {
    g->RunState &= ~engine::kRunShowChart;
    g->DataFlags &= ~engine::kDataPlotsFinished;
    engine::analysisServices().exportPlotCsv();
    engine::analysisServices().showChart("");
  });
}

RunServices& services() {
  static RunServices s = engineRunServices();
  return s;
}

std::map<std::string, int>& confirmations() {
  static std::map<std::string, int> answers;
  return answers;
}

bool endsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() <= tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

std::string trimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// "%Y%m%d" of an OLE date.
std::string dateText(double ole) {
  struct tm t = {};
  platform::tmFromOle(ole, &t);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &t);
  return text;
}

bool runModeIs(const MainWindow& w, int mode) { return w.runMode == mode; }

}  // namespace

RunServices engineRunServices() {
  RunServices s;
  s.writeAssetList = [] { engine::writeAssetsCsv(); };
  s.closeAllTrades = [] { engine::closeAllTrades(); };
  s.brokerLoginSequence = [](int mode) { engine::brokerHost().login(mode); };
  s.click = engineClick;
  s.hasResults = engineHasResults;
  s.writeReport = engineWriteReport;
  s.reportFile = engineReportFile;
  s.logFile = engineLogFile;
  s.showChart = engineShowChart;
  return s;
}

RunServices& runServices() { return services(); }

int& purgeConfirmation(const std::string& folder) { return confirmations()[folder]; }

void resetPurgeConfirmations() { confirmations().clear(); }

int purgeOldFiles(MainWindow& w, const std::string& folder, const std::string& pattern, int days) {
  int& answer = purgeConfirmation(folder);
  // A negative age would take every file: it counts as never, as 0 does.
  if (days <= 0 || answer == -1) return 0;
  const std::string extension = pattern.size() > 1 && pattern[0] == '*' ? pattern.substr(1) : pattern;
  const std::string dir = w.programFolder + platform::convertPath(folder);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  int looked = 0, deleted = 0;
  for (const std::string& name : platform::listFolder(dir, INT_MAX)) {
    if (!endsWithNoCase(name, extension)) continue;
    if (++looked > kMaxPurgeEntries) break;
    const std::string path = dir + "/" + name;
    int64_t size = 0, modified = 0;
    if (!platform::fileStatus(path, &size, &modified)) continue;  // a folder, or gone
    const int64_t age = now > modified ? (now - modified) / static_cast<int64_t>(platform::kSecondsPerDay) : 0;
    if (answer == 0) {
      if (age <= 2 * static_cast<int64_t>(days)) continue;
      if (!w.ask(folder + " - delete old files?", 0)) {
        answer = -1;
        return deleted;
      }
      answer = 1;
    }
    if (age > days && std::remove(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

void purgeBeforeTest(MainWindow& w) {
  if (w.quiet) return;
  if (w.CleanLogs != 0)
    for (const char* pattern : kLogPurgePatterns) purgeOldFiles(w, "Log", pattern, w.CleanLogs);
  if (w.CleanData != 0)
    for (const char* pattern : kDataPurgePatterns) purgeOldFiles(w, "Data", pattern, w.CleanData);
}

std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

void MainWindow::pressRunButton(int mode) {
  switch (mode) {
    case engine::kRunModeTrain: onTrainButton(); break;
    case engine::kRunModeTest: onTestButton(); break;
    case engine::kRunModeTrade: onTradeButton(); break;
    default: break;
  }
}

// A run that is over in the run loop but whose session has not returned yet
// takes no new run; neither does a window that is closing.
static bool mayStartRun(const MainWindow& w, bool closing) {
  return w.runMode == engine::kRunModeIdle && !w.sessionRunning() && !closing;
}

void MainWindow::onTestButton() {
  switch (runMode) {
    case engine::kRunModeIdle:
      if (!mayStartRun(*this, closeRequested_)) break;
      purgeBeforeTest(*this);
      runMode = engine::kRunModeTest;
      updateButtons();  // the pressed button reads "Stop" while the run goes on
      runCommandRequest(engine::kRunModeTest);
      if (assetListChanged) {
        runServices().writeAssetList();
        assetListChanged = false;
      }
      break;
    case engine::kRunModeTrade:
      // A Test of the traded script beside the live run, which goes on.
      saveSettings(*this);
      startNewInstance({"-run", scriptName, "-w", "-i", dateText(g->SessionStart), "-i",
                        std::to_string(g->BarOffset), "-a", assetName});
      break;
    case engine::kRunModeReplay:
      runMode = engine::kRunModeIdle;
      g->StatusFlags &= ~(engine::kStatusStep | engine::kStatusRunOn);
      break;
    default:
      if (runActive) runMode = engine::kRunModeIdle;
      break;
  }
  lastButton = engine::kRunModeTest;
  updateButtons();
}

void MainWindow::onTrainButton() {
  switch (runMode) {
    case engine::kRunModeIdle:
      if (!mayStartRun(*this, closeRequested_)) break;
      runMode = engine::kRunModeTrain;
      updateButtons();
      runCommandRequest(engine::kRunModeTrain);
      break;
    case engine::kRunModeTrade:
      startTrainProcess();
      break;
    case engine::kRunModeReplay:
      g->StatusFlags |= engine::kStatusStep;
      g->StatusFlags &= ~engine::kStatusRunOn;
      break;
    default:
      if (runActive) runMode = engine::kRunModeIdle;
      break;
  }
  lastButton = engine::kRunModeTrain;
  updateButtons();
}

void MainWindow::onTradeButton() {
  if (runModeIs(*this, engine::kRunModeIdle)) {
    if (mayStartRun(*this, closeRequested_)) {
      runMode = engine::kRunModeTrade;
      updateButtons();
      runCommandRequest(engine::kRunModeTrade);
      if (assetListChanged) {
        runServices().writeAssetList();
        assetListChanged = false;
      }
    }
  } else if (runModeIs(*this, engine::kRunModeReplay)) {
    g->StatusFlags |= engine::kStatusStep | engine::kStatusRunOn;
  } else if (runActive) {
    char now[16];
    struct tm t = {};
    platform::tmFromOle(platform::utcNowOle(), &t);
    std::strftime(now, sizeof now, "%H:%M", &t);
    print(std::string("\n[Stop] at ") + now);
    const bool quitGiven = !quitText.empty();
    if (!quitGiven && g->OpenLongCount + g->OpenShortCount > 0 && ask("Close open trades?", 0))
      runServices().closeAllTrades();
    if (!quitGiven && !(g->StatusFlags & engine::kStatusCleanup)) {
      if (ask("Stop trading?", 1)) {
        runMode = engine::kRunModeIdle;
      } else {
        // Trading goes on, with a fresh login.
        runMode = engine::kRunModeTrade;
        g->StatusFlags &= ~engine::kStatusStopped;
        setCaption(title + " - " + scriptName + " " + accountName);
        runServices().brokerLoginSequence(-1);
        runServices().brokerLoginSequence(2);
      }
    } else {
      runMode = engine::kRunModeIdle;
    }
  }
  lastButton = engine::kRunModeTrade;
  updateButtons();
}

void MainWindow::onResultButton() {
  RunServices& s = runServices();
  const bool clicked = s.click(-1, -1);
  if (!clicked || (g->DataFlags & engine::kDataPanelOpen)) {
    if (s.hasResults()) {
      s.writeReport();
      if (lastButton != kResultButton) openInEditor(s.reportFile(), s.logFile());
      s.showChart();
    }
  }
  lastButton = kResultButton;
  updateButtons();
}

void MainWindow::onActionSelect(int index) {
  if (runMode != engine::kRunModeIdle) {
    // During a run the list holds the script's own entries, if any.
    if (g->DataFlags & engine::kDataActions) runServices().click(-2, index);
    updateButtons();
    return;
  }
  // The index counts the listed entries: those with a ":" after their first character.
  std::string entry;
  bool found = false;
  int listed = 0;
  for (const std::string& e : Action) {
    const size_t colon = e.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    if (listed++ == index) {
      entry = trimBlanks(e.substr(colon + 1));
      found = true;
      break;
    }
  }
  if (!found || sessionRunning()) {
    updateButtons();
    return;
  }
  const size_t bang = entry.find('!', 1);
  if (bang != std::string::npos) {
    // "program!arguments": started beside the program, not waited for.
    std::vector<std::string> args = splitArguments(entry.substr(bang + 1));
    args.insert(args.begin(), trimBlanks(entry.substr(0, bang)));
    installed(hooks_.startProgram, "startProgram")(args, false);
  } else {
    // The entry is a command line behind a placeholder program word, which
    // the parser passes over (it never selects a script).
    const int request = parseCommandLine(*this, "x " + entry);
    if (request >= engine::kRunModeTrain && request <= engine::kRunModeTrade && !refuseMissingAsset()) {
      commandRunRequest = 0;
      runMode = request;
      updateButtons();
      runCommandRequest(request);
      runMode = engine::kRunModeIdle;
    }
  }
  updateButtons();
}

int MainWindow::startNewInstance(const std::vector<std::string>& args) {
  std::vector<std::string> command{platform::programPath()};
  command.insert(command.end(), args.begin(), args.end());
  const int pid = installed(hooks_.startProgram, "startProgram")(command, true);
  return pid > 0 ? pid : 0;
}

int MainWindow::startTrainProcess() {
  saveSettings(*this);
  // The new instance looks for the script in the default strategy folder only.
  if (strategyFolder.find('/') != std::string::npos || strategyFolder.find('\\') != std::string::npos) return 0;
  return startNewInstance({"-train", scriptName, "-w", "-a", assetName});
}

}  // namespace ui
