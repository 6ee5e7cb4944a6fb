// Loaded symbols: one symbol line of the intermediate-code text becomes a
// CMachineSymbol (name, type word, inner type, size, initial-value text and,
// for functions, calling convention, result kind, variadic and zero-frame flags); a struct
// definition becomes a CStructItem with packed field offsets. Also the sizes
// of the type words and the writer of initial values into the data block.
// Nothing here reports errors: malformed text gives empty fields, size 0 or
// value 0. Uses the process-wide struct-size map; one load at a time.
#pragma once
#include <cstdint>
#include <map>

#include "compiler/back/mfc_string.h"

namespace compiler {

class CMachineSymbolMap;

// Struct type name ("STRUCT@" and the number) to the struct's size in bytes,
// for the whole process: the symbol-table reader fills it, typeSize reads it,
// CMachineSymbolMap::reset empties it.
std::map<mfc_rep::String, uint32_t>& structSizeMap();

// Size in bytes of a type text: CHAR 1, SHORT 2, LONG, FIXED, FLOAT 4,
// DOUBLE 8, any text beginning with "POINTER" 4, a "STRUCT@" text the size
// recorded for exactly that text (0 when none); anything else 0.
int32_t typeSize(const mfc_rep::String& type);

class CMachineSymbol {
 public:
  CMachineSymbol() = default;
  // Reads a symbol line: name ";" type text ";" initial value ";" extra, and
  // for a function the script defines, ";ZERO" when its frame is cleared at
  // entry (the compilation's zero pragma).
  explicit CMachineSymbol(const mfc_rep::String& line);
  CMachineSymbol(const CMachineSymbol&) = default;
  CMachineSymbol& operator=(const CMachineSymbol&) = default;
  virtual ~CMachineSymbol() = default;

  // A symbol with a calling convention is a function (its slot later holds
  // the function's address).
  bool isFunction() const { return !strCallingConvention.isEmpty(); }

  // Writes the initial value into `slot` (the symbol's place in the data
  // block) and, for a pointer to a struct that is a checked variable,
  // completes the checker item with its data position and byte mask. Does
  // nothing for a symbol outside the data block. Returns 0.
  int initData(uint8_t* slot, CMachineSymbolMap* map) const;

  mfc_rep::String strName;
  mfc_rep::String strType;               // "POINTER", "ARRAY" or the whole type text
  mfc_rep::String strInnerType;          // the text inside the brackets, or empty
  mfc_rep::String strInitValue;          // the third field, unchanged
  mfc_rep::String strCallingConvention;  // "cdecl"/"stdcall" for a function; else empty
  mfc_rep::String strOwner;              // the function of a parameter or local
  uint32_t dwOffset = 0;     // data-block, frame or in-struct offset
  uint32_t dwSize = 0;
  uint32_t bInDataBlock = 0;
  uint32_t bVariadic = 0;
  uint32_t bZeroFrame = 0;  // a function whose frame is cleared at entry
  uint32_t dwSectionFlag = 0;  // 1 when read in the "LocalFunction" section
  uint32_t bReturnsFloat = 0;
  uint32_t bReturnsDouble = 0;
};

class CStructItem {
 public:
  CStructItem() = default;
  CStructItem(const CStructItem&) = default;
  CStructItem& operator=(const CStructItem&) = default;
  virtual ~CStructItem() = default;

  // Reads a struct definition: field lines joined by "|", in declaration
  // order. Fields are packed, without alignment or padding; a field without
  // a name takes no space, a repeated name keeps the later field and the
  // space of both.
  void ParseDefinition(const mfc_rep::String& definition);

  std::map<mfc_rep::String, CMachineSymbol> fields;
  uint32_t dwSize = 0;
};

// Writes initial-value text `value` for an object of `size` bytes, type word
// `type` and inner type `inner` at `slot`. Integer types take a number,
// "SIZEOF:", "ADDROF:" (recorded as a relocation in `map`) or "OFFSET:";
// FLOAT and DOUBLE a real number; a struct a "|" list of field ":" value; an
// array a "," list of values, or a quoted text for a CHAR array. Array values
// and texts are cut at `size`. Nothing is written for a null slot or an empty
// value. Returns 0.
int writeInitialValue(uint8_t* slot, uint32_t size, const mfc_rep::String& type, const mfc_rep::String& inner,
                      const mfc_rep::String& value, CMachineSymbolMap* map);

// Reads a number: "0x" and hexadecimal digits, or a decimal integer (kind 0,
// the real being the integer converted), or, when the text holds ".", "e" or
// "E", a real number in full double precision, independent of the locale
// (kind 1, the integer being the real truncated toward zero). A text that does
// not start with a number gives 0 and 0.0.
int parseNumber(const mfc_rep::String& text, int32_t& integer, double& real);

}  // namespace compiler
