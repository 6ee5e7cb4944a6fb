// The lock functions and the version from a compiled script in the program:
// `lock` nests and answers 1, `unlock` answers 1 per open level and 0 when
// none is open, `version` is 2.03 + 0.01 x 0.4 + 0.0004.
#include <gtest/gtest.h>

#include <string>

#include "tests/program_folder.h"

namespace {

class ScriptLockScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  ScriptLockScriptTest() : ProgramFolder("tavro_lock_test") {}
};

TEST_F(ScriptLockScriptTest, LockUnlockAndVersionAnswerTheScript) {
  writeScript("Locks",
              "function main()\n{\n"
              "  NumYears = -1;\n"
              "  int a = lock(); int b = lock();\n"
              "  int c = unlock(); int d = unlock(); int e = unlock();\n"
              "  printf(\"\\nLock %i %i %i %i %i\", a, b, c, d, e);\n"
              "  printf(\"\\nVersion %.4f\", version());\n"
              "}\n"
              "function run() {}\n");
  ASSERT_EQ(runTavro("-run Locks"), 0) << output_;
  EXPECT_NE(output_.find("\nLock 1 1 1 1 0\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nVersion 2.0344"), std::string::npos) << output_;
}

}  // namespace
