// Scripts that damage what is not theirs, run by the program: a script that
// assigns `g` (a local named g is the engine's variable) and one that writes
// far past a local array end the run with "Error 111" and exit status 1
// instead of killing the program, a local g with an initial value is refused
// by the compile, and a script that leaves `g` alone runs as before.
#include <gtest/gtest.h>

#include <string>

#include "tests/program_folder.h"

namespace {

class ScriptGuardsTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  ScriptGuardsTest() : ProgramFolder("tavro_guard_test") {}
};

TEST_F(ScriptGuardsTest, AssigningGEndsTheRunWithAnError) {
  const struct {
    const char* name;
    const char* source;
  } cases[] = {
      {"ZeroG", "function main()\n{\n  int g;\n  g = 0;\n}\nfunction run() {}\n"},
      // A helper's arithmetic on "its" g would move the engine's pointer and
      // write NumYears somewhere else.
      {"MovedG",
       "void helper(int n)\n{\n  int g;\n  g = g + n;\n}\n"
       "function main()\n{\n  helper(8);\n  NumYears = -1;\n}\nfunction run() {}\n"},
  };
  for (const auto& c : cases) {
    writeScript(c.name, c.source);
    EXPECT_EQ(runTavro(std::string("-run ") + c.name), 1) << c.name << "\n" << output_;
    EXPECT_NE(output_.find("\nError 111: the script changed g at bar 0"), std::string::npos)
        << c.name << "\n" << output_;
  }
}

// A local g with an initial value could never be read (every g is the
// engine's): the compile reports it, and nothing runs.
TEST_F(ScriptGuardsTest, AnInitialisedLocalGIsReportedByTheCompile) {
  writeScript("InitG",
              "function main()\n{\n  int g = 12345;\n  NumYears = -1;\n  printf(\"\\nRan\");\n}\n"
              "function run() {}\n");
  EXPECT_EQ(runTavro("-run InitG"), 1) << output_;
  EXPECT_NE(output_.find("Local g can't be initialized: g is a global pointer"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("\nRan"), std::string::npos) << output_;
}

TEST_F(ScriptGuardsTest, WritingFarPastALocalArrayIsACrash) {
  // The counter is global: a local one above the array would be overwritten
  // first and end the loop.
  writeScript("Overrun",
              "int i;\nfunction main() { NumYears = -1; }\n"
              "function run()\n{\n  int a[4];\n"
              "  for(i = 0; i < 4000000; i++) a[i] = 0x41414141;\n}\n");
  EXPECT_EQ(runTavro("-run Overrun"), 1) << output_;
  EXPECT_NE(output_.find("\nError 111: Crash in function: run() at bar 0"), std::string::npos) << output_;
}

TEST_F(ScriptGuardsTest, ReadingGIsUntouched) {
  writeScript("ReadG",
              "function main()\n{\n  NumYears = -1;\n"
              "  printf(\"\\nThrough g %i\", g->_NumYears);\n}\nfunction run() {}\n");
  EXPECT_EQ(runTavro("-run ReadG"), 0) << output_;
  EXPECT_NE(output_.find("\nThrough g -1"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
}

}  // namespace
