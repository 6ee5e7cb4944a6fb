// The message printer and the diagnostics writer. Owns the session log's
// handle and name, the repeat text, the diagnostics file, the context buffer,
// the printing-time total and the list of extra secrets. Shows text only
// through the window port. GUI thread only.
#include "engine/messages/message_printer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/core/flags.h"
#include "engine/messages/text_format.h"
#include "engine/run/run_checks.h"
#include "engine/state/global_state.h"
#include "engine/state/version.h"
#include "engine/state/window_port.h"
#include "platform/clock.h"
#include "platform/crash_guard.h"
#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/named_lock.h"

namespace engine {

PrinterQuickState printerQuick = {nullptr, false, false};

namespace {

constexpr size_t kMinSecretLength = 3;
constexpr const char* kSecretMask = "*****";
constexpr int kLinesDroppedAtOnce = 10;

bool& recording = printerQuick.recording;
std::vector<PrintedMessage> records;

char lastRepeatText[kMessageSize];
FILE*& diagFile = printerQuick.diagFile;
std::string diagName;
int diagWrites = 0;
char contextBuffer[kContextSize];
int64_t printingTicks = 0;  // the printing total, in cycle counter ticks
int printingSpans = 0;      // open PrintingSpans: their texts are timed by the span
std::vector<std::string> extraSecrets;

// The session log of the run. A Test or Train log is collected in logBuffer
// and written kLogBufferSize bytes at a time (its FILE unbuffered); a trading
// log goes out with every text.
constexpr size_t kLogBufferSize = 1 << 16;
char logBuffer[kLogBufferSize];
size_t logBuffered = 0;  // bytes in logBuffer
FILE* sessionLog = nullptr;
std::string sessionLogPath;
// The file of the session's log once it was opened, for a fatal signal after
// the log was closed (a plain array: the signal handler reads it).
char lastLogFile[1024];
// Held from the first line of a Test or Train log to the end of the session
// (but while the run waits for the user without end), so that a second run
// of the same script in this folder writes a log of its own instead of
// interleaving its lines with this one's.
std::unique_ptr<platform::NamedLock> logClaim;
std::string logClaimFor;  // the log name the claim was made for
constexpr int kMaxLogNumber = 9;

bool diagnosticsOn() {
  return windowPort().diagnostics() || (g->OptionFlags & kOptDiagnostics);
}

// The main process: no core number on the command line and none in the state.
bool mainProcess() { return windowPort().coreNumber() == 0 && g->CoreNumber < 2; }

// The clock of the printing total: read twice per text, so the cheapest.
int64_t ticks() { return platform::cpuTicks(); }

// Times one text's work into the printing total, unless a PrintingSpan
// around it times it.
class TextTiming {
 public:
  TextTiming() : start_(printingSpans ? 0 : ticks()) {}
  ~TextTiming() {
    if (!printingSpans) printingTicks += ticks() - start_;
  }

