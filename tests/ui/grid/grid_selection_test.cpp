// Focus, selection, the selection's clipboard text and pasting text: ranges
// pulled into the body, merged ranges selected whole, the previous selection
// of a Ctrl-drag, copies that leave out hidden and unselected cells, pastes
// of ragged text that skip hidden rows and columns and stop at the edges, and
// the begin-edit and end-edit vetoes that pasting goes through.
#include <gtest/gtest.h>

#include "tests/ui/grid/grid_test_support.h"
#include "ui/grid/grid_ctrl.h"

using namespace ui;
using gridtest::Notice;
using gridtest::RecordingWindow;

namespace {

// A grid of editable cells holding "r,c", one fixed row and column.
class GridSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.AttachWindow(&window);
    gridtest::Shape(grid, 20, 50);
    grid.OnSize(400, 200);
    for (int r = 0; r < grid.GetRowCount(); ++r)
      for (int c = 0; c < grid.GetColumnCount(); ++c) {
        grid.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
        grid.SetCellState(r, c, grid.GetItemState(r, c) & ~gridstate::kReadOnly);
      }
  }
  std::string Row(int r) const {
    std::string text;
    for (int c = 1; c < grid.GetColumnCount(); ++c) text += (c > 1 ? "|" : "") + grid.GetCellText(r, c);
    return text;
  }

  RecordingWindow window;
  CGridCtrl grid{6, 5, 1, 1};
};

}  // namespace

TEST_F(GridSelection, FocusOntoFixedCellsLandsOnTheFirstScrollingCell) {
  EXPECT_EQ(grid.SetFocusCell(0, 0), CCellID());
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  EXPECT_TRUE(grid.GetItemState(1, 1) & gridstate::kFocused);
  EXPECT_EQ(grid.SetFocusCell(3, 2), CCellID(1, 1));
  EXPECT_FALSE(grid.GetItemState(1, 1) & gridstate::kFocused);
  EXPECT_TRUE(grid.GetItemState(3, 2) & gridstate::kFocused);
  grid.SetFocusCell(-1, -1);
  EXPECT_EQ(grid.GetFocusCell(), CCellID());
  EXPECT_FALSE(grid.GetItemState(3, 2) & gridstate::kFocused);
}

TEST_F(GridSelection, RangesArePulledIntoTheBody) {
  grid.SetSelectedRange(0, 0, 2, 2);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 1, 2, 2));
  EXPECT_EQ(grid.GetSelectedCount(), 4);
  EXPECT_FALSE(grid.IsCellSelected(0, 0));
  // A new range replaces the old one; select false takes cells out.
  grid.SetSelectedRange(3, 3, 4, 4);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(3, 3, 4, 4));
  grid.SetSelectedRange(3, 3, 3, 4, false, false);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(4, 3, 4, 4));
  // -1 bounds select nothing.
  grid.SetSelectedRange(-1, -1, -1, -1);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(6, 5, -1, -1));
  // Row selections may include the fixed columns when asked.
  grid.SetFixedColumnsInRowSelection(true);
  grid.SetSelectedRange(2, 0, 2, 4);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(2, 0, 2, 4));
}

TEST_F(GridSelection, MergedRangeIsSelectedWhole) {
  grid.MergeCells({2, 2, 3, 3});
  grid.MergeCells({3, 1, 5, 1});  // reached through the first one
  grid.SetSelectedRange(1, 1, 2, 2);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 1, 5, 3));
  grid.SetSelectedRange(1, 1, 1, 1);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 1, 1, 1));
  // While the painter draws a merged range, any selected or focused cell of
  // it makes the range's first cell count as such.
  grid.SetSelectedRange(3, 3, 3, 3);
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(2, 2, 3, 3));
  grid.SetFocusCell(5, 1);
  grid.SetMergedDraw(1);
  EXPECT_TRUE(grid.MergedRangeFocused(grid.CellAt(3, 1), 3, 1));
  EXPECT_FALSE(grid.MergedRangeSelected(grid.CellAt(3, 1), 3, 1));
  grid.SetMergedDraw(0);
  EXPECT_TRUE(grid.MergedRangeSelected(grid.CellAt(3, 3), 3, 3));
  EXPECT_FALSE(grid.MergedRangeFocused(grid.CellAt(2, 2), 2, 2));
  grid.SetMergedDraw(-1);
  EXPECT_FALSE(grid.IsMergedDraw());
  EXPECT_TRUE(grid.MergedRangeFocused(grid.CellAt(5, 1), 5, 1));
  EXPECT_FALSE(grid.MergedRangeFocused(grid.CellAt(3, 1), 3, 1));
}

