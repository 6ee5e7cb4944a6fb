// The session run loop: run start, the strategy's code, the cycle set-up
// before each bar loop, and the one end path every run leaves through. Calls
// other modules only through their headers, the run seams (run_parts.h) and
// the outside services; shows text only through the message printer.
#include "engine/run/run_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/assets/asset_list_file.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/checks.h"
#include "engine/core/dates.h"
#include "engine/core/engine_clock.h"
#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/core/random.h"
#include "engine/core/series.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/messages/script_texts.h"
#include "engine/state/analysis_services.h"
#include "engine/run/bar_range.h"
#include "engine/run/daily_arrays.h"
#include "engine/run/live_loop.h"
#include "engine/run/result_files.h"
#include "engine/run/run_checks.h"
#include "engine/run/trained_data.h"
#include "engine/run/training_processes.h"
#include "engine/state/run_parts.h"
#include "engine/state/state_sources.h"
#include "engine/state/stop_check.h"
#include "engine/state/version.h"
#include "engine/state/window_port.h"
#include "engine/state/service_record.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_reports.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/folders.h"
#include "platform/named_lock.h"
#include "platform/process.h"

namespace engine {

SessionLocals sessionLocalsRecord;

namespace {

struct ClickCall {
  void* entry;
  int row;
  int col;
};

void clickTrampoline(void* argument) {
  auto* call = static_cast<ClickCall*>(argument);
  using Click = int (*)(int, int);
  reinterpret_cast<Click>(call->entry)(call->row, call->col);
}

}  // namespace

bool callScriptClick(int row, int col) {
  if (!entryPoints.click) return false;
  ClickCall call{entryPoints.click, row, col};
  if (guardedScriptCall(clickTrampoline, &call) != 0) reportCrash("click");
  return true;
}

namespace {

constexpr int kMaxScriptName = 50;
constexpr int kLibraryVersionMask = ~0x800;
constexpr int kOldestLibraryVersion = 0x101;
constexpr int kMinRunDays = 256;
constexpr double kThreeMinutes = 3.0 / platform::kMinutesPerDay;
constexpr uint32_t kRunStateNoRun = 0x800000C;   // first cycle, end of bars, set-up

SessionLocals& locals = sessionLocalsRecord;
bool sessionRunning = false;  // runSession is under way (a pumped event may ask again)

// The compiled-code cache: the source date of the cached image (0 = none).
long long cachedSourceDate = 0;
int previousRunMode = -1;
char tradeListName[64];
// Held while a Test of this process writes the program folder's test trade
// list: a second Test in the same folder finds it taken and warns that the
// trades of both runs go into one list.
std::unique_ptr<platform::NamedLock> testTradeListLock;

WindowPort& win() { return windowPort(); }

bool testWithoutHistory() { return isTestRun() && g->NumYears < 0; }

bool fileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::convertPath(name), ec);
}

long long sourceDate(const std::string& name) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(platform::convertPath(name), ec);
  if (ec) return 0;
  return static_cast<long long>(t.time_since_epoch().count());
}

std::string withExtension(const std::string& path, const char* extension) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                               : path;
  return stem + extension;
}

std::string shortName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int yearOf(int date) { return date > 9999 ? date / 10000 : date; }

void clearEntryPoints() { entryPoints = EntryPoints(); }

// The script's `neural` (mode, model, signal count, data) inside the crash guard.
struct NeuralCall {
  void* entry;
  int mode;
};
void neuralTrampoline(void* p) {
  auto* call = static_cast<NeuralCall*>(p);
  reinterpret_cast<double (*)(int, int, int, void*)>(call->entry)(call->mode, 0, 0, nullptr);
}
void callNeural(int mode) {
  if (!entryPoints.neural) return;
  NeuralCall call{entryPoints.neural, mode};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) reportCrash(nullptr);
}

// The run's end marks: an error end, printed before.
void markError() { locals.errorEnd = true; }

// A session of the Test button (or a replay of the chart window).
bool testSession() { return locals.runMode == kRunModeTest || locals.runMode == kRunModeReplay; }

// ---- the end of the run

// Whether the end of the run shows its results (a training that trains
// something shows none), and whether they include the chart.
bool showsResults() {
  const bool trainWithoutTraining =
      isTrainRun() && !(g->ModeFlags & (kModeTrainRules | kModeTrainParameters));
  if (isTrainRun() && !trainWithoutTraining) return false;
  return !locals.exeBuilt && !(g->StatusFlags & kStatusCleanup);
}

bool chartAskedFor() { return testFlag(static_cast<int>(kModeShowChart)) || (g->RunState & kRunShowChart); }

