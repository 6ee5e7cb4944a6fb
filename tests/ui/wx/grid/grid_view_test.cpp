// The grid window on the screen, under Xvfb: a small demo grid with
// headings, own background colours, a merged range, a hidden column and a
// button cell, pressed with simulated input (XTEST). Pixels of a screenshot
// show the colours, the merged range and the background; clicks and keys
// show the owner's notifications, the script's click, the in-place editor
// and the focus moves. Screenshots are kept in Log/ beside the test binary.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/clipbrd.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "platform/screen_capture.h"
#include "tests/ui/wx/grid/wx_grid_test_support.h"
#include "ui/wx/grid/grid_paint.h"
#include "ui/wx/grid/grid_view.h"
#include "ui/wx/grid/in_place_edit.h"
#include "ui/wx/grid/title_tip.h"

using namespace ui;
using namespace ui::wxview;

namespace {

// Registers the window system during static initialisation, so it is up before the first test;
// GoogleTest then owns the object. For each test the fixture builds a fresh frame, grid model and
// view, and points the view's owner callbacks at vectors that record the calls. A test sends input
// through the X server or calls the view directly, then compares model state, recorded calls or
// screen pixels. No event loop runs by itself, so simulated input has no effect until the events
// are pumped. The script tests also go through global engine state, which has to be put back
// afterwards.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

constexpr int kWidth = 70;
constexpr int kHeight = 24;
// Grid colours keep red in the low byte and blue in the high one, so 0x0000FF is red; pixel()
// converts screenshots to the same layout.
constexpr GridColour kRed = 0x0000FF;
constexpr GridColour kGreen = 0x00FF00;
constexpr GridColour kGridBack = 0x404040;

// One call of the owner's notify callback. Row and column are both -1 when the mouse was outside
// the cells.
struct Notice {
  int code, row, col;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// A 6 x 6 grid with one heading row and column in a 420 x 200 window: cell
// (1,1) red, (1,2) editable, (2,1)-(3,2) merged and green, column 4 hidden,
// (4,3) a button.
class GridViewTest : public ::testing::Test {
 protected:
  // Builds the model before the view, which is handed a reference to it. Sizes, texts and states
  // are set before ResetScrollBars, so the bars are worked out from the final layout, and the
  // closing pump gives the window time to appear before input or screenshots need it.
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Grid", wxPoint(20, 20), wxSize(440, 220));
    grid_ = std::make_unique<CGridCtrl>(6, 6, 1, 1, screenGridSystemInfo());
    // The frame owns the view as its child window, so the fixture never deletes it. The id 77
    // comes back through the command callback when the button cell is pressed.
    view_ = new GridView(frame_, 77, *grid_, wxPoint(0, 0), wxSize(420, 200));
    frame_->SetClientSize(420, 200);
    // Width 0 is what hides column 4. Column 5 therefore starts at x = 280, directly after column
    // 3, and the cells end at 350.
    for (int c = 0; c < 6; ++c) grid_->SetColumnWidth(c, c == 4 ? 0 : kWidth);
    for (int r = 0; r < 6; ++r) grid_->SetRowHeight(r, kHeight);
    const char* headings[] = {"", "A", "B", "C", "D", "E"};
    for (int c = 0; c < 6; ++c) grid_->SetCellText(0, c, headings[c]);
    for (int r = 1; r < 6; ++r) grid_->SetCellText(r, 0, std::to_string(r));
    grid_->SetCellText(1, 2, "alpha");
    // Clears just the read-only bit and keeps the cell's other state; without this, typing and
    // dropping would have no editable target.
    grid_->SetCellState(1, 2, grid_->GetItemState(1, 2) & ~gridstate::kReadOnly);  // cells start read-only
    grid_->SetCellBackColour(1, 1, kRed);
    grid_->SetCellText(2, 1, "merged");
    grid_->SetCellBackColour(2, 1, kGreen);
    // The range is given as first row, first column, last row, last column: it covers x 70 to 209
    // and y 48 to 95.
    grid_->MergeCells({2, 1, 3, 2});
    grid_->SetCellText(4, 3, "Go");
    grid_->SetCellState(4, 3, grid_->GetItemState(4, 3) | gridstate::kClickable);
    grid_->SetCellBackColour(4, 3, 0x808000);
    grid_->SetGridBkColor(kGridBack);
    grid_->SetCellText(5, 5, "a text far too long for its cell");
    // Cache hints are left out, so the list holds just the notifications that come from user
    // actions or edits.
    view_->owner().notify = [this](int code, int row, int col) {
      if (code != gridnotify::kCacheHint) notices.push_back({code, row, col});
      return 0L;
    };
    view_->owner().click = [this](int row, int col) { clicks.push_back({row, col}); };
    view_->owner().command = [this](int id) { commands.push_back(id); };
    grid_->ResetScrollBars();
    frame_->Show();
    frame_->Raise();
    WxEnvironment::pump(30);
  }
  // Destroying a frame only queues it for deletion, which happens in idle processing. The pump
  // lets that finish while the grid still exists; resetting the grid first would leave the view
  // with a dangling reference.
  void TearDown() override {
    frame_->Destroy();
    WxEnvironment::pump(5);
    grid_.reset();
  }

