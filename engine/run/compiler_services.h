// What the engine calls in the script compiler and its run-time: host
// callbacks, compile, load, register, link, symbol lookup and release of code
// images, the API definition file and the built-in function table. The engine
// reaches the compiler only through this interface; the compiler library
// registers its implementation at start-up. Until then (and in engine tests)
// the default below compiles nothing: it reports through the installed
// message-output callback that no compiler is there and returns no image.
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

  virtual void SetHostCallbacks(const HostCallbacks& callbacks) { callbacks_ = callbacks; }
  // 1 returns the option word; any other value sets it.
  virtual int CompilerOption(int value) {
    if (value == 1) return option_;
    option_ = value;
    return value;
  }
  virtual void SetDebugFlag(int on) { (void)on; }
  virtual void DefineSymbol(const char* name, const char* value) { (void)name, (void)value; }
  // Discards the machine-code state; the option word becomes 0.
  virtual void ResetCompiler() { option_ = 0; }
  // Names the next CompileScript's text: the script file's path and the line
  // number of the text's first line (below 1 when lines were put in front),
  // for the compiler's error messages. Without a compiler there is nothing
  // to name.
  virtual void SetSourceName(const char* path, int firstLine) { (void)path, (void)firstLine; }
  // The intermediate-code text of a script source, or null when compiling
  // failed (an implementation turns the compiler's empty text into null).
  virtual ICodeText* CompileScript(const char* source) {
    (void)source;
    if (callbacks_.onMessage) callbacks_.onMessage("\nError 063: Script compiler not available");
    return nullptr;
  }
  // Builds the image; *size: in the room offered, out the image size. Non-zero on success.
  virtual int LoadCompiledCode(ICodeText* code, CodeImage** image, uint32_t* size) {
    (void)code, (void)image, (void)size;
    return 0;
  }
  virtual int RegisterApiFunction(const char* name, void* address, int overload) {
    (void)name, (void)address, (void)overload;
    return 1;
  }
  // Address of the image's slot for a variable, or null.
  virtual void** RegisterApiVariable(CodeImage* image, const char* name) {
    (void)image, (void)name;
    return nullptr;
  }
  virtual int LinkImage(CodeImage* image) {
    (void)image;
    return 0;
  }
  virtual void* FindExport(CodeImage* image, const char* name) {
    (void)image, (void)name;
    return nullptr;
  }
  // Non-zero when the address (0: the recorded code position) lies in a
  // function of the image; *functionName then names it.
  virtual int FindFunctionAt(CodeImage* image, uintptr_t address, const char** functionName) {
    (void)image, (void)address, (void)functionName;
    return 0;
  }
  virtual void FreeImage(CodeImage* image) { (void)image; }
  virtual void ShutdownCompiler() {}
  // Reads "api.def" from the program folder into the definition map.
  virtual void LoadApiDef() {}

 protected:
  HostCallbacks callbacks_;
  int option_ = 0;
};

// Registers the implementation (null: back to the default). Not owned.
void setCompilerServices(CompilerServices* services);
CompilerServices& compilerServices();

}  // namespace engine
