// Loaded symbols: symbol lines to typed symbols with sizes, packed struct
// layouts, numbers, and the bytes initial values write. Expected bytes of
// reals are the IEEE-754 little-endian bytes of the nearest float or double
// (checked with Python's struct.pack); everything else is spelled out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/loaded_symbols.h"
#include "compiler/back/program_database.h"
#include "compiler/back/symbol_table_reader.h"

namespace {

using compiler::CMachineSymbol;
using compiler::CMachineSymbolMap;
using compiler::CStructItem;

std::string hexOf(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The bytes that the initial value of a symbol line writes into a zeroed
// object of the symbol's size; a guard after the object must stay untouched.
std::string initialBytes(const std::string& line, CMachineSymbolMap* map = nullptr) {
  CMachineSymbol symbol{mfc_rep::String(line)};
  std::vector<uint8_t> buffer(symbol.dwSize + 16, 0);
  memset(buffer.data() + symbol.dwSize, 0xEE, 16);
  compiler::writeInitialValue(buffer.data(), symbol.dwSize, symbol.strType, symbol.strInnerType,
                              symbol.strInitValue, map);
  for (size_t i = symbol.dwSize; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], 0xEE) << line << ": written past the object at byte " << i;
  }
  return hexOf(buffer.data(), symbol.dwSize);
}

