// What the engine calls in the script compiler and its run-time: host
// callbacks, compile, load, register, link, symbol lookup and release of code
// images, the API definition file and the built-in function table. The engine
// reaches the compiler only through this interface, installed in the service
// record (engine/state/service_record.h): the program installs the compiler
// library's implementation at start-up (bindings/
// compiler_library_services.h). No method has a default.
// Method names are the compiler library's own. GUI thread only; the compiler
// is not re-entrant.
#pragma once
#include <cstdint>

namespace engine {

// The intermediate-code text and the linked code image; their layouts belong
// to the compiler.
struct ICodeText;
struct CodeImage;

#ifndef TAVRO_STDCALL
// Compiler entries and host callbacks remove their own arguments.
#define TAVRO_STDCALL __attribute__((stdcall))
#endif

// The four callbacks installed before every compile, load and link, in the
// form the compiler calls them (stdcall, one or two 32-bit words).
struct HostCallbacks {
  // Every message of compiler, loader and linker; a non-zero answer asks the
  // compiler to stop.
  int32_t(TAVRO_STDCALL* onMessage)(const char* text) = nullptr;
  // Address to bind for an import that nothing else resolves.
  void*(TAVRO_STDCALL* onUndefinedFunction)(const char* name) = nullptr;
  // The text of every printf of compiled code.
  int32_t(TAVRO_STDCALL* onPrintf)(const char* text) = nullptr;
  // The pragmas the preprocessor does not handle itself (name, value).
  int32_t(TAVRO_STDCALL* onPragma)(const char* name, const char* value) = nullptr;
};

class CompilerServices {
 public:
  virtual ~CompilerServices() = default;

  virtual void SetHostCallbacks(const HostCallbacks& callbacks) = 0;
  // 1 returns the option word; any other value sets it.
  virtual int CompilerOption(int value) = 0;
  virtual void SetDebugFlag(int on) = 0;
  virtual void DefineSymbol(const char* name, const char* value) = 0;
  // Discards the machine-code state; the option word becomes 0.
  virtual void ResetCompiler() = 0;
  // Names the next CompileScript's text: the script file's path and the line
  // number of the text's first line (below 1 when lines were put in front),
  // for the compiler's error messages.
  virtual void SetSourceName(const char* path, int firstLine) = 0;
  // The intermediate-code text of a script source, or null when compiling
  // failed (an implementation turns the compiler's empty text into null).
  virtual ICodeText* CompileScript(const char* source) = 0;
  // Builds the image; *size: in the room offered, out the image size. Non-zero on success.
  virtual int LoadCompiledCode(ICodeText* code, CodeImage** image, uint32_t* size) = 0;
  virtual int RegisterApiFunction(const char* name, void* address, int overload) = 0;
  // Address of the image's slot for a variable, or null.
  virtual void** RegisterApiVariable(CodeImage* image, const char* name) = 0;
  virtual int LinkImage(CodeImage* image) = 0;
  virtual void* FindExport(CodeImage* image, const char* name) = 0;
  // Non-zero when the address (0: the recorded code position) lies in a
  // function of the image; *functionName then names it.
  virtual int FindFunctionAt(CodeImage* image, uintptr_t address, const char** functionName) = 0;
  virtual void FreeImage(CodeImage* image) = 0;
  virtual void ShutdownCompiler() = 0;
  // Reads "api.def" from the program folder into the definition map.
  virtual void LoadApiDef() = 0;
};

// Puts the implementation in the service record (null: not installed). Not
// owned.
void setCompilerServices(CompilerServices* services);
// The installed implementation; a missing one stops the program with
// "service CompilerServices not installed".
CompilerServices& compilerServices();

}  // namespace engine
