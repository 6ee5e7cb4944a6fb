// Debugger sessions on small scripts compiled with the debug flag: the lines
// where a run stops when it steps into, over and out of functions, runs to
// break points that are set and removed, is stopped in the middle of a loop,
// and how the run thread, the continue token and the break sites behave
// around them. Global variables are read through the library's variable
// entries (the image's program database) while the run is stopped.
#include "compiler/back/debugger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/compiler_library.h"
#include "compiler/back/xml_document.h"
#include "platform/executable_memory.h"
#include "recording_host.h"

namespace {

namespace fs = std::filesystem;
using compiler::machineDebugger;

// Positions and lines below are those of the front end for these texts.
const char* const kTwice = R"(int counter;
int twice(int x)
{
  int y = x * 2;
  return y;
}
int main()
{
  int i;
  counter = 0;
  for (i = 0; i < 3; i++)
    counter = counter + twice(i);
  return counter;
}
)";

const char* const kThreeCalls = R"(int calls;
int bump(int x)
{
  calls = calls + 1;
  return x + 1;
}
int main()
{
  int a;
  a = bump(1);
  a = bump(a);
  a = bump(a);
  return a;
}
)";

const char* const kLongLoop = R"(int total;
int main()
{
  int i;
  total = 0;
  for (i = 0; i < 100000000; i++)
    total = total + i;
  return total;
}
)";

constexpr int kEnded = 0;

// One stop as the break callback saw it.
struct Stop {
  std::string file;
  int line;
  bool onRunThread;
};

// A script compiled, loaded, linked and attached to the debugger.
class DebugSession {
 public:
  explicit DebugSession(const char* source, int debugFlag = 1) {
    static int count = 0;
    path = (fs::temp_directory_path() / ("tavro_debug_" + std::to_string(getpid()) + "_" +
                                         std::to_string(++count) + ".c"))
               .string();
    std::ofstream(path) << source;
    s_current = this;
    ResetCompiler();
    SetDebugFlag(debugFlag);
    const char* icode = CompileLoadedScript(path.c_str());
    uint32_t size = 0x100000;
    if (LoadCompiledCode(icode, &image, &size)) LinkImage(image);
    SetDebugFlag(0);
    if (!image) return;
    const compiler::CodeImageHeader header = compiler::imageHeader(image);
    code = image + header.codeOffset;
    pristineCode.assign(code, code + header.codeSize);
    AttachDebugger(image, &onBreak);
  }

  ~DebugSession() {
    StopScriptThread();
    FreeImage(image);
    ShutdownCompiler();
    fs::remove(path);
    s_current = nullptr;
  }

  // The next stop's line, kEnded when the run ends first.
  int next() {
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stops.size() <= m_seen) {
      if (!machineDebugger().runThreadActive() && stops.size() <= m_seen) return kEnded;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run neither stopped nor ended";
        return -1;
      }
      m_changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    return stops[m_seen++].line;
  }

  // Continues in `mode` and returns the next stop.
  int step(int32_t mode) {
    DebugContinue(mode);
    return next();
  }

  // The lines of the stops up to the end of the run, continuing in `mode`.
  std::vector<int> stepToEnd(int32_t mode) {
    std::vector<int> lines;
    for (int line = step(mode); line > 0 && lines.size() < 100; line = step(mode)) lines.push_back(line);
    return lines;
  }

  int32_t global(const char* name) {
    int32_t value = 0;
    if (void* slot = RegisterApiVariable(image, name, nullptr, nullptr, 0, nullptr)) memcpy(&value, slot, 4);
    return value;
  }

  // The code address of a quadruple position.
  uint32_t codeOf(int position) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code)) +
           machineDebugger().debugInfo().ICodeToMac.at(position);
  }

  bool codeIsPristine() const { return std::equal(pristineCode.begin(), pristineCode.end(), code); }

  size_t stopCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return stops.size();
  }

  static bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  RecordingHost host;
  std::string path;
  uint8_t* image = nullptr;
  uint8_t* code = nullptr;
  std::vector<uint8_t> pristineCode;
  std::vector<Stop> stops;
  // Stops that the callback itself continues from, before the run waits.
  int continueFromCallback = 0;
  std::function<void()> atBreak;  // extra work of the callback

 private:
  static int32_t TAVRO_STDCALL onBreak(const char* file, int32_t line) {
    DebugSession* self = s_current;
    if (self->atBreak) self->atBreak();
    {
      std::lock_guard<std::mutex> lock(self->m_lock);
      self->stops.push_back({file, line, machineDebugger().onRunThread()});
    }
    self->m_changed.notify_all();
    if (self->continueFromCallback > 0) {
      --self->continueFromCallback;
      DebugContinue(0);
    }
    return 0;
  }

  static DebugSession* s_current;
  std::mutex m_lock;
  std::condition_variable m_changed;
  size_t m_seen = 0;
};

