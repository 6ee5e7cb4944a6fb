// The in-process debugger: break sites, the break handler, the run thread and
// the stepping logic over the image's debug information. Writes into an image
// only at the six bytes of a break site, and only while the image is attached.
#include "compiler/back/debugger.h"

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/xml_document.h"
#include "compiler/back/xml_values.h"
#include "platform/crash_guard.h"
#include "platform/executable_memory.h"

extern "C" {
// The break handler (assembly below). Reached by "call [handler field]" from
// a break site; keeps every register, the flags and the x87 state of the
// script, calls tavroDebuggerBreak on a 16-byte aligned stack with the return
// address, and returns behind the site, or leaves the run thread when asked.
void tavroBreakHandler();
// Hidden visibility binds the assembly's plain relative calls inside the library. A call through
// the linkage table of a shared 32-bit library would need %ebx set up, which the handler does not
// do.
__attribute__((visibility("hidden"))) int tavroDebuggerBreak(uint32_t returnAddress);
__attribute__((visibility("hidden"), noreturn)) void tavroDebuggerLeave();
}

// The flags are pushed first because the stack arithmetic changes them. They take 4 bytes and
// pushal 32, so the return address is at 36(%ebp). fnsave fills the 108 bytes reserved for it, and
// the C++ code then runs under a fixed x87 control word with the direction flag clear. The 12
// bytes of padding plus the 4-byte argument keep the call aligned to 16. On result 0 everything is
// restored in reverse and ret continues behind the site; otherwise the frame is abandoned by the
// jump out.
asm(R"(
  .text
  .p2align 4
  .globl tavroBreakHandler
  .type tavroBreakHandler, @function
tavroBreakHandler:
  pushfl
  pushal
  movl %esp, %ebp
  subl $108, %esp
  andl $-16, %esp
  fnsave (%esp)
  pushl $0x027F
  fldcw (%esp)
  addl $4, %esp
  cld
  movl 36(%ebp), %eax
  subl $12, %esp
  pushl %eax
  call tavroDebuggerBreak
  addl $16, %esp
  testl %eax, %eax
  jnz 1f
  frstor (%esp)
  movl %ebp, %esp
  popal
  popfl
  ret
1:
  call tavroDebuggerLeave
  hlt
  .size tavroBreakHandler, .-tavroBreakHandler
)");

namespace compiler {

namespace {

constexpr uint8_t kNop = 0x90;
// The length of an indirect call: two opcode bytes and a 4-byte address.
constexpr uint32_t kSiteSize = 6;

// Distance from the start of a debugger object to its handler field, set by the constructor. It
// lets the break handler get from the field's address back to the object.
uint32_t g_handlerFieldDistance = 0;
// Set only on the run thread while a script runs there and null on other threads, which is how
// onRunThread tells them apart.
thread_local CInProcDebuger* t_runDebugger = nullptr;
CMachineDebug* g_debugger = nullptr;

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint8_t* pointerTo(uint32_t address) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)); }

// Folds only ASCII letters, whatever the locale; other bytes of a path are compared as they are.
std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Valid only on the run thread while runEntry is still active, because the jump goes into its
// frame. leaveRequested guarantees this by answering false on other threads.
void leaveRunThread() { std::longjmp(t_runDebugger->m_leave, 1); }

}  // namespace compiler

extern "C" int tavroDebuggerBreak(uint32_t returnAddress) {
  using compiler::CInProcDebuger;
  // The stack is aligned to 16 at the call; the return address and the saved %ebp take 8 bytes
  // more, so the frame address must leave 8.
  assert(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 == 8);
  uint32_t field;
  // The last four bytes of the site are the operand of its call, the address of the handler field.
  // For a site at 0x1000 the return address is 0x1006 and the operand is read at 0x1002; if it
  // holds 0x5010 and the distance is 0x10, the object is at 0x5000.
  memcpy(&field, compiler::pointerTo(returnAddress - 4), 4);
  auto* object = reinterpret_cast<CInProcDebuger*>(static_cast<uintptr_t>(field - CInProcDebuger::handlerFieldDistance()));
  if (!object) return 0;
  object->OnBreak(returnAddress - compiler::kSiteSize);
  // Asked after OnBreak, since the stop request may arrive while the run waits in there.
  return object->leaveRequested() ? 1 : 0;
}