  // The middle of a cell in screen coordinates.
  wxPoint cellCentre(int row, int col) {
    GridRect r;
    EXPECT_TRUE(grid_->GetCellRect(row, col, &r));
    return view_->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  // The move is pumped before the press, so the grid has already handled the mouse at its new
  // place when the button goes down.
  void click(int row, int col) {
    wxUIActionSimulator sim;
    const wxPoint p = cellCentre(row, col);
    sim.MouseMove(p.x, p.y);
    WxEnvironment::pump();
    sim.MouseClick();
    WxEnvironment::pump();
  }
  // The key goes to whichever window has the keyboard focus, so tests click a cell first.
  void key(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(code, modifiers);
    WxEnvironment::pump();
  }
  // Searches everything recorded since the last clear, without regard to order or number. A test
  // that repeats an action must clear the list first, or an earlier notice satisfies the check.
  bool noticed(int code, int row, int col) const {
    return std::find(notices.begin(), notices.end(), Notice{code, row, col}) != notices.end();
  }
  // The window as a picture, kept as Log/<name>.png.
  wxImage screenshot(const std::string& name) {
    WxEnvironment::pump(10);
    const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
    std::filesystem::create_directories(log);
    const std::string file = (log / (name + ".png")).string();
    const wxRect screen = view_->GetScreenRect();
    EXPECT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, file));
    wxImage image;
    EXPECT_TRUE(image.LoadFile(file, wxBITMAP_TYPE_PNG));
    return image;
  }
  static GridColour pixel(const wxImage& image, int x, int y) {
    return MakeColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  }
  static GridColour sys(int index) {
    const wxColour c = systemColour(index);
    return MakeColour(c.Red(), c.Green(), c.Blue());
  }

  wxFrame* frame_ = nullptr;
  // Must outlive the view, which works on this object by reference.
  std::unique_ptr<CGridCtrl> grid_;
  GridView* view_ = nullptr;
  std::vector<Notice> notices;
  std::vector<std::pair<int, int>> clicks;
  std::vector<int> commands;
};

TEST_F(GridViewTest, DrawsColoursMergedRangeGridLinesAndBackground) {
  const wxImage image = screenshot("grid_window");
  ASSERT_TRUE(image.IsOk());
  const int lineX = 2 * kWidth - 1;  // the grid line right of column 1
  const int lineY = 3 * kHeight - 1; // the grid line below row 2
  // Points are client pixels: (200, 92) lies in column 2 and row 3, the far corner of the merged
  // range, and (139, 101) lies on the same column line as the range but in row 4, below it, where
  // the line must show. Body columns end at 350, so x = 370 is background.
  const struct {
    const char* what;
    int x, y;
    GridColour colour;
  } cases[] = {
      {"own background of (1,1)", kWidth + 10, kHeight + 5, kRed},
      {"merged range in its first cell's colour", kWidth + 10, 2 * kHeight + 5, kGreen},
      {"merged range over the column line", lineX, 2 * kHeight + 5, kGreen},
      {"merged range over the row line", 2 * kWidth + 50, lineY, kGreen},
      {"merged range's second column and row", 2 * kWidth + 60, 3 * kHeight + 20, kGreen},
      {"column line outside merged ranges", lineX, 4 * kHeight + 5, 0xC0C0C0},
      {"row line outside merged ranges", 3 * kWidth + 10, 2 * kHeight - 1, 0xC0C0C0},
      {"plain body cell", 3 * kWidth + 10, kHeight + 5, grid_->GetDefaultCell(false, false)->GetBackColour()},
      {"heading cell", 2 * kWidth + 5, 5, sys(15)},
      {"right of the last column", 5 * kWidth + 20, 40, kGridBack},
      {"below the last row", 100, 6 * kHeight + 10, kGridBack},
  };
  for (const auto& c : cases) EXPECT_EQ(pixel(image, c.x, c.y), c.colour) << c.what;
}

