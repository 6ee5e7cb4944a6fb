// The window port: the one interface through which the engine, the message
// printer, analysis and the script functions reach the main window. The user
// interface implements it over its main-window model (ui/main_window_port.h)
// and installs it with setWindowPort when the window starts; the console
// stand-in and a real window are two views of that one model, so they share
// every line behind this port. Nothing below the user interface includes a
// `ui/` header.
//
// What crosses the port: pumping and questions, the message list, caption,
// status, result and price texts, the progress bar, the user's selections and
// settings, the run mode and the run's bookkeeping on the window, the state of
// the broker connection that the window shows, and the services of the user
// interface that a run calls (buttons, Action list, sliders, settings, the
// asset list, the editor, live retraining).
//
// The port is always installed when it is asked: the program installs the
// main-window model's port (a real window or the console stand-in) before
// the first call that asks it and takes it out once the window layer is gone
// (ui/app_start.cpp); a test installs its double. windowPort() without one
// ends the program with "service WindowPort not installed", as any missing
// service does. Everything here runs on the GUI thread, the thread that
// installed the port (the window's start installs it on the thread that made
// the window); windowPort() and runStopped assert that, in every build that
// keeps asserts (RelWithDebInfo, which the tests run, and Debug). Another
// thread that must reach the window posts a message with postToWindow. A
// method may pump window events only where it says so.
#pragma once
#include <atomic>
#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/state/global_state.h"
#include "engine/state/service_record.h"

namespace engine {

// The run mode that the buttons choose and a run reads: 0 idle, 1 Train,
// 2 Test, 3 Trade, 5 chart replay. Stop sets it back to idle; the run loop
// sets it to idle at its end. The command line asks for runs by the same
// numbers.
enum RunMode : int {
  kRunModeIdle = 0,
  kRunModeTrain = 1,
  kRunModeTest = 2,
  kRunModeTrade = 3,
  kRunModeReplay = 5,
};

// Colours of the progress bar (0x00BBGGRR): the blank bar at a run's start and
// the default fill.
inline constexpr unsigned kProgressBlank = 0xFAFAFA;
inline constexpr unsigned kProgressDefault = 0xFFC8C8;

// The broker connection as the window shows it (status line colours, the
// Stop question, the trade status file name). The broker host writes it, the
// window reads it at its next button refresh; it lives as long as the window.
struct BrokerDisplay {
  bool loggedIn = false;        // a broker login is active
  bool connected = false;       // the broker reports its connection up
  bool marketOpen = false;
  bool weekend = false;
  double serverTime = 0;        // OLE date of the broker's last answer; 0 = none
  double utcNow = 0;            // the engine's current UTC time (OLE date); 0 = not kept
  bool priceFlow = false;       // live prices arrive
  std::string priceText;        // the price line under the asset selector
};

// A broker login as the broker host needs it: the window's choice, or a row of
// the account list. The password is handed to the plug-in only; it is never
// printed or logged.
struct BrokerAccount {
  std::string name;       // account name (the account selector's text)
  std::string accountId;  // the broker's account identifier; empty = none
  std::string user;
  std::string password;
  std::string plugin;     // plug-in file name; empty = the broker selector's
  bool real = false;      // "Real" login, else "Demo"
};

// The port is cut by its clients, so that each client (and each test double)
// deals with a small part: run control (the run loop and the run functions),
// the message list and the window's texts (the message printer, progress and
// status reports), the user's selections (script, asset, sliders, account),
// the settings and the command line, the broker display (the broker host),
// and the services of the user interface that a run calls. WindowPort joins
// the parts; windowPort() hands the joined port to every client.

// ---- run control: the run loop, the run functions, the live loop
class RunControlPort {
 public:
  virtual ~RunControlPort() = default;

