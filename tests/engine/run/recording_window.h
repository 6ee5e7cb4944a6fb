// The recording window: a test double of the window port for tests outside
// the user interface. It answers every question from `answers`, which a test
// sets, and keeps every command in `calls` as a short text, in order ("setCaption
// Tavro - Sys", "drawProgress 5 ff0000"). A command that changes what the
// window answers later (the run mode, the asset name, the quit text, the
// message list ...) changes the answer too, as a window would; nothing else
// acts. What the main window itself does with a call is tested in tests/ui.
// Install it with `install()`; the destructor takes it out again and puts back
// the port it replaced (installs nest: a test's window over its fixture's).
// GUI thread only, like the port: the thread that installs it is the
// window's thread.
#pragma once
#include <strings.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/state/window_port.h"

namespace engine_test {

// What the recording window answers; each field has the name of its question.
struct WindowAnswers {
  // run control
  bool open = true;      // pumpMessages: false once "closed"
  bool console = true;   // isConsole
  // Any negative value means "take the default the caller passes to ask", so a scenario that must
  // answer with a negative number needs onAsk instead.
  int askAnswer = -1;    // ask: -1 answers the default
  // runModeWord hands out the address of this field, so it has to stay a plain int that setRunMode
  // and the tests both write directly.
  int runMode = engine::kRunModeIdle;
  bool runActive = false;
  int runCounter = 0;
  std::string quitText;
  bool scriptChanged = true;
  bool compileOnly = false;
  int commandRunRequest = 0;
  // the message list and texts
  std::vector<std::string> secretTexts;
  std::string title;
  std::string statusText;
  std::string resultText;
  // selections
  std::string scriptName;
  std::string scriptPath;
  std::string assetName = "EUR/USD";
  std::string assetListName = "AssetsFix";
  std::string unlistedAssetLine;      // a remembered asset that the list lacks
  std::vector<std::string> assetBox;  // the asset selector's entries
  std::string assetBoxText;           // its selected entry
  // Read by value through barPeriod and by address through barPeriodWord, so both views show the
  // same number after a change.
  double barPeriod = 60;
  // Indexed from 0 here while the port numbers its sliders 1 to 3: slider 1 is element 0.
  // sliderValueWords hands out the address of the first element.
  double sliderValues[3] = {100, 100, 100};
  std::string sliderLabels[3] = {"Slider1", "Slider2", "Slider3"};
  std::string accountName = "Demo";
  std::string accountId;
  bool demo = true;
  int accountNfa = 0;
  std::string accountPriceSource;
  bool phantomTrading = false;
  // settings and the command line
  bool diagnostics = false;
  bool quiet = false;
  bool stay = false;
  bool shiftedWindow = false;
  int coreNumber = 0;
  int cycleNumber = 0;
  std::string commandText;
  bool muted = false;
  bool autoCompile = false;
  bool decimalComma = false;
  std::string historyFolder = "History";
  std::string webFolder;
  std::string rTermPath;
  std::string pythonPath;
  std::string viewerPath = "TView.exe";
  // Keys match exactly, case included; a key that is not in the map reads as an empty text.
  std::map<std::string, std::string> settings;  // setting(key)
  // broker display
  std::string brokerName;
  bool brokerOption = false;
  // brokerDisplay hands this out as a writable reference, so code under test can change it without
  // leaving an entry in `calls`.
  engine::BrokerDisplay broker;
  engine::BrokerAccount loginChoice;
  std::map<std::string, engine::BrokerAccount> accounts;  // accountEntry(name)
  bool accountTakesNoOrders = false;
  std::map<std::string, std::string> pluginFiles;  // pluginFile(displayName)
  // services
  std::string scriptActions[20];
  // The size 20 is repeated as the index bound in setScriptAction and scriptAction; change all
  // three together.
  std::string editorProgram;
  std::string chosenFile;  // chooseFile
  bool trainProcessStarts = true;
};

// Commands with a matching question write to `calls` and to `answers`, so a later question sees
// the change; commands without one are recorded only. Message lines go to `lines` and ask texts to
// `questions`, and neither appears in `calls`. A test may also assign `answers` directly, which
// records nothing.
class RecordingWindow final : public engine::WindowPort {
 public:
  RecordingWindow() = default;
  ~RecordingWindow() override {
    // The port is put back only while this window is the installed one; if another was installed
    // over it, that one stays. Nested windows must therefore be destroyed in the reverse order of
    // their installation, since each holds a plain pointer to the one before it.
    if (engine::installedWindowPort == this) engine::setWindowPort(replaced_);
  }
  // The port refers to the installed window by its address, so a copy would be a second window
  // that the engine never calls.
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  RecordingWindow& install() {
    // Installing twice in a row must not store this window as its own predecessor: the destructor
    // would then install the object that is just being destroyed. The check keeps the port saved
    // by the first call.
    if (engine::installedWindowPort != this) replaced_ = engine::installedWindowPort;
    engine::setWindowPort(this);
    return *this;
  }

