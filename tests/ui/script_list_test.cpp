// The script list: which files of the strategy folder are listed and how, the
// prefix search of the selector, and the script path.
#include "ui/script_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/assets/asset_services.h"
#include "engine/assets/file_functions.h"
#include "ui/main_window.h"
#include "ui/main_window_port.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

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
  MainWindow w(&layer, ui_test::completeHooks());
  w.fillScriptList();
  EXPECT_EQ(w.scriptBox.entries(), (std::vector<std::string>{"[Change Folder]", "[New Script]",
                                                              "alpha", "Mean", "Trend"}));
  EXPECT_EQ(w.scriptBox.selectPrefix("TR"), 4);
  EXPECT_EQ(w.scriptBox.findPrefix("me"), 3);
  EXPECT_EQ(w.scriptBox.findPrefix("zz"), -1);
}

TEST_F(ScriptListTest, MissingFolderGivesOnlyTheSpecialEntries) {
  MainWindow w(&layer, ui_test::completeHooks());
  w.strategyFolder = "NoSuchFolder";
  w.fillScriptList();
  EXPECT_EQ(w.scriptBox.entries(),
            (std::vector<std::string>{"[Change Folder]", "[New Script]"}));
}

TEST_F(ScriptListTest, ScriptPath) {
  MainWindow w(&layer, ui_test::completeHooks());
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
  h.startProgram = [&](const std::vector<std::string>& args, bool) {
    started.push_back(args);
    return true;
  };
  MainWindow w(&layer, ui_test::completeHooks(h));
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

namespace {

class ScriptChoiceTest : public ui_test::TempFolderTest {
 protected:
  StartupHooks recorder() {
    StartupHooks h;
    h.startProgram = [this](const std::vector<std::string>& args, bool) {
      started.push_back(args);
      return startWorks;
    };
    h.loadAssetList = [this](const std::string& name, int) { assetLoads.push_back(name); };
    h.closeControlPanel = [this] { ++panelCloses; };
    return ui_test::completeHooks(h);
  }
  RecordingLayer layer;
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> assetLoads;
  bool startWorks = true;
  int panelCloses = 0;
};

// Without an EditorPath the desktop's opener stands for the editor: one start
// per existing file, each file one argument (a blank in a name stays in it).
TEST_F(ScriptChoiceTest, DesktopOpenerTakesOneFilePerStart) {
  writeFile("Strategy/My Trend.c", "");
  writeFile("History/Mine.csv", "");
  MainWindow w(&layer, recorder());
  w.programFolder = folder();
  ASSERT_EQ(w.EditorPath, "");
  EXPECT_EQ(w.editorProgram(), "xdg-open");
  w.openInEditor("Strategy\\My Trend.c", "History\\Mine.csv");
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", folder() + "History/Mine.csv"},
                                                            {"xdg-open", folder() + "Strategy/My Trend.c"}}));
  started.clear();
  w.openInEditor("", "");  // a new script: the desktop opens files only
  EXPECT_TRUE(started.empty());
  ASSERT_FALSE(layer.lines.empty());
  EXPECT_EQ(layer.lines.back(), "No editor for a new script - set EditorPath in Tavro.ini");
  w.EditorPath = "/opt/ed/ed";
  w.openInEditor("", "");
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"/opt/ed/ed"}}));
  startWorks = false;
  w.openInEditor("Strategy/My Trend.c", "");
  EXPECT_EQ(layer.lines.back(), "Can't start /opt/ed/ed");
  // Without the desktop's opener (no xdg-utils): one line that says what to
  // install, not one per file.
  w.EditorPath = "";
  started.clear();
  layer.lines.clear();
  w.openInEditor("Strategy\\My Trend.c", "History\\Mine.csv");
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(std::count(layer.lines.begin(), layer.lines.end(), "Can't start xdg-open - install xdg-utils"), 1);
}

TEST_F(ScriptChoiceTest, HelpOpensTheShippedPageWithTheDesktopsBrowser) {
  MainWindow w(&layer, recorder());
  w.programFolder = folder();
  w.EditorPath = "ed";  // the editor has no part in it
  w.openHelp();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", folder() + "Help/Tavro.htm"}}));
}

// The shipped page: a small HTML page that names the window's controls and
// explains the lines of the summary and of the performance report.
TEST(HelpPage, ShippedPageDescribesTheControls) {
  std::ifstream in(std::string(TAVRO_RUNTIME_DIR) + "/Help/Tavro.htm");
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* control : {"Broker", "Account", "Script", "Edit", "Asset", "Action", "Period", "Test", "Train",
                              "Trade", "Result", "[New Script]", "[Change Folder]", "EditorPath", "chmod 600"})
    EXPECT_NE(page.find(control), std::string::npos) << control;
  for (const char* line : {"MI, DD, Capital", "Max drawdown", "TAE", "Capital required", "PRR", "Sharpe ratio",
                           "Ulcer index", "Confidence level", "OptF", "Wgt%", "Cycles", "net result"})
    EXPECT_NE(page.find(line), std::string::npos) << line;
  // The scripting guide and the function reference, which the build copies
  // beside the page.
  for (const char* link : {"href=\"SCRIPTING.md\"", "href=\"FUNCTIONS.md\""})
    EXPECT_NE(page.find(link), std::string::npos) << link;
  EXPECT_LT(page.size(), 20000u);
}

