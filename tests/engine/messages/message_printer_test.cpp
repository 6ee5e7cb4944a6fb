// The message printer: where each print mode sends a text, repeat and
// error-class suppression, the message list's line rules, the context text,
// the session log's names and open modes, "diag.txt", the system error report,
// and that secrets never reach the list, the log or the diagnostics file.
// Each test runs in a fresh program folder with a recording window.
#include "engine/messages/message_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/file_lock.h"
#include "engine/state/global_state.h"
#include "platform/named_lock.h"
#include "tests/engine/run/recording_window.h"
#include "tests/file_size_limit.h"
#include "tests/ui/ui_test_support.h"

using namespace engine;

namespace {

class PrinterTest : public ui_test::TempFolderTest {
 protected:
  // A lock folder of its own, so that other tests and running programs don't
  // share the "TAVRO_MSG" lock with these.
  static void SetUpTestSuite() {
    const std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/locks-messages";
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories("Log");
    window.install();
    window.answers.scriptName = "Sys";
    resetMessagePrinter();
    clearSecretTexts();
    newRun(kRunTest);
  }
  void TearDown() override {
    closeSessionLog();
    resetMessagePrinter();
    clearSecretTexts();
    TempFolderTest::TearDown();
  }

  // A fresh global state of a run in the given mode, logging on.
  void newRun(uint32_t mode) {
    closeSessionLog();
    initGlobalState(0);
    g->ScriptName = "Sys";
    g->RunState = kRunActive | mode;
    g->ModeFlags = kModeLogs;
  }

  std::string logText() {
    closeSessionLog();
    return readFile(sessionLogName());
  }
  const std::string& lastLine() const { return window.lines.back(); }

  // What texts printed in a run leave behind: the log, "diag.txt", the list,
  // the records and the status flags.
  struct Outcome {
    std::string log, diag;
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> records;
    uint32_t status, data;
    bool alone = false;  // what reachesLogAlone answered, where the case asked it
  };
  // A fresh Test run with an empty Log folder and no diagnostics file;
  // opening: a first text printed to the log before the list and the records
  // are emptied.
  void startPrintingRun(const char* opening = nullptr) {
    newRun(kRunTest);
    std::filesystem::remove_all("Log");
    std::filesystem::create_directories("Log");
    std::filesystem::remove("Log/Sysdiag.txt");
    std::filesystem::remove("diag.txt");
    if (opening) printText(kPrintLog, opening);
    window.lines.clear();
    clearRecordedMessages();
  }
  // The outcome of the run, after which the printer, the records, the
  // secrets and the window's answers are back as the fixture set them.
  Outcome takeOutcome() {
    Outcome o;
    o.status = g->StatusFlags;
    o.data = g->DataFlags;
    o.lines = window.lines;
    for (const PrintedMessage& m : recordedMessages()) o.records.emplace_back(m.printMode, m.text);
    o.log = logText();
    resetMessagePrinter();
    o.diag = readFile("diag.txt");
    recordMessages(false);
    clearSecretTexts();
    window.answers.secretTexts.clear();
    window.answers.diagnostics = false;
    return o;
  }
  static void expectSameOutcome(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.diag, b.diag);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.data, b.data);
  }

  // A bar line's pieces: breaks, the bar, a status text with a secret's
  // word, a null text, a text over the cut at 1023 and the price.
  const std::string longText = std::string(1100, 'L');
  static TextPiece piece(const char* text) { return TextPiece{text, text ? std::strlen(text) : 0}; }
  const TextPiece linePieces[6] = {piece("\n"),     piece("\n[7: Fri 24-01-05 13:45] "),
                                   piece("1500 s3cret +2.5 4/2  "), piece(nullptr),
                                   piece(longText.c_str()), piece("(1.2346)")};

  engine_test::RecordingWindow window;
};

// ---- print modes

struct ModeCase {
  const char* name;
  int mode;
  uint32_t runState;     // besides kRunActive
  uint32_t options;      // OptionFlags (verbosity 1 when 0)
  uint32_t modeFlags;    // besides kModeLogs, unless logsOff
  bool logsOff;
  int coreNumber;
  int sampleCycles, sampleCycle;
  bool inList, inLog, stops;
};

