// The corpus of test scripts: each script (*.c in this folder) names the lines
// it prints ("// expect: ..."), the value its main returns ("// returns: ...")
// or the message that stops its load ("// fails: ..."). Every script compiles
// through the front end with prelude_script.h in front. A script that is C was
// built by g++ beside this test (gpp_<name>) and must print and return what it
// names, which checks the names against C itself. Every script is compiled,
// loaded, linked against the host functions of corpus_host.h and run through
// the compiler library's entries, and must do the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/back/compiler_library.h"
#include "compiler/front/compiler_object.h"
#include "compiler/front/driver.h"
#include "corpus_host.h"
#include "recording_host.h"


namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Script {
  std::string name;
  std::string source;
  bool isC = true;
  std::string output;  // the expected lines, each with its line end
  bool hasResult = false;
  int result = 0;
  std::string failure;  // a message text that stops the load
};

// The scripts of this folder, in name order, with what their header names.
std::vector<Script> corpus() {
  std::vector<Script> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(TAVRO_TEST_SRC_DIR)) {
    if (entry.path().extension() != ".c") continue;
    Script script;
    script.name = entry.path().stem().string();
    script.source = readFile(entry.path().string());
    std::istringstream lines(script.source);
    std::string line;
    bool first = true;
    while (std::getline(lines, line) && line.compare(0, 2, "//") == 0) {
      if (first && line.compare(0, 8, "// Not C") == 0) script.isC = false;
      first = false;
      if (line.compare(0, 11, "// expect: ") == 0) script.output += line.substr(11) + "\n";
      if (line.compare(0, 12, "// returns: ") == 0) {
        script.hasResult = true;
        script.result = std::stoi(line.substr(12));
      }
      if (line.compare(0, 10, "// fails: ") == 0) script.failure = line.substr(10);
    }
    scripts.push_back(script);
  }
  std::sort(scripts.begin(), scripts.end(),
            [](const Script& a, const Script& b) { return a.name < b.name; });
  return scripts;
}

std::string withPrelude(const Script& script) {
  return readFile(std::string(TAVRO_TEST_SRC_DIR) + "/prelude_script.h") + script.source;
}

class Corpus : public ::testing::TestWithParam<Script> {};

TEST_P(Corpus, CompilesThroughTheFrontEnd) {
  const Script& script = GetParam();
  EXPECT_TRUE(script.hasResult || !script.failure.empty()) << "the script names no result";
  RecordingHost host;
  createCompiler();
  std::string icode = CompileToICode(withPrelude(script), script.name + ".c");
  deleteCompiler();
  EXPECT_NE(icode, "") << host.joinedMessages();
}

// g++ prints the script's output, then "\nreturns: " and main's result.
TEST_P(Corpus, BuiltByGppPrintsAndReturnsWhatItNames) {
  const Script& script = GetParam();
  if (!script.isC || !script.failure.empty()) GTEST_SKIP() << "not C";
  std::string program = std::string(TAVRO_TEST_BIN_DIR) + "/gpp_" + script.name;
  FILE* pipe = popen(program.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << program;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << program;
  size_t marker = output.rfind("\nreturns: ");
  ASSERT_NE(marker, std::string::npos) << output;
  EXPECT_EQ(output.substr(0, marker), script.output);
  EXPECT_EQ(std::stoi(output.substr(marker + 10)), script.result);
}

// The road of the engine: compile, load, register, link, find main, call.
TEST_P(Corpus, RunsThroughTheLibraryAsItNames) {
  const Script& script = GetParam();
  ResetCompiler();
  RecordingHost host;
  std::string source = withPrelude(script);
  std::string icode = CompileScript(source.c_str());
  ASSERT_NE(icode, "") << host.joinedMessages();
  uint8_t* image = nullptr;
  uint32_t size = 1048576;
  int32_t loaded = LoadCompiledCode(icode.c_str(), &image, &size);
  if (!script.failure.empty()) {
    EXPECT_EQ(loaded, 0);
    EXPECT_NE(host.joinedMessages().find(script.failure), std::string::npos) << host.joinedMessages();
    FreeImage(image);
    ShutdownCompiler();
    return;
  }
  ASSERT_NE(loaded, 0) << host.joinedMessages();
  RegisterApiFunction("hostScale", reinterpret_cast<const void*>(&hostScale), 0);
  RegisterApiFunction("hostMean", reinterpret_cast<const void*>(&hostMean), 0);
  RegisterApiFunction("hostCount", reinterpret_cast<const void*>(&hostCount), 0);
  RegisterApiFunction("hostCalculator", reinterpret_cast<const void*>(&hostCalculator), 0);
  RegisterApiFunction("compareStrings", reinterpret_cast<const void*>(&compareStrings), 0);
  LinkImage(image);
  EXPECT_TRUE(host.undefinedNames.empty()) << host.undefinedNames.front();
  auto main = reinterpret_cast<int (*)()>(FindExport(image, "main"));
  ASSERT_NE(main, nullptr);
  resetHostCount();
  int result = main();
  std::string output;
  for (const std::string& text : host.printfTexts) output += text;
  EXPECT_EQ(output, script.output);
  EXPECT_EQ(result, script.result);
  FreeImage(image);
  ShutdownCompiler();
}

INSTANTIATE_TEST_SUITE_P(Scripts, Corpus, ::testing::ValuesIn(corpus()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
