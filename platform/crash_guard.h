// Crash guard: calls a function so that a SIGSEGV, SIGFPE, SIGILL or SIGBUS raised
// inside it returns to the caller with the signal's number instead of ending the
// process. The handler runs on an alternate stack, and the x87 and SSE state is
// set back to the program's defaults after a caught crash. Guarded calls nest.
#pragma once
#include <cstdint>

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

}  // namespace platform
