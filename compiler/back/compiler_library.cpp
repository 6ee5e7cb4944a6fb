// The compiler library's flat entries over the front end's driver, the loader,
// the linker and the program database. Owns the compile result, the variable
// reader of images and the text FindMarkerText hands out; never frees an image
// the host did not hand back through FreeImage.
#include "compiler/back/compiler_library.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/api_definitions.h"
#include "compiler/back/code_image.h"
#include "compiler/back/code_loader.h"
#include "compiler/back/debugger.h"
#include "compiler/back/executable_writer.h"
#include "compiler/back/linker.h"
#include "compiler/back/loaded_symbols.h"
#include "compiler/back/program_database.h"
#include "compiler/back/program_services.h"
#include "compiler/front/compiler_object.h"
#include "compiler/front/driver.h"

namespace {

using compiler::CMachineCodeInfo;
using compiler::CodeImageHeader;
using compiler::NameTableEntry;

// Backs the pointers that CompileScript and CompileLoadedScript return, so a host must copy the
// text before it compiles again or calls ShutdownCompiler.
std::string g_compileResult;
// One reader serves whichever image was attached last; the variable lookups below attach their own
// image before they use it. Null until codeInfo() first makes it and again after ShutdownCompiler.
CMachineCodeInfo* g_codeInfo = nullptr;
// Backs FindMarkerText's result until a later call finds another definition.
std::string g_markerText;
// The name and first line of the next CompileScript's text (SetSourceName).
std::string g_sourceName;
int32_t g_sourceFirstLine = 1;

// The compiler object, made when the host did not reset before.
CCompiler& compilerObject() {
  // Tested on every call, so the entries that come through here work without a ResetCompiler
  // before them.
  if (!g_compiler) createCompiler();
  return *g_compiler;
}

CMachineCodeInfo& codeInfo() {
  if (!g_codeInfo) g_codeInfo = new CMachineCodeInfo;
  return *g_codeInfo;
}

// Copies `text` into `buffer` of `size` bytes, cut to fit, NUL-terminated.
void copyBounded(char* buffer, uint32_t size, const char* text) {
  // A zero size must leave here: size - 1 below would wrap to the largest uint32_t and lift the
  // limit. With size 4, "hello" becomes "hel" and the NUL.
  if (!buffer || size == 0) return;
  const size_t length = std::min<size_t>(strlen(text), size - 1);
  memcpy(buffer, text, length);
  buffer[length] = 0;
}

uint32_t readWord(const uint8_t* at) {
  uint32_t value;
  // Copied bytewise because neither table entries nor data slots need lie on a 4-byte boundary;
  // the header before them is 69 bytes long.
  memcpy(&value, at, 4);
  return value;
}

// One entry of the function-reference table with its linked value.
struct FunctionEntry {
  // Points into the image's own name table, so it is valid only while the image is.
  const char* name;
  uint32_t value;  // the function's address once the image is linked
  // The position in the table, not in the returned vector. Function records follow the table's
  // order, so this is also the record number.
  uint32_t index;
};

// The entries of the image's function-reference table, up to its zero entry.
std::vector<FunctionEntry> functionEntries(const uint8_t* image) {
  std::vector<FunctionEntry> entries;
  const CodeImageHeader header = compiler::imageHeader(image);
  const uint8_t* table = image + header.functionRefTableOffset;
  const uint8_t* data = image + header.dataOffset;
  // The bound asks for a whole entry, so a table without a zero entry still ends the loop. An
  // entry's value is the offset of the function's slot in the data block, and the address is read
  // from that slot.
  for (uint32_t at = 0; at + sizeof(NameTableEntry) <= header.functionRefTableSize; at += sizeof(NameTableEntry)) {
    NameTableEntry entry;
    memcpy(&entry, table + at, sizeof entry);
    if (entry.nameOffset == 0) break;
    // A skipped entry still counts in the index, which keeps the later ones paired with their
    // records. The sum is made in 64 bits so that a huge offset cannot wrap past the test.
    if (entry.nameOffset >= header.functionRefTableSize || uint64_t(entry.value) + 4 > header.dataSize) continue;
    entries.push_back({reinterpret_cast<const char*>(table + entry.nameOffset), readWord(data + entry.value),
                       at / static_cast<uint32_t>(sizeof(NameTableEntry))});
  }
  return entries;
}

std::vector<std::string> splitPath(const char* path) {
  mfc_rep::String text(path);
  // Both member operators become dots, so "p->x.y" gives "p", "x" and "y". Even an empty path
  // yields one part, which is why callers may read element 0 unchecked.
  text.replace("->", ".");
  std::vector<std::string> parts;
  const std::string& all = text.str();
  size_t start = 0;
  for (size_t dot; (dot = all.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(all.substr(start, dot - start));
  parts.push_back(all.substr(start));
  return parts;
}

// Bytes of a global's storage by its type text: the sizes of the type words;
// arrays and structures at least one byte.
uint64_t storageBytes(const std::string& type) {
  // A prefix test, so type text that continues after POINTER also counts as four bytes; the other
  // words must match exactly.
  if (type.compare(0, 7, "POINTER") == 0) return 4;
  if (type == "CHAR") return 1;
  if (type == "SHORT") return 2;
  if (type == "LONG" || type == "FIXED" || type == "FLOAT") return 4;
  if (type == "DOUBLE") return 8;
  return 1;
}

}  // namespace

extern "C" {

// A name waiting from SetSourceName and the last compile result survive a reset, as neither is
// touched here.
void TAVRO_STDCALL ResetCompiler() {
  createCompiler();
  compiler::createDebugger();
  delete g_codeInfo;
  g_codeInfo = new CMachineCodeInfo;
  compiler::positionTraceWord = 0;
}

void TAVRO_STDCALL DefineSymbol(const char* name, const char* value) {
  if (!name) return;
  // A null value defines the name with empty text.
  compilerObject().setDefine(name, value ? value : "", 1);
}

const char* TAVRO_STDCALL CompileScript(const char* source) {
  compilerObject();
  const std::string name = g_sourceName;
  const int32_t firstLine = g_sourceFirstLine;
  g_sourceName.clear();
  g_sourceFirstLine = 1;
  g_compileResult = CompileToICode(source ? source : "", name, firstLine);
  return g_compileResult.c_str();
}

void TAVRO_STDCALL SetSourceName(const char* path, int32_t firstLine) {
  g_sourceName = path ? path : "";
  g_sourceFirstLine = firstLine;
}

// Does not use up a name set by SetSourceName; that stays waiting for the next CompileScript.
const char* TAVRO_STDCALL CompileLoadedScript(const char* path) {
  compilerObject();
  g_compileResult = compileLoadedSource(path ? path : "");
  return g_compileResult.c_str();
}

int32_t TAVRO_STDCALL LoadCompiledCode(const char* icode, uint8_t** image, uint32_t* size) {
  // Comes before the argument checks, so the reader lets go of its image even when the call is
  // then refused.
  codeInfo().clear();
  if (!image) return 0;
  *image = nullptr;
  if (!icode) return 0;
  return compiler::LoadICode(icode, image, size);
}

// Resolves a path such as "p->x" to an address inside the running script's storage. The first part
// must be a global; each further part is a member of the structure reached so far. Type code, type
// name and offset are written only on success, so after a null result they hold what the caller
// put there.
void* TAVRO_STDCALL RegisterApiVariable(uint8_t* image, const char* path, uint32_t* typeCode, char* typeName,
                                        uint32_t typeNameSize, uint32_t* lastOffset) {
  if (!image || !path || !*path) return nullptr;
  const std::vector<std::string> parts = splitPath(path);
  CMachineCodeInfo& info = codeInfo();
  info.attachImage(image);
  const auto& globals = info.varInfo().items();
  auto global = globals.find(parts[0]);
  if (global == globals.end()) return nullptr;
  const CodeImageHeader header = compiler::imageHeader(image);
  // Storage that does not lie whole inside the data block is not the
  // script's (a damaged or crafted image): nothing may be stored there.
  const uint64_t storage = storageBytes(global->second.Type.str());
  // With 100 bytes of data, a LONG at 96 passes because 96 + 4 is 100, while one at 97 is refused.
  if (global->second.Pos < 0 || uint64_t(uint32_t(global->second.Pos)) + storage > header.dataSize) return nullptr;
  uint8_t* address = image + header.dataOffset + global->second.Pos;
  std::string type = global->second.Type.str();
  std::string inner = global->second.PType.str();
  uint32_t offset = 0;
  // Members are followed only when the caller asks for both type code and offset. Otherwise the
  // result is the global named by the first part, whatever follows it in the path.
  if (typeCode && lastOffset) {
    for (size_t i = 1; i < parts.size(); ++i) {
      std::string structName = type;
      // A pointer is followed to the memory it holds and its inner type names the structure; any
      // other type names its structure itself. The script or host must have set the pointer to
      // live memory, since only null is caught here.
      if (type == "POINTER") {
        const uint32_t held = readWord(address);
        if (!held) return nullptr;
        address = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(held));
        structName = inner;
      }
      auto layout = info.structInfo().Structs.find(structName);
      if (layout == info.structInfo().Structs.end()) return nullptr;
      auto member = layout->second.items().find(parts[i]);
      if (member == layout->second.items().end()) return nullptr;
      // Assigned, not added: the caller gets the last member's offset within its own structure.
      // For "p->a.b" with a at 8 and b at 4, the address is p's target plus 12 and the offset is
      // 4.
      offset = static_cast<uint32_t>(member->second.Pos);
      address += offset;
      type = member->second.Type.str();
      inner = member->second.PType.str();
    }
  }
  if (typeCode) *typeCode = compiler::ParseApiType(type, inner);
  copyBounded(typeName, typeNameSize, type.c_str());
  if (lastOffset) *lastOffset = offset;
  return address;
}

int32_t TAVRO_STDCALL SetApiVariable(uint8_t* image, const char* path, uint32_t value) {
  uint8_t* slot = static_cast<uint8_t*>(RegisterApiVariable(image, path, nullptr, nullptr, 0, nullptr));
  if (!slot) return 0;
  memcpy(slot, &value, 4);
  // The call above attached the reader to this image, so the globals can be searched again without
  // attaching.
  const auto& globals = codeInfo().varInfo().items();
  auto global = globals.find(splitPath(path)[0]);
  if (global != globals.end() && global->second.Type.str().compare(0, 7, "POINTER") == 0) {
    // What the pointer points at gets the variable's initial value.
    compiler::writeInitialValue(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(value)), 4, global->second.PType,
                                mfc_rep::String(), global->second.Init, nullptr);
  }
  return 1;
}

// Steps through the image's variables by address; null ends the walk. The name is copied out
// before it is resolved, so it may be filled in even when the result is null.
void* TAVRO_STDCALL NextApiVariable(uint8_t* image, char* name, uint32_t nameSize, uintptr_t address,
                                    uint32_t* typeCode, char* typeName, uint32_t typeNameSize,
                                    uint32_t* lastOffset) {
  if (!image || !name) return nullptr;
  CMachineCodeInfo& info = codeInfo();
  info.attachImage(image);
  const mfc_rep::String next = info.nextVariableName(address);
  if (next.isEmpty()) return nullptr;
  copyBounded(name, nameSize, next.c_str());
  // Resolves the full name, not the copy in the caller's buffer, which may have been cut.
  return RegisterApiVariable(image, next.c_str(), typeCode, typeName, typeNameSize, lastOffset);
}

// Works as NextApiVariable does, but asks the reader for the variable at the address instead of
// the next one.
void* TAVRO_STDCALL ApiVariableAt(uint8_t* image, char* name, uint32_t nameSize, uintptr_t address,
                                  uint32_t* typeCode, char* typeName, uint32_t typeNameSize, uint32_t* lastOffset) {
  if (!image || !name) return nullptr;
  CMachineCodeInfo& info = codeInfo();
  info.attachImage(image);
  const mfc_rep::String found = info.variableNameAt(address);
  if (found.isEmpty()) return nullptr;
  copyBounded(name, nameSize, found.c_str());
  return RegisterApiVariable(image, found.c_str(), typeCode, typeName, typeNameSize, lastOffset);
}

int32_t TAVRO_STDCALL RegisterApiFunction(const char* name, const void* address, int32_t overload) {
  if (!name) return 0;
  // Registering the same name and overload again replaces the earlier address. The narrowing loses
  // nothing, as code_image.h admits only 32-bit builds.
  compiler::apiFunctionMap()[compiler::apiFunctionKey(name, overload)] =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  return 1;
}

int32_t TAVRO_STDCALL LinkImage(uint8_t* image) {
  compiler::CFunctionCall::RelocateImage(image);
  return 1;
}

// Gives a callable address only after LinkImage, because the value comes from the function's slot.
// The name must match in case as well.
void* TAVRO_STDCALL FindExport(uint8_t* image, const char* name) {
  if (!image || !name) return nullptr;
  for (const FunctionEntry& entry : functionEntries(image))
    if (strcmp(entry.name, name) == 0) return reinterpret_cast<void*>(static_cast<uintptr_t>(entry.value));
  return nullptr;
}

int32_t TAVRO_STDCALL FindFunctionAt(uint8_t* image, uintptr_t address, const char** name, uint32_t* frameBytes,
                                     uint32_t* parameterBytes, void** functionAddress) {
  if (!image) return 0;
  // Address 0 asks about the position the trace word holds; if that is 0 too, there is nothing to
  // look up.
  if (address == 0) address = compiler::positionTraceWord;
  if (address == 0) return 0;
  const CodeImageHeader header = compiler::imageHeader(image);
  const uint32_t records = header.recordTableSize / sizeof(compiler::FunctionRecord);
  for (const FunctionEntry& entry : functionEntries(image)) {
    // A function without a record has no known size and cannot be matched.
    if (entry.index >= records) continue;
    compiler::FunctionRecord record;
    memcpy(&record, image + header.recordTableOffset + entry.index * sizeof record, sizeof record);
    // The comparison uses address + 1, in 64 bits so that the top address does not wrap. A
    // function at 0x1000 with 0x20 bytes of code therefore matches 0xFFF to 0x101F, and the first
    // match in table order wins.
    const uint64_t at = uint64_t(address) + 1;
    if (entry.value > at || at > uint64_t(entry.value) + record.codeSize) continue;
    if (name) *name = entry.name;
    if (frameBytes) *frameBytes = record.frameBytes;
    if (parameterBytes) *parameterBytes = record.parameterBytes;
    if (functionAddress) *functionAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(entry.value));
    return 1;
  }
  return 0;
}