TEST_F(GridSelection, PreviousSelectionStaysForAControlDrag) {
  grid.SetSelectedRange(1, 1, 1, 2);
  grid.SavePreviousSelection();
  grid.SetSelectionStartCell({4, 3});
  grid.SetMouseMode(kMouseSelectCells);
  grid.OnSelecting({5, 4});
  EXPECT_EQ(grid.GetSelectedCount(), 2 + 4);
  EXPECT_TRUE(grid.IsCellSelected(1, 2));
  EXPECT_TRUE(grid.IsCellSelected(5, 4));
  // In single-row list mode the previous selection does not come back.
  grid.SetListMode(true);
  grid.SetSingleRowSelection(true);
  grid.SetMouseMode(kMouseSelectRows);
  grid.OnSelecting({3, 2});
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(3, 1, 3, 4));
  grid.ResetSelection();
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetFocusCell(), CCellID());
}

TEST_F(GridSelection, ColumnRowAndAllSelections) {
  grid.SetSelectionStartCell({2, 2});
  grid.SelectColumnRange({4, 3});
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 2, 5, 3));
  grid.SetSingleColSelection(true);
  grid.SelectColumnRange({4, 3});
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 3, 5, 3));
  grid.SelectRowRange({4, 3});
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(2, 1, 4, 4));
  grid.SelectAllCells();
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 1, 5, 4));
  window.notices.clear();
  grid.SetLeftClickCell({2, 2});
  grid.OnEditSelectAll();
  EXPECT_EQ(window.notices, (std::vector<Notice>{{gridnotify::kSelectionChanging, 2, 2},
                                                 {gridnotify::kSelectionChanged, -1, -1}}));
  // A click on the corner cell selects all, on a heading its column, on a
  // row heading its row.
  grid.ResetSelection();
  grid.OnFixedRowClick({0, 0});
  EXPECT_EQ(grid.GetSelectedCount(), 20);
  grid.SetSelectionStartCell({0, 3});
  grid.SetSingleColSelection(false);
  grid.OnFixedRowClick({0, 3});
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 3, 5, 3));
  grid.SetSelectionStartCell({4, 0});
  grid.OnFixedColumnClick({4, 0});
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(4, 1, 4, 4));
  // With selection off every request does nothing.
  grid.ResetSelection();
  grid.EnableSelection(false);
  grid.SelectAllCells();
  grid.SetSelectedRange(1, 1, 2, 2);
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_FALSE(grid.IsCellSelected(1, 1));
}

TEST_F(GridSelection, CopyJoinsFieldsWithTabsAndLinesWithCrLf) {
  grid.SetCellText(1, 1, "a");
  grid.SetCellText(1, 2, "b");
  grid.SetCellText(2, 1, "c");
  grid.SetCellText(2, 2, "d");
  EXPECT_EQ(grid.CopySelection(), std::nullopt);
  grid.SetSelectedRange(1, 1, 2, 2);
  EXPECT_EQ(grid.CopySelection(), std::optional<std::string>("a\tb\r\nc\td"));

  // Unselected cells inside the range are empty fields.
  grid.SetCellState(1, 2, grid.GetItemState(1, 2) & ~gridstate::kSelected);
  grid.SetCellState(2, 1, grid.GetItemState(2, 1) & ~gridstate::kSelected);
  EXPECT_EQ(grid.CopySelection(), std::optional<std::string>("a\t\r\n\td"));

  // Hidden rows and columns are left out, also at the range's end.
  grid.SetSelectedRange(1, 1, 3, 3);
  grid.SetColumnWidth(3, 0);
  grid.SetRowHeight(2, 0);
  EXPECT_EQ(grid.CopySelection(), std::optional<std::string>("a\tb\r\n3,1\t3,2"));
}

TEST_F(GridSelection, PasteFillsConsecutiveCellsAndSelectsThem) {
  EXPECT_TRUE(grid.PasteTextAt(1, 1, std::string("x, y\tz")));
  EXPECT_EQ(Row(1), "x|y|z|1,4");
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 1, 1, 3));

  // Ragged lines, a CR LF end and a final line feed (no empty last line).
  EXPECT_TRUE(grid.PasteTextAt(2, 2, std::string("1\t2\t3\r\n4\r\n\t5\n")));
  EXPECT_EQ(Row(2), "2,1|1|2|3");
  EXPECT_EQ(Row(3), "3,1|4|3,3|3,4");
  EXPECT_EQ(Row(4), "4,1||5|4,4");
  EXPECT_EQ(Row(5), "5,1|5,2|5,3|5,4");
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(2, 2, 4, 4));

  // What falls beyond the table is dropped.
  EXPECT_TRUE(grid.PasteTextAt(5, 3, std::string("p,q,r\ns")));
  EXPECT_EQ(Row(5), "5,1|5,2|p|q");

  // Without selecting, the selection is reset.
  EXPECT_TRUE(grid.PasteTextAt(1, 4, std::string("w"), false));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetCellText(1, 4), "w");
}

