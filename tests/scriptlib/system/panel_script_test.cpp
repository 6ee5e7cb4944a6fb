// The control panel from a compiled script in the program without a display:
// the panel lives on the grid model alone. A script opens a panel from a file,
// reads and writes its cells, saves it to its default file and loads it back,
// sets its title and the Result button label, and prints what it got.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/program_folder.h"

namespace {

class PanelScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  PanelScriptTest() : ProgramFolder("tavro_panel_test") {
    EXPECT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
    copyAssetList();
  }
};

const char* const kScript =
    "int Bars = 0;\n"
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230104;\n  LookBack = 0;\n"
    "  if(RunState & RUN_SETUP) return;\n"
    "  if(++Bars != 2) return;\n"
    "  printf(\"\\nOpened %i\", panel(\"Strategy\\\\Dash.csv\", 0xFFFFFF, 80));\n"
    "  printf(\"\\nCells [%s] [%s] [%s]\", panelGet(1,0), panelGet(1,1), panelGet(1,2));\n"
    "  printf(\"\\nOutside %i [%s]\", panelSet(2,0,\"x\",0,0,0), panelGet(5,5));\n"
    "  panelSet(1,1,\"7,5;x\",0,0,0);\n"
    "  printf(\"\\nSaved %i\", panelSave(\"\"));\n"
    "  panelSet(1,1,\"lost\",0,0,0);\n"
    "  printf(\"\\nLoaded %i [%s]\", panelLoad(0), panelGet(1,1));\n"
    "  print(18, \"Dash %i\", 7);\n"
    "  panelSet(-1,0,\"Halt\",0,0,0);\n"
    "  panelSet(1,0,5,0,0,0);\n"
    "}\n";

TEST_F(PanelScriptTest, ScriptFillsReadsSavesAndLoadsItsPanel) {
  writeScript("Dash", kScript);
  std::ofstream(app_ / "Strategy" / "Dash.csv") << "Mode,,@\n1.5,#20,!Go\n";
  ASSERT_EQ(runTavro("-run Dash"), 0) << output_;
  EXPECT_NE(output_.find("\nOpened 6\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nCells [1.5] [20] [Go]\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nOutside 0 []\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nLoaded 1 [7,5;x]\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nError 015: Invalid panel string at 1,0"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("not available"), std::string::npos) << output_;

  // The default file: in Data, named after the script (and its asset).
  std::string saved;
  for (const auto& entry : std::filesystem::directory_iterator(app_ / "Data"))
    if (entry.path().extension() == ".pan") saved = entry.path().filename().string();
  EXPECT_TRUE(saved == "Dash.pan" || saved == "Dash_EURUSD.pan") << saved;
  EXPECT_EQ(file("Data/" + saved), "Mode,,\n1.5,7\\x2C5\\x3Bx,Go\n");
}

// panelSave tells the script whether the file was written: a folder of the
// file's name can't be replaced, and the result says so.
TEST_F(PanelScriptTest, ScriptLearnsWhetherItsPanelWasSaved) {
  writeScript("Saver",
              "function main()\n{\n"
              "  panel(1, 2, 0xFFFFFF, 80);\n"
              "  panelSet(0, 0, \"kept\", 0, 0, 0);\n"
              "  printf(\"\\nInto a folder %i\", panelSave(\"Data\\\\Folder.pan\"));\n"
              "  printf(\"\\nInto a file %i\", panelSave(\"Data\\\\Saver.pan\"));\n"
              "}\n");
  std::filesystem::create_directories(app_ / "Data" / "Folder.pan");
  ASSERT_EQ(runTavro("-run Saver"), 0) << output_;
  EXPECT_NE(output_.find("\nInto a folder 0\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nInto a file 1"), std::string::npos) << output_;
  EXPECT_EQ(file("Data/Saver.pan"), "kept,\n");
  EXPECT_TRUE(std::filesystem::is_directory(app_ / "Data" / "Folder.pan"));
}

}  // namespace