uint32_t TAVRO_STDCALL FindSymbolAbove(uint8_t* image, char* name, uint32_t nameSize, uintptr_t address) {
  if (!image) return 0;
  const FunctionEntry* best = nullptr;
  // Kept in a local because best points into it until the return.
  const std::vector<FunctionEntry> entries = functionEntries(image);
  for (const FunctionEntry& entry : entries)
    if (entry.value > address && (!best || entry.value < best->value)) best = &entry;
  if (!best) return 0;
  copyBounded(name, nameSize, best->name);
  return best->value;
}

// Takes a snapshot of the script's globals that RestoreImageData can put back. A buffer smaller
// than the data block gets only its beginning.
uint8_t* TAVRO_STDCALL CopyImageData(uint8_t* image, void* buffer, uint32_t bufferSize) {
  if (!image || !buffer) return image;
  const CodeImageHeader header = compiler::imageHeader(image);
  const uint32_t dataSize = header.dataSize;  // by value: the packed field is misaligned for std::min
  memcpy(buffer, image + header.dataOffset, std::min(dataSize, bufferSize));
  return image;
}

uint8_t* TAVRO_STDCALL RestoreImageData(uint8_t* image, const void* buffer, uint32_t bufferSize) {
  if (!image || !buffer) return image;
  const CodeImageHeader header = compiler::imageHeader(image);
  const uint32_t dataSize = header.dataSize;
  // The data block also holds the function slots, so a snapshot taken before LinkImage brings back
  // their unlinked words. Data beyond the buffer's size keeps its current values.
  memcpy(image + header.dataOffset, buffer, std::min(dataSize, bufferSize));
  return image;
}

