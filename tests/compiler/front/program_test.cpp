// Whole scripts through the front end. programs/ holds small C programs (g++
// compiles them too; each names the value main returns) with the exact
// intermediate-code text each must give, hand-checked line by line. The tables
// below give short scripts whose compile fails, with the messages (file and
// line) the host must receive, and scripts whose code shows one rule. Initial
// values are followed into the data block that the loader's symbol reader
// writes, and compared with what C computes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/back/program_database.h"
#include "compiler/back/symbol_table_reader.h"
#include "compiler/front/driver.h"
#include "compiler/front/preprocessor.h"
#include "front_test_support.h"

namespace {

// Brings an expected text to the line ends that CompileToICode writes, by putting a carriage
// return before each line feed. The input must have bare line feeds: a text that already holds
// "\r\n" would come out with "\r\r\n".
std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The opposite direction, for tests that search or compare the compiled text with plain "\n" in
// their literals. It drops carriage returns wherever they stand, not just those before a line
// feed.
std::string withoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The source folder is a macro set by the build, so the fixtures are found whatever directory the
// test runs in.
std::string programPath(const std::string& name) {
  return std::string(TAVRO_TEST_SRC_DIR) + "/programs/" + name;
}

// Base of the suites here. It starts each test from the same counter value and offers compile(),
// which takes a script from a literal and gives back text with plain line feeds.
class ProgramTest : public FrontEndTest {
 protected:
  void SetUp() override {
    // Overriding replaces the base fixture's set-up, so it has to be called by hand before
    // anything is added.
    FrontEndTest::SetUp();
    // The counter is a global and would otherwise keep its value from the test before, making
    // results depend on the order in which the tests run.
    g_functionCounter = 0;
  }
  // Compiles a script given as text under a path that names no file, so that
  // messages carry the file name and line but no source line.
  std::string compile(const std::string& source) {
    // Messages show the last part of this path, 'errors.c', while the data checker's items quote
    // it whole. A failed compile returns an empty text, which passes through withoutCr unchanged,
    // so callers may test for "".
    return withoutCr(CompileToICode(source, "Strategy/errors.c"));
  }
};

// The code block of a compiled text, without its frame and position 0.
std::string codeOf(const std::string& icode) {
  // The ";;;" line after the marker is position 0 of the code. It is part of the search text and
  // so is left out of the result, whose first line is therefore position 1. That matters when
  // reading jump targets in the expected code.
  size_t begin = icode.find("#CODE_BEGIN#\n;;;\n");
  size_t end = icode.find("#CODE_END#");
  // A text that no expected code equals, so a missing block shows up in the failure output and is
  // not mistaken for an empty one.
  if (begin == std::string::npos || end == std::string::npos) return "(no code)";
  // The length of the search text: 12 characters of marker, a line feed, three semicolons and
  // another line feed make 17.
  begin += 17;
  return icode.substr(begin, end - begin);
}

// The symbol line of a name ("name;definition"), empty when there is none.
std::string symbolOf(const std::string& icode, const std::string& name) {
  // The line feed in front ties the name to the start of a line. Without it a search for "n;"
  // would also stop inside "main;". The first matching line wins, and a name on the very first
  // line of the text is not found.
  size_t at = icode.find("\n" + name + ";");
  if (at == std::string::npos) return "";
  // Skips the leading line feed and stops before the closing one, so the result can be compared
  // with a literal that has none. If no line feed follows, the length becomes huge and substr cuts
  // it at the end of the text.
  return icode.substr(at + 1, icode.find('\n', at + 1) - at - 1);
}

// The parameter is a base name shared by two files in programs/: the script with .c and its
// expected text with .icode.
class Programs : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

// Compares the complete output, frame, symbol table and code together, with its carriage returns
// in place. A change in numbering or order anywhere in the text therefore fails the program, even
// where the code would behave alike.
TEST_P(Programs, GiveTheirIntermediateCode) {
  std::string name = GetParam();
  std::string path = programPath(name + ".c");
  std::string expected = withCrLf(readFile(programPath(name + ".icode")));
  EXPECT_EQ(CompileToICode(readFile(path), path), expected);
  // Messages are checked as well as the text, since a compile can succeed and still have told the
  // host something.
  EXPECT_EQ(host.messagesWithoutSourceLines(), "");
}

// A new entry needs both of its files in programs/. No name function is given here, so gtest
// numbers the cases by their place in this list, and inserting an entry in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, Programs,
                         ::testing::Values("arithmetic", "arrays", "checked", "conditions",
                                           "declarations", "functions", "gotos", "interfaces",
                                           "loops", "members", "structures", "switches"));

// Does for the small pair in icode/ what the table above does for programs/, leaving the host's
// messages unchecked.
TEST_F(ProgramTest, RealCompileMatchesTheHandTracedText) {
  std::string path = std::string(TAVRO_TEST_SRC_DIR) + "/icode/add_main.c";
  std::string expected = withCrLf(readFile(std::string(TAVRO_TEST_SRC_DIR) + "/icode/add_main.icode"));
  EXPECT_EQ(CompileToICode(readFile(path), path), expected);
}

