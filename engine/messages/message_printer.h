// The message printer: every text that the engine, the script functions and the
// broker host show to the user goes through printMessage, with a PrintMode word
// that says where it goes (message list, session log, alert box, diagnostics)
// and whether it stops the run. Beside it: the diagnostics writer ("diag.txt"),
// `debuginfo` (the context text of error messages), the wrong-format report and
// reportSystemError for fatal system errors.
//
// Passwords, keys and tokens never leave through here: every text is cleared
// of the known secrets (the window's secret texts: passwords, web keys, the
// account list's passwords; and whatever was added with addSecretText) before
// it goes anywhere. Writes to the session log and "diag.txt" hold the "TAVRO_MSG"
// file lock, which nests. GUI thread only; nothing here throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/flags.h"

namespace engine {

// PrintMode bits.
constexpr int kPrintWindow = 0x1;        // show in the message list
constexpr int kPrintLiveWindow = 0x2;    // show only while trading (or in single-step mode)
constexpr int kPrintLog = 0x4;           // append to the session log
constexpr int kPrintNoRepeat = 0x8;      // drop a repeat of the last such text
constexpr int kPrintTrainOnly = 0x10;
constexpr int kPrintLastCycle = 0x20;
constexpr int kPrintMark = 0x40;         // set StatusFlags 0x1000
constexpr int kPrintVerbose = 0x80;      // message list only at verbosity 2 or more
constexpr int kPrintAlert = 0x100;
constexpr int kPrintDiagOnly = 0x200;
constexpr int kPrintStop = 0x400;        // stop the run, except while trading live
constexpr int kPrintStopAlways = 0x800;
constexpr int kPrintError = 0x1000;      // append the script's context text
constexpr int kPrintClass1 = 0x20000;    // error classes: printed once per class
constexpr int kPrintClass2 = 0x40000;
constexpr int kPrintClass3 = 0x80000;
constexpr int kPrintClasses = 0xE0000;

// The modes that many callers share, each named once here.
constexpr int kPrintWindowLog = kPrintWindow | kPrintLog;                             // 0x5
constexpr int kPrintTrainLines = kPrintWindowLog | kPrintTrainOnly;                   // 0x15 training progress
constexpr int kPrintLogLastCycle = kPrintLog | kPrintLastCycle;                       // 0x24
constexpr int kPrintWindowLogLastCycle = kPrintWindowLog | kPrintLastCycle;           // 0x25 a script's printf
constexpr int kPrintLiveLogLastCycle = kPrintLiveWindow | kPrintLog | kPrintLastCycle;  // 0x26
constexpr int kPrintTradeLine = kPrintLiveLogLastCycle | kPrintMark;                  // 0x66 trade lines
constexpr int kPrintErrorStop = kPrintWindowLog | kPrintStop;                         // 0x405
constexpr int kPrintWindowLogClass1 = kPrintWindowLog | kPrintClass1;                 // 0x20005
constexpr int kPrintWindowLogClass2 = kPrintWindowLog | kPrintClass2;                 // 0x40005
constexpr int kPrintWindowLogClass3 = kPrintWindowLog | kPrintClass3;                 // 0x80005

// Sizes of the printer's texts, terminator included.
constexpr int kMessageSize = 1024;
constexpr int kSystemErrorSize = 256;
constexpr int kContextSize = 20;
// The message list keeps at most this many lines, dropping 10 at a time.
constexpr int kMaxMessageLines = 1000;
// "diag.txt" is cut back to its last kDiagKeepLines lines after kDiagMaxWrites writes.
constexpr int kDiagMaxWrites = 0x4FFF;
constexpr int kDiagKeepLines = 10240;

// Formats the text (at most 1023 characters) and routes it by printMode.
void printMessage(int printMode, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// printMessage(printMode, "%s", text) without the formatting: a text that is
// ready (the bar line's parts) is routed and recorded as it is, cut at 1023
// characters. length is strlen(text).
void printText(int printMode, const char* text);
void printText(int printMode, const char* text, size_t length);

// A ready text and its length (strlen of it).
struct TextPiece {
  const char* text;
  size_t length;
};

// printText(printMode, ...) of each piece in turn: the same texts recorded and
// routed in the same order. Where they reach nothing but the session log (no
// list, diagnostics, secret, alert, stop or mark) the routing is decided once
// for all of them: the bar line's texts.
void printTexts(int printMode, const TextPiece* pieces, int count);

// Texts written straight into the session log's buffer: the bar line's way
// to the log. reachesLogAlone: whether a text printed with printMode would reach
// the session log alone and as it is (no list, diagnostics, record, secret to
// mask, alert, stop, mark, class or repeat test; the cycle tests passed, the
// log wanted), the log being an open Test or Train log. logRoom: room for
// `size` bytes at the end of that log's buffer (written out first where the
// room is short), or null where the log has failed since (a full disk): the
// texts then reach nothing. Printing changes no route but by the log's
// failure, which logRoom checks: texts printed after a true reachesLogAlone
// leave its answer good. The caller writes there what printText
// would write to the log for its texts (each without zero bytes, cut at
// kMessageSize - 1) and hands the end to logRoomFilled before it prints
// anything else; without that call nothing is written. The printing total
// takes the time between logRoom and logRoomFilled.
bool reachesLogAlone(int printMode);
char* logRoom(size_t size);
void logRoomFilled(const char* end);

// While a span lives, the printing total takes its whole time instead of
// each text's own (the bar line: three texts and the formatting between
// them, two clock reads instead of six), and the window's secret texts are
// asked once. Spans nest. Not for code that changes the window's secrets.
class PrintingSpan {
 public:
  PrintingSpan();
  ~PrintingSpan();
  PrintingSpan(const PrintingSpan&) = delete;
  PrintingSpan& operator=(const PrintingSpan&) = delete;

 private:
  int64_t start_;
};

// A training process (one that trains walk-forward cycles for the first
// process of a training on several processes) keeps every text that it shows
// in its message list while it trains a cycle, with whether the log would
// take it too. takeHandBackTexts gives what was kept since the last take, in
// the form that printHandedBackTexts reads; the first process prints them
// with printHandedBackTexts as if they were its own (list, and log where the
// training process's log would have had them). A malformed rest is dropped.
// errorsOnly prints only the texts that are errors ("\nError ...").
std::string takeHandBackTexts();
void printHandedBackTexts(const std::string& kept, bool errorsOnly = false);

// Whether a text printed with printMode would reach anything (list, log,
// diagnostics, alert, or a flag it sets). Lets callers skip formatting texts
// of every bar that nobody reads.
bool printReaches(int printMode);

// Appends a formatted text (at most 1023 characters) to the diagnostics file
// when diagnostics are on in the main process; otherwise closes that file.
void writeDiagnostics(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- quick answers for the texts of every bar
// The bar loop asks these before it formats or routes a text: true means the
// text would reach nothing and change nothing, so the call can be left out;
// false only means "call it". They read the state live, but for the window's
// diagnostics switch ("-diag", set by the command line between sessions),
// which is kept here: renewDiagnosticsSwitch reads it again, and setWindowPort
// and the start of every bar loop call it.
struct PrinterQuickState {
  std::FILE* diagFile;     // the open diagnostics file, or null
  bool recording;          // recordMessages(true)
  bool windowDiagnostics;  // the window's switch at the last renewal
};
extern PrinterQuickState printerQuick;
void renewDiagnosticsSwitch();

// The bar loop asks both several times a bar, and under emulation every
// branch costs a block: the conditions are or-ed into one word, one test.

// writeDiagnostics would write nothing and close nothing.
inline bool diagnosticsSurelyIdle() {
  return (static_cast<uint32_t>(printerQuick.windowDiagnostics) | (g->OptionFlags & kOptDiagnostics) |
          static_cast<uint32_t>(printerQuick.diagFile != nullptr)) == 0;
}

// printReaches(printMode) would be false: no diagnostics, and a mode of list,
// log and cycle bits only whose list and log both stay closed (no log flag;
// not trading, no live messages, no single step). The effective flags
// (testFlag) of the two asked: trading, the log is on; outside it, the log
// and the single step are ModeFlags' own. A trade run's single step counts
// for nothing here, as trading opens the list anyway.
inline bool printSurelyIdle(int printMode) {
  constexpr uint32_t kQuickModes =
      kPrintLiveWindow | kPrintLog | kPrintNoRepeat | kPrintTrainOnly | kPrintLastCycle;
  const uint32_t mode = static_cast<uint32_t>(printMode), options = g->OptionFlags, modes = g->ModeFlags;
  const uint32_t trading = static_cast<uint32_t>(isTradeRun());
  const uint32_t logOpen = trading | static_cast<uint32_t>((modes & kModeLogs) != 0);
  const uint32_t listOpen = trading | static_cast<uint32_t>((options & kOptShowLiveMessages) != 0) |
                            static_cast<uint32_t>((modes & kModeSingleStep) != 0);
  const uint32_t reaches = (mode & ~kQuickModes) | static_cast<uint32_t>(printerQuick.recording) |
                           static_cast<uint32_t>(printerQuick.windowDiagnostics) | (options & kOptDiagnostics) |
                           (static_cast<uint32_t>((mode & kPrintLog) != 0) & logOpen) |
                           (static_cast<uint32_t>((mode & kPrintLiveWindow) != 0) & listOpen);
  return reaches == 0;
}

// Script function: sets the context text that error messages carry. A value of
// 10000 or more is the address of a text (refused, leaving the context empty,
// when it has 20 characters or more); a smaller value is written in decimal.
void debuginfo(uintptr_t value);

// "\nError 064: <file> wrong format", print mode 5.
void reportWrongFormat(const char* fileName);

// Fatal-error report: formats at most 255 characters. With "-quiet" it is
// printed (mode 5) and 0 returned; without a main window it goes to standard
// error and 0 is returned; otherwise a box asks Abort (3, stops the run) or
// Ignore (5) and the answer is returned.
int reportSystemError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A system error that the caller goes on from (it has a fallback, such as a
// default) unless the user stops the run there: the text goes on a line of
// its own into the message list and the log (mode 5); then the window asks
// whether to stop the run, saying what each answer does, goingOn being what
// No does ("EUR/USD runs with its default parameters"). Yes (3) stops the
// run as the window's Stop does (StatusFlags bit 8 and the run mode idle, so
// that it ends as a stopped run), No gives 5. The console stand-in, where
// nobody can answer, and "-quiet" ask nothing and return 0: the run goes on.
int reportSystemErrorGoingOn(const std::string& goingOn, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Secrets that are cut out of every text (a plug-in's session token, for
// instance). Texts shorter than 3 characters are not taken: removing them
// would garble every message.
void addSecretText(const std::string& secret);
void clearSecretTexts();
// The text with every known secret replaced by "*****".
std::string hideSecrets(const std::string& text);

// Log names. logBaseName: "Log/" + script name (+ "_re" in a retraining run,
// + "_<n>" with LogNumber). sessionLogName adds "_demo" or "_real" (Trade),
// "_train" (Train) or "_test" (others) and ".log".
std::string logBaseName();
std::string sessionLogName();
// Closes the session log when it is open (the run loop, at the run's start and end).
void closeSessionLog();
// On the way out from a fatal signal (async-signal-safe, touching no stdio
// buffer and no heap): the part of a Test or Train log still held back is
// written to the log file, then line is appended to the log (also when it
// was closed since this session opened it) and to "diag.txt" when it is
// open, and shown on standard output.
void writeLogsOnFatalSignal(const char* line);
// A new session: no log of it was opened yet.
void forgetLastSessionLog();
// True while the session log is open (a trading log is closed after every text).
bool sessionLogOpen();
// Closes the session log and lets other runs in this folder write a Test or
// Train log of its name (the run loop, when a session ends).
void releaseSessionLogClaim();
// While a run waits for the user without end (a replay stopped at a bar), its
// Test or Train log is written out and closed and other runs in this folder
// may write a log of its name. The run's next line takes the log up again
// and appends to it, or, when another run has taken it meanwhile, goes on in
// a fresh log of another name and says so.
void setSessionLogAside();

// Seconds spent in the printer since the program started.
double printingTime();

// Test support: while recording is on, every printMessage and reportSystemError
// call is kept with its mode and formatted text (reportSystemError as mode -1),
// whether or not the printer then shows it.
struct PrintedMessage {
  int printMode;
  std::string text;
};
void recordMessages(bool on);
const std::vector<PrintedMessage>& recordedMessages();
void clearRecordedMessages();

// While a capture is open, every printMessage, printText and reportSystemError
// call is also kept (as recording keeps them), and nothing else changes: what
// a process printed on the way to a result that it hands to other processes,
// so that they print the same. Captures don't nest; the end returns the texts
// and closes the capture.
void beginMessageCapture();
std::vector<PrintedMessage> endMessageCapture();
// Test support: forgets the repeat text and closes the printer's files.
void resetMessagePrinter();

}  // namespace engine