extern "C" void tavroDebuggerLeave() {
  compiler::leaveRunThread();
  __builtin_unreachable();
}

namespace compiler {

// --- Debug information ------------------------------------------------------------

int LoadDebugInfo(XmlDocument& doc, DebugInfo& info) {
  // Both maps are emptied before the search, so marks and offsets of an earlier image do not
  // linger when the document has no "DebugInfo", which still returns 1.
  info.DbgMark.clear();
  info.ICodeToMac.clear();
  doc.resetPosition();
  if (!doc.findChildElement("DebugInfo")) return 1;
  doc.intoElement();
  if (doc.findChildElement("DbgMark")) {
    doc.intoElement();
    DbgMarkRecord mark;
    int32_t position = -1;
    while (doc.findChildElement("M")) {
      doc.intoElement();
      readHexChild(doc, "type", mark.type);
      readHexChild(doc, "pos", position);
      readHexChild(doc, "jmp", mark.jump);
      // The key and the record's position come from the same value, which keeps them equal as
      // SaveDebugInfo needs.
      mark.position = static_cast<uint32_t>(position);
      info.DbgMark[position] = mark;
      doc.outOfElement();
    }
    doc.outOfElement();
  }
  if (doc.findChildElement("ICodeToMac")) {
    doc.intoElement();
    int32_t position = 0;
    uint32_t offset = 0;
    while (doc.findChildElement("M")) {
      doc.intoElement();
      readHexChild(doc, "A", position);
      readHexChild(doc, "B", offset);
      info.ICodeToMac[position] = offset;
      doc.outOfElement();
    }
    doc.outOfElement();
  }
  info.fileManager.load(doc);
  if (doc.findChildElement("Other")) {
    doc.intoElement();
    readHexChild(doc, "m_nMainICodePos", info.m_nMainICodePos);
    doc.outOfElement();
  }
  doc.outOfElement();
  return 1;
}

// --- Break sites and the run thread -----------------------------------------------

CInProcDebuger::CInProcDebuger() {
  m_handler = addressOf(reinterpret_cast<const void*>(&tavroBreakHandler));
  // 0xFF 0x15 is the x86 call through an absolute memory address, here that of m_handler. The
  // object must therefore stay at its address for as long as any site is set.
  m_breakInstruction[0] = 0xFF;
  m_breakInstruction[1] = 0x15;
  const uint32_t field = addressOf(&m_handler);
  memcpy(m_breakInstruction + 2, &field, 4);
  g_handlerFieldDistance = field - addressOf(this);
}

// By now the derived part is already destroyed, so a derived class that overrides OnBreak has to
// stop the run in its own destructor. Destroying a std::thread that is still joinable would end
// the program.
CInProcDebuger::~CInProcDebuger() { StopScriptThread(); }

uint32_t CInProcDebuger::handlerFieldDistance() { return g_handlerFieldDistance; }

// Image memory is readable, writable and executable already; the rights are
// asked for again in case a host protected the page.
int CInProcDebuger::SetBreakSite(uint32_t site, int on) {
  if (!site) return 0;
  uint8_t* at = pointerTo(site);
  platform::protectExecutable(at, kSiteSize, true, true);
  if (on) {
    memcpy(at, m_breakInstruction, kSiteSize);
  } else {
    // Nothing of the former contents is saved: clearing writes six NOPs. A site must therefore be
    // a place where the code has six bytes of no effect, or instructions would be lost.
    memset(at, kNop, kSiteSize);
  }
  return 1;
}

bool CInProcDebuger::onRunThread() const { return t_runDebugger == this; }

bool CInProcDebuger::runThreadActive() const {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return !m_threadEnded;
}

bool CInProcDebuger::stoppedAtBreak() const {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_waiting;
}

bool CInProcDebuger::leaveRequested() const {
  if (!onRunThread()) return false;
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_stop;
}

// Called before the break callback, so that a continue issued from inside the callback counts as
// one for this stop and is not ignored by releaseRun.
void CInProcDebuger::enterStop() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_atStop = true;
}