// Reads a T from any place in the data block. The caller must know that offset + sizeof(T) lies
// within the block, since neither the offset nor the size is checked here.
template <typename T>
T valueAt(const uint8_t* block, uint32_t offset) {
  T value;
  // Copied and not read through a cast pointer: an offset need not suit the alignment of T, and
  // the block holds raw bytes, not objects of type T.
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// The zero pragma belongs to the whole compilation: wherever it stands, every
// function the script defines carries the zero-frame field, and nothing else.
TEST_F(ProgramTest, TheZeroPragmaMarksEveryFunctionTheScriptDefines) {
  // Two names are defined with a body, twice and main. The other two only look like functions:
  // hook is a variable that points to one, and outside is a prototype without a body. Their lines
  // have to stay the same in each row.
  const std::string functions =
      "long twice(long a) { return 2 * a; }\n"
      "long (*hook)(long);\n"
      "long outside(long a);\n"
      "long main() { long x; return twice(x); }\n";
  // The texts placed before and after the functions, and the ending that the symbol lines of the
  // defined functions must then have.
  struct Case {
    const char* before;
    const char* after;
    const char* field;
  };
  const Case cases[] = {
      {"", "", ""},
      {"#pragma ZERO\n", "", ";ZERO"},
      {"", "#pragma ZERO\n", ";ZERO"},
      {"#define PRAGMA_ZERO\n", "", ";ZERO"},
      {"#define PRAGMA_POINTER\n#pragma DEFAULT\n", "", ""},
  };
  for (const Case& c : cases) {
    // The rows share the assertions below, so a failure would not tell which row it came from
    // without this trace.
    SCOPED_TRACE(std::string(c.before) + "|" + c.after);
    const std::string icode = compile(c.before + functions + c.after);
    ASSERT_NE(icode, "") << host.messagesWithoutSourceLines();
    // symbolOf returns the whole line, so equality also proves that nothing else was added behind
    // the type. With the field ";ZERO" the line ends in "LONG,LONG;ZERO".
    EXPECT_EQ(symbolOf(icode, "twice"), std::string("twice;POINTER;0;Function,cdecl,LONG,LONG") + c.field);
    EXPECT_EQ(symbolOf(icode, "main"), std::string("main;POINTER;0;Function,cdecl,LONG") + c.field);
    EXPECT_EQ(symbolOf(icode, "hook"), "hook;POINTER;0;Function,cdecl,LONG,LONG");
    EXPECT_EQ(symbolOf(icode, "outside"), "outside;POINTER;0;Function,cdecl,LONG,LONG");
  }
}

// Takes the values the whole way: the compiler writes them as text in the symbol table, the map
// reads that text line by line, and the data block built from it is read at the symbols' offsets.
// The expected numbers are computed by C++ from the same expressions.
TEST_F(ProgramTest, InitialValuesReachTheDataBlockAsCComputesThem) {
  std::string icode = compile(
      "double third = 1.0 / 3, tenth = 0.1 * 3, rate = -0.5;\n"
      "int n = -7 % 2 + 2.9, big = 0X1F;\n"
      "fixed f = 1.5, g = 3;\n"
      "char c = 'A' + 1;\n"
      "double weights[] = {0.5, -2, 3};\n"
      "short grid[2][2] = {1, -2, 3};\n"
      "char *text = \"a;b\";\n"
      "int counter()\n{\n\tstatic int calls = 10;\n\treturn calls;\n}");
  ASSERT_NE(icode, "") << host.messagesWithoutSourceLines();
  compiler::CMachineSymbolMap map;
  // Steps over the marker and its line feed, 19 + 1 = 20 characters, to the start of the first
  // symbol line.
  size_t begin = icode.find("#SYMBOLTABLE_BEGIN#\n") + 20;
  size_t end = icode.find("#SYMBOLTABLE_END#");
  // ReadSymbolTable is given one line at a time, without its line feed. As the end marker begins a
  // line of its own, at lands exactly on end after the last symbol line and the loop stops.
  for (size_t at = begin; at < end;) {
    size_t next = icode.find('\n', at);
    map.ReadSymbolTable(icode.substr(at, next - at));
    at = next + 1;
  }
  uint8_t* block = nullptr;
  uint32_t size = 0;
  // Must come after all lines are read and before the offsets are used. It hands back a block that
  // the test has to free, together with its size.
  map.buildDataBlock(&block, &size);
  ASSERT_NE(block, nullptr);
  // Finds where a symbol lies in the block. The check inside is an EXPECT because ASSERT contains
  // a plain return, which a lambda that returns a value cannot hold. A name that is not found is
  // reported and gives the block's size as its offset.
  auto offset = [&](const char* name) {
    const compiler::CMachineSymbol* symbol = map.findSymbol(name);
    EXPECT_NE(symbol, nullptr) << name;
    return symbol ? symbol->dwOffset : size;
  };
  // Exact comparison of doubles is meant here: the text form has to carry enough digits to give
  // back the same bits. 0.1 * 3, for example, is 0.30000000000000004 and not 0.3.
  EXPECT_EQ(valueAt<double>(block, offset("third")), 1.0 / 3);
  EXPECT_EQ(valueAt<double>(block, offset("tenth")), 0.1 * 3);
  EXPECT_EQ(valueAt<double>(block, offset("rate")), -0.5);
  // The remainder takes the sign of the left side, so -7 % 2 is -1. Adding 2.9 gives 1.9, and the
  // conversion to int cuts this to 1 without rounding.
  EXPECT_EQ(valueAt<int32_t>(block, offset("n")), static_cast<int32_t>(-7 % 2 + 2.9));
  EXPECT_EQ(valueAt<int32_t>(block, offset("big")), 0x1F);
  EXPECT_EQ(valueAt<int32_t>(block, offset("f")), 1536);  // 1.5 with 10 fraction bits
  // An integer given to a fixed variable is scaled like a real: 3 * 1024 = 3072.
  EXPECT_EQ(valueAt<int32_t>(block, offset("g")), 3072);
  EXPECT_EQ(valueAt<char>(block, offset("c")), 'A' + 1);
  const double weights[] = {0.5, -2, 3};
  // The elements lie next to each other, 8 bytes apart for DOUBLE. The integer -2 in the list has
  // to arrive as a double like its neighbours.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(valueAt<double>(block, offset("weights") + 8 * i), weights[i]);
  // The list in the script has three values for 2 * 2 elements. They fill the rows in order, so
  // grid[0] is {1, -2} and grid[1] starts with 3, and the element left over is zero.
  const int16_t grid[] = {1, -2, 3, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(valueAt<int16_t>(block, offset("grid") + 2 * i), grid[i]);
  // The pointer holds the string's offset, relocated to an address at link time.
  std::string text = symbolOf(icode, "text");
  // What follows the 7 characters of "ADDROF:" up to the end of the line is the stored name of the
  // string constant, which is looked up like any other symbol.
  std::string literal = text.substr(text.find("ADDROF:") + 7);
  EXPECT_EQ(valueAt<uint32_t>(block, offset("text")), offset(literal.c_str()));
  // The semicolon has to come back as itself. It separates the fields of a symbol line, so inside
  // a string the table writes it as \s, and the reader has to undo that.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + offset(literal.c_str()))), "a;b");
  // A static local is stored under a numbered name. The number is taken from the text and not
  // assumed, so adding a variable to the script above does not break the lookup. 7 characters and
  // 5 digits make the 12.
  std::string calls = icode.substr(icode.find("\n@calls_") + 1, 12);  // "@calls_" and the count
  EXPECT_EQ(valueAt<int32_t>(block, offset(calls.c_str())), 10);
  // Released with free, as the block comes from buildDataBlock and not from new. No ASSERT stands
  // between the null check and this line, so a failed value check does not skip it.
  std::free(block);
}

struct FailingScript {
  const char* name;
  const char* source;
  // Several messages are written one after the other without a separator, in the order in which
  // the host receives them. Source lines quoted between < and > are left out.
  const char* messages;
};

// Syntax errors: the first one ends the parse, with the line of the token
// that does not fit.
const FailingScript kSyntaxErrors[] = {
    {"sum_as_statement", "int main()\n{\n\tint a;\n\ta + 1;\n\ta * 2;\n}",
     "Error in 'errors.c' line 4: \nsyntax error"},
    {"name_as_statement", "int main()\n{\n\tint x;\n\tx;\n}",
     "Error in 'errors.c' line 4: \nsyntax error"},
    {"empty_statement", "int main()\n{\n\t;\n}",
     "Error in 'errors.c' line 3: \nsyntax error (the token before it is on line 2)"},
    {"empty_statement_at_file_level", "int x;\n;",
     "Error in 'errors.c' line 2: \nsyntax error (the token before it is on line 1)"},
    {"conditional_operator", "int main()\n{\n\tint a;\n\ta = a > 0 ? 1 : 2;\n}",
     "Error in 'errors.c' line 4: \nsyntax error: there is no conditional operator ?:; use ifelse(c, a, b) or an if"},
    {"triple_equals", "int main()\n{\n\tint a, b;\n\ta === b;\n}",
     "Error in 'errors.c' line 4: \nsyntax error"},
    {"comma_operator", "int main()\n{\n\tint a;\n\ta = 1, 2;\n}",
     "Error in 'errors.c' line 4: \nsyntax error"},
    {"enum", "int x;\nenum colour { red };",
     "Error in 'errors.c' line 2: \nsyntax error: there is no enum; name numbers with #define"},
    {"union", "union u { int a; };", "Error in 'errors.c' line 1: \nsyntax error: there is no union"},
    {"string_in_brace_list", "int a[] = {\"x\"};", "Error in 'errors.c' line 1: \nsyntax error"},
    {"brace_list_on_second_name", "int a, b[2] = {1, 2};",
     "Error in 'errors.c' line 1: \nsyntax error"},
    {"float_suffix", "int main()\n{\n\tdouble x;\n\tx = 1.5f;\n}",
     "Error in 'errors.c' line 4: \nsyntax error"},
    {"long_int", "long int n;", "Error in 'errors.c' line 1: \nsyntax error"},
    // The parser notices at the next token; the message names the line of
    // the token before it too.
    {"missing_semicolon", "int a\nint b;",
     "Error in 'errors.c' line 2: \nsyntax error (the token before it is on line 1)"},
    {"missing_semicolon_before_comments", "int main()\n{\n\tint a\n\n\t// a\n\ta = 1;\n}",
     "Error in 'errors.c' line 6: \nsyntax error (the token before it is on line 3)"},
    // The end of input inside a block names the innermost brace left open.
    {"missing_final_brace", "int main()\n{\n\tint a;\n\tif (a) {\n\t\ta = 1;\n\t}\n\ta = 2;\n",
     "Error in 'errors.c' line 7: \nsyntax error at the end of the script: the { on line 2 is not closed"},
    {"end_inside_a_statement", "int a",
     "Error in 'errors.c' line 1: \nsyntax error at the end of the script"},
    // A string that runs over a line feed into the next string's quote.
    {"string_over_lines", "void p(char* s);\nint main()\n{\n\tp(\"a);\n\tint b;\n\tp(\"c\");\n}",
     "Error in 'errors.c' line 6: \nsyntax error: the string that opens on line 4 is not closed on that line"},
    // Unclosed comments and strings are named where they open, once: the
    // input ends there and the parser adds nothing.
    {"unclosed_comment", "int main()\n{\n\tint a;\n\t/* never\n\tclosed\n}",
     "Error in 'errors.c' line 4: \ncomment not closed: the /* on line 4 has no */"},
    {"unclosed_comment_after_the_last_statement", "int x;\n/* trailing",
     "Error in 'errors.c' line 2: \ncomment not closed: the /* on line 2 has no */"},
    {"lone_quote", "void p(char* s);\nint main()\n{\n\tp(\"open);\n}",
     "Error in 'errors.c' line 4: \nstring not closed: the \" on line 4 has no closing \""},
};

// Errors of the semantic routines; each fails the compile.
const FailingScript kSemanticErrors[] = {
    {"undeclared", "int main()\n{\n\treturn missing;\n}",
     "Error in 'errors.c' line 3: \n'missing' undeclared identifier"},
    {"sizeof_is_a_name", "int main()\n{\n\treturn sizeof(int);\n}",
     "Error in 'errors.c' line 3: \n'sizeof' undeclared identifier"},
    {"indirection_of_a_number", "int main()\n{\n\tint x;\n\tx = *x;\n}",
     "Error in 'errors.c' line 4: \nillegal indirection"},
    {"subscript_of_a_number", "int main()\n{\n\tint x;\n\tx = x[1];\n}",
     "Error in 'errors.c' line 4: \nsubscript requires array or pointer type"},
    {"too_many_subscripts", "int m[2][3];\nint main()\n{\n\treturn m[1][1][1];\n}",
     "Error in 'errors.c' line 4: \ndimension of array error"},
    {"undeclared_struct_tag", "struct Missing s;",
     "Error in 'errors.c' line 1: \nMissing (Struct) undeclared identifier.\n"},
    {"struct_to_number", "struct S { int a; } s;\nint main()\n{\n\tint n;\n\tn = s;\n}",
     "Error in 'errors.c' line 5: \nCan not convert 'struct S' to 'LONG'"},
    {"cast_to_struct", "typedef struct { int a; } T;\nint main()\n{\n\treturn (T)1;\n}",
     // Refused conversions are reported and the compile goes on: the return
     // converts the struct back.
     "Error in 'errors.c' line 4: \nCan not convert 'LONG' to 'struct T'"
     "Error in 'errors.c' line 4: \nCan not convert 'struct T' to 'LONG'"},
    {"statement_at_file_level", "int x;\nx = 1;",
     "Error in 'errors.c' line 2: \nStatement outside of function"},
    {"return_at_file_level", "return 1;",
     "Error in 'errors.c' line 1: \nStatement outside of function"},
    {"block_at_file_level", "{ int a; }",
     "Error in 'errors.c' line 1: \nStatement outside of function"},
    {"variable_value_at_file_level", "int y = 3;\nint x = y;",
     "Error in 'errors.c' line 2: \nNot a constant initializer: x"},
    {"computed_value_at_file_level", "int y = 3;\nint x = 1, z = y + 1;",
     "Error in 'errors.c' line 2: \nNot a constant initializer: z"},
    {"computed_static", "int f(int a)\n{\n\tstatic int s = a;\n\treturn s;\n}",
     "Error in 'errors.c' line 3: \nNot a constant initializer: s"},
    {"function_inside_function",
     "int f(int a)\n{\n\tint g() { return 1; }\n\treturn a;\n}",
     "Error in 'errors.c' line 3: \nFunction defined inside function: g"},
    // Every declared form is shown on a line of its own, as written (a
    // prototype over two lines on one, without its comment).
    {"wrong_count_of_an_overloaded_function",
     "int f(int a);\nint f(double x,\n      double y); // two\nint main()\n{\n\treturn f(1, 2, 3);\n}",
     "Error in 'errors.c' line 6: \n\nf(): wrong number of parameters\nint f(int a)\nint f(double x, double y)"},
    {"wrong_count_of_a_defined_function", "int g(int n)\n{\n\treturn n;\n}\nint main()\n{\n\treturn g();\n}",
     "Error in 'errors.c' line 7: \n\ng(): wrong number of parameters\nint g(int n)"},
    {"too_few_arguments", "int f(int a, int b);\nint main()\n{\n\treturn f(1);\n}",
     "Error in 'errors.c' line 4: \n\nf(): wrong number of parameters\nint f(int a, int b)"},
    {"pointer_expected", "#define PRAGMA_POINTER\nvoid f(double *p);\nint main()\n{\n"
     "\tdouble d;\n\tf(d);\n\treturn 0;\n}",
     "Error in 'errors.c' line 6: \n\nf(): Pointer expected"},
    // A macro's arguments that the input ends in (found by the fuzz target:
    // each expansion used to read the next use's arguments for ever).
    {"unterminated_macro_arguments", "#define m(x) m(x\nint m(1);",
     "Error in 'errors.c' line 3: \n'm' : unterminated argument list"
     "Error in 'errors.c' line 3: \nsyntax error at the end of the script"},
    // A refused call names its callee as the symbol table stores it.
    {"call_of_a_variable", "int main()\n{\n\tint x;\n\treturn x(1);\n}",
     "Error in 'errors.c' line 4: \n\n@x_00000(): syntax error"},
    {"break_outside_loop", "int main()\n{\n\tif (1) break;\n}",
     "Error in 'errors.c' line 3: \nbreak outside loop/case"},
    {"continue_in_a_switch_outside_loops",
     "int main()\n{\n\tint n;\n\tswitch (n) { case 1: continue; }\n}",
     "Error in 'errors.c' line 4: \ncontinue outside loop"},
    {"loop_at_file_level", "while (1) ;", "Error in 'errors.c' line 1: \nStatement outside of function"},
    {"goto_at_file_level", "goto x;", "Error in 'errors.c' line 1: \nStatement outside of function"},
    // Missing labels are found after the parse: one report for all of them.
    {"missing_label", "int main()\n{\n\tgoto nowhere;\n\treturn 0;\n}",
     "Error in 'errors.c' line 3: \nLabel:nowhere not found!"},
    {"missing_labels", "int main()\n{\n\tgoto b;\n\tgoto a;\n\tgoto b;\n}",
     "Error in 'errors.c' line 4: \nLabel:a not found!"
     "Error in 'errors.c' line 3: \nLabel:b not found!"},
    {"label_of_another_function",
     "void f()\n{\nout:\n\treturn;\n}\nint main()\n{\n\tgoto out;\n}",
     "Error in 'errors.c' line 8: \nLabel:out not found!"},
    {"redeclared_with_another_type", "int x;\nint x;\ndouble x;\nint main()\n{\n\treturn x;\n}",
     "Error in 'errors.c' line 3: \nRedefined with different type: x"},
    {"constant_division_by_zero", "int main()\n{\n\tint n;\n\tn = 1 / 0;\n}",
     "Error in 'errors.c' line 4: \nError in expression"},
    {"not_a_member", "typedef struct Tag { int a; } Name;\nName s;\nint main()\n{\n\treturn s.b;\n}",
     "Error in 'errors.c' line 5: \n'b' : is not a member of 'Name'"},
    {"not_a_member_through_pointer", "struct S { int a; } *p;\nint main()\n{\n\treturn p->b;\n}",
     "Error in 'errors.c' line 4: \n'b' : is not a member of 'S'"},
    {"dot_on_a_pointer_when_strict",
     "#define PRAGMA_POINTER\nstruct S { int a; } *p;\nint main()\n{\n\treturn p.a;\n}",
     "Error in 'errors.c' line 5: \n'p' : Pointer expected"},
    {"not_a_method", "typedef struct Table { long Get(void* self); } Table;\n"
     "interface I { Table* lpVtbl; };\nstruct I* i;\nint main()\n{\n\treturn i->Put();\n}",
     "Error in 'errors.c' line 6: \n'Put' : is not a member of 'Table'"},
    {"method_arguments_count", "typedef struct Table { long Get(void* self, long n); } Table;\n"
     "interface I { Table* lpVtbl; };\nstruct I* i;\nint main()\n{\n\treturn i->Get();\n}",
     "Error in 'errors.c' line 6: \n\n@temp_00005(): wrong number of parameters"},
    {"struct_initialiser_on_a_number", "int v = { a = 1; }",
     "Error in 'errors.c' line 1: \nWrong type for struct initialization"},
    {"struct_initialiser_in_a_function",
     "struct S { int a; };\nint main()\n{\n\tstruct S* p = { a = 1; }\n\treturn 0;\n}",
     "Error in 'errors.c' line 4: \nCan't initialize global structs in functions"},
    {"struct_initialiser_unknown_member", "struct S { int a; };\nstruct S* p = { b = 1; }",
     "Error in 'errors.c' line 2: \n'b' : is not a member of 'S'"},
    {"struct_initialiser_not_constant",
     "struct S { int a; };\nint n;\nstruct S* p = { a = n; }",
     "Error in 'errors.c' line 3: \nNot a constant initializer: a"},
    // Every use of an extern pointer's name reaches the global: a local's
    // initial value would be lost.
    {"initialised_local_named_as_an_extern_pointer",
     "struct G { int n; };\nextern struct G* g;\nint main()\n{\n\tint g = 12345;\n\treturn g;\n}",
     "Error in 'errors.c' line 5: \nLocal g can't be initialized: g is a global pointer"},
    {"initialised_static_local_named_as_an_extern_pointer",
     "extern int* p;\nvoid f()\n{\n\tstatic int p = 1;\n}",
     "Error in 'errors.c' line 4: \nLocal p can't be initialized: p is a global pointer"},
};

// Takes its rows from kSyntaxErrors. The suite after it has the same row type and the same checks
// but takes kSemanticErrors, where a row may expect more than one message.
class SyntaxErrors : public ProgramTest, public ::testing::WithParamInterface<FailingScript> {};
class SemanticErrors : public ProgramTest, public ::testing::WithParamInterface<FailingScript> {};

TEST_P(SyntaxErrors, EndTheParseWithTheirMessage) {
  EXPECT_EQ(compile(GetParam().source), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), GetParam().messages);
}

TEST_P(SemanticErrors, FailTheCompileWithTheirMessage) {
  EXPECT_EQ(compile(GetParam().source), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), GetParam().messages);
}