 private:
  int64_t start_;
};

// The text into buffer, cut at size - 1; returns its length.
size_t formatInto(char* buffer, size_t size, const char* format, va_list args) {
  if (!format) {
    buffer[0] = '\0';
    return 0;
  }
  const int n = formatTextV(buffer, size, format, args);
  return n < 0 ? std::strlen(buffer) : std::min(static_cast<size_t>(n), size - 1);
}

// Copies text into a buffer of kMessageSize bytes, cut to 1023 characters.
void storeText(char* buffer, const std::string& text) {
  std::snprintf(buffer, kMessageSize, "%s", text.c_str());
}

bool containsSecret(const char* text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets)
    if (s.size() >= kMinSecretLength && std::strstr(text, s.c_str())) return true;
  return false;
}

// The window's secret texts, asked once per printing span: they change only
// by the window's own doing, never while a line is printed.
const std::vector<std::string>* spanSecrets = nullptr;

const std::vector<std::string>& windowSecrets() {
  if (printingSpans && spanSecrets) return *spanSecrets;
  const std::vector<std::string>& secrets = windowPort().secretTexts();
  if (printingSpans) spanSecrets = &secrets;
  return secrets;
}

bool hasSecret(const char* text) {
  return containsSecret(text, extraSecrets) || containsSecret(text, windowSecrets());
}

// ---- message list

// A text with line breaks: the part in front of the first break continues the
// last line, every piece after a break is a new line (an empty piece at the
// very end adds nothing). Then the list is cut back to its limit.
void addLines(WindowPort& layer, const std::string& text) {
  size_t nl = text.find('\n');
  if (nl > 0) layer.extendMessageLine(text.substr(0, nl));
  while (nl != std::string::npos) {
    const size_t start = nl + 1;
    nl = text.find('\n', start);
    const std::string piece = text.substr(start, nl == std::string::npos ? nl : nl - start);
    if (nl == std::string::npos && piece.empty()) break;
    layer.appendMessageLine(piece);
  }
  if (layer.messageLineCount() > kMaxMessageLines)
    for (int i = 0; i < kLinesDroppedAtOnce; ++i) layer.deleteMessageLine(0);
}

// A text without line breaks continues the last line; behind a carriage
// return it replaces the last line.
void continueLine(WindowPort& layer, const std::string& text) {
  const size_t cr = text.rfind('\r');
  if (cr == std::string::npos) {
    layer.extendMessageLine(text);
    return;
  }
  const int count = layer.messageLineCount();
  if (count > 0) layer.deleteMessageLine(count - 1);
  layer.appendMessageLine(text.substr(cr + 1));
}

void showInList(const std::string& text) {
  WindowPort& layer = windowPort();
  if (text.find('\n') != std::string::npos)
    addLines(layer, text);
  else
    continueLine(layer, text);
}

bool listConditionHolds(int mode) {
  if (mode & kPrintWindow) return true;
  if (!(mode & kPrintLiveWindow) || isLookBack()) return false;
  return isTradeRun() || (g->OptionFlags & kOptShowLiveMessages) ||
         testFlag(static_cast<int>(kModeSingleStep));
}

// ---- session log

// The log is open for lines, apart from the diagnostics mode.
bool logOpen() { return g->CoreNumber < 2 && isCycleActive() && !(g->DataFlags & kDataLogFailed); }

bool logWanted() {
  return logOpen() && (testFlag(static_cast<int>(kModeLogs)) || (diagnosticsOn() && mainProcess()));
}

std::string shortName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Claims the Test or Train log of the name for this run: true when no other
// Tavro run in this folder writes it.
bool claimLog(const std::string& name) {
  std::string folder = platform::programFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  auto claim = std::make_unique<platform::NamedLock>(("TAVRO_LOG_" + folder + platform::convertPath(name)).c_str());
  if (!claim->acquire(0)) return false;
  logClaim = std::move(claim);
  return true;
}

// The name of a Test or Train log that no other Tavro run in this folder is
// writing: the log's own name, else the same with "_2" to "_9" before ".log";
// never `passed`. Empty when all of them are taken.
std::string claimLogName(const std::string& name, const std::string& passed = "") {
  const std::string stem = name.substr(0, name.size() - 4);  // without ".log"
  for (int n = 1; n <= kMaxLogNumber; ++n) {
    const std::string candidate = n == 1 ? name : stem + "_" + std::to_string(n) + ".log";
    if (candidate != passed && claimLog(candidate)) return candidate;
  }
  return "";
}

// Opens the run's log: Test and Train start a fresh file at the run's first
// line; a trading log is only ever appended to, and gets a banner line when it
// is first opened in the run. A log opened again in the same run (a message
// after the run closed it, such as a chart that could not be written) is
// appended to: a late line never starts the log again. A Test or Train log
// that another run in this folder is writing is left to it: this run writes
// its own, and says so. So is the log that this run set aside while it
// waited (setSessionLogAside) when another run has taken it since: this run
// goes on in a fresh log of its own.
void openLog() {
  FILE*& f = sessionLog;
  bool append = isTradeRun() || (g->DataFlags & kDataLogOpened);
  const std::string wanted = sessionLogName();
  std::string taken;  // the log that another run writes, when this one writes another
  if (isTradeRun()) {
    sessionLogPath = wanted;
  } else if (!logClaim || logClaimFor != wanted || sessionLogPath.empty()) {
    // (A Train that turns into a Test wants another log.)
    const std::string before = !logClaim && logClaimFor == wanted ? sessionLogPath : std::string();
    logClaim.reset();
    logClaimFor = wanted;
    if (!before.empty() && claimLog(before)) {
      sessionLogPath = before;
    } else {
      sessionLogPath = claimLogName(wanted, before);
      if (sessionLogPath.empty()) {
        sessionLogPath = before.empty() ? wanted : before;  // every other name taken too: as without a claim
      } else if (!before.empty()) {
        taken = before;
        append = false;
      } else if (sessionLogPath != wanted) {
        taken = wanted;
      }
    }
  }
  f = platform::openRegularFile(platform::convertPath(sessionLogPath), append ? "ab" : "wb");
  if (!f) {
    const int error = errno;
    g->DataFlags |= kDataLogFailed;
    printMessage(kPrintWindow, "\nError 062: Can't open %s (%s)", shortName(sessionLogPath).c_str(),
                 platform::openFailureText(platform::convertPath(sessionLogPath), error).c_str());
    return;
  }
  logBuffered = 0;
  std::snprintf(lastLogFile, sizeof lastLogFile, "%s", platform::convertPath(sessionLogPath).c_str());
  if (!isTradeRun()) std::setvbuf(f, nullptr, _IONBF, 0);
  if (isTradeRun() && !(g->DataFlags & kDataLogOpened)) {
    const std::string when = calendarText("%Y-%m-%d %H:%M:%S", platform::utcNowOle());
    std::fprintf(f, "\n\n=== Tavro %s%s session %s UTC ===", kVersionText, kSubVersionText,
                 when.c_str());
  }
  if (!isTradeRun()) g->DataFlags |= kDataLogOpened;
  if (!taken.empty())
    printMessage(kPrintWindowLog, "\nWarning: %s is being written by another Tavro run in this folder - "
                 "this run writes %s", shortName(taken).c_str(), shortName(sessionLogPath).c_str());
}

// A log that can't be written (a full disk) is reported once in the message
// list and written no more in this run.
void logWriteFailed(FILE*& f, int error) {
  std::fclose(f);
  f = nullptr;
  logBuffered = 0;
  g->DataFlags |= kDataLogFailed;
  printMessage(kPrintWindow, "\nError 062: Can't write %s (%s)", shortName(sessionLogPath).c_str(),
               platform::errorText(error ? error : EIO).c_str());
}

// A Test or Train log is written by the main process alone (child processes
// write none) and is started afresh by the run, so it is private to the run and
// takes no cross-process lock per line; a trading log, appended to by every
// session, keeps the lock.
// Writes what logBuffer holds; false, with errno set, when the write fails.
bool flushLogBuffer(FILE* f) {
  const size_t n = logBuffered;
  logBuffered = 0;
  return n == 0 || fwrite_unlocked(logBuffer, 1, n, f) == n;
}

void writeLog(const char* text, size_t length) {
  const bool shared = isTradeRun();
  if (!shared && sessionLog && length <= kLogBufferSize) {  // a Test or Train log, open
    if (length > kLogBufferSize - logBuffered && !flushLogBuffer(sessionLog)) {
      logWriteFailed(sessionLog, errno);
      return;
    }
    std::memcpy(logBuffer + logBuffered, text, length);
    logBuffered += length;
    return;
  }
  if (shared) lockFileAccess();
  if (!sessionLog) openLog();
  FILE*& f = sessionLog;
  if (f) {
    if (!flushLogBuffer(f) || fwrite_unlocked(text, 1, length, f) != length || ferror_unlocked(f)) {
      logWriteFailed(f, errno);
    } else if (isTradeRun()) {
      const bool closed = std::fclose(f) == 0;
      f = nullptr;
      g->DataFlags |= kDataLogOpened;
      if (!closed) {
        g->DataFlags |= kDataLogFailed;
        printMessage(kPrintWindow, "\nError 062: Can't write %s (%s)", shortName(sessionLogPath).c_str(),
                     platform::errorText(errno).c_str());
      }
    }
  }
  if (shared) unlockFileAccess();
}

// ---- hand-back of a training process's texts

// The kept texts: for each, 'B' (list and log) or 'W' (list only), its
// length in decimal, ':' and the text.
std::string handBack;

bool handingBack() {
  return g->CoreNumber >= 2 && g->CoreHandOff == 0 && isTrainRun() && isCycleActive() && g->WFOCycle > 0;
}

void keepForHandBack(int mode, const char* text, size_t length) {
  const bool toLog = (mode & kPrintLog) && testFlag(static_cast<int>(kModeLogs));
  handBack += toLog ? 'B' : 'W';
  handBack += std::to_string(length);
  handBack += ':';
  handBack.append(text, length);
}

// ---- alert

void showAlert(int mode, const std::string& text) {
  if (g->CoreNumber >= 2 || !(g->OptionFlags & kOptAlerts)) return;
  WindowPort& w = windowPort();
  const double kept = w.brokerDisplay().utcNow;
  const double now = kept > 0 ? kept : platform::utcNowOle();
  const std::string alert = text + calendarText("\nat UTC %m-%d %H:%M:%S", now);
  if (!w.isConsole())
    w.showAlertBox(true, alert);
  else if (!(mode & kPrintWindow))
    showInList(alert);  // the console shows what the alert box would
  if (diagnosticsOn() && mainProcess()) g->StatusFlags |= kStatusDiagnosticsOff;
}

// ---- diagnostics

void closeDiagnostics() {
  if (diagFile) std::fclose(diagFile);
  diagFile = nullptr;
}

// Keeps the text from the kDiagKeepLines-th line break counted from the end,
// written anew beside the file and renamed over it; when that fails the file
// stays as it was and the diagnostics end.
void trimDiagnostics() {
  std::fflush(diagFile);
  std::rewind(diagFile);
  std::string content;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, diagFile)) > 0) content.append(chunk, n);
  closeDiagnostics();
  size_t keep = 0;
  int breaks = 0;
  for (size_t i = content.size(); i-- > 0;) {
    if (content[i] == '\n' && ++breaks == kDiagKeepLines) {
      keep = i;
      break;
    }
  }
  platform::FileReplacement trimmed(diagName);
  if (!trimmed.write(content.data() + keep, content.size() - keep) || !trimmed.commit())
    g->StatusFlags |= kStatusDiagnosticsOff;
  diagWrites = 0;
}

