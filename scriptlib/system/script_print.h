// The script function `print`: one formatted text (at most 1023 characters)
// sent to a channel: the message list and log in three print modes, the
// diagnostics file, the script's report and status page texts, the run's CSV
// file, the window title, the status text and the control panel title. It
// goes through the same message printer, locks and file functions as the
// engine's own texts. GUI thread only; nothing throws.
#pragma once

namespace scriptlib {

// Channel numbers; kPrintAlsoTraining added to one also prints in Train runs.
enum PrintChannel : int {
  kToWindow = 1,       // message list and log
  kToTrades = 2,       // message list while trading, log; like a trade line
  kToDiagnostics = 3,  // "diag.txt", in diagnostics mode only
  kToReport = 4,       // the report text, at the end of the bars only
  kToPage = 5,         // the status page text, while trading, stepping or on the last bar
  kToLog = 6,          // the log only
  kToCsv = 10,         // appended to the run's CSV file (the first print of a run starts it anew)
  kToCsvHeader = 11,   // the whole CSV file, once per run
  kToAlert = 13,       // message list and log, and the alert box
  kToTitle = 16,       // the main window's title
  kToInfo = 17,        // the status text (null format: cleared)
  kToPanel = 18,       // the control panel's title
  kPrintAlsoTraining = 32,
};

// Result: 1 for the message channels and those that printed nothing because
// a training core runs; the bytes written for the CSV channels; 0 for an
// unknown channel or one whose condition does not hold.
int print(int channel, const char* format, ...);

}  // namespace scriptlib
