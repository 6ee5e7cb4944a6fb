// Runs under xvfb-run: a compiled script, run by the program ("Tavro -run"),
// finds the key recorder window (tests/platform/key_recorder.cpp) by part of
// its title, types into it with `keys`, starts the probe program
// (tests/platform/launch_probe.cpp) from the program folder with `exec`, waits
// for its exit status, and gets -1 and one message for a program that
// doesn't exist.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/key_recorder_client.h"
#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class KeysExecScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  KeysExecScriptTest() : ProgramFolder("tavro_keys_exec") { keepDisplay(true); }
};

TEST_F(KeysExecScriptTest, AScriptTypesAndStartsPrograms) {
  ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
  tavro_test::KeyRecorder recorder("Broker Terminal - Key Recorder");
  ASSERT_NE(recorder.window(), 0u);
  fs::copy_file(LAUNCH_PROBE, app_ / "launch_probe");
  const fs::path probeOut = root_ / "probe.txt";
  setenv("LAUNCH_PROBE_OUT", probeOut.c_str(), 1);
  writeScript("KeysExec",
              "function main()\n"
              "{\n"
              "  NumYears = -1;\n"
              "  if(window(\"Key Recorder\")) printf(\"\\nwindow found\");\n"
              "  keys(\"[Ctrl-]s%s[enter]\", \"ab\");\n"
              "  int rc = exec(\"launch_probe\", \"--exit 3 \\\"two words\\\" ;x $HOME\", 1);\n"
              "  printf(\"\\nexec %d\", rc);\n"
              "  rc = exec(\"tavro_no_such_program --token abc\", 0, 1);\n"
              "  printf(\"\\nmissing %d\", rc);\n"
              "}\n"
              "function run() {}\n");
  EXPECT_EQ(runTavro("-run KeysExec"), 0) << output_;
  unsetenv("LAUNCH_PROBE_OUT");
  EXPECT_NE(output_.find("\nwindow found\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nexec 3\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nCan't start tavro_no_such_program\nmissing -1"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("abc"), std::string::npos) << "arguments are not shown";
  EXPECT_EQ(output_.find("Error 063"), std::string::npos) << output_;

  EXPECT_EQ(recorder.presses(4), (std::vector<std::string>{"s ctrl", "a -", "b -", "Return -"}));
  std::ifstream in(probeOut);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"args 5", "[--exit]", "[3]", "[two words]", "[;x]", "[$HOME]"}));
}

}  // namespace