const ModeCase kModeCases[] = {
    {"window only", 0x1, kRunTest, 0, 0, false, 1, 1, 0, true, false, false},
    {"log only", 0x4, kRunTest, 0, 0, false, 1, 1, 0, false, true, false},
    {"window and log", 0x5, kRunTest, 0, 0, false, 1, 1, 0, true, true, false},
    {"log not wanted", 0x5, kRunTest, 0, 0, true, 1, 1, 0, true, false, false},
    {"log in a training core", 0x5, kRunTest, 0, 0, false, 2, 1, 0, true, false, false},
    {"live text in a test", 0x2, kRunTest, 0, 0, false, 1, 1, 0, false, false, false},
    {"live text while trading", 0x2, kRunTrade, 0, 0, false, 1, 1, 0, true, false, false},
    {"live text in the lookback", 0x2, kRunTrade | kRunLookBack, 0, 0, false, 1, 1, 0, false, false,
     false},
    {"live text by option 0x200", 0x2, kRunTest, 0x201, 0, false, 1, 1, 0, true, false, false},
    {"live text in single-step mode", 0x2, kRunTest, 0, kModeSingleStep, false, 1, 1, 0, true,
     false, false},
    {"train only, in a test", 0x15, kRunTest, 0, 0, false, 1, 1, 0, false, false, false},
    {"train only, in training", 0x15, kRunTrain, 0, 0, false, 1, 1, 0, true, true, false},
    {"last cycle, cycle 2 of 3", 0x25, kRunTest, 0, 0, false, 1, 3, 2, false, false, false},
    {"last cycle, cycle 3 of 3", 0x25, kRunTest, 0, 0, false, 1, 3, 3, true, true, false},
    {"last cycle, set-up call", 0x25, kRunTest | kRunSetup, 0, 0, false, 1, 3, 1, true, true,
     false},
    {"verbose at verbosity 1", 0x85, kRunTest, 1, 0, false, 1, 1, 0, false, true, false},
    {"verbose at verbosity 2", 0x85, kRunTest, 2, 0, false, 1, 1, 0, true, true, false},
    {"diagnostics only, diagnostics off", 0x205, kRunTest, 0, 0, false, 1, 1, 0, false, false,
     false},
    {"stop in a test", 0x401, kRunTest, 0, 0, false, 1, 1, 0, true, false, true},
    {"stop while trading", 0x401, kRunTrade, 0, 0, false, 1, 1, 0, true, false, false},
    {"stop always while trading", 0x801, kRunTrade, 0, 0, false, 1, 1, 0, true, false, true},
};

TEST_F(PrinterTest, PrintModesRouteTheText) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.name);
    newRun(c.runState);
    g->OptionFlags = c.options ? c.options : 1;
    g->ModeFlags = (c.logsOff ? 0 : kModeLogs) | c.modeFlags;
    g->CoreNumber = c.coreNumber;
    g->SampleCycles = c.sampleCycles;
    g->SampleCycle = c.sampleCycle;
    std::filesystem::remove(sessionLogName());
    window.lines.clear();

    printMessage(c.mode, "\nM");

    EXPECT_EQ(!window.lines.empty() && lastLine() == "M", c.inList);
    EXPECT_EQ(logText().find("\nM") != std::string::npos, c.inLog);
    EXPECT_EQ((g->StatusFlags & kStatusStop) != 0, c.stops);
  }
}

TEST_F(PrinterTest, MarkModeSetsTheMessageBit) {
  printMessage(kPrintWindow, "\nplain");
  EXPECT_FALSE(g->StatusFlags & kStatusMessageMark);
  printMessage(kPrintWindow | kPrintMark, "\nmarked");
  EXPECT_TRUE(g->StatusFlags & kStatusMessageMark);
}

// ---- suppression

TEST_F(PrinterTest, RepeatOfTheLastNoRepeatTextIsDropped) {
  printMessage(9, "\nA");
  printMessage(9, "\nA");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A"}));

  printMessage(9, "\nB");
  printMessage(9, "\nA");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A", "B", "A"}));

  // A text without the bit in between does not count as the last one.
  printMessage(1, "\nX");
  printMessage(9, "\nA");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A", "B", "A", "X"}));
}

TEST_F(PrinterTest, ErrorClassPrintsOnceUntilItsBitIsCleared) {
  printMessage(0x20005, "\nfirst");
  printMessage(0x20005, "\nsecond");
  printMessage(0x40005, "\nother class");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"first", "other class"}));
  EXPECT_TRUE(g->StatusFlags & kStatusErrorClass1);

  g->StatusFlags &= ~kStatusErrorClass1;
  printMessage(0x20005, "\nsecond");
  EXPECT_EQ(lastLine(), "second");
}

// ---- the message list

TEST_F(PrinterTest, LineBreaksStartLinesAndOtherTextContinuesTheLast) {
  printMessage(kPrintWindow, "\nA\nB");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A", "B"}));
  printMessage(kPrintWindow, "C");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A", "BC"}));
  printMessage(kPrintWindow, "x\rD");
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A", "D"}));
  printMessage(kPrintWindow, "\nE\n");  // a break at the very end adds no line
  EXPECT_EQ(window.lines, (std::vector<std::string>{"A", "D", "E"}));
}

TEST_F(PrinterTest, ListDropsTenLinesWhenItPassesAThousand) {
  for (int i = 0; i < 1001; ++i) window.lines.push_back("old " + std::to_string(i));
  printMessage(kPrintWindow, "\nnew");
  ASSERT_EQ(window.lines.size(), 992u);
  EXPECT_EQ(window.lines.front(), "old 10");
  EXPECT_EQ(window.lines.back(), "new");
}

// ---- context text

TEST_F(PrinterTest, ErrorMessagesCarryTheDebugInfoContext) {
  debuginfo(42);
  printMessage(kPrintWindow | kPrintError, "\nError 999: failed");
  EXPECT_EQ(lastLine(), "Error 999: failed (42 )");
  printMessage(kPrintWindow | kPrintLog, "\nnotice");
  EXPECT_EQ(lastLine(), "notice");

  debuginfo(reinterpret_cast<uintptr_t>("Trend"));
  printMessage(kPrintWindow | kPrintClass2, "\nError 998: failed");
  EXPECT_EQ(lastLine(), "Error 998: failed (Trend )");

  debuginfo(reinterpret_cast<uintptr_t>("twenty characters!!!"));  // too long for the buffer
  printMessage(kPrintWindow | kPrintStop, "\nError 997: failed");
  EXPECT_EQ(lastLine(), "Error 997: failed");
}

