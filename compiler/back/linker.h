// The linker: makes a loaded CodeImage callable in place. Import slots get
// the addresses of host functions (ApiFunctionMap), built-in C run-time
// functions (BuiltinFunctionTable), functions of outside libraries named by
// API definitions, the host's stand-in for unknown names or the error stub;
// the script's function slots and data pointers become absolute addresses.
// Also the run-time support that compiled code reaches through the built-in
// table: the printf box, DefineApi and the library wrappers. Linking never
// fails; a name nothing resolves fails only when it is called, and then
// returns 0. Runs on the host's thread before any script code; nothing here
// throws or ends a thread.
#pragma once
#include <cstdint>

#include "compiler/back/host_callbacks.h"

namespace compiler {

class CFunctionCall {
 public:
  virtual ~CFunctionCall() = default;

  // Links `image` in place: resolves every import into its slot, adds the
  // code block's address to every function slot and the data block's address
  // to every data relocation below the data size. Not idempotent: an image
  // is linked exactly once. Returns 0; a null image does nothing.
  static int RelocateImage(uint8_t* image);

  // Resolves one import string ("name;definition"), cutting it at its ";":
  // ApiFunctionMap, then the built-in table, then DefineApi of the
  // definition, then the host's onUndefinedFunction, else (also when the host
  // answers 0) ErrorStub. 0 when the string holds no ";".
  static uint32_t ResolveImport(char* importString);

  // "library!function": the function's address in that library, loaded
  // (and kept loaded) on first use; 0 for a null, empty or "!"-less text, and
  // 0 with a message when the library or the function is not found. Works on
  // a private copy; the caller's text is not changed. Callable by scripts.
  static void* TAVRO_STDCALL DefineApi(const char* definition);

  // printf for scripts: formats into 4096 bytes (a longer text is cut) and
  // hands the text to onPrintf, or to a message box captioned "printf" when
  // the host installed none. Returns 0.
  static int printfBox(const char* format, ...);

  // What a call of a name nothing resolved reaches when the host gave no
  // stand-in: writes "Function Error!" through WriteMessage and returns 0.
  static int ErrorStub();
};

// One entry of the built-in table: a name scripts call without registration.
struct BuiltinFunction {
  const char* name;
  const void* address;
};

constexpr int kBuiltinFunctionCount = 46;
// C run-time functions (cdecl), the library wrappers LoadLibrary,
// GetProcAddress and Sleep and DefineApi (stdcall), printf (the printf box);
// searched in table order, names matched exactly.
extern const BuiltinFunction BuiltinFunctionTable[kBuiltinFunctionCount];

// The address of built-in `name`, null when it is not in the table.
const void* findBuiltinFunction(const char* name);

// Opens a library that a script or "api.def" names. A name ending in ".dll"
// stands for the same name with ".so", a name without extension gets ".so";
// a bare name is looked up in the program folder, then on the system's
// library path; a relative path is taken from the program folder. The
// current folder is never searched first. Null when not found.
void* openScriptLibrary(const char* name);

// The wrappers that scripts call under the names LoadLibrary, GetProcAddress
// and Sleep; they remove their own arguments.
void* TAVRO_STDCALL LoadLibraryA(const char* name);
void* TAVRO_STDCALL GetProcAddress(void* library, const char* name);
void TAVRO_STDCALL Sleep(uint32_t milliseconds);

}  // namespace compiler