void writeDiagnosticsText(const std::string& text) {
  if (!diagnosticsOn() || !mainProcess() || (g->StatusFlags & kStatusDiagnosticsOff)) {
    closeDiagnostics();
    return;
  }
  const TextTiming timing;
  lockFileAccess();
  if (!diagFile) {
    const bool session = windowPort().runActive();
    diagName = platform::convertPath(session ? logBaseName() + "diag.txt" : "diag.txt");
    diagFile = platform::openRegularFile(diagName, "a+");
    diagWrites = 0;
  }
  if (diagFile) {
    std::fputs(text.c_str(), diagFile);
    std::fflush(diagFile);
    if (++diagWrites > kDiagMaxWrites) trimDiagnostics();
  }
  unlockFileAccess();
}

// ---- routing

bool passesCycleTests(int mode) {
  if ((mode & kPrintTrainOnly) && !isTrainRun()) return false;
  if (mode & kPrintLastCycle) {
    if (isTrainRun() && !trainStepSelected()) return false;
    if (!isLastSampleCycle()) return false;
  }
  return true;
}

// Routes a text of at most 1023 characters (printMessage cuts it there, and
// reportSystemError's texts are shorter); length is strlen(formatted). The
// text is copied only to be changed (secrets masked, the context added).
void route(int mode, const char* formatted, size_t length) {
  if (!passesCycleTests(mode)) return;
  const TextTiming timing;
  char changed[kMessageSize];
  const char* text = formatted;
  if (hasSecret(formatted)) {
    storeText(changed, hideSecrets(formatted));
    text = changed;
    length = std::strlen(changed);
  }

  if (diagnosticsOn() && mainProcess()) {
    std::string copy = text;
    for (char& c : copy)
      if (c == '%') c = static_cast<char>(0xA7);
    writeDiagnosticsText(copy);
  }
  if (mode & kPrintDiagOnly) {
    return;
  }

  const uint32_t classes = static_cast<uint32_t>(mode) & static_cast<uint32_t>(kPrintClasses);
  if (classes) {
    if (g->StatusFlags & classes) {
      return;
    }
    g->StatusFlags |= classes;
  }
  if ((mode & (kPrintStop | kPrintStopAlways | kPrintError | kPrintClasses)) && g->ContextText &&
      g->ContextText[0]) {
    storeText(changed, std::string(text) + " (" + g->ContextText + " )");
    text = changed;
    length = std::strlen(changed);
  }
  if (mode & kPrintNoRepeat) {
    if (std::strcmp(text, lastRepeatText) == 0) {
      return;
    }
    std::memcpy(lastRepeatText, text, length + 1);
  }
  if (mode & kPrintMark) g->StatusFlags |= kStatusMessageMark;
  if ((mode & kPrintLog) && logWanted()) writeLog(text, length);
  const bool verboseOnly = (mode & kPrintVerbose) && (g->OptionFlags & kOptVerbosity) < 2;
  if (!verboseOnly && listConditionHolds(mode)) {
    showInList(text);
    if (handingBack()) keepForHandBack(mode, text, length);
  }
  if (mode & kPrintAlert) showAlert(mode, text);
  if ((mode & kPrintStopAlways) || ((mode & kPrintStop) && !isTradeRun()))
    g->StatusFlags |= kStatusStop;
}