const char* TAVRO_STDCALL FindMarkerText(const char* name) {
  if (!name) return "";
  if (!g_compiler) return name;
  const auto& defines = g_compiler->symbols.defineMap;
  auto it = defines.find(name);
  // A name that is undefined, or whose definition begins with "{$", is its own answer: the
  // caller's pointer comes back, not a copy.
  if (it == defines.end() || it->second.compare(0, 2, "{$") == 0) return name;
  g_markerText = it->second;
  return g_markerText.c_str();
}

int32_t TAVRO_STDCALL RegisterCheckFunctions(const char* type, uint32_t initFunction, uint32_t parseFunction,
                                             uint32_t allocFunction, uint32_t priority) {
  return compiler::programDatabase().dataChecker.registerFunctions(type ? type : "", initFunction, parseFunction,
                                                                    allocFunction, priority);
}

int32_t TAVRO_STDCALL RunCheckerFunctions(uint8_t* image) { return compiler::runCheckerFunctions(image); }

int32_t TAVRO_STDCALL AttachDebugger(uint8_t* image, int32_t(TAVRO_STDCALL* onBreak)(const char*, int32_t)) {
  return compiler::machineDebugger().attach(image, onBreak);
}

int32_t TAVRO_STDCALL DebugCommand(int32_t mode, uint32_t entry) {
  return compiler::machineDebugger().command(mode, entry);
}