// A run that the user stopped: Stop (or Train's question) set the window's run
// mode back to idle while the run went on. A live run says so itself when
// Stop is pressed, and a closing window ends the run without a word.
bool stoppedByUser(WindowPort& w) {
  return w.runMode() == kRunModeIdle && locals.runMode != kRunModeTrade && !(g->StatusFlags & kStatusCleanup);
}

// A run that ended in the lookback of its bars (stopped there, quit in its
// set-up call or its lookback, or failed there) ran no bar of its period.
bool endedInLookBack() {
  return isLookBack() && (stoppedByUser(win()) || locals.stoppedAtBar >= 0 || locals.errorEnd);
}

// A run that never reached its bars (it could not start, or was stopped
// before them), or one that ended in their lookback, has nothing to show.
void showResults() {
  if (!showsResults() || !locals.barsReached) return;
  if (endedInLookBack()) return;
  if (testFlag(static_cast<int>(kModeLogs))) analysisServices().exportPlotCsv();
  if (chartAskedFor()) analysisServices().showChart("");  // the run's log name: "Log/<log name>.png"
}

void releaseRunState(WindowPort& w) {
  if (locals.library) platform::closeLibrary(locals.library);
  if (locals.library) clearEntryPoints();  // they pointed into the library
  locals.library = nullptr;
  g->RunState &= ~kRunActive;
  g->StatusFlags &= ~kStatusMainCalled;
  w.setRunActive(false);
  if (g->RunState & kRunRestart)
    w.setScriptChanged(true);
  else if (w.runMode() != kRunModeIdle)
    w.setScriptChanged(false);
  w.setRunMode(kRunModeIdle);
  w.fillActionCombo();
  g->DataFlags &= ~kDataActions;
  w.updateButtons();
  w.setCaption(w.title() + " - " + w.scriptName());
  g->StatusFlags |= kStatusSessionEnded;
  writeDiagnostics("%s", "");
}

void printElapsedTime(double elapsed) {
  if (isTradeRun() || testWithoutHistory()) return;
  if (win().runMode() == kRunModeReplay && isLookBack()) return;
  if (g->SessionStart <= 0) return;
  // ModeFlags 0x1000000 (kModeTicksOff) also asks for the time line of short runs.
  if (!(g->ModeFlags & kModeTicksOff) && elapsed < platform::kMinute) return;
  const ElapsedClock c = elapsedClock(elapsed);
  printMessage(kPrintWindowLog, "\nTime %02i:%02i:%02i", c.hours, c.minutes, c.seconds);
}

void playEndSound(double elapsed, bool muted) {
  if ((g->StatusFlags & kStatusPaused) || muted || isTradeRun() || testWithoutHistory()) return;
  if (g->CurrentBar <= 1 || g->CoreNumber > 1) return;
  runParts().playSound(elapsed < kThreeMinutes ? "ready.wav" : "optimize.wav");
}

// The last line of a run that the user stopped, and its result line: what
// the run was, and the bar (with its date) at which it stopped once it had
// come to its bars.
void sayStopped(WindowPort& w) {
  const char* what = locals.runMode == kRunModeTrain    ? "Train"
                     : locals.runMode == kRunModeReplay ? "Replay"
                                                        : "Test";
  if (locals.barsReached && g->BarTimes && g->CurrentBar >= 0 && g->CurrentBar < g->NumBars)
    printMessage(kPrintWindow, "\n%s stopped at bar %i (%s)", what, g->CurrentBar,
                 calendarText("%Y-%m-%d", barTime(&g->BarTimes[g->CurrentBar])).c_str());
  else
    printMessage(kPrintWindow, "\n%s stopped", what);
  w.setResultText(std::string(what) + " stopped");
}

// A training, and a run of several total cycles, ends with no step of its
// progress left in the window: the result line and the bar are cleared (a
// test keeps its result there).
void clearProgress(WindowPort& w) {
  if (!isTrainRun() && g->NumTotalCycles <= 1) return;
  w.setResultText("");
  w.fillProgressBar(kProgressBlank);
}