bool CInProcDebuger::waitForContinue() {
  std::unique_lock<std::mutex> lock(m_stateLock);
  m_atStop = true;
  m_waiting = true;
  // The condition covers spurious wake-ups and a token that was set before the wait began; in that
  // case the wait returns at once.
  m_wake.wait(lock, [this] { return m_token || m_stop; });
  m_waiting = false;
  m_atStop = false;
  if (m_stop) return false;
  // Each token releases one stop. Left set, it would let the next break run through.
  m_token = false;
  return true;
}

void CInProcDebuger::releaseRun() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // A continue without a stop is dropped, since a token kept from it would release a later stop.
    if (!m_atStop) return;
    m_token = true;
  }
  m_wake.notify_all();
}

// setjmp returns 0 at first and the script's entry is called without arguments, its result
// dropped. After leaveRunThread it returns 1, the call is skipped, and control goes back through
// guardedCall to threadMain.
void CInProcDebuger::runEntry(void* self) {
  auto* debugger = static_cast<CInProcDebuger*>(self);
  // The break handler jumps back here when the run is stopped; the script's
  // frames in between own nothing.
  if (setjmp(debugger->m_leave) == 0) reinterpret_cast<int (*)()>(static_cast<uintptr_t>(debugger->m_entry))();
}

void CInProcDebuger::threadMain(CInProcDebuger* self) {
  t_runDebugger = self;
  // A crash in the script ends the run, not the program.
  platform::guardedCall(&CInProcDebuger::runEntry, self);
  t_runDebugger = nullptr;
  {
    std::lock_guard<std::mutex> lock(self->m_stateLock);
    self->m_threadEnded = true;
    // A crash may have ended the run in the middle of a stop, so the mark is cleared here as well.
    self->m_atStop = false;
  }
  self->m_wake.notify_all();
}

// On the run thread this only sets the flag, because a thread can't join itself; the break handler
// leaves once OnBreak has returned. From another thread it waits for the end. The flag is looked
// at only at breaks, so a script that reaches none runs to its own end first. Callers must not
// hold m_pointsLock, which the run thread needs in OnBreak.
int32_t CInProcDebuger::StopScriptThread() {
  if (onRunThread()) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_stop = true;
    return 1;
  }
  if (!m_thread.joinable()) return 1;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
  return 1;
}

int32_t CInProcDebuger::StartScriptThread(uint32_t entry) {
  // The former thread must be joined before m_thread is assigned again, and the flags below can be
  // reset only when nobody uses them any more.
  StopScriptThread();
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_entry = entry;
    m_stop = false;
    m_token = false;
    m_atStop = false;
  }
  if (!entry) return 0;
  // Mode -1 has all bits set, so -1 & 8 is 8 and the entry runs here on the caller's thread, its
  // result being returned. Modes 0, 1 and 2 give 0 and go on to a thread.
  if (m_mode & 8) return reinterpret_cast<int32_t (*)()>(static_cast<uintptr_t>(entry))();
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Cleared before the thread exists. Done afterwards, it could overwrite the mark of a very
    // short run that has already ended.
    m_threadEnded = false;
  }
  // std::thread throws when the system can't start a thread; the run then counts as ended.
  try {
    m_thread = std::thread(&CInProcDebuger::threadMain, this);
  } catch (...) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_threadEnded = true;
    return 0;
  }
  return 1;
}

// --- The machine debugger ----------------------------------------------------------

CMachineDebug::CMachineDebug() { m_mode = kStepOver; }

CMachineDebug::~CMachineDebug() {
  // The run thread may be inside OnBreak: it leaves before anything goes.
  StopScriptThread();
  std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
  restoreAllSites();
}

