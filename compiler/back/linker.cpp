// Import resolution and relocation of code images, DefineApi, the printf box
// and the error stub. Writes only into the image it links and into the
// import strings it cuts.
#include "compiler/back/linker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/back/api_definitions.h"
#include "compiler/back/code_image.h"
#include "compiler/back/program_services.h"
#include "platform/dynamic_library.h"

namespace compiler {

namespace {

uint32_t readWord(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, 4);
  return value;
}

void writeWord(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Calls `visit` with each entry of a name table of `size` bytes at `table`,
// up to its zero entry (or its end).
template <class Visit>
void forEachEntry(uint8_t* table, uint32_t size, Visit visit) {
  for (uint32_t at = 0; at + sizeof(NameTableEntry) <= size; at += sizeof(NameTableEntry)) {
    NameTableEntry entry;
    memcpy(&entry, table + at, sizeof entry);
    if (entry.nameOffset == 0) return;
    if (entry.nameOffset >= size) continue;
    visit(reinterpret_cast<char*>(table + entry.nameOffset), entry.value);
  }
}

}  // namespace

int CFunctionCall::RelocateImage(uint8_t* image) {
  if (!image) return 0;
  const CodeImageHeader header = imageHeader(image);
  uint8_t* data = image + header.dataOffset;
  const uint32_t code = addressOf(image + header.codeOffset);
  // A slot outside the data block would not be the script's; it is left alone.
  auto inData = [&](uint32_t position) { return uint64_t(position) + 4 <= header.dataSize; };

  forEachEntry(image + header.importTableOffset, header.importTableSize, [&](char* name, uint32_t position) {
    const uint32_t address = ResolveImport(name);
    if (inData(position)) writeWord(data + position, address);
  });
  forEachEntry(image + header.functionRefTableOffset, header.functionRefTableSize,
               [&](char*, uint32_t position) {
                 if (inData(position)) writeWord(data + position, readWord(data + position) + code);
               });
  const uint8_t* relocations = image + header.relocationTableOffset;
  const uint32_t base = addressOf(data);
  for (uint32_t i = 0; i < header.relocationTableSize / 4; ++i) {
    const uint32_t position = readWord(relocations + 4 * i);
    if (position < header.dataSize && inData(position)) writeWord(data + position, readWord(data + position) + base);
  }
  return 0;
}

uint32_t CFunctionCall::ResolveImport(char* importString) {
  if (!importString) return 0;
  char* separator = strchr(importString, ';');
  if (!separator) return 0;
  *separator = 0;
  const char* name = importString;
  const char* definition = separator + 1;
  if (const uint32_t address = LookupApiFunction(name)) return address;
  if (const void* builtin = findBuiltinFunction(name)) return addressOf(builtin);
  if (void* function = DefineApi(definition)) return addressOf(function);
  // A host stand-in of 0 would make the call jump to address 0.
  if (hostCallbacks.onUndefinedFunction)
    if (void* standIn = hostCallbacks.onUndefinedFunction(name)) return addressOf(standIn);
  return addressOf(reinterpret_cast<const void*>(&ErrorStub));
}

void* TAVRO_STDCALL CFunctionCall::DefineApi(const char* definition) {
  if (!definition || !*definition) return nullptr;
  const std::string text = definition;
  const size_t bang = text.find('!');
  if (bang == std::string::npos) return nullptr;
  const std::string library = text.substr(0, bang);
  const std::string function = text.substr(bang + 1);
  void* handle = openScriptLibrary(library.c_str());
  if (!handle) {
    WriteMessage(("Can't open " + library + ".dll").c_str());
    return nullptr;
  }
  void* address = platform::librarySymbol(handle, function.c_str());
  if (!address) {
    WriteMessage(("Function " + function + " not found in" + library + ".dll").c_str());
    return nullptr;
  }
  return address;
}

int CFunctionCall::printfBox(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  if (hostCallbacks.onPrintf)
    hostCallbacks.onPrintf(text);
  else
    showMessageBox(text, "printf");
  return 0;
}

int CFunctionCall::ErrorStub() {
  WriteMessage("Function Error!");
  return 0;
}

}  // namespace compiler