// ---- the session log

struct LogNameCase {
  uint32_t runState;
  int logNumber;
  const char* name;
};

TEST_F(PrinterTest, SessionLogNames) {
  const LogNameCase cases[] = {
      {kRunTest, 0, "Log/Sys_test.log"},
      {kRunTrain, 0, "Log/Sys_train.log"},
      {kRunTrade | kRunDemo, 0, "Log/Sys_demo.log"},
      {kRunTrade, 0, "Log/Sys_real.log"},
      {kRunTest, 3, "Log/Sys_3_test.log"},
      {kRunTrain | kRunNoTrainPage, 0, "Log/Sys_re_train.log"},
  };
  for (const LogNameCase& c : cases) {
    g->RunState = c.runState;
    g->LogNumber = c.logNumber;
    EXPECT_EQ(sessionLogName(), c.name);
  }
}

// A training process keeps what its list shows while it trains, the log
// routing with it; the first process prints that as its own: to the list,
// and to its log what a log would have had. A text for the log alone (which
// the training process writes nowhere) is not kept, nor is one before or
// after its cycle; a malformed rest is dropped.
TEST_F(PrinterTest, ATrainingProcessHandsBackWhatItShowed) {
  newRun(kRunTrain);
  g->CoreNumber = 2;
  printMessage(kPrintWindow, "\nSys compiling...");  // before its cycle
  g->WFOCycle = 2;
  printMessage(kPrintTrainLines, "\nWalk[2] Bar %i..%i", 3170, 15247);
  printMessage(kPrintLog, "\nV 2.034");
  printMessage(kPrintWindow, "\nlist 100%% only");
  printMessage(kPrintTrainLines, "\nSelected p1[5] = 60.2  => 0.80");
  g->RunState &= ~kRunActive;
  printMessage(kPrintWindow, "\nafter the cycle");
  const std::string kept = takeHandBackTexts();
  EXPECT_EQ(takeHandBackTexts(), "");
  EXPECT_FALSE(std::filesystem::exists(sessionLogName())) << "a training process writes no log";

  newRun(kRunTrain);
  g->CoreNumber = 1;
  window.lines.clear();
  printMessage(kPrintTrainLines, "\nWalk[1] Bar 150..12227");
  printHandedBackTexts(kept + "B9:\ncut");
  EXPECT_EQ(takeHandBackTexts(), "") << "the first process keeps nothing";
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Walk[1] Bar 150..12227", "Walk[2] Bar 3170..15247",
                                                    "list 100% only", "Selected p1[5] = 60.2  => 0.80"}));
  EXPECT_EQ(logText(), "\nWalk[1] Bar 150..12227\nWalk[2] Bar 3170..15247\nSelected p1[5] = 60.2  => 0.80");
}

TEST_F(PrinterTest, TestLogStartsAFreshFile) {
  writeFile("Log/Sys_test.log", "an older run");
  printMessage(kPrintLog, "\nfirst");
  printMessage(kPrintLog, "\nsecond");
  EXPECT_EQ(logText(), "\nfirst\nsecond");
}

// A Test log is written through a large buffer: every text reaches the file,
// in order, across many buffer fills, texts printed alone or together, and
// the printing total grows with the texts printed.
TEST_F(PrinterTest, ALongTestLogKeepsEveryTextInOrder) {
  const double before = printingTime();
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string piece(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    printMessage(kPrintLog, "\n%i %s", i, piece.c_str());
    expected += "\n" + std::to_string(i) + " " + piece;
    if (i % 3 == 0) {
      const std::string more(static_cast<size_t>(i % 1500), 'm');
      const TextPiece pieces[] = {{"\n[", 2}, {piece.c_str(), piece.size()}, {more.c_str(), more.size()}};
      printTexts(kPrintLog, pieces, 3);
      expected += "\n[" + piece + more.substr(0, 1023);
    }
  }
  EXPECT_TRUE(sessionLogOpen()) << "a Test log stays open for the run";
  EXPECT_EQ(logText(), expected);
  EXPECT_GT(printingTime(), before);
}

// Inside a printing span the texts add nothing to the printing total of
// their own; the span adds its whole time when the outermost one ends. The
// window's secrets are masked in a span's texts as in any other.
TEST_F(PrinterTest, APrintingSpanTimesItsTextsOnce) {
  const double before = printingTime();
  {
    const PrintingSpan line;
    for (int i = 0; i < 100; ++i) printMessage(kPrintLog, "\nin a span %i", i);
    {
      const PrintingSpan inner;
      printText(kPrintLog, "\ninner");
    }
    EXPECT_EQ(printingTime(), before) << "nothing added while the span is open";
  }
  EXPECT_GT(printingTime(), before);
  const double after = printingTime();
  printText(kPrintLog, "\nalone");
  EXPECT_GT(printingTime(), after) << "a text outside a span times itself";
  // The window's secrets, asked once in a span, are masked in each of its
  // texts, and a secret changed after the span in the next one.
  window.answers.secretTexts = {"span-secret"};
  {
    const PrintingSpan line;
    printMessage(kPrintWindow, "\nA span-secret");
    EXPECT_EQ(lastLine(), "A *****");
    printText(kPrintWindow, "\nB span-secret");
    EXPECT_EQ(lastLine(), "B *****");
  }
  window.answers.secretTexts = {"next-secret"};
  {
    const PrintingSpan line;
    printText(kPrintWindow, "\nC next-secret span-secret");
    EXPECT_EQ(lastLine(), "C ***** span-secret");
  }
  window.answers.secretTexts.clear();
}

