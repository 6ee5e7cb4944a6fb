// The grid's geometry: scroll bars from the client size, cell rectangles,
// hit tests on and around borders, the partly scrolled first column, line,
// page and wheel scrolling, frozen rows, merged ranges in view, spreading the
// client area, and the rectangles handed to the window for repainting.
//
// The standard fixture: 10 x 10 cells of 50 x 20 pixels, one fixed row and
// column, in a window of 200 x 100 with 16-pixel scroll bars. Fixed width 50,
// height 20; scrolling extents 450 (across) and 180 (down); both bars show,
// leaving a client of 184 x 84.
#include <gtest/gtest.h>

#include "tests/ui/grid/grid_test_support.h"
#include "ui/grid/grid_ctrl.h"

using namespace ui;
using gridtest::RecordingWindow;

namespace {

class GridLayout : public ::testing::Test {
 protected:
  void SetUp() override { Build(GridSystemInfo{}); }
  void Build(const GridSystemInfo& system) {
    grid = std::make_unique<CGridCtrl>(10, 10, 1, 1, system);
    grid->AttachWindow(&window);
    gridtest::Shape(*grid, 20, 50);
    grid->OnSize(200, 100);
  }
  int V() const { return grid->GetScrollPos32(kVerticalBar); }
  int H() const { return grid->GetScrollPos32(kHorizontalBar); }

  RecordingWindow window;
  std::unique_ptr<CGridCtrl> grid;
};

}  // namespace

TEST_F(GridLayout, ScrollBarsFollowTheExtentsAndTheRoomLeft) {
  EXPECT_TRUE(grid->IsScrollBarShown(kHorizontalBar));
  EXPECT_TRUE(grid->IsScrollBarShown(kVerticalBar));
  EXPECT_EQ(grid->GetClientRect(), (GridRect{0, 0, 184, 84}));
  // Across: maximum = the extent, page = 200 - 50 - 16.
  EXPECT_EQ(grid->GetScrollMax(kHorizontalBar), 450);
  EXPECT_EQ(grid->GetScrollPage(kHorizontalBar), 134);
  // Down: maximum = the extent - 1, page = 100 - 20 - 16.
  EXPECT_EQ(grid->GetScrollMax(kVerticalBar), 179);
  EXPECT_EQ(grid->GetScrollPage(kVerticalBar), 64);
  // The last position shows the end of the table: 180 - 64.
  grid->OnVScroll(kScrollBottom);
  EXPECT_EQ(V(), 116);

  // Fixed columns as wide as the window hide both bars.
  grid->SetColumnWidth(0, 200);
  EXPECT_FALSE(grid->IsScrollBarShown(kHorizontalBar));
  EXPECT_FALSE(grid->IsScrollBarShown(kVerticalBar));
  EXPECT_EQ(V(), 0);

  // A table that fits needs no bar; one that only fits beside the other bar
  // needs both.
  grid->SetColumnWidth(0, 50);
  grid->SetRowCount(4);   // 80 high: fits 100
  grid->SetColumnCount(3);  // 150 wide: fits 200
  EXPECT_FALSE(grid->IsScrollBarShown(kHorizontalBar));
  EXPECT_FALSE(grid->IsScrollBarShown(kVerticalBar));
  grid->SetColumnWidth(2, 90);  // 190 wide: fits 200, but not 200 - 16
  grid->SetRowHeight(3, 70);    // 130 high: needs the vertical bar
  EXPECT_TRUE(grid->IsScrollBarShown(kHorizontalBar));
  EXPECT_TRUE(grid->IsScrollBarShown(kVerticalBar));
}

TEST_F(GridLayout, CellRectanglesAreInclusive) {
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(1, 1, &rect));
  EXPECT_EQ(rect, (GridRect{50, 20, 99, 39}));
  ASSERT_TRUE(grid->GetCellRect(0, 0, &rect));
  EXPECT_EQ(rect, (GridRect{0, 0, 49, 19}));
  grid->SetColumnWidth(3, 0);
  ASSERT_TRUE(grid->GetCellRect(1, 4, &rect));
  EXPECT_EQ(rect.left, 150);
  EXPECT_FALSE(grid->GetCellRect(10, 0, &rect));
}

struct HitCase {
  GridPoint point;
  bool allowFixed;
  CCellID cell;
};

