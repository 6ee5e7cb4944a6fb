// The grid's data: counts and what changing them does to cells, fixed bits,
// colours, focus, selection and marks; invalid counts; item operations;
// virtual mode and the row and column orders.
#include <gtest/gtest.h>

#include "tests/ui/grid/grid_test_support.h"
#include "ui/grid/grid_ctrl.h"

using namespace ui;
using gridtest::RecordingReporter;
using gridtest::RecordingWindow;

namespace {

// Fills every cell with "r,c".
void Label(CGridCtrl& grid) {
  // The text records the position at the time of the call, so after a count change or a column
  // move it still tells where a cell came from.
  for (int r = 0; r < grid.GetRowCount(); ++r)
    for (int c = 0; c < grid.GetColumnCount(); ++c)
      grid.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
}

}  // namespace

TEST(GridCore, EmptyGridHasNoCells) {
  CGridCtrl grid;
  EXPECT_EQ(grid.CellAt(0, 0), nullptr);
  EXPECT_EQ(grid.GetCellText(0, 0), "");
  EXPECT_FALSE(grid.SetCellText(0, 0, "x"));
  EXPECT_FALSE(grid.SetCellState(0, 0, 0));
  EXPECT_EQ(grid.GetRowHeight(0), -1);
  EXPECT_EQ(grid.GetColumnWidth(0), -1);
  // With nothing selected the range has its maximum below its minimum (0 to -1), so code that
  // walks it from minimum to maximum visits no cell.
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(0, 0, -1, -1));
}

// One refused call. The operation text is compared with the name the reporter receives, so it must
// match that name exactly, and the member pointer lets one loop drive all six setters.
struct InvalidCount {
  const char* operation;
  bool (CGridCtrl::*set)(int);
  int value;
};

TEST(GridCore, NegativeCountsAreReportedAndRefused) {
  const InvalidCount cases[] = {
      {"SetRowCount", &CGridCtrl::SetRowCount, -1},
      {"SetColumnCount", &CGridCtrl::SetColumnCount, -2},
      {"SetFixedRowCount", &CGridCtrl::SetFixedRowCount, -1},
      {"SetFixedColumnCount", &CGridCtrl::SetFixedColumnCount, -7},
      {"SetFrozenRowCount", &CGridCtrl::SetFrozenRowCount, -1},
      {"SetFrozenColumnCount", &CGridCtrl::SetFrozenColumnCount, -1},
  };
  for (const InvalidCount& c : cases) {
    SCOPED_TRACE(c.operation);
    // A new reporter and grid for each case keep the expected single report tied to this one call.
    // The reporter is declared first and so outlives the grid that was given its address.
    RecordingReporter reporter;
    CGridCtrl grid(3, 4, 1, 1);
    grid.SetReporter(&reporter);
    EXPECT_FALSE((grid.*c.set)(c.value));
    ASSERT_EQ(reporter.invalid.size(), 1u);
    EXPECT_EQ(reporter.invalid[0].first, c.operation);
    // The refused value arrives as decimal text, for example "-7" for the fixed column case.
    EXPECT_EQ(reporter.invalid[0].second, std::to_string(c.value));
    EXPECT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetColumnCount(), 4);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
  }
  // A count of 0 is a valid count.
  CGridCtrl grid(3, 4, 1, 1);
  EXPECT_TRUE(grid.SetRowCount(0));
  // The single fixed row goes with the last table row, because there can't be more fixed rows than
  // rows.
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
}

