// The control panel on the grid model without a window: a recording window
// side with chosen screen measures, and a recording window for the main
// window (script name, Action list). Panel files are written into a temporary
// program folder.
#include "scriptlib/system/control_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/system/panel_file.h"
#include "scriptlib/system/script_print.h"
#include "tests/engine/run/recording_window.h"
#include "tests/file_size_limit.h"
#include "tests/ui/ui_test_support.h"

namespace {

using namespace scriptlib;
using engine::g;
using ui::CGridCtrl;
namespace gridstate = ui::gridstate;
namespace gridfmt = ui::gridfmt;

// Records what the panel asks of its window; the grid gets its client size
// and a grid window that shows nothing, as a window would give them.
class RecordingPanelWindow : public PanelWindow, public ui::BlankGridWindow {
 public:
  PanelScreen screen() override { return measures; }
  PanelPlace mainWindowPlace() override { return main; }
  bool create(CGridCtrl& grid, const PanelPlace& place, int clientWidth, int clientHeight) override {
    created.push_back(place);
    client = {clientWidth, clientHeight};
    if (refuse) return false;
    grid_ = &grid;
    grid.AttachWindow(this);
    grid.OnWindowCreated();
    grid.OnSize(clientWidth, clientHeight);
    return true;
  }
  void destroy() override {
    ++destroyed;
    if (grid_) grid_->AttachWindow(nullptr);
    grid_ = nullptr;
  }
  void setCaption(const std::string& text) override { captions.push_back(text); }

  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  // Frame height 20 + 1 + 3 + 4 = 28; (1000 - 40) / width columns and
  // (700 - 40 - 28) / 22 = 28 rows fit.
  PanelScreen measures{20, 1, 3, 1000, 700, 1600};
  PanelPlace main{100, 50, 400, 300};
  bool refuse = false;
  std::vector<PanelPlace> created;
  std::pair<int, int> client;
  int destroyed = 0;
  std::vector<std::string> captions;
  std::vector<std::string> messages;
  CGridCtrl* grid_ = nullptr;
};

class ControlPanelTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories("Data");
    engine::initGlobalState(0);
    g->ScriptName = "Dash";
    window_.answers.scriptName = "Dash";
    window_.install();
    setPanelWindow(&panelWindow);
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }
  void TearDown() override {
    engine::recordMessages(false);
    setPanelWindow(nullptr);
    TempFolderTest::TearDown();
  }

  CGridCtrl& grid() {
    CGridCtrl* grid = panelGrid();
    EXPECT_TRUE(grid);
    return *grid;
  }
  std::string printedText() const {
    std::string all;
    for (const engine::PrintedMessage& m : engine::recordedMessages()) all += m.text;
    return all;
  }
  int sumOfWidths() {
    int sum = 0;
    for (int c = 0; c < grid().GetColumnCount(); ++c) sum += grid().GetColumnWidth(c);
    return sum;
  }
  int sumOfHeights() {
    int sum = 0;
    for (int r = 0; r < grid().GetRowCount(); ++r) sum += grid().GetRowHeight(r);
    return sum;
  }

  RecordingPanelWindow panelWindow;
  engine_test::RecordingWindow window_;
};

TEST(PanelFileTest, ReaderCutsRowsAndColumns) {
  struct Case {
    const char* text;
    bool ok;
    int rows, columns;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"Mode,,@\n1.5,#20,!Go\n", true, 2, 3, {"Mode", "", "@", "1.5", "#20", "!Go"}},
      {"a;b\n1,5;2\n", true, 2, 2, {"a", "b", "1.5", "2"}},       // the local form
      {"x,y\r\nz,w\r\n", true, 2, 2, {"x", "y", "z", "w"}},       // carriage returns end fields
      {"a,b\nc,d", true, 1, 3, {"a", "b", "c"}},                  // a last line without LF joins the line before
      {"a,b\nc\n", false, 0, 0, {}},                              // lines of unequal length
      {"a,b,c", false, 0, 0, {}},                                 // no line feed
      {"", false, 0, 0, {}},
      {"t\\x2Cu,v\\x3B\n", true, 1, 2, {"t,u", "v;"}},            // the grid's escapes are read back
      {"p,q\n\0r,s\n", true, 1, 2, {"p", "q"}},                 // a zero byte ends the text
  };
  for (const Case& c : cases) {
    PanelFileFields fields;
    EXPECT_EQ(readPanelText(c.text, &fields), c.ok) << c.text;
    EXPECT_EQ(fields.rows, c.rows) << c.text;
    EXPECT_EQ(fields.columns, c.columns) << c.text;
    EXPECT_EQ(fields.fields, c.fields) << c.text;
  }
  EXPECT_EQ(panelTextFromLocalForm("1,5;2,25\n"), "1.5,2.25\n");
  EXPECT_EQ(panelTextFromLocalForm("1,5,2\n"), "1,5,2\n") << "no ';': not the local form";
}