  // Dispatches pending window events once (buttons set stop and step requests
  // from there); with update, first refreshes the buttons from the run mode.
  // False once the window has closed.
  virtual bool pumpMessages(bool update) = 0;
  // Posts an application message to the window, as another program or a
  // plug-in's thread would: the next pump hands messages 0x8000 to 0x8007 to
  // the engine's message hook (handleAppMessage). The one method that any
  // thread may call; other threads reach it through postToWindow.
  virtual void postAppMessage(uint32_t message, uint32_t wParam, int32_t lParam) = 0;
  // A yes/no question as a message box asks it: 1 yes/OK, 0 no. The console
  // takes defaultAnswer and prints question and answer.
  virtual int ask(const std::string& question, int defaultAnswer) = 0;
  // True for the console stand-in: nobody can press a button there.
  virtual bool isConsole() const = 0;
  // The modeless alert box: show puts the text into it (made on first use),
  // hide hides it. It never blocks: the user's OK or Cancel arrives through
  // pumping, as GlobalState's alert answer. The console prints the text.
  virtual void showAlertBox(bool show, const std::string& text) = 0;

  virtual int runMode() const = 0;
  virtual void setRunMode(int mode) = 0;
  // The word that runMode() reads, in one place for the port's whole life
  // (never null): runStopped reads it inline several times a bar.
  virtual const int* runModeWord() const = 0;
  // Set while a run is in its loop; Stop is honoured only then.
  virtual bool runActive() const = 0;
  virtual void setRunActive(bool active) = 0;
  // Runs counted since the start; the start of a run counts it.
  virtual int runCounter() const = 0;
  virtual void countRun() = 0;
  // The script's last `quit` text; emptied at each run start.
  virtual std::string quitText() const = 0;
  virtual void setQuitText(const std::string& text) = 0;
  // Set by a script selection or the editor; the run loop clears it when it
  // has taken the change (recompile, restart).
  virtual bool scriptChanged() const = 0;
  virtual void setScriptChanged(bool changed) = 0;
  // "-x": write the compiled-code file; the run clears it once written.
  virtual bool compileOnly() const = 0;
  virtual void setCompileOnly(bool on) = 0;
  // "-h": the window is minimised (training cores minimise themselves).
  virtual void setMinimized(bool on) = 0;
  virtual int commandRunRequest() const = 0;  // run asked for on the command line; 0 none
};

// ---- the message list and the window's texts: the message printer, the
// progress and status reports of a run
class MessagePort {
 public:
  virtual ~MessagePort() = default;

  // The message list (written by the message printer only). Each appended
  // text is a new line; extend adds to the last line.
  virtual void appendMessageLine(const std::string& text) = 0;
  virtual void extendMessageLine(const std::string& text) = 0;
  virtual int messageLineCount() const = 0;
  virtual std::string messageLine(int index) const = 0;
  virtual void deleteMessageLine(int index) = 0;
  // Every text that must never be shown or logged: the login passwords, the
  // web-service keys and the passwords of the account list. The list stays
  // valid until the next call; it follows every change of those texts.
  virtual const std::vector<std::string>& secretTexts() const = 0;

  // The title ("Tavro 2.03"); a run shows title + " - " + script in the caption.
  virtual std::string title() const = 0;
  virtual void setCaption(const std::string& text) = 0;
  virtual std::string statusText() const = 0;
  virtual void setStatusText(const std::string& text) = 0;
  // The result line under the buttons (read on every bar line: no copy).
  virtual const std::string& resultText() const = 0;
  virtual void setResultText(const std::string& text) = 0;
  // The progress bar: one colour over all, a range (which repaints it blank),
  // and the part up to a position in a colour.
  virtual void fillProgressBar(unsigned colour) = 0;
  virtual void setProgressRange(int minimum, int maximum) = 0;
  virtual void drawProgress(int position, unsigned colour) = 0;
};

// ---- the user's selections: script, asset and asset selector, sliders,
// account
class SelectionPort {
 public:
  virtual ~SelectionPort() = default;

