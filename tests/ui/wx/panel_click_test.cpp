// The control panel of a compiled script in the window, under Xvfb: the
// program's start-up objects, engine hooks and panel window; a command-line
// Test of a script that opens a panel of labels, a number, an editable cell
// and two buttons. Simulated clicks (XTEST) on the buttons and an edit of the
// editable cell reach the script's `click`, which writes back into the panel;
// the trade functions it calls after the run enter and exit nothing.
// A screenshot of the panel is kept in Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/startup_objects.h"
#include "engine/state/global_state.h"
#include "platform/screen_capture.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/control_panel.h"
#include "scriptlib/system/key_sender.h"
#include "tests/ui/wx/program_folder.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/grid/grid_view.h"
#include "ui/wx/grid/panel_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

// Row 0: a label, the click count, the Add button; row 1: a label, an
// editable cell, the Copy button that copies the edited text into the label;
// row 2: the Rebuild button, which opens the panel anew from inside click.
const char* const kScript =
    "int Bars = 0;\n"
    "int Clicks = 0;\n"
    "void makePanel()\n{\n"
    "  Clicks = 0;\n"
    "  panel(3,3,0xC0C0C0,90);\n"
    "  panelSet(0,0,\"Clicks\",0xE0E0E0,8,1);\n"
    "  panelSet(0,1,\"0\",0xE6B8B7,4,1);\n"
    "  panelSet(0,2,\"Add\",0xC8D8E8,12,4);\n"
    "  panelSet(1,0,\"Label\",0xE0E0E0,8,1);\n"
    "  panelSet(1,1,\"5\",0xFCFDFF,4,2);\n"
    "  panelSet(1,2,\"Copy\",0xFFD8A0,14,4);\n"
    "  panelSet(2,2,\"Rebuild\",0xC8D8E8,12,4);\n"
    "  panelMerge(2,0,1,2);\n"
    "  panelSet(2,0,\"Merged label\",0xE0E0E0,8,1);\n"
    "  print(18, \"Clicker panel\");\n"
    "}\n"
    "function click(int row, int col)\n{\n"
    "  if(row == 0 && col == 2) { Clicks++; panelSet(0,1,strf(\"%i\",Clicks),0,0,0); }\n"
    "  if(row == 0 && col == 2 && !(RunState & RUN_ACTIVE))\n"
    "    printf(\"\\nBetween runs %i %i %i %i\", enterLong(0), enterShort(0), exitTrade(0, 0, 0), cancelTrade(1));\n"
    "  if(row == 1 && col == 1) printf(\"\\nEdited %s\", panelGet(1,1));\n"
    "  if(row == 1 && col == 2) panelSet(1,0,panelGet(1,1),0,0,0);\n"
    "  if(row == 2 && col == 2) makePanel();\n"
    "}\n"
    "function run()\n{\n"
    "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230104;\n  LookBack = 0;\n"
    "  if(RunState & RUN_SETUP) return;\n"
    "  if(++Bars == 2) makePanel();\n"
    "}\n";

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

class PanelClickTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_panel_XXXXXX", 2023, 2023, {"AssetsFix.csv"});
    root_ = folder_.root;
    app_ = folder_.app;
    std::ofstream(app_ / "Strategy" / "Clicker.c") << kScript;
    folder_.startProgram();
  }
  static void TearDownTestSuite() {
    folder_.remove();
  }

  // Pumps the window as the idle program does.
  void pump(MainWindow& model, int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
      model.pumpMessages();
      wxMilliSleep(10);
    }
  }
  // Pumps until the cell shows the text, at most 3 seconds (a loaded machine
  // may be slow to deliver the simulated input); the caller checks the text.
  void pumpUntilText(MainWindow& model, CGridCtrl& grid, int row, int col, const std::string& text) {
    for (int i = 0; i < 300 && grid.GetCellText(row, col) != text; ++i) pump(model, 1);
  }
  wxPoint cellCentre(int row, int col) {
    GridRect r;
    EXPECT_TRUE(panelView()->grid().GetCellRect(row, col, &r));
    return panelView()->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  void click(MainWindow& model, int row, int col) {
    wxUIActionSimulator sim;
    const wxPoint p = cellCentre(row, col);
    sim.MouseMove(p.x, p.y);
    pump(model, 5);
    sim.MouseClick();
    pump(model, 10);
  }
  std::string messages(const WindowView& view) {
    std::string lines;
    for (int i = 0; i < view.messageLineCount(); ++i) lines += view.messageLine(i) + "\n";
    return lines;
  }

  static fs::path root_, app_;
  static tavro_test::ProgramFolder folder_;
};

fs::path PanelClickTest::root_;
fs::path PanelClickTest::app_;
tavro_test::ProgramFolder PanelClickTest::folder_;