TEST(GridCore, CountsKeepTheCellsThatSurvive) {
  CGridCtrl grid(3, 3);
  Label(grid);
  grid.SetCellData(1, 1, 99);
  ASSERT_TRUE(grid.SetRowCount(5));
  ASSERT_TRUE(grid.SetColumnCount(4));
  EXPECT_EQ(grid.GetCellText(2, 2), "2,2");
  EXPECT_EQ(grid.GetCellData(1, 1), 99);
  // Cell 4,3 lies in both an added row and the added column. It must exist as a real cell with the
  // starting state, even though it has no text yet.
  EXPECT_EQ(grid.GetCellText(4, 3), "");
  ASSERT_NE(grid.CellAt(4, 3), nullptr);
  EXPECT_EQ(grid.GetItemState(4, 3), gridstate::kReadOnly);
  ASSERT_TRUE(grid.SetRowCount(2));
  ASSERT_TRUE(grid.SetColumnCount(2));
  // Row 2 was cut off by the smaller count, so looking it up gives null rather than a stale cell.
  EXPECT_EQ(grid.CellAt(2, 0), nullptr);
  EXPECT_EQ(grid.GetCellText(1, 1), "1,1");
  // New rows and columns take the default sizes.
  EXPECT_EQ(grid.GetRowHeight(1), grid.GetDefaultCell(false, false)->GetHeight());
  EXPECT_EQ(grid.GetColumnWidth(1), grid.GetDefaultCell(false, true)->GetWidth());
}

// The rule is that a fixed count never exceeds its table count, and whichever is set last wins.
// Shrinking to 2 columns pulls 3 fixed columns down to 2, while asking for 4 fixed columns then
// grows the table from 2 to 4.
TEST(GridCore, FixedCountsAndTableCountsFollowEachOther) {
  CGridCtrl grid(5, 5, 2, 3);
  ASSERT_TRUE(grid.SetColumnCount(2));
  EXPECT_EQ(grid.GetFixedColumnCount(), 2);
  ASSERT_TRUE(grid.SetRowCount(1));
  EXPECT_EQ(grid.GetFixedRowCount(), 1);
  ASSERT_TRUE(grid.SetFixedColumnCount(4));
  EXPECT_EQ(grid.GetColumnCount(), 4);
  ASSERT_TRUE(grid.SetFixedRowCount(3));
  EXPECT_EQ(grid.GetRowCount(), 3);
  // Cells made for fixed places carry the fixed bits.
  EXPECT_EQ(grid.GetItemState(2, 3), gridstate::kReadOnly | gridstate::kFixed | gridstate::kFixedRow |
                                         gridstate::kFixedCol);
}

// Each cell gets its own colours first, so a return to kClrDefault shows which cells the change of
// fixed rows reset and which it left alone.
TEST(GridCore, ChangingFixedRowsResetsColoursAndBits) {
  CGridCtrl grid(4, 3, 2, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      grid.SetCellTextColour(r, c, 0x0000FF);
      grid.SetCellBackColour(r, c, 0x00FF00);
    }
  ASSERT_TRUE(grid.SetFixedRowCount(1));
  // Row 1 is a body row now: in the fixed column it keeps the fixed-column
  // bits and its colours; elsewhere it loses the fixed bits and its colours.
  EXPECT_EQ(grid.GetItemState(1, 0), gridstate::kReadOnly | gridstate::kFixed | gridstate::kFixedCol);
  EXPECT_EQ(grid.CellAt(1, 0)->GetBackColour(), 0x00FF00u);
  EXPECT_EQ(grid.GetItemState(1, 1), gridstate::kReadOnly);
  EXPECT_EQ(grid.CellAt(1, 1)->GetTextColour(), kClrDefault);
  EXPECT_EQ(grid.CellAt(1, 1)->GetBackColour(), kClrDefault);
  // Row 0 is fixed before and after the change, so its colours are untouched.
  EXPECT_EQ(grid.CellAt(0, 1)->GetBackColour(), 0x00FF00u);

  ASSERT_TRUE(grid.SetFixedRowCount(3));
  // Rows 1 and 2 become headings with the default colours.
  for (int r : {1, 2})
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(grid.GetItemState(r, c) & gridstate::kFixedRow);
      EXPECT_EQ(grid.CellAt(r, c)->GetBackColour(), kClrDefault);
    }
  // Row 3 is a body row throughout. Only rows that cross the boundary lose their colours.
  EXPECT_EQ(grid.CellAt(3, 2)->GetBackColour(), 0x00FF00u);

  ASSERT_TRUE(grid.SetFixedColumnCount(0));
  // Cell 3,0 was fixed only through its column and loses every fixed bit. The corner 0,0 is still
  // in a fixed row, so it keeps kFixed and drops only kFixedCol.
  EXPECT_EQ(grid.GetItemState(3, 0), gridstate::kReadOnly);
  EXPECT_EQ(grid.GetItemState(0, 0), gridstate::kReadOnly | gridstate::kFixed | gridstate::kFixedRow);
}

