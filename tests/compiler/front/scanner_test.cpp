// The scanner: token codes and values, keywords, literals, operators, comments,
// line and column counting, and the directive lines it hands on.
#include <gtest/gtest.h>

#include "compiler/back/host_callbacks.h"
#include "compiler/front/preprocessor.h"
#include "compiler/front/scanner.h"
#include "compiler/front/scanner_input.h"
#include "front_test_support.h"

namespace {

// A script and the description its tokens must have; both sides are compared as plain text, so
// spacing and line breaks in the expectation count.
struct ScanCase {
  const char* text;
  const char* tokens;
};

class ScannerCases : public FrontEndTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScannerCases, GivesTheTokens) {
  EXPECT_EQ(describeTokens(scanTokens(GetParam().text)), GetParam().tokens) << GetParam().text;
}

// In an expectation the number before a colon is the source line of the tokens after it, and
// tokens from another line start a new line. Upper-case words such as INT stand for token codes,
// int: and float: mark number literals, and names and single characters stand as themselves. For
// example, "#define N 10\nint a = N;" gives "2: INT a = int:10 ;": the directive yields no token
// but its line is counted. A row that scans as "float:1.5 f" shows that a floating literal takes
// no suffix, while 0X1fUL keeps its own.
const ScanCase kScanCases[] = {
    // Words that are skipped like white space.
    {"unsigned int x;", "1: INT x ;"},
    {"const volatile double d; auto signed register inline", "1: DOUBLE d ;"},
    // int with digits, and its boundary.
    {"int64 n; int8 m; int n2; int32x", "1: INT64 n ; INT8 m ; INT n2 ; int32x"},
    // Keywords only as whole words.
    {"breakx ifs do_ while", "1: breakx ifs do_ WHILE"},
    {"_cdecl __cdecl _stdcall __stdcall cdecl", "1: CDECL CDECL STDCALL STDCALL cdecl"},
    {"sizeof _sizeof", "1: sizeof SIZEOF"},
    {"break case char continue default do double else enum extern float for goto if",
     "1: BREAK CASE CHAR CONTINUE DEFAULT DO DOUBLE ELSE ENUM EXTERN FLOAT FOR GOTO IF"},
    {"long return short exit fixed static struct switch typedef union void",
     "1: LONG RETURN SHORT EXIT FIXED STATIC STRUCT SWITCH TYPEDEF UNION VOID"},
    // Numbers.
    {"0x1F 0X1fUL 09 123LL 7ul 0", "1: int:0x1F int:0X1fUL int:09 int:123LL int:7ul int:0"},
    {"1.5 .5 1. 1e5 2.5E-3 1.5f", "1: float:1.5 float:.5 float:1. float:1e5 float:2.5E-3 float:1.5 f"},
    {"a.b . 0x", "1: a . b . int:0 x"},
    // Character and string literals, spelled as written.
    {"'a' '\\'' 'ab' \"x\\\"y\" \"\"", "1: 'a' '\\'' 'ab' \"x\\\"y\" \"\""},
    {"\"two\nlines\" x", "2: \"two\nlines\" x"},
    // Operators, longest first.
    {"a === b", "1: a TRIPLE_EQ b"},
    {"<<= >>= ... -> ++ -- && || == != <= >= << >>",
     "1: LEFT_ASSIGN RIGHT_ASSIGN ELLIPSIS PTR_OP INC_OP DEC_OP AND_OP OR_OP EQ_OP NE_OP "
     "LE_OP GE_OP LEFT_OP RIGHT_OP"},
    {"*= /= %= += -= &= ^= |=",
     "1: MUL_ASSIGN DIV_ASSIGN MOD_ASSIGN ADD_ASSIGN SUB_ASSIGN AND_ASSIGN XOR_ASSIGN OR_ASSIGN"},
    {"; , : = ( ) [ ] & ! ~ - + * / % < > ^ | { } ?",
     "1: ; , : = ( ) [ ] & ! ~ - + * / % < > ^ | { } ?"},
    {"c ? a : b", "1: c ? a : b"},
    // Comments and characters that no rule takes.
    {"a // note\nb", "1: a\n2: b"},
    {"x = a // no line feed after it", "1: x = a / / no line feed after it"},
    {"a /* one\ntwo **/ b", "1: a\n2: b"},
    {"a /* never closed", "1: a"},
    {"$ @ ` \\ \r \x80 \xff # x", "1: x"},
    {"#if x", "1: IF x"},
    // Definitions replace whole identifiers, never keywords.
    {"#define N 10\nint a = N;", "2: INT a = int:10 ;"},
    {"#define int long\nint i;", "2: INT i ;"},
    {"#define N 10\nNN N_ N", "2: NN N_ int:10"},
    {"#define\nX 5\nX", "3: int:5"},
    {"#define F(a, b) a - b\nF( 1 ,  (2 , 3) )", "2: int:1 - ( int:2 , int:3 )"},
    {"#define F(a) a\nF + F\n(2)", "2: F +\n3: int:2"},
    {"#define CAT(a, b) a##b\nCAT(x, y)", "2: xy"},
    // Conditionals; skipped text expands nothing and reads no macro arguments.
    {"#ifdef NOPE\nint a;\n#else\nint b;\n#endif\nc", "4: INT b ;\n6: c"},
    {"#ifndef NOPE\na\n#else\nb\n#endif", "2: a"},
    {"#ifdef NOPE\n#ifdef ALSO\n#else\nx\n#endif\ny\n#else\nz\n#endif", "8: z"},
    {"#define F(x) x\n#ifdef NOPE\nF(\n#endif\nq", "5: q"},
    {"#define Y 1\n#ifdef Y\n#ifndef Y\nno\n#endif\nyes\n#endif", "6: yes"},
    {"#else\na\n#endif\nb", "2: a\n4: b"},
    // Lines ended by CR LF, as scripts written on Windows have them.
    {"#define N 1\r\nint a = N;\r\n#ifdef N\r\nb\r\n#endif\r\n", "2: INT a = int:1 ;\n4: b"},
};

