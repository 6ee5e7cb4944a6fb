// The symbol-table reader: section words, function headers, struct lines and
// symbol lines to offsets and name maps; the data block layout; lookups for
// code generation; the export into the program database. Writes only into
// the data block it allocates itself.
#include "compiler/back/symbol_table_reader.h"

#include <cstdlib>
#include <string>

#include "compiler/back/api_definitions.h"
#include "compiler/back/program_database.h"
#include "compiler/back/text_utils.h"

namespace compiler {

CMachineSymbolMap::CMachineSymbolMap() { reset(); }

int CMachineSymbolMap::reset() {
  m_dwDataSize = 0;
  m_nState = kOutside;
  m_dwFrameBytes = 0;
  m_dwParameterBytes = 0;
  m_bLocalFunction = 0;
  m_strCurrentFunction.clear();
  m_Relocations.clear();
  m_StructMap.clear();
  // The sizes in structSizeMap() are filled together with m_StructMap, so both have to be emptied
  // together.
  structSizeMap().clear();
  return 0;
}

// Takes one line per call; m_nState carries the section from one call to the next and decides how
// a plain line is read. "##" has to be tested before "#", or "##Global" would open a function
// named "#Global".
int CMachineSymbolMap::ReadSymbolTable(const mfc_rep::String& line) {
  const std::string& text = line.str();
  if (text.size() >= 2 && text[0] == '#' && text[1] == '#') {
    readSectionWord(text.substr(2));
  } else if (!text.empty() && text[0] == '#') {
    // A function header: its parameters follow, then "##Dynamic" and its
    // locals.
    m_strCurrentFunction = text.substr(1);
    // Frame offsets count from 0 again in each function.
    m_dwFrameBytes = 0;
    m_dwParameterBytes = 0;
    m_nState = kParameters;
  } else if (m_nState == kStructures) {
    // Struct type name ":" definition; text after a second ":" is dropped.
    std::string pieces[2];
    int count = 2;
    splitToArray(text, ":", pieces, count);
    const std::string& name = pieces[0];
    CStructItem item;
    item.ParseDefinition(pieces[1]);
    m_StructMap[name] = item;
    structSizeMap()[name] = item.dwSize;
  } else {
    readSymbolLine(line);
  }
  return 1;
}

// "LocalFunction" and "Global" lead to the same state and differ only in m_bLocalFunction, which
// readSymbolLine uses to file function slots. "Static" leaves that flag as the section before set
// it, and an unknown word changes nothing.
void CMachineSymbolMap::readSectionWord(const mfc_rep::String& word) {
  if (word.equalsText("Structures")) {
    m_nState = kStructures;
  } else if (word.equalsText("LocalFunction")) {
    m_nState = kGlobals;
    m_bLocalFunction = 1;
  } else if (word.equalsText("Global")) {
    m_nState = kGlobals;
    m_bLocalFunction = 0;
  } else if (word.equalsText("Static")) {
    m_nState = kStatics;
  } else if (word.equalsText("Dynamic")) {
    m_nState = kLocals;
  } else if (word.equalsText("FunctionEnd")) {
    // The totals are stored only here, so getFunctionFrame does not find a function before its
    // "##FunctionEnd" has been read.
    FrameSize& frame = m_FrameMap[m_strCurrentFunction];
    frame.frameBytes = m_dwFrameBytes;
    frame.parameterBytes = m_dwParameterBytes;
    m_strCurrentFunction.clear();
    m_nState = kOutside;
  }
}

// Moves the name from the imports to the variables with its offset unchanged. A name that is no
// import, or was moved already, is left alone.
void CMachineSymbolMap::markAssignedFunctionSlot(const mfc_rep::String& name) {
  auto import = m_ImportMap.find(name);
  if (import == m_ImportMap.end()) return;
  m_VariableMap[name] = import->second;
  m_ImportMap.erase(import);
}

void CMachineSymbolMap::readSymbolLine(const mfc_rep::String& line) {
  CMachineSymbol symbol(line);
  if (symbol.strName.isEmpty()) return;
  // Every top-level slot takes a multiple of 4 bytes.
  const uint32_t slot = (symbol.dwSize + 3u) & ~3u;
  symbol.dwSectionFlag = m_bLocalFunction;
  if (m_nState == kGlobals || m_nState == kStatics) {
    symbol.dwOffset = m_dwDataSize;
    // The symbol takes the offset before the counter moves: with m_dwDataSize at 8, a 5-byte
    // symbol gets offset 8 and a slot of 8, and the counter goes to 16.
    m_dwDataSize += slot;
    symbol.bInDataBlock = 1;
    // A static that is no function enters none of these name maps and is found through m_SymbolMap
    // only.
    if (symbol.isFunction())
      (m_bLocalFunction ? m_FunctionSlotMap : m_ImportMap)[symbol.strName] = symbol.dwOffset;
    else if (m_nState == kGlobals)
      m_VariableMap[symbol.strName] = symbol.dwOffset;
  } else if (m_nState == kParameters || m_nState == kLocals) {
    symbol.strOwner = m_strCurrentFunction;
    symbol.bInDataBlock = 0;
    // Parameters and locals share one counter, so frameBytes includes the parameters. Two 4-byte
    // parameters and an 8-byte local get offsets 0, 4 and 8, which makes 16 frame bytes and 8
    // parameter bytes.
    symbol.dwOffset = m_dwFrameBytes;
    m_dwFrameBytes += slot;
    if (m_nState == kParameters) m_dwParameterBytes += slot;
  }
  // The key is the name without its owner: a later symbol of the same name replaces the entry,
  // while the slot of the earlier one stays counted.
  m_SymbolMap[symbol.strName] = symbol;
}

// The caller owns the block and releases it with free(). The result is 0 in every case; a failed
// allocation shows as a null block and size 0.
int CMachineSymbolMap::buildDataBlock(uint8_t** block, uint32_t* size) {
  m_Relocations.clear();
  // At least one byte is requested, so that null means failure and not an empty layout. Bytes that
  // no symbol fills stay zero.
  uint8_t* data = static_cast<uint8_t*>(calloc(m_dwDataSize ? m_dwDataSize : 1, 1));
  if (block) *block = data;
  if (size) *size = data ? m_dwDataSize : 0;
  if (!data) return 0;
  for (const auto& [name, symbol] : m_SymbolMap) {
    if (!symbol.dwSize) continue;
    // A layout whose sizes overflowed 32 bits is not written past its end.
    if (uint64_t(symbol.dwOffset) + symbol.dwSize > m_dwDataSize) continue;
    symbol.initData(data + symbol.dwOffset, this);
  }
  // The entries are addresses inside this block until here and offsets from its start afterwards:
  // with the block at 0x5000, 0x5010 becomes 0x10. They then hold for a copy of the block
  // elsewhere. Clearing the list at the start keeps a second call from subtracting twice.
  for (uintptr_t& entry : m_Relocations) entry -= reinterpret_cast<uintptr_t>(data);
  if (!block) free(data);
  return 0;
}

// The pointer leads into the map itself, so a later symbol line of the same name changes what it
// shows.
const CMachineSymbol* CMachineSymbolMap::findSymbol(const mfc_rep::String& name) const {
  auto it = m_SymbolMap.find(name);
  return it == m_SymbolMap.end() ? nullptr : &it->second;
}

// Either output may be null; both stay unchanged when the function is unknown.
int CMachineSymbolMap::getFunctionFrame(const mfc_rep::String& function, uint32_t* frameBytes,
                                        uint32_t* parameterBytes) const {
  auto it = m_FrameMap.find(function);
  if (it == m_FrameMap.end()) return 0;
  if (frameBytes) *frameBytes = it->second.frameBytes;
  if (parameterBytes) *parameterBytes = it->second.parameterBytes;
  return 1;
}

// An unknown struct and an unknown field both give null. Reading a definition of the same struct
// again invalidates a pointer returned earlier.
const CMachineSymbol* CMachineSymbolMap::findField(const mfc_rep::String& structName,
                                                   const mfc_rep::String& field) const {
  auto s = m_StructMap.find(structName);
  if (s == m_StructMap.end()) return nullptr;
  auto f = s->second.fields.find(field);
  return f == s->second.fields.end() ? nullptr : &f->second;
}

uint32_t CMachineSymbolMap::getFieldOffset(const mfc_rep::String& structName, const mfc_rep::String& field) const {
  const CMachineSymbol* f = findField(structName, field);
  // 0 is a valid offset, so a missing field is reported as 0xFFFFFFFF.
  return f ? f->dwOffset : 0xFFFFFFFFu;
}

int CMachineSymbolMap::getFieldType(const mfc_rep::String& structName, const mfc_rep::String& field,
                                    mfc_rep::String& type, mfc_rep::String& inner) const {
  const CMachineSymbol* f = findField(structName, field);
  if (!f) return 0;
  type = f->strType;
  inner = f->strInnerType;
  return 1;
}

mfc_rep::String CMachineSymbolMap::getApiDefinition(const mfc_rep::String& name) const {
  return LookupApiDefinition(name);
}

int CMachineSymbolMap::exportToDatabase() const {
  ProgramDatabase& database = programDatabase();
  for (const auto& [structName, item] : m_StructMap) {
    VarInfo_Map members;
    for (const auto& [fieldName, field] : item.fields) {
      if (fieldName.isEmpty() || field.strType.isEmpty()) continue;
      VarInfo_Map::VarInfo_Item& member = members.findOrInsert(fieldName);
      member.Name = fieldName;
      member.Type = field.strType;
      member.PType = field.strInnerType;
      member.Init.clear();
      member.Pos = static_cast<int32_t>(field.dwOffset);
    }
    // Replaces the whole member map of the struct, so no member of an earlier export stays behind.
    database.structInfo.Structs[structName] = members;
  }
  for (const auto& [name, symbol] : m_SymbolMap) {
    // Parameters and locals are left out: their offsets count within a frame, while Pos of a
    // global counts within the data block.
    if (!symbol.bInDataBlock || name.isEmpty() || symbol.strType.isEmpty()) continue;
    VarInfo_Map::VarInfo_Item& variable = database.varInfo.findOrInsert(name);
    variable.Name = name;
    variable.Type = symbol.strType;
    variable.PType = symbol.strInnerType;
    variable.Init = symbol.strInitValue;
    variable.Pos = static_cast<int32_t>(symbol.dwOffset);
  }
  return 0;
}

}  // namespace compiler