TEST_F(GridViewTest, ButtonCellCallsTheScriptAndNotifiesTheOwner) {
  click(4, 3);
  // Stops here on a wrong count, since the next line reads the first element.
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(4, 3));
  EXPECT_TRUE(noticed(gridnotify::kClick, 4, 3));
  EXPECT_EQ(commands, std::vector<int>{77});
  EXPECT_TRUE(grid_->GetModified(4, 3));
  EXPECT_EQ(grid_->GetFocusCell(), CCellID()) << "a button cell takes no focus";
  EXPECT_EQ(grid_->GetSelectedCount(), 0);
}

TEST_F(GridViewTest, ClickFocusesTypingEditsEscapeRestoresEnterStores) {
  click(1, 2);
  EXPECT_EQ(grid_->GetFocusCell(), CCellID(1, 2));
  EXPECT_TRUE(noticed(gridnotify::kSelectionChanging, 1, 2));
  EXPECT_TRUE(noticed(gridnotify::kClick, 1, 2));
  EXPECT_TRUE(grid_->IsCellSelected(1, 2));
  EXPECT_TRUE(clicks.empty());

  // Typing on the focused cell opens the editor with the letter as its whole content, so "alpha"
  // survives only in the model until the edit ends.
  key('x');
  ASSERT_TRUE(view_->editor()) << "typing starts the editor";
  EXPECT_EQ(std::string(view_->editor()->GetValue().utf8_str()), "x") << "the letter replaces the text";
  EXPECT_TRUE(noticed(gridnotify::kBeginEdit, 1, 2));
  screenshot("grid_editing");
  key(WXK_ESCAPE);
  EXPECT_FALSE(view_->editor());
  EXPECT_EQ(grid_->GetCellText(1, 2), "alpha");
  EXPECT_FALSE(noticed(gridnotify::kEndEdit, 1, 2)) << "an unchanged text is not an edit";
  // The click callback runs even though Escape discarded the edit; the plain click before it had
  // left the list empty.
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 2}})) << "the script hears the edited cell";

  notices.clear();
  // The first digit opens a new editor and the second goes into it, so Enter stores "42" rather
  // than only the last key.
  key('4');
  key('2');
  key(WXK_RETURN);
  EXPECT_FALSE(view_->editor());
  EXPECT_EQ(grid_->GetCellText(1, 2), "42");
  EXPECT_TRUE(noticed(gridnotify::kEndEdit, 1, 2));
  EXPECT_TRUE(grid_->GetModified(1, 2));
  EXPECT_EQ(clicks.back(), std::make_pair(1, 2));
}

TEST_F(GridViewTest, ArrowsAndTabMoveTheFocusPastHiddenColumns) {
  click(1, 2);
  // The steps form one path, each starting where the previous one ended. From (1,3), Right passes
  // the zero-width column to (1,5) and a further Right stays there; Tab from the same cell goes on
  // to (2,1), the first body cell of the next row.
  const struct {
    int key;
    CCellID focus;
  } steps[] = {
      {WXK_RIGHT, {1, 3}}, {WXK_RIGHT, {1, 5}},  // column 4 is hidden
      {WXK_RIGHT, {1, 5}}, {WXK_DOWN, {2, 5}},  {WXK_LEFT, {2, 3}},
      {WXK_UP, {1, 3}},    {WXK_UP, {1, 3}},     // not into the headings
      {WXK_TAB, {1, 5}},   {WXK_TAB, {2, 1}},   // Tab wraps to the next row
  };
  for (const auto& s : steps) {
    key(s.key);
    EXPECT_EQ(grid_->GetFocusCell(), s.focus) << "key " << s.key;
    EXPECT_TRUE(grid_->IsCellSelected(s.focus.row, s.focus.col));
  }
  EXPECT_FALSE(view_->editor());
}