// Makes a separate test of every row, so a new case needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(Table, ScannerCases, ::testing::ValuesIn(kScanCases));

using ScannerTest = FrontEndTest;

TEST_F(ScannerTest, SkippedDirectivesDoNothing) {
  auto tokens = scanTokens(
      "#ifdef NOPE\n#include \"nothere.h\"\n#define X 1\n#pragma once\n#endif\nX");
  EXPECT_EQ(describeTokens(tokens), "6: X");
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.pragmas.empty());
  EXPECT_EQ(g_compiler->errorFlag, 0);
}

// Looks at the raw text of the tokens, which describeTokens turns into names: int carries 16,
// int32 carries 32, operators carry their code as a decimal number, and an identifier carries its
// spelling.
TEST_F(ScannerTest, TokenValuesAreCodesCharactersAndNumbers) {
  auto tokens = scanTokens("int int32 += ; x");
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].text, "16");
  EXPECT_EQ(tokens[1].text, "32");
  EXPECT_EQ(tokens[2].text, std::to_string(token::ADD_ASSIGN));
  EXPECT_EQ(tokens[3].text, std::to_string(';'));
  EXPECT_EQ(tokens[4].text, "x");
}

// The typedef is entered straight into the symbol table, with no declaration parsed, so the type
// token can only come from a lookup there. The name variable begins with var but stays an
// identifier, because whole words are looked up.
TEST_F(ScannerTest, TypedefNamesAreTypeNames) {
  g_compiler->reset();
  g_compiler->symbols.defineTypedef("var", "DOUBLE");
  auto tokens = scanTokens("var x; variable", "", false);
  EXPECT_EQ(describeTokens(tokens), "1: type:var x ; variable");
}

// The token alone cannot tell an interface from a struct, since both give STRUCT; interfaceMark
// carries the difference.
TEST_F(ScannerTest, InterfaceIsAStructureAndSetsTheMark) {
  auto tokens = scanTokens("interface IShape");
  EXPECT_EQ(describeTokens(tokens), "1: STRUCT IShape");
  EXPECT_EQ(g_compiler->interfaceMark, 1);
}

// A skipped keyword gives no token, so the mark is the one place where a wrongly run keyword
// action would show.
TEST_F(ScannerTest, InterfaceInSkippedTextSetsNoMark) {
  scanTokens("#ifdef NOPE\ninterface\n#endif\n");
  EXPECT_EQ(g_compiler->interfaceMark, 0);
}

