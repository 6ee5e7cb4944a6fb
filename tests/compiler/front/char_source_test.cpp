// Character sources, their token reader, and the macro reader: comment
// stripping, the definition parser and argument substitution.
#include <gtest/gtest.h>

#include "compiler/front/char_source.h"
#include "compiler/front/macro_reader.h"
#include "compiler/front/scanner_input.h"
#include "front_test_support.h"

namespace {

// The lexer signals the end with -1, and unput answers 1 when it refuses a character. An empty
// text has no position before the start, so there is nowhere to put the 'a'.
TEST(StringLexer, EmptyTextEndsAtOnceAndRefusesPushBack) {
  CStringLexer lexer("");
  EXPECT_EQ(lexer.input(), -1);
  EXPECT_EQ(lexer.unput('a'), 1);
  EXPECT_EQ(lexer.nextToken(), kSourceEnd);
  EXPECT_TRUE(lexer.atEnd());
}

// unput overwrites the character before the position and steps back, so it needs one that was
// already read. At position 0 the 'x' is dropped and 'a' still comes next. After "ab" is read, the
// 'z' replaces the 'b' and is read in its place.
TEST(StringLexer, PushBackWritesBeforeThePosition) {
  CStringLexer lexer("abc");
  EXPECT_EQ(lexer.unput('x'), 1);  // position 0
  EXPECT_EQ(lexer.input(), 'a');
  EXPECT_EQ(lexer.input(), 'b');
  EXPECT_EQ(lexer.unput('z'), 0);
  EXPECT_EQ(lexer.input(), 'z');
  EXPECT_EQ(lexer.unput(-1), 1);
  // restOfText also uses up what it returns, which is why the second call gives an empty string.
  EXPECT_EQ(lexer.restOfText(), "c");
  EXPECT_EQ(lexer.restOfText(), "");
}

// Byte 0xff must come back as 255; widened as a signed char it would be -1 and look like the end
// of the text. The literal is split because "\xffa" would take the 'a' as another hex digit.
TEST(StringLexer, ByteFFIsACharacter) {
  CStringLexer lexer("\xff" "a");
  EXPECT_EQ(lexer.input(), 0xff);
  EXPECT_EQ(lexer.unput(0xff), 0);
  EXPECT_EQ(lexer.input(), 0xff);
  EXPECT_EQ(lexer.input(), 'a');
  EXPECT_EQ(lexer.input(), -1);
}

// The flag is what atEnd() must say after the last listed token, which is not the same as all
// characters being read: "/x" is used up after its identifier and still expects false.
struct ReaderCase {
  const char* text;
  std::vector<std::pair<int, std::string>> tokens;
  bool endsWithFlag;
};

// An unclosed string or comment is delivered as kSourceEnd together with the text read so far.
// Single characters are their own codes, and digits count among them.
TEST(TokenReader, Table) {
  const ReaderCase cases[] = {
      {"ab1_+", {{kSourceIdentifier, "ab1_"}, {'+', "+"}, {kSourceEnd, ""}}, true},
      {"/* a * b **/x", {{kSourceComment, "/* a * b **/"}, {kSourceIdentifier, "x"}}, false},
      {"// c\nx", {{kSourceComment, "// c\n"}, {kSourceIdentifier, "x"}}, false},
      {"// to the end", {{kSourceComment, "// to the end"}}, true},
      {"\"a\\\"b\" 'c'", {{kSourceString, "\"a\\\"b\""}, {kSourceBlanks, " "}, {kSourceChar, "'c'"}}, false},
      {" \t x", {{kSourceBlanks, " \t "}, {kSourceIdentifier, "x"}}, false},
      {"/x", {{kSourceSlash, "/"}, {kSourceIdentifier, "x"}}, false},
      {"\"open", {{kSourceEnd, "\"open"}}, true},
      {"/* open", {{kSourceEnd, "/* open"}}, true},
      {"9(", {{'9', "9"}, {'(', "("}}, false},
  };
  for (const ReaderCase& c : cases) {
    CStringLexer lexer(c.text);
    for (const auto& [code, text] : c.tokens) {
      EXPECT_EQ(lexer.nextToken(), code) << c.text;
      EXPECT_EQ(lexer.tokenText(), text) << c.text;
    }
    EXPECT_EQ(lexer.atEnd(), c.endsWithFlag) << c.text;
  }
}

// The blank keeps the words on both sides apart. A line comment takes its line feed with it, an
// unclosed comment gives one blank too, and a comment mark inside a string is left alone.
TEST(MacroReader, StripCommentsLeavesOneBlankEach) {
  EXPECT_EQ(stripComments("a /* x */ b // y\n"), "a   b  ");
  EXPECT_EQ(stripComments("\"/* kept */\" /* open"), "\"/* kept */\"  ");
}

struct DefinitionCase {
  const char* text;
  int result;
  const char* name;
  const char* definition;
};

// A stored function-like definition starts with its parameter count in three digits, and each use
// of a parameter becomes its numbered marker. Only whole names are replaced: with parameters a and
// b, "ab + a" becomes "ab + [$1]", and the unused b still counts in {$002}.
TEST(MacroReader, DefinitionParserTable) {
  const DefinitionCase cases[] = {
      {"X 1", kObjectLike, "X", "1"},
      {"X   a + b", kObjectLike, "X", "a + b"},
      {"X /* note */ 5", kObjectLike, "X", "5"},
      {"DEBUG", kObjectLike, "DEBUG", ""},
      {"F(a, b) a+b", kFunctionLike, "F", "{$002}[$1]+[$2]"},
      {"F( a ,b )  ab + a", kFunctionLike, "F", "{$002}ab + [$1]"},
      {"CAT(a,b) a##b", kFunctionLike, "CAT", "{$002}[$1][$2]"},
      {"STR(a) #a", kFunctionLike, "STR", "{$001}#[$1]"},
      {"NONE() 1", kFunctionLike, "NONE", "{$000}1"},
      {"EMPTY(a)", kFunctionLike, "EMPTY", "{$001}"},
      {"5 x", kNotADefinition, "", ""},
      {"X+1", kNotADefinition, "", ""},
      {"F(a,) x", kNotADefinition, "", ""},
      {"F(a b) x", kNotADefinition, "", ""},
      {"F(a", kNotADefinition, "", ""},
  };
  for (const DefinitionCase& c : cases) {
    std::string name, definition;
    EXPECT_EQ(parseDefinition(c.text, name, definition), c.result) << c.text;
    // For a refused text only the result code is checked; name and definition are left open.
    if (c.result == kNotADefinition) continue;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(definition, c.definition) << c.text;
  }
}

// Commas inside nested parentheses or strings do not separate arguments, so this list has three:
// 1, (2,3) and "a,b". The count marker does not reach the result, and the source stops right
// behind the closing parenthesis.
TEST(MacroReader, SubstitutionCutsBlanksAndKeepsNestedParentheses) {
  CStringLexer source("\n ( 1 , (2,3) /*c*/ , \"a,b\" )rest");
  EXPECT_EQ(substituteMacroArguments("{$003}[$1]*[$2]+[$3]", source), "1*(2,3)+\"a,b\"");
  EXPECT_EQ(source.restOfText(), "rest");
}

TEST(MacroReader, MissingArgumentsLeaveTheirMarkers) {
  CStringLexer source("(x)");
  EXPECT_EQ(substituteMacroArguments("{$002}[$1]-[$2]", source), "x-[$2]");
}

using SourceLexerTest = FrontEndTest;

// Reading a line feed raises the compiler's line and pushing it back lowers it again, so reading
// it twice counts it once. The end code -1 is no character and is refused without moving the
// position.
TEST_F(SourceLexerTest, PushedBackLineFeedLeavesTheLineAsItWas) {
  startScannerOnText("a\nx");
  g_compiler->sourceLine = 1;
  CSourceLexer source(g_compiler->sourceLine);
  EXPECT_EQ(source.input(), 'a');
  EXPECT_EQ(source.input(), '\n');
  EXPECT_EQ(g_compiler->sourceLine, 2);
  EXPECT_EQ(source.unput('\n'), 0);
  EXPECT_EQ(g_compiler->sourceLine, 1);
  EXPECT_EQ(source.unput(-1), 1);
  EXPECT_EQ(source.input(), '\n');
  EXPECT_EQ(source.input(), 'x');
  EXPECT_EQ(source.input(), -1);
  releaseScannerBuffers();
}

TEST_F(SourceLexerTest, PushBackWithoutRoomIsDroppedWithAMessage) {
  startScannerOnText("abc");
  CSourceLexer source(g_compiler->sourceLine);
  EXPECT_EQ(source.input(), 'a');
  EXPECT_EQ(source.input(), 'b');
  source.unput('b');
  EXPECT_TRUE(host.messages.empty());
  // Starting from 1, a refused line feed that still lowered the count would show up as 0.
  g_compiler->sourceLine = 1;
  EXPECT_EQ(source.unput('\n'), 1);  // no room left before the start of the text
  EXPECT_EQ(host.joinedMessages(), "flex scanner push-back overflow");
  EXPECT_EQ(g_compiler->sourceLine, 1);
  EXPECT_EQ(source.input(), 'b');
  EXPECT_EQ(source.input(), 'c');
  releaseScannerBuffers();
}

}  // namespace