  WindowAnswers answers;
  std::vector<std::string> calls;
  // Filled by appendMessageLine and extendMessageLine, which leave no entry in `calls`; check
  // message output here or through messages().
  std::vector<std::string> lines;  // the message list
  // Runs on each pump, after the pump is counted: a test presses Stop or
  // answers the alert box there. Questions (ask) go to onAsk when it is set.
  std::function<void()> onPump;
  // Receives the question and the default answer; its result is returned as it is, and askAnswer
  // is then not looked at.
  std::function<int(const std::string&, int)> onAsk;
  int pumps = 0;
  // Every question passed to ask, in order, whether onAsk or askAnswer replied to it.
  std::vector<std::string> questions;

  // The recorded calls that begin with the word, in order.
  std::vector<std::string> callsOf(const std::string& word) const {
    std::vector<std::string> found;
    // The word must be the whole call or be followed by a blank, so "setScript" does not find
    // "setScriptAction 0 Edit". rfind with position 0 tests the beginning of the text only.
    for (const std::string& call : calls)
      if (call == word || call.rfind(word + " ", 0) == 0) found.push_back(call);
    return found;
  }
  // The text of the last call that begins with the word (after the word and
  // a blank); empty when there was none.
  std::string lastOf(const std::string& word) const {
    const std::vector<std::string> found = callsOf(word);
    // A call without arguments also gives an empty text, so use callsOf to tell "called without
    // arguments" from "not called".
    if (found.empty() || found.back().size() <= word.size()) return "";
    // The extra 1 skips the blank: for "setCaption Tavro - Sys" the word has 10 characters, and
    // the text from position 11 is "Tavro - Sys".
    return found.back().substr(word.size() + 1);
  }
  // The message list as one text, lines joined by "\n".
  std::string messages() const {
    // Each line is followed by a line break, the last one too: the lines "a" and "b" give
    // "a\nb\n".
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  // ---- run control
  bool pumpMessages(bool) override {
    ++pumps;
    // The hook runs before the answer is read, so a hook that sets answers.open to false closes
    // the window on this same pump. It can also change the run mode, which the caller then sees
    // when the pump returns.
    if (onPump) onPump();
    return answers.open;
  }
  void postAppMessage(uint32_t message, uint32_t wParam, int32_t lParam) override {
    // The message number is written in hex, both parameters in decimal: message 0x111 with 2 and
    // -1 becomes "postAppMessage 111 2 -1". Nothing is dispatched.
    calls.push_back("postAppMessage " + hex(message) + " " + std::to_string(wParam) + " " +
                    std::to_string(lParam));
  }
  int ask(const std::string& question, int defaultAnswer) override {
    // Stored before onAsk runs, so the hook already finds the current question at the end of the
    // list.
    questions.push_back(question);
    if (onAsk) return onAsk(question, defaultAnswer);
    return answers.askAnswer < 0 ? defaultAnswer : answers.askAnswer;
  }
  bool isConsole() const override { return answers.console; }
  void showAlertBox(bool show, const std::string& text) override {
    calls.push_back(std::string("showAlertBox ") + (show ? "1 " : "0 ") + text);
  }
  int runMode() const override { return answers.runMode; }
  void setRunMode(int mode) override {
    calls.push_back("setRunMode " + std::to_string(mode));
    answers.runMode = mode;
  }
  // The address of the live answer, not a snapshot: a holder sees the change made by setRunMode as
  // well as one that a test or a pump hook assigns directly. It is valid as long as this window
  // exists.
  const int* runModeWord() const override { return &answers.runMode; }
  bool runActive() const override { return answers.runActive; }
  void setRunActive(bool active) override {
    calls.push_back(std::string("setRunActive ") + (active ? "1" : "0"));
    answers.runActive = active;
  }
  int runCounter() const override { return answers.runCounter; }
  void countRun() override {
    calls.push_back("countRun");
    ++answers.runCounter;
  }
  std::string quitText() const override { return answers.quitText; }
  void setQuitText(const std::string& text) override {
    calls.push_back("setQuitText " + text);
    answers.quitText = text;
  }
  bool scriptChanged() const override { return answers.scriptChanged; }
  void setScriptChanged(bool changed) override {
    calls.push_back(std::string("setScriptChanged ") + (changed ? "1" : "0"));
    answers.scriptChanged = changed;
  }
  bool compileOnly() const override { return answers.compileOnly; }
  void setCompileOnly(bool on) override {
    calls.push_back(std::string("setCompileOnly ") + (on ? "1" : "0"));
    answers.compileOnly = on;
  }
  void setMinimized(bool on) override { calls.push_back(std::string("setMinimized ") + (on ? "1" : "0")); }
  int commandRunRequest() const override { return answers.commandRunRequest; }

  // ---- the message list and texts
  void appendMessageLine(const std::string& text) override { lines.push_back(text); }
  void extendMessageLine(const std::string& text) override {
    // back() on an empty list is undefined, so extending with no line present starts the first
    // one.
    if (lines.empty()) lines.emplace_back();
    lines.back() += text;
  }
  int messageLineCount() const override { return static_cast<int>(lines.size()); }
  // at() throws std::out_of_range for an index outside the list; a negative one becomes a huge
  // size_t and throws too.
  std::string messageLine(int index) const override { return lines.at(static_cast<size_t>(index)); }
  // The index must name an existing line, as erase does not check it. The lines behind it move up
  // by one, so a caller deleting several has to allow for the shift.
  void deleteMessageLine(int index) override { lines.erase(lines.begin() + index); }
  const std::vector<std::string>& secretTexts() const override { return answers.secretTexts; }
  std::string title() const override { return answers.title; }
  // Recorded only: title() keeps answering answers.title, whatever caption was set.
  void setCaption(const std::string& text) override { calls.push_back("setCaption " + text); }
  std::string statusText() const override { return answers.statusText; }
  void setStatusText(const std::string& text) override {
    calls.push_back("setStatusText " + text);
    answers.statusText = text;
  }
  // A reference to the stored text, so a caller that keeps it sees later setResultText calls;
  // statusText returns a copy.
  const std::string& resultText() const override { return answers.resultText; }
  void setResultText(const std::string& text) override {
    calls.push_back("setResultText " + text);
    answers.resultText = text;
  }
  // Colours appear in hex without a prefix or leading zeros: 0x00ff00 is recorded as "ff00".
  void fillProgressBar(unsigned colour) override { calls.push_back("fillProgressBar " + hex(colour)); }
  void setProgressRange(int minimum, int maximum) override {
    calls.push_back("setProgressRange " + std::to_string(minimum) + " " + std::to_string(maximum));
  }
  void drawProgress(int position, unsigned colour) override {
    calls.push_back("drawProgress " + std::to_string(position) + " " + hex(colour));
  }

  // ---- selections
  std::string scriptName() const override { return answers.scriptName; }
  std::string scriptPath() const override { return answers.scriptPath; }
  std::string assetName() const override { return answers.assetName; }
  void setAssetName(const std::string& name) override {
    calls.push_back("setAssetName " + name);
    answers.assetName = name;
  }
  std::string assetListName() const override { return answers.assetListName; }
  std::string unlistedAssetLine() const override { return answers.unlistedAssetLine; }
  // Empties the entries and the selected text together, so no selection outlives its entry. The
  // asset name is a separate answer and stays.
  void assetBoxReset() override {
    calls.push_back("assetBoxReset");
    answers.assetBox.clear();
    answers.assetBoxText.clear();
  }
  void assetBoxAdd(const std::string& name) override {
    calls.push_back("assetBoxAdd " + name);
    // Duplicates are kept; a lookup finds the first of them.
    answers.assetBox.push_back(name);
  }
  bool assetBoxHas(const std::string& name) const override { return assetBoxIndex(name) >= 0; }
  bool assetBoxSelect(const std::string& name) override {
    calls.push_back("assetBoxSelect " + name);
    const int index = assetBoxIndex(name);
    // An unknown name leaves the previous selection in place, though the attempt is already
    // recorded.
    if (index < 0) return false;
    // Takes the entry's own spelling, not the caller's: with "EUR/USD" in the box, selecting
    // "eur/usd" stores "EUR/USD".
    answers.assetBoxText = answers.assetBox[static_cast<size_t>(index)];
    return true;
  }
  std::string assetBoxFirst() const override { return answers.assetBox.empty() ? "" : answers.assetBox[0]; }
  double barPeriod() const override { return answers.barPeriod; }
  void setBarPeriod(double minutes) override {
    calls.push_back("setBarPeriod " + number(minutes));
    answers.barPeriod = minutes;
  }
  double sliderValue(int n) const override { return n >= 1 && n <= 3 ? answers.sliderValues[n - 1] : 0; }
  void setSliderValue(int n, double value) override {
    // Recorded before the range check, so a call for slider 0 or 4 shows up in `calls` while no
    // value changes.
    calls.push_back("setSliderValue " + std::to_string(n) + " " + number(value));
    if (n >= 1 && n <= 3) answers.sliderValues[n - 1] = value;
  }
  const double* barPeriodWord() const override { return &answers.barPeriod; }
  const double* sliderValueWords() const override { return answers.sliderValues; }
  // Recorded only: neither sliderValue nor sliderLabel answers differently afterwards. A test that
  // needs that sets the answers itself.
  void setSliderControl(int n, int position, int minimum, int maximum, const std::string& label,
                        const std::string& tooltip) override {
    calls.push_back("setSliderControl " + std::to_string(n) + " " + std::to_string(position) + " " +
                    std::to_string(minimum) + " " + std::to_string(maximum) + " " + label + " " + tooltip);
  }
  std::string sliderLabel(int n) const override { return n >= 1 && n <= 3 ? answers.sliderLabels[n - 1] : ""; }
  std::string accountName() const override { return answers.accountName; }
  std::string accountId() const override { return answers.accountId; }
  bool demo() const override { return answers.demo; }
  int accountNfa() const override { return answers.accountNfa; }
  std::string accountPriceSource() const override { return answers.accountPriceSource; }
  bool phantomTrading() const override { return answers.phantomTrading; }

  // ---- settings and the command line
  bool diagnostics() const override { return answers.diagnostics; }
  bool quiet() const override { return answers.quiet; }
  bool stay() const override { return answers.stay; }
  bool shiftedWindow() const override { return answers.shiftedWindow; }
  int coreNumber() const override { return answers.coreNumber; }
  int cycleNumber() const override { return answers.cycleNumber; }
  std::string commandText() const override { return answers.commandText; }
  bool muted() const override { return answers.muted; }
  bool autoCompile() const override { return answers.autoCompile; }
  bool decimalComma() const override { return answers.decimalComma; }
  std::string historyFolder() const override { return answers.historyFolder; }
  std::string webFolder() const override { return answers.webFolder; }
  std::string rTermPath() const override { return answers.rTermPath; }
  std::string pythonPath() const override { return answers.pythonPath; }
  std::string viewerPath() const override { return answers.viewerPath; }
  std::string setting(const std::string& key) const override {
    // find rather than operator[], which would insert the missing key and cannot be used in a
    // const method.
    auto it = answers.settings.find(key);
    return it == answers.settings.end() ? "" : it->second;
  }

  // ---- broker display
  std::string brokerName() const override { return answers.brokerName; }
  bool brokerOption() const override { return answers.brokerOption; }
  engine::BrokerDisplay& brokerDisplay() override { return answers.broker; }
  engine::BrokerAccount loginChoice() const override { return answers.loginChoice; }
  bool accountEntry(const std::string& name, engine::BrokerAccount* entry) const override {
    auto it = answers.accounts.find(name);
    // An unknown name returns false and leaves *entry untouched, so the caller must test the
    // result before using it.
    if (it == answers.accounts.end()) return false;
    *entry = it->second;
    return true;
  }
  bool accountTakesNoOrders() const override { return answers.accountTakesNoOrders; }
  void brokerListReset() override { calls.push_back("brokerListReset"); }
  void brokerListAdd(const std::string& displayName, const std::string& fileName) override {
    calls.push_back("brokerListAdd " + displayName + " " + fileName);
  }
  void brokerListSelectCurrent() override { calls.push_back("brokerListSelectCurrent"); }
  std::string pluginFile(const std::string& displayName) const override {
    auto it = answers.pluginFiles.find(displayName);
    return it == answers.pluginFiles.end() ? "" : it->second;
  }

  // ---- services
  void updateButtons() override { calls.push_back("updateButtons"); }
  void fillActionCombo() override { calls.push_back("fillActionCombo"); }
  void setScriptAction(int index, const std::string& text) override {
    calls.push_back("setScriptAction " + std::to_string(index) + " " + text);
    // An index outside 0 to 19 is recorded but stored nowhere, and scriptAction answers it with an
    // empty text.
    if (index >= 0 && index < 20) answers.scriptActions[index] = text;
  }
  std::string scriptAction(int index) const override {
    return index >= 0 && index < 20 ? answers.scriptActions[index] : "";
  }
  void initSliders() override { calls.push_back("initSliders"); }
  void saveSettings() override { calls.push_back("saveSettings"); }
  void loadAssetList(const std::string& listName, int flags) override {
    // No assets are loaded: the asset box and the list name stay as the test set them.
    calls.push_back("loadAssetList " + listName + " " + std::to_string(flags));
  }
  bool startTrainProcess() override {
    calls.push_back("startTrainProcess");
    return answers.trainProcessStarts;
  }
  void openInEditor(const std::string& file1, const std::string& file2) override {
    calls.push_back("openInEditor " + file1 + " " + file2);
  }
  std::string editorProgram() override { return answers.editorProgram; }
  std::string chooseFile(const std::string& folder, const std::string& filter) override {
    calls.push_back("chooseFile " + folder + " " + filter);
    return answers.chosenFile;
  }

 private:
  // Not owned: the replaced port must outlive this window, because the destructor installs it
  // again.
  engine::WindowPort* replaced_ = nullptr;  // installed before this one

  static std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
  }
  static std::string number(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 60.0 gives "60", 0.25 gives
    // "0.25", 1234567 gives "1.23457e+06". For an exact comparison read the value from `answers`.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  int assetBoxIndex(const std::string& name) const {
    // Compares without regard to case and returns the first match, or -1; assetBoxHas and
    // assetBoxSelect both rely on this, so they agree on what counts as present.
    for (size_t i = 0; i < answers.assetBox.size(); ++i)
      if (strcasecmp(answers.assetBox[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace engine_test