TEST_F(GridViewTest, SelectedCellsInHighlightColoursAndShiftExtends) {
  click(1, 2);
  key(WXK_RIGHT, wxMOD_SHIFT);
  EXPECT_EQ(grid_->GetFocusCell(), CCellID(1, 3));
  EXPECT_TRUE(grid_->IsCellSelected(1, 2)) << "Shift keeps the selection start";
  EXPECT_TRUE(grid_->IsCellSelected(1, 3));
  const wxImage image = screenshot("grid_selection");
  // The point (190, 27) is in cell (1,2), which stays selected after the focus has moved on to
  // (1,3).
  EXPECT_EQ(pixel(image, 2 * kWidth + 50, kHeight + 3), sys(13)) << "selected, not focused";
}

TEST_F(GridViewTest, RightClickOutsideTheCellsAndInsideThem) {
  wxUIActionSimulator sim;
  // Beyond both the last column, which ends at 350, and the last row, which ends at 144.
  const wxPoint outside = view_->ClientToScreen(wxPoint(400, 180));
  sim.MouseMove(outside.x, outside.y);
  WxEnvironment::pump();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  WxEnvironment::pump();
  EXPECT_TRUE(noticed(gridnotify::kRightClick, -1, -1));
  const wxPoint inside = cellCentre(3, 4 + 1);
  sim.MouseMove(inside.x, inside.y);
  WxEnvironment::pump();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  WxEnvironment::pump();
  EXPECT_TRUE(noticed(gridnotify::kRightClick, 3, 5));
  EXPECT_EQ(grid_->GetFocusCell(), CCellID(3, 5));
}

TEST_F(GridViewTest, ColumnBorderDragResizesAndDoubleClickFits) {
  wxUIActionSimulator sim;
  // The right border of column 1 in the heading row, dragged 40 pixels left.
  const wxPoint border = view_->ClientToScreen(wxPoint(2 * kWidth - 1, kHeight / 2));
  sim.MouseMove(border.x, border.y);
  WxEnvironment::pump();
  // The grid has to recognise the divider while hovering; otherwise the press that follows would
  // not start a resize.
  EXPECT_EQ(grid_->GetMouseMode(), kMouseOverColDivide);
  sim.MouseDown();
  WxEnvironment::pump();
  sim.MouseMove(border.x - 40, border.y);
  WxEnvironment::pump();
  sim.MouseUp();
  WxEnvironment::pump();
  // The release is at x = 99 and column 1 starts at 70, which leaves a width of 29.
  EXPECT_EQ(grid_->GetColumnWidth(1), kWidth - 1 - 40) << "the distance from the column's left edge";

  // The right border of column 5 (the long text), double-clicked.
  GridRect last;
  // Asks for the rectangle again because shrinking column 1 from 70 to 29 has moved column 5 to
  // the left by 41 pixels.
  ASSERT_TRUE(grid_->GetCellRect(0, 5, &last));
  const wxPoint edge = view_->ClientToScreen(wxPoint(last.right, kHeight / 2));
  sim.MouseMove(edge.x, edge.y);
  WxEnvironment::pump();
  sim.MouseDblClick();
  WxEnvironment::pump();
  const GridSize text = view_->TextExtent(grid_->GetCellText(5, 5), grid_->GetFont());
  EXPECT_GE(grid_->GetColumnWidth(5), text.cx) << "the column fits its longest text";
}