TEST_F(PrinterTest, TradeLogIsAppendedWithABannerAndWrittenAtOnce) {
  newRun(kRunTrade | kRunDemo);
  writeFile("Log/Sys_demo.log", "yesterday");
  printMessage(kPrintLog, "\nfirst");
  EXPECT_FALSE(engine::sessionLogOpen()) << "closed after every live message";
  printMessage(kPrintLog, "\nsecond");
  std::string text = readFile("Log/Sys_demo.log");
  EXPECT_EQ(text.rfind("yesterday\n\n=== Tavro 2.03.4 session ", 0), 0u) << text;
  EXPECT_NE(text.find(" UTC ===\nfirst\nsecond"), std::string::npos) << text;

  newRun(kRunTrade | kRunDemo);  // the next session appends again
  printMessage(kPrintLog, "\nthird");
  text = readFile("Log/Sys_demo.log");
  EXPECT_EQ(text.rfind("yesterday", 0), 0u);
  size_t first = text.find("=== Tavro");
  EXPECT_NE(text.find("=== Tavro", first + 1), std::string::npos) << "a second banner";
  EXPECT_NE(text.find("\nthird"), std::string::npos);
}

TEST_F(PrinterTest, LogThatCannotBeOpenedIsReportedOnce) {
  std::filesystem::remove_all("Log");
  printMessage(kPrintWindow | kPrintLog, "\nA");
  printMessage(kPrintWindow | kPrintLog, "\nB");
  EXPECT_EQ(window.lines, (std::vector<std::string>{
                              "Error 062: Can't open Sys_test.log (No such file or directory)", "A", "B"}));
  EXPECT_TRUE(g->DataFlags & kDataLogFailed);
}

// A message printed inside a locked section takes the lock again and gives
// back only its own level.
TEST_F(PrinterTest, LoggingInsideALockedSectionKeepsTheLock) {
  lockFileAccess();
  printMessage(kPrintLog, "\ninside");
  EXPECT_EQ(fileAccessDepth(), 1);
  EXPECT_EQ(fileAccessLock().depth(), 1);
  unlockFileAccess();
  EXPECT_EQ(fileAccessLock().depth(), 0);
}

// ---- diagnostics

TEST_F(PrinterTest, DiagnosticsFileNameAndPercentSign) {
  window.answers.diagnostics = true;
  printMessage(kPrintWindow, "\n50%% done");
  resetMessagePrinter();  // closes the file
  EXPECT_EQ(readFile("diag.txt"), "\n50\xA7 done");

  window.answers.runActive = true;  // during a session the file is the script's
  printMessage(kPrintWindow, "\nin run");
  resetMessagePrinter();
  EXPECT_EQ(readFile("Log/Sysdiag.txt"), "\nin run");
}

TEST_F(PrinterTest, DiagnosticsFileKeepsItsLastLinesAfterManyWrites) {
  window.answers.diagnostics = true;
  for (int i = 1; i <= kDiagMaxWrites + 1; ++i) writeDiagnostics("\nline %i", i);
  writeDiagnostics("\nline %i", kDiagMaxWrites + 2);
  resetMessagePrinter();
  const std::string text = readFile("diag.txt");
  const std::string firstKept = "\nline " + std::to_string(kDiagMaxWrites + 2 - kDiagKeepLines);
  EXPECT_EQ(text.rfind(firstKept + "\n", 0), 0u) << text.substr(0, 40);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kDiagKeepLines + 1);
}

// A cut that can't be written (here at a file size limit, as on a full disk)
// leaves the whole file as it was, nothing beside it, and ends the
// diagnostics.
TEST_F(PrinterTest, DiagnosticsFileThatCantBeCutStaysWhole) {
  window.answers.diagnostics = true;
  for (int i = 1; i <= kDiagMaxWrites; ++i) writeDiagnostics("\nline %i", i);
  const std::string before = readFile("diag.txt");
  {
    tavro_test::FileSizeLimit limit(50000);
    writeDiagnostics("\nline %i", kDiagMaxWrites + 1);
  }
  EXPECT_NE(g->StatusFlags & kStatusDiagnosticsOff, 0u);
  writeDiagnostics("\nafter");
  resetMessagePrinter();
  EXPECT_EQ(readFile("diag.txt"), before);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().rfind(".diag.txt", 0), std::string::npos) << entry.path();
}

TEST_F(PrinterTest, AlertInDiagnosticsModeEndsTheDiagnostics) {
  window.answers.diagnostics = true;
  g->OptionFlags |= kOptAlerts;
  printMessage(kPrintWindow | kPrintAlert, "\nAlarm");
  EXPECT_TRUE(g->StatusFlags & kStatusDiagnosticsOff);
  printMessage(kPrintWindow, "\nafter");
  resetMessagePrinter();
  const std::string text = readFile("diag.txt");
  EXPECT_NE(text.find("Alarm"), std::string::npos);
  EXPECT_EQ(text.find("after"), std::string::npos);
  EXPECT_TRUE(window.questions.empty()) << "the console shows the alert in its list";
}

