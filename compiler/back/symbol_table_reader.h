// CMachineSymbolMap: the loader's view of a compiled script's symbols. Reads
// the symbol-table section of the intermediate-code text line by line, gives
// globals and statics their data-block offsets and parameters and locals
// their frame offsets, lays out and fills the data block, builds the name,
// import, record and relocation tables of the image, and copies struct
// layouts and globals into the program database. Never fails on malformed
// lines. Shares the process-wide struct-size map: one load at a time.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "compiler/back/loaded_symbols.h"
#include "compiler/back/mfc_string.h"

namespace compiler {

class CMachineSymbolMap {
 public:
  // Reader states.
  enum { kOutside = 0, kGlobals = 1, kStatics = 2, kParameters = 3, kLocals = 4, kStructures = 5 };

  // Frame and parameter bytes of one function, each kept in full width, so a
  // frame of 64 KiB or more is not cut.
  struct FrameSize {
    uint32_t frameBytes = 0;      // parameters and locals together
    uint32_t parameterBytes = 0;
  };

  CMachineSymbolMap();
  CMachineSymbolMap(const CMachineSymbolMap&) = delete;
  CMachineSymbolMap& operator=(const CMachineSymbolMap&) = delete;
  virtual ~CMachineSymbolMap() = default;

  // Back to the start of a symbol-table section: counts, state, current
  // function, relocations, structs and the process-wide struct-size map are
  // emptied; the name maps and the code map stay. Returns 0.
  int reset();

  // Reads one line of the symbol-table section (without its line end).
  // Returns 1.
  int ReadSymbolTable(const mfc_rep::String& line);
  // A function slot that the script's own code assigns is a function
  // pointer: it moves from the imports (which the linker fills, reporting
  // names it can't resolve) to the variables, and starts as 0.
  void markAssignedFunctionSlot(const mfc_rep::String& name);

  // Allocates the data block (zero-filled, `malloc` family; the caller frees
  // it with `free`), writes every initial value and turns the relocations
  // into data-block offsets. Returns 0.
  int buildDataBlock(uint8_t** block, uint32_t* size);

  const CMachineSymbol* findSymbol(const mfc_rep::String& name) const;
  // 1 and both counts when the function has a frame entry; else 0 and the
  // outputs untouched.
  int getFunctionFrame(const mfc_rep::String& function, uint32_t* frameBytes, uint32_t* parameterBytes) const;
  // The field's offset inside the struct, or 0xFFFFFFFF when either is
  // unknown.
  uint32_t getFieldOffset(const mfc_rep::String& structName, const mfc_rep::String& field) const;
  // 1 and the field's type word and inner type; 0 when unknown.
  int getFieldType(const mfc_rep::String& structName, const mfc_rep::String& field, mfc_rep::String& type,
                   mfc_rep::String& inner) const;
  // The field itself, or null.
  const CMachineSymbol* findField(const mfc_rep::String& structName, const mfc_rep::String& field) const;
  // The API definition registered for `name`; empty when none.
  mfc_rep::String getApiDefinition(const mfc_rep::String& name) const;

  // Table builders. Each hands out a block from `malloc` that the caller
  // copies into the image and frees; they return 0 (and hand out nothing)
  // when an output pointer is null.
  int buildImportTable(uint8_t** block, uint32_t* size) const;
  int buildNamedRefTable(uint8_t** block, uint32_t* size) const;
  int buildSecondTable(uint8_t** block, uint32_t* size) const;
  // 0 as well when the script has no function.
  int buildRecordTable(uint8_t** block, uint32_t* size) const;
  // 0 as well when there is no relocation.
  int buildRelocationTable(uint8_t** block, uint32_t* size) const;

  // Struct layouts into the program database's CStructInfo, data-block
  // symbols into its VarInfo_Map. Returns 0.
  int exportToDatabase() const;

  // Records that the 32-bit slot at `address` holds a data-block offset.
  void addRelocation(uintptr_t address) { m_Relocations.push_back(address); }

  // The code generator enters each script function's code size here.
  std::map<mfc_rep::String, int32_t>& codeMap() { return m_CodeMap; }

  const std::map<mfc_rep::String, FrameSize>& frameMap() const { return m_FrameMap; }
  const std::map<mfc_rep::String, uint32_t>& importMap() const { return m_ImportMap; }
  const std::map<mfc_rep::String, uint32_t>& functionSlotMap() const { return m_FunctionSlotMap; }
  const std::map<mfc_rep::String, uint32_t>& variableMap() const { return m_VariableMap; }
  const std::vector<uintptr_t>& relocations() const { return m_Relocations; }
  const std::map<mfc_rep::String, CStructItem>& structMap() const { return m_StructMap; }
  const std::map<mfc_rep::String, CMachineSymbol>& symbolMap() const { return m_SymbolMap; }
  uint32_t dataSize() const { return m_dwDataSize; }
  int state() const { return m_nState; }

 private:
  void readSectionWord(const mfc_rep::String& word);
  void readSymbolLine(const mfc_rep::String& line);

  std::map<mfc_rep::String, FrameSize> m_FrameMap;
  std::map<mfc_rep::String, int32_t> m_CodeMap;
  std::map<mfc_rep::String, uint32_t> m_ImportMap;
  std::map<mfc_rep::String, uint32_t> m_FunctionSlotMap;
  std::map<mfc_rep::String, uint32_t> m_VariableMap;
  std::vector<uintptr_t> m_Relocations;
  std::map<mfc_rep::String, CStructItem> m_StructMap;
  std::map<mfc_rep::String, CMachineSymbol> m_SymbolMap;
  uint32_t m_dwDataSize = 0;
  int m_nState = kOutside;
  mfc_rep::String m_strCurrentFunction;
  uint32_t m_dwFrameBytes = 0;
  uint32_t m_dwParameterBytes = 0;
  uint32_t m_bLocalFunction = 0;
};

// Packs a name-to-value map into a name table: one (name offset, value)
// entry per name in ascending order, a zero entry, then the names each with
// a NUL ("|" inside a name is written as NUL too). Returns 1, or 0 when an
// output pointer is null.
int buildNameTable(const std::map<mfc_rep::String, uint32_t>& names, uint8_t** block, uint32_t* size);

}  // namespace compiler
