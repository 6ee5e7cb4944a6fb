// Malformed scripts, each a small file of cases/, run with "Tavro -run" in a
// program folder of their own: the run prints the compiler's message naming
// the script's file (or the header's) and the script's own line, quotes that
// line, and ends with exit status 1. The program puts its default header in
// front of a script without includes; line numbers must not count it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

struct ErrorCase {
  const char* script;   // cases/<script>.c
  const char* file;     // the file the message names
  int line;             // its line
  const char* message;  // the line after the position
};

const ErrorCase kCases[] = {
    {"undeclared_name", "undeclared_name.c", 11, "'Slwo' undeclared identifier"},
    {"missing_brace", "missing_brace.c", 12, "syntax error at the end of the script: the { on line 4 is not closed"},
    {"missing_semicolon", "missing_semicolon.c", 5, "syntax error (the token before it is on line 4)"},
    {"missing_semicolon_far", "missing_semicolon_far.c", 14, "syntax error (the token before it is on line 11)"},
    {"unclosed_comment", "unclosed_comment.c", 5, "comment not closed: the /* on line 5 has no */"},
    {"unclosed_comment_in_header", "unclosed_comment_in_header.h", 3, "comment not closed: the /* on line 3 has no */"},
    {"unclosed_string", "unclosed_string.c", 6,
     "syntax error: the string that opens on line 4 is not closed on that line"},
    {"unclosed_last_string", "unclosed_last_string.c", 5, "string not closed: the \" on line 5 has no closing \""},
    {"wrong_parameter_count", "wrong_parameter_count.c", 5,
     "\npriceClose(): wrong number of parameters\nvar priceClose(int offset)"},
    {"redefined_type", "redefined_type.c", 3, "Redefined with different type: counter"},
    {"broken_header", "broken_header.h", 4, "illegal indirection"},
    {"missing_include", "missing_include.c", 4, "Include file nothere.h not found"},
    {"missing_label", "missing_label.c", 8, "Label:done not found!"},
    {"integer_too_large", "integer_too_large.c", 5, "Integer constant too large: 4294967296"},
    {"float_too_large", "float_too_large.c", 5, "Float constant too large: 1e309"},
    {"struct_contains_itself", "struct_contains_itself.c", 5, "'next' : struct contains itself"},
    {"unsupported_constant_operation", "unsupported_constant_operation.c", 5, "Unsupported constant operation"},
    // C that the language lacks, named in the script's words at the script's line.
    {"enum_declared", "enum_declared.c", 2, "syntax error: there is no enum; name numbers with #define"},
    {"union_declared", "union_declared.c", 2, "syntax error: there is no union"},
    {"conditional_operator", "conditional_operator.c", 5,
     "syntax error: there is no conditional operator ?:; use ifelse(c, a, b) or an if"},
    {"first_token_error", "first_token_error.c", 3, "syntax error"},
    {"struct_assignment", "struct_assignment.c", 6,
     "Syntax error: struct assignment: copy a struct with memcpy or member by member"},
    {"struct_argument", "struct_argument.c", 9, "Syntax error: can't pass a struct to functions: pass a pointer to it"},
    {"missing_system_header", "missing_system_header.c", 3, "Include file stdio.h not found"},
};

std::string casesFolder() { return std::string(TAVRO_TEST_SRC_DIR) + "/cases"; }

// Line n (from 1) of a file.
std::string lineOf(const fs::path& file, int n) {
  std::ifstream in(file);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  return line;
}

class ScriptErrorsTest : public ::testing::TestWithParam<ErrorCase> {
 public:
  static void SetUpTestSuite() {
    folder_ = new tavro_test::ProgramFolder("tavro_script_errors");
    for (const auto& entry : fs::directory_iterator(casesFolder()))
      fs::copy_file(entry.path(), folder_->app() / "Strategy" / entry.path().filename());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

 protected:
  static tavro_test::ProgramFolder* folder_;
};

tavro_test::ProgramFolder* ScriptErrorsTest::folder_ = nullptr;

TEST_P(ScriptErrorsTest, NamesFileAndLineAndFailsTheRun) {
  const ErrorCase& c = GetParam();
  const int status = folder_->runTavro(std::string("-run ") + c.script);
  const std::string& output = folder_->output();
  const std::string source = lineOf(fs::path(casesFolder()) / c.file, c.line);
  ASSERT_FALSE(source.empty()) << c.file << " has no line " << c.line;
  const std::string expected = "Error in '" + std::string(c.file) + "' line " + std::to_string(c.line) +
                               ": \n" + c.message + "\n< " + source + " >";
  const size_t found = output.find(expected);
  ASSERT_NE(found, std::string::npos) << "expected:\n" << expected << "\noutput:\n" << output;
  EXPECT_EQ(output.find("Error", found + 1), std::string::npos) << "one message only:\n" << output;
  EXPECT_EQ(status, 1) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptErrorsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.script);
                         });

}  // namespace
