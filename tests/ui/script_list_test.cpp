// The script list: which files of the strategy folder are listed and how, the
// prefix search of the selector, and the script path.
#include "ui/script_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace ui;
using ui_test::RecordingLayer;

namespace {

TEST(ScriptNames, EndingsAndRepeats) {
  std::vector<std::string> files = {"Alpha.c",     "alpha.x",  "Beta.so", "Gamma.dll",
                                    "Two.points.c", "Upper.C", "notes.txt", ".c",
                                    "Delta.cpp",   "Eps.so.1", "ALPHA.c"};
  EXPECT_EQ(scriptNames(files),
            (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Two.points"}));
}

class ScriptListTest : public ui_test::TempFolderTest {
 protected:
  RecordingLayer layer;
};

TEST_F(ScriptListTest, FolderListSortedWithSpecialEntries) {
  for (const char* f : {"Trend.c", "alpha.so", "Mean.x", "readme.txt", "Trend.so"})
    writeFile(std::string("Strategy/") + f, "");
  std::filesystem::create_directories("Strategy/include");
  MainWindow w(&layer);
  w.fillScriptList();
  EXPECT_EQ(w.scriptBox.entries(), (std::vector<std::string>{"[Change Folder]", "[New Script]",
                                                              "alpha", "Mean", "Trend"}));
  EXPECT_EQ(w.scriptBox.selectPrefix("TR"), 4);
  EXPECT_EQ(w.scriptBox.findPrefix("me"), 3);
  EXPECT_EQ(w.scriptBox.findPrefix("zz"), -1);
}

TEST_F(ScriptListTest, MissingFolderGivesOnlyTheSpecialEntries) {
  MainWindow w(&layer);
  w.strategyFolder = "NoSuchFolder";
  w.fillScriptList();
  EXPECT_EQ(w.scriptBox.entries(),
            (std::vector<std::string>{"[Change Folder]", "[New Script]"}));
}

TEST_F(ScriptListTest, ScriptPath) {
  MainWindow w(&layer);
  EXPECT_EQ(w.buildScriptPath(), "");
  for (const char* special : {kNewScriptEntry, kChangeFolderEntry}) {
    w.scriptName = special;
    EXPECT_EQ(w.buildScriptPath(), "");
  }
  w.scriptName = "Trend";
  EXPECT_EQ(w.buildScriptPath(), "Strategy/Trend.c");
  w.strategyFolder = "D:\\My Scripts";
  EXPECT_EQ(w.buildScriptPath(), "D:/My Scripts/Trend.c");
}

TEST_F(ScriptListTest, EditorGetsProgramFolderAndExistingFiles) {
  writeFile("Strategy/Trend.c", "");
  std::vector<std::vector<std::string>> started;
  StartupHooks h;
  h.startProgram = [&](const std::vector<std::string>& args) {
    started.push_back(args);
    return true;
  };
  MainWindow w(&layer, h);
  w.programFolder = folder();
  w.EditorPath = "ed.exe";  // a bare program file: taken from the program folder
  w.openInEditor("Strategy\\Trend.c", "History\\Missing.csv");
  w.EditorPath = "gedit";   // no ".exe": started through the search path
  w.openInEditor("Strategy/Trend.c", "Strategy/Trend.c");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{folder() + "ed.exe", folder() + "Strategy/Trend.c"}));
  EXPECT_EQ(w.EditorPath, "gedit");
  EXPECT_EQ(started[1], (std::vector<std::string>{"gedit", folder() + "Strategy/Trend.c",
                                                  folder() + "Strategy/Trend.c"}));
}

}  // namespace