// A generic lambda, so that one function serves both row types; it needs nothing but a name
// member. The name is used as it stands, without replacing characters that gtest refuses.
auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Table, SyntaxErrors, ::testing::ValuesIn(kSyntaxErrors), caseName);
INSTANTIATE_TEST_SUITE_P(Table, SemanticErrors, ::testing::ValuesIn(kSemanticErrors), caseName);

// Scripts whose code shows one rule: the code block exactly (when given), and
// texts of the symbol-table block, each a run of whole lines.
struct CodeCase {
  // Used as the gtest name through caseName, with the same limits as in FailingScript.
  const char* name;
  // Must compile: the test stops at once when the result is empty.
  const char* source;
  // An empty text means that the code is not compared, not that there must be none. Arguments
  // appear from last to first: for f(x, "a", x, 1) the 1 is pushed first and the leading x last,
  // right before the CALL. Zeros for fixed parameters left out at the end, PUSH of @z4, thus come
  // before the arguments given.
  const char* code;
  // A symbol line is the name, the type and then, where there is one, the value; an array adds its
  // number of elements, so long m[2][3] ends in 6. Integers folded inside a function are written
  // in hexadecimal, -1 as 0xffffffff, while the initial value of a file-level variable stays
  // decimal.
  const char* symbols;  // runs of lines, separated by an empty line
  // Left out in most rows, which then expect a compile without any message.
  const char* messages = "";
};