// The alert box is modeless: the run goes on while it shows.
TEST_F(PrinterTest, AlertInAWindowShowsTheAlertBoxWithTheTime) {
  window.answers.console = false;
  g->OptionFlags |= kOptAlerts;
  printMessage(kPrintWindow | kPrintAlert, "\nAlarm");
  EXPECT_TRUE(window.questions.empty());
  ASSERT_EQ(window.callsOf("showAlertBox").size(), 1u);
  EXPECT_EQ(window.lastOf("showAlertBox").rfind("1 \nAlarm\nat UTC ", 0), 0u) << window.lastOf("showAlertBox");
}

// ---- quick answers

// The bar loop leaves a text out when a quick answer says it would reach
// nothing: in every state of the table the answer may only say so where the
// full routines do nothing (printReaches false; no line in the diagnostics
// file), and it must say so in the plain run without log. The window's
// switch is kept by the printer: attaching a window renews it, and so does
// the start of every bar loop (renewDiagnosticsSwitch).
TEST_F(PrinterTest, QuickAnswersSayIdleOnlyWhereNothingIsWritten) {
  struct Case {
    const char* what;
    uint32_t runState, modeFlags, optionFlags;
    bool windowSwitch, recording, idle;
  };
  const Case cases[] = {
      {"plain test without log", kRunTest, 0, 1, false, false, true},
      {"log flag", kRunTest, kModeLogs, 1, false, false, false},
      {"script diagnostics", kRunTest, 0, 1 | kOptDiagnostics, false, false, false},
      {"window switch", kRunTest, 0, 1, true, false, false},
      {"live messages", kRunTest, 0, 1 | kOptShowLiveMessages, false, false, false},
      {"single step", kRunTest, kModeSingleStep, 1, false, false, false},
      {"trading", kRunTrade, 0, 1, false, false, false},
      {"trading, single step", kRunTrade, kModeSingleStep, 1, false, false, false},
      {"log flag, compile mark", kRunTest | kRunNoCompileMark, kModeLogs, 1, false, false, false},
      {"recording", kRunTest, 0, 1, false, true, false},
  };
  const int modes[] = {kPrintLiveLogLastCycle, kPrintLiveWindow | kPrintLastCycle, kPrintLogLastCycle,
                       kPrintWindowLog, kPrintTradeLine};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newRun(c.runState);
    g->ModeFlags = c.modeFlags;
    g->OptionFlags = c.optionFlags;
    window.answers.diagnostics = c.windowSwitch;
    window.install();
    recordMessages(c.recording);
    for (int mode : modes) {
      if (printSurelyIdle(mode)) EXPECT_FALSE(printReaches(mode)) << mode;
    }
    EXPECT_EQ(printSurelyIdle(kPrintLiveLogLastCycle), c.idle);
    const bool notesIdle = diagnosticsSurelyIdle();
    EXPECT_EQ(notesIdle, !(c.optionFlags & kOptDiagnostics) && !c.windowSwitch);
    writeDiagnostics("\nnote");
    resetMessagePrinter();
    if (notesIdle) EXPECT_FALSE(std::filesystem::exists("diag.txt"));
    std::filesystem::remove("diag.txt");
    recordMessages(false);
    clearRecordedMessages();
  }
  // The switch set after the window was attached counts from the renewal on.
  window.answers.diagnostics = true;
  renewDiagnosticsSwitch();
  EXPECT_FALSE(diagnosticsSurelyIdle());
  EXPECT_FALSE(printSurelyIdle(kPrintLiveLogLastCycle));
  // An open diagnostics file is closed by the next note, which must come.
  writeDiagnostics("\nopen");
  window.answers.diagnostics = false;
  renewDiagnosticsSwitch();
  EXPECT_FALSE(diagnosticsSurelyIdle());
  writeDiagnostics("\nclosing");
  EXPECT_TRUE(diagnosticsSurelyIdle());
}

// ---- system errors

TEST_F(PrinterTest, SystemErrorAsksUnlessQuiet) {
  EXPECT_EQ(reportSystemError("Error 060: %s", "TMP"), 3);
  EXPECT_EQ(window.questions, (std::vector<std::string>{"Error 060: TMP"}));
  EXPECT_TRUE(g->StatusFlags & kStatusStop);

  g->StatusFlags = 0;
  window.answers.quiet = true;
  EXPECT_EQ(reportSystemError("\nError 060: %s", "BAR"), 0);
  EXPECT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(lastLine(), "Error 060: BAR");
  EXPECT_FALSE(g->StatusFlags & kStatusStop);
}

