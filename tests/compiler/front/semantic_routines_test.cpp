// The semantic routines one at a time, where a script cannot reach a case or
// shows it less clearly: the type rules (common type, legal conversions), the
// stored-code operations (fields, jump chains), the overload table, structure
// storage, and the parser's limits (read-ahead, stack depth, host abort).
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/driver.h"
#include "compiler/front/overload_table.h"
#include "front_test_support.h"

namespace {

class SemanticTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    c().reset();
    c().quadrupleCounter = 1;
  }
  static CCompiler& c() { return *g_compiler; }
  std::string field(int position, int f) { return c().quadrupleField(position, f); }
};

struct TypePair {
  const char* a;
  const char* b;
  const char* common;
};

TEST(CommonType, RanksArithmeticThenAddressTypes) {
  const TypePair pairs[] = {
      {"LONG", "DOUBLE", "DOUBLE"},
      {"FIXED", "LONG", "FIXED"},
      {"FLOAT", "FIXED", "FLOAT"},
      {"CHAR", "SHORT", "SHORT"},
      {"LDOUBLE", "DOUBLE", "LDOUBLE"},
      {"", "LONG", "LONG"},
      {"LONG", "", "LONG"},
      {"", "", ""},
      {"LONG", "POINTER(CHAR)", "POINTER(CHAR)"},
      {"POINTER(CHAR)", "LONG", "POINTER(CHAR)"},
      {"POINTER(CHAR)", "POINTER(LONG)", "POINTER(LONG)"},  // b on a tie
      {"STRUCT@0", "LONG", ""},
      {"ARRAY(CHAR)", "LONG", ""},
      {"DOUBLE", "POINTER(LONG)", ""},
  };
  for (const TypePair& p : pairs)
    EXPECT_EQ(CCompiler::commonType(p.a, p.b), p.common) << p.a << " and " << p.b;
}

struct Conversion {
  const char* from;
  const char* to;
  const char* message;  // empty when the conversion is legal
};

TEST_F(SemanticTest, ConversionsAreCheckedAndStoredEvenWhenRefused) {
  c().symbols.defineStruct("Shape", "a;LONG");
  const Conversion cases[] = {
      {"POINTER(CHAR)", "DOUBLE", ""},
      {"ARRAY(LONG)", "POINTER(LONG)", ""},
      {"ARRAY(CHAR)", "LONG", ""},
      {"FIXED", "CHAR", ""},
      {"", "LONG", ""},  // an undeclared operand passes
      {"LONG", "ARRAY(LONG)", "Can not convert 'LONG' to 'ARRAY'"},
      {"STRUCT@0", "LONG", "Can not convert 'struct Shape' to 'LONG'"},
      {"LDOUBLE", "DOUBLE", "Can not convert 'LDOUBLE' to 'DOUBLE'"},
      {"VOID", "LONG", "Can not convert 'VOID' to 'LONG'"},
  };
  for (const Conversion& conversion : cases) {
    host.messages.clear();
    c().errorFlag = 0;
    if (*conversion.from) c().symbols.addSymbol("source", conversion.from, 0);
    else c().symbols.globals.erase("source");
    c().symbols.addSymbol("target", conversion.to, 0);
    int32_t position = c().quadrupleCounter;
    c().emitQuadruple("CONV", "source", "", "target");
    std::string expected = *conversion.message
                               ? std::string("Error in line 1: \n") + conversion.message
                               : "";
    EXPECT_EQ(host.messagesWithoutSourceLines(), expected) << conversion.from << " to " << conversion.to;
    EXPECT_EQ(c().errorFlag, *conversion.message ? 1 : 0);
    EXPECT_EQ(field(position, 0), "CONV");
  }
}

TEST_F(SemanticTest, FieldsAreReplacedOnlyAtReadablePositions) {
  c().emitQuadruple("GOTO", "", "", "");
  c().emitQuadruple("GOTO", "", "", "");
  c().setQuadrupleField("00002", 3, "00007");
  c().setQuadrupleField("x", 3, "bad");
  c().setQuadrupleField("-1", 3, "bad");
  c().setQuadrupleField("00001", 4, "bad");
  EXPECT_EQ(field(1, 3), "");
  EXPECT_EQ(field(2, 3), "00007");
  EXPECT_EQ(field(2, 0), "GOTO");  // field 4 of position 1 would be field 0 of 2
  EXPECT_EQ(c().quadruples.count(quadrupleKey(-1, 3)), 0u);
}

