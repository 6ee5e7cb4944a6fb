// The scripting guide docs/SCRIPTING.md against the program: its worked
// strategy, taken from the guide's text, is tested untrained, trained and
// tested again on synthetic history, and every example of "Where scripts
// differ from C" and of "Series and LookBack" is run and must say or print
// what its comment claims; the guide's trade-list line must be a trade of the
// worked strategy's first Test. The program folder's copy of the guide
// (Help/SCRIPTING.md) is the guide.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kGuide = std::string(TAVRO_SOURCE_DIR) + "/docs/SCRIPTING.md";
const char* kWorkedMarker = "<!-- the suite runs the block below as Strategy/RsiSwing.c -->";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fenced ```c blocks of the lines from `first` up to the next heading of
// level two, each as text.
std::vector<std::string> codeBlocks(const std::vector<std::string>& lines, size_t first) {
  std::vector<std::string> blocks;
  bool inBlock = false;
  std::string block;
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!inBlock && i > first && line.rfind("## ", 0) == 0) break;
    if (!inBlock && line == "```c") {
      inBlock = true;
      block.clear();
    } else if (inBlock && line == "```") {
      inBlock = false;
      blocks.push_back(block);
    } else if (inBlock) {
      block += line + "\n";
    }
  }
  return blocks;
}

size_t lineIndex(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return i;
  return lines.size();
}

// The lines of an output that begin with "Error".
std::vector<std::string> errorLines(const std::string& output) {
  std::vector<std::string> errors;
  for (const std::string& line : linesOf(output))
    if (line.rfind("Error", 0) == 0) errors.push_back(line);
  return errors;
}

bool hasLineStartingWith(const std::string& output, const std::string& start) {
  for (const std::string& line : linesOf(output))
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

// The number after "\nTrades " in the summary lines; -1 without one.
int tradeCount(const std::string& output) {
  const size_t at = output.find("\nTrades ");
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 8);
}

class ScriptingGuideTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    folder_ = new tavro_test::ProgramFolder("tavro_scripting_guide");
    folder_->copyAssetList();
    ASSERT_TRUE(tavro_test::ProgramFolder::generateHistory(folder_->app() / "History", "EUR/USD", "2023-2024"));
    ASSERT_TRUE(tavro_test::ProgramFolder::generateHistory(folder_->app() / "History", "GBP/USD", "2023-2024"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

 protected:
  static tavro_test::ProgramFolder* folder_;
};

tavro_test::ProgramFolder* ScriptingGuideTest::folder_ = nullptr;

TEST_F(ScriptingGuideTest, WorkedStrategyTestsTrainsAndTestsTrained) {
  const std::vector<std::string> lines = linesOf(readFile(kGuide));
  const size_t marker = lineIndex(lines, kWorkedMarker);
  ASSERT_LT(marker, lines.size()) << "the guide lost its worked strategy's marker";
  const std::vector<std::string> blocks = codeBlocks(lines, marker);
  ASSERT_FALSE(blocks.empty());
  folder_->writeScript("RsiSwing", blocks[0]);

  // Untrained: the defaults, and the missing parameter file said in words.
  int status = folder_->runTavro("-run RsiSwing");
  std::string output = folder_->output();
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Test: RsiSwing EUR/USD 2023..2024"), std::string::npos) << output;
  EXPECT_GT(tradeCount(output), 20) << output;
  EXPECT_EQ(errorLines(output),
            std::vector<std::string>{"Error 062: Can't open RsiSwing_EURUSD.par (No such file or directory)"})
      << output;
  // Opposite signals reverse the position, as the guide says, and the trade
  // line that the guide explains is one of this Test's.
  const std::string trades = folder_->file("Log/testtrades.csv");
  EXPECT_NE(trades.find(",Reverse"), std::string::npos);
  const size_t header = lineIndex(lines, "    Name,Type,Asset,ID,Lots,Open,Close,Entry,Exit,Profit,Roll,ExitType");
  ASSERT_LT(header + 1, lines.size()) << "the guide lost its trade-list example";
  const std::string example = lines[header + 1].substr(lines[header + 1].find_first_not_of(' '));
  EXPECT_NE(("\n" + trades).find("\n" + example + "\n"), std::string::npos) << example << "\n" << trades;
  EXPECT_TRUE(folder_->exists("Log/RsiSwing_EURUSD.txt"));

  status = folder_->runTavro("-train RsiSwing");
  output = folder_->output();
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Parameter 2 step"), std::string::npos) << output;
  EXPECT_NE(output.find("Parameters stored in RsiSwing_EURUSD.par"), std::string::npos) << output;
  EXPECT_TRUE(errorLines(output).empty()) << output;
  ASSERT_TRUE(folder_->exists("Data/RsiSwing_EURUSD.par"));
  EXPECT_TRUE(std::regex_search(folder_->file("Data/RsiSwing_EURUSD.par"),
                                std::regex("^EUR/USD [0-9.+]+ [0-9.+]+=> [0-9.]+")))
      << folder_->file("Data/RsiSwing_EURUSD.par");

  status = folder_->runTavro("-run RsiSwing");
  output = folder_->output();
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Read RsiSwing_EURUSD.par"), std::string::npos) << output;
  EXPECT_TRUE(errorLines(output).empty()) << output;
  EXPECT_GT(tradeCount(output), 20) << output;
}

// Runs each example as a script and checks its one claim: a comment
// `// prints "x"` needs an output line that begins with x and a run that
// ends normally; `// says "x"` a message line that begins with x and a run
// that stops with an error (a compile error, a crash, or an error that
// stops the bars). `script` makes the script's text of an example.
void checkClaims(tavro_test::ProgramFolder& folder, const std::vector<std::string>& blocks, const std::string& prefix,
                 const std::function<std::string(const std::string&)>& script) {
  const std::regex claim("// (prints|says) \"([^\"]*)\"");
  int index = 0;
  for (const std::string& block : blocks) {
    const std::string name = prefix + std::to_string(++index);
    folder.writeScript(name, script(block));
    const int status = folder.runTavro("-run " + name);
    const std::string& output = folder.output();
    int claims = 0;
    for (std::sregex_iterator m(block.begin(), block.end(), claim), end; m != end; ++m, ++claims) {
      EXPECT_TRUE(hasLineStartingWith(output, (*m)[2])) << block << "\nneeds a line \"" << (*m)[2] << "\":\n" << output;
      EXPECT_EQ(status, (*m)[1] == "prints" ? 0 : 1) << block << output;
    }
    EXPECT_EQ(claims, 1) << "one claim per example:\n" << block;
  }
}

// Each example of the section runs inside main, without history; an example
// that defines main itself (because it declares functions) is the whole
// script.
TEST_F(ScriptingGuideTest, DifferencesFromCAreWhatTheGuideSays) {
  const std::vector<std::string> lines = linesOf(readFile(kGuide));
  const size_t section = lineIndex(lines, "## Where scripts differ from C");
  ASSERT_LT(section, lines.size()) << "the guide lost its section";
  const std::vector<std::string> blocks = codeBlocks(lines, section);
  ASSERT_GE(blocks.size(), 24u) << "the examples are fewer than the differences";
  checkClaims(*folder_, blocks, "Differs", [](const std::string& block) {
    if (block.find("function main()") != std::string::npos) return block;
    return "function main()\n{\n\tNumYears = -1;\n" + block + "}\n";
  });
}

// The examples of LookBack and of the start of the bars are whole scripts,
// run on the program folder's history.
TEST_F(ScriptingGuideTest, LookBackExamplesAreWhatTheGuideSays) {
  const std::vector<std::string> lines = linesOf(readFile(kGuide));
  const size_t section = lineIndex(lines, "## Series and LookBack");
  ASSERT_LT(section, lines.size()) << "the guide lost its section";
  std::vector<std::string> scripts;
  for (const std::string& block : codeBlocks(lines, section))
    if (block.find("function run()") != std::string::npos) scripts.push_back(block);
  ASSERT_GE(scripts.size(), 6u) << "the guide lost LookBack examples";
  checkClaims(*folder_, scripts, "LookBack", [](const std::string& block) { return block; });
}

// The program folder's copy of the guide and the reference, which the help
// page links, are those of docs/.
TEST(ScriptingGuideCopy, HelpFolderHoldsTheCurrentGuideAndReference) {
  for (const char* doc : {"SCRIPTING.md", "FUNCTIONS.md"}) {
    const std::string source = readFile(std::string(TAVRO_SOURCE_DIR) + "/docs/" + doc);
    ASSERT_FALSE(source.empty()) << doc;
    EXPECT_EQ(readFile(std::string(TAVRO_APP_DIR) + "/Help/" + doc), source) << doc;
  }
}

}  // namespace