TEST_F(GridViewTest, TitleTipShowsTheTextThatDoesNotFit) {
  wxUIActionSimulator sim;
  const wxPoint p = cellCentre(5, 5);
  // Enters the cell 5 pixels beside its middle, so the second move is a motion within the same
  // cell.
  sim.MouseMove(p.x - 5, p.y);
  WxEnvironment::pump();
  sim.MouseMove(p.x, p.y);
  WxEnvironment::pump();
  ASSERT_TRUE(view_->titleTip());
  EXPECT_TRUE(view_->titleTip()->IsShown());
  // The tip pads the cell's text with one space on either side.
  EXPECT_EQ(view_->titleTip()->text(), " a text far too long for its cell ");
  const wxImage image = screenshot("grid_title_tip");
  const wxPoint fitting = cellCentre(1, 2);
  sim.MouseMove(fitting.x, fitting.y);
  WxEnvironment::pump();
  EXPECT_FALSE(view_->titleTip()->IsShown()) << "hidden when the mouse leaves the cell";
}

TEST_F(GridViewTest, ScrollBarsAndPageKeysOnATallGrid) {
  // 40 rows of 24 pixels need 960 in a window 200 high, while the 350 pixels of columns still fit
  // beside the vertical bar. New rows get their height before the bars are recalculated.
  grid_->SetRowCount(40);
  for (int r = 6; r < 40; ++r) grid_->SetRowHeight(r, kHeight);
  grid_->ResetScrollBars();
  WxEnvironment::pump();
  ASSERT_TRUE(view_->scrollBar(kVerticalBar)->IsShown());
  EXPECT_FALSE(view_->scrollBar(kHorizontalBar)->IsShown());
  click(1, 1);
  key(WXK_PAGEDOWN);
  EXPECT_GT(grid_->GetScrollPos32(kVerticalBar), 0);
  EXPECT_EQ(view_->scrollBar(kVerticalBar)->GetThumbPosition(), grid_->GetScrollPos32(kVerticalBar));
  EXPECT_GT(grid_->GetFocusCell().row, 1);
  key(WXK_END, wxMOD_CONTROL);
  EXPECT_EQ(grid_->GetFocusCell(), CCellID(39, 5));
  EXPECT_TRUE(grid_->IsCellVisible(39, 5));
  screenshot("grid_scrolled");
  key(WXK_HOME, wxMOD_CONTROL);
  EXPECT_EQ(grid_->GetFocusCell(), CCellID(1, 1));
  EXPECT_EQ(grid_->GetScrollPos32(kVerticalBar), 0);
}

TEST_F(GridViewTest, TextDroppedOnAnEditableCell) {
  grid_->EnableDragAndDrop(true);
  GridRect editable, readOnly;
  ASSERT_TRUE(grid_->GetCellRect(1, 2, &editable));
  ASSERT_TRUE(grid_->GetCellRect(1, 3, &readOnly));
  const GridPoint onEditable{editable.left + 5, editable.top + 5};
  // Calls the drop handlers directly instead of simulating a drag. The results are 1 for copy, 2
  // for move and 0 for a refused drop, as over the read-only cell (1,3).
  EXPECT_EQ(view_->OnDragEnter(true, true, onEditable), 1) << "Control asks for a copy";
  EXPECT_EQ(view_->OnDragOver(true, false, onEditable), 2) << "else a move";
  EXPECT_TRUE(grid_->GetItemState(1, 2) & gridstate::kDropHighlighted);
  EXPECT_EQ(view_->OnDragOver(true, false, {readOnly.left + 5, readOnly.top + 5}), 0);
  EXPECT_FALSE(grid_->GetItemState(1, 2) & gridstate::kDropHighlighted);
  // Goes back over the editable cell after the highlight was cleared, so the last check shows that
  // the drop itself removes it.
  EXPECT_EQ(view_->OnDragOver(true, false, onEditable), 2);
  EXPECT_TRUE(view_->OnDrop("dropped", onEditable));
  EXPECT_EQ(grid_->GetCellText(1, 2), "dropped");
  EXPECT_FALSE(grid_->GetItemState(1, 2) & gridstate::kDropHighlighted);
}