// Turns a quadruple position into an absolute code address: with the code block at 0x10002000 and
// offset 0x40 it gives 0x10002040. The 0 for an unknown position is accepted by addStepBreakPoint,
// which ignores it.
uint32_t CMachineDebug::codeOf(int32_t position) const {
  if (!m_pImage) return 0;
  auto it = m_DebugInfo.ICodeToMac.find(position);
  return it == m_DebugInfo.ICodeToMac.end() ? 0 : m_dwCodeBlock + it->second;
}

void CMachineDebug::addStepBreakPoint(uint32_t address, uint32_t partner) {
  if (!address) return;
  auto it = m_stepBreakPoints.find(address);
  // The site is written already, so only the partner changes.
  if (it != m_stepBreakPoints.end()) {
    it->second.partner = partner;
    return;
  }
  BreakPoint point;
  point.site = address;
  point.partner = partner;
  m_stepBreakPoints[address] = point;
  SetBreakSite(address, 1);
}

int CMachineDebug::removeStepBreakPoint(uint32_t address) {
  auto it = m_stepBreakPoints.find(address);
  if (it == m_stepBreakPoints.end()) return 0;
  // Copied before the erase, which invalidates the iterator. For a branch with sites A and B,
  // removing A erases it and calls for B, which erases itself and calls for A; A is no longer
  // found, and the recursion ends.
  const uint32_t partner = it->second.partner;
  m_stepBreakPoints.erase(it);
  // A ring of partners ends at a member that is gone already.
  removeStepBreakPoint(partner);
  // A user break point at the same address still needs the call there, so the bytes go back to
  // NOPs only when neither map holds the site.
  if (!m_userBreakPoints.count(address)) SetBreakSite(address, 0);
  return 1;
}

int CMachineDebug::removeUserBreakPoint(uint32_t address) {
  auto it = m_userBreakPoints.find(address);
  if (it == m_userBreakPoints.end()) return 0;
  m_userBreakPoints.erase(it);
  if (!m_stepBreakPoints.count(address)) SetBreakSite(address, 0);
  return 1;
}

void CMachineDebug::clearStepBreakPoints() {
  // The addresses are collected first because a removal erases its partners too and would
  // invalidate the iterator of a loop over the map. Partners that are already gone are simply not
  // found.
  std::vector<uint32_t> sites;
  for (const auto& [site, point] : m_stepBreakPoints) sites.push_back(site);
  for (uint32_t site : sites) removeStepBreakPoint(site);
}

void CMachineDebug::clearUserBreakPoints() {
  std::vector<uint32_t> sites;
  for (const auto& [site, point] : m_userBreakPoints) sites.push_back(site);
  for (uint32_t site : sites) removeUserBreakPoint(site);
}

void CMachineDebug::restoreAllSites() {
  if (m_pImage) {
    for (const auto& [site, point] : m_userBreakPoints) SetBreakSite(site, 0);
    for (const auto& [site, point] : m_stepBreakPoints) SetBreakSite(site, 0);
  }
  m_userBreakPoints.clear();
  m_stepBreakPoints.clear();
}

