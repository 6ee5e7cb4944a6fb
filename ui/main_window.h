// The main window object: the user's choice of script, asset, broker, account
// and login, the run mode, the settings, the account list and the state of the
// window's controls (selectors, status line, progress bar, buttons). It owns no
// screen: whatever is shown goes through the window layer (platform/), so the
// console stand-in and a real window share every line here. The engine, the
// message printer, analysis and the script functions reach it only through
// the window port, which ui/main_window_port.h implements over this object.
// Runs on the GUI thread only.
#pragma once
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/state/window_port.h"
#include "platform/window_layer.h"
#include "ui/account_list.h"
#include "ui/choice_box.h"
#include "ui/color_bar.h"
#include "ui/sliders.h"
#include "ui/startup_hooks.h"

namespace ui {

inline constexpr int kMaxActions = 20;

// Texts and enabled state of the four run buttons (Test, Train, Trade, Result)
// and of the selectors that a run locks.
struct ButtonState {
  std::string text[4] = {"Test", "Train", "Trade", "Result"};
  bool enabled[4] = {true, true, true, false};
  bool loginEnabled = true;         // user, password and account selector
  bool brokerScriptEnabled = true;  // broker and script selectors
  bool assetEnabled = true;
  bool periodEnabled = true;
  unsigned indicatorColour = 0xFFC8C8;  // connection indicator, 0x00BBGGRR
};

// The modeless alert box: shown or hidden, and its text. A view makes its box
// on the first show and only hides it afterwards.
struct AlertBoxState {
  bool shown = false;
  std::string text;
};

// The number of message lines that a copy to the clipboard takes.
inline constexpr int kCopiedMessageLines = 12;

class MainWindow {
 public:
  // The layer must outlive the window. Hooks left empty end the program when
  // the window starts or calls them (ui/startup_hooks.h).
  explicit MainWindow(platform::WindowLayer* layer, StartupHooks hooks = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The program's arguments (args[0] is the program itself); parsed at start.
  void setCommandLine(const std::vector<std::string>& args);

  // The start of the window: first the check that every start-up hook is
  // installed (an empty one ends the program with its name), then working
  // folder, account list, script list, engine tables, settings, command line,
  // banner; then the command-line run when one was asked for. Always true.
  bool initMainWindow();

  // Dispatches pending window events once; with update, first refreshes the
  // buttons. Then hands the posted application messages (0x8000 to 0x8007) to
  // the appMessage hook in their order; others are dropped. When the window
  // was closed, runs the close path and returns false.
  bool pumpMessages(bool update = false);

  // Posts a message to the window: kept until the next pump takes it. The one
  // member that any thread may call.
  void postAppMessage(uint32_t message, uint32_t wParam, int32_t lParam);

  // The close path: stops an active run or cleans up, saves the settings
  // unless the start asked not to. Runs once.
  void destroyWindow();

  // Set when the window is to close (after a command-line run, or when the
  // window layer reports it closed); the exit status of the program.
  bool closeRequested() const { return closeRequested_; }
  int exitStatus() const { return exitStatus_; }

  // Prints through the message printer hook, else into the message list.
  void print(const std::string& text);
  // Writes a text into the message list: each "\n" starts a new line, the rest
  // extends the last line.
  void printToMessageList(const std::string& text);
  // A question that a message box asks; the console takes defaultAnswer.
  int ask(const std::string& question, int defaultAnswer);
  // A run's asset remembered from the last session that this folder's asset
  // list lacks (the run has no asset of the window): the line that names it
  // and the list, without a line break; empty when the asset was found.
  std::string unlistedAssetLine() const;

  platform::WindowLayer& layer() { return *layer_; }
  StartupHooks& hooks() { return hooks_; }

  void setStatusText(const std::string& text);
  void setCaption(const std::string& text);

  void fillProgressBar(unsigned colour);
  void setProgressRange(int minimum, int maximum);
  void drawProgress(int position, unsigned colour);
  void drawProgressDefault(int position) { drawProgress(position, engine::kProgressDefault); }
  void showProgressLine(int position);

  // The alert box: show 1 puts the text in and shows it, 0 hides it. The
  // console has no box and prints the text instead.
  void showAlertBox(bool show, const std::string& text);
  // The user answered the alert box: OK (true) or Cancel, Escape or its close
  // box (false). The engine gets the answer (alertAnswered hook), the box hides.
  void answerAlert(bool ok);

  // The last 12 lines of the message list, each ended by CR LF, to the
  // clipboard; prints "\nCopied to Clipboard!" only when the copy worked.
  // Returns whether it did.
  bool copyMessagesToClipboard();
  // The text that copyMessagesToClipboard copies.
  std::string lastMessagesText() const;

  // Button texts and enabled state from the run mode and login state.
  void updateButtons();
  // The Result button's text alone: "Result", or while a run goes on the
  // label that the script gave it (none: "Result", so that no label of an
  // earlier script stays). Every pump shows it.
  void labelResultButton();
  // The engine marks a run in its loop. A run that becomes active starts
  // with an empty result line and an empty progress bar, so that nothing of
  // the previous run's result shows while it goes on.
  void setRunActive(bool active);
  // Refills the Action list from the Action entries that hold a ":" after
  // their first character (the text before the first ":").
  void fillActionCombo();
  // The script replaces Action list entry index (0..19): its label is kept
  // and takes the entry's place in the Action list (appended when the list
  // ends just before it; nothing for other indexes).
  void setScriptAction(int index, const std::string& text);

  // Account list: reads "History\Accounts.csv" into the map and the account
  // selector; applies the selector's choice.
  void loadAccountList();
  void applyAccountChoice();
  // Opening the account selector: reads the list again and reselects the
  // current account by name.
  void reloadAccountList();
  // The account list may hold passwords in the clear: a file that other
  // users can read is reported once per start (ui/account_list.cpp).
  void warnIfAccountListShared(const std::string& fileName);
  // The selector index that applyAccountChoice compares with (the settings
  // loader sets it when it applies a Demo/Real choice itself).
  void rememberAccountIndex(int index) { lastAccountIndex_ = index; }
  // The row of an account by name; an unknown name gives an empty row.
  AccountRecord accountRecord(const std::string& name) const;

  // Script list of the strategy folder, and the selected script's source path
  // (empty when no script is selected).
  void fillScriptList();
  std::string buildScriptPath() const;
  // Opening the script selector: the list is read again and the script
  // reselected by prefix. Choosing an entry: it becomes the script (the
  // caption shows it, the asset list is reloaded); "[New Script]" starts the
  // editor, "[Change Folder]" lets the user pick a script in another folder.
  void reloadScriptList();
  void selectScript(int index);
  void changeScriptFolder();
  // Editor and help (ui/editor_launch.cpp). openInEditor: the existing files
  // of the two (file2 first, relative names from the program folder), one
  // argument each, to the editor program of the EditorPath setting, or each to
  // the desktop's opener without a setting. editorProgram: the EditorPath (a
  // bare ".exe" name is taken from the program folder), "xdg-open" when empty.
  // onEditButton: the selected script and a chosen asset list in the editor.
  // openHelp: the help page with the desktop's browser. startProgram: starts
  // a program from its argument vector without waiting; "Can't start" on
  // failure.
  void openInEditor(const std::string& file1, const std::string& file2);
  std::string editorProgram();
  void onEditButton();
  void openHelp();
  bool startProgram(const std::vector<std::string>& args);

  // The sliders (ui/sliders.cpp). initSliders: the period slider at 60
  // minutes, the script sliders at 0 in 0..100, labelled "Slider1" to
  // "Slider3"; tells the initSliders hook. setSliderControl: number 0 moves
  // the period slider to the position's minutes (the bar period becomes
  // them); 1..3 set label and tooltip when given, the range when minimum >= 0
  // and maximum > 0, the position and value when position >= 0; then pumps
  // with update. Other numbers: nothing.
  void initSliders();
  // The script sliders alone back to their start (a restart of the script):
  // the period slider keeps what the user or the last script set.
  void initScriptSliders();
  void setSliderControl(int number, int position, int minimum, int maximum, const std::string& label,
                        const std::string& tooltip);
  // The user's input: a slider moved (0 the period slider), a slider redrawn
  // (1..3: its value follows its position), a number field typed in.
  void sliderMoved(int number, int position);
  void sliderDrawn(int number);
  void sliderFieldChanged(int number, const std::string& text);
  // The engine sets a value: the slider and its field follow, nothing pumps.
  void showBarPeriod(double minutes);
  void showSliderValue(int number, double value);

  // The asset selector's choice: the entry becomes the selected asset and the
  // engine is told (assetSelected hook). An index outside the list is ignored.
  void selectAsset(int index);

  // Presses a run button for a command-line request (1 Train, 2 Test, 3 Trade):
  // runs the session and returns its status.
  int runCommandRequest(int request);

  // A run button pressed in the window (1 Train, 2 Test, 3 Trade): the
  // button's handler below. While idle it runs a session in that mode and
  // returns when the run has ended; nested in a run (the run loop pumps
  // events) the handlers only set requests. A second run never starts inside
  // the first.
  void pressRunButton(int mode);
  bool sessionRunning() const { return sessionDepth_ > 0; }

  // ---- run control (ui/run_control.cpp)
  void onTestButton();
  void onTrainButton();
  void onTradeButton();
  void onResultButton();
  // The Action list's entry at index (as the list shows it) was chosen.
  void onActionSelect(int index);
  // Starts the program again with the arguments (the program's own path is
  // put in front) without waiting; the process id, 0 when it did not start.
  int startNewInstance(const std::vector<std::string>& args);
  // Retraining beside a live run: the settings are saved, then a new instance
  // "-train <script> -w -a <asset>" starts. Nothing starts for a script
  // outside the default strategy folder. The process id, or 0.
  int startTrainProcess();

  // ---- the user's choice
  std::string assetName = "EUR/USD";  // selected asset; "Ass"; "-a"
  std::string resultText;
  double barPeriod = 60;              // minutes
  double sliderValues[3] = {100, 100, 100};
  // What the slider rows show: row 0 the period slider (an index into
  // barPeriodTable), rows 1..3 the script sliders, as the template has them.
  SliderRow sliders[kSliderRows] = {{1, 19, 11, "", "Bar period in minutes", ""},
                                    {0, 100, 0, "Risk", "Strategy parameter", ""},
                                    {0, 100, 0, "Loss", "Strategy parameter", ""},
                                    {0, 100, 0, "Profit", "Strategy parameter", ""}};
  std::string user, otherUser;          // login of the current and the other Demo/Real choice
  std::string password, otherPassword;  // never printed or logged
  // The account rows whose login fills the user and password fields; empty
  // when the user typed them (or they were stored). A row's login serves
  // that row only.
  std::string userRow, passwordRow;
  // The user typed into the login fields.
  void typeLogin(const std::string& typedUser, const std::string& typedPassword);
  std::string accountName = "Demo";     // text of the account selector
  std::string brokerName;               // text of the broker selector; "Acct"
  std::string statusText;
  std::string title;                    // "Tavro 2.03", or "T Client 2.03" for a command run
  std::string scriptName;               // "Scr"
  std::string programFolder;            // with a trailing '/'
  std::string commandText;              // "-d" text, or the history file of the command line

  // ---- flags
  bool assetListChanged = false;   // set by the engine; the asset list is written after a run
  bool runActive = false;          // set by the engine while a run is in its loop
  bool scriptChanged = true;       // tested and cleared by the run loop
  bool diagnostics = false;        // "-diag"
  bool quiet = false;              // "-quiet"
  bool resumeDemoTrading = false;  // "-dt"
  bool shiftedWindow = false;      // "-w"
  bool stay = false;               // "-stay"
  bool compileOnly = false;        // "-x": the engine writes the compiled-code file
  bool minimized = false;          // "-h"
  bool accountListLoaded = false;
  bool demo = true;                // the chosen account is a demo account
  bool accountOption = false;      // bit 1 of the chosen account's mode column
  bool noOrders = false;           // the selected account takes no orders (broker code)
  bool usePluginColumn = false;    // the account's plug-in column overrides the broker selector
  bool usePriceSource = false;     // the account's price source overrides the asset's
  bool brokerOption = false;       // log in to the broker outside Trade runs
  bool exeOption = false;          // build an executable of the script
  bool restartRequest = false;
  bool phantomTrading = false;     // live entries become phantom trades

  // ---- the chosen account
  int accountNfa = 0;           // NFA value (column 9): bit 1 clears TradeMode, 1 or >2 NFA mode
  std::string accountId;        // third column, empty for "0"
  std::string accountCurrency;  // account currency (column 7)
  std::string assetListName = "AssetsFix";

  // ---- settings of the settings file
  int CleanLogs = 30;
  int CleanData = 0;
  int Security = 0;
  bool StorePasswords = false;  // the user opted in to keeping passwords between starts
  bool Mute = false;
  bool Comma = false;
  bool AutoCompile = false;
  std::string WebFolder;
  std::string HistoryFolder = "History";
  std::string RTermPath;
  std::string PythonPath;
  std::string EditorPath;  // empty: the desktop's opener
  std::string ViewerPath = "TView.exe";
  std::string QuandlKey;  // keys of price-history web services; never printed
  std::string AVApiKey;
  // Base addresses (scheme and host) of the price-history web services.
  std::string QuandlURL = "https://www.quandl.com";
  std::string GoogleURL = "https://finance.google.com";
  std::string YahooURL = "https://finance.yahoo.com";
  std::string StooqURL = "https://stooq.com";
  std::string AVURL = "https://www.alphavantage.co";
  std::string BittrexURL = "https://bittrex.com";
  std::string CryptoCURL = "https://min-api.cryptocompare.com";
  std::string Action[kMaxActions];
  std::string Assign[kMaxActions];

  std::string strategyFolder = "Strategy";
  std::string scriptActionLabels[kMaxActions];
  std::string quitText;  // the script's last `quit` text; emptied at each run start

  // ---- brokers
  std::map<std::string, std::string> pluginNames;     // plug-in file name -> display name
  std::map<std::string, std::string> pluginFiles;     // display name -> plug-in file name
  // Login, connection, market and price state, written by the broker host.
  engine::BrokerDisplay broker;

  // ---- run control
  int lastButton = 0;         // 1 Train, 2 Test, 3 Trade, 4 Result
  int runMode = engine::kRunModeIdle;
  int commandRunRequest = 0;  // 0 none, 1 Train, 2 Test, 3 Trade
  bool commandRunCancelled = false;  // a run was asked for, but its script was not found
  std::string unknownAccount;        // "-c" named no account of the selector
  std::string missingScript;                // the name that selected no script
  std::string missingAsset;                 // the "-a" name that selected no asset
  std::vector<std::string> unknownOptions;  // words with "-" that are no option
  std::vector<std::string> optionFaults;    // options without their value, or with a value that is no number
  bool runWithoutScript = false;            // "-run", "-train" or "-trade" named no script
  std::string unlistedAsset;                // a run's asset (remembered) that the asset list lacks
  int coreNumber = 0;         // "-core"; 0 in the main process
  int cycleNumber = 0;        // "-cycle"
  int selectedAccountIndex = 0;  // "AcctNo"
  int commandNumbers[5] = {};    // "-i" values in order
  int runCounter = 0;
  int windowRect[4] = {};     // normal position: left, top, right, bottom ("Winpos"); the view keeps it
  bool placeWindow = false;   // a stored position was loaded: the view moves the window there once

  // ---- maps and controls
  std::map<std::string, AccountRecord> accounts;
  ChoiceBox scriptBox{true};
  ChoiceBox assetBox{true};
  ChoiceBox brokerBox{true};
  ChoiceBox accountBox{false};
  ChoiceBox actionBox{false};
  ColorBar progress;   // progress bar and profit/loss indicator (control 1026)
  AlertBoxState alert;
  ButtonState buttons;

  // The program's arguments joined by blanks; the banner shows it from its first blank on.
  std::string commandLine;

 private:
  void printStartLines();
  bool refuseMissingAsset();
  std::string pluginDisplayName(const std::string& file) const;

  // The posted messages not yet pumped, under their lock.
  struct PostedMessage {
    uint32_t message, wParam;
    int32_t lParam;
    uint32_t time;
  };
  void deliverPostedMessages();
  void takeStopSignal();

  platform::WindowLayer* layer_;
  StartupHooks hooks_;
  std::mutex postedLock_;
  std::deque<PostedMessage> posted_;
  std::atomic<size_t> postedCount_{0};  // posted_.size(), read by the pump without the lock
  std::vector<std::string> commandWords_;
  uint32_t progressLineTime_ = 0;  // when the console's progress line was written last
  int lastAccountIndex_ = 0;
  bool accountListWarned_ = false;
  int sessionDepth_ = 0;
  bool destroyed_ = false;
  bool closeRequested_ = false;
  int exitStatus_ = 0;
};

// The one main window, from the start of its initialisation to the end of the
// process; null before. attachMainWindow (ui/main_window_port.h) sets it.
extern MainWindow* theMainWindow;

}  // namespace ui