std::vector<PrintedMessage>* capture = nullptr;  // the open capture, if any

void record(int mode, const char* text) {
  if (recording) records.push_back({mode, text});
  if (capture) capture->push_back({mode, text});
}

}  // namespace

std::string takeHandBackTexts() {
  std::string kept;
  kept.swap(handBack);
  return kept;
}

void printHandedBackTexts(const std::string& kept, bool errorsOnly) {
  size_t at = 0;
  while (at < kept.size()) {
    const char route = kept[at];
    const size_t colon = kept.find(':', at + 1);
    if ((route != 'B' && route != 'W') || colon == std::string::npos || colon == at + 1) return;
    size_t length = 0;
    for (size_t i = at + 1; i < colon; ++i) {
      if (kept[i] < '0' || kept[i] > '9' || length > kept.size()) return;
      length = length * 10 + static_cast<size_t>(kept[i] - '0');
    }
    if (length > kept.size() - colon - 1) return;
    const std::string text = kept.substr(colon + 1, length);
    if (!errorsOnly || text.rfind("\nError", 0) == 0)
      printText(route == 'B' ? kPrintWindowLog : kPrintWindow, text.c_str(), text.size());
    at = colon + 1 + length;
  }
}

bool printReaches(int printMode) {
  if (recording) return true;
  if (!passesCycleTests(printMode)) return false;
  if (diagnosticsOn() && mainProcess()) return true;
  constexpr int kRoutingOnly = kPrintWindow | kPrintLiveWindow | kPrintLog | kPrintNoRepeat | kPrintTrainOnly |
                               kPrintLastCycle | kPrintVerbose;
  if (printMode & ~kRoutingOnly) return true;  // alerts, stops, marks, classes: never skipped
  // logWanted without its diagnostics term, which is false here (the bar
  // line asks this every bar).
  if ((printMode & kPrintLog) && logOpen() && testFlag(static_cast<int>(kModeLogs))) return true;
  const bool verboseOnly = (printMode & kPrintVerbose) && (g->OptionFlags & kOptVerbosity) < 2;
  return !verboseOnly && listConditionHolds(printMode);
}