// A code line is the operation, two operands and the result, with unused fields empty. Variables,
// constants and temporaries draw their numbers from one count: after int a, b, c (0 to 2), the
// constant in c + 1 is @const_00003 and the sum @temp_00004. Jumps name positions, with
// BeginFunction at 1. In the do loop row FALSEGOTO stands at 2 and leads to 4, the store to y,
// passing the store to x at 3. An added line therefore shifts the targets behind it.
const CodeCase kCodeCases[] = {
    {"comparisons_are_one_level",
     "int main()\n{\n\tint x, a, b, c;\n\tx = a < b == c;\n}",
     "BeginFunction;;;main\n"
     "LT;@a_00001;@b_00002;@temp_00004\n"
     "EQ;@temp_00004;@c_00003;@temp_00005\n"
     "EQU;@temp_00005;;@x_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"unary_minus_before_multiplying",
     "int main()\n{\n\tint y, a, b;\n\ty = -a * b;\n}",
     "BeginFunction;;;main\n"
     "NEG;@a_00001;;@temp_00003\n"
     "MUL;@temp_00003;@b_00002;@temp_00004\n"
     "EQU;@temp_00004;;@y_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"assignments_right_to_left",
     "int main()\n{\n\tint a, b, c;\n\ta = b = c + 1;\n}",
     "BeginFunction;;;main\n"
     "ADD;@c_00002;@const_00003;@temp_00004\n"
     "EQU;@temp_00004;;@b_00001\n"
     "EQU;@b_00001;;@a_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"double_into_char",
     "int main()\n{\n\tchar c;\n\tdouble d;\n\tc = d;\n}",
     "BeginFunction;;;main\n"
     "CONV;@c_00000;;@temp_00002\n"
     "CONV;@d_00001;;@temp_00003\n"
     "EQU;@temp_00003;;@temp_00002\n"
     "CONV;@temp_00002;;@c_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"store_through_pointer",
     "int main()\n{\n\tdouble *p;\n\t*p += 2;\n}",
     "BeginFunction;;;main\n"
     "GETPVALUE;@p_00000;;@temp_00002\n"
     "CONV;@const_00001;;@temp_00003\n"
     "ADD;@temp_00002;@temp_00003;@temp_00002\n"
     "SETPVALUE;@temp_00002;;@p_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"pointer_comparisons",
     "int main()\n{\n\tint r, *p, *q;\n\tchar *s;\n\tr = p == q;\n\tr = p == s;\n}",
     "BeginFunction;;;main\n"
     "EQ;@p_00001;@q_00002;@temp_00004\n"
     "EQU;@temp_00004;;@r_00000\n"
     "P_EQ;@p_00001;@s_00003;@temp_00005\n"
     "EQU;@temp_00005;;@r_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"pointer_steps",
     "int main()\n{\n\tint *p;\n\tp++;\n\t--p;\n\tp -= 2;\n}",
     "BeginFunction;;;main\n"
     "EQU;@p_00000;;@temp_00001\n"
     "P_INC;;;@p_00000\n"
     "P_DEC;;;@p_00000\n"
     "P_SUB;@p_00000;@const_00002;@p_00000\n"
     "EndFunction;;;main\n",
     ""},
    {"double_subscript_is_converted",
     "int main()\n{\n\tint *p, n;\n\tdouble d;\n\tn = p[d];\n}",
     "BeginFunction;;;main\n"
     "CONV;@d_00002;;@temp_00004\n"
     "P_ADD;@p_00000;@temp_00004;@temp_00003\n"
     "GETPVALUE;@temp_00003;;@temp_00005\n"
     "EQU;@temp_00005;;@n_00001\n"
     "EndFunction;;;main\n",
     ""},
    {"subscript_through_a_pointer_value",
     "int main()\n{\n\tint **pp, n;\n\tn = (*pp)[2] + *pp[1];\n}",
     "BeginFunction;;;main\n"
     "GETPVALUE;@pp_00000;;@temp_00002\n"
     "P_ADD;@temp_00002;@const_00003;@temp_00004\n"
     "GETPVALUE;@temp_00004;;@temp_00005\n"
     "P_ADD;@pp_00000;@const_00006;@temp_00007\n"
     "GETPVALUE;@temp_00007;;@temp_00008\n"
     "GETPVALUE;@temp_00008;;@temp_00009\n"
     "ADD;@temp_00005;@temp_00009;@temp_00010\n"
     "EQU;@temp_00010;;@n_00001\n"
     "EndFunction;;;main\n",
     ""},
    {"address_of_element",
     "int main()\n{\n\tint a[4], *p;\n\tp = &a[2];\n}",
     "BeginFunction;;;main\n"
     "CONV;@a_00000;;@temp_00002\n"
     "P_ADD;@temp_00002;@const_00003;@temp_00004\n"
     "EQU;@temp_00004;;@temp_00005\n"
     "EQU;@temp_00005;;@p_00001\n"
     "EndFunction;;;main\n",
     ""},
    {"struct_and_number_have_no_common_type",
     "struct S { int a; } s;\nint main()\n{\n\tint n;\n\tn = s + 1;\n}",
     "BeginFunction;;;main\n"
     "ADD;s;@const_00001;@temp_00002\n"
     "CONV;@temp_00002;;@temp_00003\n"
     "EQU;@temp_00003;;@n_00000\n"
     "EndFunction;;;main\n",
     "@temp_00002;"},
    {"constant_folding",
     "int a = 7 / 2, b = -7 % 2, c = 1 < 2, e = 3 >> 1 << 4, f = ~0 & 0x0F, g = !5 || 2;\n"
     "double h = 1.5 + 2, i = 0.1 * 3, j = 1.0 / 3;",
     "",
     "a;LONG;3\nb;LONG;-1\nc;LONG;1\ne;LONG;16\nf;LONG;15\ng;LONG;1\n"
     "h;DOUBLE;3.5\ni;DOUBLE;0.30000000000000004\nj;DOUBLE;0.3333333333333333"},
    {"folded_values_in_hexadecimal",
     "int main()\n{\n\treturn -7 % 2 + (7 / 2);\n}",
     "BeginFunction;;;main\n"
     "SETRETV;;;@const_00005\n"
     "GOTO;;;00004\n"
     "EndFunction;;;main\n",
     "@const_00001;LONG;0xfffffff9\n@const_00002;LONG;2\n@const_00003;LONG;0xffffffff\n"
     "@const_00004;LONG;0x3\n@const_00005;LONG;0x2"},
    // Reals beyond the integer range fold as reals.
    {"large_reals_fold",
     "double d = 7777777777777.5 * 2 + 8888888881.5;",
     "",
     "d;DOUBLE;15564444444436.5"},
    {"operations_folding_leaves_alone",
     "int main()\n{\n\tint n;\n\tn = 2.5 > 1;\n\tn = _sizeof(double) * 2;\n}",
     "BeginFunction;;;main\n"
     "CONV;@const_00002;;@temp_00003\n"
     "GT;@const_00001;@temp_00003;@temp_00004\n"
     "EQU;@temp_00004;;@n_00000\n"
     "MUL;@const_00005;@const_00006;@temp_00007\n"
     "EQU;@temp_00007;;@n_00000\n"
     "EndFunction;;;main\n",
     "@const_00005;LONG;SIZEOF:DOUBLE",
     ""},
    {"file_level_values_take_the_variable_type",
     "double d = 2, e = -1;\nint n = 2.9, m = -2.9;\nfixed f = 1.5, g = 3;\nchar *s = \"a;b\";",
     "",
     "d;DOUBLE;2\ne;DOUBLE;-1\nf;FIXED;1.50000000000000000\ng;FIXED;3\nm;LONG;-2\nn;LONG;2\n"
     "s;POINTER(CHAR);ADDROF:@const_00008\n\n@const_00008;ARRAY(CHAR);\"a\\sb\";5"},
    {"constants_as_written",
     "int main()\n{\n\tint n;\n\tn = 0X1f + 'a' + '\\n' + '\\xff' + _sizeof(int *);\n}",
     "",
     "@const_00001;LONG;0x1f\n@const_00002;LONG;0x61\n\n@const_00004;LONG;0xa\n\n"
     "@const_00006;LONG;0xffffffff\n\n@const_00008;LONG;SIZEOF:POINTER(LONG)"},
    {"brace_lists",
     "int a[] = {1, -2, 'a', -0x10, 2.5};\nchar c[0x10];\nlong m[2][3] = {1, 2};",
     "",
     "a;ARRAY(LONG);1,-2,97,-16,2.5;5\nc;ARRAY(CHAR);;0x10\nm;ARRAY(LONG);1,2;6"},
    {"initialised_local_array_is_static",
     "int main()\n{\n\tint a[2] = {1, 2}, b[3];\n\treturn 0;\n}",
     "",
     "##Static\n@a_00000;ARRAY(LONG);1,2;2\n\n##Dynamic\n@b_00001;ARRAY(LONG);;3"},
    // A pointer whose initial value is an array holds the array's address; the
    // conversion that the array's name made is taken back.
    {"pointers_initialised_with_arrays",
     "int values[4];\nint* p = values;\nint f()\n{\n\tstatic int* s = values;\n\treturn *s;\n}",
     "BeginFunction;;;f\n"
     "GETPVALUE;@s_00002;;@temp_00003\n"
     "SETRETV;;;@temp_00003\n"
     "GOTO;;;00005\n"
     "EndFunction;;;f\n",
     "p;POINTER(LONG);ADDROF:values\n\n@s_00002;POINTER(LONG);ADDROF:values"},
    {"declarators_after_a_comma",
     "typedef int *ip;\nint *p, q, **r, s[2];\nip t, *u;",
     "",
     "p;POINTER(LONG)\nq;LONG\nr;POINTER(POINTER(LONG))\ns;ARRAY(LONG);;2\n"
     "t;POINTER(LONG)\nu;POINTER(POINTER(LONG))"},
    {"function_declarations",
     "int f(int, ...);\nint (*fp)(int);\ndouble __stdcall g(void);\nint old(a, b);",
     "",
     "f;POINTER;0;Function,cdecl,LONG,LONG,...\nfp;POINTER;0;Function,cdecl,LONG,LONG\n"
     "g;POINTER;0;Function,stdcall,DOUBLE\nold;POINTER;0;Function,cdecl,LONG,FIXED,DOUBLE"},
    {"struct_layouts",
     "struct S { long m[2][3], n; char *name; fixed __stdcall get(int, double); long put(); };\n"
     "struct S s;\nint main()\n{\n\treturn _sizeof(s);\n}",
     "",
     "STRUCT@0:m;ARRAY(LONG);;6|n;LONG|name;POINTER(CHAR)|"
     "get;POINTER;0;Function,stdcall,FIXED,LONG,DOUBLE|put;POINTER;0;Function,cdecl,LONG,"},
    {"struct_named_only_in_sizeof_is_written",
     "struct A { int a; };\nstruct B { double b; };\nint n = _sizeof(struct B);",
     "",
     "n;LONG;SIZEOF:STRUCT@1\n\n##Structures\nSTRUCT@1:b;DOUBLE\n##LocalFunction"},
    {"overloaded_and_redeclared_functions",
     "int f(int a);\nint f(int a);\ndouble f(double a);\nint g;\nint g(int a);",
     "",
     "f;POINTER;0;Function,cdecl,LONG,LONG\nf@2;POINTER;0;Function,cdecl,DOUBLE,DOUBLE\n"
     "g;LONG\ng@1;POINTER;0;Function,cdecl,LONG,LONG"},
    {"redeclared_variables",
     "int x;\nint x;\nint main()\n{\n\treturn x;\n}",
     "",
     "x;LONG",
     ""},
    {"variadic_call_pads_fixed_parameters",
     "int f(double a, int b, ...);\nint main()\n{\n\tf(1);\n\treturn 0;\n}",
     "BeginFunction;;;main\n"
     "PUSH;;;@z4\n"
     "CONV;@const_00000;;@temp_00001\n"
     "PUSH;;;@temp_00001\n"
     "CALL;f;;\n"
     "SETRETV;;;@const_00002\n"
     "GOTO;;;00008\n"
     "EndFunction;;;main\n",
     ""},
    // A call that leaves out fixed parameters of a variadic form gets zeros
    // for them also when the name is overloaded: the call without arguments
    // goes to the first form, which receives lots 0.
    {"overloaded_variadic_call_pads_its_form",
     "int enterIt(int lots, ...);\nint enterIt(char* name, ...);\nint main()\n{\n\tenterIt();\n"
     "\treturn 0;\n}",
     "BeginFunction;;;main\n"
     "PUSH;;;@z4\n"
     "CALL;enterIt;;\n"
     "SETRETV;;;@const_00000\n"
     "GOTO;;;00006\n"
     "EndFunction;;;main\n",
     ""},
    // A FLOAT in a variable argument list is converted to DOUBLE before it
    // is pushed, as C widens it; a fixed FLOAT parameter takes it as it is.
    {"float_in_variable_arguments_travels_as_double",
     "int f(float a, char* s, ...);\nfloat x;\nint main()\n{\n\tf(x, \"a\", x, 1);\n"
     "\treturn 0;\n}",
     "BeginFunction;;;main\n"
     "PUSH;;;@const_00001\n"
     "CONV;x;;@temp_00002\n"
     "PUSH;;;@temp_00002\n"
     "CONV;@const_00000;;@temp_00003\n"
     "PUSH;;;@temp_00003\n"
     "PUSH;;;x\n"
     "CALL;f;;\n"
     "SETRETV;;;@const_00004\n"
     "GOTO;;;00011\n"
     "EndFunction;;;main\n",
     "@temp_00002;DOUBLE"},
    {"arguments_by_address_and_strings",
     "int f(double *p, long *q, char *c, ...);\nint main()\n{\n\tdouble d;\n\tint n;\n"
     "\tf(d, n, n, \"a\");\n\treturn 0;\n}",
     "BeginFunction;;;main\n"
     "CONV;@const_00002;;@temp_00003\n"
     "PUSH;;;@temp_00003\n"
     "CONV;@n_00001;;@temp_00004\n"
     "PUSH;;;@temp_00004\n"
     "GETADDR;@n_00001;;@temp_00005\n"
     "PUSH;;;@temp_00005\n"
     "GETADDR;@d_00000;;@temp_00006\n"
     "PUSH;;;@temp_00006\n"
     "CALL;f;;\n"
     "SETRETV;;;@const_00007\n"
     "GOTO;;;00013\n"
     "EndFunction;;;main\n",
     "@temp_00003;POINTER(CHAR)\n@temp_00004;POINTER(CHAR)\n@temp_00005;POINTER(LONG)\n"
     "@temp_00006;POINTER(DOUBLE)"},
    {"return_converts_to_the_result_type",
     "double half(int n)\n{\n\tif (n) return n;\n\treturn 0.5;\n}",
     "BeginFunction;;;half\n"
     "FALSEGOTO;@n_00000;;00006\n"
     "CONV;@n_00000;;@temp_00001\n"
     "SETRETV;;;@temp_00001\n"
     "GOTO;;;00008\n"
     "SETRETV;;;@const_00002\n"
     "GOTO;;;00008\n"
     "EndFunction;;;half\n",
     ""},
    // Closing a do loop leaves the jump of the if at the start of its body
    // alone.
    {"do_loop_keeps_inner_jumps",
     "int main()\n{\n\tint a, x, y, k;\n\tdo { if (a) x = 1; y = 2; } while (k);\n}",
     "BeginFunction;;;main\n"
     "FALSEGOTO;@a_00000;;00004\n"
     "EQU;@const_00004;;@x_00001\n"
     "EQU;@const_00005;;@y_00002\n"
     "TRUEGOTO;@k_00003;;00002\n"
     "EndFunction;;;main\n",
     ""},
    // The while loop's exit reaches the for loop; for (;;) has no exit jump
    // of its own and leaves the earlier loop's jump alone.
    {"while_exit_leads_to_the_next_loop",
     "int main()\n{\n\tint i;\n\twhile (i < 9) i = i + 1;\n\tfor (;;) { break; }\n}",
     "BeginFunction;;;main\n"
     "LT;@i_00000;@const_00001;@temp_00002\n"
     "FALSEGOTO;@temp_00002;;00007\n"
     "ADD;@i_00000;@const_00003;@temp_00004\n"
     "EQU;@temp_00004;;@i_00000\n"
     "GOTO;;;00002\n"
     "GOTO;;;00009\n"
     "GOTO;;;00007\n"
     "GOTO;;;00011\n"
     "GOTO;;;00008\n"
     "EndFunction;;;main\n",
     ""},
    // As C's comma operator: the condition is the last expression.
    {"condition_list_tests_its_last",
     "int main()\n{\n\tint a, b;\n\twhile (a, b) a--;\n}",
     "BeginFunction;;;main\n"
     "FALSEGOTO;@b_00001;;00006\n"
     "EQU;@a_00000;;@temp_00002\n"
     "DEC;;;@a_00000\n"
     "GOTO;;;00002\n"
     "EndFunction;;;main\n",
     ""},
    // (*p).b works on p as p->b does (after loading the structure).
    {"arrow_and_star_dot_agree",
     "struct S { int a; int b; };\nint main()\n{\n\tstruct S *p;\n\tint n;\n\tn = p->b;\n"
     "\tn = (*p).b;\n}",
     "BeginFunction;;;main\n"
     "EQU;@p_00000;;@temp_00002\n"
     "ADD;@temp_00002;@const_00003;@temp_00002\n"
     "GETPVALUE;@temp_00002;;@temp_00004\n"
     "EQU;@temp_00004;;@n_00001\n"
     "GETPVALUE;@p_00000;;@temp_00005\n"
     "EQU;@p_00000;;@temp_00006\n"
     "ADD;@temp_00006;@const_00003;@temp_00006\n"
     "GETPVALUE;@temp_00006;;@temp_00007\n"
     "EQU;@temp_00007;;@n_00001\n"
     "EndFunction;;;main\n",
     "@const_00003;LONG;OFFSET:STRUCT@0:b\n\n@temp_00002;POINTER(LONG)\n\n@temp_00005;STRUCT@0"},
    // Subscripts beyond an array's own dimensions go through its elements
    // when these are pointers, as in C.
    {"subscripts_through_pointer_elements",
     "int main()\n{\n\tint **pp, *rows[2], n;\n\tn = pp[1][2] + rows[1][0];\n}",
     "BeginFunction;;;main\n"
     "P_ADD;@pp_00000;@const_00003;@temp_00005\n"
     "GETPVALUE;@temp_00005;;@temp_00006\n"
     "P_ADD;@temp_00006;@const_00004;@temp_00007\n"
     "GETPVALUE;@temp_00007;;@temp_00008\n"
     "CONV;@rows_00001;;@temp_00009\n"
     "P_ADD;@temp_00009;@const_00003;@temp_00011\n"
     "GETPVALUE;@temp_00011;;@temp_00012\n"
     "P_ADD;@temp_00012;@const_00010;@temp_00013\n"
     "GETPVALUE;@temp_00013;;@temp_00014\n"
     "ADD;@temp_00008;@temp_00014;@temp_00015\n"
     "EQU;@temp_00015;;@n_00002\n"
     "EndFunction;;;main\n",
     ""},
    // A label defined again takes the new position for the gotos after it.
    {"label_defined_twice",
     "int main()\n{\nL:\n\tgoto L;\nL:\n\tgoto L;\n}",
     "BeginFunction;;;main\n"
     "GOTO;;;00002\n"
     "GOTO;;;00003\n"
     "EndFunction;;;main\n",
     ""},
    {"exit_statement",
     "int main()\n{\n\texit;\n}",
     "BeginFunction;;;main\n"
     "EXIT;;;\n"
     "EndFunction;;;main\n",
     ""},
};

