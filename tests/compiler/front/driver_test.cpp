// The compile driver and the intermediate-code text it writes: the frame of an
// empty script, texts that already are intermediate code, failed compiles,
// the label check, and a hand-traced script whose text must match its fixture.
#include <gtest/gtest.h>


#include "compiler/back/program_database.h"
#include "compiler/front/backend_links.h"
#include "compiler/front/driver.h"
#include "compiler/front/icode_text.h"
#include "front_test_support.h"

namespace {

// Puts a carriage return before each line feed, for comparing fixtures with the CR LF text of the
// compiler. The input must have bare line feeds: "a\r\n" would become "a\r\r\n".
std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool hasBareLineFeed(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
  return false;
}

// The single ";;;" is position 0 of the code. Positions are handed out from 1, so even an empty
// script has this one blank line.
const char kEmptyFrame[] =
    "#SYMBOLTABLE_BEGIN#\r\n##Structures\r\n##LocalFunction\r\n##Global\r\n##Static\r\n"
    "#SYMBOLTABLE_END#\r\n\r\n#CODE_BEGIN#\r\n;;;\r\n#CODE_END#\r\n";

using DriverTest = FrontEndTest;

TEST_F(DriverTest, EmptyScriptGivesTheBareFrame) {
  EXPECT_EQ(CompileToICode("", "empty.c"), kEmptyFrame);
  EXPECT_EQ(CompileToICode("// nothing but a comment", "empty.c"), kEmptyFrame);
}

// The text comes back unchanged except for the appended line feed, which is a bare one without a
// carriage return.
TEST_F(DriverTest, IntermediateCodePassesThroughWithOneLineFeed) {
  std::string text = std::string(kEmptyFrame);
  EXPECT_EQ(CompileToICode(text, "x.c"), text + "\n");
}

// The store is keyed by position and field number 0 to 3, and the second argument is the number of
// positions to write. With 3, positions 0 to 2 appear; position 0 was never stored and becomes
// ";;;".
TEST(CodeBlock, FieldsNeverStoredAreEmpty) {
  QuadrupleStore store;
  store[quadrupleKey(1, 0)] = "GOTO";
  store[quadrupleKey(1, 3)] = "00003";
  store[quadrupleKey(2, 1)] = "a";
  EXPECT_EQ(writeCodeBlock(store, 3), ";;;\r\nGOTO;;;00003\r\n;a;;\r\n");
}

// What the parser's actions do for icode/add_main.c, step by step (declare,
// begin the function with its scope and parameters, emit, end the function).
void traceAddMain(CCompiler& c) {
  CSymbolTable& t = c.symbols;
  // Position 0 stays blank, so the first instruction gets position 1.
  c.quadrupleCounter = 1;
  t.addSymbol("g", "LONG", 0);

  t.addSymbol("add", "POINTER;0;Function,cdecl,LONG,LONG,LONG", 0);
  t.pushScope();
  // The parameters need their scope before the body's brace is seen. The flag makes the next
  // pushScope do nothing, so parameters and body share one scope and the single popScope below
  // closes it.
  t.skipNextScope = 1;
  t.beginFunction("add");
  // The label names the position of the next instruction, so it must be taken before BeginFunction
  // is emitted. For add that is position 1.
  t.localFunctions["add"] = c.newLabelName();
  c.emitQuadruple("BeginFunction", "", "", "add");
  // Index 0 of a signature is the return type; the parameters count from 1.
  t.addSymbol("a", c.signatureType("add", 1), 0);
  t.addSymbol("b", c.signatureType("add", 2), 0);
  // The resolved names are collected while the function's scope is still open, because endFunction
  // needs them after popScope.
  std::string parameters = t.resolveName("a") + ";" + t.resolveName("b") + ";";
  t.pushScope();  // the body's brace: skipped
  t.addSymbol("s", "LONG", 0);
  std::string sum = t.makeConstant("temp", "LONG", 0);
  c.emitQuadruple("ADD", t.resolveName("a"), t.resolveName("b"), sum);
  c.emitQuadruple("EQU", sum, "", t.resolveName("s"));
  c.emitQuadruple("SETRETV", "", "", t.resolveName("s"));
  // The return jump is emitted without a target and filled in afterwards. The GOTO of add stands
  // at position 5; once it is emitted, the next label is 6, which is EndFunction, and that goes
  // into its field 3.
  std::string returnChain = c.newLabelName();
  c.emitQuadruple("GOTO", "", "", "");
  c.quadruples[quadrupleKey(std::stoi(returnChain), 3)] = c.newLabelName();
  c.emitQuadruple("EndFunction", "", "", "add");
  t.popScope();
  t.endFunction("add", parameters);

  t.addSymbol("main", "POINTER;0;Function,cdecl,LONG", 0);
  t.pushScope();
  t.skipNextScope = 1;
  t.beginFunction("main");
  t.localFunctions["main"] = c.newLabelName();
  c.emitQuadruple("BeginFunction", "", "", "main");
  t.pushScope();
  // The constants are made in the order of the source, 1 before 2, but pushed last argument first.
  // Swapping either pair would change the text and break the match with the fixture.
  std::string one = t.makeConstant("const", "LONG;1", 2);
  std::string two = t.makeConstant("const", "LONG;2", 2);
  c.emitQuadruple("PUSH", "", "", two);
  c.emitQuadruple("PUSH", "", "", one);
  c.emitQuadruple("CALL", "add", "", "");
  std::string result = t.makeConstant("temp", c.signatureType("add", 0), 0);
  c.emitQuadruple("GETRETV", "", "", result);
  c.emitQuadruple("SETRETV", "", "", result);
  returnChain = c.newLabelName();
  c.emitQuadruple("GOTO", "", "", "");
  c.quadruples[quadrupleKey(std::stoi(returnChain), 3)] = c.newLabelName();
  c.emitQuadruple("EndFunction", "", "", "main");
  t.popScope();
  t.endFunction("main", "");
}

TEST_F(DriverTest, HandTracedScriptMatchesItsFixture) {
  std::string expected = withCrLf(readFile(std::string(TAVRO_TEST_SRC_DIR) + "/icode/add_main.icode"));
  // The second round shows that reset clears everything the first one left behind; a counter that
  // ran on would change names or positions in the text.
  for (int round = 0; round < 2; ++round) {  // the counters start again every time
    g_compiler->reset();
    traceAddMain(*g_compiler);
    std::string text = buildICodeText(*g_compiler);
    EXPECT_EQ(text, expected) << "round " << round;
    EXPECT_FALSE(hasBareLineFeed(text));
  }
}

TEST_F(DriverTest, MissingLabelsFailEachAtItsFirstGoto) {
  EXPECT_EQ(CompileToICode("int main()\n{\n\tgoto again;\n\tgoto done;\n\tgoto again;\nhere:\n\treturn 0;\n}",
                           "labels.c"),
            "");
  EXPECT_EQ(host.joinedMessages(),
            "Error in 'labels.c' line 3: \nLabel:again not found!\n< \tgoto again; >\n"
            "Error in 'labels.c' line 4: \nLabel:done not found!\n< \tgoto done; >\n");
}

// Structures are numbered in order of definition, so "tag" is STRUCT@0 and "other" is STRUCT@1.
// The database maps the number to one name, so "Shape" and "tag" compete for STRUCT@0 and the one
// written last stays.
TEST_F(DriverTest, StructNamesGoToTheProgramDatabaseInverted) {
  g_compiler->reset();
  g_compiler->symbols.defineStruct("tag", "a;LONG");
  g_compiler->symbols.defineStruct("other", "b;LONG");
  g_compiler->symbols.defineTypedef("Shape", "STRUCT@0");
  buildICodeText(*g_compiler);
  const auto& names = compiler::programDatabase().structInfo.StrcutNameMap;
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at("STRUCT@0").str(), "tag");  // the tag is copied after the typedef
  EXPECT_EQ(names.at("STRUCT@1").str(), "other");
}

