// The compile drivers of the main script and of generated rule files, their
// images, the runtime function table and the guarded entry calls. Talks to
// the compiler only through the compiler services; reports only through the
// message printer.
#include "engine/linkage/script_linkage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/linkage/compiled_code_files.h"
#include "engine/linkage/linkage_state.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/linkage/script_registrations.h"
#include "engine/messages/message_printer.h"
#include "engine/state/compiler_services.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "platform/crash_guard.h"
#include "platform/executable_memory.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/script_stack.h"

namespace engine {

namespace {

constexpr int kCrashTextSize = 128;
constexpr int kFunctionNameSize = 32;
constexpr char kDefaultInclude[] = "#include <default.c>\n";

RuntimeFunctionTable table;
LinkageState state;
char functionName[kFunctionNameSize];
// Lines that addDefaultInclude put in front of the source.
int prependedLines = 0;

std::string shortName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withExtension(const std::string& path, const char* extension) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasDot ? path.substr(0, dot) : path) + extension;
}

bool fileExists(const char* path) {
  return path && *path && platform::fileStatus(platform::convertPath(path), nullptr, nullptr);
}

void installCallbacks() {
  clearCompilerMessage();
  compilerServices().SetHostCallbacks(scriptHostCallbacks());
}

void freeSource() {
  freeMemory(state.source);
  state.source = nullptr;
  state.sourceSize = 0;
}

// The most a script's source can hold: far more than any script or rule
// file; the compiler takes it whole.
constexpr int64_t kMaxSourceSize = int64_t{64} << 20;

// The whole file as a NUL-terminated text of the engine allocator; null when
// it can't be opened or read, or is larger than any source. size receives
// its length.
char* readText(const char* path, size_t* size) {
  FILE* file = openFile(("#" + platform::convertPath(path)).c_str(), "rb", kMaxSourceSize);
  if (!file) return nullptr;
  char* text = nullptr;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    std::rewind(file);
    if (length >= 0) text = static_cast<char*>(allocMemory(uint64_t(length) + 1, "SRC"));
    if (text) {
      *size = std::fread(text, 1, static_cast<size_t>(length), file);
      text[*size] = '\0';
    }
  }
  std::fclose(file);
  return text;
}

// "Error 062: Can't open <script>", with the reason when the file is there
// but larger than any source.
void reportSourceNotRead(const char* path) {
  int64_t size = 0;
  const bool tooLarge = path && platform::fileStatus(platform::convertPath(path), &size, nullptr) &&
                        size > kMaxSourceSize;
  const std::string name = shortName(path ? path : "");
  if (tooLarge)
    printMessage(kPrintWindow, "\nError 062: Can't open %s (too large for a script)", name.c_str());
  else
    printMessage(kPrintWindow, "\nError 062: Can't open %s", name.c_str());
}

int codePositionOption() {
  if (isTradeRun()) return 2;
  const bool exe = testFlag(static_cast<int>(kModeBuildExe)) || windowPort().compileOnly();
  return exe ? 0 : 2;
}

// Compiles and loads the source into the main image and keeps its copy.
// Messages name the script file and count its own lines.
bool buildMainImage(const char* path, const char* define) {
  CompilerServices& c = compilerServices();
  prependedLines = 0;
  addDefaultInclude(nullptr);
  if (define && define[0]) c.DefineSymbol(define, define);
  c.SetDebugFlag(0);
  c.CompilerOption(codePositionOption());
  printMessage(kPrintWindow, "compiling..");
  if (state.source) c.SetSourceName(path ? path : "", 1 - prependedLines);
  ICodeText* code = state.source ? c.CompileScript(state.source) : nullptr;
  printMessage(kPrintWindow, ".");
  if (!code) return false;
  uint32_t size = kImageRoom;
  CodeImage* image = nullptr;
  if (!c.LoadCompiledCode(code, &image, &size) || !image) return false;
  printMessage(kPrintWindow, ".");
  state.mainImage = image;
  state.mainImageSize = size;
  state.mainImageFromFile = false;
  state.imageCopy = static_cast<unsigned char*>(allocMemory(size, "EXE"));
  state.imageCopySize = state.imageCopy ? size : 0;
  if (state.imageCopy) std::memcpy(state.imageCopy, image, size);
  return true;
}

