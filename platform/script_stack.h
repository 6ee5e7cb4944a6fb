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

// True while the calling thread runs on its script stack.
bool onScriptStack();

// After a fault inside the outermost callOnScriptStack (the crash guard
// jumped back past it): the thread is on the program's stack again.
void leaveScriptStack();

}  // namespace platform