// The one end path of every run that got past its start. Returns the status.
int endRun() {
  WindowPort& w = win();
  writeDiagnostics("\nRaus");
  const std::string quitText = w.quitText();
  if (!quitText.empty()) printMessage(kPrintWindowLog, "\n%s", quitText.c_str());
  runParts().keepAwake(false);
  writeDiagnostics("\nNeural");
  if (locals.neuralInitialised) callNeural(kNeuralExit);
  // The script's cleanup may read the run's trade list: its lines all on disk.
  closeRunTradeList();
  callScriptEntry(entryPoints.cleanup, nullptr);
  runParts().closeRBridge();
  // A Trade run logged in at its start, so its end logs out, also without
  // the window's broker option (a run from the command line has none).
  if (w.brokerOption() || isTradeRun()) brokerHost().login(kBrokerLogout);
  if (isTradeRun()) brokerHost().unloadBroker();
  writeDiagnostics("\nClose files");

  w.setCompileOnly(false);
  closeSessionLog();
  runParts().freeDataSets();
  runParts().freeScriptSharedMemory();
  if (isTradeRun()) brokerHost().releaseSession();
  endTrainingProcesses();
  if (locals.runMode == kRunModeTrain) dropTrainedFilesAside();
  showResults();
  if (locals.barsReached) analysisServices().writeFinalStatusPage();  // after the chart it links
  closeSessionLog();  // with the lines that showing the results added
  clearProgress(w);

  const bool stopped = stoppedByUser(w);
  locals.stoppedInLookBack = locals.barsReached && endedInLookBack();
  const bool closed = (g->StatusFlags & kStatusCleanup) && w.runMode() == kRunModeIdle &&
                      locals.runMode != kRunModeTrade;
  // A Test's cycle end said whether it left bars out (and where).
  if ((stopped || closed) && locals.barsReached && !isTestRun()) locals.stoppedAtBar = g->CurrentBar;
  // A run whose results could not all be written did not end normally.
  const bool written = resultsWritten() && !(g->DataFlags & kDataLogFailed);
  // A run stopped after its bars (during its results) did not end normally either.
  const bool endedEarly = locals.errorEnd || stopped || closed || (g->StatusFlags & kStatusStop);
  const int status = endedEarly || !written ? 1 : 0;
  // A Test that did not run through its range (it ended early, or its quit
  // left bars out) leaves no result file of an earlier run beside its own.
  // One that only could not write its files (a full disk) keeps the earlier
  // ones: they are all there is.
  if (testSession() && (endedEarly || locals.stoppedAtBar >= 0))
    removeEarlierResultFiles();
  else
    forgetEarlierResultFiles();
  if (testSession() && w.coreNumber() <= 1) recordResultFiles();
  const bool muted = w.muted();
  releaseRunState(w);
  freeDailyArrays();
  if (g->StatusFlags & kStatusCleanup) {
    // The window closed during the run: the results printed so far are
    // those of a run that did not finish, and the last line says so.
    if (closed) sayStopped(w);
    cleanupSession();
    return status;
  }
  const double elapsed = engineClock().utcNow() - g->SessionStart;
  printElapsedTime(elapsed);
  playEndSound(elapsed, muted);
  if (stopped) sayStopped(w);
  return status;
}

// ---- the start of the run

// The account text "Name.xd": a currency character x (above a blank, not a
// digit) and then a digit d for the decimals of money amounts.
void takeAccountSymbols(const std::string& account) {
  const size_t dot = account.find('.');
  if (dot == std::string::npos) return;
  for (size_t i = dot + 1; i < account.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(account[i]);
    if (c >= '0' && c <= '9') {
      g->AccountDigit = c - '0';
      return;
    }
    if (c <= ' ') return;
    g->AccountSymbol = c;
  }
}

void setModeAndTitle(WindowPort& w) {
  std::string title = w.title() + " - " + w.scriptName();
  if (w.runMode() == kRunModeTrade) {
    g->RunState |= kRunTrade;
    title += " - " + w.accountName() + " Trading";
  } else if (w.runMode() == kRunModeTrain) {
    g->RunState |= kRunTrain;
    title += " Training";
  } else {
    g->RunState |= kRunTest;
    if (w.runMode() == kRunModeReplay) g->ModeFlags |= kModeSingleStep;
  }
  useExecution(w.runMode() == kRunModeTrade ? liveExecution() : simulatedExecution());
  w.setCaption(title);
}

// The restart request: the first run, and the first after the script changed.
// The settings are saved only where closing the window would save them: not
// in a command-line run that ends by itself, not in a training process (which
// would race the main process for the store), not with "-w".
void reloadAfterRestartRequest(WindowPort& w) {
  if (!w.scriptChanged()) return;
  runParts().closeControlPanel();
  w.initSliders();
  const bool commandRunEnds = w.commandRunRequest() != 0 && !w.stay();
  if (!commandRunEnds && w.coreNumber() <= 1 && !w.shiftedWindow()) w.saveSettings();
  w.loadAssetList(w.assetListName(), kListClear);
  w.loadAssetList(w.assetListName(), kListFillBox);
}

