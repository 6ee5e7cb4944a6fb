// The compiler library's flat entries, in the order the host uses them:
// reset, callbacks and options (host_callbacks.h), compile, load, register,
// link, find entry points and functions at an address, free, shut down. Every
// entry takes 32-bit words and C strings, returns a 32-bit word and removes
// its own arguments. Entries that copy into a caller's buffer take its size
// and copy bounded (always NUL-terminated when the size is not 0). Null
// images and names make the lookups return 0 without touching anything.
// Process-wide state, host's one thread, not re-entrant; nothing throws.
//
// A code image is the first byte of the block LoadCompiledCode hands out; it
// belongs to the host until FreeImage.
#pragma once
#include <cstdint>

#include "compiler/back/host_callbacks.h"

extern "C" {

// A new compiler object and variable reader; position trace word 0. The host
// calls ShutdownCompiler before.
void TAVRO_STDCALL ResetCompiler();

// Predefines a preprocessor symbol for the following compiles.
void TAVRO_STDCALL DefineSymbol(const char* name, const char* value);

// Compiles a script's source text; returns the intermediate-code text, the
// empty string when the compile failed. Valid until the next compile or
// ShutdownCompiler.
const char* TAVRO_STDCALL CompileScript(const char* source);
// Names the source text of the next CompileScript: the path of the script
// file it was read from, and the line number of its first line (1, or less
// when the host put lines of its own in front). Error messages then name the
// file and count its own lines. Used once: the compile after it forgets it.
void TAVRO_STDCALL SetSourceName(const char* path, int32_t firstLine);
// The same for a script file the library reads itself.
const char* TAVRO_STDCALL CompileLoadedScript(const char* path);

// Loads an intermediate-code text into a new image. *size carries a code
// limit in (kept only strictly between 0x100000 and 0x2800000) and the
// allocated size out. Non-zero with *image set on success; 0 with *image 0
// otherwise.
int32_t TAVRO_STDCALL LoadCompiledCode(const char* icode, uint8_t** image, uint32_t* size);

// The address of a script global named by `path` inside the image's data
// block, 0 when unknown. "->" counts as "."; the first part names the global.
// When `typeCode` and `lastOffset` are both given, further parts are followed
// as struct members (through pointers, whose held address is taken; a null
// pointer gives 0), and the outputs get the type code of the last part
// (ParseApiType), its type text (bounded into typeName) and its offset in
// its struct. Each output may be null.
void* TAVRO_STDCALL RegisterApiVariable(uint8_t* image, const char* path, uint32_t* typeCode, char* typeName,
                                        uint32_t typeNameSize, uint32_t* lastOffset);
// Stores `value` into the slot of `path`; for a pointer variable the
// variable's initial value is then written where the value points. 1 stored,
// 0 no slot.
int32_t TAVRO_STDCALL SetApiVariable(uint8_t* image, const char* path, uint32_t value);
// The global after `address` in address order (address 0: the first one),
// its name copied into `name`; returns RegisterApiVariable of that name, 0
// when there is none.
void* TAVRO_STDCALL NextApiVariable(uint8_t* image, char* name, uint32_t nameSize, uintptr_t address,
                                    uint32_t* typeCode, char* typeName, uint32_t typeNameSize,
                                    uint32_t* lastOffset);
// The same for the global exactly at `address`.
void* TAVRO_STDCALL ApiVariableAt(uint8_t* image, char* name, uint32_t nameSize, uintptr_t address,
                                  uint32_t* typeCode, char* typeName, uint32_t typeNameSize, uint32_t* lastOffset);

// Registers a host function under `name` (overload 0) or name + "@" + the
// overload number; a second registration under one key replaces the first.
// Returns 1.
int32_t TAVRO_STDCALL RegisterApiFunction(const char* name, const void* address, int32_t overload);

// Resolves the image's imports and relocates it; exactly once per image.
// Always 1.
int32_t TAVRO_STDCALL LinkImage(uint8_t* image);

// After linking: the address of the script function `name`; 0 when absent.
void* TAVRO_STDCALL FindExport(uint8_t* image, const char* name);

// The script function whose code holds `address` (0: the position trace
// word). On 1 the outputs given get its name (pointing into the image), its
// frame bytes, its parameter bytes and its address; 0 when none holds it.
int32_t TAVRO_STDCALL FindFunctionAt(uint8_t* image, uintptr_t address, const char** name, uint32_t* frameBytes,
                                     uint32_t* parameterBytes, void** functionAddress);

// Of the script functions above `address`, the lowest: its name copied into
// `name` and its address returned; 0 when there is none.
uint32_t TAVRO_STDCALL FindSymbolAbove(uint8_t* image, char* name, uint32_t nameSize, uintptr_t address);

// Copies the image's data block into `buffer`, at most `bufferSize` bytes;
// RestoreImageData copies it back. Both return the image, and do nothing
// when an argument is 0.
uint8_t* TAVRO_STDCALL CopyImageData(uint8_t* image, void* buffer, uint32_t bufferSize);
uint8_t* TAVRO_STDCALL RestoreImageData(uint8_t* image, const void* buffer, uint32_t bufferSize);

// The text the preprocessor holds for `name`, or the name itself when it is
// not defined or is a function-like definition.
const char* TAVRO_STDCALL FindMarkerText(const char* name);

// The checked-variable functions of a type (see data_checker.h).
int32_t TAVRO_STDCALL RegisterCheckFunctions(const char* type, uint32_t initFunction, uint32_t parseFunction,
                                             uint32_t allocFunction, uint32_t priority);
int32_t TAVRO_STDCALL RunCheckerFunctions(uint8_t* image);

// The debugger (debugger.h). AttachDebugger reads the image's debug
// information and installs the break callback (file path, line; stdcall).
// DebugCommand starts a run of `entry` (0: the image's first byte) in a mode:
// -1 on the caller's thread without break points, 0 to the next user break
// point, 1 step into, 2 step over (both from the main entry's first line).
// DebugContinue lets a stopped run go on in a mode (-1 also forgets the break
// points). SetSourceBreakPoint sets or removes a break point at a source line
// (0 when the line has no code). StopScriptThread ends the run; BreakAt
// reports a stop at a code address as if a site there had been reached. All
// return 1 unless said otherwise.
int32_t TAVRO_STDCALL AttachDebugger(uint8_t* image, int32_t(TAVRO_STDCALL* onBreak)(const char* file, int32_t line));
int32_t TAVRO_STDCALL DebugCommand(int32_t mode, uint32_t entry);
int32_t TAVRO_STDCALL DebugContinue(int32_t mode);
int32_t TAVRO_STDCALL SetSourceBreakPoint(const char* file, int32_t line, int32_t on);
int32_t TAVRO_STDCALL StopScriptThread();
int32_t TAVRO_STDCALL BreakAt(uint32_t address);

// Writes the image as a Windows program on the stub "PE.DAT" of the program
// folder (executable_writer.h). 1 written; 0 with a message when the stub is
// missing or unusable or the file can't be written.
int32_t TAVRO_STDCALL WriteExecutable(const uint8_t* image, uint32_t imageSize, const char* path);

// Releases the image's memory; 1 released, 0 for a null image.
int32_t TAVRO_STDCALL FreeImage(uint8_t* image);

// Ends the compiler state: compile result, compiler object, variable reader,
// API definitions and host functions. Loaded images are not touched.
void TAVRO_STDCALL ShutdownCompiler();

// Reads "api.def" from the program folder into the API definitions; the
// host calls it once at start-up.
void TAVRO_STDCALL LoadApiDef();

}