DebugSession* DebugSession::s_current = nullptr;

using Lines = std::vector<int>;

// --- Stepping ---------------------------------------------------------------------

TEST(DebuggerTest, StepIntoStopsAtEveryLineInsideCalledFunctions) {
  DebugSession s(kTwice);
  ASSERT_NE(s.image, nullptr);
  DebugCommand(1, 0);
  ASSERT_EQ(s.next(), 8);
  EXPECT_EQ(s.stops[0].file, s.path);
  EXPECT_TRUE(s.stops[0].onRunThread);
  const Lines expected = {10, 11, 12, 3, 4, 5, 6, 12, 11, 12, 3, 4, 5, 6, 12, 11, 12, 3, 4, 5, 6, 12, 11, 13, 14};
  EXPECT_EQ(s.stepToEnd(1), expected);
  EXPECT_EQ(s.global("counter"), 6);
  EXPECT_TRUE(s.codeIsPristine());
}

TEST(DebuggerTest, StepOverRunsCalledFunctionsWithoutStopping) {
  DebugSession s(kTwice);
  DebugCommand(2, 0);
  ASSERT_EQ(s.next(), 8);
  // (line, counter) at each stop, the variable read while the run waits.
  std::vector<std::pair<int, int>> seen;
  for (int line = s.step(2); line > 0; line = s.step(2)) seen.push_back({line, s.global("counter")});
  const std::vector<std::pair<int, int>> expected = {{10, 0}, {11, 0}, {12, 0}, {11, 0}, {12, 0}, {11, 2},
                                                     {12, 2}, {11, 6}, {13, 6}, {14, 6}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(machineDebugger().runThreadActive());
}

// Leaving a function through its end stops behind the call it returns to;
// the end of a function called from three places arms all three return
// points as one ring, and reaching one removes them all.
TEST(DebuggerTest, StepOutOfAFunctionReturnsBehindItsCall) {
  DebugSession s(kThreeCalls);
  // The function end of bump (line 6) without a run: reported, no wait.
  const compiler::DebugInfo& info = machineDebugger().debugInfo();
  int functionEnd = -1;
  std::vector<int> calls;
  for (const auto& [position, mark] : info.DbgMark) {
    if (mark.type == compiler::kMarkFunctionEnd && mark.jump == 1) functionEnd = position;
    if (mark.type == compiler::kMarkLocalCall) calls.push_back(position);
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(BreakAt(s.codeOf(functionEnd)), 1);
  ASSERT_EQ(s.next(), 6);
  EXPECT_FALSE(s.stops[0].onRunThread);
  DebugContinue(2);
  const auto ring = machineDebugger().stepBreakPoints();
  ASSERT_EQ(ring.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& point = ring.at(s.codeOf(calls[i] + 1));
    EXPECT_EQ(point.partner, s.codeOf(calls[(i + 1) % 3] + 1));
    EXPECT_EQ(s.code[point.site - reinterpret_cast<uintptr_t>(s.code)], 0xFF);
  }

  ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 4, 1), 1);
  DebugCommand(0, 0);  // the earlier step break points go first
  ASSERT_EQ(s.next(), 4);
  // A line's break point stands before its last quadruple: the assignment.
  EXPECT_EQ(s.global("calls"), 0);
  EXPECT_EQ(s.step(2), 5);
  EXPECT_EQ(s.step(2), 6);
  EXPECT_EQ(s.step(2), 10);  // out, behind the first call
  EXPECT_TRUE(machineDebugger().stepBreakPoints().empty());
  EXPECT_EQ(s.step(0), 4);   // the second call
  EXPECT_EQ(s.global("calls"), 1);
  EXPECT_EQ(SetSourceBreakPoint(s.path.c_str(), 4, 0), 1);
  EXPECT_EQ(s.step(1), 5);
  EXPECT_EQ(s.step(1), 6);
  EXPECT_EQ(s.step(1), 11);  // out, behind the second call
  EXPECT_EQ(s.step(0), kEnded);
  EXPECT_EQ(s.global("calls"), 3);
  EXPECT_TRUE(s.codeIsPristine());
}

