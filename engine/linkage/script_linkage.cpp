// The compile driver of the main script, its image, the runtime function
// table and the guarded entry calls. Talks to the compiler only through the
// compiler services; reports only through the message printer.
#include "engine/linkage/script_linkage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/compiler_services.h"
#include "engine/run/global_state.h"
#include "platform/crash_guard.h"
#include "platform/folders.h"
#include "ui/main_window.h"

namespace engine {

namespace {

constexpr uint32_t kImageRoom = 0x100000;
constexpr int kCompilerMessageSize = 256;
constexpr int kCrashTextSize = 128;

RuntimeFunctionTable table;
CodeImage* mainImage = nullptr;
CodeImage* secondImage = nullptr;
char* sourceBuffer = nullptr;
size_t sourceSize = 0;
char compilerMessage[kCompilerMessageSize];

std::string shortName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- callbacks handed to the compiler

int messageOutput(const char* text) {
  if (!text) return 0;
  std::snprintf(compilerMessage, sizeof compilerMessage, "%s", text);
  if (static_cast<unsigned char>(text[0]) > '.') printMessage(kPrintWindow, "\n");
  printMessage(kPrintWindow, "%s", text);
  return 0;
}

int undefinedFunctionCalled() {
  printMessage(kPrintWindow | kPrintClass2, "\nUndefined function called!");
  return 0;
}

void* resolveUndefined(const char* name) {
  if (!findScriptExport("scriptVersion"))
    printMessage(kPrintWindow | kPrintClass2, "\nUndefined function: %s", name ? name : "");
  return reinterpret_cast<void*>(&undefinedFunctionCalled);
}

// Script printf texts: "#..." to the window at any verbosity, "&..." to the
// diagnostics file only, others to window and log in the last sample cycle.
int printfSink(const char* text) {
  if (reinterpret_cast<uintptr_t>(text) < 99999) {
    printMessage(kPrintWindow | kPrintClass2, "\nWrong printf parameters");
    return 0;
  }
  if (text[0] == '#')
    printMessage(0x66, "%s", text + 1);
  else if (text[0] == '&')
    writeDiagnostics("%s", text + 1);
  else
    printMessage(0x25, "%s", text);
  return 0;
}

int debugHookStub(int, int) { return 0; }

void installCallbacks() {
  compilerMessage[0] = '\0';
  HostCallbacks callbacks;
  callbacks.messageOutput = messageOutput;
  callbacks.resolveUndefined = resolveUndefined;
  callbacks.printfSink = printfSink;
  callbacks.debuggerHook = debugHookStub;
  compilerServices().SetHostCallbacks(callbacks);
}

// ---- source

bool readSource(const char* path) {
  freeMemory(sourceBuffer);
  sourceBuffer = nullptr;
  sourceSize = 0;
  FILE* f = std::fopen(platform::convertPath(path).c_str(), "rb");
  if (!f) {
    printMessage(kPrintWindow, "\nError 062: Can't open %s", shortName(path).c_str());
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::rewind(f);
  sourceBuffer = static_cast<char*>(allocMemory(static_cast<uint64_t>(size > 0 ? size : 0) + 1, "SRC"));
  if (sourceBuffer) {
    sourceSize = std::fread(sourceBuffer, 1, static_cast<size_t>(size > 0 ? size : 0), f);
    sourceBuffer[sourceSize] = '\0';
  }
  std::fclose(f);
  return sourceBuffer != nullptr;
}

// "#include <default.c>" in front of a source that includes nothing.
void addDefaultInclude() {
  if (!sourceBuffer || sourceSize == 0) return;
  if (std::strstr(sourceBuffer, "\n#include") || std::strncmp(sourceBuffer, "#include", 8) == 0)
    return;
  const std::string text = std::string("#include <default.c>\n") + sourceBuffer + "\r\n";
  char* buffer = static_cast<char*>(allocMemory(text.size() + 1, "SRC"));
  if (!buffer) return;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  freeMemory(sourceBuffer);
  sourceBuffer = buffer;
  sourceSize = text.size();
}

int codePositionOption() {
  if (g->RunState & kRunTrade) return 2;
  const bool exe = testFlag(static_cast<int>(kModeBuildExe)) ||
                   (ui::theMainWindow && ui::theMainWindow->compileOnly);
  return exe ? 0 : 2;
}

bool buildMainImage(const char* define) {
  CompilerServices& c = compilerServices();
  addDefaultInclude();
  if (define && define[0]) c.DefineSymbol(define, define);
  c.SetDebugFlag(0);
  c.CompilerOption(codePositionOption());
  printMessage(kPrintWindow, "compiling..");
  ICodeText* code = c.CompileScript(sourceBuffer);
  if (!code) return false;
  printMessage(kPrintWindow, ".");
  uint32_t size = kImageRoom;
  CodeImage* image = nullptr;
  if (!c.LoadCompiledCode(code, &image, &size) || !image) return false;
  printMessage(kPrintWindow, ".");
  mainImage = image;
  return true;
}

struct EntryCall {
  void* entry;
  void* argument;
  int result;
};

void callVoid(void* p) {
  auto* call = static_cast<EntryCall*>(p);
  reinterpret_cast<void (*)()>(call->entry)();
}

void callWithPointer(void* p) {
  auto* call = static_cast<EntryCall*>(p);
  call->result = reinterpret_cast<int (*)(void*)>(call->entry)(call->argument);
}

}  // namespace

RuntimeFunctionTable& runtimeFunctionTable() { return table; }

void fillRuntimeFunctionTable(int full) {
  if (full) mainImage = nullptr;
  secondImage = nullptr;
  sourceBuffer = nullptr;
  sourceSize = 0;
  compilerServices().ResetCompiler();
  // The words are written by the script-function registrations; until they
  // exist every word is 0, which a library must not call.
  std::memset(&table, 0, sizeof table);
  setFunctionTable(&table);
  g->FunctionTable = &table;
}

void releaseCompiledScript(int full) {
  if (mainImage) {
    freeMemory(sourceBuffer);
    sourceBuffer = nullptr;
    sourceSize = 0;
    if (secondImage) compilerServices().FreeImage(secondImage);
    secondImage = nullptr;
    if (full >= 1) {
      compilerServices().FreeImage(mainImage);
      mainImage = nullptr;
    }
  }
  compilerServices().ShutdownCompiler();
}

CodeImage* compileMainScript(const char* path, const char* define, int sourceHandedOver) {
  installCallbacks();
  if (!mainImage) {
    if (!sourceHandedOver && !readSource(path)) return nullptr;
    if (!buildMainImage(define)) return nullptr;
  }
  CompilerServices& c = compilerServices();
  if (void** slot = c.RegisterApiVariable(mainImage, "g")) *slot = &g;
  printMessage(kPrintWindow, ".");
  // An image that failed to link must never run: it is dropped.
  if (!c.LinkImage(mainImage)) {
    c.FreeImage(mainImage);
    mainImage = nullptr;
    return nullptr;
  }
  printMessage(kPrintWindow, ".");
  return mainImage;
}

CodeImage* compiledScript() { return mainImage; }

void* findScriptExport(const char* name) {
  return mainImage ? compilerServices().FindExport(mainImage, name) : nullptr;
}

void reportCrash(const char* name) {
  char text[kCrashTextSize];
  std::snprintf(text, sizeof text, "\nError 111: Crash in %s", name ? name : "function");
  const char* function = nullptr;
  if (mainImage && compilerServices().FindFunctionAt(mainImage, 0, &function) && function)
    printMessage(kPrintWindow | kPrintLog | kPrintAlert | kPrintError, "%s: %s() at bar %i", text,
                 function, g->CurrentBar);
  else
    printMessage(kPrintWindow | kPrintLog | kPrintAlert | kPrintError, "%s at bar %i", text,
                 g->CurrentBar);
  g->StatusFlags |= kStatusStop;
}

int callScriptEntry(void* entry, const char* name) {
  if (!entry) return 1;
  EntryCall call{entry, nullptr, 0};
  if (platform::guardedCall(callVoid, &call) == 0) return 1;
  reportCrash(name);
  return 0;
}

int callScriptEntry(void* entry, void* argument, int* result, const char* name) {
  EntryCall call{entry, argument, 0};
  if (result) *result = 0;
  if (!entry) return 1;
  if (platform::guardedCall(callWithPointer, &call) != 0) {
    reportCrash(name);
    return 0;
  }
  if (result) *result = call.result;
  return 1;
}

}  // namespace engine