// Sets break points at the places execution can reach next from quadruple p, as far as the
// control-flow marks tell.
void CMachineDebug::setStepBreakPoints(int32_t p) {
  if (m_mode == kRunToBreakPoint || m_mode == kRunDirect) return;
  auto found = m_DebugInfo.DbgMark.find(p);
  const DbgMarkRecord mark = found == m_DebugInfo.DbgMark.end() ? DbgMarkRecord() : found->second;
  const int32_t jump = static_cast<int32_t>(mark.jump);
  switch (mark.type) {
    case kMarkJump:
      addStepBreakPoint(codeOf(jump), 0);
      break;
    // Either way may be taken, so both get a site and name each other as partner. Reaching one
    // then removes the other.
    case kMarkBranch: {
      const uint32_t target = codeOf(jump), next = codeOf(p + 1);
      addStepBreakPoint(target, next);
      addStepBreakPoint(next, target);
      break;
    }
    case kMarkLocalCall:
      if (m_mode == kStepInto) addStepBreakPoint(codeOf(jump), 0);
      if (m_mode == kStepOver) addStepBreakPoint(codeOf(p + 1), 0);
      break;
    case kMarkFunctionEnd: {
      // Every return point of the function, each naming the next as partner.
      std::vector<int32_t> calls;
      for (const auto& [position, other] : m_DebugInfo.DbgMark)
        if (other.type == kMarkLocalCall && other.jump == mark.jump) calls.push_back(position);
      // With calls at 10, 25 and 40 the sites belong to positions 11, 26 and 41, and the partners
      // form the ring 11, 26, 41, 11. Reaching one return point clears them all. A single call
      // would name itself and gets partner 0 instead.
      for (size_t i = 0; i < calls.size(); ++i) {
        const uint32_t here = codeOf(calls[i] + 1);
        const uint32_t partner = codeOf(calls[(i + 1) % calls.size()] + 1);
        addStepBreakPoint(here, partner == here ? 0 : partner);
      }
      break;
    }
    // Covers positions without a mark too, whose type is 0: execution just goes on to the next
    // quadruple.
    default:
      addStepBreakPoint(codeOf(p + 1), 0);
  }
}

int CMachineDebug::OnBreak(uint32_t site) {
  std::string fileName;
  int32_t line = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
    // Undoes codeOf: the offset in the code block leads back to the quadruple position, or to -1
    // when no quadruple starts there.
    auto at = MacToICode.find(site - m_dwCodeBlock);
    m_nCurPos = at == MacToICode.end() ? -1 : at->second;
    const FileManager::SourcePosition source = m_DebugInfo.fileManager.sourceOfICode(m_nCurPos);
    line = source.second;
    if (m_stepBreakPoints.count(site)) {
      removeStepBreakPoint(site);
      // A step ends only on another source line.
      if (source.first == m_nLastFile && source.second == m_nLastLine) {
        // If a line covers quadruples 10 to 12, a step from 10 meets sites at 11 and 12, sets the
        // next one each time without a report, and stops at 13 when that has another line.
        setStepBreakPoints(m_nCurPos);
        return 0;
      }
    }
    m_nLastFile = source.first;
    m_nLastLine = source.second;
    // The name is copied under the lock, which is released before the callback and the wait.
    // Otherwise a host thread calling continueRun would block on the lock and the run would never
    // be released.
    fileName = m_DebugInfo.fileManager.getFileInfo(source.first)._strPathName.str();
  }
  // Only the run thread waits; a break reached on any other thread (a run on
  // the caller's thread, BreakAt) is reported and goes on.
  const bool waits = onRunThread();
  if (waits) enterStop();
  if (m_breakCallback) m_breakCallback(fileName.c_str(), line);
  if (waits) waitForContinue();
  return 0;
}

int CMachineDebug::attachImage(uint8_t* image) {
  if (!image) return 0;
  // Has to come before m_pImage changes: the recorded sites belong to the former image, and their
  // bytes are restored there.
  restoreAllSites();
  m_pImage = image;
  m_dwCodeBlock = addressOf(image) + imageHeader(image).codeOffset;
  MacToICode.clear();
  // Positions come in ascending order, so when 7 and 8 both start at offset 0x40, the offset leads
  // to 8.
  for (const auto& [position, offset] : m_DebugInfo.ICodeToMac) MacToICode[offset] = position;
  SrcToICode.clear();
  for (const auto& [position, source] : m_DebugInfo.fileManager.iCodeToSrc())
    SrcToICode[source.first][source.second] = position;
  m_nCurPos = -1;
  m_nLastFile = -1;
  m_nLastLine = 0;
  return 1;
}

int32_t CMachineDebug::attach(uint8_t* image, BreakCallback callback) {
  // A run in the image attached so far ends before its sites are restored.
  StopScriptThread();
  std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
  m_breakCallback = callback;
  if (image) {
    XmlDocument doc;
    doc.setDocument(reinterpret_cast<const char*>(image + imageHeader(image).databaseOffset));
    // Loaded before attachImage, which builds its reverse maps from this information. With a null
    // image only the callback is replaced and the attached image stays.
    LoadDebugInfo(doc, m_DebugInfo);
  }
  attachImage(image);
  return 1;
}