// A system error that the caller goes on from is a line of the list (and the
// log) wherever it is reported. The console, where nobody can answer, and
// "-quiet" go on; a window asks whether to stop the run, naming what each
// answer does, and Abort (yes) stops it as the window's Stop does (the run
// mode goes idle, so that the run ends as a stopped one). reportSystemError
// on the console still asks and stops (above).
TEST_F(PrinterTest, SystemErrorGoingOnGoesOnWhereNobodyCanAnswer) {
  const struct {
    bool console, quiet;
    int runMode;
    int answer;  // the window's answer, -1 its default
    int result;
    const char* question;
  } cases[] = {
      {true, false, kRunModeTest, -1, 0, nullptr},
      {false, true, kRunModeTest, -1, 0, nullptr},
      {false, false, kRunModeTest, 1, 3,
       "Error 043: EUR/USD wrong parameter!\n\nStop the Test?\nYes: the Test stops.\n"
       "No: EUR/USD runs with its default parameters."},
      {false, false, kRunModeTest, 0, 5,
       "Error 043: EUR/USD wrong parameter!\n\nStop the Test?\nYes: the Test stops.\n"
       "No: EUR/USD runs with its default parameters."},
      {false, false, kRunModeTrade, 0, 5,
       "Error 043: EUR/USD wrong parameter!\n\nStop trading?\nYes: trading stops.\n"
       "No: EUR/USD runs with its default parameters."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.console << c.quiet << c.answer);
    g->StatusFlags = 0;
    window.questions.clear();
    window.answers.console = c.console;
    window.answers.quiet = c.quiet;
    window.answers.askAnswer = c.answer;
    window.answers.runMode = c.runMode;
    printMessage(kPrintWindow, "\nbefore");
    EXPECT_EQ(reportSystemErrorGoingOn("EUR/USD runs with its default parameters", "Error 043: %s wrong parameter!",
                                       "EUR/USD"),
              c.result);
    EXPECT_EQ(lastLine(), "Error 043: EUR/USD wrong parameter!");
    EXPECT_EQ(window.lines[window.lines.size() - 2], "before");
    if (c.question) {
      ASSERT_EQ(window.questions.size(), 1u);
      EXPECT_EQ(window.questions[0], c.question);
    } else {
      EXPECT_TRUE(window.questions.empty());
    }
    EXPECT_EQ((g->StatusFlags & kStatusStop) != 0, c.result == 3);
    EXPECT_EQ(window.answers.runMode, c.result == 3 ? kRunModeIdle : c.runMode);
  }
  window.answers.runMode = kRunModeIdle;
}

// ---- secrets