int32_t TAVRO_STDCALL DebugContinue(int32_t mode) { return compiler::machineDebugger().continueRun(mode); }

int32_t TAVRO_STDCALL SetSourceBreakPoint(const char* file, int32_t line, int32_t on) {
  return compiler::machineDebugger().setSourceBreakPoint(file, line, on);
}

int32_t TAVRO_STDCALL StopScriptThread() { return compiler::machineDebugger().StopScriptThread(); }

int32_t TAVRO_STDCALL BreakAt(uint32_t address) {
  compiler::machineDebugger().OnBreak(address);
  return 1;
}

int32_t TAVRO_STDCALL WriteExecutable(const uint8_t* image, uint32_t imageSize, const char* path) {
  return compiler::WritePeExecutable(image, imageSize, path);
}

// Both detaching steps must precede the release, while the image can still be read and written.
// The size to free is worked out from the image's header, so the header must still be intact:
// parts ending at byte 9000 give 9216.
int32_t TAVRO_STDCALL FreeImage(uint8_t* image) {
  if (!image) return 0;
  // The reader must not take a later image at this address for this one.
  if (g_codeInfo && g_codeInfo->attachedImage() == image) g_codeInfo->clear();
  // Nor may the debugger run in it or write its break sites back into it.
  compiler::debuggerImageFreed(image);
  return compiler::releaseImage(image);
}

// Images are not freed here; they stay with the host, which hands them back through FreeImage.
void TAVRO_STDCALL ShutdownCompiler() {
  g_compileResult.clear();
  deleteCompiler();
  compiler::deleteDebugger();
  delete g_codeInfo;
  // Set to null so that codeInfo() makes a new reader if the library is used again.
  g_codeInfo = nullptr;
  compiler::apiDefinitionMap().clear();
  compiler::apiFunctionMap().clear();
}

void TAVRO_STDCALL LoadApiDef() {
  const mfc_rep::String folder = compiler::getProgramFolder();
  if (folder.isEmpty()) return;
  // The file name is appended directly, so the folder text has to end with its own separator.
  compiler::loadApiDefinitionFile((folder + "api.def").c_str());
}

}