void CMachineDebug::imageFreed(const uint8_t* image) {
  if (!image || image != m_pImage) return;
  StopScriptThread();
  std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
  m_pImage = nullptr;
  m_dwCodeBlock = 0;
  restoreAllSites();  // forgets only: the image is not there to write into
}

int32_t CMachineDebug::command(int32_t mode, uint32_t entry) {
  if (onRunThread()) return 1;  // a run does not restart itself
  StopScriptThread();
  {
    std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
    m_mode = mode;
    // Step break points of an earlier run would stop this one anywhere.
    clearStepBreakPoints();
    m_nCurPos = -1;
    m_nLastFile = -1;
    m_nLastLine = 0;
    if ((mode == kStepInto || mode == kStepOver) && m_DebugInfo.m_nMainICodePos >= 0)
      addStepBreakPoint(codeOf(m_DebugInfo.m_nMainICodePos), 0);
    if (mode == kRunDirect) clearUserBreakPoints();
    if (!entry) entry = addressOf(m_pImage);
  }
  // Called without the lock: the run thread takes it at its first break, and in direct mode the
  // whole script runs inside this call.
  StartScriptThread(entry);
  return 1;
}

int32_t CMachineDebug::continueRun(int32_t mode) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
    m_mode = mode;
    if (mode == kRunDirect) {
      clearUserBreakPoints();
      clearStepBreakPoints();
    } else if (mode == kRunToBreakPoint) {
      clearStepBreakPoints();
    } else {
      setStepBreakPoints(m_nCurPos);
    }
  }
  // Comes last, so the sites for the new mode are in place before the script moves on. It has no
  // effect when the run is not stopped.
  releaseRun();
  return 1;
}

int32_t CMachineDebug::setSourceBreakPoint(const char* file, int32_t line, int32_t on) {
  std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
  // Paths are compared in full and without regard to ASCII case; the first matching file is taken.
  const std::string name = lowerCase(file ? file : "");
  const auto& files = m_DebugInfo.fileManager.fileList();
  int32_t index = -1;
  for (size_t i = 0; i < files.size() && index < 0; ++i)
    if (lowerCase(files[i]._strPathName.str()) == name) index = static_cast<int32_t>(i);
  auto lines = SrcToICode.find(index);
  if (index < 0 || lines == SrcToICode.end()) return 0;
  auto position = lines->second.find(line);
  if (position == lines->second.end()) return 0;
  const uint32_t address = codeOf(position->second);
  if (!address) return 0;
  if (!on) {
    // Removing a break point that was not set also ends in 1, since the line does have code.
    removeUserBreakPoint(address);
  } else if (!m_userBreakPoints.count(address)) {
    BreakPoint point;
    point.site = address;
    m_userBreakPoints[address] = point;
    SetBreakSite(address, 1);
  }
  return 1;
}

// Returns a copy made under the lock, so the caller can walk it while the run thread changes the
// map.
CDebuger::BreakPoints CMachineDebug::userBreakPoints() const {
  std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
  return m_userBreakPoints;
}

CDebuger::BreakPoints CMachineDebug::stepBreakPoints() const {
  std::lock_guard<std::recursive_mutex> lock(m_pointsLock);
  return m_stepBreakPoints;
}

CMachineDebug& machineDebugger() {
  if (!g_debugger) g_debugger = new CMachineDebug;
  return *g_debugger;
}

void createDebugger() {
  // The old debugger goes first, which ends its run and clears its sites before a new one can
  // write any.
  deleteDebugger();
  g_debugger = new CMachineDebug;
}

void deleteDebugger() {
  delete g_debugger;
  g_debugger = nullptr;
}

void debuggerImageFreed(const uint8_t* image) {
  // Unlike machineDebugger, this does not create a debugger: without one there are no sites and no
  // run to end.
  if (g_debugger) g_debugger->imageFreed(image);
}

}  // namespace compiler