void printMessage(int printMode, const char* format, ...) {
  char text[kMessageSize];
  va_list args;
  va_start(args, format);
  const size_t length = formatInto(text, sizeof text, format, args);
  va_end(args);
  record(printMode, text);
  route(printMode, text, length);
}

void printText(int printMode, const char* text) { printText(printMode, text, text ? std::strlen(text) : 0); }

void printText(int printMode, const char* text, size_t length) {
  if (!text) {
    text = "(null)";
    length = 6;
  }
  if (length < kMessageSize) {
    record(printMode, text);
    route(printMode, text, length);
    return;
  }
  char cut[kMessageSize];
  std::memcpy(cut, text, kMessageSize - 1);
  cut[kMessageSize - 1] = '\0';
  record(printMode, cut);
  route(printMode, cut, kMessageSize - 1);
}

namespace {

bool anySecret(const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets)
    if (s.size() >= kMinSecretLength) return true;
  return false;
}

}  // namespace

void printTexts(int printMode, const TextPiece* pieces, int count) {
  if (!reachesLogAlone(printMode)) {
    for (int i = 0; i < count; ++i) printText(printMode, pieces[i].text, pieces[i].length);
    return;
  }
  const TextTiming timing;
  for (int i = 0; i < count; ++i) {
    const char* text = pieces[i].text ? pieces[i].text : "(null)";
    const size_t length = pieces[i].text ? std::min(pieces[i].length, static_cast<size_t>(kMessageSize - 1)) : 6;
    if (length <= kLogBufferSize - logBuffered) {  // writeLog's case without a flush
      std::memcpy(logBuffer + logBuffered, text, length);
      logBuffered += length;
      continue;
    }
    writeLog(text, length);
    if (g->DataFlags & kDataLogFailed) return;  // a failed write ends the log for the rest
  }
}

