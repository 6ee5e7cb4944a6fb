// Run control of the main window: what the Test, Train, Trade and Result
// buttons and the Action list do in each run mode, the purge of old files
// before a Test, and the start of further instances of the program (a Test
// beside a live run, retraining beside a live run). The handlers themselves
// are MainWindow members (declared in ui/main_window.h, defined in
// ui/run_control.cpp); this header holds what they ask of the engine besides
// the run itself, so that tests can record it.
//
// A run button pressed while idle runs a session and returns when it ended;
// the session pumps window events, so the same handlers run again nested in
// it and then only set requests: run mode 0 (Stop), or the step and skip bits
// of the engine's status flags during a chart replay. Other programs are
// started from an argument vector, one element per argument, never through a
// shell. GUI thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ui {

class MainWindow;

// The engine's services that the buttons call; the defaults call the engine.
struct RunServices {
  // Writes the asset list "Log/Assets.csv" (after a run that added an asset).
  std::function<void()> writeAssetList;
  // Closes every open trade of the live run.
  std::function<void()> closeAllTrades;
  // The broker login sequence: -1 logs out, 2 logs in again.
  std::function<void(int mode)> brokerLoginSequence;
  // Calls the script's `click` entry with a row and column; false when the
  // script has none. A crash inside it is reported and stops the run.
  std::function<bool(int row, int column)> click;
  // True when the engine holds the results of a run to show.
  std::function<bool()> hasResults;
  // Prints the open trades and writes the performance report file.
  std::function<void()> writeReport;
  // The report file of the last run ("Log/<name>.txt"), and its session log
  // when log files are on (else empty).
  std::function<std::string()> reportFile;
  std::function<std::string()> logFile;
  // Clears the bar-plot and plots-finished marks, exports the plot data and
  // shows the chart (the chart window under a display).
  std::function<void()> showChart;
};

// The services in use (the engine's unless a test replaced them).
RunServices& runServices();
// The engine's services.
RunServices engineRunServices();

// Folders and file patterns that a Test purges, in their order.
inline constexpr const char* kLogPurgePatterns[] = {"*.png", "*.log", "*.t6", "*.t1", "*.htm", "*.txt", "*.csv"};
inline constexpr const char* kDataPurgePatterns[] = {"*.c", "*.par", "*.fac", "*.ml"};
inline constexpr int kMaxPurgeEntries = 1024;

// The user's answer to a folder's purge question: 0 not asked yet, 1 agreed,
// -1 refused. Kept per folder for the life of the process, so a "Yes" for
// one folder never deletes in another.
int& purgeConfirmation(const std::string& folder);
// Forgets every answer (tests only).
void resetPurgeConfirmations();

// Deletes the files of programFolder + folder that match pattern ("*.ext")
// and are older than days (whole days since their last write). Nothing when
// days is 0 or the folder's answer is -1. While the folder was not asked yet,
// a file older than 2 x days asks folder + " - delete old files?" through the
// window: No refuses for good, Yes agrees and purging starts with that file;
// younger files are passed over until then. At most 1024 matching files are
// looked at. Returns the number of files deleted.
int purgeOldFiles(MainWindow& w, const std::string& folder, const std::string& pattern, int days);

// The purges before a Test: "Log" with CleanLogs days, then "Data" with
// CleanData days, pattern by pattern; nothing with "-quiet".
void purgeBeforeTest(MainWindow& w);

// Splits an argument text into words at blanks; a double-quoted part stays
// one word (without its quotes).
std::vector<std::string> splitArguments(const std::string& text);

}  // namespace ui
