// The symbol table: scopes and generated names, constants, structures and
// typedefs, and the exact text of the symbol-table block it writes.
#include <gtest/gtest.h>

#include "compiler/back/text_utils.h"
#include "compiler/front/symbol_table.h"

namespace {

// A separator at the end leaves a final empty piece ("a;b;" gives three), yet empty text gives no
// pieces at all rather than one empty one. An empty separator also gives nothing.
TEST(TextUtils, SplitToVectorKeepsEveryPiece) {
  EXPECT_EQ(splitToVector("a;b;", ";"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(splitToVector("a::b", "::"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(splitToVector("", ";").empty());
  EXPECT_TRUE(splitToVector("abc", "").empty());
}

// With room for two, the third piece is dropped and the result is 2, the number stored.
TEST(TextUtils, SplitToArrayStopsAtTheRoom) {
  std::string pieces[2];
  int count = 2;
  EXPECT_EQ(splitToArray("a,b,c", ",", pieces, count), 2);
  EXPECT_EQ(pieces[1], "b");
  // A count of 0 with no array turns the call into a pure count: nothing is stored and the full
  // number of pieces, 3, comes back.
  count = 0;
  EXPECT_EQ(splitToArray("a,b,c", ",", nullptr, count), 3);
}

// Pairing the first opening bracket with the last closing one keeps a nested type whole, so one
// layer of POINTER can be peeled off per call.
TEST(TextUtils, SplitAtBracketsTakesFirstOpeningAndLastClosing) {
  std::string head, inner;
  EXPECT_EQ(splitAtBrackets("POINTER(POINTER(CHAR))", "()", head, inner), 1);
  EXPECT_EQ(head, "POINTER");
  EXPECT_EQ(inner, "POINTER(CHAR)");
  // Here the last closing bracket stands before the first opening one, which counts as no match.
  // Both outputs are emptied, so nothing from the previous call remains in them.
  EXPECT_EQ(splitAtBrackets("a)b(", "()", head, inner), 0);
  EXPECT_EQ(head, "");
  EXPECT_EQ(inner, "");
}

// The number in a generated name comes from a running counter, not from the depth of the scope, so
// the inner x is 00001 and the outer stays 00000. Once no scope holds the name, resolveName hands
// it back unchanged.
TEST(SymbolTable, NestedScopesShadowAndRestore) {
  CSymbolTable table;
  table.beginFunction("f");
  table.pushScope();
  EXPECT_EQ(table.addSymbol("x", "LONG", 0), 0);
  table.pushScope();
  table.addSymbol("x", "DOUBLE", 0);
  EXPECT_EQ(table.resolveName("x"), "@x_00001");
  EXPECT_EQ(table.lookupType("@x_00001"), "DOUBLE");
  table.popScope();
  EXPECT_EQ(table.resolveName("x"), "@x_00000");
  table.popScope();
  EXPECT_EQ(table.resolveName("x"), "x");
}

// The flag swallows exactly one pushScope, which returns 0; the next call opens a scope as usual
// and returns 1.
TEST(SymbolTable, SkipNextScopeOpensNoScope) {
  CSymbolTable table;
  table.skipNextScope = 1;
  EXPECT_EQ(table.pushScope(), 0);
  EXPECT_TRUE(table.scopes.empty());
  EXPECT_EQ(table.pushScope(), 1);
}

// addSymbol returns 1 here because the symbol keeps its plain name; a symbol in an open scope gets
// a generated name and 0.
TEST(SymbolTable, WhereDeclarationsGo) {
  CSymbolTable table;
  EXPECT_EQ(table.addSymbol("g", "LONG", 0), 1);
  EXPECT_EQ(table.globals["g"], "LONG");
  table.beginFunction("f");
  EXPECT_EQ(table.addSymbol("s", "LONG", 1), 1);  // no scope: the plain name
  EXPECT_EQ(table.statics["s"], "LONG");
  // The flag sends the symbol to the statics even though the third argument is 0.
  table.staticDeclaration = 1;
  EXPECT_EQ(table.addSymbol("t", "LONG", 0), 1);
  EXPECT_EQ(table.statics.count("t"), 1u);
  table.staticDeclaration = 0;
  // A pointer declaration goes to the globals even inside a function. Only the type before the
  // first semicolon is wrapped in POINTER; the rest, ";;10", is carried over as it was.
  table.pointerDeclaration = 1;
  EXPECT_EQ(table.addSymbol("e", "ARRAY(LONG);;10", 0), 1);
  EXPECT_EQ(table.globals["e"], "POINTER(ARRAY(LONG));;10");
  EXPECT_EQ(table.pointerNames["e"], "YES");
}

// Outside a function two equal constants get two names. Inside one, the same prefix, text and last
// argument give the first name again, and a different last argument makes a new constant.
TEST(SymbolTable, ConstantsArePooledOnlyInsideFunctions) {
  CSymbolTable table;
  std::string a = table.makeConstant("const", "LONG;5", 2);
  std::string b = table.makeConstant("const", "LONG;5", 2);
  EXPECT_EQ(a, "@const_00000");
  EXPECT_EQ(b, "@const_00001");
  EXPECT_EQ(table.globals.count(b), 1u);
  table.beginFunction("f");
  std::string c = table.makeConstant("const", "ARRAY(CHAR);\"a\\sb\";5", 2);
  EXPECT_EQ(table.makeConstant("const", "ARRAY(CHAR);\"a\\sb\";5", 2), c);
  EXPECT_NE(table.makeConstant("const", "ARRAY(CHAR);\"a\\sb\";5", 1), c);
  // Reusing a pooled constant takes no number: 0 and 1 went to the globals, 2 to c and 3 to the
  // variant with last argument 1, which leaves 4 for this one.
  EXPECT_EQ(table.makeConstant("temp", "LONG", 0), "@temp_00004");
  EXPECT_EQ(table.locals.count("@temp_00004"), 1u);
}

TEST(SymbolTable, MemberDefinitionFindsTheExactMember) {
  CSymbolTable table;
  // "ab" stands before "a" on purpose: a search by prefix would stop there and return LONG instead
  // of DOUBLE.
  std::string name = table.defineStruct("S", "ab;LONG|a;DOUBLE|arr;ARRAY(CHAR);;8");
  EXPECT_EQ(name, "STRUCT@0");
  EXPECT_EQ(table.findStructTag("S"), "STRUCT@0");
  EXPECT_EQ(table.memberDefinition("STRUCT@0", "a"), "DOUBLE");
  // The structure is found inside a pointer type with text after it, and the definition returned
  // is everything after the member's first semicolon, size included.
  EXPECT_EQ(table.memberDefinition("POINTER(STRUCT@0);x", "arr"), "ARRAY(CHAR);;8");
  EXPECT_EQ(table.memberDefinition("STRUCT@0", "b"), "");
  EXPECT_EQ(table.memberDefinition("STRUCT@7", "a"), "");
  EXPECT_EQ(table.memberDefinition("LONG", "a"), "");
}

// The tag is only the fallback: as soon as a typedef names the structure, its name is returned
// instead.
TEST(SymbolTable, DeclaredStructNamePrefersTypedefs) {
  CSymbolTable table;
  table.defineStruct("tag", "a;LONG");
  EXPECT_EQ(table.declaredStructName("STRUCT@0"), "tag");
  table.defineTypedef("Shape", "STRUCT@0");
  EXPECT_EQ(table.declaredStructName("STRUCT@0"), "Shape");
  EXPECT_TRUE(table.isTypedefName("Shape"));
  EXPECT_FALSE(table.isTypedefName("Shap"));
  EXPECT_EQ(table.resolveTypedef("Shape"), "STRUCT@0");
  EXPECT_EQ(table.resolveTypedef("Other"), "Other");
}

TEST(SymbolTable, ParseNumberReadsHexAndDecimal) {
  EXPECT_EQ(CSymbolTable::parseNumber("0x1F"), 31);
  EXPECT_EQ(CSymbolTable::parseNumber("12"), 12);
  EXPECT_EQ(CSymbolTable::parseNumber("-3"), -3);
}

// Popping the scope ends the visibility of x but not its storage, so endFunction can still write
// it under ##Dynamic.
TEST(SymbolTable, FunctionWithoutParametersWritesItsBlock) {
  CSymbolTable table;
  table.beginFunction("f");
  table.pushScope();
  table.addSymbol("x", "LONG", 0);
  table.popScope();
  table.endFunction("f", "");
  EXPECT_EQ(table.inFunction, 0);
  EXPECT_EQ(table.functionBlocks, "#f\r\n##Dynamic\r\n@x_00000;LONG\r\n##FunctionEnd\r\n");
}

TEST(SymbolTable, ParametersKeepTheirOrderHoweverMany) {
  CSymbolTable table;
  table.beginFunction("f");
  table.pushScope();
  std::string list;
  for (int i = 0; i < 40; ++i) {
    // The leading letters run backwards from z and start again at i = 26 (z0, y1, ... a25, z26),
    // so writing the parameters sorted by name would break the expected order.
    std::string name = std::string(1, static_cast<char>('z' - i % 26)) + std::to_string(i);
    table.addSymbol(name, "LONG", 0);
    list += table.resolveName(name) + ";";
  }
  table.endFunction("f", list);
  std::vector<std::string> lines = splitToVector(table.functionBlocks, "\r\n");
  ASSERT_EQ(lines.size(), 44u);  // header, 40 parameters, ##Dynamic, ##FunctionEnd, ""
  for (int i = 0; i < 40; ++i) EXPECT_EQ(lines[1 + i], splitToVector(list, ";")[i] + ";LONG");
  EXPECT_EQ(lines[41], "##Dynamic");
}

// A small program's table, written out: a used structure that refers to itself
// and to a second one, an unused structure, a local function, a global, the
// statics and the blocks of two functions.
TEST(SymbolTable, WritesTheSymbolTableBlock) {
  CSymbolTable table;
  // Node names STRUCT@1 before it exists. This works because structures are numbered in the order
  // they are defined, so Data must come second.
  table.defineStruct("Node", "next;POINTER(STRUCT@0)|data;STRUCT@1");
  table.defineStruct("Data", "v;DOUBLE");
  table.defineStruct("Unused", "u;LONG");
  table.addSymbol("head", "POINTER(STRUCT@0)", 0);
  table.addSymbol("count", "LONG", 0);
  table.addSymbol("f", "POINTER;0;Function,cdecl,LONG,LONG,DOUBLE", 0);
  // This entry is what lists f under ##LocalFunction instead of ##Global.
  table.localFunctions["f"] = "00001";
  table.makeConstant("const", "DOUBLE;2.5", 2);

  table.beginFunction("f");
  table.pushScope();
  table.addSymbol("b", "LONG", 0);
  table.addSymbol("a", "DOUBLE", 0);
  // Inside the function the last argument picks the section: 2 puts the constant under ##Static, 0
  // puts the temporary under ##Dynamic.
  table.makeConstant("const", "LONG;7", 2);
  table.makeConstant("temp", "LONG", 0);
  // Marking starts from the type of head and follows members: STRUCT@0 leads to STRUCT@1 through
  // data, while the pointer back to STRUCT@0 must not loop. Nothing reaches Unused, so it is left
  // out.
  table.markSymbolStructsUsed("head");
  table.popScope();
  table.endFunction("f", "@b_00001;@a_00002;");

  // Globals come out sorted by name, not in the order added, and "@" sorts before letters.
  // Parameters keep the order of the list given to endFunction, b before a.
  EXPECT_EQ(WriteSymbolTable(table),
            "##Structures\r\n"
            "STRUCT@0:next;POINTER(STRUCT@0)|data;STRUCT@1\r\n"
            "STRUCT@1:v;DOUBLE\r\n"
            "##LocalFunction\r\n"
            "f;POINTER;0;Function,cdecl,LONG,LONG,DOUBLE\r\n"
            "##Global\r\n"
            "@const_00000;DOUBLE;2.5\r\n"
            "count;LONG\r\n"
            "head;POINTER(STRUCT@0)\r\n"
            "##Static\r\n"
            "@const_00003;LONG;7\r\n"
            "#f\r\n"
            "@b_00001;LONG\r\n"
            "@a_00002;DOUBLE\r\n"
            "##Dynamic\r\n"
            "@temp_00004;LONG\r\n"
            "##FunctionEnd\r\n");
  EXPECT_EQ(table.globals.count("f"), 0u);
}

// clear must reset the name counter and the structure counter and drop the scope still open;
// otherwise the second round would start at 00001 and STRUCT@1.
TEST(SymbolTable, ClearStartsCountersAgain) {
  CSymbolTable table;
  table.makeUniqueName("x");
  table.defineStruct("", "a;LONG");
  table.pushScope();
  table.clear();
  EXPECT_EQ(table.makeUniqueName("x"), "@x_00000");
  EXPECT_EQ(table.defineStruct("", "a;LONG"), "STRUCT@0");
  EXPECT_TRUE(table.scopes.empty());
}

}  // namespace
