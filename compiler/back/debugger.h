// The in-process debugger: runs a script entry on a thread of its own, halts
// it at source lines and steps it by line (into calls, over them, out of
// functions through their end). It works on the image's break sites, the six
// NOP bytes that code generation puts before every quadruple when the debug
// flag is set: a chosen site becomes an indirect call of the break handler and
// back. Positions, code offsets and source lines come from the debug
// information in the image's program database.
//
// Two threads meet here: the front end's, which issues the entries, and the
// run thread, which executes the script and waits in OnBreak while stopped.
// Continuing is a token that DebugContinue sets for a stopped run thread and
// the run thread consumes; stopping sets a stop flag that the break handler
// acts on by leaving the run thread (a jump out of the handler to the end of
// the thread procedure). No thread is ever killed. The break handler never
// waits on any thread but the run thread. Every site the debugger rewrote is
// written back to NOPs when its break points are forgotten, when another
// image is attached and when the debugger is destroyed; an image freed by the
// host is forgotten without touching its memory.
#pragma once
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "compiler/back/debug_info.h"
#include "compiler/back/host_callbacks.h"

namespace compiler {

class XmlDocument;

// Told of every stop: the source file's path and the line (stdcall, result
// ignored). Called on the thread that reached the break site.
using BreakCallback = int32_t(TAVRO_STDCALL*)(const char* file, int32_t line);

// Reads the "DebugInfo" element of `doc` (a child of its root) into `info`:
// marks and code offsets are added to the maps (both emptied first), the file
// table replaced, the main position read when present. A missing element or
// child reads as nothing; a child missing from one "M" keeps the value of the
// entry read before. Returns 1.
int LoadDebugInfo(XmlDocument& doc, DebugInfo& info);

class CDebuger {
 public:
  struct BreakPoint {
    virtual ~BreakPoint() = default;
    uint32_t site = 0;
    uint32_t partner = 0;  // 0: none
    uint32_t reserved = 0;
  };
  using BreakPoints = std::map<uint32_t, BreakPoint>;

  virtual ~CDebuger() = default;
  // Turns the site on (break instruction) or off (NOPs); 0 for a null site.
  virtual int SetBreakSite(uint32_t /*site*/, int /*on*/) { return 0; }
  virtual int OnBreak(uint32_t /*site*/) { return 0; }

 protected:
  BreakPoints m_userBreakPoints;
  BreakPoints m_stepBreakPoints;
};

class CInProcDebuger : public CDebuger {
 public:
  // Run modes: bit value 8 set runs the entry on the caller's thread.
  static constexpr int32_t kRunDirect = -1;
  static constexpr int32_t kRunToBreakPoint = 0;
  static constexpr int32_t kStepInto = 1;
  static constexpr int32_t kStepOver = 2;

  CInProcDebuger();
  ~CInProcDebuger() override;
  CInProcDebuger(const CInProcDebuger&) = delete;
  CInProcDebuger& operator=(const CInProcDebuger&) = delete;

  int SetBreakSite(uint32_t site, int on) override;

  // Ends a previous run thread, then calls `entry` directly (mode with bit 8:
  // returns its result) or starts a run thread for it (returns 1; 0 when no
  // thread could be made).
  int32_t StartScriptThread(uint32_t entry);
  // Asks the run thread to leave and waits until it has: at once when it is
  // stopped, else at the next break site it reaches or when its entry
  // returns. Called on the run thread itself it only asks. Returns 1.
  int32_t StopScriptThread();
  // Releases a run thread that is stopped (or about to wait) at a break; no
  // effect when no run thread is at a stop.
  void releaseRun();

  bool runThreadActive() const;
  // The run thread waits at a break for DebugContinue.
  bool stoppedAtBreak() const;
  // The caller is this debugger's run thread.
  bool onRunThread() const;
  // Asked by the break handler after OnBreak on the run thread.
  bool leaveRequested() const;

  // Where the break handler finds this object: the break instruction's
  // operand minus this distance.
  static uint32_t handlerFieldDistance();

 protected:
  // On the run thread, between reporting a stop and waiting for it.
  void enterStop();
  // Waits for the continue token or the stop flag; false when told to leave.
  bool waitForContinue();

  int32_t m_mode = kRunToBreakPoint;

 private:
  static void threadMain(CInProcDebuger* self);
  static void runEntry(void* self);
  friend void leaveRunThread();

  uint32_t m_handler;             // the break handler; the break instruction calls through it
  uint8_t m_breakInstruction[6];  // FF 15 and the address of m_handler
  uint32_t m_entry = 0;

  std::thread m_thread;
  mutable std::mutex m_stateLock;
  std::condition_variable m_wake;
  bool m_threadEnded = true;
  bool m_stop = false;
  bool m_token = false;
  bool m_atStop = false;   // from the report of a stop until the run goes on
  bool m_waiting = false;  // blocked in the wait for the token
  std::jmp_buf m_leave;
};

class CMachineDebug : public CInProcDebuger {
 public:
  CMachineDebug();
  ~CMachineDebug() override;

  int OnBreak(uint32_t site) override;

  // The library's debugging entries (compiler_library.h) on this object.
  int32_t attach(uint8_t* image, BreakCallback callback);
  int32_t command(int32_t mode, uint32_t entry);
  int32_t continueRun(int32_t mode);
  int32_t setSourceBreakPoint(const char* file, int32_t line, int32_t on);
  // The image is about to be freed: forget it and its break points without
  // writing into it, after ending a run in it.
  void imageFreed(const uint8_t* image);

  // What tests and a front end may look at while the run thread is stopped.
  BreakPoints userBreakPoints() const;
  BreakPoints stepBreakPoints() const;
  int32_t currentPosition() const { return m_nCurPos; }
  const DebugInfo& debugInfo() const { return m_DebugInfo; }

 private:
  int attachImage(uint8_t* image);
  uint32_t codeOf(int32_t position) const;
  void setStepBreakPoints(int32_t position);
  void addStepBreakPoint(uint32_t address, uint32_t partner);
  int removeStepBreakPoint(uint32_t address);
  int removeUserBreakPoint(uint32_t address);
  void clearStepBreakPoints();
  void clearUserBreakPoints();
  // Writes NOPs into every site of both maps, then empties them.
  void restoreAllSites();

  mutable std::recursive_mutex m_pointsLock;  // the maps, positions and image
  DebugInfo m_DebugInfo;
  uint8_t* m_pImage = nullptr;
  uint32_t m_dwCodeBlock = 0;
  std::map<uint32_t, int32_t> MacToICode;
  std::map<int32_t, std::map<int32_t, int32_t>> SrcToICode;
  int32_t m_nLastFile = -1;
  int32_t m_nLastLine = 0;
  int32_t m_nCurPos = -1;
  BreakCallback m_breakCallback = nullptr;
};

// The one debugger of the library: made by ResetCompiler (replacing and
// destroying an earlier one), destroyed by ShutdownCompiler; made on first use
// when the host did not reset.
CMachineDebug& machineDebugger();
void createDebugger();
void deleteDebugger();
// For FreeImage: tells the debugger, when there is one, that `image` goes.
void debuggerImageFreed(const uint8_t* image);

}  // namespace compiler
