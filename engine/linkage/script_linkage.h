// The script linkage: ties a compiled strategy script to the engine. Drives
// the compiler through the compiler services for the main script (source
// read with its default include, compile, load, registration of `g` and the
// script functions, link) and for generated rule files; keeps the runtime
// function table that strategy libraries call through; looks exports and
// functions up; calls script code inside the crash guard and reports a crash
// as "Error 111". Owns the main image, its copy for the compiled-code file,
// the rule file's image and the source buffer. GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/script_stack.h"

namespace engine {

struct CodeImage;
struct GlobalState;

// The engine's functions for strategy libraries, by index in registration
// order; the last word is 0. Published at GlobalState +1800. Libraries call
// through it by index, so the order is a binary interface.
constexpr int kRuntimeFunctionWords = 554;
struct RuntimeFunctionTable {
  uint32_t word[kRuntimeFunctionWords];
};
static_assert(sizeof(RuntimeFunctionTable) == 2216, "RuntimeFunctionTable is 554 words");

// Room offered to the compiler for a code image.
constexpr uint32_t kImageRoom = 0x100000;

RuntimeFunctionTable& runtimeFunctionTable();

// Resets the linkage state and fills the table. With full non-zero the main
// image is forgotten too (not freed: releaseCompiledScript frees it first).
// Always forgets the rule image, the image copy and the source, resets the
// compiler and reads the API definitions again (a shutdown empties them),
// then writes the table's words and publishes it.
void fillRuntimeFunctionTable(int full);

// Frees the source buffer, the image copy and the rule image, with full >= 1
// the main image too; forgets the parameter words and shuts the compiler
// state down.
void releaseCompiledScript(int full);

// The compile driver. Without a source file, loads "<path>.x" instead (the
// extension replaced). Otherwise, unless a main image exists, reads the file
// (with sourceHandedOver the caller's source buffer is used as it is), adds
// the default include, predefines define (when not empty) with itself as
// value, compiles and loads; then registers `g` and the script functions and
// links. Returns the linked image, or null (the compiler or "Error 062" has
// reported why).
CodeImage* compileMainScript(const char* path, const char* define, int sourceHandedOver);

// Compiles a generated rule file into the rule image, registers the rule
// functions and links it; returns the image or null.
CodeImage* compileScriptFile(const char* path);

// Puts "#include <default.c>" (and, when extraFile names an existing file,
// an include line for it) in front of a source that includes nothing, and a
// line end behind it. A source handed over by a caller (size 0), one that
// begins with "#include" or has a line that does, is left alone.
void addDefaultInclude(const char* extraFile);

// Asks the compiler for the image's slot of the variable and stores address
// in it: 1, or 0 when the image has no such variable.
int registerScriptVariable(CodeImage* image, const char* name, const void* address);
// `g`: the address of scriptState, the script's copy of the engine's pointer.
int registerGlobalStateVariable(CodeImage* image);

// The main image, the rule image, or null.
CodeImage* compiledScript();
CodeImage* compiledRules();
// The source the compiler was (or will be) given; null when none.
const char* scriptSource();

// The address of an export of the main image, or null without an image.
void* findScriptExport(const char* name);

// The name of the script function that holds a code address (looked up at
// address + 4), at most 31 characters in a buffer that the next call
// overwrites; "" when none.
const char* scriptFunctionName(const void* address);

// The crash report: "\nError 111: Crash in <name or "function">", with the
// script function and bar (mode 0x1105); sets the stop bit.
void reportCrash(const char* name);
// The same for a write of script code outside a series that did not fault
// (the series' guard elements changed): "\nError 111: Write outside a series",
// with ": <function>()" when the caller knows the script function whose call
// made it (the write is found after the call, when the code position no
// longer names it), and the bar; sets the stop bit.
void reportSeriesOverwrite(const char* function);

// The number of guarded calls into script code so far (guardedScriptCall and
// the calls made through it; not the calls through an armed guard): a caller
// that compares it before and after a call learns whether other script code
// ran meanwhile. Not 0 once script code has been called.
unsigned scriptCallCount();

// The word that compiled scripts see as the variable `g`. Scripts may write
// it (a local named g is this variable); the engine's own pointer `g` is never
// theirs to change, and guardedScriptCall restores this one before each call.
extern GlobalState* scriptState;

// The one road into script code: fn(argument) on the script stack
// (platform/script_stack.h) inside the crash guard, with the script's `g` set
// to the engine's. Returns 0 when fn returned, else the signal that ended it;
// kStateChanged when it returned but had changed `g` (then reported as
// "Error 111: the script changed g" and set back). The caller reports a
// non-zero result with reportCrash, which stops the run.
constexpr int kStateChanged = -1;
int guardedScriptCall(void (*fn)(void*), void* argument);

// Calls of a void() entry from a loop (the bar loop's `run`) through a guard
// armed once (platform/script_stack.h): prepareArmedEntryCalls, then
// TAVRO_ARM_GUARD(&calls.guard) in the function that makes the calls. Each
// callArmedEntry calls the entry on the script stack with the script's `g`
// set, as guardedScriptCall does: 0, or kStateChanged when the script changed
// `g` (reported and set back). A fault lands at the arming with the signal;
// landArmedEntryCalls then puts the thread back and checks `g` as after a
// guarded call, and the caller reports the crash with reportCrash.
// Inline, as the bar loop calls `run` so on every bar.
bool prepareArmedEntryCalls(platform::ArmedScriptCalls* calls);
extern GlobalState* g;
int scriptStateRestored(int signal);  // the report and the set-back, when `g` changed
inline int callArmedEntry(platform::ArmedScriptCalls* calls, void* entry) {
  scriptState = g;
  // The entry takes no argument: called as fn(nullptr), which the entry
  // leaves alone (the switch sets the stack pointer back after the call).
  platform::callArmedOnScriptStack(calls, reinterpret_cast<void (*)(void*)>(entry), nullptr);
  return scriptState == g ? 0 : scriptStateRestored(0);
}
void landArmedEntryCalls(platform::ArmedScriptCalls* calls);

// Calls a void() entry of a script or strategy library inside the crash
// guard. Returns 1 when it returned, 0 when it crashed (then reported under
// name, null = "function"). A null entry is not called and returns 1.
int callScriptEntry(void* entry, const char* name);
// The same for an entry that takes one pointer and returns an int (`tavro`);
// *result is 0 after a crash.
int callScriptEntry(void* entry, void* argument, int* result, const char* name);

}  // namespace engine
