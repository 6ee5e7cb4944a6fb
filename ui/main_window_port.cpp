// The main window's answers to the engine's window port. Each call reads or
// writes the model's fields, or calls the model, the window layer or a
// start-up hook; nothing here keeps state of its own but the list of secret
// texts, kept so that printing a line builds no list.
#include "ui/main_window_port.h"

#include <memory>

#include "ui/main_window.h"
#include "ui/settings.h"

namespace ui {

namespace {

// Owns the adapter whose raw pointer the engine holds. Only attachMainWindow replaces it, so that
// pointer stays good until the next attach or detach.
std::unique_ptr<MainWindowPort> attachedPort;

}  // namespace

bool MainWindowPort::pumpMessages(bool update) { return w_.pumpMessages(update); }
void MainWindowPort::postAppMessage(uint32_t message, uint32_t wParam, int32_t lParam) {
  w_.postAppMessage(message, wParam, lParam);
}
int MainWindowPort::ask(const std::string& question, int defaultAnswer) {
  return w_.ask(question, defaultAnswer);
}
bool MainWindowPort::isConsole() const { return w_.layer().isConsole(); }
void MainWindowPort::showAlertBox(bool show, const std::string& text) { w_.showAlertBox(show, text); }

void MainWindowPort::appendMessageLine(const std::string& text) { w_.layer().appendMessageLine(text); }
void MainWindowPort::extendMessageLine(const std::string& text) { w_.layer().extendMessageLine(text); }
int MainWindowPort::messageLineCount() const { return w_.layer().messageLineCount(); }
std::string MainWindowPort::messageLine(int index) const { return w_.layer().messageLine(index); }
void MainWindowPort::deleteMessageLine(int index) { w_.layer().deleteMessageLine(index); }

// The logins' passwords, the web-service keys, then each account's password
// in the list's order. The fields are written in many places, so the kept
// list is compared with them (no allocation) and rebuilt when any differs.
const std::vector<std::string>& MainWindowPort::secretTexts() const {
  // The result is a reference to the kept member, and a later call may rewrite it. A caller that
  // needs the texts beyond its next call here must copy them.
  if (secretsCurrent()) return secrets_;
  // The positions must match secretsCurrent, which expects these four at 0 to 3 and the accounts
  // from 4 on. A text added here needs the same change there, in both the count and the
  // comparisons.
  secrets_ = {w_.password, w_.otherPassword, w_.QuandlKey, w_.AVApiKey};
  for (const auto& account : w_.accounts) secrets_.push_back(account.second.password);
  return secrets_;
}

// Compares the kept list with the live fields position by position, so two accounts that swap
// different passwords also count as a change.
bool MainWindowPort::secretsCurrent() const {
  // The size test comes first because it makes the indexing below valid. With two accounts the
  // list must hold 6 entries; before the first call it holds 0, so the test fails and secretTexts
  // builds it.
  if (secrets_.size() != 4 + w_.accounts.size()) return false;
  if (secrets_[0] != w_.password || secrets_[1] != w_.otherPassword || secrets_[2] != w_.QuandlKey ||
      secrets_[3] != w_.AVApiKey)
    return false;
  size_t i = 4;
  // This loop walks the accounts in the same order as the loop that filled the list, and the size
  // test keeps i within it.
  for (const auto& account : w_.accounts)
    if (secrets_[i++] != account.second.password) return false;
  return true;
}

std::string MainWindowPort::title() const { return w_.title; }
void MainWindowPort::setCaption(const std::string& text) { w_.setCaption(text); }
std::string MainWindowPort::statusText() const { return w_.statusText; }
void MainWindowPort::setStatusText(const std::string& text) { w_.setStatusText(text); }
// Returns the live field by reference, so a later setResultText changes what the caller sees
// through it.
const std::string& MainWindowPort::resultText() const { return w_.resultText; }
void MainWindowPort::setResultText(const std::string& text) { w_.resultText = text; }
void MainWindowPort::fillProgressBar(unsigned colour) { w_.fillProgressBar(colour); }
void MainWindowPort::setProgressRange(int minimum, int maximum) { w_.setProgressRange(minimum, maximum); }
void MainWindowPort::drawProgress(int position, unsigned colour) { w_.drawProgress(position, colour); }

std::string MainWindowPort::scriptName() const { return w_.scriptName; }
std::string MainWindowPort::scriptPath() const { return w_.buildScriptPath(); }
bool MainWindowPort::scriptChanged() const { return w_.scriptChanged; }
void MainWindowPort::setScriptChanged(bool changed) { w_.scriptChanged = changed; }
std::string MainWindowPort::assetName() const { return w_.assetName; }
void MainWindowPort::setAssetName(const std::string& name) { w_.assetName = name; }
std::string MainWindowPort::assetListName() const { return w_.assetListName; }
std::string MainWindowPort::unlistedAssetLine() const { return w_.unlistedAssetLine(); }
void MainWindowPort::assetBoxReset() { w_.assetBox.reset(); }
void MainWindowPort::assetBoxAdd(const std::string& name) { w_.assetBox.add(name); }
bool MainWindowPort::assetBoxHas(const std::string& name) const { return w_.assetBox.findExact(name) >= 0; }
// A name that is not in the box returns false before select is called, so the present selection is
// left alone.
bool MainWindowPort::assetBoxSelect(const std::string& name) {
  const int index = w_.assetBox.findExact(name);
  return index >= 0 && w_.assetBox.select(index);
}
// An empty box gives an empty string, since entry 0 is read only when the count is not zero.
std::string MainWindowPort::assetBoxFirst() const {
  return w_.assetBox.count() ? w_.assetBox.entry(0) : "";
}
double MainWindowPort::barPeriod() const { return w_.barPeriod; }
void MainWindowPort::setBarPeriod(double minutes) { w_.showBarPeriod(minutes); }
// Callers number the sliders from 1 while the array starts at 0: slider 3 reads sliderValues[2]. A
// number outside 1 to 3 gives 0, which a caller can't tell from a slider standing at 0.
double MainWindowPort::sliderValue(int number) const {
  return number >= 1 && number <= 3 ? w_.sliderValues[number - 1] : 0;
}
void MainWindowPort::setSliderValue(int number, double value) { w_.showSliderValue(number, value); }
// Hands out the field's address rather than its value, so the holder sees later changes without
// another call. The pointer is good only while the window exists.
const double* MainWindowPort::barPeriodWord() const { return &w_.barPeriod; }
// The address of the live array; slider 1 is at offset 0, unlike the numbering sliderValue takes.
const double* MainWindowPort::sliderValueWords() const { return w_.sliderValues; }
void MainWindowPort::setSliderControl(int number, int position, int minimum, int maximum,
                                      const std::string& label, const std::string& tooltip) {
  w_.setSliderControl(number, position, minimum, maximum, label, tooltip);
}
std::string MainWindowPort::chooseFile(const std::string& folder, const std::string& filter) {
  return w_.layer().chooseFile(folder, filter);
}
// Here the number indexes the rows directly, with no shift: slider 1 reads sliders[1]. Row 0 is
// refused, and so is anything from kSliderRows up; both give an empty label.
std::string MainWindowPort::sliderLabel(int number) const {
  return number >= 1 && number < kSliderRows ? w_.sliders[number].label : "";
}

std::string MainWindowPort::accountName() const { return w_.accountName; }
std::string MainWindowPort::accountId() const { return w_.accountId; }
std::string MainWindowPort::brokerName() const { return w_.brokerName; }
bool MainWindowPort::demo() const { return w_.demo; }
int MainWindowPort::accountNfa() const { return w_.accountNfa; }
// The account's record is looked up only when usePriceSource is set; otherwise the answer is empty
// whatever the record holds.
std::string MainWindowPort::accountPriceSource() const {
  return w_.usePriceSource ? w_.accountRecord(w_.accountName).priceSource : "";
}
bool MainWindowPort::phantomTrading() const { return w_.phantomTrading; }
bool MainWindowPort::brokerOption() const { return w_.brokerOption; }
engine::BrokerDisplay& MainWindowPort::brokerDisplay() { return w_.broker; }

// Takes name, id, user and password from the window's current fields, not from the account list,
// so it can differ from accountEntry for the same name. Only the plugin comes from the record, and
// only when usePluginColumn is set.
engine::BrokerAccount MainWindowPort::loginChoice() const {
  engine::BrokerAccount a;
  a.name = w_.accountName;
  a.accountId = w_.accountId;
  a.user = w_.user;
  a.password = w_.password;
  a.real = !w_.demo;
  if (w_.usePluginColumn) a.plugin = w_.accountRecord(w_.accountName).plugin;
  return a;
}

// An unknown name returns false and leaves the entry untouched. For a known name the entry is
// written without a null check, so the caller must pass a valid one.
bool MainWindowPort::accountEntry(const std::string& name, engine::BrokerAccount* entry) const {
  auto it = w_.accounts.find(name);
  if (it == w_.accounts.end()) return false;
  const AccountRecord& r = it->second;
  entry->name = r.name;
  // An id of exactly "0" is passed on as empty; any other id goes through unchanged.
  entry->accountId = std::string(r.accountId) == "0" ? "" : r.accountId;
  entry->user = r.user;
  entry->password = r.password;
  entry->plugin = r.plugin;
  // Only the lowest bit of the mode decides: mode 3 gives real, mode 2 does not.
  entry->real = (r.mode & 1) != 0;
  return true;
}

bool MainWindowPort::accountTakesNoOrders() const { return w_.noOrders; }

// The box and both name maps are emptied together, so pluginFile can't answer from a list that is
// no longer shown.
void MainWindowPort::brokerListReset() {
  w_.brokerBox.reset();
  w_.pluginNames.clear();
  w_.pluginFiles.clear();
}

// Records the pair in both directions. A display name added again replaces the file pluginFile
// returns for it.
void MainWindowPort::brokerListAdd(const std::string& displayName, const std::string& fileName) {
  w_.brokerBox.add(displayName);
  w_.pluginFiles[displayName] = fileName;
  w_.pluginNames[fileName] = displayName;
}

// Meant to follow the brokerListAdd calls. A current name that matches an entry by prefix is kept
// as it is; an empty name never counts as a match. Otherwise the first entry is selected and its
// text becomes the broker name, so field and box agree. An empty box leaves the name unchanged.
void MainWindowPort::brokerListSelectCurrent() {
  if (w_.brokerBox.selectPrefix(w_.brokerName) >= 0 && !w_.brokerName.empty()) return;
  if (w_.brokerBox.count() == 0) return;
  w_.brokerBox.select(0);
  w_.brokerName = w_.brokerBox.text();
}

std::string MainWindowPort::pluginFile(const std::string& displayName) const {
  auto it = w_.pluginFiles.find(displayName);
  return it == w_.pluginFiles.end() ? std::string() : it->second;
}

bool MainWindowPort::diagnostics() const { return w_.diagnostics; }
bool MainWindowPort::quiet() const { return w_.quiet; }
bool MainWindowPort::stay() const { return w_.stay; }
bool MainWindowPort::shiftedWindow() const { return w_.shiftedWindow; }
bool MainWindowPort::compileOnly() const { return w_.compileOnly; }
void MainWindowPort::setCompileOnly(bool on) { w_.compileOnly = on; }
void MainWindowPort::setMinimized(bool on) { w_.minimized = on; }
int MainWindowPort::coreNumber() const { return w_.coreNumber; }
int MainWindowPort::cycleNumber() const { return w_.cycleNumber; }
int MainWindowPort::commandRunRequest() const { return w_.commandRunRequest; }
std::string MainWindowPort::commandText() const { return w_.commandText; }
bool MainWindowPort::muted() const { return w_.Mute; }
bool MainWindowPort::autoCompile() const { return w_.AutoCompile; }
bool MainWindowPort::decimalComma() const { return w_.Comma; }
std::string MainWindowPort::historyFolder() const { return w_.HistoryFolder; }
std::string MainWindowPort::webFolder() const { return w_.WebFolder; }
std::string MainWindowPort::rTermPath() const { return w_.RTermPath; }
std::string MainWindowPort::pythonPath() const { return w_.PythonPath; }
std::string MainWindowPort::viewerPath() const { return w_.ViewerPath; }

// The table holds pointers to the live fields, so the value is current at each call. Keys match
// exactly, including case. An unknown key gives an empty string, just as a known but empty setting
// does.
std::string MainWindowPort::setting(const std::string& key) const {
  const std::pair<const char*, const std::string*> keys[] = {
      {"QuandlKey", &w_.QuandlKey}, {"AVApiKey", &w_.AVApiKey},   {"QuandlURL", &w_.QuandlURL},
      {"GoogleURL", &w_.GoogleURL}, {"YahooURL", &w_.YahooURL},   {"StooqURL", &w_.StooqURL},
      {"AVURL", &w_.AVURL},         {"BittrexURL", &w_.BittrexURL}, {"CryptoCURL", &w_.CryptoCURL},
  };
  for (const auto& [name, value] : keys)
    if (key == name) return *value;
  return "";
}

int MainWindowPort::runMode() const { return w_.runMode; }
// The address of the live run mode, so a holder sees each setRunMode without asking again; it must
// not outlive the window.
const int* MainWindowPort::runModeWord() const { return &w_.runMode; }
void MainWindowPort::setRunMode(int mode) { w_.runMode = mode; }
bool MainWindowPort::runActive() const { return w_.runActive; }
void MainWindowPort::setRunActive(bool active) { w_.setRunActive(active); }
int MainWindowPort::runCounter() const { return w_.runCounter; }
void MainWindowPort::countRun() { ++w_.runCounter; }
std::string MainWindowPort::quitText() const { return w_.quitText; }
void MainWindowPort::setQuitText(const std::string& text) { w_.quitText = text; }

void MainWindowPort::updateButtons() { w_.updateButtons(); }
void MainWindowPort::fillActionCombo() { w_.fillActionCombo(); }
void MainWindowPort::setScriptAction(int index, const std::string& text) { w_.setScriptAction(index, text); }
// An index outside 0 to kMaxActions - 1 gives an empty string instead of reading past the labels.
std::string MainWindowPort::scriptAction(int index) const {
  return index >= 0 && index < kMaxActions ? w_.scriptActionLabels[index] : std::string();
}
void MainWindowPort::initSliders() { w_.initScriptSliders(); }
// The ui:: is needed: inside this method the plain name would find the member, which takes no
// argument.
void MainWindowPort::saveSettings() { ui::saveSettings(w_); }
void MainWindowPort::loadAssetList(const std::string& listName, int flags) {
  // The hook may be unset, and then the call does nothing.
  if (w_.hooks().loadAssetList) w_.hooks().loadAssetList(listName, flags);
}
// The window can always try; an instance that does not start gives no message.
bool MainWindowPort::startTrainProcess() {
  w_.startTrainProcess();
  return true;
}
std::string MainWindowPort::editorProgram() { return w_.editorProgram(); }

void MainWindowPort::openInEditor(const std::string& file1, const std::string& file2) {
  w_.openInEditor(file1, file2);
}

void attachMainWindow(MainWindow* window) {
  // The engine lets go of the old port first, because the reset below destroys it and would leave
  // the engine with a dangling pointer.
  engine::setWindowPort(nullptr);
  attachedPort.reset(window ? new MainWindowPort(*window) : nullptr);
  theMainWindow = window;
  // Installed last, once theMainWindow is set, so calls through the new port find both in
  // agreement. For a null window the adapter is empty, and the engine gets null again.
  engine::setWindowPort(attachedPort.get());
}

}  // namespace ui