TEST(MachineSymbol, LinesGiveTypesSizesAndFunctionTraits) {
  compiler::structSizeMap().clear();
  compiler::structSizeMap()["STRUCT@1"] = 5;
  struct Case {
    const char* line;
    const char* name;
    const char* type;
    const char* inner;
    const char* init;
    const char* convention;
    uint32_t size;
    uint32_t variadic, returnsFloat, returnsDouble;
  };
  const Case cases[] = {
      {"x;ARRAY(SHORT);1,2,3;10", "x", "ARRAY", "SHORT", "1,2,3", "", 20, 0, 0, 0},
      {"p;POINTER(POINTER(CHAR));0", "p", "POINTER", "POINTER(CHAR)", "0", "", 4, 0, 0, 0},
      {"printf;POINTER;0;Function,cdecl,LONG,POINTER(CHAR),...", "printf", "POINTER", "", "0", "cdecl", 4, 1, 0, 0},
      {"pow;POINTER;0;Function,stdcall,DOUBLE,DOUBLE,DOUBLE", "pow", "POINTER", "", "0", "stdcall", 4, 0, 0, 1},
      {"f;POINTER;0;Function,cdecl,FLOAT", "f", "POINTER", "", "0", "cdecl", 4, 0, 1, 0},
      {"g;POINTER;0;function,cdecl,DOUBLE", "g", "POINTER", "", "0", "", 4, 0, 0, 0},
      {"alone", "alone", "", "", "", "", 0, 0, 0, 0},
      {"a;LONG;5;x;dropped", "a", "LONG", "", "5", "", 4, 0, 0, 0},
      {"b;(LONG)", "b", "(LONG)", "", "", "", 0, 0, 0, 0},
      {"c;ARRAY()", "c", "ARRAY()", "", "", "", 0, 0, 0, 0},
      {"d;ARRAY(DOUBLE);;0x10", "d", "ARRAY", "DOUBLE", "", "", 128, 0, 0, 0},
      {"e;ARRAY(STRUCT@1);;3", "e", "ARRAY", "STRUCT@1", "", "", 15, 0, 0, 0},
      {"h;ARRAY(LONG);;-3", "h", "ARRAY", "LONG", "", "", 0, 0, 0, 0},
      {"s;STRUCT@1", "s", "STRUCT@1", "", "", "", 5, 0, 0, 0},
      {"t;STRUCT@2", "t", "STRUCT@2", "", "", "", 0, 0, 0, 0},
      {"u;LDOUBLE;1", "u", "LDOUBLE", "", "1", "", 0, 0, 0, 0},
      {"w;FIXED", "w", "FIXED", "", "", "", 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CMachineSymbol s{mfc_rep::String(c.line)};
    EXPECT_EQ(s.strName.str(), c.name) << c.line;
    EXPECT_EQ(s.strType.str(), c.type) << c.line;
    EXPECT_EQ(s.strInnerType.str(), c.inner) << c.line;
    EXPECT_EQ(s.strInitValue.str(), c.init) << c.line;
    EXPECT_EQ(s.strCallingConvention.str(), c.convention) << c.line;
    EXPECT_EQ(s.dwSize, c.size) << c.line;
    EXPECT_EQ(s.bVariadic, c.variadic) << c.line;
    EXPECT_EQ(s.bReturnsFloat, c.returnsFloat) << c.line;
    EXPECT_EQ(s.bReturnsDouble, c.returnsDouble) << c.line;
    EXPECT_EQ(s.dwOffset, 0u);
    EXPECT_EQ(s.bInDataBlock, 0u);
  }
}

TEST(MachineSymbol, TypeSizes) {
  compiler::structSizeMap().clear();
  compiler::structSizeMap()["STRUCT@7"] = 23;
  const std::pair<const char*, int32_t> cases[] = {
      {"CHAR", 1},     {"SHORT", 2},    {"LONG", 4},          {"FIXED", 4},     {"FLOAT", 4},
      {"DOUBLE", 8},   {"POINTER", 4},  {"POINTER(CHAR)", 4}, {"STRUCT@7", 23}, {"STRUCT@70", 0},
      {"LDOUBLE", 0},  {"VOID", 0},     {"STRING", 0},        {"MATRIX", 0},    {"Function", 0},
      {"", 0},         {"long", 0},     {"ARRAY(LONG)", 0},   {"POINTE", 0},
  };
  for (const auto& [type, size] : cases) EXPECT_EQ(compiler::typeSize(type), size) << type;
}

TEST(StructItem, FieldsArePackedInDeclarationOrder) {
  compiler::structSizeMap().clear();
  struct Field {
    const char* name;
    uint32_t offset;
    uint32_t size;
  };
  struct Case {
    const char* definition;
    uint32_t size;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {"a;CHAR|b;LONG", 5, {{"a", 0, 1}, {"b", 1, 4}}},
      {"'tag';CHAR|'label';ARRAY(CHAR);;6|w;DOUBLE", 15, {{"label", 1, 6}, {"tag", 0, 1}, {"w", 7, 8}}},
      {"m;POINTER;0;Function,cdecl,LONG,LONG|s;SHORT", 6, {{"m", 0, 4}, {"s", 4, 2}}},
      // A piece without a name takes no space; a repeated name keeps the
      // later field and the space of both.
      {"|;LONG|x;LONG|x;CHAR", 5, {{"x", 4, 1}}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    CStructItem item;
    item.ParseDefinition(c.definition);
    EXPECT_EQ(item.dwSize, c.size) << c.definition;
    ASSERT_EQ(item.fields.size(), c.fields.size()) << c.definition;
    for (const Field& f : c.fields) {
      ASSERT_EQ(item.fields.count(f.name), 1u) << c.definition << " " << f.name;
      EXPECT_EQ(item.fields.at(f.name).dwOffset, f.offset) << c.definition << " " << f.name;
      EXPECT_EQ(item.fields.at(f.name).dwSize, f.size) << c.definition << " " << f.name;
    }
  }
}

TEST(ParseNumber, KindsIntegersAndReals) {
  struct Case {
    const char* text;
    int kind;
    int32_t integer;
    double real;
  };
  const Case cases[] = {
      {"0x1F", 0, 31, 31.0},     {"0xFFFFFFFF", 0, -1, -1.0}, {"12", 0, 12, 12.0},
      {"-7", 0, -7, -7.0},       {"2.5", 1, 2, 2.5},          {"-2.75", 1, -2, -2.75},
      {"1e3", 1, 1000, 1000.0},  {"1E-3", 1, 0, 0.001},      {"+1.25", 1, 1, 1.25},
      {"abc", 0, 0, 0.0},        {".", 1, 0, 0.0},            {"", 0, 0, 0.0},
      {"0.1", 1, 0, 0.1},        {"1e-400", 1, 0, 0.0},
      // Out of the 32-bit range the integer is the x87's indefinite value.
      {"3e9", 1, INT32_MIN, 3e9},
  };
  for (const Case& c : cases) {
    int32_t integer = 12345;
    double real = 12345.0;
    EXPECT_EQ(compiler::parseNumber(c.text, integer, real), c.kind) << c.text;
    EXPECT_EQ(integer, c.integer) << c.text;
    EXPECT_EQ(real, c.real) << c.text;  // exact: the nearest double of the text
  }
  int32_t integer = 0;
  double real = 0.0;
  compiler::parseNumber("1e400", integer, real);
  EXPECT_TRUE(std::isinf(real));
}

TEST(InitialValues, ScalarsArraysAndTexts) {
  compiler::structSizeMap().clear();
  const std::pair<const char*, const char*> cases[] = {
      {"v;LONG;2.9", "02000000"},
      {"v;LONG;1e3", "01000000"},  // only "." marks a real for integer types
      {"v;LONG;-7", "f9ffffff"},
      {"v;LONG;0xFFFFFFFF", "ffffffff"},
      {"v;LONG;4294967295", "ffffffff"},
      {"v;LONG;2147483648.5", "00000080"},
      {"v;LONG;junk", "00000000"},
      {"v;SHORT;70000", "7011"},
      {"v;CHAR;0x141", "41"},
      {"v;POINTER;SIZEOF:DOUBLE", "08000000"},
      {"v;LONG;SIZEOF:POINTER(CHAR)", "04000000"},
      {"v;FIXED;1.5", "00060000"},
      {"v;FIXED;3", "000c0000"},
      {"v;FIXED;0x10", "00400000"},
      {"v;FIXED;-0.5", "00feffff"},
      {"v;FLOAT;1e3", "00007a44"},
      {"v;FLOAT;0.1", "cdcccc3d"},
      // Doubles are read in full precision: 0.1 is the nearest double.
      {"v;DOUBLE;0.1", "9a9999999999b93f"},
      {"v;DOUBLE;-2.75", "00000000000006c0"},
      {"v;DOUBLE;7", "0000000000001c40"},
      {"v;DOUBLE;1e300", "9c7500883ce4377e"},
      {"v;DOUBLE;0x10", "0000000000003040"},
      {"v;DOUBLE;abc", "0000000000000000"},
      {"v;DOUBLE;", "0000000000000000"},
      {"v;ARRAY(SHORT);1,2,3;10", "0100020003000000000000000000000000000000"},
      // A value list stops at the array's size.
      {"v;ARRAY(LONG);1,2,3,4,5;4", "01000000020000000300000004000000"},
      {"v;ARRAY(CHAR);65,0x42,67;2", "4142"},
      {"v;ARRAY(DOUBLE);0.1,-2.75;3", "9a9999999999b93f00000000000006c00000000000000000"},
      {"v;ARRAY(FLOAT);0.1,2;2", "cdcccc3d00000040"},
      {"v;ARRAY(FIXED);1.5,2,0x1;3", "000600000008000000040000"},
      {"v;ARRAY(POINTER(CHAR));1,2;2", "0000000000000000"},
      {"v;ARRAY(STRUCT@1);1,2;2", ""},
      // Quoted texts for CHAR arrays: escapes, no terminator, cut at the size.
      {"v;ARRAY(CHAR);\"a\\sb\";4", "613b6200"},
      {"v;ARRAY(CHAR);\"\\0\\a\\b\\t\\n\\v\\f\\r\\s\\?\\\\\\\"\\q\";13", "000708090a0b0c0d3b3f5c2271"},
      {"v;ARRAY(CHAR);\"abcdef\";3", "616263"},
      {"v;ARRAY(CHAR);\"ab\\\";4", "61620000"},
      {"v;ARRAY(CHAR);\";1", "00"},
  };
  for (const auto& [line, bytes] : cases) EXPECT_EQ(initialBytes(line), bytes) << line;
}

// Struct values, SIZEOF/OFFSET of structs and ADDROF through a symbol map
// read from lines.
TEST(InitialValues, StructsAndSymbolReferences) {
  CMachineSymbolMap map;
  for (const char* line : {"##Structures", "STRUCT@1:a;CHAR|b;LONG|name;ARRAY(CHAR);;4|v;ARRAY(SHORT);;2", "##Global",
                           "s;STRUCT@1", "t;LONG"})
    map.ReadSymbolTable(line);
  ASSERT_EQ(map.findSymbol("s")->dwOffset, 0u);
  ASSERT_EQ(map.findSymbol("t")->dwOffset, 16u);

  const std::pair<const char*, const char*> cases[] = {
      {"x;LONG;SIZEOF:STRUCT@1", "0d000000"},
      {"x;LONG;OFFSET:STRUCT@1:b", "01000000"},
      {"x;SHORT;OFFSET:STRUCT@1:v", "0900"},
      {"x;LONG;OFFSET:STRUCT@1:none", "00000000"},
      {"x;LONG;OFFSET:STRUCT@1", "00000000"},
      {"x;LONG;OFFSET:STRUCT@9:b", "00000000"},
      {"x;POINTER;ADDROF:t", "10000000"},
      {"x;LONG;ADDROF:missing", "00000000"},
      // A member's quoted text is written into its CHAR array, cut there;
      // value lists of members stop at the member's size.
      {"x;STRUCT@1;a:65|b:1.5|name:\"xyz12\"|v:1,2,3|none:5|junk", "4101000000"
                                                                  "78797a31"
                                                                  "01000200"},
      {"x;STRUCT@1;b:0x7fffffff", "00ffffff7f0000000000000000"},
      {"x;STRUCT@2;a:1", ""},
  };
  for (const auto& [line, bytes] : cases) EXPECT_EQ(initialBytes(line, &map), bytes) << line;
  // Struct values and SIZEOF need the map; without it nothing is written.
  EXPECT_EQ(initialBytes("x;STRUCT@1;a:65"), "00000000000000000000000000");
  EXPECT_EQ(initialBytes("x;LONG;OFFSET:STRUCT@1:b"), "00000000");
}

TEST(InitialValues, AddressesOfDataSymbolsAreRelocatedWhenThe32BitSlotHoldsThem) {
  CMachineSymbolMap map;
  for (const char* line : {"##Global", "pad;LONG", "target;DOUBLE", "p;POINTER(DOUBLE);ADDROF:target",
                           "q;CHAR;ADDROF:target", "r;POINTER;ADDROF:nowhere", "w;LONG;ADDROF:target"})
    map.ReadSymbolTable(line);
  uint8_t* block = nullptr;
  uint32_t size = 0;
  map.buildDataBlock(&block, &size);
  ASSERT_EQ(size, 28u);
  // p at 12 and w at 24 hold target's offset 4 and are relocated; q (a CHAR)
  // holds the low byte only and is left alone; r names no symbol.
  EXPECT_EQ(hexOf(block, size), "00000000" "0000000000000000" "04000000" "04000000" "00000000" "04000000");
  EXPECT_EQ(map.relocations(), (std::vector<uintptr_t>{12, 24}));
  free(block);
}

// A checked variable (a pointer to a struct with a checker item) gets its
// slot offset and a mask of the bytes its initialiser names.
TEST(InitialValues, CheckedVariablesGetPositionAndMask) {
  compiler::ProgramDatabase& database = compiler::programDatabase();
  struct Case {
    const char* structLine;
    const char* initString;
    const char* mask;
  };
  const Case cases[] = {
      {"STRUCT@1:a;CHAR|b;LONG", "b:7", "01111"},
      {"STRUCT@1:a;CHAR|b;LONG", "a:1|b:2", "11111"},
      {"STRUCT@1:a;CHAR|b;LONG", "c:1|b|", "00000"},
      {"STRUCT@1:a;CHAR|n;ARRAY(CHAR);;3|b;LONG", "n:xyz", "01110000"},
      {"STRUCT@1:a;CHAR|s;STRUCT@0|b;LONG", "s:1|b:2", "01111"},
      {"STRUCT@1:", "a:1", ""},
  };
  for (const Case& c : cases) {
    database.clearForCompilation();
    database.dataChecker.addItem("cv", "Point", c.initString, "file.c", "12");
    database.dataChecker.addItem("other", "Point", "a:1", "file.c", "13");
    CMachineSymbolMap map;
    for (const char* line : {"##Structures", c.structLine, "##Global", "first;LONG;1",
                             "cv;POINTER(STRUCT@1);ADDROF:@const_1", "@const_1;STRUCT@1"})
      map.ReadSymbolTable(line);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    map.buildDataBlock(&block, &size);
    free(block);
    const compiler::CheckerItem* item = database.dataChecker.findItem("cv");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->dwDataPos, 4u) << c.structLine;
    EXPECT_EQ(item->strMask.str(), c.mask) << c.structLine << " " << c.initString;
    // An item whose variable is not a pointer to a struct stays as it was.
    EXPECT_EQ(database.dataChecker.findItem("other")->dwDataPos, 0u);
    EXPECT_TRUE(database.dataChecker.findItem("other")->strMask.isEmpty());
  }
  database.clearForCompilation();
}

}  // namespace
