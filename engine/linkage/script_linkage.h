// The script linkage as far as the run loop needs it now: the runtime
// function table that strategy libraries call through, the compile driver of
// the main script over the compiler services, the lookup of its exports, the
// release of its images, and the guarded call into script or library code with
// its crash report ("Error 111"). The registration of the script functions and
// compiled-code files are added with the rest of the linkage.
// Owns the main code image and the source buffer. GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

struct CodeImage;

// The engine's functions for strategy libraries, by index in registration
// order; the last word is 0. Published at GlobalState +1800. Libraries call
// through it by index, so the order is a binary interface.
constexpr int kRuntimeFunctionWords = 554;
struct RuntimeFunctionTable {
  uint32_t word[kRuntimeFunctionWords];
};
static_assert(sizeof(RuntimeFunctionTable) == 2216, "RuntimeFunctionTable is 554 words");

RuntimeFunctionTable& runtimeFunctionTable();

// Resets the linkage state and fills the table. With full non-zero the main
// image is forgotten too (not freed: releaseCompiledScript frees it first).
void fillRuntimeFunctionTable(int full);

// Frees the source buffer and the second image when a main image exists, with
// full >= 1 the main image too; always shuts the compiler state down.
void releaseCompiledScript(int full);

// Compiles the script at path into the main image, registers `g` and links
// it. define, when not empty, is predefined as a symbol with itself as value.
// With sourceHandedOver the caller has set the source already. Returns the
// linked image, or null (the compiler or "Error 062" has reported why).
CodeImage* compileMainScript(const char* path, const char* define, int sourceHandedOver);

// The main image, or null.
CodeImage* compiledScript();

// The address of an export of the main image, or null without an image.
void* findScriptExport(const char* name);

// The crash report: "\nError 111: Crash in <name or "function">", with the
// script function and bar (mode 0x1105); sets the stop bit.
void reportCrash(const char* name);

// Calls a void() entry of a script or strategy library inside the crash
// guard. Returns 1 when it returned, 0 when it crashed (then reported under
// name, null = "function"). A null entry is not called and returns 1.
int callScriptEntry(void* entry, const char* name);
// The same for an entry that takes one pointer and returns an int (`tavro`);
// *result is 0 after a crash.
int callScriptEntry(void* entry, void* argument, int* result, const char* name);

}  // namespace engine