namespace {

int64_t roomStart = 0;  // when logRoom gave its room, for the printing total

}  // namespace

bool reachesLogAlone(int printMode) {
  constexpr int kLogRouting = kPrintLiveWindow | kPrintLog | kPrintTrainOnly | kPrintLastCycle;
  // The cheap words first: an open Test or Train log that is wanted, nothing
  // recorded, a mode that routes to the log and sets nothing.
  if (!sessionLog || recording || isTradeRun() || !(printMode & kPrintLog) || (printMode & ~kLogRouting))
    return false;
  if (!logOpen() || !testFlag(static_cast<int>(kModeLogs)) || !passesCycleTests(printMode) ||
      listConditionHolds(printMode))
    return false;
  if ((g->OptionFlags & kOptDiagnostics) && mainProcess()) return false;
  if (!extraSecrets.empty()) return false;  // addSecretText keeps secrets only
  // Then what the window answers: its diagnostics switch and its secrets.
  return !(windowPort().diagnostics() && mainProcess()) && !anySecret(windowSecrets());
}

char* logRoom(size_t size) {
  if (!sessionLog || isTradeRun() || (g->DataFlags & kDataLogFailed) || size > kLogBufferSize) return nullptr;
  if (!printingSpans) roomStart = ticks();
  if (size > kLogBufferSize - logBuffered && !flushLogBuffer(sessionLog)) {
    logWriteFailed(sessionLog, errno);
    return nullptr;
  }
  return logBuffer + logBuffered;
}

