// Byte layout of a code image: the 69-byte header, the entries of its name
// tables and its function records. The loader writes these layouts, the
// linker, the program database reader and the checker run read them; this
// header is their one declaration. Declarations only, no code that builds an
// image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace compiler {

// Compiled code and the image's slots hold addresses in 32-bit words.
static_assert(sizeof(void*) == 4, "code images are 32-bit");

#pragma pack(push, 1)
// Every offset is counted from the image's first byte; the parts follow the
// header back to back in the order of the fields.
struct CodeImageHeader {
  uint8_t jumpOpcode;          // 0xE9, a near jump to the entry function
  int32_t jumpDisplacement;    // data size + entry offset + 64
  uint32_t dataOffset;         // always 69
  uint32_t dataSize;
  uint32_t codeOffset;
  uint32_t codeSize;
  uint32_t importTableOffset;
  uint32_t importTableSize;
  uint32_t functionRefTableOffset;
  uint32_t functionRefTableSize;
  uint32_t variableTableOffset;
  uint32_t variableTableSize;
  uint32_t recordTableOffset;
  uint32_t recordTableSize;
  uint32_t relocationTableOffset;
  uint32_t relocationTableSize;
  uint32_t databaseOffset;     // the program database text
  uint32_t databaseSize;       // its terminating NUL included
};

// One entry of a name table; a zero entry ends the list, the NUL-terminated
// names follow it. nameOffset counts from the start of the table.
struct NameTableEntry {
  uint32_t nameOffset;
  uint32_t value;
};

// One record per script function, in the order of the function-reference
// table.
struct FunctionRecord {
  uint32_t codeSize;        // prologue and epilogue included
  uint32_t parameterBytes;
  uint32_t frameBytes;      // parameters and locals together
  uint32_t reserved;        // 0
};
#pragma pack(pop)

static_assert(offsetof(CodeImageHeader, jumpOpcode) == 0);
static_assert(offsetof(CodeImageHeader, jumpDisplacement) == 1);
static_assert(offsetof(CodeImageHeader, dataOffset) == 5);
static_assert(offsetof(CodeImageHeader, dataSize) == 9);
static_assert(offsetof(CodeImageHeader, codeOffset) == 13);
static_assert(offsetof(CodeImageHeader, codeSize) == 17);
static_assert(offsetof(CodeImageHeader, importTableOffset) == 21);
static_assert(offsetof(CodeImageHeader, importTableSize) == 25);
static_assert(offsetof(CodeImageHeader, functionRefTableOffset) == 29);
static_assert(offsetof(CodeImageHeader, functionRefTableSize) == 33);
static_assert(offsetof(CodeImageHeader, variableTableOffset) == 37);
static_assert(offsetof(CodeImageHeader, variableTableSize) == 41);
static_assert(offsetof(CodeImageHeader, recordTableOffset) == 45);
static_assert(offsetof(CodeImageHeader, recordTableSize) == 49);
static_assert(offsetof(CodeImageHeader, relocationTableOffset) == 53);
static_assert(offsetof(CodeImageHeader, relocationTableSize) == 57);
static_assert(offsetof(CodeImageHeader, databaseOffset) == 61);
static_assert(offsetof(CodeImageHeader, databaseSize) == 65);
static_assert(sizeof(CodeImageHeader) == 69);

static_assert(offsetof(NameTableEntry, nameOffset) == 0);
static_assert(offsetof(NameTableEntry, value) == 4);
static_assert(sizeof(NameTableEntry) == 8);

static_assert(offsetof(FunctionRecord, codeSize) == 0);
static_assert(offsetof(FunctionRecord, parameterBytes) == 4);
static_assert(offsetof(FunctionRecord, frameBytes) == 8);
static_assert(offsetof(FunctionRecord, reserved) == 12);
static_assert(sizeof(FunctionRecord) == 16);

// A copy of the header of `image` (the header is not aligned in memory).
inline CodeImageHeader imageHeader(const uint8_t* image) {
  CodeImageHeader header;
  memcpy(&header, image, sizeof(header));
  return header;
}

}  // namespace compiler