TEST(GridCore, CountChangesMarkTheGridModifiedAndForgetTheSortOrder) {
  CGridCtrl grid(4, 2, 1, 0);
  grid.MarkModified(false);
  EXPECT_FALSE(grid.GetModified());
  ASSERT_TRUE(grid.SortByColumn(1, true));
  EXPECT_EQ(grid.GetSortColumn(), 1);
  ASSERT_TRUE(grid.SetRowCount(6));
  EXPECT_TRUE(grid.GetModified());
  // A sort column of -1 means that no column counts as sorted, since added rows need not fit the
  // old order.
  EXPECT_EQ(grid.GetSortColumn(), -1);

  // A cell change in another column keeps the order; in the sort column it
  // drops it.
  grid.SortByColumn(1, true);
  grid.SetCellText(2, 0, "x");
  EXPECT_EQ(grid.GetSortColumn(), 1);
  EXPECT_TRUE(grid.GetModified(2, 0));
  grid.SetCellText(2, 1, "x");
  EXPECT_EQ(grid.GetSortColumn(), -1);

  // Clearing the grid's mark clears every cell's.
  grid.MarkModified(false);
  EXPECT_FALSE(grid.GetModified(2, 0));
  EXPECT_FALSE(grid.GetModified(2, 1));
}

// Selection is held both in the cell's state bits and in the grid's own record of selected cells,
// so a state change has to update the two together.
TEST(GridCore, CellStateKeepsTheSelectionMapInStep) {
  CGridCtrl grid(3, 3);
  ASSERT_TRUE(grid.SetCellState(2, 1, gridstate::kSelected));
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_TRUE(grid.IsCellSelected(2, 1));
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(2, 1, 2, 1));
  // The new state replaces the old one instead of being added to it. Writing only kReadOnly
  // therefore drops kSelected, and the count goes from 1 to 0.
  ASSERT_TRUE(grid.SetCellState(2, 1, gridstate::kReadOnly));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_FALSE(grid.IsCellSelected(2, 1));
  // Destroying a selected cell takes it out of the selection.
  grid.SetCellState(1, 1, gridstate::kSelected);
  grid.DestroyCell(1, 1);
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  // The place stays in the 3 x 3 table but holds no cell, so even a position within the counts can
  // give null.
  EXPECT_EQ(grid.CellAt(1, 1), nullptr);
}

TEST(GridCore, BackColourAlsoSetsTheColourAHoverReturnsTo) {
  CGridCtrl grid(1, 1);
  grid.SetCellState(0, 0, gridstate::kClickable | gridstate::kReadOnly);
  grid.CellAt(0, 0)->OnMouseEnter();
  // The colour changes while the mouse is over the cell. If only the current colour were set,
  // leaving the cell would bring back the one saved on entry and lose this change.
  grid.SetCellBackColour(0, 0, MakeColour(10, 20, 30));
  EXPECT_EQ(grid.CellAt(0, 0)->GetSavedBackColour(), MakeColour(10, 20, 30));
  grid.CellAt(0, 0)->OnMouseLeave();
  EXPECT_EQ(grid.CellAt(0, 0)->GetBackColour(), MakeColour(10, 20, 30));
}

TEST(GridCore, EditableNeedsTheGridAndTheCell) {
  CGridCtrl grid(2, 2);
  EXPECT_FALSE(grid.IsCellEditable(0, 0));  // cells start read-only
  // A state of 0 clears the read-only bit that new cells start with.
  grid.SetCellState(0, 0, 0);
  EXPECT_TRUE(grid.IsCellEditable(0, 0));
  grid.SetEditable(false);
  EXPECT_FALSE(grid.IsCellEditable(0, 0));
  // Row 5 is outside the table, and a missing cell counts as not editable.
  EXPECT_FALSE(grid.IsCellEditable(5, 0));
}