// Runs the rows of kCodeCases with the compile() and the fresh counter of ProgramTest.
class CodeCases : public ProgramTest, public ::testing::WithParamInterface<CodeCase> {};

// Checks up to three things in a row: the code block when the row gives one, the runs of symbol
// lines, and the messages.
TEST_P(CodeCases, WriteTheirCode) {
  const CodeCase& c = GetParam();
  std::string icode = compile(c.source);
  // Without a compiled text the searches below would just add follow-on failures, so the test ends
  // here and shows what the host was told.
  ASSERT_NE(icode, "") << host.messagesWithoutSourceLines();
  // The block must agree from BeginFunction to the last line feed before the end marker, so an
  // extra or a missing instruction fails as well as a changed one.
  if (*c.code) EXPECT_EQ(codeOf(icode), c.code);
  std::string runs = c.symbols;
  // Cuts the text at its empty lines. "n;LONG\n\np;LONG" would give the two runs "n;LONG" and
  // "p;LONG", looked for one by one, so their order and what lies between them do not matter. An
  // empty text skips the loop.
  for (size_t start = 0; start < runs.size();) {
    size_t end = runs.find("\n\n", start);
    // For the last run end is npos, which is passed on as the length so that substr takes the
    // rest. For the others the length is the distance to the empty line.
    std::string run = runs.substr(start, end == std::string::npos ? end : end - start);
    // The line feeds on both sides make the run match whole lines only. "x;LONG" is not satisfied
    // by "x;LONG;3", and the run "@temp_00002;" asks for a temporary whose type is really empty.
    // Lines within a run must follow each other directly.
    EXPECT_NE(icode.find("\n" + run + "\n"), std::string::npos) << run << "\n" << icode;
    // Steps over the two line feeds that end a run, or to the end of the text after the last one,
    // which ends the loop.
    start = end == std::string::npos ? runs.size() : end + 2;
  }
  // Compared on success too: a repeated declaration or a sum of a struct and a number must pass
  // without a word to the host.
  EXPECT_EQ(host.messagesWithoutSourceLines(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Table, CodeCases, ::testing::ValuesIn(kCodeCases), caseName);

// Pins both sides of the limit: 99 nested loops compile, and one more fails with a message of its
// own instead of a syntax error.
TEST_F(ProgramTest, LoopsNestUpTo99Deep) {
  // Builds main with depth while loops around one statement. They all stand on the same line, the
  // fourth, so the line in the expected message does not depend on the depth.
  auto nested = [](int depth) {
    std::string source = "int main()\n{\n\tint i;\n";
    for (int level = 0; level < depth; ++level) source += "while (i) ";
    return source + "i--;\n}";
  };
  EXPECT_NE(compile(nested(99)), "");
  // Also shows that the list of messages is still empty before the second compile, so the
  // comparison at the end sees that compile's message alone.
  EXPECT_EQ(host.messagesWithoutSourceLines(), "");
  EXPECT_EQ(compile(nested(100)), "");
  EXPECT_EQ(host.messagesWithoutSourceLines(), "Error in 'errors.c' line 4: \nLoops nested deeper than 99 levels");
}

// Turns the string class of the data checker into std::string, which gtest can compare with a
// literal and print. The copy ends at the first zero character.
std::string text(const mfc_rep::String& value) { return value.c_str(); }

// Each checked variable leaves an item for the data checker: its stored name,
// its structure's name, its initialiser and where it stands. A script given
// as text shows its source line.
TEST_F(ProgramTest, CheckedVariablesLeaveTheirItems) {
  // Calls the compiler directly and not through the fixture's compile(), whose path would appear
  // in the items. Here their file information is just the line.
  std::string icode = withoutCr(CompileToICode(
      "typedef struct Config { int size; double rate; char* name; } Config;\n"
      "double level;\n"
      "Config* fromText = \"a;b\";\n"
      "Config* fromMembers = { size = -2; rate = 3; name = level; }\n"
      "int main()\n{\n\tstatic Config* inner = \"x\";\n\treturn fromMembers->size;\n}",
      ""));
  ASSERT_NE(icode, "") << host.messagesWithoutSourceLines();
  // The items are kept in the global program database, where the compile leaves them; they are not
  // part of the returned text.
  const auto& items = compiler::programDatabase().dataChecker.items();
  // The three pointers to Config leave an item, at file level and in the function alike. The plain
  // double level leaves none.
  ASSERT_EQ(items.size(), 3u);
  const compiler::CheckerItem& fromText = items.at("fromText");
  EXPECT_EQ(text(fromText.strType), "Config");
  // The initialiser is kept with its quotes, and the semicolon is written as \s as in the symbol
  // table.
  EXPECT_EQ(text(fromText.strInitString), "\"a\\sb\"");
  EXPECT_EQ(text(fromText.strSourceCode), "\"a\\sb\"");
  EXPECT_EQ(text(fromText.strFileInfo), "line 3: ");
  // Unlike the two fields above, the quoted line is the script's own text, so the semicolons in it
  // are not rewritten.
  EXPECT_EQ(text(fromText.strErrLine), "< Config* fromText = \"a;b\"; >\n");
  const compiler::CheckerItem& fromMembers = items.at("fromMembers");
  // The members are joined as name:value with a bar between them, in the order given. A member set
  // from a global variable gets the address of that variable, so name becomes ADDROF:level.
  EXPECT_EQ(text(fromMembers.strInitString), "size:-2|rate:3|name:ADDROF:level");
  EXPECT_EQ(text(fromMembers.strFileInfo), "line 4: ");
  // A static local is entered under its stored name and not the written one, so the item has to be
  // looked up as @inner_00008.
  std::string inner = symbolOf(icode, "@inner_00008");
  EXPECT_EQ(inner, "@inner_00008;POINTER(STRUCT@0);ADDROF:@const_00007");
  EXPECT_EQ(items.count("@inner_00008"), 1u);
  // The pointer refers to an unnamed structure constant, and with member initialisers that
  // constant carries the values in the same form as the item.
  EXPECT_NE(icode.find("\n@const_00005;STRUCT@0;size:-2|rate:3|name:ADDROF:level\n"),
            std::string::npos) << icode;
  // A structure given as a string has no values in its constant: the line ends after the type, and
  // the string is found in the checker's item.
  EXPECT_NE(icode.find("\n@const_00007;STRUCT@0\n"), std::string::npos) << icode;
}

// Stands in for a parse function. It reads neither argument and returns 0; the test needs its
// address for the registration.
int parseNothing(const char*, void*) { return 0; }

// A brace list for a structure that the data checker parses is read as it is
// written (over several lines, comments as blanks); other structures take
// member initialisers, and "^" alone declares nothing.
TEST_F(ProgramTest, BraceListsOfParsedStructuresAreKeptAsText) {
  // Has to happen before the compile, because the registration of Parsed decides how its brace
  // list is read. The function is passed as a 32-bit number, and the step through uintptr_t is
  // needed since reinterpret_cast cannot turn a pointer into a smaller integer.
  compiler::programDatabase().dataChecker.registerFunctions(
      "Parsed", 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&parseNothing)), 0, 0);
  // Sets the two ways of reading a list side by side: p points to the registered structure and
  // keeps its text, q to an unregistered one and takes member values. The odd words in p's list
  // would be a syntax error if they were parsed as C.
  std::string icode = compile(
      "typedef struct Parsed { int a; } Parsed;\n"
      "struct Plain { int a; };\n"
      "Parsed* p = {\n  first line /* note */ x;\n  second // tail\n  end }\n"
      "struct Plain* q = { a = 1; }\n"
      "struct Plain* none = { ^ }\n"
      "int main()\n{\n\treturn p->a + q->a;\n}");
  ASSERT_NE(icode, "") << host.messagesWithoutSourceLines();
  const auto& items = compiler::programDatabase().dataChecker.items();
  ASSERT_EQ(items.count("p"), 1u);
  // Line feeds and indents are kept and a comment turns into one blank. Between "line" and "x"
  // that blank joins the two around the comment, which makes three; after "second" it joins the
  // one before the comment, which makes two.
  EXPECT_EQ(text(items.at("p").strInitString), "{\n  first line   x;\n  second  \n  end }");
  EXPECT_EQ(text(items.at("p").strFileInfo), " 'Strategy/errors.c' line 6: ");
  // The unregistered structure goes through the member initialisers, so its item has the
  // name:value form and not the text in braces.
  EXPECT_EQ(text(items.at("q").strInitString), "a:1");
  // Neither the checker nor the symbol table may know the variable, so both are asked.
  EXPECT_EQ(items.count("none"), 0u);
  EXPECT_EQ(symbolOf(icode, "none"), "");
  EXPECT_EQ(symbolOf(icode, "p"), "p;POINTER(STRUCT@0);ADDROF:@const_00000");
  // No values follow the type in the constant, as with a structure given as a string. The list
  // itself is in the item.
  EXPECT_NE(icode.find("\n@const_00000;STRUCT@0\n"), std::string::npos) << icode;
  // Empties the list so that the comparison at the end covers the next compile alone. Parsed is
  // still registered for it, so its unfinished list is again read as text.
  host.messages.clear();
  // The input ends inside the list: no brace is made up for it.
  EXPECT_EQ(compile("typedef struct Parsed { int a; } Parsed;\nParsed* p = {\n  a b"), "");
  // The list that the input ends in is reported where it opens.
  EXPECT_EQ(host.messagesWithoutSourceLines(),
            "Error in 'errors.c' line 2: \nsyntax error at the end of the script: the { on line 2 is not closed");
}

}  // namespace