  virtual std::string scriptName() const = 0;
  // The selected script's source: strategy folder, '\', name, ".c"; empty
  // when no script is selected.
  virtual std::string scriptPath() const = 0;
  virtual std::string assetName() const = 0;
  // Makes the name the selected asset (without touching the selector).
  virtual void setAssetName(const std::string& name) = 0;
  // The asset list of the selected account ("AssetsFix" unless an account
  // names another; empty counts as "AssetsFix").
  virtual std::string assetListName() const = 0;
  // Why there is no asset of the window (assetName() empty): the line that
  // names a remembered asset which the asset list lacks, without a line
  // break; empty when there is none.
  virtual std::string unlistedAssetLine() const = 0;
  // The asset selector: emptied, filled and selected by the asset list
  // loader and by scripts (compared without case).
  virtual void assetBoxReset() = 0;
  virtual void assetBoxAdd(const std::string& name) = 0;
  virtual bool assetBoxHas(const std::string& name) const = 0;
  virtual bool assetBoxSelect(const std::string& name) = 0;
  virtual std::string assetBoxFirst() const = 0;
  // The period slider (minutes) and the three script sliders (1..3).
  virtual double barPeriod() const = 0;
  virtual void setBarPeriod(double minutes) = 0;
  virtual double sliderValue(int number) const = 0;
  virtual void setSliderValue(int number, double value) = 0;
  // Where barPeriod() and sliderValue(1..3) (three values in a row) are kept
  // for the port's whole life: the run copies them on every bar, through the
  // words that setWindowPort takes from here. Never null.
  virtual const double* barPeriodWord() const = 0;
  virtual const double* sliderValueWords() const = 0;
  // A script sets a slider up: number 0 the period slider (position in
  // minutes), 1..3 a script slider with its range (taken when minimum >= 0
  // and maximum > 0), label and tooltip (taken when not empty); position -1
  // leaves the position. Pumps window events.
  virtual void setSliderControl(int number, int position, int minimum, int maximum,
                                const std::string& label, const std::string& tooltip) = 0;
  // The label that a script slider shows now (1..3).
  virtual std::string sliderLabel(int number) const = 0;

  virtual std::string accountName() const = 0;
  // The broker's account identifier (account list column 3); empty = none.
  virtual std::string accountId() const = 0;
  virtual bool demo() const = 0;
  // The NFA value (account list column 9): 1 or above 2 NFA mode, bit 1
  // clears TradeMode.
  virtual int accountNfa() const = 0;
  // The account's price source (column 11) when its price-source option is
  // on, else empty.
  virtual std::string accountPriceSource() const = 0;
  // Live entries become phantom trades while the switch is on.
  virtual bool phantomTrading() const = 0;
};

// ---- the settings and the command line
class SettingsPort {
 public:
  virtual ~SettingsPort() = default;

  virtual bool diagnostics() const = 0;   // "-diag"
  virtual bool quiet() const = 0;         // "-quiet"
  virtual bool stay() const = 0;          // "-stay"
  virtual bool shiftedWindow() const = 0; // "-w"
  virtual int coreNumber() const = 0;        // "-core"; 0 in the main process
  virtual int cycleNumber() const = 0;       // "-cycle"
  virtual std::string commandText() const = 0;  // "-d" text, or the history file named
  virtual bool muted() const = 0;         // "Mute"
  virtual bool autoCompile() const = 0;   // "AutoCompile"
  virtual bool decimalComma() const = 0;  // "Comma"
  virtual std::string historyFolder() const = 0;  // "HistoryFolder"; empty = "History"
  virtual std::string webFolder() const = 0;      // "WebFolder"
  virtual std::string rTermPath() const = 0;      // "RTermPath"
  virtual std::string pythonPath() const = 0;     // "PythonPath"
  virtual std::string viewerPath() const = 0;     // "ViewerPath"
  // A setting of the settings file by its key ("QuandlKey", "AVApiKey", the
  // web-service addresses "QuandlURL" ...); empty when the window has none.
  virtual std::string setting(const std::string& key) const = 0;
};

// ---- the broker display: the broker host's view of the window
class BrokerDisplayPort {
 public:
  virtual ~BrokerDisplayPort() = default;

  virtual std::string brokerName() const = 0;
  // The "broker" option: log in outside Trade runs too.
  virtual bool brokerOption() const = 0;
  virtual BrokerDisplay& brokerDisplay() = 0;
  // The login chosen in the window: account name and identifier, user,
  // password, Demo or Real, and the account's plug-in column when it is to
  // override the broker selector (else empty).
  virtual BrokerAccount loginChoice() const = 0;
  // A row of the account list by account name; false when there is none.
  virtual bool accountEntry(const std::string& name, BrokerAccount* entry) const = 0;
  // The selected account takes no orders.
  virtual bool accountTakesNoOrders() const = 0;
  // The broker selector and the two plug-in name maps (display name and file
  // name, both ways), filled by the plug-in scan: emptied, one entry per
  // plug-in, then the window's broker name selected (or the first entry,
  // which becomes the broker name).
  virtual void brokerListReset() = 0;
  virtual void brokerListAdd(const std::string& displayName, const std::string& fileName) = 0;
  virtual void brokerListSelectCurrent() = 0;
  // The plug-in file of a display name; empty when the scan found none.
  virtual std::string pluginFile(const std::string& displayName) const = 0;
};

// ---- services of the user interface that a run or a script calls
class WindowServicesPort {
 public:
  virtual ~WindowServicesPort() = default;