void resetForRun(WindowPort& w) {
  analysisServices().resetPlots();
  analysisServices().forgetLastRunOutput();
  runParts().unloadPrices();
  runParts().clearTradeLists(3);
  runParts().resetDataSets();
  initGlobalState(0);

  g->DataFlags &= ~kDataActions;
  w.updateButtons();
  // The state line of the run before (a live run's server state, a
  // download) is not this run's: its status page shows it.
  w.setStatusText("");
  closeSessionLog();
  clearResultMark();
  g->StatusFlags &= ~kStatusSessionEnded;

  if (w.commandRunRequest() != 0) g->RunState |= kRunCommandLine;
  if (w.demo()) g->RunState |= kRunDemo;
  takeAccountSymbols(w.accountName());
  setModeAndTitle(w);

  if (w.scriptChanged()) {
    g->RunState |= kRunRestart;
    g->StatusFlags |= kStatusRestartRun | kStatusModeChanged;
    w.setScriptChanged(false);
  } else if (w.runMode() != previousRunMode) {
    g->StatusFlags |= kStatusModeChanged;
  } else {
    g->StatusFlags &= ~kStatusModeChanged;
  }
  previousRunMode = w.runMode();

  if (w.coreNumber() >= 2) {
    g->StatusFlags |= kStatusRestartRun;
    w.setMinimized(true);
  } else {
    std::fill(trainProcessSlots(), trainProcessSlots() + kMaxTrainProcesses, 0);
  }

  g->CommandText = stateSources().commandText();
  g->WebFolderText = stateSources().webFolder();
  seed(static_cast<int>(std::time(nullptr)));
  recordRunMemory();
  w.setRunActive(true);
  w.countRun();
  w.setQuitText("");
  clearScriptTexts();
}

// A strategy library next to the missing source: "<script>.so" exporting
// `tavro`. Returns 1 mounted, 0 not there (go on compiling), -1 refused.
int mountLibrary(const std::string& scriptPath) {
  const std::string libraryPath = withExtension(scriptPath, ".so");
  if (!fileExists(libraryPath)) return 0;
  void* library = platform::openLibrary(libraryPath);
  void* tavro = library ? platform::librarySymbol(library, "tavro") : nullptr;
  if (!tavro) {
    if (library) platform::closeLibrary(library);
    return 0;
  }
  locals.library = library;
  releaseCompiledScript(1);
  cachedSourceDate = 0;
  fillRuntimeFunctionTable(1);
  int version = 0;
  if (!callScriptEntry(tavro, g, &version, nullptr)) return -1;
  if ((version & kLibraryVersionMask) <= kOldestLibraryVersion) {
    printMessage(kPrintWindowLog, "\nError 061: %s compiled with old version!",
                 libraryPath.c_str());
    return -1;
  }
  g->DataFlags |= kDataLibrary;
  entryPoints.exportEntry = tavro;
  printMessage(kPrintWindowLog, "\n%s.so mounted", g->ScriptName);
  return 1;
}

// Compiles the script unless the cached image is still good. False when there
// is no image to run (the compiler has reported why).
bool compileScript(WindowPort& w, const std::string& scriptPath) {
  long long key = w.autoCompile() ? sourceDate(scriptPath) : 0;
  if (!isTradeRun() && (testFlag(static_cast<int>(kModeBuildExe)) || w.compileOnly())) key = 0;
  if (g->RunState & kRunRestart) cachedSourceDate = 0;
  printMessage(kPrintWindowLog, "\n%s ", g->ScriptName);
  if (!compiledScript() || cachedSourceDate == 0 || key == 0 || key != cachedSourceDate) {
    releaseCompiledScript(1);
    fillRuntimeFunctionTable(1);
    if (!compileMainScript(scriptPath.c_str(), w.commandText().c_str(), 0)) {
      cachedSourceDate = 0;
      return false;
    }
    if (!(g->RunState & kRunNoCompileMark)) g->StatusFlags |= kStatusCompiled;
    cachedSourceDate = key;
  } else {
    printMessage(kPrintWindowLog, "run..");
  }
  if (!runModeOn()) {  // Stop pressed while compiling
    cachedSourceDate = 0;
    return false;
  }
  writeDiagnostics("\nFunctions.. ");
  entryPoints.exportEntry = findScriptExport("scriptVersion");
  return true;
}

void findEntryPoints() {
  void* lib = locals.library;
  const void* exportEntry = entryPoints.exportEntry;
  entryPoints.main = findEntryPoint(lib, "main");
  entryPoints.run = findEntryPoint(lib, "run");
  entryPoints.cleanup = findEntryPoint(lib, "cleanup");
  entryPoints.objective = findEntryPoint(lib, "objective");
  entryPoints.evaluate = findEntryPoint(lib, "evaluate");
  entryPoints.order = findEntryPoint(lib, "order");
  entryPoints.tick = findEntryPoint(lib, "tick");
  entryPoints.tock = findEntryPoint(lib, "tock");
  entryPoints.neural = findEntryPoint(lib, "neural");
  entryPoints.bar = findEntryPoint(lib, "bar");
  entryPoints.click = findEntryPoint(lib, "click");
  entryPoints.callback = findEntryPoint(lib, "callback");
  entryPoints.exportEntry = const_cast<void*>(exportEntry);
}