// --- Break points -------------------------------------------------------------------

TEST(DebuggerTest, RunsStopAtBreakPointsUntilTheyAreRemoved) {
  DebugSession s(kTwice);
  // Lines without code, unknown lines and files set nothing.
  struct Refused {
    const char* file;
    int line;
  };
  const std::string other = s.path + "x";
  for (const Refused& r : {Refused{s.path.c_str(), 9}, Refused{s.path.c_str(), 1}, Refused{s.path.c_str(), 99},
                           Refused{other.c_str(), 4}, Refused{nullptr, 4}}) {
    EXPECT_EQ(SetSourceBreakPoint(r.file, r.line, 1), 0) << r.line;
  }
  EXPECT_TRUE(machineDebugger().userBreakPoints().empty());
  // File names compare without regard to case.
  std::string upper = s.path;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(SetSourceBreakPoint(upper.c_str(), 4, 1), 1);
  ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 13, 1), 1);
  EXPECT_FALSE(s.codeIsPristine());

  DebugCommand(0, 0);
  EXPECT_EQ(s.next(), 4);
  EXPECT_EQ(s.step(0), 4);
  EXPECT_EQ(s.global("counter"), 0);
  EXPECT_EQ(s.step(0), 4);
  EXPECT_EQ(s.global("counter"), 2);
  SetSourceBreakPoint(s.path.c_str(), 4, 0);
  EXPECT_EQ(s.step(0), 13);
  EXPECT_EQ(s.global("counter"), 6);
  // Mode -1 forgets the break points and runs to the end.
  EXPECT_EQ(s.step(-1), kEnded);
  EXPECT_TRUE(machineDebugger().userBreakPoints().empty());
  EXPECT_TRUE(s.codeIsPristine());
}

// A user and a step break point on one site: either may go, the site stays
// armed until both have.
TEST(DebuggerTest, ASiteSharedByUserAndStepBreakPointsStaysSetUntilBothGo) {
  DebugSession s(kTwice);
  // Line 5 is positions 4 and 5; its break point stands at the later one.
  const uint32_t site = s.codeOf(5);
  uint8_t* bytes = s.code + (site - reinterpret_cast<uintptr_t>(s.code));
  auto armed = [&] { return bytes[0] == 0xFF && bytes[1] == 0x15; };
  for (bool userFirst : {true, false}) {
    SCOPED_TRACE(userFirst);
    ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 5, 1), 1);
    ASSERT_TRUE(machineDebugger().userBreakPoints().count(site));
    BreakAt(s.codeOf(4));  // stands at position 4 without a run
    DebugContinue(1);      // a step break point at position 5
    ASSERT_TRUE(machineDebugger().stepBreakPoints().count(site));
    if (userFirst) {
      SetSourceBreakPoint(s.path.c_str(), 5, 0);
      EXPECT_TRUE(armed());
      DebugContinue(0);  // forgets the step break points
    } else {
      DebugContinue(0);
      EXPECT_TRUE(armed());
      SetSourceBreakPoint(s.path.c_str(), 5, 0);
    }
    EXPECT_TRUE(s.codeIsPristine());
  }
}

// --- Stopping and continuing -------------------------------------------------------