TEST(PanelColourTest, ScriptColoursSwapRedAndBlue) {
  EXPECT_EQ(panelColour(0xFF0000), 0x0000FFu);
  EXPECT_EQ(panelColour(0x123456), 0x563412u);
  EXPECT_EQ(panelColour(0xAB00FF00), 0x00FF00u) << "the top byte is dropped";
}

// The two-line example: a label over three columns, then a number, an
// editable cell and a button.
TEST_F(ControlPanelTest, ExampleFileOpensTwoByThree) {
  writeFile("Data/panel.csv", "Mode,,@\n1.5,#20,!Go\n");
  EXPECT_EQ(panel("Data\\panel.csv", 0x204080, 90), 6);
  CGridCtrl& grid = this->grid();
  EXPECT_EQ(grid.GetRowCount(), 2);
  EXPECT_EQ(grid.GetColumnCount(), 3);
  EXPECT_TRUE(g->DataFlags & engine::kDataPanelOpen);
  ASSERT_EQ(grid.GetMergedRanges().size(), 1u);
  EXPECT_EQ(grid.GetMergedRanges()[0], ui::CCellRange(0, 0, 0, 2));
  EXPECT_EQ(grid.GetGridBkColor(), 0x804020u);
  EXPECT_EQ(grid.GetGridLineColor(), 0x804020u);
  EXPECT_EQ(panelCaption(), "Dash Control Panel");
  ASSERT_FALSE(panelWindow.captions.empty());
  EXPECT_EQ(panelWindow.captions.back(), "Dash Control Panel");

  struct Cell {
    int row, col;
    const char* text;
    uint32_t back;      // script colour
    unsigned format;
    ui::GridColour colour;  // black from a style, else the default
    bool readOnly, clickable;
  };
  const Cell cells[] = {
      {0, 0, "Mode", 0xE0E0E0, gridfmt::kLeft, 0, true, false},
      {1, 0, "1.5", 0xE6B8B7, gridfmt::kRight, 0, true, false},
      {1, 1, "20", 0xFCFDFF, gridfmt::kRight, 0, false, false},
      {1, 2, "Go", 0xC8D8E8, gridfmt::kDefault, ui::kClrDefault, true, true},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    const ui::CGridCellBase* cell = grid.CellAt(c.row, c.col);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->GetText(), c.text);
    EXPECT_EQ(cell->GetBackColour(), panelColour(c.back));
    EXPECT_EQ(cell->GetFormat(), c.format);
    EXPECT_EQ(cell->GetTextColour(), c.colour);
    EXPECT_EQ((grid.GetItemState(c.row, c.col) & gridstate::kReadOnly) != 0, c.readOnly);
    EXPECT_EQ((grid.GetItemState(c.row, c.col) & gridstate::kClickable) != 0, c.clickable);
    EXPECT_EQ(cell->GetData(), c.row * 1024 + c.col);
  }
  // The empty field took the panel colour and the data word; the marker's
  // cell was left alone.
  EXPECT_EQ(grid.CellAt(0, 1)->GetBackColour(), 0x804020u);
  EXPECT_EQ(grid.CellAt(0, 1)->GetData(), 1);
  EXPECT_EQ(grid.CellAt(0, 2)->GetData(), 0);
  EXPECT_EQ(grid.GetCellText(0, 2), "");
}

