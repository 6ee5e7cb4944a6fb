// The symbol-table reader: offsets of globals, statics, parameters and locals,
// the data block and the image tables built from an intermediate-code text,
// and the export into the program database.
//
// symbol_tables/script.icode is the text the front end writes for a small
// script: a struct, two script functions, globals with initial values (a
// string, a struct constant, an array with more values than elements, reals,
// pointers to constants), two imported functions, two statics, and a
// function whose frame is larger than 64 KiB. Its expected bytes are spelled
// out below; the reals are the IEEE-754 bytes of the nearest float or double
// (Python's struct.pack).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/back/api_definitions.h"
#include "compiler/back/code_image.h"
#include "compiler/back/program_database.h"
#include "compiler/back/symbol_table_reader.h"
#include "compiler/back/text_utils.h"
#include "compiler/front/symbol_table.h"

namespace {

using compiler::CMachineSymbolMap;
using NameEntries = std::vector<std::pair<std::string, uint32_t>>;

// Writes two lowercase digits per byte, high half first, in memory order. A little-endian 5 in
// four bytes therefore reads "05000000".
std::string hexOf(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for a 32-bit
// read.
uint32_t wordAt(const uint8_t* bytes, size_t offset) {
  uint32_t w;
  memcpy(&w, bytes + offset, 4);
  return w;
}

// Decodes a name table and checks its form: entries, a zero entry, then the
// names back to back, each with its NUL, filling the block exactly.
NameEntries decodeNameTable(const uint8_t* table, uint32_t size) {
  NameEntries entries;
  // Counts entries up to the first pair of zero words. An entry whose value is 0 still counts,
  // because its name offset is not zero.
  size_t n = 0;
  while (8 * (n + 1) <= size && (wordAt(table, 8 * n) || wordAt(table, 8 * n + 4))) ++n;
  // The zero entry itself must lie inside the block, or the loop above ended only because the
  // table ran out.
  EXPECT_LE(8 * (n + 1), size);
  // The first name starts right after the zero entry. With two entries that is 8 * 3 = 24.
  uint32_t expectedOffset = static_cast<uint32_t>(8 * (n + 1));
  for (size_t i = 0; i < n; ++i) {
    const uint32_t nameOffset = wordAt(table, 8 * i);
    EXPECT_EQ(nameOffset, expectedOffset) << "entry " << i;
    // Stops before a name would be read from outside the block; the failed expectations still
    // report the bad table.
    if (nameOffset >= size) break;
    std::string name(reinterpret_cast<const char*>(table + nameOffset));
    entries.emplace_back(name, wordAt(table, 8 * i + 4));
    expectedOffset += static_cast<uint32_t>(name.size()) + 1;
  }
  EXPECT_EQ(expectedOffset, size);
  return entries;
}

// The lines between the symbol-table markers of an intermediate-code file.
std::vector<std::string> symbolLines(const std::string& path) {
  // Binary mode keeps each "\r\n" as it is in the file, which the search below relies on.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> lines;
  bool inside = false;
  std::string all = text.str();
  size_t start = 0;
  // Only text ended by "\r\n" counts as a line, so a last line without it is dropped.
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = all.substr(start, end - start);
    if (line == "#SYMBOLTABLE_BEGIN#") {
      inside = true;
    } else if (line == "#SYMBOLTABLE_END#") {
      inside = false;
    } else if (inside && !line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Feeds the lines in order, since a section line decides how the symbols after it are placed. Each
// line must be accepted with 1, and a failure prints the line.
void readLines(CMachineSymbolMap& map, std::initializer_list<const char*> lines) {
  for (const char* line : lines) EXPECT_EQ(map.ReadSymbolTable(line), 1) << line;
}

// Receives one built block and releases it with free, so it must hold either null or a block from
// malloc, and it must not be copied. The result starts at -1 so that it matches neither the 0 nor
// the 1 of a builder.
struct Table {
  uint8_t* block = nullptr;
  uint32_t size = 0;
  int result = -1;
  ~Table() { free(block); }
};

// Reads the whole script.icode and builds its data block before each test. The program database
// and the API definition map are shared by the process, so both are emptied before and after, and
// no test sees the entries of another.
class ScriptSymbols : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::programDatabase().clearForCompilation();
    compiler::apiDefinitionMap().clear();
    // Only Sleep gets a definition; printf is left without one, so the import table shows both
    // forms.
    compiler::apiDefinitionMap()["Sleep"] = "kernel32.dll!Sleep";
    // A checked variable recorded by the front end while it parsed.
    compiler::programDatabase().dataChecker.addItem("Pair", "Pair", "count:5|label:abc", "script.c", "4");
    const std::vector<std::string> lines = symbolLines(TAVRO_TEST_SRC_DIR "/symbol_tables/script.icode");
    // Guards against a missing or changed input file. A fatal failure in SetUp also keeps the test
    // body from running.
    ASSERT_EQ(lines.size(), 32u);
    for (const std::string& line : lines) map.ReadSymbolTable(line);
    map.buildDataBlock(&data.block, &data.size);
  }
  void TearDown() override {
    compiler::programDatabase().clearForCompilation();
    compiler::apiDefinitionMap().clear();
  }

  CMachineSymbolMap map;
  Table data;
};

TEST_F(ScriptSymbols, DataBlockHoldsEveryInitialValueAtItsSlot) {
  // The last symbol, a double at offset 92, ends at 92 + 8 = 100.
  ASSERT_EQ(data.size, 100u);
  // The bytes follow the slots in offset order. @const_00002 is a packed struct of 1 + 4 + 8 + 6 =
  // 19 bytes, so one padding byte follows it. A FIXED counts in 1/1024: 1.5 * 1024 = 1536 = 0x600,
  // stored as "00060000".
  const std::string expected =
      "00000000" "00000000"                      // main, run: function slots
      "48693b0a000000" "00"                      // @const_00001: "Hi;\n" in 7 bytes
      "41" "10000000" "0000000000000440" "616263646566" "00"  // @const_00002
      "01000000020000000300000004000000"         // Counts: the fifth value is cut
      "07000000"                                 // Flag
      "cdcccc3d"                                 // Half: 0.1 as a float
      "08000000"                                 // Name: offset of @const_00001
      "10000000"                                 // Pair: offset of @const_00002
      "9a9999999999b93f"                         // Rate: 0.1, the nearest double
      "00060000"                                 // Scale: 1.5 as FIXED
      "00000000" "00000000"                      // Sleep, printf: import slots
      "00000000"                                 // @count_00004
      "0000000000000840";                        // @const_00005: 3.0
  EXPECT_EQ(hexOf(data.block, data.size), expected);
  // Name at 60 and Pair at 64 are the two slots that hold an offset into the block instead of a
  // plain value.
  EXPECT_EQ(map.relocations(), (std::vector<uintptr_t>{60, 64}));
}

TEST_F(ScriptSymbols, OffsetsOwnersAndFrames) {
  struct Case {
    const char* name;
    uint32_t offset;
    uint32_t size;
    uint32_t inData;
    const char* owner;
    uint32_t section;
  };
  // Data offsets count from the start of the block, frame offsets from the start of the owner's
  // frame. In run, the parameters take 0 to 12, the buffer 12 to 70012, and the 2-byte local
  // follows at 70012. Only the slots of script functions carry section flag 1.
  const Case cases[] = {
      {"main", 0, 4, 1, "", 1},          {"run", 4, 4, 1, "", 1},
      {"@const_00001", 8, 7, 1, "", 0},  {"@const_00002", 16, 19, 1, "", 0},
      {"Counts", 36, 16, 1, "", 0},      {"printf", 84, 4, 1, "", 0},
      {"@count_00004", 88, 4, 1, "", 0}, {"@const_00005", 92, 8, 1, "", 0},
      {"@i_00006", 0, 4, 0, "main", 0},  {"@temp_00007", 4, 8, 0, "main", 0},
      {"@a_00008", 0, 4, 0, "run", 0},   {"@b_00009", 4, 8, 0, "run", 0},
      {"@buf_00010", 12, 70000, 0, "run", 0}, {"@c_00011", 70012, 2, 0, "run", 0},
  };
  for (const Case& c : cases) {
    const compiler::CMachineSymbol* s = map.findSymbol(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->dwOffset, c.offset) << c.name;
    EXPECT_EQ(s->dwSize, c.size) << c.name;
    EXPECT_EQ(s->bInDataBlock, c.inData) << c.name;
    EXPECT_EQ(s->strOwner.str(), c.owner) << c.name;
    EXPECT_EQ(s->dwSectionFlag, c.section) << c.name;
  }
  EXPECT_EQ(map.findSymbol("nothing"), nullptr);

  // Starts from values that no function here has, so an output left unwritten would show.
  uint32_t frame = 99, params = 99;
  EXPECT_EQ(map.getFunctionFrame("main", &frame, &params), 1);
  EXPECT_EQ(frame, 12u);
  EXPECT_EQ(params, 0u);
  // A frame of 64 KiB or more keeps its full size.
  EXPECT_EQ(map.getFunctionFrame("run", &frame, &params), 1);
  // The last local ends at 70014, which is rounded up to a multiple of four.
  EXPECT_EQ(frame, 70016u);
  EXPECT_EQ(params, 12u);
  // An imported function has no frame: the call answers 0 and leaves both outputs as the previous
  // call set them.
  EXPECT_EQ(map.getFunctionFrame("printf", &frame, &params), 0);
  EXPECT_EQ(frame, 70016u);
  EXPECT_EQ(map.state(), CMachineSymbolMap::kOutside);

  // Members are packed without alignment: a CHAR, a LONG and a DOUBLE come first, so label starts
  // at 1 + 4 + 8 = 13.
  EXPECT_EQ(map.getFieldOffset("STRUCT@1", "label"), 13u);
  // An unknown member or struct gives all ones, because 0 is a real offset, that of the first
  // member.
  EXPECT_EQ(map.getFieldOffset("STRUCT@1", "none"), 0xFFFFFFFFu);
  EXPECT_EQ(map.getFieldOffset("STRUCT@2", "label"), 0xFFFFFFFFu);
  mfc_rep::String type = "x", inner = "y";
  EXPECT_EQ(map.getFieldType("STRUCT@1", "label", type, inner), 1);
  EXPECT_EQ(type.str(), "ARRAY");
  EXPECT_EQ(inner.str(), "CHAR");
  EXPECT_EQ(map.getFieldType("STRUCT@1", "none", type, inner), 0);
}

TEST_F(ScriptSymbols, ImageTables) {
  // Gives only main a code size, so the record of run shows what a function without an entry gets.
  map.codeMap()["main"] = 40;

  Table refs, variables, imports, records, relocations;
  imports.result = map.buildImportTable(&imports.block, &imports.size);
  refs.result = map.buildNamedRefTable(&refs.block, &refs.size);
  variables.result = map.buildSecondTable(&variables.block, &variables.size);
  records.result = map.buildRecordTable(&records.block, &records.size);
  relocations.result = map.buildRelocationTable(&relocations.block, &relocations.size);

  EXPECT_EQ(refs.result, 1);
  // Three 8-byte entries, the closing zero entry included, plus "main" and "run" with their NULs:
  // 24 + 5 + 4 = 33. The value of each entry is the function's slot in the data block, so main has
  // 0.
  ASSERT_EQ(refs.size, 33u);
  EXPECT_EQ(hexOf(refs.block, refs.size),
            "18000000" "00000000" "1d000000" "04000000" "00000000" "00000000" "6d61696e00" "72756e00");

  EXPECT_EQ(variables.result, 1);
  // Function slots, imports and the two statics are left out, although all of them have a place in
  // the data block. The names come sorted by character code, so "@" precedes the letters.
  EXPECT_EQ(decodeNameTable(variables.block, variables.size),
            (NameEntries{{"@const_00001", 8}, {"@const_00002", 16}, {"Counts", 36}, {"Flag", 52}, {"Half", 56},
                         {"Name", 60}, {"Pair", 64}, {"Rate", 68}, {"Scale", 76}}));

  // Imports carry their API definition after ";"; none leaves the ";".
  EXPECT_EQ(imports.result, 1);
  // Sleep precedes printf because capitals sort before small letters.
  EXPECT_EQ(decodeNameTable(imports.block, imports.size),
            (NameEntries{{"Sleep;kernel32.dll!Sleep", 80}, {"printf;", 84}}));

  EXPECT_EQ(records.result, 1);
  // One record of four 32-bit fields for each script function, main and then run; the imported
  // functions get none.
  ASSERT_EQ(records.size, 32u);
  const compiler::FunctionRecord* record = reinterpret_cast<const compiler::FunctionRecord*>(records.block);
  EXPECT_EQ(record[0].codeSize, 40u);
  EXPECT_EQ(record[0].parameterBytes, 0u);
  EXPECT_EQ(record[0].frameBytes, 12u);
  EXPECT_EQ(record[0].reserved, 0u);
  EXPECT_EQ(record[1].codeSize, 0u);
  EXPECT_EQ(record[1].parameterBytes, 12u);
  EXPECT_EQ(record[1].frameBytes, 70016u);

  EXPECT_EQ(relocations.result, 1);
  // The relocations 60 and 64 as 32-bit words, with no count and no closing entry.
  EXPECT_EQ(hexOf(relocations.block, relocations.size), "3c000000" "40000000");
}

TEST_F(ScriptSymbols, ExportToDatabaseAndCheckedVariable) {
  compiler::ProgramDatabase& database = compiler::programDatabase();
  // Planted before the export to show that it adds to the database without emptying it.
  database.varInfo.findOrInsert("stale").Type = "LONG";
  // Here 0 is the expected result, unlike the table builders, which answer 1 when they produce a
  // table.
  EXPECT_EQ(map.exportToDatabase(), 0);

  const auto& structs = database.structInfo.Structs;
  ASSERT_EQ(structs.size(), 1u);
  const auto& members = structs.at("STRUCT@1").items();
  ASSERT_EQ(members.size(), 4u);
  struct Member {
    const char* name;
    const char* type;
    const char* ptype;
    int32_t pos;
  };
  for (const Member& m : {Member{"count", "LONG", "", 1}, Member{"label", "ARRAY", "CHAR", 13},
                          Member{"tag", "CHAR", "", 0}, Member{"weight", "DOUBLE", "", 5}}) {
    const auto& item = members.at(m.name);
    EXPECT_EQ(item.Name.str(), m.name);
    EXPECT_EQ(item.Type.str(), m.type) << m.name;
    EXPECT_EQ(item.PType.str(), m.ptype) << m.name;
    EXPECT_EQ(item.Pos, m.pos) << m.name;
    EXPECT_TRUE(item.Init.isEmpty());
  }

  // Every data-block symbol (function slots and statics included), nothing
  // of a frame; what was there stays.
  const auto& globals = database.varInfo.items();
  // The fifteen symbols of the data block and the planted "stale".
  EXPECT_EQ(globals.size(), 16u);
  EXPECT_EQ(globals.count("@i_00006"), 0u);
  EXPECT_EQ(globals.count("stale"), 1u);
  const auto& pair = globals.at("Pair");
  EXPECT_EQ(pair.Name.str(), "Pair");
  EXPECT_EQ(pair.Type.str(), "POINTER");
  EXPECT_EQ(pair.PType.str(), "STRUCT@1");
  EXPECT_EQ(pair.Init.str(), "ADDROF:@const_00002");
  EXPECT_EQ(pair.Pos, 64);
  EXPECT_EQ(globals.at("run").Pos, 4);
  // Init keeps the text of the value as the intermediate code spells it, while the data block
  // holds the eight bytes of the double.
  EXPECT_EQ(globals.at("@const_00005").Init.str(), "3");

  const compiler::CheckerItem* item = database.dataChecker.findItem("Pair");
  ASSERT_NE(item, nullptr);
  // The checker item was added in SetUp before any offset was known; after the export it carries
  // the data offset of Pair.
  EXPECT_EQ(item->dwDataPos, 64u);
  // One character for each of the 19 bytes of STRUCT@1, with 1 where a checked member lies: tag 0,
  // count 1111, weight 00000000, label 111111. The whole label is marked, although "abc" fills
  // only half of it.
  EXPECT_EQ(item->strMask.str(), "0111100000000111111");
}

// Each symbol starts on a multiple of four whatever its size. The 10 bytes of e take 12, so f
// lands at 28, and since a VOID takes no space, g shares that offset.
TEST(SymbolTableReader, SlotsAreRoundedToFourBytes) {
  CMachineSymbolMap map;
  readLines(map, {"##Global", "a;CHAR", "b;SHORT", "c;ARRAY(CHAR);;3", "d;LONG", "e;ARRAY(CHAR);;10", "f;VOID",
                  "g;LONG"});
  const std::pair<const char*, uint32_t> offsets[] = {{"a", 0},  {"b", 4},  {"c", 8},  {"d", 12},
                                                       {"e", 16}, {"f", 28}, {"g", 28}};
  for (const auto& [name, offset] : offsets) EXPECT_EQ(map.findSymbol(name)->dwOffset, offset) << name;
  EXPECT_EQ(map.dataSize(), 32u);
}

// The same kind of declaration lands in a different map depending on its section. A function goes
// to the slot map under ##LocalFunction but to the import map under ##Global and ##Static. A
// variable enters the variable map except under ##Static, where it only gets its place in the
// block.
TEST(SymbolTableReader, SectionsDecideWhichNameMapASymbolEnters) {
  CMachineSymbolMap map;
  readLines(map, {"##LocalFunction", "own;POINTER;0;Function,cdecl,VOID", "ownVar;LONG", "##Global",
                  "imported;POINTER;0;Function,cdecl,VOID", "global;LONG", "##Static",
                  "staticFunction;POINTER;0;Function,cdecl,VOID", "staticVar;LONG", "##Unknown", "later;LONG",
                  "##FunctionEnd", "loose;LONG"});
  EXPECT_EQ(map.functionSlotMap(), (std::map<mfc_rep::String, uint32_t>{{"own", 0}}));
  EXPECT_EQ(map.importMap(), (std::map<mfc_rep::String, uint32_t>{{"imported", 8}, {"staticFunction", 16}}));
  // Unknown words change nothing: "later" is still a static.
  EXPECT_EQ(map.variableMap(), (std::map<mfc_rep::String, uint32_t>{{"global", 12}, {"ownVar", 4}}));
  EXPECT_EQ(map.findSymbol("later")->dwOffset, 24u);
  // Outside any section a symbol is kept but gets no place.
  const compiler::CMachineSymbol* loose = map.findSymbol("loose");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->bInDataBlock, 0u);
  EXPECT_EQ(loose->dwOffset, 0u);
  // Seven placed symbols of four bytes each; "loose" adds nothing.
  EXPECT_EQ(map.dataSize(), 28u);
}

TEST(SymbolTableReader, FrameOfParametersAndLocals) {
  CMachineSymbolMap map;
  // Symbols before ##Dynamic are parameters, those after it locals, and both share one run of
  // offsets. x takes 0 to 4, y 4 to 8 after rounding, z 8 to 16 and w 16 to 20, which gives 8
  // parameter bytes in a frame of 20. The lone "#" opens a function with an empty name.
  readLines(map, {"#f", "@x_00001;LONG", "@y_00002;CHAR", "##Dynamic", "@z_00003;DOUBLE", "@w_00004;SHORT",
                  "##FunctionEnd", "#", "##FunctionEnd"});
  uint32_t frame = 0, params = 0;
  ASSERT_EQ(map.getFunctionFrame("f", &frame, &params), 1);
  EXPECT_EQ(frame, 20u);
  EXPECT_EQ(params, 8u);
  EXPECT_EQ(map.findSymbol("@w_00004")->dwOffset, 16u);
  // The empty name is a valid key here, and its function has an empty frame.
  EXPECT_EQ(map.getFunctionFrame("", &frame, &params), 1);
  EXPECT_EQ(frame, 0u);
  // Parameters and locals take no room in the data block.
  EXPECT_EQ(map.dataSize(), 0u);
}

TEST(SymbolTableReader, RepeatedNamesStructLinesAndReset) {
  CMachineSymbolMap map;
  readLines(map, {"##Structures", "STRUCT@1", "STRUCT@2:a;LONG:b;LONG|c;CHAR", "##Global", "x;LONG;1", "x;CHAR;2",
                  "s;STRUCT@2", "t;STRUCT@1", ";LONG;5"});
  // A name read twice keeps the last offset and symbol; the space of both
  // stays taken.
  EXPECT_EQ(map.findSymbol("x")->dwOffset, 4u);
  EXPECT_EQ(map.variableMap().at("x"), 4u);
  EXPECT_EQ(map.structMap().at("STRUCT@1").dwSize, 0u);
  // Only the text between the first and the second colon describes members, so the struct holds
  // just the LONG a.
  EXPECT_EQ(map.structMap().at("STRUCT@2").dwSize, 4u);
  EXPECT_EQ(map.findSymbol("s")->dwOffset, 8u);
  EXPECT_EQ(map.findSymbol("t")->dwSize, 0u);
  // A symbol line with an empty name is accepted but stores nothing and takes no space. The total
  // is 12 bytes: two slots for x, one for s and none for the empty struct t.
  EXPECT_EQ(map.findSymbol(""), nullptr);
  EXPECT_EQ(map.dataSize(), 12u);
  // The sizes also go into a map outside the reader, which reset must empty as well.
  EXPECT_EQ(compiler::structSizeMap().at("STRUCT@2"), 4u);

  Table data;
  map.buildDataBlock(&data.block, &data.size);
  // The first slot of x stays zero: its value 1 is never written, because only the later symbol is
  // kept under that name.
  EXPECT_EQ(hexOf(data.block, data.size), "00000000" "02000000" "00000000");

  // Reset clears the structs and the data size but keeps the symbols and the name maps, so the
  // names x, s and t are still there.
  map.reset();
  EXPECT_TRUE(map.structMap().empty());
  EXPECT_TRUE(compiler::structSizeMap().empty());
  EXPECT_EQ(map.dataSize(), 0u);
  EXPECT_EQ(map.variableMap().size(), 3u);
  EXPECT_NE(map.findSymbol("x"), nullptr);
}

TEST(SymbolTableReader, SizesBeyond32BitsNeverWritePastTheBlock) {
  CMachineSymbolMap map;
  // Rounding 4294967295 up to a multiple of four gives 4294967296, which is 0 in 32 bits. The
  // array therefore takes no space, y gets offset 0, and the block is only the four bytes of y,
  // too short for the six characters of the array's initial value.
  readLines(map, {"##Global", "huge;ARRAY(CHAR);\"abcdef\";4294967295", "y;LONG;5"});
  Table data;
  map.buildDataBlock(&data.block, &data.size);
  ASSERT_EQ(data.size, 4u);
  EXPECT_EQ(hexOf(data.block, data.size), "05000000");
}

// What the front end's symbol table writes, the reader lays out: a struct
// with a member array counted in hexadecimal, a struct variable, a
// hexadecimal array, a string constant, a script function and its frame.
TEST(SymbolTableReader, ReadsTheBlockTheFrontEndWrites) {
  // Drives the real front-end table, so a change to the text format on either side shows up here.
  // Symbols added before beginFunction end up in the data block, and the one added inside the
  // scope ends up in the frame of main.
  CSymbolTable table;
  table.defineStruct("Pt", "x;SHORT|y;LONG|name;ARRAY(CHAR);;0x8");
  table.addSymbol("pt", "STRUCT@0;x:1|y:-2|name:\"pt\"", 0);
  table.addSymbol("buf", "ARRAY(CHAR);;0x10", 0);
  table.addSymbol("main", "POINTER;0;Function,cdecl,LONG", 0);
  // Registers main as a function of the script, and the reader then finds it in the function slot
  // map, not among the imports.
  table.localFunctions["main"] = "00001";
  table.markSymbolStructsUsed("pt");
  table.beginFunction("main");
  table.pushScope();
  table.addSymbol("i", "LONG", 0);
  // The text holds a backslash and an s, which stands for a semicolon, as a plain one would
  // separate fields. The reader turns it back into the byte 3b.
  table.makeConstant("const", "ARRAY(CHAR);\"a\\sb\";5", 2);
  table.popScope();
  table.endFunction("main", "");

  CMachineSymbolMap map;
  for (const std::string& line : splitToVector(WriteSymbolTable(table), "\r\n"))
    if (!line.empty()) map.ReadSymbolTable(line);
  Table data;
  map.buildDataBlock(&data.block, &data.size);

  // 2 + 4 + 8 bytes, the array length being read as hexadecimal 0x8.
  EXPECT_EQ(map.structMap().at("STRUCT@0").dwSize, 14u);
  EXPECT_EQ(map.functionSlotMap(), (std::map<mfc_rep::String, uint32_t>{{"main", 0}}));
  EXPECT_EQ(map.variableMap(), (std::map<mfc_rep::String, uint32_t>{{"buf", 4}, {"pt", 20}}));
  // main takes 4 bytes, buf 16, pt 14 rounded to 16, and the constant 5 rounded to 8, together 44.
  ASSERT_EQ(data.size, 44u);
  // x is 1 in two bytes, y is -2 in four, and "pt" is filled up with zeros to its eight bytes.
  EXPECT_EQ(hexOf(data.block + 20, 14), "0100" "feffffff" "7074000000000000");
  EXPECT_EQ(hexOf(data.block + 36, 5), "613b620000");
  // params starts at 9 so that the expected 0 must have been written by the call.
  uint32_t frame = 0, params = 9;
  ASSERT_EQ(map.getFunctionFrame("main", &frame, &params), 1);
  EXPECT_EQ(frame, 4u);
  EXPECT_EQ(params, 0u);
}

TEST(NameTable, LayoutOfEntriesAndNames) {
  Table table;
  // The entries come out sorted by name, although b is passed first. Names start at 0x18 = 24,
  // after two entries and the zero entry, and "a" with its NUL puts "b" at 26 = 0x1a.
  table.result = compiler::buildNameTable({{"b", 7}, {"a", 0x01020304}}, &table.block, &table.size);
  EXPECT_EQ(table.result, 1);
  EXPECT_EQ(hexOf(table.block, table.size),
            "18000000" "04030201" "1a000000" "07000000" "00000000" "00000000" "6100" "6200");

  Table empty;
  empty.result = compiler::buildNameTable({}, &empty.block, &empty.size);
  EXPECT_EQ(empty.result, 1);
  // Without entries only the closing zero entry remains.
  EXPECT_EQ(hexOf(empty.block, empty.size), "0000000000000000");

  Table bar;
  compiler::buildNameTable({{"a|b", 1}}, &bar.block, &bar.size);
  // A bar in a name is written as a NUL, so "a|b" fills four bytes under a single entry.
  EXPECT_EQ(hexOf(bar.block, bar.size), "10000000" "01000000" "0000000000000000" "61006200");

  // Both output pointers are required. Without one of them the builder answers 0, and the block
  // pointer stays null.
  uint32_t size = 5;
  EXPECT_EQ(compiler::buildNameTable({{"a", 1}}, nullptr, &size), 0);
  uint8_t* block = nullptr;
  EXPECT_EQ(compiler::buildNameTable({{"a", 1}}, &block, nullptr), 0);
  EXPECT_EQ(block, nullptr);
}

TEST(ImageTables, AbsentWithoutFunctionsOrRelocations) {
  CMachineSymbolMap map;
  readLines(map, {"##Global", "v;LONG;3"});
  Table data, records, relocations, refs;
  map.buildDataBlock(&data.block, &data.size);
  // A made-up address shows that the builder sets the pointer to null itself. If it did not, the
  // destructor of Table would pass this address to free.
  records.block = reinterpret_cast<uint8_t*>(1);
  records.result = map.buildRecordTable(&records.block, &records.size);
  EXPECT_EQ(records.result, 0);
  EXPECT_EQ(records.block, nullptr);
  EXPECT_EQ(records.size, 0u);
  relocations.result = map.buildRelocationTable(&relocations.block, &relocations.size);
  EXPECT_EQ(relocations.result, 0);
  EXPECT_EQ(relocations.block, nullptr);
  // Unlike the two tables above, the name table exists even without functions, as a single zero
  // entry of 8 bytes.
  refs.result = map.buildNamedRefTable(&refs.block, &refs.size);
  EXPECT_EQ(refs.result, 1);
  EXPECT_EQ(refs.size, 8u);
}

}  // namespace