TEST_F(ScriptChoiceTest, ChoosingScriptsAndSpecialEntries) {
  writeFile("Strategy/Trend.c", "");
  writeFile("Strategy/Alpha.c", "");
  writeFile("Other/Pick.Me.c", "");
  MainWindow w(&layer, recorder());
  w.programFolder = folder();
  w.title = "Tavro 2.03";
  w.EditorPath = "ed";
  w.fillScriptList();
  w.scriptChanged = false;
  w.selectScript(w.scriptBox.findExact("Trend"));
  EXPECT_EQ(w.scriptName, "Trend");
  EXPECT_EQ(layer.title, "Tavro 2.03 - Trend");
  EXPECT_TRUE(w.scriptChanged);
  EXPECT_EQ(assetLoads, (std::vector<std::string>{"AssetsFix"}));
  EXPECT_EQ(panelCloses, 1) << "another script's panel closes";
  EXPECT_TRUE(started.empty());

  // Edit: the script to the editor; idle, the panel closes first; a run
  // keeps it.
  w.scriptChanged = false;
  w.onEditButton();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"ed", folder() + "Strategy/Trend.c"}}));
  EXPECT_TRUE(w.scriptChanged);
  EXPECT_EQ(panelCloses, 2);
  w.runMode = engine::kRunModeTest;
  w.onEditButton();
  EXPECT_EQ(panelCloses, 2);
  w.runMode = engine::kRunModeIdle;
  started.clear();

  w.selectScript(w.scriptBox.findExact(kNewScriptEntry));
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"ed"}}));

  // "[Change Folder]": the dialog starts in the strategy folder; the chosen
  // file's folder becomes it and its name (to the last point) the script.
  layer.chosenFile = folder() + "Other/Pick.Me.c";
  w.selectScript(w.scriptBox.findExact(kChangeFolderEntry));
  EXPECT_EQ(layer.fileDialogs, (std::vector<std::string>{folder() + "Strategy Strategy files (*.c)"}));
  EXPECT_EQ(w.strategyFolder, folder() + "Other");
  EXPECT_EQ(w.scriptName, "Pick.Me");
  EXPECT_EQ(w.scriptBox.text(), "Pick.Me");
  EXPECT_EQ(w.scriptBox.entries(), (std::vector<std::string>{"[Change Folder]", "[New Script]", "Pick.Me"}));
  EXPECT_EQ(w.buildScriptPath(), folder() + "Other/Pick.Me.c");
  EXPECT_EQ(layer.title, "Tavro 2.03 - Pick.Me");
  // A cancelled dialog changes nothing.
  layer.chosenFile = "";
  w.selectScript(w.scriptBox.findExact(kChangeFolderEntry));
  EXPECT_EQ(w.strategyFolder, folder() + "Other");
}

// Opening the selector reads the folder again and reselects the script by a
// prefix match without letter case.
TEST_F(ScriptChoiceTest, DropDownRefillsAndReselectsByPrefix) {
  writeFile("Strategy/Trend.c", "");
  MainWindow w(&layer, recorder());
  w.fillScriptList();
  w.scriptName = "trend";
  writeFile("Strategy/TrendFast.c", "");
  writeFile("Strategy/Alpha.c", "");
  w.reloadScriptList();
  EXPECT_EQ(w.scriptBox.entries(),
            (std::vector<std::string>{"[Change Folder]", "[New Script]", "Alpha", "Trend", "TrendFast"}));
  EXPECT_EQ(w.scriptBox.text(), "Trend");
  std::filesystem::remove("Strategy/Trend.c");
  w.reloadScriptList();
  EXPECT_EQ(w.scriptBox.text(), "TrendFast") << "the first entry that begins with the name";
}

// Without the recording hook the platform starts the editor: a stand-in
// program records its arguments; a file name with blanks and shell words
// arrives as one argument and nothing of it runs.
TEST_F(ScriptChoiceTest, EditorStartsFromAnArgumentVectorWithoutAShell) {
  const std::string odd = "Strategy/A;$(touch pwned) b.c";
  writeFile(odd, "");
  writeFile("stand-in", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + folder() +
                            "args.part'; done\nmv '" + folder() + "args.part' '" + folder() + "args.txt'\n");
  std::filesystem::permissions("stand-in", std::filesystem::perms::owner_all);
  MainWindow w(&layer, ui_test::completeHooks());
  w.programFolder = folder();
  w.EditorPath = folder() + "stand-in";
  w.openInEditor(odd, "");
  for (int i = 0; i < 500 && !std::filesystem::exists("args.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readFile("args.txt"), folder() + odd + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("Strategy/pwned"));
}

// A script's file_select opens the same file dialog of the window as
// "[Change Folder]"; a cancelled dialog gives no name.
TEST_F(ScriptChoiceTest, ScriptFileSelectUsesTheWindowsDialog) {
  MainWindow w(&layer, recorder());
  attachMainWindow(&w);
  engine::useWindowAssetServices();
  layer.chosenFile = "/data/prices.csv";
  EXPECT_STREQ(engine::file_select("Data\\In", "CSV files (*.csv)"), "/data/prices.csv");
  EXPECT_EQ(layer.fileDialogs.back(), "Data/In CSV files (*.csv)");
  layer.chosenFile = "";
  EXPECT_EQ(engine::file_select("Data", nullptr), nullptr);
  EXPECT_EQ(layer.fileDialogs.back(), "Data All files (*.*)");
  engine::setAssetServices(nullptr);  // the recording double again at the next test
  attachMainWindow(nullptr);
}

}  // namespace