// A panel file saved by an editor that puts a byte order mark in front keeps
// its first cell as written.
TEST_F(ControlPanelTest, AByteOrderMarkIsNoPartOfTheFirstCell) {
  writeFile("Data/marked.csv", "\xEF\xBB\xBFMode,x\n1.5,y\n");
  EXPECT_EQ(panel("Data\\marked.csv", 0xFFFFFF, 90), 4);
  EXPECT_EQ(grid().GetCellText(0, 0), "Mode");
}

TEST_F(ControlPanelTest, MergeMarkersAndTheirRanges) {
  // A marker in column 0 is a text; a marker without a filled field to its
  // left merges nothing; a second marker starts at the first.
  writeFile("m.csv", "@,x,@,@\n,,@,y\n");
  EXPECT_EQ(panel("m.csv", 0, 50), 8);
  EXPECT_EQ(grid().GetCellText(0, 0), "@");
  const std::vector<ui::CCellRange> expected = {{0, 1, 0, 2}, {0, 2, 0, 3}};
  EXPECT_EQ(grid().GetMergedRanges(), expected);
}

TEST_F(ControlPanelTest, LocalFormFileWithDecimalCommas) {
  writeFile("local.csv", "Lots;#0,5\n-1,25;Stop\n");
  EXPECT_EQ(panel("local.csv", 0xFFFFFF, 80), 4);
  EXPECT_EQ(grid().GetCellText(0, 1), "0.5");
  EXPECT_FALSE(grid().GetItemState(0, 1) & gridstate::kReadOnly) << "'#': editable";
  EXPECT_EQ(grid().GetCellText(1, 0), "-1.25");
  EXPECT_EQ(grid().CellAt(1, 0)->GetBackColour(), panelColour(0xE6B8B7)) << "a number";
  EXPECT_EQ(grid().CellAt(1, 1)->GetBackColour(), panelColour(0xE0E0E0)) << "a text";
}

TEST_F(ControlPanelTest, FileFailuresAreReported) {
  EXPECT_EQ(panel("missing.csv", 0, 80), 0);
  EXPECT_NE(printedText().find("Error 062: Can't open missing.csv"), std::string::npos) << printedText();
  EXPECT_FALSE(panelGrid());

  writeFile("ragged.csv", "a,b\nc\n");
  engine::clearRecordedMessages();
  EXPECT_EQ(panel("ragged.csv", 0, 80), 0);
  EXPECT_EQ(printedText(), "\nError 064: ragged.csv wrong format");
  EXPECT_FALSE(panelGrid()) << "no panel is opened";

  ASSERT_EQ(panel(2, 2, 0, 80), 1);
  engine::clearRecordedMessages();
  EXPECT_EQ(panelLoad("missing.csv"), 0);
  EXPECT_EQ(printedText(), "") << "a missing file is no error for panelLoad";
  EXPECT_EQ(panelLoad("ragged.csv"), 0);
  EXPECT_EQ(printedText(), "\nError 064: ragged.csv wrong format");

  panelWindow.refuse = true;
  EXPECT_EQ(panel(2, 2, 0, 80), 0) << "no window";
  EXPECT_FALSE(panelGrid());
}