// Literals at the edges of their ranges: what fits in 32 bits or in a double
// compiles quietly (a real too small for a double reads as 0), one step
// beyond is an error that fails the compile.
TEST_F(DriverTest, LiteralsBeyondTheirRangeFailTheCompile) {
  struct Case {
    const char* literal;
    const char* message;  // empty: compiles
  };
  // The value decides, not the number of digits: 0x00000000FFFFFFFF has sixteen digits and still
  // fits, while 4294967296 is one more than 32 bits can hold.
  const Case cases[] = {
      {"4294967295", ""},
      {"0xFFFFFFFF", ""},
      {"0x00000000FFFFFFFF", ""},
      {"4294967296", "Integer constant too large: 4294967296"},
      {"0x100000000", "Integer constant too large: 0x100000000"},
      {"99999999999999999999999", "Integer constant too large: 99999999999999999999999"},
      {"1.7e308", ""},
      {"1e-400", ""},
      {"1e309", "Float constant too large: 1e309"},
      {"1.5e+400", "Float constant too large: 1.5e+400"},
  };
  for (const Case& c : cases) {
    // Without this, a message left by an earlier literal could be found in place of the one
    // expected here.
    host.messages.clear();
    const std::string script = std::string("int main()\n{\n\tdouble x;\n\tx = ") + c.literal + ";\n\treturn 0;\n}";
    const std::string icode = CompileToICode(script, "range.c");
    if (*c.message) {
      EXPECT_EQ(icode, "") << c.literal;
      // (A progress dot may come first: the counter of function bodies runs on.)
      EXPECT_NE(host.messagesWithoutSourceLines().find(std::string("Error in 'range.c' line 4: \n") + c.message),
                std::string::npos)
          << host.joinedMessages();
    } else {
      EXPECT_NE(icode, "") << c.literal << ": " << host.joinedMessages();
    }
  }
}

// A definition without a name fails the whole compile, although the declaration on the next line
// is correct.
TEST_F(DriverTest, FailedCompileGivesTheEmptyString) {
  EXPECT_EQ(CompileToICode("#define 5\nint x;", "bad.c"), "");
  EXPECT_EQ(host.joinedMessages(), "Error in 'bad.c' line 1: \ndefine error\n< #define 5 >\n");
}

