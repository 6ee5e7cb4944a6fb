// The main window object: its start, message pumping, close path, message
// list output, progress and button state, and the account list. Screen output
// goes only through the window layer; other subsystems only through the hooks.
#include "ui/main_window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "engine/assets/asset_list_file.h"
#include "engine/core/bar_time_record.h"
#include "engine/state/global_state.h"
#include "engine/state/version.h"
#include "platform/clock.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/stop_signals.h"
#include "ui/command_line.h"
#include "ui/main_window_port.h"
#include "ui/run_control.h"
#include "ui/settings.h"

namespace ui {

MainWindow* theMainWindow = nullptr;

namespace {

constexpr int kCloseDelayMs = 3000;
// The application messages that the pump hands to the engine's hook.
constexpr uint32_t kFirstAppMessage = 0x8000;
constexpr uint32_t kLastAppMessage = 0x8007;

// The most an account list can hold: thousands of accounts, far more than
// anyone keeps. The list is read whole.
constexpr int64_t kMaxAccountListSize = int64_t{64} << 20;

// An asset name as a message line can show it: a byte that is no printable
// character (a damaged settings file) as "\xHH", and a name longer than any
// asset's cut to its start and "..", so that the rest of the line is seen.
std::string shownAssetName(const std::string& name) {
  constexpr size_t kShown = 40;
  std::string text;
  for (size_t i = 0; i < name.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  if (name.size() > kShown) text += "..";
  return text;
}

}  // namespace

MainWindow::MainWindow(platform::WindowLayer* layer, StartupHooks hooks)
    : layer_(layer), hooks_(std::move(hooks)) {}

MainWindow::~MainWindow() {
  if (theMainWindow == this) attachMainWindow(nullptr);
}

void MainWindow::setCommandLine(const std::vector<std::string>& args) {
  commandWords_ = args;
  commandLine.clear();
  for (size_t i = 0; i < args.size(); ++i) commandLine += (i ? " " : "") + args[i];
}

bool MainWindow::initMainWindow() {
  if (const char* missing = missingStartupHook(hooks_)) startupHookMissing(missing);
  hooks_.resetTempBuffers();
  attachMainWindow(this);
  programFolder = hooks_.enterProgramFolder();
  if (programFolder.empty() || programFolder.back() != '/') programFolder += '/';

  accountBox.reset();
  accountBox.add("Demo");
  accountBox.add("Real");
  accountBox.select(0);
  loadAccountList();
  fillScriptList();

  hooks_.initRuntimeTables();
  hooks_.scanBrokerPlugins(*this);

  loadSettings(*this);
  initSliders();
  hooks_.loadAssetList(assetListName, engine::kListFillBox);

  commandRunRequest = parseCommandWords(*this, commandWords_);
  // A training process leaves the terminal's interrupt to the process that
  // started it, which ends it.
  if (coreNumber > 0) platform::ignoreInterrupts();
  // A mistyped option must not start a run that was not meant (a Test for a
  // Train): the run is called off and the options are listed.
  const bool badOption = !unknownOptions.empty() && commandRunRequest >= engine::kRunModeTrain &&
                         commandRunRequest <= engine::kRunModeTrade;
  if (badOption) commandRunRequest = 0;
  if (badOption || (!unknownOptions.empty() && layer_->isConsole())) commandRunCancelled = true;
  // An option without its value (or with a word for a number) must not run
  // with a value it was not given: the run is called off, as is a run option
  // that names no script (it would run the script of the last session).
  const bool runAsked = commandRunRequest >= engine::kRunModeTrain && commandRunRequest <= engine::kRunModeTrade;
  const bool faultyRun = runAsked && (!optionFaults.empty() || runWithoutScript);
  if (faultyRun) commandRunRequest = 0;
  if (faultyRun || (!optionFaults.empty() && layer_->isConsole())) commandRunCancelled = true;
  if (!unknownAccount.empty()) {
    commandRunRequest = 0;
    commandRunCancelled = true;
  }

  title = std::string(commandRunRequest ? "T Client " : "Tavro ") + engine::kVersionText;
  setCaption(title + " - " + scriptName);
  print("\n" + title + engine::kSubVersionText);
  printStartLines();
  updateButtons();

  for (const std::string& option : unknownOptions)
    print("\nUnknown option " + option + " - the options are: " + commandOptionList());
  for (const std::string& fault : optionFaults)
    print("\nOption " + fault + " - the options are: " + commandOptionList());
  if (faultyRun && runWithoutScript)
    print("\nNo script found! Name one of " + programFolder + strategyFolder + "/: Tavro -run <script>");
  if (!unknownAccount.empty()) print("\nError: No Accounts.csv entry for " + unknownAccount + "!");
  const bool scriptMissing = buildScriptPath().empty();
  if (commandRunRequest >= engine::kRunModeTrain && commandRunRequest <= engine::kRunModeTrade &&
      refuseMissingAsset()) {
    commandRunRequest = 0;
    commandRunCancelled = true;
  }
  if (commandRunRequest >= engine::kRunModeTrain && commandRunRequest <= engine::kRunModeTrade && scriptMissing) {
    // "-run" without a script name and none chosen before.
    print("\nNo script found! Name one of " + programFolder + strategyFolder + "/: Tavro -run <script>");
    commandRunRequest = 0;
    commandRunCancelled = true;
  }
  if (commandRunRequest >= engine::kRunModeTrain && commandRunRequest <= engine::kRunModeTrade) {
    if (commandRunRequest == engine::kRunModeTest) purgeBeforeTest(*this);  // as the Test button does
    exitStatus_ = runCommandRequest(commandRunRequest);
    if (!stay) {
      // A window stays on screen for a moment so that the result can be read;
      // the console has nothing to show and ends at once.
      if (!layer_->isConsole()) {
        uint32_t start = platform::millisecondsSinceStart();
        while (platform::millisecondsSinceStart() - start < kCloseDelayMs && pumpMessages())
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      closeRequested_ = true;
      pumpMessages();
    }
  } else if (commandRunCancelled) {
    if (!missingScript.empty())
      print("\nNo script found! \"" + missingScript + "\" is not in " + programFolder + strategyFolder + "/");
    // A window stays open for the user; the console can only end.
    if (layer_->isConsole()) {
      exitStatus_ = 1;
      closeRequested_ = true;
    }
  }
  return true;
}

// An asset named with "-a" that the asset list lacks: a run of another asset
// would pass for a result of the one asked for, so it is refused with a line.
// A training process keeps the selected asset instead: its first process
// hands it the asset of the moment, which a script may have chosen itself
// outside the list.
bool MainWindow::refuseMissingAsset() {
  if (missingAsset.empty() || coreNumber != 0) return false;
  print("\n" + shownAssetName(missingAsset) + " not in the asset list");
  return true;
}

std::string MainWindow::unlistedAssetLine() const {
  if (unlistedAsset.empty()) return "";
  std::string list = assetListName;
  if (list.find('.') == std::string::npos) list += ".csv";
  if (list.find('\\') == std::string::npos && list.find('/') == std::string::npos) list = "History/" + list;
  const std::string asset = shownAssetName(unlistedAsset);
  if (assetBox.count() == 0) return asset + " is not in the asset list: " + list + " is missing or empty";
  return asset + " is not in the asset list " + list;
}

void MainWindow::printStartLines() {
  if (!brokerName.empty()) brokerBox.selectPrefix(brokerName);
  if (diagnostics) print("\nDiagnostics mode");
  if (resumeDemoTrading) print("\nDemo trade resuming");
  if (coreNumber != 0) {
    print("\nCore " + std::to_string(coreNumber) + " training...");
  } else if (commandRunRequest) {
    size_t blank = commandLine.find(' ');
    print("\nTavro" + (blank == std::string::npos ? std::string() : commandLine.substr(blank)));
  }
  print("\n");
}

int MainWindow::runCommandRequest(int request) {
  runMode = request;
  if (request == engine::kRunModeTrade) updateButtons();
  ++sessionDepth_;
  int status = installed(hooks_.runSession, "runSession")(request);
  --sessionDepth_;
  runMode = engine::kRunModeIdle;
  lastButton = request;
  updateButtons();
  if (sessionDepth_ == 0 && !destroyed_) layer_->runEnded();
  return status;
}

void MainWindow::selectAsset(int index) {
  if (!assetBox.select(index)) return;
  assetName = assetBox.text();
  installed(hooks_.assetSelected, "assetSelected")(assetName);
}

bool MainWindow::pumpMessages(bool update) {
  if (update)
    updateButtons();
  else
    labelResultButton();
  if (destroyed_) return false;
  if (!layer_->pumpMessages()) {
    closeRequested_ = true;
    destroyWindow();
    return false;
  }
  deliverPostedMessages();
  takeStopSignal();
  return !closeRequested_;
}

void MainWindow::postAppMessage(uint32_t message, uint32_t wParam, int32_t lParam) {
  const uint32_t time = platform::millisecondsSinceStart();
  std::lock_guard<std::mutex> hold(postedLock_);
  posted_.push_back({message, wParam, lParam, time});
  postedCount_.store(posted_.size(), std::memory_order_release);
}

// Takes the messages posted before this pump, one at a time: a hook may post
// again (its message waits for the next pump) or pump messages itself.
void MainWindow::deliverPostedMessages() {
  for (size_t count = postedCount_.load(std::memory_order_acquire); count > 0; --count) {
    PostedMessage m;
    {
      std::lock_guard<std::mutex> hold(postedLock_);
      if (posted_.empty()) return;
      m = posted_.front();
      posted_.pop_front();
      postedCount_.store(posted_.size(), std::memory_order_release);
    }
    if (m.message >= kFirstAppMessage && m.message <= kLastAppMessage)
      installed(hooks_.appMessage, "appMessage")(m.message, m.wParam, m.lParam, m.time);
  }
}

void MainWindow::destroyWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  closeRequested_ = true;
  if (runMode != engine::kRunModeIdle) {
    runMode = engine::kRunModeIdle;
    installed(hooks_.stopRun, "stopRun")();
  } else {
    installed(hooks_.endOfRunCleanup, "endOfRunCleanup")();
  }
  bool commandRunEnds =
      (commandRunRequest != 0 || (commandRunCancelled && layer_->isConsole())) && !stay;
  if (!commandRunEnds && coreNumber <= 1 && !shiftedWindow) saveSettings(*this);
}

void MainWindow::print(const std::string& text) { installed(hooks_.print, "print")(*this, text); }

void MainWindow::printToMessageList(const std::string& text) {
  size_t p = 0;
  while (p <= text.size()) {
    size_t nl = text.find('\n', p);
    std::string piece = text.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (!piece.empty()) {
      if (layer_->messageLineCount() == 0)
        layer_->appendMessageLine(piece);
      else
        layer_->extendMessageLine(piece);
    }
    if (nl == std::string::npos) break;
    layer_->appendMessageLine("");
    p = nl + 1;
  }
}

int MainWindow::ask(const std::string& question, int defaultAnswer) {
  return layer_->ask(question, defaultAnswer);
}

void MainWindow::setStatusText(const std::string& text) {
  statusText = text;
  layer_->setStatusText(text);
}

void MainWindow::setCaption(const std::string& text) { layer_->setTitle(text); }

void MainWindow::fillProgressBar(unsigned colour) { progress.fill(colour); }

void MainWindow::setProgressRange(int minimum, int maximum) { progress.setRange(minimum, maximum); }

void MainWindow::drawProgress(int position, unsigned colour) {
  progress.draw(position, colour);
  if (layer_->isConsole()) showProgressLine(position);
}

// The console has no progress bar: a line with the run, the date of the
// current bar and the share of the bars done (of the steps in training)
// stands in for it, at most four times a second.
void MainWindow::showProgressLine(int position) {
  constexpr uint32_t kProgressLineMs = 250;
  const uint32_t now = platform::millisecondsSinceStart();
  if (now - progressLineTime_ < kProgressLineMs && progressLineTime_ != 0) return;
  if (runMode != engine::kRunModeTest && runMode != engine::kRunModeTrain) return;
  const engine::GlobalState* g = engine::g;
  if (!g || progress.maximum() <= progress.minimum()) return;
  progressLineTime_ = now;
  std::string text = runMode == engine::kRunModeTest ? "Test " : "Train ";
  // Training shows the share of its steps; the bar date there would only
  // repeat the end of the cycle.
  if (runMode == engine::kRunModeTest && g->BarTimes && g->CurrentBar >= 0 && g->CurrentBar < g->NumBars) {
    struct tm t = {};
    platform::tmFromOle(g->BarTimes[g->CurrentBar].time, &t);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d ", &t);
    text += date;
  }
  const long done = long(position - progress.minimum()) * 100 / (progress.maximum() - progress.minimum());
  text += std::to_string(std::clamp(done, 0L, 100L)) + "%";
  platform::showConsoleProgress(text);
}

void MainWindow::showAlertBox(bool show, const std::string& text) {
  if (layer_->isConsole()) {
    if (show) print("\n" + text);
    return;
  }
  alert.shown = show;
  if (show) alert.text = text;
}

void MainWindow::answerAlert(bool ok) {
  installed(hooks_.alertAnswered, "alertAnswered")(ok ? 1 : -1);
  alert.shown = false;
}

std::string MainWindow::lastMessagesText() const {
  const int count = layer_->messageLineCount();
  std::string text;
  for (int i = std::max(0, count - kCopiedMessageLines); i < count; ++i) text += layer_->messageLine(i) + "\r\n";
  return text;
}

bool MainWindow::copyMessagesToClipboard() {
  if (!layer_->copyText(lastMessagesText())) return false;
  print("\nCopied to Clipboard!");
  return true;
}

void MainWindow::updateButtons() {
  ButtonState& b = buttons;
  bool interactive = stay || commandRunRequest == 0;
  b.loginEnabled = !broker.loggedIn && interactive;
  b.brokerScriptEnabled = runMode == engine::kRunModeIdle && interactive;
  b.assetEnabled = (runMode == engine::kRunModeIdle || runMode == engine::kRunModeTrade) && interactive;
  b.periodEnabled = runMode == engine::kRunModeIdle;
  b.indicatorColour = !broker.loggedIn ? 0xFFC8C8 : broker.connected ? 0x00FF00 : 0x0000FF;
  enum { Test, Train, Trade, Result };
  switch (runMode) {
    case engine::kRunModeTrain:
      b.enabled[Test] = false;
      b.text[Train] = "Stop";
      b.enabled[Train] = true;
      b.enabled[Trade] = b.enabled[Result] = false;
      break;
    case engine::kRunModeTest:
      b.text[Test] = "Stop";
      b.enabled[Test] = true;
      b.enabled[Train] = b.enabled[Trade] = false;
      b.enabled[Result] = true;
      break;
    case engine::kRunModeTrade:
      b.enabled[Test] = b.enabled[Train] = b.enabled[Result] = true;
      b.text[Trade] = "Stop";
      b.enabled[Trade] = true;
      break;
    case engine::kRunModeReplay:
      b.text[Test] = "Stop";
      b.text[Train] = "Step";
      b.text[Trade] = "Skip";
      b.enabled[Train] = b.enabled[Trade] = b.enabled[Result] = true;
      break;
    default:
      b.text[Test] = "Test";
      b.text[Train] = "Train";
      b.text[Trade] = "Trade";
      b.enabled[Test] = b.enabled[Train] = b.enabled[Trade] = true;
      b.enabled[Result] = runServices().hasResults();
      break;
  }
  labelResultButton();
}

void MainWindow::labelResultButton() {
  const char* label = runMode != engine::kRunModeIdle ? engine::g->ResultButtonLabel : nullptr;
  buttons.text[3] = label && label[0] ? label : "Result";
}

void MainWindow::setRunActive(bool active) {
  if (active && !runActive) {
    resultText.clear();
    progress.clear();
  }
  runActive = active;
  // A run from the command line takes SIGINT and SIGTERM as its Stop.
  if (coreNumber == 0 && commandRunRequest != 0) platform::armStopSignals(active);
}

// A stop signal taken at a pump is the running run's Stop, as its button.
void MainWindow::takeStopSignal() {
  if (!platform::takeStopSignal() || !runActive) return;
  if (runMode == engine::kRunModeReplay)
    onTestButton();
  else
    pressRunButton(runMode);
}

void MainWindow::fillActionCombo() {
  actionBox.reset();
  for (const std::string& entry : Action) {
    size_t colon = entry.find(':');
    if (colon != std::string::npos && colon > 0) actionBox.add(entry.substr(0, colon));
  }
}

void MainWindow::setScriptAction(int index, const std::string& text) {
  if (index < 0 || index >= kMaxActions) return;
  scriptActionLabels[index] = text;
  actionBox.replace(index, text);
}

// Reads the account list; without the file the selector keeps its entries,
// as with one far larger than any list, which is named. A malformed row is
// reported and ends the reading; the rows before it stay.
void MainWindow::loadAccountList() {
  accountListLoaded = false;
  std::string fileName = platform::convertPath(kAccountListFile);
  std::string text;
  if (!platform::readRegularFile(fileName, &text, kMaxAccountListSize)) {
    if (errno == EFBIG) print("\nError 062: Can't read " + fileName + " (too large for an account list)");
    return;
  }
  if (text.empty()) return;
  platform::dropByteOrderMark(text);
  warnIfAccountListShared(fileName);
  accountListLoaded = true;
  accountBox.reset();
  AccountListResult list = parseAccountList(text);
  for (const std::string& name : list.names) accountBox.add(name);
  accounts = std::move(list.accounts);
  if (list.wrongFormat) installed(hooks_.reportWrongFormat, "reportWrongFormat")(*this, fileName);
}

void MainWindow::reloadAccountList() {
  loadAccountList();
  accountBox.selectPrefix(accountName);
}

AccountRecord MainWindow::accountRecord(const std::string& name) const {
  auto it = accounts.find(name);
  return it == accounts.end() ? AccountRecord() : it->second;
}

std::string MainWindow::pluginDisplayName(const std::string& file) const {
  auto it = pluginNames.find(file);
  if (it != pluginNames.end()) return it->second;
  // The scan may register a library by either name of the same plug-in.
  std::string other;
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0)
    other = file.substr(0, file.size() - 3) + ".dll";
  else if (file.size() > 4 && file.compare(file.size() - 4, 4, ".dll") == 0)
    other = file.substr(0, file.size() - 4) + ".so";
  it = other.empty() ? pluginNames.end() : pluginNames.find(other);
  return it != pluginNames.end() ? it->second : std::string();
}

void MainWindow::typeLogin(const std::string& typedUser, const std::string& typedPassword) {
  if (typedUser != user) userRow.clear();
  if (typedPassword != password) passwordRow.clear();
  user = typedUser;
  password = typedPassword;
}

void MainWindow::applyAccountChoice() {
  int index = accountBox.selection();
  if (index >= 0) accountName = accountBox.text();
  if (!accountListLoaded) {
    demo = index == 0;
    if (index != lastAccountIndex_) {
      std::swap(user, otherUser);
      std::swap(password, otherPassword);
    }
    lastAccountIndex_ = selectedAccountIndex = index;
    return;
  }
  AccountRecord r = accountRecord(accountName);
  // "0" keeps what the user typed, never another row's login.
  auto take = [&](const char* field, std::string& value, std::string& row) {
    if (std::strcmp(field, "0") != 0) {
      value = field;
      row = accountName;
    } else if (!row.empty() && row != accountName) {
      value.clear();
      row.clear();
    }
  };
  take(r.user, user, userRow);
  take(r.password, password, passwordRow);
  accountOption = (r.mode & 2) != 0;
  accountNfa = r.nfa;
  demo = (r.mode & 1) == 0;
  accountCurrency = r.currency;
  accountId = std::strcmp(r.accountId, "0") != 0 ? r.accountId : "";
  assetListName = r.assetList[0] ? r.assetList : "AssetsFix";
  installed(hooks_.loadAssetList, "loadAssetList")(assetListName, engine::kListFillBox | engine::kListSelectFirst);
  if (static_cast<unsigned char>(r.plugin[0]) > ' ') {
    std::string file = r.plugin;
    if (file.find('.') == std::string::npos) file += ".so";
    brokerName = pluginDisplayName(file);
    if (!brokerName.empty()) brokerBox.selectPrefix(brokerName);
  }
  lastAccountIndex_ = selectedAccountIndex = index;
}

}  // namespace ui