TEST(DebuggerTest, ARunStoppedInTheMiddleOfALoopLeavesItsThread) {
  DebugSession s(kLongLoop);
  ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 7, 1), 1);
  DebugCommand(0, 0);
  // The break point stands before the jump to the loop's increment.
  std::vector<int> totals;
  for (int line = s.next();; line = s.step(0)) {
    ASSERT_EQ(line, 7);
    totals.push_back(s.global("total"));
    if (totals.size() == 4) break;
  }
  EXPECT_EQ(totals, (std::vector<int>{0, 1, 3, 6}));
  ASSERT_TRUE(DebugSession::waitFor([] { return machineDebugger().stoppedAtBreak(); }));
  EXPECT_EQ(StopScriptThread(), 1);
  EXPECT_FALSE(machineDebugger().runThreadActive());
  EXPECT_EQ(s.global("total"), 6);
  EXPECT_EQ(s.stopCount(), 4u);

  // A new run starts from the beginning; stopping it from its own callback
  // works as well.
  s.atBreak = [] { StopScriptThread(); };
  DebugCommand(0, 0);
  EXPECT_EQ(s.next(), 7);
  EXPECT_EQ(s.next(), kEnded);
  EXPECT_EQ(s.global("total"), 0);
  // Forgetting the break points restores the code.
  DebugContinue(-1);
  EXPECT_TRUE(s.codeIsPristine());
}

// A run that goes on by itself (here its callback continues every stop) is
// stopped at the next break site it reaches.
TEST(DebuggerTest, ARunningRunLeavesAtItsNextBreakSite) {
  DebugSession s(kLongLoop);
  ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 7, 1), 1);
  s.continueFromCallback = 1 << 30;
  DebugCommand(0, 0);
  ASSERT_TRUE(DebugSession::waitFor([&] { return s.stopCount() > 20; }));
  EXPECT_EQ(StopScriptThread(), 1);
  EXPECT_FALSE(machineDebugger().runThreadActive());
  const size_t stops = s.stopCount();
  const int32_t total = s.global("total");
  // Each stop adds its loop index; the loop ended at a stop, far from its end.
  EXPECT_EQ(total, static_cast<int32_t>((stops - 1) * stops / 2));
}

// A crash in a debugged script ends its run thread, not the program.
TEST(DebuggerTest, ACrashEndsOnlyTheRun) {
  DebugSession s(R"(int reached;
int main()
{
  int* p;
  p = 0;
  reached = 1;
  *p = 5;
  reached = 2;
  return 0;
}
)");
  ASSERT_NE(s.image, nullptr);
  DebugCommand(2, 0);
  EXPECT_EQ(s.next(), 3);
  EXPECT_EQ(s.step(2), 5);
  EXPECT_EQ(s.step(2), 6);
  EXPECT_EQ(s.step(2), 7);
  EXPECT_EQ(s.step(2), kEnded);
  EXPECT_EQ(s.global("reached"), 1);
}

// Continuing is a token for a run that is at a stop: one given from inside
// the break callback, before the run waits, is not lost; one given while no
// run is at a stop is not kept for a later stop.
TEST(DebuggerTest, ContinueIsATokenForTheStoppedRun) {
  DebugSession s(kLongLoop);
  ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 7, 1), 1);
  DebugContinue(0);  // nothing is stopped: no token is left
  s.continueFromCallback = 4;
  DebugCommand(0, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.next(), 7);
  ASSERT_TRUE(DebugSession::waitFor([] { return machineDebugger().stoppedAtBreak(); }));
  EXPECT_EQ(s.stopCount(), 5u);
  EXPECT_EQ(s.global("total"), 0 + 1 + 2 + 3 + 4);
  StopScriptThread();
}

// Step break points left by a run that was stopped inside a step over do not
// stop the next run; a run on the caller's thread never waits.
TEST(DebuggerTest, StepBreakPointsOfAnEarlierRunAreCleared) {
  DebugSession s(kTwice);
  ASSERT_EQ(SetSourceBreakPoint(s.path.c_str(), 4, 1), 1);
  DebugCommand(2, 0);
  EXPECT_EQ(s.next(), 8);
  EXPECT_EQ(s.step(2), 10);
  EXPECT_EQ(s.step(2), 11);
  EXPECT_EQ(s.step(2), 12);
  EXPECT_EQ(s.step(2), 4);  // the user break point inside the call stepped over
  EXPECT_FALSE(machineDebugger().stepBreakPoints().empty());
  StopScriptThread();
  SetSourceBreakPoint(s.path.c_str(), 4, 0);

  DebugCommand(0, 0);
  EXPECT_EQ(s.next(), kEnded);
  EXPECT_EQ(s.global("counter"), 6);

  // Again, then the whole run on this thread.
  SetSourceBreakPoint(s.path.c_str(), 4, 1);
  DebugCommand(2, 0);
  EXPECT_EQ(s.next(), 8);
  DebugContinue(0);
  EXPECT_EQ(s.next(), 4);
  StopScriptThread();
  const size_t before = s.stopCount();
  DebugCommand(-1, 0);
  EXPECT_EQ(s.stopCount(), before);
  EXPECT_EQ(s.global("counter"), 6);
  EXPECT_FALSE(machineDebugger().runThreadActive());
  EXPECT_TRUE(s.codeIsPristine());
}