TEST_F(SemanticTest, RetargetingGivesAWholeChainItsTarget) {
  c().emitQuadruple("GOTO", "", "", "");            // 1, oldest
  c().emitQuadruple("ADD", "a", "b", "t");          // 2
  c().emitQuadruple("FALSEGOTO", "t", "", "00001");  // 3
  c().emitQuadruple("TRUEGOTO", "t", "", "00003");   // 4, head
  c().emitQuadruple("GOTO", "", "", "00002");        // 5: runs into a non-jump
  EXPECT_EQ(c().retargetJumps("00004", "00009"), 1);
  EXPECT_EQ(field(4, 3), "00009");
  EXPECT_EQ(field(3, 3), "00009");
  EXPECT_EQ(field(1, 3), "00009");
  EXPECT_EQ(c().retargetJumps("00005", "00011"), 1);
  EXPECT_EQ(field(5, 3), "00011");
  EXPECT_EQ(field(2, 3), "t");
  EXPECT_EQ(c().retargetJumps("00000", "00012"), 1);  // position 0 is never a jump
  EXPECT_EQ(field(0, 3), "");
  EXPECT_EQ(c().retargetJumps("", "00012"), 0);
  EXPECT_EQ(c().retargetJumps("00004", ""), 0);
  EXPECT_EQ(field(4, 3), "00009");
}

TEST_F(SemanticTest, ADamagedChainEnds) {
  c().emitQuadruple("GOTO", "", "", "00002");  // 1 -> 2
  c().emitQuadruple("GOTO", "", "", "00001");  // 2 -> 1: a loop
  EXPECT_EQ(c().retargetJumps("00002", "00001"), 1);
  EXPECT_EQ(field(1, 3), "00001");
  EXPECT_EQ(field(2, 3), "00001");
}

TEST_F(SemanticTest, AnUnknownModeOnlyLoadsAndWidens) {
  c().symbols.addSymbol("p", "POINTER(CHAR)", 0);
  EXPECT_EQ(c().applyOperator(3, "ADD", "p[]", ""), nullptr);
  ASSERT_EQ(c().quadrupleCounter, 3);
  EXPECT_EQ(field(1, 0) + ";" + field(1, 1) + ";" + field(1, 3), "GETPVALUE;p;@temp_00000");
  EXPECT_EQ(field(2, 0) + ";" + field(2, 1) + ";" + field(2, 3), "CONV;@temp_00000;@temp_00001");
}

// The case tests compare LONG, CHAR and FIXED values; a SHORT is widened like
// a floating value (which is truncated).
TEST_F(SemanticTest, FloatingValuesBecomeWholeNumbersForASwitch) {
  c().symbols.addSymbol("d", "DOUBLE", 0);
  c().symbols.addSymbol("n", "SHORT", 0);
  c().symbols.addSymbol("c", "CHAR", 0);
  std::string whole = c().switchValue("d");
  EXPECT_EQ(c().typeOfSymbol(whole), "LONG");
  EXPECT_EQ(field(1, 0) + ";" + field(1, 1) + ";" + field(1, 3), "CONV;d;" + whole);
  std::string wide = c().switchValue("n");
  EXPECT_EQ(c().typeOfSymbol(wide), "LONG");
  EXPECT_EQ(field(2, 0) + ";" + field(2, 1) + ";" + field(2, 3), "CONV;n;" + wide);
  EXPECT_EQ(c().switchValue("c"), "c");
  EXPECT_EQ(c().conditionValue("n"), "n");
  EXPECT_EQ(c().quadrupleCounter, 3);
}

TEST(Overloads, InternalNamesCountTheKeys) {
  OverloadTable table;
  EXPECT_FALSE(table.has("f"));
  EXPECT_EQ(table.add("f", "LONG"), "f");  // keys LONG and VV
  EXPECT_EQ(table.add("f", "DOUBLE,DOUBLE"), "f@2");
  EXPECT_TRUE(table.has("f"));
  EXPECT_EQ(table.add("s", "STRUCT@1"), "s");  // its class is itself: one key
  EXPECT_EQ(table.add("s", "STRUCT@2"), "s@1");
  EXPECT_EQ(OverloadTable::signatureClass("DOUBLE,POINTER(CHAR),POINTER(STRUCT@6),FIXED,LONG"),
            "VV,PP,PP,VV,VV");
  EXPECT_EQ(OverloadTable::signatureClass("POINTER(LONG),FLOAT"), "POINTER(VV),VV");
  table.clear();
  EXPECT_FALSE(table.has("f"));
}

struct Resolution {
  const char* arguments;
  const char* variant;
};