// A merged range, a selected cell and a focus cell are set up first, so that each has something to
// lose. Columns and fixed counts go to 0 along with the rows.
TEST(GridCore, DeleteAllRowsEmptiesEverything) {
  RecordingWindow window;
  CGridCtrl grid(4, 4, 1, 1);
  grid.AttachWindow(&window);
  grid.MergeCells({1, 1, 2, 2});
  grid.SetCellState(3, 3, gridstate::kSelected);
  grid.SetFocusCell(2, 2);
  grid.DeleteAllRows();
  EXPECT_EQ(grid.GetRowCount(), 0);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
  EXPECT_EQ(grid.GetFixedColumnCount(), 0);
  EXPECT_TRUE(grid.GetMergedRanges().empty());
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetFocusCell(), CCellID());
  EXPECT_TRUE(grid.GetModified());
}

TEST(GridCore, MergedRangesStayInsideTheTable) {
  CGridCtrl grid(5, 5);
  // The result is the index of the new range in the merged list, or -1 when the range is refused.
  EXPECT_EQ(grid.MergeCells({0, 0, 1, 1}), 0);
  EXPECT_EQ(grid.MergeCells({3, 3, 4, 4}), 1);
  // Row 5 is past the last row, 4, and the next call has its minimum above its maximum. Both are
  // refused.
  EXPECT_EQ(grid.MergeCells({3, 3, 5, 4}), -1);
  EXPECT_EQ(grid.MergeCells({2, 2, 1, 1}), -1);
  // Only rows 0 to 3 remain, so the range 3,3 to 4,4 no longer fits. It is removed whole instead
  // of being clipped to row 3.
  grid.SetRowCount(4);
  ASSERT_EQ(grid.GetMergedRanges().size(), 1u);
  EXPECT_EQ(grid.GetMergedRanges()[0], CCellRange(0, 0, 1, 1));
}