// Start and code of the run. False when the run ends before its first cycle.
bool startRun(WindowPort& w, const std::string& scriptPath) {
  checkName(w.scriptName().c_str(), kMaxScriptName);
  reloadAfterRestartRequest(w);
  resetForRun(w);
  // A training process whose starter is gone trains for nobody.
  if (w.coreNumber() >= 2 && !bindToStarter()) return markError(), false;
  if (!claimTraining()) return markError(), false;
  // No trained file is read before a set that a killed Train left half in
  // place is whole again.
  if (w.coreNumber() <= 1 && !putBackUnfinishedTrainedSet()) return markError(), false;
  // From here on a Test that ends early removes the earlier run's results.
  if (testSession() && w.coreNumber() <= 1) noteEarlierResultFiles(w.assetName());

  clearEntryPoints();
  bool mounted = false;
  if (!fileExists(scriptPath)) {
    const int result = mountLibrary(scriptPath);
    if (result < 0) return markError(), false;
    mounted = result > 0;
  }
  if (!mounted && !compileScript(w, scriptPath)) return markError(), false;
  findEntryPoints();

  if (isTradeRun() && brokerHost().login(kBrokerLogin) == 0) return markError(), false;
  g->SessionStart = engineClock().utcNow();
  writeDiagnostics(" ok\n");
  return true;
}

// ---- the cycle set-up (restart points R0, R1 and what follows)

void cycleStartR0() {
  std::memset(&locals.sampleTotal, 0, sizeof locals.sampleTotal);
  if (entryPoints.run) {
    g->DataFlags |= kDataHasRun;
    g->RunState |= kRunLookBack;
  }
  runParts().clearTradeLists(2);
}

// The period slider of the window gives the cycle its bar period; a script
// that sets BarPeriod in its set-up call overrides it, and the first cycle
// shows the period it runs with on the slider. A typed period of 0 (or less)
// is no period: the default stays.
void takeWindowBarPeriod() {
  const double minutes = windowPort().barPeriod();
  if (minutes > 0) g->BarPeriod = minutes;
}

void cycleStartR1() {
  const bool keepLevel1 = (g->RunState & (kRunTest | kRunTrade)) && !(g->ModeFlags & kModeKeepTrades);
  runParts().clearTradeLists(keepLevel1 ? 1 : 0);
  resetCycleDefaults();
  analysisServices().resetCycleState();
  runParts().updateAccountState();
  analysisServices().readDialogSliders();
  takeWindowBarPeriod();
  runParts().requireLookBack(777777, "");
  writeDiagnostics("\nRun %i", g->CurrentBar);
}

enum class Setup { kGoOn, kEnd, kEndError, kHandedOff };

// `main`, once per run start; with no `run` the run ends after it.
Setup callMain() {
  if (!entryPoints.main || (g->StatusFlags & kStatusMainCalled)) return Setup::kGoOn;
  printMessage(kPrintWindow, " ok\n");
  if (!entryPoints.run) {
    g->RunState |= kRunStateNoRun;
    g->ModeFlags |= kModePeek;
  }
  g->StatusFlags |= kStatusMainCalled;
  callScriptEntry(entryPoints.main, nullptr);
  if (!entryPoints.run) {
    g->RunState &= ~kRunRestart;
    g->StatusFlags &= ~kStatusRestartRun;
    return Setup::kEnd;
  }
  return Setup::kGoOn;
}

Setup setupCall() {
  if (runStopped()) return Setup::kEnd;
  if (!entryPoints.run && !entryPoints.tick) {
    printMessage(kPrintWindow, "\nError 061: No main or run function!");
    return Setup::kEndError;
  }
  if (entryPoints.run) {
    g->DataFlags |= kDataInRun;
    const unsigned calls = scriptCallCount();
    callScriptEntry(entryPoints.run, nullptr);
    g->DataFlags &= ~kDataInRun;
    // The series of the set-up call, written outside: as after a bar's `run`.
    if (!runStopped() && !seriesGuardsIntact(true))
      reportSeriesOverwrite(scriptCallCount() - calls == 1 ? "run" : nullptr);
  }
  // The set-up call (of a script with `run`; one with only `tick` has none)
  // has chosen the run's assets, and with them the names of its result
  // files: whatever ends the run from here on, only files of these names are
  // the run before's.
  if (locals.firstPass && testSession() && g->CoreNumber <= 1) noteRunResultFiles();
  runParts().tockCall();
  if (runStopped() && !isTradeRun()) return Setup::kEnd;
  if (g->NumTotalCycles != 0 && g->CoreHandOff != 0 && g->CoreNumber <= 1) nameTrainingRun();
  if (g->NumTotalCycles != 0 && analysisServices().startCoreProcesses() == 0)
    return Setup::kHandedOff;
  return Setup::kGoOn;
}

