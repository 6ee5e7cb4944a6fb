// A stack of its own for calls into compiled script code. A script that writes
// far past a local array overwrites what lies above its frame: on the
// program's stack that is the host's frames and return addresses, and the
// script's return then jumps to garbage. On this stack the script's frames
// lie just below an inaccessible guard region, so such a write faults at once
// and the crash guard (crash_guard.h) reports it like any other crash.
// One stack per thread, made on first use; a call made while already on it
// (a script that calls the host, which calls the script again) runs where it
// is. Not async-signal-safe.
#pragma once
#include "platform/crash_guard.h"

namespace platform {

// Calls fn(arg) on the thread's script stack (or where it is, when already
// there, or when no stack could be made). A fault inside fn is not caught
// here: call this inside guardedCall, whose jump target stays on the
// program's stack.
void callOnScriptStack(void (*fn)(void*), void* arg);

// guardedCall (crash_guard.h) of fn(arg) on the thread's script stack, as
// callOnScriptStack inside guardedCall makes it, in one call: 0 when fn
// returned, else the signal. After a fault inside the outermost call the
// thread is on the program's stack again (no leaveScriptStack needed).
int guardedCallOnScriptStack(void (*fn)(void*), void* arg);

// Calls on the script stack inside a guard armed once (crash_guard.h), for a
// loop that calls script code on every pass. prepareArmedScriptCalls, then
// TAVRO_ARM_GUARD(&calls.guard) in the function that makes the calls; each
// callArmedOnScriptStack runs fn(arg) on the script stack with the guard
// active; a fault lands at the arming, where landArmedScriptCalls gives the
// signal with the thread back on the program's stack.
struct ArmedScriptCalls {
  ArmedGuard guard;
  char* top;     // the script stack's top
  bool* active;  // the thread's mark that it runs on the script stack
};
// False when the calls can't be made so here (already on the script stack,
// no script stack, the guard can't be armed): use guardedCallOnScriptStack.
bool prepareArmedScriptCalls(ArmedScriptCalls* calls);
int landArmedScriptCalls(ArmedScriptCalls* calls);

}  // namespace platform

// The switch of the stack pointer (script_stack.cpp): fn(arg) with the stack
// at top, back on the caller's stack after it.
extern "C" void tavro_run_on_stack(void (*fn)(void*), void* arg, char* top);

namespace platform {

inline void callArmedOnScriptStack(ArmedScriptCalls* calls, void (*fn)(void*), void* arg) {
  *calls->active = true;
  enterArmedGuard(&calls->guard);
  tavro_run_on_stack(fn, arg, calls->top);
  leaveArmedGuard(&calls->guard);
  *calls->active = false;
}

// True while the calling thread runs on its script stack.
bool onScriptStack();

// After a fault inside the outermost callOnScriptStack (the crash guard
// jumped back past it): the thread is on the program's stack again.
void leaveScriptStack();

}  // namespace platform