TEST_F(GridLayout, HitTestsFindTheCellUnderAPoint) {
  const HitCase cases[] = {
      {{49, 25}, true, {1, 0}},    // last pixel of the fixed column
      {{49, 25}, false, {1, -1}},  // fixed cells only when allowed
      {{50, 25}, true, {1, 1}},    // first pixel of column 1
      {{99, 39}, true, {1, 1}},
      {{100, 40}, true, {2, 2}},
      {{0, 0}, true, {0, 0}},
      {{0, 0}, false, {-1, -1}},
      {{-1, 5}, true, {0, -1}},
      {{183, 83}, true, {4, 3}},
      {{600, 25}, true, {1, -1}},  // right of the last column
      {{60, 400}, true, {-1, 1}},  // below the last row
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " " << c.allowFixed);
    CCellID tracked(7, 7);
    EXPECT_EQ(grid->GetCellFromPt(c.point, c.allowFixed, &tracked), c.cell);
    EXPECT_EQ(tracked, c.cell);
  }
}

TEST_F(GridLayout, PartlyScrolledFirstColumnIsShiftedAndLineScrollingAlignsIt) {
  grid->OnHScroll(kScrollThumbTrack, 30);
  EXPECT_EQ(H(), 30);
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(1, 1));
  EXPECT_EQ(grid->GetHorizontalOffset(), -30);
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(1, 1, &rect));
  EXPECT_EQ(rect, (GridRect{20, 20, 69, 39}));
  // Behind the fixed column the point is in the fixed column; right of it in
  // the partly shown one.
  EXPECT_EQ(grid->GetCellFromPt({45, 25}), CCellID(1, 0));
  EXPECT_EQ(grid->GetCellFromPt({69, 25}), CCellID(1, 1));
  EXPECT_EQ(grid->GetCellFromPt({70, 25}), CCellID(1, 2));

  grid->OnHScroll(kScrollLineDown);  // to the start of column 2
  EXPECT_EQ(H(), 50);
  EXPECT_EQ(grid->GetHorizontalOffset(), 0);
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(1, 2));
  grid->OnHScroll(kScrollThumbTrack, 30);
  grid->OnHScroll(kScrollLineUp);  // the partly shown column comes into view
  EXPECT_EQ(H(), 0);

  // With partial columns switched off the first column in view starts whole.
  grid->SetNoPartialColumn(true);
  grid->OnHScroll(kScrollThumbTrack, 30);
  EXPECT_EQ(grid->GetHorizontalOffset(), 0);
  EXPECT_EQ(grid->GetTopleftNonFixedCell(true), CCellID(1, 2));
}

TEST_F(GridLayout, LineScrollingSkipsHiddenRowsAndColumns) {
  grid->SetColumnWidth(2, 0);
  grid->OnHScroll(kScrollLineDown);
  EXPECT_EQ(H(), 50);  // column 1 scrolled away
  grid->OnHScroll(kScrollLineDown);
  EXPECT_EQ(H(), 100);  // past hidden column 2 and column 3
  grid->OnHScroll(kScrollLineUp);
  EXPECT_EQ(H(), 50);  // back over column 3
  grid->OnHScroll(kScrollLineUp);
  EXPECT_EQ(H(), 0);

  grid->SetRowHeight(1, 0);
  grid->OnVScroll(kScrollLineDown);
  EXPECT_EQ(V(), 20);  // the hidden row 1 then row 2
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(3, 1));
  grid->OnVScroll(kScrollLineUp);
  EXPECT_EQ(V(), 0);
  // The visible window is repainted below the fixed rows only when it moved.
  window.invalidated.clear();
  grid->OnVScroll(kScrollLineUp);
  EXPECT_TRUE(window.invalidated.empty());
  grid->OnVScroll(kScrollPageDown);
  EXPECT_EQ(V(), 64);
  ASSERT_FALSE(window.invalidated.empty());
  EXPECT_EQ(window.invalidated.back(), (GridRect{0, 20, 184, 84}));
}

TEST_F(GridLayout, WheelScrollsRowsPerNotch) {
  grid->OnVScroll(kScrollThumbTrack, 100);
  ASSERT_EQ(grid->GetTopleftNonFixedCell(), CCellID(6, 1));
  grid->OnMouseWheel(120);  // three rows up
  EXPECT_EQ(V(), 40);
  grid->OnMouseWheel(-240);  // six rows down
  EXPECT_EQ(V(), 116);  // stopped at the end

  GridSystemInfo oneRow;
  oneRow.wheelScrollLines = 1;
  Build(oneRow);
  grid->OnMouseWheel(-60);  // half a notch of one row: nothing
  EXPECT_EQ(V(), 0);
  grid->OnMouseWheel(-120);
  EXPECT_EQ(V(), 20);

  GridSystemInfo pages;
  pages.wheelScrollLines = kWheelPageScroll;
  Build(pages);
  grid->OnMouseWheel(-120);  // one page: 84 - 20
  EXPECT_EQ(V(), 64);
}