TEST_F(GridViewTest, ClipboardCommandsAndTheirAvailability) {
  EXPECT_FALSE(view_->CanRun(GridView::Command::kCopy)) << "nothing selected";
  EXPECT_TRUE(view_->CanRun(GridView::Command::kSelectAll));
  click(1, 2);
  EXPECT_TRUE(view_->CanRun(GridView::Command::kCopy));
  EXPECT_TRUE(view_->CanRun(GridView::Command::kCut));
  key('C', wxMOD_CONTROL);
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  // The clipboard must be closed again, or the grid could not open it afterwards.
  wxTheClipboard->Close();
  EXPECT_EQ(std::string(data.GetText().utf8_str()), "alpha");
  EXPECT_TRUE(view_->CanRun(GridView::Command::kPaste));
  // Making the whole grid non-editable withdraws Cut and Paste although the cell is still selected
  // and the clipboard holds text.
  grid_->SetEditable(false);
  EXPECT_FALSE(view_->CanRun(GridView::Command::kCut));
  EXPECT_FALSE(view_->CanRun(GridView::Command::kPaste));
}

// The loaded script's click entry, as the program calls it.
std::vector<std::pair<int, int>> scriptClicks;
// A plain function, because the engine stores the entry as a bare address that cannot carry a
// capture; hence the global list, which the test clears before use.
int recordingClick(int row, int col) {
  scriptClicks.push_back({row, col});
  return 0;
}
// It writes to address 16, in the first page, which is never mapped: the
// write faults as one through a null pointer does, and the sanitizer build
// (make sanitize), which stops a write through a null pointer before it is
// made, lets it fault too.
volatile uintptr_t unmappedAddress = 16;
// The address is read from a volatile variable and written through a volatile pointer, so the
// compiler can neither foresee the fault nor drop the store.
int crashingClick(int, int) {
  *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
  return 0;
}

TEST_F(GridViewTest, ButtonCellCallsTheLoadedScriptAndSurvivesACrashInIt) {
  view_->owner().click = scriptClick;  // the program's own
  scriptClicks.clear();
  engine::entryPoints.click = reinterpret_cast<void*>(&recordingClick);
  click(4, 3);
  EXPECT_EQ(scriptClicks, (std::vector<std::pair<int, int>>{{4, 3}}));

  engine::recordMessages(true);
  engine::entryPoints.click = reinterpret_cast<void*>(&crashingClick);
  click(4, 3);
  // Removed straight after the click, so the crashing function is not left in the global entry
  // table for the last click or for later tests.
  engine::entryPoints.click = nullptr;
  bool reported = false;
  for (const engine::PrintedMessage& m : engine::recordedMessages())
    reported = reported || m.text.find("Error 111: Crash in click") != std::string::npos;
  engine::recordMessages(false);
  engine::clearRecordedMessages();
  EXPECT_TRUE(reported);
  EXPECT_TRUE(engine::g->StatusFlags & engine::kStatusStop) << "the crash stops the run";
  // The flag lives in the global engine state and would otherwise outlast this test.
  engine::g->StatusFlags &= ~engine::kStatusStop;
  EXPECT_EQ(grid_->GetMouseMode(), kMouseNothing) << "the grid is not left half pressed";
  EXPECT_EQ(grid_->GetFocusCell(), CCellID());
  // One notice for each of the two presses so far: the crash does not keep the owner from hearing
  // of the second.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), Notice{gridnotify::kClick, 4, 3}), 2);

  click(4, 3);  // without a script only the cell is marked
  // Still one entry, from the first press; neither the crash nor the click without a script added
  // another.
  EXPECT_EQ(scriptClicks.size(), 1u);
  EXPECT_TRUE(grid_->GetModified(4, 3));
}


TEST_F(GridViewTest, AWindowClosedDuringAnEditLeavesTheCellNotEditing) {
  click(1, 2);
  key('z');
  ASSERT_TRUE(view_->editor());
  EXPECT_TRUE(grid_->CellEditingFlag(1, 2));
  // Deletes the child window at once, so view_ dangles from here on; TearDown stays valid because
  // it goes through the frame. The grid outlives its window, and the checks below show that the
  // typed "z" was dropped and the model detached.
  view_->Destroy();
  WxEnvironment::pump();
  EXPECT_FALSE(grid_->CellEditingFlag(1, 2));
  EXPECT_EQ(grid_->GetCellText(1, 2), "alpha");
  EXPECT_FALSE(grid_->HasWindow());
}

}  // namespace