TEST(GridCore, ColumnOrderDecidesWhichCellAndWidthAColumnShows) {
  CGridCtrl grid(2, 3);
  Label(grid);
  grid.SetColumnWidth(0, 10);
  grid.SetColumnWidth(1, 20);
  grid.SetColumnWidth(2, 30);
  ASSERT_TRUE(grid.MoveColumnInOrder(2, 0));
  // Entry i is the data column shown at place i. Place 0 now shows data column 2, which gives the
  // text "1,2" and the width 30.
  EXPECT_EQ(grid.GetColumnOrder(), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(grid.GetCellText(1, 0), "1,2");
  EXPECT_EQ(grid.GetColumnWidth(0), 30);
  // A count change keeps the columns where they were shown.
  ASSERT_TRUE(grid.SetColumnCount(4));
  // The order goes back to plain counting, yet place 0 still shows "1,2" and is still 30 wide. The
  // cells and widths were themselves put into the shown order, so the former column 1 is now
  // column 2 with width 20.
  EXPECT_EQ(grid.GetColumnOrder(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(grid.GetCellText(1, 0), "1,2");
  EXPECT_EQ(grid.GetCellText(1, 1), "1,0");
  EXPECT_EQ(grid.GetColumnWidth(0), 30);
  EXPECT_EQ(grid.GetColumnWidth(2), 20);
}

TEST(GridCore, SystemColourChangeMovesOnlyUnchangedDefaults) {
  CGridCtrl grid(1, 1);
  // This default cell gets a colour of its own before the system colours change, so the new
  // colours must leave it alone.
  grid.GetDefaultCell(true, false)->SetBackColour(0x112233);
  GridSystemColours dark;
  dark.windowText = 0xEEEEEE;
  dark.window = 0x202020;
  dark.face3D = 0x303030;
  dark.shadow3D = 0x101010;
  grid.OnSysColourChange(dark);
  EXPECT_EQ(grid.GetDefaultCell(false, false)->GetTextColour(), 0xEEEEEEu);
  EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackColour(), 0x202020u);
  EXPECT_EQ(grid.GetDefaultCell(true, false)->GetBackColour(), 0x112233u);
  EXPECT_EQ(grid.GetGridBkColor(), 0x101010u);
}

// ---- Virtual mode -------------------------------------------------------------

namespace {

struct Table {
  std::vector<std::vector<std::string>> texts;
  int calls = 0;
};

// Answers for one cell. The row and column index the table unchecked, so the texts must cover
// every cell the grid asks for. The data value encodes the requested cell: data row 2, column 1
// gives 201.
bool FillFromTable(GridDisplayInfo* info, GridData user) {
  Table* table = reinterpret_cast<Table*>(user);
  ++table->calls;
  info->text = table->texts[static_cast<size_t>(info->row)][static_cast<size_t>(info->col)];
  info->data = info->row * 100 + info->col;
  return true;
}

}  // namespace

TEST(GridCore, VirtualModeAsksForEachCellThroughTheRowOrder) {
  // Row 0 is the heading, and the body rows are deliberately unsorted. The table is declared
  // before the grid because the grid keeps only its address.
  Table table{{{"h0", "h1"}, {"b", "2"}, {"a", "1"}, {"c", "3"}}};
  CGridCtrl grid;
  grid.SetVirtualMode(true);
  grid.SetCallbackFunc(&FillFromTable, reinterpret_cast<GridData>(&table));
  grid.SetRowCount(4);
  grid.SetColumnCount(2);
  grid.SetFixedRowCount(1);
  EXPECT_EQ(grid.GetCellText(2, 1), "1");
  EXPECT_EQ(grid.GetCellData(2, 1), 201);
  // The grid owns no cells in virtual mode, so setting a text or a colour is refused.
  EXPECT_FALSE(grid.SetCellText(2, 1, "x"));
  EXPECT_FALSE(grid.SetCellBackColour(2, 1, 0));

  // State bits come from the grid: fixed, selected, focused.
  grid.SetFocusCell(1, 0);
  grid.SetSelectedRange(1, 0, 1, 1);
  // Unlike a stored cell, a virtual one does not start with kReadOnly.
  EXPECT_EQ(grid.GetItemState(0, 0), gridstate::kFixed | gridstate::kFixedRow);
  EXPECT_EQ(grid.GetItemState(1, 0), gridstate::kSelected | gridstate::kFocused);
  EXPECT_EQ(grid.GetItemState(1, 1), gridstate::kSelected);

  // Sorting moves the row order, not data.
  ASSERT_TRUE(grid.SortByColumn(0, true));
  // Ascending by column 0 gives "a", "b", "c", which are data rows 2, 1 and 3. The fixed row is
  // not sorted and stays at place 0.
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 2, 1, 3}));
  // Place 1 now leads to data row 2, so the callback is asked for that row and returns "1".
  EXPECT_EQ(grid.GetCellText(1, 1), "1");
  ASSERT_TRUE(grid.SortByColumn(0, false));
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 3, 1, 2}));

  // Both arguments are places in the order, not data rows. Moving down, data row 3 leaves place 1
  // and goes in just before the row at place 3. Moving up, the next call puts data row 2 from
  // place 3 just behind the row at place 1.
  grid.MoveRowInOrder(1, 3);
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 3, 2}));
  grid.MoveRowInOrder(3, 1);
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2, 3}));
  grid.MoveRowInOrder(2, 2);  // a row dropped on itself stays
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(GridCore, AdjustRowOrderFollowsInsertedAndDeletedDataRows) {
  CGridCtrl grid;
  grid.SetVirtualMode(true);
  grid.SetRowCount(4);
  grid.SetColumnCount(1);
  // The row lands behind place 0, whereas MoveColumnInOrder(2, 0) puts its column at place 0
  // itself.
  grid.MoveRowInOrder(3, 0);  // 0 3 1 2
  ASSERT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 3, 1, 2}));
  grid.AdjustRowOrder(1, -1);  // data row 1 deleted
  // Entry 1 is removed from 0 3 1 2, leaving 0 3 2. Entries above 1 then drop by one to match the
  // renumbered data, which gives 0 2 1.
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 2, 1}));
  grid.AdjustRowOrder(1, 1);  // a data row inserted at 1
  // Entries from 1 upwards first rise by one, turning 0 2 1 into 0 3 2, and the new data row 1 is
  // then shown at place 1.
  EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 3, 2}));
}
