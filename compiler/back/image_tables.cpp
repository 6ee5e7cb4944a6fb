// The tables a code image carries beside its data and code: name tables
// (import, function-reference, variable), the function records and the data
// relocations, each handed out as a malloc'd block in the layouts of
// code_image.h. Reads the symbol map only.
#include <cstdlib>
#include <cstring>

#include "compiler/back/code_image.h"
#include "compiler/back/symbol_table_reader.h"

namespace compiler {

namespace {

// Hands out nothing: null block, size 0.
int noTable(uint8_t** block, uint32_t* size) {
  if (block) *block = nullptr;
  if (size) *size = 0;
  return 0;
}

}  // namespace

int buildNameTable(const std::map<mfc_rep::String, uint32_t>& names, uint8_t** block, uint32_t* size) {
  if (!block || !size) return noTable(block, size);
  const uint32_t namesStart = static_cast<uint32_t>(sizeof(NameTableEntry) * (names.size() + 1));
  uint32_t total = namesStart;
  for (const auto& entry : names) total += static_cast<uint32_t>(entry.first.length()) + 1;
  uint8_t* table = static_cast<uint8_t*>(calloc(total, 1));
  if (!table) return noTable(block, size);

  uint32_t nameOffset = namesStart;
  uint8_t* at = table;
  for (const auto& [name, value] : names) {
    const NameTableEntry entry{nameOffset, value};
    memcpy(at, &entry, sizeof(entry));
    at += sizeof(entry);
    char* text = reinterpret_cast<char*>(table + nameOffset);
    memcpy(text, name.c_str(), static_cast<size_t>(name.length()));
    // The names are kept "|"-separated and cut there, so a "|" ends a name.
    for (int i = 0; i < name.length(); ++i)
      if (text[i] == '|') text[i] = 0;
    nameOffset += static_cast<uint32_t>(name.length()) + 1;
  }
  *block = table;
  *size = total;
  return 1;
}

int CMachineSymbolMap::buildImportTable(uint8_t** block, uint32_t* size) const {
  // Each name carries its API definition after ";" for the linker.
  std::map<mfc_rep::String, uint32_t> keyed;
  for (const auto& [name, offset] : m_ImportMap) keyed[name + ";" + getApiDefinition(name)] = offset;
  return buildNameTable(keyed, block, size);
}

int CMachineSymbolMap::buildNamedRefTable(uint8_t** block, uint32_t* size) const {
  return buildNameTable(m_FunctionSlotMap, block, size);
}

int CMachineSymbolMap::buildSecondTable(uint8_t** block, uint32_t* size) const {
  return buildNameTable(m_VariableMap, block, size);
}

int CMachineSymbolMap::buildRecordTable(uint8_t** block, uint32_t* size) const {
  if (!block || !size || m_FunctionSlotMap.empty()) return noTable(block, size);
  const uint32_t total = static_cast<uint32_t>(sizeof(FunctionRecord) * m_FunctionSlotMap.size());
  uint8_t* table = static_cast<uint8_t*>(malloc(total));
  if (!table) return noTable(block, size);
  uint8_t* at = table;
  for (const auto& entry : m_FunctionSlotMap) {
    const mfc_rep::String& name = entry.first;
    FunctionRecord record{0, 0, 0, 0};
    auto code = m_CodeMap.find(name);
    if (code != m_CodeMap.end()) record.codeSize = static_cast<uint32_t>(code->second);
    getFunctionFrame(name, &record.frameBytes, &record.parameterBytes);
    memcpy(at, &record, sizeof(record));
    at += sizeof(record);
  }
  *block = table;
  *size = total;
  return 1;
}

int CMachineSymbolMap::buildRelocationTable(uint8_t** block, uint32_t* size) const {
  if (!block || !size || m_Relocations.empty()) return noTable(block, size);
  const uint32_t total = static_cast<uint32_t>(sizeof(uint32_t) * m_Relocations.size());
  uint8_t* table = static_cast<uint8_t*>(malloc(total));
  if (!table) return noTable(block, size);
  for (size_t i = 0; i < m_Relocations.size(); ++i) {
    const uint32_t offset = static_cast<uint32_t>(m_Relocations[i]);
    memcpy(table + i * sizeof(uint32_t), &offset, sizeof(offset));
  }
  *block = table;
  *size = total;
  return 1;
}

}  // namespace compiler