// What the user typed into editable cells, with the file's own separators
// among it, and the button labels come back; texts and numbers stay.
TEST_F(ControlPanelTest, SaveAndLoadRoundTrip) {
  ASSERT_EQ(panel(2, 3, 0xFFFFFF, 80), 1);
  panelSet(0, 0, "Label", 0, 8, 1);
  panelSet(0, 1, "old", 0, 4, 2);
  panelSet(0, 2, "Go", 0, 0, 4);
  panelSet(1, 0, "1.5", 0, 4, 1);
  grid().SetCellText(0, 1, "a,b;c");  // as the in-place editor stores it
  grid().SetCellText(1, 1, "plain");  // a cell without a role
  EXPECT_EQ(panelSave("Data\\round.pan"), 1);
  EXPECT_EQ(readFile("Data/round.pan"), "Label,a\\x2Cb\\x3Bc,Go\n1.5,plain,\n");

  panelSet(0, 0, "Changed", 0, 0, 0);
  panelSet(0, 1, "typed later", 0, 0, 0);
  panelSet(0, 2, "Stop", 0, 0, 0);
  panelSet(1, 0, "9", 0, 0, 0);
  EXPECT_EQ(panelLoad("Data\\round.pan"), 1);
  EXPECT_EQ(grid().GetCellText(0, 1), "a,b;c") << "editable";
  EXPECT_EQ(grid().GetCellText(0, 2), "Go") << "button";
  EXPECT_EQ(grid().GetCellText(0, 0), "Changed") << "text cells keep their text";
  EXPECT_EQ(grid().GetCellText(1, 0), "9") << "number cells keep their text";
  EXPECT_EQ(std::string(panelGet(0, 1)), "a,b;c");

  // The default file: the script's data file with ".pan".
  EXPECT_EQ(panelSave(nullptr), 1);
  EXPECT_EQ(readFile("Data/Dash.pan"), "Changed,a\\x2Cb\\x3Bc,Go\n9,plain,\n");
  panelSet(0, 1, "x", 0, 0, 0);
  EXPECT_EQ(panelLoad(""), 1);
  EXPECT_EQ(grid().GetCellText(0, 1), "a,b;c");
}

