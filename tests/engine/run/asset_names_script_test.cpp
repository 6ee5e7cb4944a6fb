// What a script sees of the asset list and the selected asset, run from the
// command line without a display: the asset-name array `AssetNames` holds the
// listed assets in list order, `forAsset` with mode 2 and `loop` walk it, and
// `CurrentAsset` is the selected asset from `main` on, in the set-up call
// too, before the run's prices are loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class AssetNamesScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  AssetNamesScriptTest() : ProgramFolder("tavro_names_test") { copyAssetList(); }

  // The names of the asset list file, in its order.
  static std::vector<std::string> listedNames() {
    std::istringstream in(readAll(std::string(TAVRO_APP_DIR) + "/History/AssetsFix.csv"));
    std::vector<std::string> names;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line))
      if (!line.empty()) names.push_back(line.substr(0, line.find(',')));
    return names;
  }
  static std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lines of the output that begin with the word.
  std::vector<std::string> linesOf(const std::string& word) const {
    std::vector<std::string> lines;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(word + " ", 0) == 0) lines.push_back(line.substr(word.size() + 1));
    return lines;
  }
};

// Without history (NumYears < 0) the run has no bars: main and the set-up
// call are all that run, and both read the selected asset and the list.
TEST_F(AssetNamesScriptTest, MainAndSetupCallSeeTheSelectedAssetAndTheListedNames) {
  writeScript("Names",
              "function main()\n{\n  NumYears = -1;\n"
              "  printf(\"\\nMain %s\", CurrentAsset->_Name);\n}\n"
              "function run()\n{\n"
              "  if(!is(RUN_SETUP)) return;\n"
              "  printf(\"\\nSetup %s\", CurrentAsset->_Name);\n"
              "  string* Names = AssetNames;\n  int i;\n"
              "  for(i = 0; Names[i]; i++) printf(\"\\nListed %s\", Names[i]);\n"
              "  int more = forAsset(2);\n"
              "  while(more) {\n    printf(\"\\nLoop %s\", CurrentAsset->_Name);\n    more = forAsset(3);\n  }\n"
              "  printf(\"\\nAfter %s\", CurrentAsset->_Name);\n"
              "  string name = loop(AssetNames);\n"
              "  while(name) { printf(\"\\nElement %s\", name); name = loop(AssetNames); }\n}\n");
  ASSERT_EQ(runTavro("-run Names"), 0) << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
  const std::vector<std::string> names = listedNames();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(linesOf("Main"), std::vector<std::string>{names[0]}) << output_;
  EXPECT_EQ(linesOf("Setup"), std::vector<std::string>{names[0]}) << output_;
  EXPECT_EQ(linesOf("Listed"), names) << output_;
  EXPECT_EQ(linesOf("Loop"), names) << output_;
  EXPECT_EQ(linesOf("After"), std::vector<std::string>{names[0]}) << "the loop restores the asset";
  EXPECT_EQ(linesOf("Element"), names) << "loop() over the asset names";
}

// A Test over bars: the named loop visits every listed asset on a bar too,
// and ends on the run's asset, so the bar's trades stay with it.
TEST_F(AssetNamesScriptTest, NamedAssetLoopOnABar) {
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app_ / "History").string() +
                               "' EUR/USD 2023-2023 1 > /dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  writeScript("Loop",
              "int Shown = 0;\n"
              "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230103;\n  EndDate = 20230110;\n"
              "  LookBack = 0;\n"
              "  if(is(RUN_SETUP) || Shown) return;\n  Shown = 1;\n"
              "  int n = 0;\n  int more = forAsset(2);\n"
              "  while(more) { n++; more = forAsset(3); }\n"
              "  printf(\"\\nVisited %i, back at %s\", n, CurrentAsset->_Name);\n}\n");
  ASSERT_EQ(runTavro("-run Loop"), 0) << output_;
  const std::string expected = "Visited " + std::to_string(listedNames().size()) + ", back at EUR/USD";
  EXPECT_NE(output_.find(expected), std::string::npos) << output_;
}

}  // namespace