// This entry takes a path instead of a text. The message has no line number or quoted source,
// since nothing was read.
TEST_F(DriverTest, UnreadableSourceFileIsAnError) {
  EXPECT_EQ(compileLoadedSource("/nonexistent/folder/script.c"), "");
  EXPECT_EQ(host.joinedMessages(), "\nCan not open '/nonexistent/folder/script.c'");
}

// A symbol set with 1 as the last argument survives the reset at the start of each compile and
// scan. Setting it again with 0 removes it, so the #ifdef block then yields no tokens.
TEST_F(DriverTest, PredefinedSymbolsLastUntilErased) {
  g_compiler->setDefine("DEBUG", "1", 1);
  CompileToICode("x", "a.c");
  CompileToICode("x", "a.c");
  EXPECT_EQ(g_compiler->symbols.defineMap.at("DEBUG"), "1");
  EXPECT_EQ(describeTokens(scanTokens("#ifdef DEBUG\nyes\n#endif")), "2: yes");
  g_compiler->setDefine("DEBUG", "", 0);
  EXPECT_EQ(describeTokens(scanTokens("#ifdef DEBUG\nyes\n#endif")), "");
}

// The mark applies to the next structure only: defineStructType adds that structure's number to
// interfaceTypes and clears the mark. A mark left over from a failed script would otherwise turn
// the first structure of the next one into an interface.
TEST_F(DriverTest, InterfaceMarkStartsClearInEveryCompile) {
  g_compiler->interfaceMark = 1;
  CompileToICode("", "a.c");
  EXPECT_EQ(g_compiler->interfaceMark, 0);
  EXPECT_EQ(std::string(g_compiler->defineStructType("", "a;LONG")), "STRUCT@0");
  EXPECT_EQ(g_compiler->interfaceTypes, "");
  g_compiler->interfaceMark = 1;
  EXPECT_EQ(std::string(g_compiler->defineStructType("IShape", "")), "STRUCT@1");
  EXPECT_EQ(g_compiler->interfaceTypes, "[STRUCT@1]");
  EXPECT_EQ(g_compiler->interfaceMark, 0);
}

// The refused hundredth loop must leave the index and the break chains as they were.
TEST_F(DriverTest, NestingWindowHoldsNinetyNineLoops) {
  g_compiler->reset();
  for (int i = 1; i <= 99; ++i) ASSERT_TRUE(g_compiler->openLoop()) << i;
  EXPECT_EQ(g_compiler->nestingIndex, 99);
  EXPECT_FALSE(g_compiler->openLoop());
  EXPECT_EQ(g_compiler->nestingIndex, 99);
  EXPECT_EQ(g_compiler->breakChains.size(), 99u);
  EXPECT_NE(host.joinedMessages().find("Loops nested deeper than 99 levels"), std::string::npos);
  // More loops are left than were opened; the index has to stop at 0 instead of going negative.
  for (int i = 0; i < 120; ++i) g_compiler->leaveLoop();
  EXPECT_EQ(g_compiler->nestingIndex, 0);
}

// A positive count wraps the type in that many POINTER( ) levels and a negative one takes levels
// off. A type that is no pointer stays as it is when there is nothing to take off.
TEST(TypeTexts, PointerLevels) {
  EXPECT_EQ(CCompiler::adjustPointerLevel("LONG", 2), "POINTER(POINTER(LONG))");
  EXPECT_EQ(CCompiler::adjustPointerLevel("POINTER(POINTER(LONG))", -1), "POINTER(LONG)");
  EXPECT_EQ(CCompiler::adjustPointerLevel("LONG", -1), "LONG");
  EXPECT_EQ(CCompiler::adjustPointerLevel("DOUBLE", 0), "DOUBLE");
}

// An index behind the last parameter, a symbol that is no function and an unknown name all give an
// empty string, not null, so callers can use the result directly.
TEST_F(DriverTest, SignatureAndAddressTemporaries) {
  g_compiler->reset();
  CSymbolTable& t = g_compiler->symbols;
  t.addSymbol("f", "POINTER;0;Function,stdcall,DOUBLE,LONG,POINTER(CHAR)", 0);
  t.addSymbol("v", "VOID;0;nothing", 0);
  EXPECT_STREQ(g_compiler->signatureType("f", 0), "DOUBLE");
  EXPECT_STREQ(g_compiler->signatureType("f", 2), "POINTER(CHAR)");
  EXPECT_STREQ(g_compiler->signatureType("f", 3), "");
  EXPECT_STREQ(g_compiler->signatureType("v", 0), "");
  EXPECT_STREQ(g_compiler->signatureType("none", 0), "");
  t.addSymbol("p", "POINTER(DOUBLE)", 0);
  // Mode 1 makes a temporary that holds the address of p, one pointer level more than p itself;
  // mode 2 makes one for what p points to, one level less.
  std::string address = g_compiler->addressTemporary("p", 1);
  std::string contents = g_compiler->addressTemporary("p", 2);
  EXPECT_EQ(t.lookup(address), "POINTER(POINTER(DOUBLE))");
  EXPECT_EQ(t.lookup(contents), "DOUBLE");
}

}  // namespace