TEST_F(GridLayout, VisibleRangesAndEnsureVisible) {
  GridRect rect;
  EXPECT_EQ(grid->GetVisibleNonFixedCellRange(&rect), CCellRange(1, 1, 4, 3));
  EXPECT_EQ(rect, (GridRect{0, 0, 184, 84}));
  EXPECT_EQ(grid->GetVisibleFixedCellRange(&rect), CCellRange(1, 0, 4, 0));
  EXPECT_TRUE(grid->IsCellVisible(4, 3));
  EXPECT_FALSE(grid->IsCellVisible(5, 3));

  grid->EnsureVisible(8, 8);
  ASSERT_TRUE(grid->GetCellRect(8, 8, &rect));
  EXPECT_GE(rect.left, 50);
  EXPECT_GE(rect.top, 20);
  EXPECT_LT(rect.right, 184);
  EXPECT_LT(rect.bottom, 84);
  grid->EnsureVisible(1, 1);
  EXPECT_EQ(H(), 0);
  EXPECT_EQ(V(), 0);
  grid->OnHScroll(kScrollThumbTrack, 30);
  grid->EnsureVisible(1, 1);  // the partly shown column is brought in whole
  EXPECT_EQ(H(), 0);

  // Without a window nothing is visible.
  grid->AttachWindow(nullptr);
  EXPECT_FALSE(grid->IsCellVisible(1, 1));
}

TEST_F(GridLayout, FrozenRowsStayUnderTheHeadings) {
  ASSERT_TRUE(grid->SetFrozenRowCount(1));
  grid->OnVScroll(kScrollThumbTrack, 40);
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(4, 1));
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(1, 1, &rect));
  EXPECT_EQ(rect.top, 20);
  ASSERT_TRUE(grid->GetCellRect(4, 1, &rect));
  EXPECT_EQ(rect.top, 40);
  EXPECT_FALSE(grid->GetCellRect(2, 1, &rect));
  EXPECT_EQ(grid->GetCellFromPt({60, 45}), CCellID(4, 1));
  EXPECT_EQ(grid->GetCellFromPt({60, 25}), CCellID(1, 1));
  EXPECT_EQ(grid->GetVisibleNonFixedCellRange().minRow, 1);
  // Line up stops at the first row after the frozen ones.
  grid->OnVScroll(kScrollLineUp);
  grid->OnVScroll(kScrollLineUp);
  EXPECT_EQ(V(), 0);
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(2, 1));
}

TEST_F(GridLayout, MergedRangeShowsOnlyItsVisiblePart) {
  ASSERT_EQ(grid->MergeCells({1, 1, 2, 3}), 0);
  int row = 2;
  int col = 3;
  GridRect rect;
  ASSERT_TRUE(grid->GetTopLeftMergedCell(&row, &col, &rect));
  EXPECT_EQ(CCellID(row, col), CCellID(1, 1));
  EXPECT_EQ(rect, (GridRect{50, 20, 199, 59}));
  EXPECT_EQ(grid->GetCellFromPt({160, 50}), CCellID(1, 1));

  grid->OnHScroll(kScrollLineDown);  // column 1 scrolled away
  ASSERT_TRUE(grid->GetTopLeftMergedCell(&row, &col, &rect));
  EXPECT_EQ(rect, (GridRect{50, 20, 149, 59}));
  row = 1;
  col = 1;
  ASSERT_TRUE(grid->GetBottomRightMergedCell(&row, &col, nullptr));
  EXPECT_EQ(CCellID(row, col), CCellID(2, 3));
  row = 5;
  EXPECT_FALSE(grid->GetTopLeftMergedCell(&row, &col, &rect));
}

TEST_F(GridLayout, MergedRangeAcrossTheFixedRowKeepsItsHeading) {
  ASSERT_EQ(grid->MergeCells({0, 2, 2, 2}), 0);
  EXPECT_EQ(grid->GetCellFromPt({120, 50}), CCellID(0, 2));
  EXPECT_EQ(grid->GetCellFromPt({120, 50}, false), CCellID(0, 2));
  int row = 2;
  int col = 2;
  GridRect rect;
  ASSERT_TRUE(grid->GetTopLeftMergedCell(&row, &col, &rect));
  EXPECT_EQ(rect, (GridRect{100, 0, 149, 59}));
  grid->OnVScroll(kScrollLineDown);  // row 1 scrolled away: the heading stays
  ASSERT_TRUE(grid->GetTopLeftMergedCell(&row, &col, &rect));
  EXPECT_EQ(rect, (GridRect{100, 0, 149, 39}));
}