  // Button texts and enabled state from the run mode and login state.
  virtual void updateButtons() = 0;
  // Refills the Action list at the end of a run.
  virtual void fillActionCombo() = 0;
  // The script's own Action list entries (0..19, from its control panel
  // functions): setting one keeps the text and shows it in the Action list at
  // that index; reading gives the kept text.
  virtual void setScriptAction(int index, const std::string& text) = 0;
  virtual std::string scriptAction(int index) const = 0;
  // A restart of the script: the script sliders back to their start (the bar
  // period stays as the window shows it), the settings saved.
  virtual void initSliders() = 0;
  virtual void saveSettings() = 0;
  // Loads an asset list into the asset map and the asset selector (flags of
  // the asset list loader); the window may leave this to nobody in tests.
  virtual void loadAssetList(const std::string& listName, int flags) = 0;
  // Live retraining: starts a separate "-train" process of the program for
  // the selected script and asset. False when the window has no way to.
  virtual bool startTrainProcess() = 0;
  // Opens one or two files in the editor program of the settings.
  virtual void openInEditor(const std::string& file1, const std::string& file2) = 0;
  // The editor program of the settings ("EditorPath"), taken from the program
  // folder when it names a program file there; empty when none is set.
  virtual std::string editorProgram() = 0;
  // The file dialog of the window for `file_select`: the chosen path, or
  // empty when cancelled (the console stand-in chooses nothing).
  virtual std::string chooseFile(const std::string& folder, const std::string& filter) = 0;
};

// The whole window as the program installs it: the main-window model's port
// (ui/main_window_port.h), or a recording window in tests.
class WindowPort : public RunControlPort,
                   public MessagePort,
                   public SelectionPort,
                   public SettingsPort,
                   public BrokerDisplayPort,
                   public WindowServicesPort {};

// Installs the port; null takes it out (the window's end, a test's double at
// its end). Not owned; it must outlive its install. The calling thread becomes
// the window's thread.
void setWindowPort(WindowPort* port);
// The installed port, null while none is. Read through windowPort(); the
// variable is visible for the stop check (stop_check.h), which the bar loop
// asks several times a bar, and for the recording window of the tests.
extern WindowPort* installedWindowPort;
// The installed port's runModeWord(), taken by setWindowPort (never null;
// nothing reads it while no port is installed).
extern const int* installedRunModeWord;
// The installed port's barPeriodWord() and sliderValueWords(), taken by
// setWindowPort (null while no port is installed).
extern const double* installedBarPeriodWord;
extern const double* installedSliderValueWords;
// The installs of a port counted, and the count that the window's thread saw
// at its install: the thread installed the port in use when they are equal.
extern std::atomic<unsigned> windowPortInstalls;
inline thread_local unsigned windowPortInstallOfThisThread = 0;
inline bool onWindowThread() {
  return windowPortInstallOfThisThread == windowPortInstalls.load(std::memory_order_relaxed);
}

// The installed port, on the window's thread. Without one the program ends
// with "service WindowPort not installed".
inline WindowPort& windowPort() {
  WindowPort* const port = installedWindowPort;
  if (!port) serviceMissing("WindowPort");
  assert(onWindowThread());
  return *port;
}

// Posts an application message to the installed window from any thread (the
// window hands it to the engine at its next pump). The one call that may
// find no port: another thread (a plug-in's) can post after the window took
// its port out at the program's end, when no pump will come to hand the
// message on; it is dropped then, as a message to a closed window is.
void postToWindow(uint32_t message, uint32_t wParam, int32_t lParam);

}  // namespace engine