TEST_F(PanelClickTest, ButtonsAndEditsCallTheScript) {
  ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
  std::unique_ptr<WindowView> view = makeWxView();
  ASSERT_TRUE(view);
  installPanelWindow();
  StartupHooks hooks = engineStartupHooks();
  hooks.enterProgramFolder = [] { return app_.string(); };
  auto model = std::make_unique<MainWindow>(view.get(), hooks);
  view->attach(*model);
  model->setCommandLine({"Tavro", "-run", "Clicker", "-stay"});
  model->initMainWindow();  // runs the Test; the panel outlives it
  ASSERT_EQ(model->exitStatus(), 0) << messages(*view);
  pump(*model);

  wxFrame* frame = panelFrame();
  ASSERT_TRUE(frame) << messages(*view);
  ASSERT_TRUE(panelView());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(str(frame->GetTitle()), "Clicker panel");
  MainDialog* dialog = currentDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(frame->GetPosition().y, dialog->GetScreenRect().y + 4);
  EXPECT_EQ(frame->GetClientSize(), wxSize(3 * 90, 3 * 22)) << "the cells' room";
  CGridCtrl& grid = panelView()->grid();
  EXPECT_EQ(grid.GetColumnWidth(0) + grid.GetColumnWidth(1) + grid.GetColumnWidth(2), 270);

  click(*model, 0, 2);
  pumpUntilText(*model, grid, 0, 1, "1");
  EXPECT_EQ(grid.GetCellText(0, 1), "1") << messages(*view);
  EXPECT_NE(messages(*view).find("Between runs 0 0 0 0"), std::string::npos)
      << "no trade between runs, and the program goes on\n" << messages(*view);
  pump(*model, 60);  // past the double-click time: a second single click
  click(*model, 0, 2);
  pumpUntilText(*model, grid, 0, 1, "2");
  EXPECT_EQ(grid.GetCellText(0, 1), "2");
  EXPECT_FALSE(grid.IsCellSelected(0, 2)) << "a button is not selected";

  // The editable cell: a click opens the editor, typing and Enter end the
  // edit, which stores the text and calls click with the cell.
  click(*model, 1, 1);
  wxUIActionSimulator keys;
  keys.Text("42");
  pump(*model, 5);
  keys.Char(WXK_RETURN);
  pumpUntilText(*model, grid, 1, 1, "42");
  EXPECT_EQ(grid.GetCellText(1, 1), "42");
  EXPECT_NE(messages(*view).find("Edited 42"), std::string::npos) << messages(*view);
  click(*model, 1, 2);
  pumpUntilText(*model, grid, 1, 0, "42");
  EXPECT_EQ(grid.GetCellText(1, 0), "42") << "Copy read the edited text with panelGet";

  const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
  fs::create_directories(log);
  pump(*model, 10);
  const wxRect r = frame->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / "control_panel.png").string()));

  // Rebuild: the script closes and opens its panel inside click, so the
  // clicked window goes while its click runs; a new one shows the grid.
  pump(*model, 60);
  click(*model, 2, 2);
  pumpUntilText(*model, grid, 0, 1, "0");
  pump(*model, 20);
  ASSERT_TRUE(panelFrame());
  EXPECT_NE(panelFrame(), frame);
  EXPECT_TRUE(panelFrame()->IsShown());
  EXPECT_EQ(&panelView()->grid(), &grid) << "the one grid model";
  EXPECT_EQ(grid.GetCellText(0, 1), "0");
  EXPECT_EQ(grid.GetCellText(1, 1), "5");
  frame = panelFrame();
  click(*model, 0, 2);
  pumpUntilText(*model, grid, 0, 1, "1");
  EXPECT_EQ(grid.GetCellText(0, 1), "1") << "the new window's buttons work";

  // Closing the panel takes its window away; an edit open then is dropped
  // without telling the script.
  pump(*model, 60);
  click(*model, 1, 1);
  keys.Text("99");
  pump(*model, 5);
  ASSERT_TRUE(panelView()->editor()) << "editing";
  EXPECT_EQ(scriptlib::panel(0, 0, 0, 0), 0);
  pump(*model, 20);
  EXPECT_FALSE(panelFrame());
  const std::string lines = messages(*view);
  EXPECT_EQ(lines.find("Edited", lines.find("Edited 42") + 1), std::string::npos) << "no click after the close\n" << lines;
  EXPECT_FALSE(engine::g->DataFlags & engine::kDataPanelOpen);

  // A panel open when the main window goes goes with it; the panel stays on
  // its model and closes later without its window.
  ASSERT_EQ(scriptlib::panel(2, 2, 0, 60), 1);
  ASSERT_TRUE(panelFrame());
  model->destroyWindow();
  model.reset();
  view.reset();
  EXPECT_FALSE(panelFrame());
  EXPECT_EQ(scriptlib::panelSet(1, 1, "still here", 0, 0, 0), 1);
  EXPECT_EQ(scriptlib::panel(0, 0, 0, 0), 0);
}

}  // namespace
