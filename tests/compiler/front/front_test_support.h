// Shared helpers of the front-end tests: a fixture that makes the compiler
// object and records the host's callbacks, and readers that scan a text or a
// script file through the preprocessor and the scanner and describe the tokens.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/compiler_object.h"
#include "recording_host.h"

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override { createCompiler(); }
  void TearDown() override { deleteCompiler(); }
  RecordingHost host;
};

struct ScannedToken {
  int code;
  std::string text;  // spelled text of names and literals, else the value
  int line;
};

// Scans the text as the compile driver would (without the line feed the
// driver appends) and returns every token up to the end. With resetFirst
// false the compiler object keeps what the test entered before.
std::vector<ScannedToken> scanTokens(const std::string& text, const std::string& fileName = "",
                                     bool resetFirst = true);

// One description per token: names and literals as spelled (type names as
// "type:name", numbers as "int:12" and "float:1.5"), keywords and operators by
// their token names, single characters as themselves; each source line that
// delivers tokens starts with "<line>:".
std::string describeTokens(const std::vector<ScannedToken>& tokens);

// Reads a script fixture and scans it like the driver (one line feed added).
std::vector<ScannedToken> scanScript(const std::string& path);

std::string readFile(const std::string& path);
std::string scriptPath(const std::string& name);