void logRoomFilled(const char* end) {
  assert(end >= logBuffer + logBuffered && end <= logBuffer + kLogBufferSize);
  logBuffered = static_cast<size_t>(end - logBuffer);
  if (!printingSpans) printingTicks += ticks() - roomStart;
}

void renewDiagnosticsSwitch() { printerQuick.windowDiagnostics = windowPort().diagnostics(); }

void writeDiagnostics(const char* format, ...) {
  if (!diagnosticsOn() || !mainProcess() || (g->StatusFlags & kStatusDiagnosticsOff)) {
    closeDiagnostics();
    return;
  }
  char text[kMessageSize];
  va_list args;
  va_start(args, format);
  formatInto(text, sizeof text, format, args);
  va_end(args);
  writeDiagnosticsText(hideSecrets(text));
}

void debuginfo(uintptr_t value) {
  if (value >= 10000) {
    const char* text = reinterpret_cast<const char*>(value);
    if (std::strlen(text) < sizeof contextBuffer)
      std::strcpy(contextBuffer, text);
    else
      contextBuffer[0] = '\0';
  } else {
    std::snprintf(contextBuffer, sizeof contextBuffer, "%u", static_cast<unsigned>(value));
  }
  g->ContextText = contextBuffer;
  writeDiagnostics("\n[%i:%s] ", g->CurrentBar, contextBuffer);
}

void reportWrongFormat(const char* fileName) {
  printMessage(kPrintWindowLog, "\nError 064: %s wrong format", fileName ? fileName : "");
}

namespace {

// The box of a system error that stops the run on Abort (yes).
int askSystemError(WindowPort& w, const std::string& question, const std::string& shown) {
  if (diagnosticsOn()) writeDiagnostics("\nERR: %s", shown.c_str());
  const int answer = w.ask(question, 1) ? 3 : 5;
  if (answer == 3) g->StatusFlags |= kStatusStop;
  return answer;
}

// What a run is called in the question whether to stop it.
const char* runCalled(int mode) {
  switch (mode) {
    case kRunModeTrain: return "the training";
    case kRunModeTrade: return "trading";
    case kRunModeReplay: return "the replay";
    default: return "the Test";
  }
}

}  // namespace

int reportSystemError(const char* format, ...) {
  char text[kSystemErrorSize];
  va_list args;
  va_start(args, format);
  formatInto(text, sizeof text, format, args);
  va_end(args);
  record(-1, text);
  const std::string shown = hideSecrets(text);
  WindowPort& w = windowPort();
  if (w.quiet()) {
    route(kPrintWindowLog, shown.c_str(), shown.size());
    return 0;
  }
  return askSystemError(w, shown, shown);
}

// The error is a line of the message list and the log like any other; the
// box then asks about it, saying what each answer does. Yes is the user's
// stop: the run mode goes idle as with the window's Stop, so that the run
// ends as a stopped run does ("Test stopped").
int reportSystemErrorGoingOn(const std::string& goingOn, const char* format, ...) {
  char text[kSystemErrorSize];
  va_list args;
  va_start(args, format);
  formatInto(text, sizeof text, format, args);
  va_end(args);
  record(-1, text);
  std::string shown = hideSecrets(text);
  WindowPort& w = windowPort();
  const std::string line = shown[0] == '\n' ? shown : "\n" + shown;
  route(kPrintWindowLog, line.c_str(), line.size());
  if (w.quiet() || w.isConsole()) return 0;
  if (shown[0] == '\n') shown.erase(0, 1);
  const std::string run = runCalled(w.runMode());
  const std::string question = shown + "\n\nStop " + run + "?\nYes: " + run + " stops.\nNo: " + goingOn + ".";
  const int answer = askSystemError(w, question, shown);
  if (answer == 3) w.setRunMode(kRunModeIdle);
  return answer;
}

