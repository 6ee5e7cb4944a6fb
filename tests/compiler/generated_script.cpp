// The test driver's loader-like walk and its placement in executable memory.
#include "generated_script.h"

#include <cstring>

#include "platform/executable_memory.h"

// The image is null until place() has allocated it, and it must be freed with the size it was
// allocated with.
GeneratedScript::~GeneratedScript() {
  if (m_image) platform::freeExecutable(m_image, m_imageSize);
}

// The order matters: the data block is built from the symbols just read, and the helpers are
// emitted before the first line, so script code starts behind them. On failure the jumps stay
// unpatched and failedPosition names the line.
bool GeneratedScript::generate(const std::vector<std::string>& symbols, const std::vector<std::string>& quadruples) {
  compiler::CMachineCode& m = machine;
  for (const std::string& line : symbols) m.m_SymbolMap.ReadSymbolTable(line);
  m.m_SymbolMap.buildDataBlock(&m.m_pDataBlock, &m.m_dwDataSize);
  m.EmitRuntimeHelpers();
  // An empty quadruple takes position 0, so the caller's first quadruple is position 1.
  std::vector<std::string> lines = {";;;"};
  lines.insert(lines.end(), quadruples.begin(), quadruples.end());
  int position = 0;
  for (const std::string& line : lines) {
    m.m_DebugInfo.ICodeToMac[position] = m.m_dwCodeLength;
    m.m_nICodePos = position;
    if (!m.GenerateFunctionCode(line)) {
      failedPosition = position;
      return false;
    }
    ++position;
  }
  // One entry past the last line marks the end of the code, so the range from codeAt(n) to
  // codeAt(n + 1) also works for the last line.
  m.m_DebugInfo.ICodeToMac[position] = m.m_dwCodeLength;
  // A forward jump needs the offset of a line generated later, so patching waits until every line
  // has one.
  m.patchJumpFields();
  return true;
}

// The address is only remembered here; place() writes it into the image, so bind first.
void GeneratedScript::bind(const std::string& name, const void* address) {
  m_bound[name] = reinterpret_cast<uintptr_t>(address);
}

bool GeneratedScript::place() {
  const compiler::CMachineCode& m = machine;
  m_imageSize = m.m_dwDataSize + m.m_dwCodeLength;
  m_image = static_cast<uint8_t*>(platform::allocExecutable(m_imageSize));
  if (!m_image) return false;
  if (m.m_dwDataSize) memcpy(m_image, m.m_pDataBlock, m.m_dwDataSize);
  memcpy(codeBlock(), m.m_pCode, m.m_dwCodeLength);
  const compiler::CMachineSymbolMap& symbols = m.m_SymbolMap;
  // The slot already holds an offset, so the base is added, not stored: 0x20 with base 0x1000
  // becomes 0x1020. memcpy avoids relying on the slot's alignment.
  auto addToSlot = [this](uint32_t offset, uintptr_t amount) {
    uint32_t value;
    memcpy(&value, m_image + offset, 4);
    value += static_cast<uint32_t>(amount);
    memcpy(m_image + offset, &value, 4);
  };
  // Function slots count from the start of the code, the relocations below from the start of the
  // image, hence the two bases.
  for (const auto& [name, offset] : symbols.functionSlotMap()) addToSlot(offset, reinterpret_cast<uintptr_t>(codeBlock()));
  for (uintptr_t offset : symbols.relocations()) addToSlot(static_cast<uint32_t>(offset), reinterpret_cast<uintptr_t>(m_image));
  for (const auto& [name, address] : m_bound) {
    auto it = symbols.importMap().find(name);
    // Binding a name the script does not import fails the placement; the destructor still frees
    // the image.
    if (it == symbols.importMap().end()) return false;
    const uint32_t value = static_cast<uint32_t>(address);
    memcpy(m_image + it->second, &value, 4);
  }
  return true;
}

// Gives 0 both before placement and for an unknown name.
uintptr_t GeneratedScript::functionAddress(const std::string& name) const {
  auto it = machine.m_SymbolMap.functionSlotMap().find(name);
  if (!m_image || it == machine.m_SymbolMap.functionSlotMap().end()) return 0;
  uint32_t value;
  memcpy(&value, m_image + it->second, 4);
  return value;
}

// The end is exclusive and may equal the code length. The bytes come from the generator's buffer,
// not from the placed image.
std::vector<uint8_t> GeneratedScript::bytes(uint32_t from, uint32_t to) const {
  if (to > machine.m_dwCodeLength || from > to) return {};
  return std::vector<uint8_t>(machine.m_pCode + from, machine.m_pCode + to);
}

uint32_t GeneratedScript::codeAt(int position) const {
  auto it = machine.m_DebugInfo.ICodeToMac.find(position);
  return it == machine.m_DebugInfo.ICodeToMac.end() ? 0 : it->second;
}

// Each function block brings its own header and sections; only its closing ##FunctionEnd is added
// here.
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
  for (const auto& block : functionBlocks) {
    lines.insert(lines.end(), block.begin(), block.end());
    lines.push_back("##FunctionEnd");
  }
  return lines;
}