void printVersionLine() {
  if (!(g->RunState & kRunFirstCycle)) return;
  printMessage(kPrintLog, "\nV %.3f on %s", version(),
               calendarText("%a %y-%m-%d %H:%M:%S", platform::utcNowOle()).c_str());
}

void deleteFile(const char* name) { std::remove(platform::convertPath(name).c_str()); }

void chooseTradeList() {
  closeRunTradeList();
  const char* name = nullptr;
  if (isTradeRun())
    name = (g->RunState & kRunDemo) ? "Log\\demotrades.csv" : "Log\\trades.csv";
  else if (isTestRun() && testFlag(static_cast<int>(kModeLogs)) && isLastSampleCycle())
    name = "Log\\testtrades.csv";
  if (!name) {
    g->TradeListFile = nullptr;
    return;
  }
  std::snprintf(tradeListName, sizeof tradeListName, "%s", platform::convertPath(name).c_str());
  if (!isTradeRun()) {
    // The other run's list is left alone: this run writes none.
    std::string path = platform::programFolder();
    if (path.empty() || path.back() != '/') path += '/';
    path += tradeListName;
    if (!testTradeListLock) testTradeListLock = std::make_unique<platform::NamedLock>(("TAVRO_LIST_" + path).c_str());
    if (testTradeListLock->depth() == 0 && !testTradeListLock->acquire(0)) {
      if (g->RunState & kRunFirstCycle)
        printMessage(kPrintWindowLog, "\nWarning: %s is being written by another Tavro run in this folder - "
                     "this run writes no trade list", tradeListName);
      g->TradeListFile = nullptr;
      return;
    }
    deleteFile(name);
  }
  g->TradeListFile = tradeListName;
}

// The compiled-code file of a fresh compile ("-x" or kModeBuildExe).
bool buildCompiledCodeFile(WindowPort& w, const std::string& scriptPath) {
  const bool wanted = !isTradeRun() && (testFlag(static_cast<int>(kModeBuildExe)) || w.compileOnly()) &&
                      (g->StatusFlags & kStatusCompiled);
  if (!wanted) return false;
  releaseCompiledScript(1);
  fillRuntimeFunctionTable(1);
  cachedSourceDate = 0;
  printMessage(kPrintWindowLog, "\nExe ");
  const std::string fileName = withExtension(scriptPath, ".x");
  const bool saved = compileMainScript(scriptPath.c_str(), w.commandText().c_str(), 0) &&
                     runParts().saveCompiledScript(fileName.c_str());
  if (!saved) printMessage(kPrintWindowLog, "\nCan't create ");
  printMessage(kPrintWindowLog, " %s", shortName(fileName).c_str());
  w.setCompileOnly(false);
  locals.exeBuilt = true;
  return true;
}

// Prices of the main window's asset. False when the run ends. A load that
// Stop interrupted ends it without a message of its own: no prices are missing.
// Without bars, when neither the window nor the script named an asset, the
// window's reason for having none (an unlisted remembered asset) is the message.
bool preparePrices(WindowPort& w) {
  const std::string asset = w.assetName();
  const bool windowAsset = !(g->RunState & kRunScriptAssets) && !asset.empty();
  if (!runStopped() && windowAsset && g->NumYears >= 0) {
    if (!runParts().prepareAssets(asset.c_str())) {
      if (runStopped()) return false;
      printMessage(kPrintWindowLog, "\nError 055: No %s prices", asset.c_str());
      return markError(), false;
    }
    runParts().bindComponentStatus(asset.c_str());
  } else if (g->AssetCount == 1) {
    runParts().selectRunAsset();
  }
  if (!runStopped() && g->NumBars < 1 && g->NumYears >= 0) {
    const std::string cause = asset.empty() && !(g->RunState & kRunScriptAssets) ? w.unlistedAssetLine() : "";
    printMessage(kPrintWindowLog, "\n%s", cause.empty() ? "Error 055: No bars generated" : cause.c_str());
    return markError(), false;
  }
  return true;
}