void freeRuleImage() {
  if (state.secondImage) compilerServices().FreeImage(state.secondImage);
  state.secondImage = nullptr;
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

LinkageState& linkageState() { return state; }

void freeMainImage() {
  if (!state.mainImage) return;
  if (state.mainImageFromFile)
    platform::freeExecutable(state.mainImage, state.mainImageSize);
  else
    compilerServices().FreeImage(state.mainImage);
  state.mainImage = nullptr;
  state.mainImageSize = 0;
  state.mainImageFromFile = false;
}

RuntimeFunctionTable& runtimeFunctionTable() { return table; }

void fillRuntimeFunctionTable(int full) {
  if (full) {
    state.mainImage = nullptr;
    state.mainImageSize = 0;
    state.mainImageFromFile = false;
  }
  state.secondImage = nullptr;
  state.imageCopy = nullptr;
  state.imageCopySize = 0;
  state.source = nullptr;
  state.sourceSize = 0;
  CompilerServices& compiler = compilerServices();
  compiler.ResetCompiler();
  compiler.LoadApiDef();
  resetStandInReports();
  writeRuntimeFunctionWords(table);
  setFunctionTable(&table);
  g->FunctionTable = &table;
}

void releaseCompiledScript(int full) {
  freeSource();
  freeMemory(state.imageCopy);
  state.imageCopy = nullptr;
  state.imageCopySize = 0;
  freeRuleImage();
  if (full >= 1) freeMainImage();
  resetParameterWords();
  compilerServices().ShutdownCompiler();
}

void addDefaultInclude(const char* extraFile) {
  if (!state.source || state.sourceSize == 0) return;
  if (std::strstr(state.source, "\n#include") || std::strncmp(state.source, "#include", 8) == 0)
    return;
  std::string front = kDefaultInclude;
  if (fileExists(extraFile)) front += std::string("#include \"") + extraFile + "\"\n";
  prependedLines = static_cast<int>(std::count(front.begin(), front.end(), '\n'));
  const std::string text = front + std::string(state.source, state.sourceSize) + "\r\n";
  char* buffer = static_cast<char*>(allocMemory(text.size() + 1, "SRC"));
  if (!buffer) return;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  freeMemory(state.source);
  state.source = buffer;
  state.sourceSize = text.size();
}

CodeImage* compileMainScript(const char* path, const char* define, int sourceHandedOver) {
  installCallbacks();
  if (!sourceHandedOver && !fileExists(path) && path && *path)
    loadCompiledScript(withExtension(path, ".x").c_str());
  if (!state.mainImage) {
    if (sourceHandedOver) {
      state.sourceSize = 0;
    } else {
      freeSource();
      state.source = path ? readText(path, &state.sourceSize) : nullptr;
      if (!state.source) {
        reportSourceNotRead(path);
        return nullptr;
      }
    }
    if (!buildMainImage(path, define)) return nullptr;
  }
  CompilerServices& c = compilerServices();
  registerGlobalStateVariable(state.mainImage);
  registerScriptApi();
  printMessage(kPrintWindow, ".");
  // An image that failed to link must never run: it is dropped.
  if (!c.LinkImage(state.mainImage)) {
    freeMainImage();
    return nullptr;
  }
  printMessage(kPrintWindow, ".");
  return state.mainImage;
}

CodeImage* compileScriptFile(const char* path) {
  installCallbacks();
  freeRuleImage();
  size_t size = 0;
  char* text = path ? readText(path, &size) : nullptr;
  if (!text) {
    reportSourceNotRead(path);
    return nullptr;
  }
  CompilerServices& c = compilerServices();
  c.SetSourceName(path, 1);
  ICodeText* code = c.CompileScript(text);
  freeMemory(text);
  if (!code) return nullptr;
  uint32_t room = kImageRoom;
  CodeImage* image = nullptr;
  if (!c.LoadCompiledCode(code, &image, &room) || !image) return nullptr;
  state.secondImage = image;
  registerRuleFunctions();
  if (!c.LinkImage(image)) {
    freeRuleImage();
    return nullptr;
  }
  return image;
}

int registerScriptVariable(CodeImage* image, const char* name, const void* address) {
  void** slot = image ? compilerServices().RegisterApiVariable(image, name) : nullptr;
  if (!slot) return 0;
  // The slot lies in the image's data block, which starts at an odd offset,
  // so it may be misaligned.
  std::memcpy(slot, &address, sizeof address);
  return 1;
}

int registerGlobalStateVariable(CodeImage* image) { return registerScriptVariable(image, "g", &scriptState); }

CodeImage* compiledScript() { return state.mainImage; }
CodeImage* compiledRules() { return state.secondImage; }
const char* scriptSource() { return state.source; }

void* findScriptExport(const char* name) {
  return state.mainImage ? compilerServices().FindExport(state.mainImage, name) : nullptr;
}

const char* scriptFunctionName(const void* address) {
  const char* name = nullptr;
  functionName[0] = '\0';
  if (state.mainImage &&
      compilerServices().FindFunctionAt(state.mainImage, reinterpret_cast<uintptr_t>(address) + 4,
                                        &name) &&
      name)
    std::snprintf(functionName, sizeof functionName, "%s", name);
  return functionName;
}

GlobalState* scriptState = &globalState;

namespace {
// After a call into script code: the script's `g` set back when it changed
// (reported); the signal, or kStateChanged for a call that returned with `g`
// changed.
int checkScriptState(int signal) {
  if (scriptState == g) return signal;
  scriptState = g;
  printMessage(kPrintWindowLog | kPrintError, "\nError 111: the script changed g at bar %i", g->CurrentBar);
  return signal == 0 ? kStateChanged : signal;
}
}  // namespace

namespace {
unsigned scriptCalls = 0;
}  // namespace

int guardedScriptCall(void (*fn)(void*), void* argument) {
  ++scriptCalls;
  scriptState = g;
  return checkScriptState(platform::guardedCallOnScriptStack(fn, argument));
}

bool prepareArmedEntryCalls(platform::ArmedScriptCalls* calls) { return platform::prepareArmedScriptCalls(calls); }

int scriptStateRestored(int signal) { return checkScriptState(signal); }

void landArmedEntryCalls(platform::ArmedScriptCalls* calls) {
  checkScriptState(platform::landArmedScriptCalls(calls));
}

namespace {
// text, then ": <function>() at bar <n>" with the function given or else the
// one that the last recorded code position names, or " at bar <n>" without
// either (window, log, alert, context); then the stop bit.
void reportWithScriptPlace(const char* text, const char* function) {
  constexpr int kMode = kPrintWindow | kPrintLog | kPrintAlert | kPrintError;
  if (!function && state.mainImage && !compilerServices().FindFunctionAt(state.mainImage, 0, &function))
    function = nullptr;
  if (function && *function)
    printMessage(kMode, "%s: %s() at bar %i", text, function, g->CurrentBar);
  else
    printMessage(kMode, "%s at bar %i", text, g->CurrentBar);
  g->StatusFlags |= kStatusStop;
}
}  // namespace

void reportCrash(const char* name) {
  char text[kCrashTextSize];
  std::snprintf(text, sizeof text, "\nError 111: Crash in %s", name ? name : "function");
  reportWithScriptPlace(text, nullptr);
}

void reportSeriesOverwrite(const char* function) {
  reportWithScriptPlace("\nError 111: Write outside a series", function ? function : "");
}

unsigned scriptCallCount() { return scriptCalls; }

int callScriptEntry(void* entry, const char* name) {
  if (!entry) return 1;
  EntryCall call{entry, nullptr, 0};
  if (guardedScriptCall(callVoid, &call) == 0) return 1;
  reportCrash(name);
  return 0;
}

int callScriptEntry(void* entry, void* argument, int* result, const char* name) {
  EntryCall call{entry, argument, 0};
  if (result) *result = 0;
  if (!entry) return 1;
  if (guardedScriptCall(callWithPointer, &call) != 0) {
    reportCrash(name);
    return 0;
  }
  if (result) *result = call.result;
  return 1;
}

}  // namespace engine