TEST_F(PrinterTest, SecretsNeverReachListLogOrDiagnostics) {
  window.answers.secretTexts = {"hunter22", "realpass7", "QK-123456", "AV-654321", "acctpass9"};
  addSecretText("tok_abcdef");
  window.answers.diagnostics = true;
  window.answers.quiet = true;

  printMessage(kPrintWindow | kPrintLog,
               "\nlogin hunter22 realpass7 QK-123456 AV-654321 acctpass9 tok_abcdef");
  writeDiagnostics("\nkey %s", "QK-123456");
  reportSystemError("\nrefused tok_abcdef");
  resetMessagePrinter();

  std::string all = logText() + readFile("diag.txt");
  for (const std::string& line : window.lines) all += line + "\n";
  for (const char* secret :
       {"hunter22", "realpass7", "QK-123456", "AV-654321", "acctpass9", "tok_abcdef"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  EXPECT_NE(all.find("login ***** ***** ***** ***** ***** *****"), std::string::npos) << all;
  EXPECT_NE(all.find("refused *****"), std::string::npos) << all;
}

// The window's secrets are kept between lines: each change of the window's
// list (which follows its passwords, keys and accounts, tests/ui) is masked
// from the very next line on, and a replaced text is no longer a secret.
TEST_F(PrinterTest, AChangedSecretIsMaskedInTheNextLine) {
  std::vector<std::string>& secrets = window.answers.secretTexts;
  secrets = {"", "", "", "", "acctold1"};
  for (size_t slot = 0; slot < 6; ++slot) {
    if (slot == secrets.size()) secrets.emplace_back();  // an account added
    secrets[slot] = "before-1";
    printMessage(kPrintWindow, "\nA before-1");
    EXPECT_EQ(lastLine(), "A *****") << slot;
    secrets[slot] = "after-22";
    printMessage(kPrintWindow, "\nB after-22 before-1");
    EXPECT_EQ(lastLine(), "B ***** before-1") << slot;
    secrets[slot] = "";
  }
  secrets.pop_back();  // the added account gone
  secrets[4] = "acctnew2";
  printMessage(kPrintWindow, "\nC acctnew2 before-1");
  EXPECT_EQ(lastLine(), "C ***** before-1");
}

// Texts whose only conversions are %s are put together without the C
// library's formatter; the log must get what snprintf makes of them.
TEST_F(PrinterTest, StringOnlyFormatsGiveWhatSnprintfGives) {
  const std::string longText(1100, 'y');
  const std::string longFormat = "\n" + std::string(1030, 'f') + "%s";
  struct Case {
    const char* format;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"\n[%s] ", "120: Fri 24-01-05 13:45", nullptr},
      {"\n%s  (%s)", "1500 +25.50 4/2", "1.2346"},
      {"\nno conversion", nullptr, nullptr},
      {"\n%s%s", "", "end"},
      {longFormat.c_str(), "after a long format", nullptr},
      {"\n%s|%s", nullptr, "after a null"},
      {"\nlong %s tail", longText.c_str(), nullptr},
      {"\n%s 100%% %i", "not only strings", nullptr},
      {"\n50%% %s", "a percent sign and strings", nullptr},
  };
  std::string expected;
  for (const Case& c : cases) {
    char reference[1024];
    if (std::strstr(c.format, "%i"))
      std::snprintf(reference, sizeof reference, c.format, c.first, 7);
    else
      std::snprintf(reference, sizeof reference, c.format, c.first, c.second);
    expected += reference;
    if (std::strstr(c.format, "%i"))
      printMessage(kPrintLog, c.format, c.first, 7);
    else
      printMessage(kPrintLog, c.format, c.first, c.second);
  }
  const std::string log = logText();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
}

// A ready text printed as it is reaches the log and the records as the same
// text printed through "%s" does, the cut at 1023 characters and a null
// text included.
TEST_F(PrinterTest, ReadyTextsGoWhereTheirFormattedTwinsGo) {
  const std::string texts[] = {"", "\n[120: Fri 24-01-05 13:45] ", "50% %s %i", std::string(1022, 'a'),
                               std::string(1023, 'b'), std::string(1024, 'c'), std::string(1100, 'd')};
  recordMessages(true);
  clearRecordedMessages();
  std::string twice;
  for (const std::string& t : texts) {
    printText(kPrintLog, t.c_str());
    printMessage(kPrintLog, "%s", t.c_str());
    twice += t.substr(0, 1023) + t.substr(0, 1023);
  }
  printText(kPrintLog, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"  // a null text is the case here
  printMessage(kPrintLog, "%s", static_cast<const char*>(nullptr));
#pragma GCC diagnostic pop
  twice += "(null)(null)";
  const std::vector<PrintedMessage> records = recordedMessages();
  recordMessages(false);
  ASSERT_EQ(records.size(), 2 * std::size(texts) + 2);
  for (size_t i = 0; i < records.size(); i += 2) {
    EXPECT_EQ(records[i].printMode, records[i + 1].printMode);
    EXPECT_EQ(records[i].text, records[i + 1].text) << i / 2;
  }
  EXPECT_EQ(logText(), twice);
}

// Texts printed together reach the log, the list, "diag.txt", the records and
// the status flags exactly as the same texts printed one by one, whatever
// the run: the log-only case decided once, every other case text by text.
TEST_F(PrinterTest, TextsPrintedTogetherGoWhereTheyGoOneByOne) {
  struct Case {
    const char* name;
    int mode;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"log only", kPrintLiveLogLastCycle, [] {}},
      {"records kept", kPrintLiveLogLastCycle, [] { recordMessages(true); }},
      {"diagnostics on", kPrintLiveLogLastCycle, [&] { window.answers.diagnostics = true; }},
      {"a window secret", kPrintLiveLogLastCycle, [&] { window.answers.secretTexts = {"s3cret"}; }},
      {"an added secret", kPrintLiveLogLastCycle, [] { addSecretText("s3cret"); }},
      {"a short secret", kPrintLiveLogLastCycle, [&] { window.answers.secretTexts = {"s3"}; }},
      {"shown while trading", kPrintLiveLogLastCycle, [] { g->RunState = kRunActive | kRunTrade; }},
      {"shown in single steps", kPrintLiveLogLastCycle, [] { g->ModeFlags |= kModeSingleStep; }},
      {"not the last cycle", kPrintLiveLogLastCycle, [] { g->SampleCycles = 3, g->SampleCycle = 2; }},
      {"log off", kPrintLiveLogLastCycle, [] { g->ModeFlags = 0; }},
      {"no log folder", kPrintLiveLogLastCycle, [] { std::filesystem::remove_all("Log"); }},
      {"lookback line", kPrintLiveWindow | kPrintLastCycle, [] {}},
      {"window and log", kPrintWindowLog, [] {}},
      {"marked", kPrintTradeLine, [] {}},
  };
  auto run = [&](const Case& c, bool together) {
    startPrintingRun();
    c.setUp();
    if (together) {
      printTexts(c.mode, linePieces, static_cast<int>(std::size(linePieces)));
    } else {
      for (const TextPiece& p : linePieces) printText(c.mode, p.text, p.length);
    }
    return takeOutcome();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome alone = run(c, false), together = run(c, true);
    expectSameOutcome(together, alone);
  }
  const Outcome plain = run(cases[0], true);
  EXPECT_EQ(plain.log, "\n\n[7: Fri 24-01-05 13:45] 1500 s3cret +2.5 4/2  (null)" + longText.substr(0, 1023) +
                           "(1.2346)");
}

// The bar line's way to the log: where reachesLogAlone says a mode's texts
// reach the open log alone, texts written into logRoom's room reach the log,
// the list, "diag.txt", the records and the status flags exactly as the same
// texts printed one by one; and it says so exactly where printing them one by
// one changes nothing but the log. A room longer than what the buffer has
// left writes the buffer out first; a room never filled writes nothing.
TEST_F(PrinterTest, TextsWrittenStraightIntoTheLogGoWhereTheyGoOneByOne) {
  struct Case {
    const char* name;
    int mode;
    std::function<void()> setUp;
    bool logOpened;  // a first text opened the log before
    bool alone;      // what reachesLogAlone answers
  };
  const std::string filler(1000, 'f');  // printed 65 times: 530 bytes left in the buffer
  const Case cases[] = {
      {"log only", kPrintLiveLogLastCycle, [] {}, true, true},
      {"log only, not opened yet", kPrintLiveLogLastCycle, [] {}, false, false},
      {"log only, buffer nearly full", kPrintLiveLogLastCycle,
       [&] {
         for (int i = 0; i < 65; ++i) printText(kPrintLog, filler.c_str(), filler.size());
       },
       true, true},
      {"plain log mode", kPrintLog, [] {}, true, true},
      {"records kept", kPrintLiveLogLastCycle, [] { recordMessages(true); }, true, false},
      {"diagnostics on", kPrintLiveLogLastCycle, [&] { window.answers.diagnostics = true; }, true, false},
      {"diagnostics by option", kPrintLiveLogLastCycle, [] { g->OptionFlags |= kOptDiagnostics; }, true, false},
      {"a window secret", kPrintLiveLogLastCycle, [&] { window.answers.secretTexts = {"s3cret"}; }, true, false},
      {"an added secret", kPrintLiveLogLastCycle, [] { addSecretText("s3cret"); }, true, false},
      {"a short secret", kPrintLiveLogLastCycle, [&] { window.answers.secretTexts = {"s3"}; }, true, true},
      {"shown while trading", kPrintLiveLogLastCycle, [] { g->RunState = kRunActive | kRunTrade; }, true, false},
      {"shown in single steps", kPrintLiveLogLastCycle, [] { g->ModeFlags |= kModeSingleStep; }, true, false},
      {"shown by option", kPrintLiveLogLastCycle, [] { g->OptionFlags |= kOptShowLiveMessages; }, true, false},
      {"not the last cycle", kPrintLiveLogLastCycle, [] { g->SampleCycles = 3, g->SampleCycle = 2; }, true, false},
      {"the last cycle", kPrintLiveLogLastCycle, [] { g->SampleCycles = 3, g->SampleCycle = 3; }, true, true},
      {"training, step not selected", kPrintLiveLogLastCycle, [] { g->RunState = kRunActive | kRunTrain; }, true, false},
      {"log off", kPrintLiveLogLastCycle, [] { g->ModeFlags = 0; }, true, false},
      {"log failed", kPrintLiveLogLastCycle, [] { g->DataFlags |= kDataLogFailed; }, true, false},
      {"a training core", kPrintLiveLogLastCycle, [] { g->CoreNumber = 2; }, true, false},
      {"cycle not active", kPrintLiveLogLastCycle, [] { g->RunState &= ~kRunActive; }, true, false},
      {"lookback line", kPrintLiveWindow | kPrintLastCycle, [] {}, true, false},
      {"window and log", kPrintWindowLog, [] {}, true, false},
      {"marked", kPrintTradeLine, [] {}, true, false},
      {"no repeat", kPrintLog | kPrintNoRepeat, [] {}, true, false},
      {"verbose", kPrintLog | kPrintVerbose, [] {}, true, false},
  };
  auto run = [&](const Case& c, bool straight) {
    startPrintingRun(c.logOpened ? "\nfirst" : nullptr);
    c.setUp();
    const bool alone = reachesLogAlone(c.mode);
    if (straight && alone) {
      size_t size = 0;
      for (const TextPiece& p : linePieces) size += p.text ? std::min(p.length, size_t{kMessageSize - 1}) : 6;
      char* const room = logRoom(size);
      EXPECT_NE(room, nullptr);
      logRoom(size + 1);  // a room asked again and left unfilled writes nothing
      char* end = room;
      for (const TextPiece& p : linePieces) {
        const size_t n = p.text ? std::min(p.length, size_t{kMessageSize - 1}) : 6;
        std::memcpy(end, p.text ? p.text : "(null)", n);
        end += n;
      }
      logRoomFilled(end);
    } else {
      for (const TextPiece& p : linePieces) printText(c.mode, p.text, p.length);
    }
    Outcome o = takeOutcome();
    o.alone = alone;
    return o;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome alone = run(c, false), straight = run(c, true);
    expectSameOutcome(straight, alone);
    // Alone only where one by one wrote the log and nothing else.
    EXPECT_EQ(straight.alone, c.alone);
    if (c.alone) EXPECT_TRUE(alone.diag.empty() && alone.lines.empty() && alone.records.empty());
  }
  const Outcome plain = run(cases[0], true);
  ASSERT_TRUE(plain.alone);
  EXPECT_EQ(plain.log, "\nfirst\n\n[7: Fri 24-01-05 13:45] 1500 s3cret +2.5 4/2  (null)" + longText.substr(0, 1023) +
                           "(1.2346)");
  const Outcome full = run(cases[2], true);
  ASSERT_TRUE(full.alone);
  std::string fills;
  for (int i = 0; i < 65; ++i) fills += filler;
  EXPECT_EQ(full.log, "\nfirst" + fills + plain.log.substr(6));
}

// A message is cut to 1023 characters after its secrets are masked, so a mask
// longer than its secret pushes the end out; without a secret the text stays
// as it is.
TEST_F(PrinterTest, AMessageIsCutTo1023CharactersAfterMasking) {
  const std::string tail(1100, 'x');
  printMessage(kPrintWindow, "\nabc%s", tail.c_str());
  EXPECT_EQ(lastLine(), "abc" + std::string(1019, 'x'));
  addSecretText("abc");
  printMessage(kPrintWindow, "\nabc%s", tail.c_str());
  EXPECT_EQ(lastLine(), "*****" + std::string(1017, 'x'));
  printMessage(kPrintWindow, "\nab%s", tail.c_str());
  EXPECT_EQ(lastLine(), "ab" + std::string(1020, 'x'));
}

}  // namespace