TEST_F(GridLayout, ResizeBordersLieInTheFixedBands) {
  struct Case {
    GridPoint point;
    bool rowBorder;
    bool colBorder;
  } cases[] = {
      {{10, 21}, true, false},   // just below the top of row 1
      {{10, 30}, false, false},  // middle of row 1
      {{10, 38}, true, false},   // just above the bottom of row 1
      {{10, 1}, false, false},   // the top of row 0 is no border
      {{60, 21}, false, false},  // outside the fixed column
      {{51, 5}, false, true},    // just right of the left edge of column 1
      {{75, 5}, false, false},
      {{48, 5}, false, true},    // just left of the right edge of column 0
      {{2, 5}, false, false},    // the left of column 0 is no border
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(grid->MouseOverRowResizeArea(c.point), c.rowBorder);
    EXPECT_EQ(grid->MouseOverColumnResizeArea(c.point), c.colBorder);
  }
}

TEST_F(GridLayout, RepaintRequestsCoverTheCellOrItsMergedRange) {
  window.invalidated.clear();
  ASSERT_TRUE(grid->RepaintCell(1, 1));
  ASSERT_EQ(window.invalidated.size(), 1u);
  EXPECT_EQ(window.invalidated[0], (GridRect{49, 19, 100, 40}));
  grid->MergeCells({2, 1, 2, 2});
  window.invalidated.clear();
  ASSERT_TRUE(grid->RepaintCell(2, 2));
  EXPECT_EQ(window.invalidated[0], (GridRect{49, 39, 150, 60}));
  EXPECT_FALSE(grid->RepaintCell(9, 9));  // not in view
  grid->SetAllowDraw(false);
  EXPECT_FALSE(grid->RepaintCell(1, 1));

  // Marking another heading column repaints the old and the new heading.
  grid->SetAllowDraw(true);
  grid->SetSortColumn(1);
  window.invalidated.clear();
  grid->SetSortColumn(2);
  EXPECT_EQ(window.invalidated, (std::vector<GridRect>{{50, 0, 100, 20}, {100, 0, 150, 20}}));
}

TEST(GridExpand, ColumnsShareTheClientWidth) {
  RecordingWindow window;
  CGridCtrl grid(3, 4);
  grid.AttachWindow(&window);
  const int widths[] = {10, 0, 20, 33};
  for (int c = 0; c < 4; ++c) grid.SetColumnWidth(c, widths[c]);
  grid.OnSize(200, 100);
  ASSERT_FALSE(grid.IsScrollBarShown(kVerticalBar));
  grid.ExpandColumnsToFit();
  // 137 pixels over three shown columns: 45 each, the 2 left over to the
  // first two; the hidden column gets nothing.
  EXPECT_EQ(grid.GetColumnWidth(0), 56);
  EXPECT_EQ(grid.GetColumnWidth(1), 0);
  EXPECT_EQ(grid.GetColumnWidth(2), 66);
  EXPECT_EQ(grid.GetColumnWidth(3), 78);

  // Too wide: the space is taken back the same way.
  for (int c = 0; c < 4; ++c) grid.SetColumnWidth(c, c == 1 ? 0 : 100);
  grid.OnSize(200, 100);
  grid.ExpandColumnsToFit();
  EXPECT_EQ(grid.GetColumnWidth(0) + grid.GetColumnWidth(2) + grid.GetColumnWidth(3), 200);
  EXPECT_EQ(grid.GetColumnWidth(0), 66);
  EXPECT_EQ(grid.GetColumnWidth(3), 67);
  EXPECT_FALSE(grid.IsScrollBarShown(kHorizontalBar));
}

TEST(GridExpand, OnlyScrollingColumnsWithoutExpandFixedAndRowsToo) {
  RecordingWindow window;
  CGridCtrl grid(4, 3, 1, 1);
  grid.AttachWindow(&window);
  gridtest::Shape(grid, 10, 30);
  grid.OnSize(200, 100);
  grid.ExpandColumnsToFit(false);
  EXPECT_EQ(grid.GetColumnWidth(0), 30);
  EXPECT_EQ(grid.GetColumnWidth(1), 85);
  EXPECT_EQ(grid.GetColumnWidth(2), 85);
  grid.ExpandToFit(true);
  EXPECT_EQ(grid.GetVirtualWidth(), 200);
  EXPECT_EQ(grid.GetVirtualHeight(), 100);
  EXPECT_EQ(grid.GetRowHeight(0), 25);

  // A panel-like grid with more rows than fit: after the rows overflow, the
  // columns share the width left beside the vertical bar.
  CGridCtrl tall(30, 3);
  tall.AttachWindow(&window);
  gridtest::Shape(tall, 22, 40);
  tall.OnSize(122, 220);
  ASSERT_TRUE(tall.IsScrollBarShown(kVerticalBar));
  tall.ExpandColumnsToFit();
  EXPECT_EQ(tall.GetVirtualWidth(), 122 - 16);
  EXPECT_FALSE(tall.IsScrollBarShown(kHorizontalBar));
}
