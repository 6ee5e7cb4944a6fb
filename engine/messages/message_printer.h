// The message printer: every text that the engine, the script functions and the
// broker host show to the user goes through printMessage, with a PrintMode word
// that says where it goes (message list, session log, alert box, diagnostics)
// and whether it stops the run. reportSystemError reports fatal system errors.
// GUI thread only; nothing here throws.
#pragma once
#include <string>
#include <vector>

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

// Formats the text (at most 1023 characters) and routes it by printMode.
void printMessage(int printMode, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Fatal-error report: formats at most 255 characters; returns the answer of the
// message box (abort 3, retry 4, ignore 5), or 0 when no box was shown.
int reportSystemError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test support: while recording is on, every printMessage and reportSystemError
// call is kept with its mode and formatted text (reportSystemError as mode -1).
struct PrintedMessage {
  int printMode;
  std::string text;
};
void recordMessages(bool on);
const std::vector<PrintedMessage>& recordedMessages();
void clearRecordedMessages();

}  // namespace engine
