// The engine's compiler services forwarded to the compiler library's flat
// entries. The only engine code that includes the library's header.
#include "bindings/compiler_library_services.h"

#include "compiler/back/compiler_library.h"
#include "engine/state/compiler_services.h"

namespace engine {

namespace {

// The cast changes only the pointer's type: the engine holds an image as a CodeImage handle, the
// library as plain bytes, and both mean the same address.
uint8_t* bytes(CodeImage* image) { return reinterpret_cast<uint8_t*>(image); }

// Holds no state of its own. The leading "::" in each forwarding call matters: the methods carry
// the names of the library entries, so without it a method would call itself without end.
class CompilerLibraryServices final : public CompilerServices {
 public:
  void SetHostCallbacks(const HostCallbacks& c) override {
    ::SetHostCallbacks(c.onMessage, c.onUndefinedFunction, c.onPrintf, c.onPragma);
  }
  int CompilerOption(int value) override { return static_cast<int>(::CompilerOption(value)); }
  void SetDebugFlag(int on) override { ::SetDebugFlag(on); }
  void DefineSymbol(const char* name, const char* value) override { ::DefineSymbol(name, value); }
  void ResetCompiler() override { ::ResetCompiler(); }
  void SetSourceName(const char* path, int firstLine) override { ::SetSourceName(path, firstLine); }
  // The library answers a failed compile with an empty text; the engine
  // expects null.
  ICodeText* CompileScript(const char* source) override {
    // Null and empty text both become null here, so the engine has one failure value to test. The
    // text is not copied; the ICodeText pointer is the library's own pointer under another type,
    // and LoadCompiledCode casts it back.
    const char* text = ::CompileScript(source);
    if (!text || !*text) return nullptr;
    return reinterpret_cast<ICodeText*>(const_cast<char*>(text));
  }
  int LoadCompiledCode(ICodeText* code, CodeImage** image, uint32_t* size) override {
    // A local takes the result because the library writes a uint8_t* and the caller holds a
    // CodeImage*. The caller's pointer is overwritten even when ok reports failure, with null if
    // the library stored nothing.
    uint8_t* loaded = nullptr;
    int ok = ::LoadCompiledCode(reinterpret_cast<const char*>(code), &loaded, size);
    *image = reinterpret_cast<CodeImage*>(loaded);
    return ok;
  }
  int RegisterApiFunction(const char* name, void* address, int overload) override {
    return ::RegisterApiFunction(name, address, overload);
  }
  void** RegisterApiVariable(CodeImage* image, const char* name) override {
    // The engine's interface has no place for the entry's last four arguments, so they are passed
    // as null and zero.
    return static_cast<void**>(::RegisterApiVariable(bytes(image), name, nullptr, nullptr, 0, nullptr));
  }
  int LinkImage(CodeImage* image) override { return ::LinkImage(bytes(image)); }
  void* FindExport(CodeImage* image, const char* name) override { return ::FindExport(bytes(image), name); }
  int FindFunctionAt(CodeImage* image, uintptr_t address, const char** functionName) override {
    // Only the function name is asked for; the three remaining outputs are passed as null.
    return ::FindFunctionAt(bytes(image), address, functionName, nullptr, nullptr, nullptr);
  }
  void FreeImage(CodeImage* image) override { ::FreeImage(bytes(image)); }
  void ShutdownCompiler() override { ::ShutdownCompiler(); }
  void LoadApiDef() override { ::LoadApiDef(); }
};

CompilerLibraryServices library;

}  // namespace

// Registers the address of the static object, so nothing is allocated and a repeated call installs
// the same services again.
void attachCompilerLibrary() { setCompilerServices(&library); }

}  // namespace engine