// A save that fails (the disk full half way, or a folder of the name) returns
// 0, the panel window shows why, and the file saved before stays whole.
TEST_F(ControlPanelTest, AFailedSaveReturnsZeroAndKeepsTheOldFile) {
  ASSERT_EQ(panel(2, 3, 0xFFFFFF, 80), 1);
  panelSet(0, 0, "first", 0, 0, 2);
  ASSERT_EQ(panelSave("Data\\kept.pan"), 1);
  const std::string before = readFile("Data/kept.pan");
  panelSet(0, 0, "a longer text that does not fit any more", 0, 0, 2);
  {
    tavro_test::FileSizeLimit full(8);
    EXPECT_EQ(panelSave("Data\\kept.pan"), 0);
  }
  EXPECT_EQ(readFile("Data/kept.pan"), before);
  EXPECT_EQ(panelWindow.messages, std::vector<std::string>{"Unable to save grid list"});

  std::filesystem::create_directories("Data/folder.pan");
  EXPECT_EQ(panelSave("Data\\folder.pan"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("Data/folder.pan"));
  EXPECT_EQ(panelSave("Data\\kept.pan"), 1);
}

TEST_F(ControlPanelTest, WindowSizeAndPlace) {
  // 50 rows where 28 fit: a window 28 rows high; the columns widen beside
  // the vertical scroll bar.
  ASSERT_EQ(panel(50, 3, 0, 100), 1);
  ASSERT_EQ(panelWindow.created.size(), 1u);
  PanelPlace place = panelWindow.created[0];
  EXPECT_EQ(place.width, 3 * 100 + 2);
  EXPECT_EQ(place.height, 28 * 22 + 28);
  EXPECT_EQ(place.left, 500) << "right of the main window";
  EXPECT_EQ(place.top, 54);
  EXPECT_EQ(panelWindow.client, std::make_pair(300, 28 * 22));
  EXPECT_EQ(grid().GetRowCount(), 50);
  EXPECT_TRUE(grid().IsScrollBarShown(ui::kVerticalBar));
  EXPECT_EQ(sumOfWidths(), grid().GetClientRect().Width());
  EXPECT_LT(grid().GetClientRect().Width(), 300);

  // Fitting rows and columns share the client area; no room on the right:
  // the panel goes left of the main window.
  panelWindow.main = {1400, 10, 180, 300};
  ASSERT_EQ(panel(5, 4, 0, 100), 1);
  place = panelWindow.created.back();
  EXPECT_EQ(place.width, 402);
  EXPECT_EQ(place.height, 5 * 22 + 28);
  EXPECT_EQ(place.left, 1400 - 402);
  EXPECT_EQ(sumOfWidths(), 400);
  EXPECT_EQ(sumOfHeights(), 110);
  EXPECT_FALSE(grid().IsScrollBarShown(ui::kVerticalBar));
  EXPECT_EQ(panelWindow.destroyed, 1) << "the first panel was closed";

  // More columns than fit (9 of 100 pixels): the rows widen beside the
  // horizontal bar instead.
  ASSERT_EQ(panel(3, 12, 0, 100), 1);
  place = panelWindow.created.back();
  EXPECT_EQ(place.width, 9 * 100 + 2);
  EXPECT_EQ(grid().GetColumnCount(), 12);
  EXPECT_TRUE(grid().IsScrollBarShown(ui::kHorizontalBar));
  EXPECT_EQ(sumOfHeights(), grid().GetClientRect().Height());
}

TEST_F(ControlPanelTest, OpeningAndClosing) {
  EXPECT_EQ(panel(0, 0, 0, 0), 0) << "closing without a panel";
  ASSERT_EQ(panel(3, 4, 0, 60), 1);
  panelMerge(0, 0, 1, 2);
  panelFix(1, 1);
  EXPECT_EQ(grid().GetFixedRowCount(), 1);
  EXPECT_EQ(panel(0, 0, 0, 0), 0);
  EXPECT_FALSE(panelGrid());
  EXPECT_FALSE(g->DataFlags & engine::kDataPanelOpen);
  EXPECT_EQ(panelSet(0, 0, "x", 0, 0, 0), 0);
  EXPECT_STREQ(panelGet(0, 0), "");
  EXPECT_EQ(panelSave("closed.pan"), 0);
  EXPECT_EQ(panelLoad("closed.pan"), 0);

  // Counts of 0 keep the asked-for counts: panelSet is still bound by 3 x 4.
  ASSERT_EQ(panel(0, 0, 0, 60), 1);
  EXPECT_EQ(grid().GetRowCount(), 0);
  EXPECT_TRUE(grid().GetMergedRanges().empty()) << "merges go with the panel";
  ASSERT_EQ(panel(3, 4, 0, 60), 1);
  EXPECT_EQ(grid().GetFixedRowCount(), 0) << "fixed rows go with the panel";
  EXPECT_EQ(panel(nullptr, 0, 60), 0) << "a null file name closes";
  EXPECT_FALSE(panelGrid());
}

TEST_F(ControlPanelTest, SetGetFixAndMergeOnCells) {
  ASSERT_EQ(panel(4, 3, 0xFFFFFF, 80), 1);
  // Only the data word: nothing else changes.
  const ui::GridColour back = grid().CellAt(2, 1)->GetBackColour();
  const unsigned cellState = grid().GetItemState(2, 1);
  EXPECT_EQ(panelSet(2, 1, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(grid().CellAt(2, 1)->GetData(), 2 * 1024 + 1);
  EXPECT_EQ(grid().CellAt(2, 1)->GetBackColour(), back);
  EXPECT_EQ(grid().GetItemState(2, 1) & ~gridstate::kModified, cellState & ~gridstate::kModified);

  // A red button, centred, in the second text colour.
  EXPECT_EQ(panelSet(1, 2, "Buy", 0xFF0000, 14, 4), 1);
  const ui::CGridCellBase* cell = grid().CellAt(1, 2);
  EXPECT_EQ(cell->GetBackColour(), 0x0000FFu);
  EXPECT_EQ(cell->GetFormat(), gridfmt::kCenter);
  EXPECT_EQ(cell->GetTextColour(), panelColour(0xFF1010));
  EXPECT_EQ(grid().GetItemState(1, 2) & (gridstate::kReadOnly | gridstate::kClickable),
            gridstate::kReadOnly | gridstate::kClickable);
  EXPECT_EQ(panelSet(1, 2, nullptr, 0, 3, 2), 1);
  EXPECT_EQ(cell->GetTextColour(), panelColour(0x808080));
  EXPECT_EQ(cell->GetFormat(), gridfmt::kCenter) << "alignment 0 keeps the format";
  EXPECT_EQ(grid().GetItemState(1, 2) & (gridstate::kReadOnly | gridstate::kClickable), 0u) << "editable";

  // A number where the text belongs: reported, the rest still applies.
  EXPECT_EQ(panelSet(3, 0, reinterpret_cast<const char*>(42), 0x00FF00, 0, 1), 1);
  EXPECT_EQ(printedText(), "\nError 015: Invalid panel string at 3,0");
  EXPECT_EQ(grid().CellAt(3, 0)->GetBackColour(), 0x00FF00u);

  // Outside the asked-for table.
  for (auto [row, col] : {std::pair{4, 0}, {0, 3}, {-3, 0}, {0, -1}}) EXPECT_EQ(panelSet(row, col, "x", 0, 0, 0), 0);
  EXPECT_STREQ(panelGet(1, 2), "Buy");
  EXPECT_STREQ(panelGet(7, 7), "") << "outside the table";
  EXPECT_STREQ(panelGet(-1, 0), "");

  // A text too long for the script's text buffer.
  grid().SetCellText(0, 0, std::string(1024, 'x'));
  engine::clearRecordedMessages();
  EXPECT_STREQ(panelGet(0, 0), "");
  EXPECT_NE(printedText().find("Error 013: Invalid parameter panelGet"), std::string::npos) << printedText();

  panelFix(0, 0);
  EXPECT_EQ(grid().GetFixedRowCount(), 0);
  panelFix(1, 0);
  EXPECT_EQ(grid().GetFixedRowCount(), 1);
  EXPECT_EQ(grid().GetFixedColumnCount(), 0);
  panelMerge(2, 0, 2, 2);
  panelMerge(2, 2, 5, 1);  // reaches outside: refused by the grid
  panelMerge(0, 0, 0, 2);  // no rows
  const std::vector<ui::CCellRange> merged = {{2, 0, 3, 1}};
  EXPECT_EQ(grid().GetMergedRanges(), merged);
}

// Rows -1 and -2 reach the main window: the Result button's label (which the
// window shows while a run goes on, tests/ui) and the script's own Action
// list entries.
TEST_F(ControlPanelTest, ResultLabelAndActionEntries) {
  EXPECT_STREQ(panelGet(-2, 0), "") << "nothing replaced yet";
  EXPECT_EQ(panelSet(-2, 20, "x", 0, 0, 0), 1);
  EXPECT_FALSE(g->DataFlags & engine::kDataActions) << "index 20 changes nothing";
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_EQ(panelSet(-2, 1, "Close all", 0, 0, 0), 1);
  EXPECT_EQ(panelSet(-2, 3, "Hedge", 0, 0, 0), 1);
  EXPECT_TRUE(g->DataFlags & engine::kDataActions);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"setScriptAction 1 Close all", "setScriptAction 3 Hedge"}));
  EXPECT_STREQ(panelGet(-2, 1), "Close all");
  EXPECT_STREQ(panelGet(-2, 3), "Hedge");

  EXPECT_EQ(panelSet(-1, 0, "Pause", 0, 0, 0), 1);
  ASSERT_TRUE(g->ResultButtonLabel);
  EXPECT_STREQ(g->ResultButtonLabel, "Pause");

  EXPECT_EQ(panelSet(-1, 0, "A label of sixteen", 0, 0, 0), 1);
  EXPECT_STREQ(g->ResultButtonLabel, "");
  EXPECT_NE(printedText().find("\nError 013: Invalid parameter panelSet"), std::string::npos) << printedText();
  EXPECT_EQ(panelSet(-1, 0, "Fifteen chars!!", 0, 0, 0), 1);
  EXPECT_STREQ(g->ResultButtonLabel, "Fifteen chars!!");
}

TEST_F(ControlPanelTest, PrintSetsThePanelTitle) {
  EXPECT_EQ(print(kToPanel, "Closed %i", 1), 1);
  EXPECT_TRUE(panelWindow.captions.empty()) << "no panel, no caption";
  ASSERT_EQ(panel(1, 1, 0, 80), 1);
  EXPECT_EQ(print(kToPanel, "Equity %.2f", 1234.5), 1);
  EXPECT_EQ(panelCaption(), "Equity 1234.50");
  EXPECT_EQ(panelWindow.captions.back(), "Equity 1234.50");
  setPanelTitle(nullptr);
  EXPECT_EQ(panelCaption(), "Equity 1234.50");
}

}  // namespace
