// The test driver over the loader's reader, packer and the linker.
#include "generated_script.h"

#include <cstring>

#include "compiler/back/api_definitions.h"
#include "compiler/back/code_image.h"
#include "compiler/back/code_loader.h"
#include "compiler/back/compiler_library.h"
#include "compiler/back/program_database.h"

// Turns symbol and quadruple lines into intermediate-code text, has the machine-code generator
// read it, then packs the result into an image and links it, so a test can inspect or run the
// code. Generation comes first, because placing packs what it left in machine; binding only
// records addresses, which placing registers just for the link. The data, code block and function
// addresses need a placed image, while byte ranges and code positions come from the generator's
// own buffers. The object owns the image and releases it here.
GeneratedScript::~GeneratedScript() { compiler::releaseImage(m_image); }

bool GeneratedScript::generate(const std::vector<std::string>& symbols, const std::vector<std::string>& quadruples) {
  // No progress dot in the middle of a test's messages.
  compiler::loadedLineCount = 0;
  compiler::CMachineCode& m = machine;
  if (m.ReadICodeText(icodeText(symbols, quadruples))) return true;
  // A failed quadruple has advanced the position past itself.
  failedPosition = m.m_nReaderState == -1 ? m.m_nICodePos - 1 : m.m_nICodePos;
  return false;
}

void GeneratedScript::bind(const std::string& name, const void* address) {
  m_bound[name] = reinterpret_cast<uintptr_t>(address);
}

bool GeneratedScript::place() {
  const auto& imports = machine.m_SymbolMap.importMap();
  // A bound name the generated code does not import fails here, before anything is packed or
  // registered.
  for (const auto& bound : m_bound)
    if (imports.find(bound.first) == imports.end()) return false;
  compiler::programDatabase().clearForCompilation();
  uint32_t size = 0;
  if (!compiler::packCodeImage(machine, &m_image, &size)) return false;
  for (const auto& [name, address] : m_bound) RegisterApiFunction(name.c_str(), reinterpret_cast<void*>(address), 0);
  LinkImage(m_image);
  // The registrations would outlive this object, so they are erased once the link has used them.
  for (const auto& bound : m_bound) compiler::apiFunctionMap().erase(bound.first);
  return true;
}

uint8_t* GeneratedScript::data() const {
  return m_image ? m_image + compiler::imageHeader(m_image).dataOffset : nullptr;
}

uint8_t* GeneratedScript::codeBlock() const {
  return m_image ? m_image + compiler::imageHeader(m_image).codeOffset : nullptr;
}

uintptr_t GeneratedScript::functionAddress(const std::string& name) const {
  auto it = machine.m_SymbolMap.functionSlotMap().find(name);
  if (!m_image || it == machine.m_SymbolMap.functionSlotMap().end()) return 0;
  // The function's slot in the data block holds a 32-bit address, copied bytewise because the slot
  // may be unaligned.
  uint32_t value;
  memcpy(&value, data() + it->second, 4);
  return value;
}

// The range is half-open: from 2 to 5 gives three bytes, and a reversed or overlong range gives
// none.
std::vector<uint8_t> GeneratedScript::bytes(uint32_t from, uint32_t to) const {
  if (to > machine.m_dwCodeLength || from > to) return {};
  return std::vector<uint8_t>(machine.m_pCode + from, machine.m_pCode + to);
}

uint32_t GeneratedScript::codeAt(int position) const {
  auto it = machine.m_DebugInfo.ICodeToMac.find(position);
  return it == machine.m_DebugInfo.ICodeToMac.end() ? 0 : it->second;
}

std::vector<std::string> symbolTable(const std::vector<std::string>& localFunctions,
                                     const std::vector<std::string>& globals,
                                     const std::vector<std::string>& statics,
                                     const std::vector<std::vector<std::string>>& functionBlocks,
                                     const std::vector<std::string>& structs) {
  std::vector<std::string> lines = {"##Structures"};
  lines.insert(lines.end(), structs.begin(), structs.end());
  lines.push_back("##LocalFunction");
  lines.insert(lines.end(), localFunctions.begin(), localFunctions.end());
  lines.push_back("##Global");
  lines.insert(lines.end(), globals.begin(), globals.end());
  lines.push_back("##Static");
  lines.insert(lines.end(), statics.begin(), statics.end());
  // Each block gets its own end line, so two functions add two ##FunctionEnd lines after the
  // statics.
  for (const auto& block : functionBlocks) {
    lines.insert(lines.end(), block.begin(), block.end());
    lines.push_back("##FunctionEnd");
  }
  return lines;
}

std::string icodeText(const std::vector<std::string>& symbols, const std::vector<std::string>& quadruples) {
  std::string text = "#SYMBOLTABLE_BEGIN#\r\n";
  for (const std::string& line : symbols) text += line + "\r\n";
  text += "#SYMBOLTABLE_END#\r\n\r\n#CODE_BEGIN#\r\n;;;\r\n";
  for (const std::string& line : quadruples) text += line + "\r\n";
  return text + "#CODE_END#\r\n";
}