bool allocateRunArrays(WindowPort& w) {
  const double days = g->MarketMinutes > 0
                          ? static_cast<double>(g->MaxBars) * g->BarPeriod / g->MarketMinutes
                          : 0;
  g->RunDays = static_cast<int>(std::max(days, static_cast<double>(kMinRunDays)));
  if (!allocDailyArrays()) return markError(), false;
  if (!isTrainRun() && !runParts().allocEquityCurves()) return markError(), false;
  if (isTradeRun()) runParts().updateAssetPrices();
  if (!isTradeRun() && w.brokerOption()) brokerHost().login(kBrokerRelogin);
  return true;
}

void setTitleAndLogForFirstPass(WindowPort& w) {
  if (!locals.firstPass) return;
  locals.firstPass = false;
  if (g->WFOCycle != 0) {
    std::string title = w.title() + " - " + w.scriptName();
    if (isTrainRun()) {
      title += " WFO " + w.scriptName();
      if (g->CoreNumber > 1) title += " " + std::to_string(g->CoreNumber);
    } else {
      title += " WFA " + w.scriptName();
    }
    w.setCaption(title);
  }
  const bool keepLog = testFlag(static_cast<int>(kModeLogs)) ||
                       ((w.diagnostics() || (g->OptionFlags & kOptDiagnostics)) && w.coreNumber() == 0);
  if (g->CoreNumber > 1 || !keepLog) closeSessionLog();
}

void printYears() {
  if (g->NumYears < 0) return;
  const int first = yearOf(g->StartDate);
  if (g->NumYears == 1) {
    printMessage(kPrintWindowLog, "%d", first);
    return;
  }
  struct tm now = {};
  platform::tmFromOle(platform::utcNowOle(), &now);
  const int last = g->NumYears > 1 ? first + g->NumYears - 1 : now.tm_year + 1900;
  printMessage(kPrintWindowLog, "%d..%d", first, last);
}

void printBanner(WindowPort& w) {
  AnalysisServices& a = analysisServices();
  if (g->TrainPhase & kPhaseAnyFactors)
    printMessage(kPrintWindowLog, "\nFactors");
  else if (g->TrainPhase & kPhaseRules)
    printMessage(kPrintWindowLog, "\nRules");
  else if (isTrainRun() && g->WFOCycle != 0)
    printMessage(kPrintWindowLog, "\nWFO");
  else if (isTrainRun())
    printMessage(kPrintWindowLog, "\nTrain");
  else if (isTradeRun())
    printMessage(kPrintWindowLog, "\n\nTrade");
  else
    printMessage(kPrintWindowLog, "\n%s", a.sessionModeName());
  printMessage(kPrintWindowLog, ": %s %s ", g->ScriptName, a.reportAssetName());
  if (!isTradeRun()) {
    if (g->ModeFlags & kModeTicks) printMessage(kPrintWindowLog, "(TICKS) ");
    printYears();
  } else {
    if (g->ModeFlags & kModeNfa) printMessage(kPrintWindowLog, "(NFA) ");
    // The login forgets the server time; the first poll brings it.
    if (w.brokerDisplay().serverTime == 0) updateServerStatus();
    printMessage(kPrintWindowLog, "%s", calendarText("%Y-%m-%d", w.brokerDisplay().serverTime).c_str());
    if (!(g->RunState & kRunNoStatusFile)) brokerHost().readTradeStatus(g->StatusSaveMode);
    a.writeStatusPage("status");
    locals.tradingStarted = true;
  }
  if (locals.cores > 1 && g->CoreNumber < 2)
    printMessage(kPrintWindowLog, " (%i cores)", locals.cores);
  if (g->AssetListName && g->AssetListName[0] && std::strcmp(g->AssetListName, "AssetsFix") != 0)
    printMessage(kPrintWindowLog | kPrintMark, "\nAssets %s", g->AssetListName);
}