void addSecretText(const std::string& secret) {
  if (secret.size() >= kMinSecretLength) extraSecrets.push_back(secret);
}

void clearSecretTexts() { extraSecrets.clear(); }

namespace {

void maskSecrets(std::string& out, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) {
    if (s.size() < kMinSecretLength) continue;
    for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 5))
      out.replace(at, s.size(), kSecretMask);
  }
}

}  // namespace

// Masks the added secrets first, then the window's; copies no list.
std::string hideSecrets(const std::string& text) {
  std::string out = text;
  maskSecrets(out, extraSecrets);
  maskSecrets(out, windowPort().secretTexts());
  return out;
}

std::string logBaseName() {
  std::string name = "Log\\";
  if (g->ScriptName && g->ScriptName[0])
    name += g->ScriptName;
  else
    name += windowPort().scriptName();
  if (g->RunState & kRunNoTrainPage) name += "_re";
  if (g->LogNumber != 0) name += "_" + std::to_string(g->LogNumber);
  return platform::convertPath(name);
}

std::string sessionLogName() {
  const char* suffix = isTradeRun() ? ((g->RunState & kRunDemo) ? "_demo" : "_real")
                       : isTrainRun() ? "_train"
                                                   : "_test";
  return logBaseName() + suffix + ".log";
}

void closeSessionLog() {
  FILE*& f = sessionLog;
  if (!f) return;
  const bool failed = !flushLogBuffer(f) || std::fflush(f) != 0 || std::ferror(f);
  const int error = errno;
  if (failed && !(g->DataFlags & kDataLogFailed))
    logWriteFailed(f, error);
  else
    std::fclose(f);
  f = nullptr;
}

bool sessionLogOpen() { return sessionLog != nullptr; }

void writeLogsOnFatalSignal(const char* line) {
  const size_t length = std::strlen(line);
  if (sessionLog) {
    platform::writeOnFatalSignal(sessionLog, logBuffer, logBuffered);
    logBuffered = 0;
    platform::writeOnFatalSignal(sessionLog, line, length);
  } else {
    platform::appendOnFatalSignal(lastLogFile, line, length);
  }
  if (diagFile) platform::writeOnFatalSignal(diagFile, line, length);
  platform::writeOnFatalSignal(nullptr, line, length);
  platform::writeOnFatalSignal(nullptr, "\n", 1);
}

void forgetLastSessionLog() { lastLogFile[0] = '\0'; }

void setSessionLogAside() {
  if (!logClaim || isTradeRun()) return;
  closeSessionLog();
  logClaim.reset();
}

void releaseSessionLogClaim() {
  closeSessionLog();
  logClaim.reset();
  logClaimFor.clear();
  sessionLogPath.clear();
}

PrintingSpan::PrintingSpan() : start_(ticks()) {
  if (!printingSpans++) spanSecrets = nullptr;
}

PrintingSpan::~PrintingSpan() {
  if (--printingSpans) return;
  printingTicks += ticks() - start_;
  spanSecrets = nullptr;
}

double printingTime() { return static_cast<double>(printingTicks) / platform::cpuTicksPerSecond(); }

void recordMessages(bool on) { recording = on; }
const std::vector<PrintedMessage>& recordedMessages() { return records; }
void clearRecordedMessages() { records.clear(); }

void beginMessageCapture() {
  delete capture;
  capture = new std::vector<PrintedMessage>();
}

std::vector<PrintedMessage> endMessageCapture() {
  std::vector<PrintedMessage> texts;
  if (capture) texts.swap(*capture);
  delete capture;
  capture = nullptr;
  return texts;
}

void resetMessagePrinter() {
  lastRepeatText[0] = '\0';
  closeDiagnostics();
  diagWrites = 0;
  releaseSessionLogClaim();
  contextBuffer[0] = '\0';
}

}  // namespace engine