TEST(Overloads, CallsFindTheirVariant) {
  OverloadTable table;
  EXPECT_EQ(table.add("f", "FLOAT"), "f");
  EXPECT_EQ(table.add("f", "LONG"), "f@2");
  EXPECT_EQ(table.add("f", "POINTER(CHAR),POINTER(LONG)"), "f@3");
  EXPECT_EQ(table.add("f", "POINTER(LONG),POINTER(LONG)"), "f@5");
  EXPECT_EQ(table.add("f", "STRUCT@3,STRUCT@3,LONG"), "f@7");
  const Resolution cases[] = {
      {"LONG", "f@2"},                             // exact
      {"DOUBLE", "f"},                             // DOUBLE read as FLOAT
      {"ARRAY(CHAR),POINTER(LONG)", "f@3"},        // a string as POINTER(CHAR)
      {"POINTER(LONG),POINTER(LONG)", "f@5"},
      {"STRUCT@3,STRUCT@3,DOUBLE", "f@7"},         // the one of three parameters
      {"POINTER(DOUBLE),POINTER(DOUBLE)", "f@5"},  // by the classes, POINTER(VV)
      {"POINTER(CHAR)", ""},
      {"", ""},
  };
  for (const Resolution& r : cases) EXPECT_EQ(table.resolve("f", r.arguments), r.variant) << r.arguments;
  EXPECT_EQ(table.resolve("g", "LONG"), "");
}

TEST(Overloads, EnterFunctionsWithAVariableTailMatchTheirFirstArgument) {
  OverloadTable table;
  table.add("enterLong", "LONG,...");
  table.add("enterLong", "POINTER(CHAR),...");
  EXPECT_EQ(table.resolve("enterLong", "POINTER(DOUBLE),LONG"), "enterLong@2");
  EXPECT_EQ(table.resolve("enterLong", "LONG,DOUBLE"), "enterLong");
}

TEST_F(SemanticTest, StructureMembersOfSeveralDimensionsKeepTheirShape) {
  std::string name = c().symbols.defineStruct("Grid", "a;LONG|m;ARRAY(LONG);;2,3|x;ARRAY(CHAR);;4");
  EXPECT_EQ(c().symbols.structs.at(0), "a;LONG|m;ARRAY(LONG);;6|x;ARRAY(CHAR);;4");
  ASSERT_EQ(c().symbols.dimensionMap.count(name + ".m"), 1u);
  EXPECT_EQ(c().symbols.dimensionMap.at(name + ".m"), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(c().symbols.dimensionMap.count(name + ".x"), 0u);
  c().symbols.storeStructDefinition("", "b;LONG");
  c().symbols.storeStructDefinition("STRUCT", "b;LONG");
  EXPECT_EQ(c().symbols.structs.size(), 1u);
  c().symbols.storeStructDefinition(name, "n;ARRAY(SHORT);;0x10,2");
  EXPECT_EQ(c().symbols.structs.at(0), "n;ARRAY(SHORT);;32");
}

using ParserTest = FrontEndTest;

// A typedef makes its name a type for the very next token, and a brace
// initialiser's action reads the input itself: both need the parser to reduce
// without reading ahead. Each action reports when a token was read ahead.
TEST_F(ParserTest, TokensAreNotReadAheadOfTypedefsAndBraceLists) {
  std::string icode = CompileToICode("typedef double real;\nreal x;\nreal *y;", "Strategy/t.c");
  EXPECT_NE(icode.find("\r\nx;DOUBLE\r\ny;POINTER(DOUBLE)\r\n"), std::string::npos) << icode;
  EXPECT_EQ(host.messagesWithoutSourceLines(), "");
  CompileToICode("int v = { a = 1; };", "Strategy/t.c");
  EXPECT_EQ(host.messagesWithoutSourceLines().find("read ahead"), std::string::npos) << host.messagesWithoutSourceLines();
}

TEST_F(ParserTest, DeepNestingOverflowsTheStack) {
  std::string deep = "int main()\n{\n\treturn " + std::string(12000, '(') + "1" +
                     std::string(12000, ')') + ";\n}";
  EXPECT_EQ(CompileToICode(deep, "Strategy/deep.c"), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), "Error in 'deep.c' line 3: \nparser stack overflow");
  host.messages.clear();
  std::string nested = "int main()\n{\n\treturn " + std::string(1000, '(') + "1" +
                       std::string(1000, ')') + ";\n}";
  EXPECT_NE(CompileToICode(nested, "Strategy/deep.c"), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), "");
}

// The parse then meets the end of the input in the middle of a declaration;
// that is no further error for the host.
TEST_F(ParserTest, AHostThatAsksToStopEndsTheCompileQuietly) {
  host.messageAnswers = {0, 1};  // the first error's position, then its text
  EXPECT_EQ(CompileToICode("int x;\ndouble x, y;\nint main()\n{\n\treturn x;\n}", "Strategy/t.c"),
            "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), "Error in 't.c' line 2: \nRedefined with different type: x");
}

TEST_F(ParserTest, EverySixthFunctionBodyPrintsADot) {
  g_functionCounter = 0;
  std::string source;
  for (int i = 0; i < 13; ++i) source += "void f" + std::to_string(i) + "() { }\n";
  EXPECT_NE(CompileToICode(source, "Strategy/t.c"), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), "..");
  std::string five = "void a() { }\nvoid b() { }\nvoid c() { }\nvoid d() { }\nvoid e() { }";
  EXPECT_NE(CompileToICode(five, "t.c"), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), "...");  // the count goes on: the 18th body
}

}  // namespace
