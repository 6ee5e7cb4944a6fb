// Crash guard: calls a function so that a SIGSEGV, SIGFPE, SIGILL or SIGBUS raised
// inside it returns to the caller with the signal's number instead of ending the
// process. The handler runs on an alternate stack, and the x87 and SSE state is
// set back to the program's defaults after a caught crash. Guarded calls nest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

struct CrashInfo {
  int signal = 0;             // 0 when the function returned normally
  uintptr_t faultAddress = 0; // address that faulted (SIGSEGV/SIGBUS), else 0
  uintptr_t instruction = 0;  // instruction pointer at the fault
};

// Calls fn(arg); returns 0 when it returned, else the signal number.
int guardedCall(void (*fn)(void*), void* arg, CrashInfo* info = nullptr);

// guardedCall, with the call made as runner(fn, arg, context) (the script
// stack's switch, script_stack.h): one guarded call instead of a guarded call
// of a function that makes the switch. A null runner calls fn(arg).
int guardedCallThrough(void (*runner)(void (*)(void*), void*, char*), void (*fn)(void*), void* arg,
                       char* context, CrashInfo* info = nullptr);

// Installs the handlers; called once at start-up (guardedCall calls it too).
void installCrashGuard();

// The last word of a process that a fault outside every guarded call, or an
// abort (the C library's answer to a damaged heap, even inside a guarded
// call), is about to end: the hook is called once, on the signal stack, with
// the signal and the faulting address (0 when none), before the signal's
// default action. It may write out what it must with writeOnFatalSignal and
// end the process with exitOnFatalSignal; when it returns, the default action
// follows. A fault inside the hook ends the process at once. Null removes it.
using FatalSignalHook = void (*)(int signal, uintptr_t faultAddress);
void setFatalSignalHook(FatalSignalHook hook);
// Async-signal-safe writes for the hook: the bytes straight to the file's
// descriptor (standard output for null), past any stdio buffer, which the
// hook must not touch.
void writeOnFatalSignal(FILE* file, const char* bytes, size_t length);
// The same for a file that is not open: the bytes appended to the file at
// path when it exists (it is not made).
void appendOnFatalSignal(const char* path, const char* bytes, size_t length);
[[noreturn]] void exitOnFatalSignal(int status);
// The signal's name ("SIGSEGV"), or "signal".
const char* fatalSignalName(int signal);

// A guard armed once for many calls made from one function (the bar loop
// calls the script's `run` on every bar): TAVRO_ARM_GUARD sets the jump
// target once in that function, and each callArmed marks the guard active
// only around its call, as guardedCall does, so that a fault between the
// calls is not caught. A fault inside a call returns from TAVRO_ARM_GUARD
// once more with the signal (never 0); landArmedGuard then puts the thread's
// state back as guardedCall does after a caught fault. The arming function
// must not return while calls are made, and keeps what it changes after the
// arming in memory that the jump leaves alone (statics, globals).
struct JumpFrame {
  uint32_t ebx, esi, edi, ebp, esp, eip;
};
struct ArmedGuard {
  JumpFrame frame;
  int depth;              // the nesting depth of the thread's guarded calls at the arming
  JumpFrame** slot;       // the thread's jump target at that depth
  volatile int* nesting;  // the thread's nesting depth
};
// False when the guard cannot be armed here (nested too deep): then make
// each call with guardedCall.
bool prepareArmedGuard(ArmedGuard* guard);
// After a landing: the signal caught, with the signal unblocked and the x87
// and SSE state set back.
int landArmedGuard(ArmedGuard* guard);
// Around each call inside the armed guard: the guard active, its jump target
// set again (other guarded calls at the same depth used the slot meanwhile),
// and inactive after the call.
inline void enterArmedGuard(ArmedGuard* guard) {
  *guard->slot = &guard->frame;
  *guard->nesting = guard->depth + 1;
}
inline void leaveArmedGuard(ArmedGuard* guard) { *guard->nesting = guard->depth; }

}  // namespace platform

extern "C" int tavro_guard_set(platform::JumpFrame* frame) __attribute__((returns_twice));
#define TAVRO_ARM_GUARD(guard) tavro_guard_set(&(guard)->frame)

namespace platform {

}  // namespace platform