// --- Debug information ----------------------------------------------------------

TEST(DebuggerTest, DebugInformationReadsBackWhatWasWritten) {
  compiler::DebugInfo written;
  written.ICodeToMac = {{0, 0x56}, {1, 0x5C}, {2, 0x8A}};
  written.DbgMark[1] = {compiler::kMarkJump, 1, 2};
  written.DbgMark[2] = {compiler::kMarkFunctionEnd, 2, 0xFFFFFFFF};
  written.fileManager.addFile("a.c", "");
  written.fileManager.mapICodeToSource(1, 0, 7);
  written.m_nMainICodePos = 1;
  compiler::XmlDocument doc;
  doc.addElement("Root");
  doc.intoElement();
  compiler::SaveDebugInfo(doc, written);
  compiler::XmlDocument read;
  read.setDocument(doc.getDocument());
  compiler::DebugInfo info;
  info.ICodeToMac[9] = 1;  // not kept
  EXPECT_EQ(compiler::LoadDebugInfo(read, info), 1);
  EXPECT_EQ(info.ICodeToMac, written.ICodeToMac);
  ASSERT_EQ(info.DbgMark.size(), 2u);
  EXPECT_EQ(info.DbgMark[2].jump, 0xFFFFFFFFu);
  EXPECT_EQ(info.DbgMark[1].type, static_cast<uint32_t>(compiler::kMarkJump));
  EXPECT_EQ(info.fileManager.sourceOfICode(1), (compiler::FileManager::SourcePosition{0, 7}));
  EXPECT_EQ(info.m_nMainICodePos, 1);

  // A child missing from an entry repeats the entry before it.
  read.setDocument("<Root><DebugInfo><DbgMark><M><type>3</type><pos>4</pos><jmp>1</jmp></M>"
                   "<M><pos>9</pos></M></DbgMark><ICodeToMac><M><A>2</A><B>10</B></M><M><A>3</A></M>"
                   "</ICodeToMac></DebugInfo></Root>");
  compiler::DebugInfo partial;
  compiler::LoadDebugInfo(read, partial);
  EXPECT_EQ(partial.DbgMark[9].type, 3u);
  EXPECT_EQ(partial.DbgMark[9].jump, 1u);
  EXPECT_EQ(partial.ICodeToMac, (std::map<int32_t, uint32_t>{{2, 0x10}, {3, 0x10}}));
  EXPECT_EQ(partial.m_nMainICodePos, -1);
}

// --- Break sites ----------------------------------------------------------------------

TEST(DebuggerTest, AttachingAnotherImageOrDestroyingTheDebuggerRestoresTheSites) {
  DebugSession first(kTwice);
  ASSERT_EQ(SetSourceBreakPoint(first.path.c_str(), 4, 1), 1);
  ASSERT_EQ(SetSourceBreakPoint(first.path.c_str(), 12, 1), 1);
  BreakAt(first.codeOf(10));
  DebugContinue(1);  // and step break points
  EXPECT_FALSE(first.codeIsPristine());

  // A second image compiled beside it; attaching it restores the first.
  uint8_t* second = nullptr;
  uint32_t size = 0x100000;
  SetDebugFlag(1);
  ASSERT_EQ(LoadCompiledCode(CompileLoadedScript(first.path.c_str()), &second, &size), 1);
  SetDebugFlag(0);
  LinkImage(second);
  AttachDebugger(second, nullptr);
  EXPECT_TRUE(first.codeIsPristine());
  EXPECT_TRUE(machineDebugger().userBreakPoints().empty());

  // Freeing the attached image forgets it without writing into it.
  ASSERT_EQ(SetSourceBreakPoint(first.path.c_str(), 4, 1), 1);
  FreeImage(second);
  EXPECT_TRUE(machineDebugger().userBreakPoints().empty());

  AttachDebugger(first.image, nullptr);
  ASSERT_EQ(SetSourceBreakPoint(first.path.c_str(), 4, 1), 1);
  EXPECT_FALSE(first.codeIsPristine());
  ShutdownCompiler();  // destroys the debugger
  EXPECT_TRUE(first.codeIsPristine());
}