TEST_F(ScannerTest, TabsMoveTheColumnToTheNextMultipleOfEight) {
  // Tokens are pulled one at a time because the column has to be read between them; it counts up
  // to the end of the token just returned, so it is 2 after "ab".
  startScannerOnText("ab \t\tx");
  g_compiler->sourceLine = 1;
  resetScannerPosition();
  ASSERT_EQ(nextToken(), token::IDENTIFIER);
  EXPECT_EQ(scannerColumn(), 2);
  ASSERT_EQ(nextToken(), token::IDENTIFIER);
  EXPECT_EQ(scannerColumn(), 17);  // 3, tab to 8, tab to 16, x
  EXPECT_EQ(scannerLineText(), "ab \t\tx");
}

TEST_F(ScannerTest, LineTextStartsAgainOnEveryLine) {
  scanTokens("int x;\nfoo bar");
  EXPECT_EQ(scannerLineText(), "foo bar");
  EXPECT_EQ(scannerColumn(), 7);
}

// A token of YYLMAX (8192) characters or more is reported and still kept
// whole; one character less is quiet.
TEST_F(ScannerTest, LongTokensAreReportedAndKeptWhole) {
  // With its two quotes this is 8191 characters, the longest quiet length; 8190 letters and two
  // quotes below make exactly 8192.
  const std::string quiet = "\"" + std::string(8189, 'a') + "\"";
  auto tokens = scanTokens(quiet + " x");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, quiet);
  EXPECT_TRUE(host.messages.empty());
  // Names and digits are tried as well as strings, since the limit holds for them too.
  for (const std::string& text : {"\"" + std::string(8190, 'a') + "\"", "\"" + std::string(20000, 'a') + "\"",
                                  std::string(9000, 'n'), std::string(9000, '7')}) {
    // Without this, a message from an earlier round would satisfy the search in a later one.
    host.messages.clear();
    // The trailing x shows that scanning goes on correctly after the oversized token.
    tokens = scanTokens(text + " x");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, text);
    EXPECT_NE(host.joinedMessages().find("\ntoken too large, exceeds YYLMAX"), std::string::npos)
        << text.size() << ": " << host.joinedMessages();
  }
}

TEST_F(ScannerTest, StopsWhenTheHostAsksToStop) {
  startScannerOnText("a b c");
  resetScannerPosition();
  EXPECT_EQ(nextToken(), token::IDENTIFIER);
  // Set between two tokens, so b and c are still waiting when the scanner reports the end with 0.
  compiler::abortFlag = 1;
  EXPECT_EQ(nextToken(), 0);
  // Clearing the flag does not resume the scan: the next call still gives 0, so the stop is
  // remembered apart from the flag.
  compiler::abortFlag = 0;
  EXPECT_EQ(nextToken(), 0);
  EXPECT_TRUE(scannerStoppedByHost());
}

TEST_F(ScannerTest, ExpansionLinesContinueFromTheUse) {
  auto tokens = scanTokens("#define F(a) a\nF(1,\n2)\nx");
  EXPECT_EQ(describeTokens(tokens), "3: int:1\n4: x");
}

// F becomes a macro call only when a parenthesis follows, so the search for one runs to the end of
// the input here and the name must still come back. The two scripts differ in having a line feed
// to cross or not.
TEST_F(ScannerTest, FunctionLikeNameAtTheEndIsAnIdentifier) {
  EXPECT_EQ(describeTokens(scanTokens("#define F(a) a\nF\n")), "2: F");
  EXPECT_EQ(describeTokens(scanTokens("#define F(a) a\nx F")), "2: x F");
}

// A becomes B(2), which becomes 2 + C, and C becomes 3. C stands last in B's text and B(2) is all
// of A's, so all three end together, and the scanner must get back through them to reach the
// semicolon.
TEST_F(ScannerTest, NestedExpansionsAndTheirEnds) {
  auto tokens = scanTokens("#define A B(2)\n#define B(x) x + C\n#define C 3\nA;");
  EXPECT_EQ(describeTokens(tokens), "4: int:2 + int:3 ;");
}

}  // namespace