TEST_F(GridSelection, PasteSkipsHiddenRowsAndColumnsAndReadOnlyCells) {
  grid.SetRowHeight(2, 0);
  grid.SetColumnWidth(2, 0);
  grid.SetCellState(3, 3, gridstate::kReadOnly);
  EXPECT_TRUE(grid.PasteTextAt(1, 1, std::string("a,b,c\nd,e,f")));
  EXPECT_EQ(Row(1), "a|1,2|b|c");
  EXPECT_EQ(Row(2), "2,1|2,2|2,3|2,4");
  EXPECT_EQ(Row(3), "d|3,2|3,3|f");

  // Nothing is pasted onto a read-only cell, or without text.
  EXPECT_FALSE(grid.PasteTextAt(3, 3, std::string("z")));
  EXPECT_FALSE(grid.PasteTextAt(1, 1, std::nullopt));
  grid.SetEditable(false);
  EXPECT_FALSE(grid.PasteTextAt(1, 1, std::string("z")));
  EXPECT_EQ(grid.GetCellText(1, 1), "a");
}

TEST_F(GridSelection, OwnerCanVetoAnEditOrUndoIt) {
  grid.MarkModified(false);
  window.replies[gridnotify::kBeginEdit] = -1;
  grid.PasteTextAt(1, 1, std::string("x"));
  EXPECT_EQ(grid.GetCellText(1, 1), "1,1");
  window.replies.clear();
  window.replies[gridnotify::kEndEdit] = -1;
  grid.PasteTextAt(1, 1, std::string("x"));
  EXPECT_EQ(grid.GetCellText(1, 1), "1,1");
  EXPECT_FALSE(grid.GetModified());
  window.replies.clear();
  window.notices.clear();
  grid.PasteTextAt(1, 1, std::string("x"));
  EXPECT_EQ(grid.GetCellText(1, 1), "x");
  EXPECT_TRUE(grid.GetModified(1, 1));
  EXPECT_EQ(window.notices[0], (Notice{gridnotify::kBeginEdit, 1, 1}));
  EXPECT_EQ(window.notices[1], (Notice{gridnotify::kEndEdit, 1, 1}));
}

TEST_F(GridSelection, PasteCommandFindsItsTarget) {
  grid.SetFocusCell(4, 4);
  EXPECT_TRUE(grid.PasteClipboard(std::string("f")));
  EXPECT_EQ(grid.GetCellText(4, 4), "f");
  grid.SetSelectedRange(2, 3, 3, 4);
  EXPECT_TRUE(grid.PasteClipboard(std::string("s")));
  EXPECT_EQ(grid.GetCellText(2, 3), "s");
  grid.ResetSelection();
  EXPECT_TRUE(grid.PasteClipboard(std::string("t")));
  EXPECT_EQ(grid.GetCellText(1, 1), "t");

  // A cell being edited takes the paste into its editor.
  grid.ResetSelection();
  grid.SetFocusCell(2, 2);
  ASSERT_TRUE(grid.EditCell(2, 2, {-1, -1}, 1));
  ASSERT_EQ(window.editors.size(), 1u);
  EXPECT_TRUE(grid.PasteClipboard(std::string("e")));
  EXPECT_EQ(window.editors[0]->pastes, 1);
  EXPECT_EQ(grid.GetCellText(2, 2), "2,2");
}

TEST_F(GridSelection, CutEmptiesTheSelectedTexts) {
  grid.SetCellState(2, 2, grid.GetItemState(2, 2) | gridstate::kReadOnly);
  grid.SetSelectedRange(1, 1, 2, 2);
  const auto text = grid.CopySelection();
  grid.ClearSelectedText();
  EXPECT_EQ(text, std::optional<std::string>("1,1\t1,2\r\n2,1\t2,2"));
  EXPECT_EQ(Row(1), "||1,3|1,4");
  EXPECT_EQ(Row(2), "|2,2|2,3|2,4");
}

TEST_F(GridSelection, EditsGoThroughTheBeginEditNoticeAndEndWithTheText) {
  window.replies[gridnotify::kBeginEdit] = -1;
  EXPECT_FALSE(grid.EditCell(1, 1, {-1, -1}, 'a'));
  EXPECT_TRUE(window.editors.empty());
  window.replies.clear();
  grid.SetCellState(1, 2, gridstate::kReadOnly);
  EXPECT_FALSE(grid.EditCell(1, 2, {-1, -1}, 'a'));

  // An edit of a cell out of view scrolls it in first.
  grid.OnSize(120, 60);
  ASSERT_TRUE(grid.EditCell(5, 4, {-1, -1}, 'a'));
  const GridEditorRequest& request = window.editors.back()->request;
  GridRect rect;
  ASSERT_TRUE(grid.GetCellRect(5, 4, &rect));
  EXPECT_EQ(request.rect, rect);
  EXPECT_EQ(request.firstChar, 'a');
  grid.EndCellEditText(5, 4, "new");
  EXPECT_EQ(grid.GetCellText(5, 4), "new");
  EXPECT_FALSE(grid.CellEditingFlag(5, 4));
}