TEST(DebuggerTest, AnImageWithoutDebugInformationHasNoSites) {
  DebugSession s(kTwice, 0);
  ASSERT_NE(s.image, nullptr);
  EXPECT_EQ(SetSourceBreakPoint(s.path.c_str(), 4, 1), 0);
  DebugCommand(1, 0);
  EXPECT_EQ(s.next(), kEnded);
  EXPECT_EQ(s.global("counter"), 6);
}

// Code made by hand around one break site: registers, flags and the x87
// stack set before the site must be there behind it, whatever the host code
// of the stop did.
TEST(DebuggerTest, TheBreakHandlerKeepsRegistersFlagsAndTheFpu) {
  DebugSession s(kTwice);
  uint32_t out[12] = {};
  const uint32_t o = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out));
  std::vector<uint8_t> bytes;
  auto add = [&](std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); };
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  add({0x60});                          // pushad
  add({0x83, 0xEC, 0x04});              // sub esp, 4: a stack that is not 16-byte aligned
  add({0xB8}), word(0x11111111);        // mov eax
  add({0xB9}), word(0x22222222);        // mov ecx
  add({0xBA}), word(0x33333333);        // mov edx
  add({0xBB}), word(0x44444444);        // mov ebx
  add({0xBE}), word(0x55555555);        // mov esi
  add({0xBF}), word(0x66666666);        // mov edi
  add({0xBD}), word(0x77777777);        // mov ebp
  add({0xD9, 0xE8, 0xD9, 0xEB});        // fld1, fldpi
  add({0xF9});                          // stc
  const size_t site = bytes.size();
  add({0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  add({0x9C});                          // pushfd
  add({0xA3}), word(o);                 // mov [out], eax
  add({0x89, 0x0D}), word(o + 4);       // ecx
  add({0x89, 0x15}), word(o + 8);       // edx
  add({0x89, 0x1D}), word(o + 12);      // ebx
  add({0x89, 0x35}), word(o + 16);      // esi
  add({0x89, 0x3D}), word(o + 20);      // edi
  add({0x89, 0x2D}), word(o + 24);      // ebp
  add({0x58});                          // pop eax: the flags
  add({0xA3}), word(o + 28);
  add({0xDD, 0x1D}), word(o + 32);      // fstp qword: pi
  add({0xDD, 0x1D}), word(o + 40);      // fstp qword: 1
  add({0x83, 0xC4, 0x04, 0x61, 0xC3});  // add esp, 4; popad; ret

  uint8_t* code = static_cast<uint8_t*>(platform::allocExecutable(4096));
  ASSERT_NE(code, nullptr);
  memcpy(code, bytes.data(), bytes.size());
  const uint32_t siteAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code + site));
  ASSERT_EQ(machineDebugger().SetBreakSite(siteAddress, 1), 1);
  s.atBreak = [] {
    volatile double spoil = 2.5;
    spoil = spoil * spoil;
    __asm__ volatile("fninit; std; cld" ::: "memory");
  };
  reinterpret_cast<void (*)()>(code)();
  ASSERT_EQ(s.stopCount(), 1u);  // the break was taken, on this thread, without a wait
  EXPECT_FALSE(s.stops[0].onRunThread);
  const uint32_t expected[7] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(out[7] & 1u, 1u);  // carry
  double pi, one;
  memcpy(&pi, out + 8, 8);
  memcpy(&one, out + 10, 8);
  EXPECT_EQ(pi, 3.141592653589793);
  EXPECT_EQ(one, 1.0);
  platform::freeExecutable(code, 4096);
}

}  // namespace