// One cycle from R1 on: the set-up call, the bar range and windows, the
// banner, then the bar loop. Says where the session goes next.
RunStep runCycle(WindowPort& w, const std::string& scriptPath) {
  cycleStartR1();
  g->EndBar = g->RunBars - 1 + g->StartBar;
  const int previousStart = g->StartBar, previousEnd = g->EndBar;

  Setup s = callMain();
  if (s == Setup::kGoOn) s = setupCall();
  if (s == Setup::kEnd) return RunStep::kEnd;
  if (s == Setup::kEndError) return RunStep::kEndError;
  if (s == Setup::kHandedOff) return runParts().endOfCycles();

  printVersionLine();
  const int request = runParts().requireLookBack(888888, "");
  if (request > 0) printMessage(kPrintWindowLog, "\nLookback set to %i bars", request);
  if (!(g->ModeFlags & kModeStayAwakeOff)) runParts().keepAwake(true);
  if (g->RunState & kRunFirstCycle) {
    analysisServices().writeDialogSlider(0);
    runParts().updateAccountState();
  }
  if (buildCompiledCodeFile(w, scriptPath)) return RunStep::kEnd;
  chooseTradeList();
  // The training processes start before this process loads its history and
  // builds the bars, which they then take from it instead of loading their
  // own. A walk-forward period sets the number of cycles, and with it the
  // cores, only from the bars: then they start after the load, and the first
  // of them to load builds the bars for the others.
  if (g->WFOPeriod == 0) startTrainingProcesses(isTrainRun() && isSetupCall());
  // A chart that the set-up call asked for gets its fonts while the prices load.
  if (showsResults() && chartAskedFor()) analysisServices().prepareChart();
  shareBarsOfTraining();
  if (!preparePrices(w)) return runStopped() ? RunStep::kEnd : RunStep::kEndError;
  if (!allocateRunArrays(w)) return RunStep::kEndError;

  applyDataSplit();
  bool scriptRange = false;
  if (!setBarRange(previousStart, previousEnd, &scriptRange)) return RunStep::kEndError;
  if (g->RunBars < 1 && !testWithoutHistory()) {
    if (runStopped()) return RunStep::kEnd;
    reportTooFewBars(scriptRange);
    return RunStep::kEndError;
  }
  startTrainingProcesses(isTrainRun() && isSetupCall());
  setTrainingPhase();
  if (!scriptRange && !isTradeRun() && !testWithoutHistory())
    setWalkForwardWindows(locals.cores, g->CoreNumber);

  g->RunMinutes = runMinutes();
  g->ProfitPeakBar = g->EquityPeakBar = g->EquityLowBar = g->StartBar;
  runParts().checkRunConstants(1);
  runParts().allocSeriesSlots(0);
  runParts().allocTaBuffers();
  setTitleAndLogForFirstPass(w);
  printBanner(w);
  locals.barsReached = true;
  return runParts().runBarLoop();
}


}  // namespace

bool pumpRunMessages() { return windowPort().pumpMessages(true); }

void* findEntryPoint(void* library, const char* name) {
  return library ? platform::librarySymbol(library, name) : findScriptExport(name);
}

// One session from its start to its one end path.
int runOneSession(WindowPort& window) {
  locals = SessionLocals();
  forgetLastSessionLog();
  locals.runMode = window.runMode();
  printMessage(kPrintWindow, "\n");
  // Every service the run reaches must be installed: a missing one is named
  // here, before the run could call it.
  if (!checkServices()) {
    window.setRunMode(kRunModeIdle);
    return 1;
  }
  const std::string scriptPath = window.scriptPath();
  if (scriptPath.empty()) {
    printMessage(kPrintWindow, "\nNo script found!");
    window.setRunMode(kRunModeIdle);
    return 1;
  }
  if (!startRun(window, scriptPath)) return endRun();

  RunStep step = RunStep::kCycleR0;
  while (step == RunStep::kCycleR0 || step == RunStep::kCycleR1) {
    if (step == RunStep::kCycleR0) cycleStartR0();
    step = runCycle(window, scriptPath);
  }
  if (step == RunStep::kEndError) markError();
  return endRun();
}

int runSession() {
  WindowPort& window = windowPort();
  // The run loop keeps its state in process-wide records: a second run asked
  // for from an event pumped inside the first is refused, and the first goes on.
  if (sessionRunning) return 1;
  sessionRunning = true;
  const int status = runOneSession(window);
  closeRunTradeList();
  if (testTradeListLock && testTradeListLock->depth() > 0) testTradeListLock->release();
  releaseSessionLogClaim();
  releaseTrainingClaim();
  clearExecution();  // no side between runs: trade functions called now do nothing
  sessionRunning = false;
  return status;
}

bool sessionUnderWay() { return sessionRunning; }

void startRetraining() {
  if (!windowPort().startTrainProcess()) reportNotAvailable("startTrainProcess");
}

void initRuntime() {
  runParts().initTaLib();
  fillRuntimeFunctionTable(1);
}

void cleanupSession() {
  analysisServices().resetPlots();
  analysisServices().freePlotBuffers();
  releaseCompiledScript(1);
  cachedSourceDate = 0;
  entryPoints.click = nullptr;
  runParts().shutdownTaLib();
  runParts().clearTradeLists(3);
  runParts().unloadPrices();
  freeTempBuffers();
}

bool runHasBarsToShow() { return locals.barsReached && !locals.stoppedInLookBack; }

int lastRunStoppedAtBar() { return locals.stoppedAtBar; }

void stopRunForClose() {
  g->StatusFlags |= kStatusCleanup;
  brokerHost().releaseLock();
}

}  // namespace engine
