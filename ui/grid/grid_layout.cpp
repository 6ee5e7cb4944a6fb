// The grid's geometry from its client size: the first scrolling cell in view
// and the partial offset of a partly scrolled first column, visible ranges,
// cell origins and rectangles, hit tests and the resize borders, merged
// ranges, the scroll bars and the scroll requests, the mouse wheel, spreading
// the client area over the columns and rows, and repaint requests.
#include <algorithm>
#include <cstdlib>

#include "ui/grid/grid_ctrl.h"

namespace ui {

// False for the -1 that a missed hit test leaves in a row or column, and for every cell of a grid
// without rows or columns, so callers can pass unchecked indexes.
bool CGridCtrl::IsValid(int row, int col) const {
  return row >= 0 && row < rows_ && col >= 0 && col < cols_;
}

// Compares just the range's upper ends with the grid's size; the rest is left to the range's own
// test.
bool CGridCtrl::IsValid(const CCellRange& r) const {
  return r.IsValid() && r.maxRow < rows_ && r.maxCol < cols_;
}

// Frozen rows count only while their flag is set: with one fixed row and two frozen ones this
// gives 3, and 1 once the flag is cleared.
int CGridCtrl::FirstScrollingRow() const {
  return fixedRows_ + (frozenRowFlag_ ? frozenRows_ : 0);
}

int CGridCtrl::FirstScrollingCol() const {
  return fixedCols_ + (frozenColFlag_ ? frozenCols_ : 0);
}

// ---- The view -----------------------------------------------------------------

// Walks from the first scrolling column to the scroll position H: the first
// column that starts at or after H, or the one before it when H falls inside
// it (then the partial offset says how much of it is scrolled away).
CCellID CGridCtrl::GetTopleftNonFixedCell(bool force) const {
  // The cell and partialOffset_ are cached together. Code that changes the scroll position or the
  // bars resets topLeft_ to force a new walk; a change of sizes must do so too, or the old view is
  // kept.
  if (!force && topLeft_.row >= 0 && topLeft_.col >= 0) return topLeft_;
  const int h = scrollPos_[kHorizontalBar];
  const int v = scrollPos_[kVerticalBar];
  const int firstCol = GetFixedColumnCount(true);
  int col = firstCol;
  int offset = -h;
  int sum = 0;
  // With scrolling columns 50, 60 and 70 wide and h = 80, the loop leaves offset -30, sum 110 and
  // col on the third column. The step back below then picks the second, 30 pixels of it scrolled
  // away.
  while (sum < h && col < cols_ - 1) {
    offset = sum - h;
    sum += GetColumnWidth(col);
    ++col;
  }
  // At an exact column start nothing is cut off. With bit 0x4 set the offset is dropped as well,
  // so the step back is skipped and the view starts at the next whole column.
  if (sum == h || (barState_ & 0x4)) offset = 0;
  if (offset < 0 && col > firstCol) --col;
  int row = GetFixedRowCount(true);
  sum = 0;
  // Rows have no partial offset: the first row is the one starting at or after v. With rows of 20
  // and v = 30 that is the third row, which starts at 40.
  while (sum < v && row < rows_ - 1) {
    sum += GetRowHeight(row);
    ++row;
  }
  topLeft_ = CCellID(row, col);
  partialOffset_ = offset;
  return topLeft_;
}

int CGridCtrl::GetHorizontalOffset() const {
  // Called for its side effect: partialOffset_ is current only after the cached top left cell has
  // been brought up to date.
  GetTopleftNonFixedCell();
  return partialOffset_;
}

// Lays out rows and then columns until the client edge is reached. The entry that touches or
// crosses the edge is still counted, so the last row or column may be cut. The optional rectangle
// runs from the client's corner and so takes in the fixed cells too.
CCellRange CGridCtrl::GetVisibleNonFixedCellRange(GridRect* rect, bool force) const {
  const GridRect client = GetClientRect();
  const CCellID topLeft = GetTopleftNonFixedCell(force);
  const int firstRow = GetFixedRowCount(true);
  const int firstCol = GetFixedColumnCount(true);

  int y = GetFixedRowHeight(false);
  int row = fixedRows_;
  for (; row < rows_; ++row) {
    if (row == firstRow && topLeft.row > row) row = topLeft.row;  // past the rows scrolled away
    // The jump above may have changed row, so it is checked again before its height is read.
    if (row >= rows_) break;
    y += GetRowHeight(row);
    if (y >= client.bottom) {
      y = client.bottom;
      break;
    }
  }
  // If all rows fit, the loop ends with row equal to rows_, one past the last; the minimum brings
  // it back. A grid without rows gives -1 here.
  const int maxRow = std::min(row, rows_ - 1);

  int x = GetFixedColumnWidth(false);
  int col = fixedCols_;
  for (; col < cols_; ++col) {
    if (col == firstCol) {
      // The offset is zero or negative and moves the first scrolling column left under the columns
      // before it. It is added once, on reaching firstCol, and relies on the top left cell having
      // been fetched above.
      x += partialOffset_;
      if (topLeft.col > col) col = topLeft.col;
    }
    if (col >= cols_) break;
    x += GetColumnWidth(col);
    if (x >= client.right) {
      x = client.right;
      break;
    }
  }
  const int maxCol = std::min(col, cols_ - 1);

  const int minRow = (firstRow > fixedRows_ && !frozenRowFlag_) ? fixedRows_ : topLeft.row;
  const int minCol = (firstCol > fixedCols_ && !frozenColFlag_) ? fixedCols_ : topLeft.col;
  if (rect) *rect = {0, 0, std::min(x, client.right), std::min(y, client.bottom)};
  return {minRow, minCol, maxRow, maxCol};
}

// The fixed columns beside the scrolling rows in view: rows run from the first scrolling row to
// the client's bottom, columns from 0 to the last fixed one that fits. Without fixed columns
// maxCol comes out as -1.
CCellRange CGridCtrl::GetVisibleFixedCellRange(GridRect* rect, bool force) const {
  const GridRect client = GetClientRect();
  const CCellID topLeft = GetTopleftNonFixedCell(force);
  int y = GetFixedRowHeight(frozenRowFlag_);
  int row = topLeft.row;
  for (; row < rows_; ++row) {
    y += GetRowHeight(row);
    if (y >= client.bottom) {
      y = client.bottom;
      break;
    }
  }
  const int maxRow = std::min(row, rows_ - 1);
  const int fixedCount = GetFixedColumnCount(frozenColFlag_);
  int x = 0;
  int col = 0;
  for (; col < fixedCount; ++col) {
    x += GetColumnWidth(col);
    if (x >= client.right) {
      x = client.right;
      break;
    }
  }
  const int maxCol = std::min(col, fixedCount - 1);
  if (rect) *rect = {0, 0, x, y};
  return {topLeft.row, 0, maxRow, maxCol};
}

// Fails for an invalid cell and for one scrolled away above or to the left, leaving the point
// untouched. A cell past the right or bottom edge still gets an origin, outside the client area,
// so success doesn't mean visible.
bool CGridCtrl::GetCellOrigin(int row, int col, GridPoint* point) const {
  if (!IsValid(row, col)) return false;
  const CCellID topLeft = GetTopleftNonFixedCell();
  const int firstRow = GetFixedRowCount(true);
  const int firstCol = GetFixedColumnCount(true);
  if (row >= firstRow && row < topLeft.row) return false;
  if (col >= firstCol && col < topLeft.col) return false;
  int x = 0;
  if (col < firstCol) {
    for (int c = 0; c < col; ++c) x += GetColumnWidth(c);
  } else {
    // Sums from the first column in view, not from column 0. With 40 pixels of fixed columns, an
    // offset of -30 and a first column 60 wide, the next column starts at 40 - 30 + 60 = 70.
    x = GetFixedColumnWidth(true) + partialOffset_;
    for (int c = topLeft.col; c < col; ++c) x += GetColumnWidth(c);
  }
  int y = 0;
  if (row < firstRow) {
    for (int r = 0; r < row; ++r) y += GetRowHeight(r);
  } else {
    y = GetFixedRowHeight(true);
    for (int r = topLeft.row; r < row; ++r) y += GetRowHeight(r);
  }
  *point = {x, y};
  return true;
}

// Right and bottom are the last pixels inside the cell: an origin of 70 and a width of 60 give a
// right edge of 129. Code that needs the edge past the cell adds one, and a cell of zero width
// ends one pixel left of its start.
bool CGridCtrl::GetCellRect(int row, int col, GridRect* rect) const {
  GridPoint origin;
  if (!GetCellOrigin(row, col, &origin)) return false;
  *rect = {origin.x, origin.y, origin.x + GetColumnWidth(col) - 1, origin.y + GetRowHeight(row) - 1};
  return true;
}

// The visible part of a range: its start clipped to the first scrolling cell
// in view, its end stepped back to the last cell in view.
bool CGridCtrl::GetCellRangeRect(const CCellRange& range, GridRect* rect) const {
  if (!IsValid(range)) return false;
  const CCellID topLeft = GetTopleftNonFixedCell();
  int minRow = range.minRow;
  int minCol = range.minCol;
  // Only a start in the scrolling part is clipped. One in the fixed rows stays, since those rows
  // remain in view whatever the scroll position.
  if (minRow >= GetFixedRowCount(true) && minRow < topLeft.row) minRow = topLeft.row;
  if (minCol >= GetFixedColumnCount(true) && minCol < topLeft.col) minCol = topLeft.col;
  // The end row is tested in column minCol and the end column in row minRow. If the clipped start
  // cell is itself out of view, both ends step back past it and the range is reported as hidden.
  int maxRow = range.maxRow;
  int maxCol = range.maxCol;
  while (maxRow >= minRow && !IsCellVisible(maxRow, minCol)) --maxRow;
  while (maxCol >= minCol && !IsCellVisible(minRow, maxCol)) --maxCol;
  if (maxRow < minRow || maxCol < minCol) return false;
  GridRect first;
  GridRect last;
  if (!GetCellRect(minRow, minCol, &first) || !GetCellRect(maxRow, maxCol, &last)) return false;
  *rect = {first.left, first.top, last.right, last.bottom};
  return true;
}

// The origin's sums stop at the client area's edge: a cell far below it is
// found hidden after the visible rows, not after all rows above it (filling
// a long grid cell by cell repaints each cell, and stays linear so).
bool CGridCtrl::IsCellVisible(int row, int col) const {
  // Visible means that the cell's origin lies before the client's right and bottom edges, so a
  // partly cut cell counts. Without a window nothing is visible.
  if (!window_ || !IsValid(row, col)) return false;
  const CCellID topLeft = GetTopleftNonFixedCell();
  const int firstRow = GetFixedRowCount(true);
  const int firstCol = GetFixedColumnCount(true);
  if (row >= firstRow && row < topLeft.row) return false;
  if (col >= firstCol && col < topLeft.col) return false;
  const GridRect client = GetClientRect();
  int x = col < firstCol ? 0 : GetFixedColumnWidth(true) + partialOffset_;
  for (int c = col < firstCol ? 0 : topLeft.col; c < col && x < client.right; ++c) x += GetColumnWidth(c);
  int y = row < firstRow ? 0 : GetFixedRowHeight(true);
  for (int r = row < firstRow ? 0 : topLeft.row; r < row && y < client.bottom; ++r) y += GetRowHeight(r);
  return x < client.right && y < client.bottom;
}

// Works in two passes: first whole line steps, counted from the view as it was on entry, then
// single steps while the cell is still cut at an edge. It goes through OnHScroll and OnVScroll, so
// each step also ends a cell edit and hides the title tip.
void CGridCtrl::EnsureVisible(int row, int col) {
  if (!allowDraw_ || !IsValid(row, col)) return;
  const CCellRange visible = GetVisibleNonFixedCellRange();
  const CCellID topLeft = GetTopleftNonFixedCell();
  if (col >= GetFixedColumnCount(true)) {
    // One step for each shown column past the last visible one. Hidden columns are left out
    // because a line step already skips them.
    for (int c = visible.maxCol + 1; c <= col; ++c)
      if (GetColumnWidth(c) > 0) OnHScroll(kScrollLineDown);
    if (col <= topLeft.col) {
      // A partly scrolled first column needs a step of its own to come fully into view. With
      // column 5 first at offset -10 and column 3 wanted, the steps are 1 for column 5 and 2 for
      // columns 4 and 3.
      int steps = partialOffset_ < 0 ? 1 : 0;
      for (int c = col; c < topLeft.col; ++c)
        if (GetColumnWidth(c) > 0) ++steps;
      while (steps-- > 0) OnHScroll(kScrollLineUp);
    }
  }
  if (row >= GetFixedRowCount(true)) {
    for (int r = visible.maxRow + 1; r <= row; ++r)
      if (GetRowHeight(r) > 0) OnVScroll(kScrollLineDown);
    // No extra step as for columns, because rows are not shown with a partial offset. topLeft is
    // the copy taken on entry, so scrolling inside the loop does not change the count.
    for (int r = row; r < topLeft.row; ++r)
      if (GetRowHeight(r) > 0) OnVScroll(kScrollLineUp);
  }

  // What is still cut at the right or bottom edge scrolls line by line.
  const GridRect client = GetClientRect();
  GridRect rect;
  if (!GetCellRect(row, col, &rect)) return;
  // The right edge is inclusive, so equality with client.right already means a cut pixel. The test
  // against the fixed width stops the loop once a cell wider than the area has reached the fixed
  // columns.
  while (rect.right >= client.right && IsScrollBarShown(kHorizontalBar) &&
         GetFixedColumnWidth() < rect.left) {
    const int before = scrollPos_[kHorizontalBar];
    OnHScroll(kScrollLineDown);
    // At the end of its range the bar no longer moves; without this test the loop would not end.
    // The rectangle has to be read again after each step, as the scroll has moved it.
    if (scrollPos_[kHorizontalBar] == before || !GetCellRect(row, col, &rect)) return;
  }
  while (GetHorizontalOffset() < 0 && rect.left < GetFixedColumnWidth()) {
    const int before = scrollPos_[kHorizontalBar];
    OnHScroll(kScrollLineUp);
    if (scrollPos_[kHorizontalBar] == before || !GetCellRect(row, col, &rect)) return;
  }
  while (rect.bottom >= client.bottom && IsScrollBarShown(kVerticalBar) &&
         GetFixedRowHeight() < rect.top) {
    const int before = scrollPos_[kVerticalBar];
    OnVScroll(kScrollLineDown);
    if (scrollPos_[kVerticalBar] == before || !GetCellRect(row, col, &rect)) return;
  }
}

// Row and column are looked up separately, and -1 marks a miss in either, so a point right of the
// last column can still carry a valid row. A hit inside a merged range is returned as that range's
// first cell.
CCellID CGridCtrl::GetCellFromPt(GridPoint point, bool allowFixed, CCellID* track) const {
  const CCellID topLeft = GetTopleftNonFixedCell();
  CCellID cell;
  // Without a valid scrolling cell, for example when every row is fixed, there is nothing to hit
  // unless fixed cells are allowed.
  if (!allowFixed && !IsValid(topLeft)) {
    if (track) *track = cell;
    return cell;
  }
  const int fixedWidth = GetFixedColumnWidth(true);
  if (point.x < 0 || (!allowFixed && point.x < fixedWidth)) {
    cell.col = -1;
  } else if (point.x < fixedWidth) {
    int x = 0;
    for (int c = 0; c < GetFixedColumnCount(true); ++c) {
      x += GetColumnWidth(c);
      // The strict comparison gives each column its left pixel but not the one past its end: a
      // column from 0 to 50 takes x = 0 to 49. Hidden columns add nothing and so are passed over.
      if (x > point.x) {
        cell.col = c;
        break;
      }
    }
  } else {
    // Starts at the same place as GetCellOrigin, partial offset included, so hit tests and drawn
    // positions agree.
    int x = fixedWidth + partialOffset_;
    int c = topLeft.col;
    for (; c < cols_; ++c) {
      x += GetColumnWidth(c);
      if (x > point.x) break;
    }
    cell.col = c < cols_ ? c : -1;
  }
  const int fixedHeight = GetFixedRowHeight(true);
  if (point.y < 0 || (!allowFixed && point.y < fixedHeight)) {
    cell.row = -1;
  } else if (point.y < fixedHeight) {
    int y = 0;
    for (int r = 0; r < GetFixedRowCount(true); ++r) {
      y += GetRowHeight(r);
      if (y > point.y) {
        cell.row = r;
        break;
      }
    }
  } else {
    int y = fixedHeight;
    int r = topLeft.row;
    for (; r < rows_; ++r) {
      y += GetRowHeight(r);
      if (y > point.y) break;
    }
    cell.row = r < rows_ ? r : -1;
  }
  if (IsValid(cell)) GetTopLeftMergedCell(&cell.row, &cell.col, nullptr);
  if (track) *track = cell;
  return cell;
}

// The border tests look at the cell under the point as laid out, without the
// merged ranges (a border inside a merged heading still resizes its row).
bool CGridCtrl::MouseOverRowResizeArea(GridPoint point) const {
  if (point.x >= GetFixedColumnWidth(false)) return false;
  const CCellID topLeft = GetTopleftNonFixedCell();
  int row = -1;
  int y = 0;
  const int fixedHeight = GetFixedRowHeight(true);
  if (point.y >= 0 && point.y < fixedHeight) {
    for (int r = 0; r < GetFixedRowCount(true) && row < 0; ++r)
      if ((y += GetRowHeight(r)) > point.y) row = r;
  } else if (point.y >= fixedHeight) {
    y = fixedHeight;
    for (int r = topLeft.row; r < rows_ && row < 0; ++r)
      if ((y += GetRowHeight(r)) > point.y) row = r;
  }
  GridPoint origin;
  if (row < 0 || !GetCellOrigin(row, 0, &origin)) return false;
  const int end = origin.y + GetRowHeight(row);
  // With a capture range of 3, a row from 40 to 60 answers at 40 to 42 and at 58 and 59. The top
  // border of row 0 is left out because no row lies above it to resize.
  return (point.y - origin.y < resizeCaptureRange_ && row != 0) || end - point.y < resizeCaptureRange_;
}

// The same test turned on its side: only points over the heading rows count, and the walk over the
// scrolling columns must include the partial offset to find the column under the pointer.
bool CGridCtrl::MouseOverColumnResizeArea(GridPoint point) const {
  if (point.y >= GetFixedRowHeight(false)) return false;
  const CCellID topLeft = GetTopleftNonFixedCell();
  int col = -1;
  int x = 0;
  const int fixedWidth = GetFixedColumnWidth(true);
  if (point.x >= 0 && point.x < fixedWidth) {
    for (int c = 0; c < GetFixedColumnCount(true) && col < 0; ++c)
      if ((x += GetColumnWidth(c)) > point.x) col = c;
  } else if (point.x >= fixedWidth) {
    x = fixedWidth + partialOffset_;
    for (int c = topLeft.col; c < cols_ && col < 0; ++c)
      if ((x += GetColumnWidth(c)) > point.x) col = c;
  }
  GridPoint origin;
  if (col < 0 || !GetCellOrigin(0, col, &origin)) return false;
  const int end = origin.x + GetColumnWidth(col);
  return (point.x - origin.x < resizeCaptureRange_ && col != 0) || end - point.x < resizeCaptureRange_;
}

// ---- Merged ranges -------------------------------------------------------------

int CGridCtrl::MergeCells(const CCellRange& range) {
  if (!IsValid(range)) return -1;
  merged_.push_back(range);
  Invalidate();
  return static_cast<int>(merged_.size()) - 1;
}

int CGridCtrl::FindMergedRange(int row, int col) const {
  for (size_t i = 0; i < merged_.size(); ++i)
    if (merged_[i].InRange(row, col)) return static_cast<int>(i);
  return -1;
}

// Clears the rectangle when no part of the range is in view, since GetCellRangeRect leaves it
// untouched on failure. The repaint requests test for this empty result.
bool CGridCtrl::MergedRangeRect(const CCellRange& range, GridRect* rect) const {
  if (GetCellRangeRect(range, rect)) return true;
  *rect = {};
  return false;
}

// Moves row and col to the range's first cell, so callers that still need the original pass
// copies. The loop goes on after a match and tests later ranges against the moved cell; where
// ranges overlap, the last match sets the rectangle.
bool CGridCtrl::GetTopLeftMergedCell(int* row, int* col, GridRect* rect) const {
  bool found = false;
  for (const CCellRange& range : merged_) {
    if (!range.InRange(*row, *col)) continue;
    *row = range.minRow;
    *col = range.minCol;
    found = true;
    if (rect) MergedRangeRect(range, rect);
  }
  return found;
}

// Works as GetTopLeftMergedCell does but moves to the range's last cell; a cell outside all ranges
// is left unchanged and gives false.
bool CGridCtrl::GetBottomRightMergedCell(int* row, int* col, GridRect* rect) const {
  bool found = false;
  for (const CCellRange& range : merged_) {
    if (!range.InRange(*row, *col)) continue;
    *row = range.maxRow;
    *col = range.maxCol;
    found = true;
    if (rect) MergedRangeRect(range, rect);
  }
  return found;
}

// Selects the merged range that MergedRangeFocused and MergedRangeSelected answer for. A negative
// index ends this, and both then go back to the cell's own state.
void CGridCtrl::SetMergedDraw(int index) {
  mergedDraw_ = index >= 0;
  mergedDrawIndex_ = index >= 0 ? index : -1;
}

bool CGridCtrl::MergedRangeFocused(const CGridCellBase* cell, int, int) const {
  // The index is checked against merged_ as well as the flag, so an index past the end falls back
  // to the cell's state instead of reading outside the vector.
  if (!mergedDraw_ || mergedDrawIndex_ < 0 || static_cast<size_t>(mergedDrawIndex_) >= merged_.size())
    return cell && cell->IsFocused();
  return merged_[static_cast<size_t>(mergedDrawIndex_)].InRange(focus_);
}

// While a merged range is being drawn, one selected cell anywhere in it marks the whole as
// selected. The scan stops at the first such cell but visits the full range when there is none.
bool CGridCtrl::MergedRangeSelected(const CGridCellBase* cell, int, int) const {
  if (!mergedDraw_ || mergedDrawIndex_ < 0 || static_cast<size_t>(mergedDrawIndex_) >= merged_.size())
    return cell && cell->IsSelected();
  const CCellRange& range = merged_[static_cast<size_t>(mergedDrawIndex_)];
  for (int r = range.minRow; r <= range.maxRow; ++r)
    for (int c = range.minCol; c <= range.maxCol; ++c)
      if (IsCellSelected(r, c)) return true;
  return false;
}

// ---- Repaint requests ------------------------------------------------------------

bool CGridCtrl::RepaintCell(int row, int col) {
  GridRect rect;
  if (!allowDraw_ || !window_ || !IsCellVisible(row, col) || !GetCellRect(row, col, &rect))
    return false;
  // Copies, because the merged lookup overwrites the row and column it is given.
  int r = row;
  int c = col;
  GridRect merged;
  if (GetTopLeftMergedCell(&r, &c, &merged) && !merged.IsEmpty()) rect = merged;
  // One pixel is added on all four sides: right and bottom turn from the last pixel inside into
  // the edge past it, and left and top take in the line next to the cell. InvalidateCellRect
  // leaves out the latter.
  window_->InvalidateRect({rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1}, true);
  return true;
}

void CGridCtrl::InvalidateCellRect(int row, int col) {
  GridRect rect;
  if (!window_ || !allowDraw_ || !IsValid(row, col) || !IsCellVisible(row, col) ||
      !GetCellRect(row, col, &rect))
    return;
  int r = row;
  int c = col;
  GridRect merged;
  if (GetTopLeftMergedCell(&r, &c, &merged) && !merged.IsEmpty()) rect = merged;
  window_->InvalidateRect({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, true);
}

// Repaints the old and the new heading, both in row 0, so that neither keeps an outdated look. A
// negative column means no sorting.
void CGridCtrl::SetSortColumn(int col) {
  if (sortColumn_ >= 0) InvalidateCellRect(0, sortColumn_);
  sortColumn_ = col;
  if (col >= 0) InvalidateCellRect(0, col);
}

void CGridCtrl::InvalidateBelowFixedRows() {
  if (!window_ || !allowDraw_) return;
  const GridRect client = GetClientRect();
  // Starts at x = 0, not right of the fixed columns, because the row headings scroll along with
  // the rows.
  window_->InvalidateRect({0, GetFixedRowHeight(true), client.right, client.bottom}, true);
}

void CGridCtrl::InvalidateRightOfFixedColumns() {
  if (!window_ || !allowDraw_) return;
  const GridRect client = GetClientRect();
  window_->InvalidateRect({GetFixedColumnWidth(true), 0, client.right, client.bottom}, true);
}

// ---- Scroll bars ------------------------------------------------------------------

bool CGridCtrl::IsScrollBarShown(GridScrollBar bar) const {
  // In barState_ bit 0x1 stands for the horizontal bar shown, 0x2 for the vertical one, and 0x4
  // for the mode without a partly shown first column.
  return (barState_ & (bar == kHorizontalBar ? 0x1u : 0x2u)) != 0;
}

void CGridCtrl::SetNoPartialColumn(bool on) {
  barState_ = on ? (barState_ | 0x4) : (barState_ & ~0x4u);
  // The mode changes which column comes first and its offset, so the cached view is dropped.
  topLeft_ = CCellID();
}

// A bar's position runs from 0 to its maximum less the page plus one.
bool CGridCtrl::SetScrollPos32(GridScrollBar bar, int pos, bool) {
  const int highest = std::max(0, scrollMax_[bar] - std::max(scrollPage_[bar] - 1, 0));
  pos = std::clamp(pos, 0, highest);
  if (pos == scrollPos_[bar]) return false;
  scrollPos_[bar] = pos;
  topLeft_ = CCellID();
  if (window_) window_->ScrollBarsChanged();
  return true;
}

void CGridCtrl::ShowScrollBar(GridScrollBar bar, bool show) {
  const unsigned bit = bar == kHorizontalBar ? 0x1u : 0x2u;
  barState_ = show ? (barState_ | bit) : (barState_ & ~bit);
  // Hiding a bar also returns its direction to the start. Otherwise the view would stay scrolled
  // with no bar to bring it back.
  if (!show) scrollMax_[bar] = scrollPage_[bar] = scrollPos_[bar] = 0;
  topLeft_ = CCellID();
  if (window_) window_->ScrollBarsChanged();
}

void CGridCtrl::ResetScrollBars() {
  // The cache is dropped before the early return, so new sizes take effect in hit tests and cell
  // rectangles even while drawing is off.
  topLeft_ = CCellID();
  partialOffset_ = 0;
  if (!allowDraw_ || !window_ || windowSize_.cx <= 0 || windowSize_.cy <= 0) return;
  const int fixedWidth = GetFixedColumnWidth(true);
  const int fixedHeight = GetFixedRowHeight(true);
  // When the fixed cells fill the window in either direction, no room is left to scroll in, and
  // both bars go.
  if (fixedWidth >= windowSize_.cx || fixedHeight >= windowSize_.cy) {
    ShowScrollBar(kHorizontalBar, false);
    ShowScrollBar(kVerticalBar, false);
    return;
  }
  const int vExtent = GetVirtualHeight() - fixedHeight;
  const int hExtent = GetVirtualWidth() - fixedWidth;
  const int hRoom0 = windowSize_.cx - fixedWidth;
  const int vRoom0 = windowSize_.cy - fixedHeight;
  bool needV = vExtent > vRoom0;
  bool needH = hExtent > hRoom0;
  // A bar takes room from the other direction. With 300 pixels of room, a 290 wide extent fits,
  // but a 17 pixel vertical bar leaves 283 and so calls for the horizontal bar too. One pass is
  // enough, as each line only runs when the other bar is already needed.
  if (needV && !needH) needH = hExtent > hRoom0 - system_.verticalBarWidth;
  if (needH && !needV) needV = vExtent > vRoom0 - system_.horizontalBarHeight;
  const int hRoom = std::max(0, hRoom0 - (needV ? system_.verticalBarWidth : 0));
  const int vRoom = std::max(0, vRoom0 - (needH ? system_.horizontalBarHeight : 0));

  barState_ = (barState_ & 0x4) | (needH ? 0x1 : 0) | (needV ? 0x2 : 0);
  scrollMax_[kHorizontalBar] = needH ? hExtent : 0;
  scrollPage_[kHorizontalBar] = scrollMax_[kHorizontalBar] > 0 ? hRoom : 0;
  // The maximum is the last pixel, not the extent: an extent of 500 with 200 of room gives a
  // maximum of 499 and a highest position of 300, where the last page ends exactly at 500.
  scrollMax_[kVerticalBar] = needV ? vExtent - 1 : 0;
  scrollPage_[kVerticalBar] = scrollMax_[kVerticalBar] > 0 ? vRoom : 0;
  // An extent that shrank or a window that grew can leave the old position too far along. It is
  // clamped here directly, so the window is told once, after both bars are settled.
  for (GridScrollBar bar : {kHorizontalBar, kVerticalBar}) {
    const int highest = std::max(0, scrollMax_[bar] - std::max(scrollPage_[bar] - 1, 0));
    scrollPos_[bar] = std::clamp(scrollPos_[bar], 0, highest);
  }
  window_->ScrollBarsChanged();
}

// ---- Scroll requests -------------------------------------------------------------

bool CGridCtrl::StepScroll(GridScrollBar bar, int newPos) { return SetScrollPos32(bar, newPos); }

// The requests that both bars answer alike: a page, the thumb, the top and
// the bottom. True when the first cell in view moved by a page or the thumb
// (the caller repaints below the fixed cells); top and bottom repaint all.
bool CGridCtrl::ScrollByPage(GridScrollBar bar, GridScrollCode code, int thumb, int page, const CCellID& topLeft) {
  const int pos = scrollPos_[bar];
  // This is the bar's raw maximum, beyond the last position it can take. SetScrollPos32 clamps the
  // request, so a page down at the end changes nothing and returns false.
  const int highest = scrollMax_[bar];
  switch (code) {
    case kScrollPageDown:
      return pos < highest && StepScroll(bar, std::min(highest, pos + page));
    case kScrollPageUp:
      return pos > 0 && StepScroll(bar, std::max(0, pos - page));
    case kScrollThumbPosition:
    case kScrollThumbTrack:
      StepScroll(bar, thumb);
      // Compares first cells instead of positions. With rows of 20, dragging from 5 to 10 keeps
      // the second row on top, and no repaint is asked for. The forced walk makes sure the
      // comparison uses the new position.
      return GetTopleftNonFixedCell(true) != topLeft;
    case kScrollTop:
      if (pos > 0 && StepScroll(bar, 0)) Invalidate();
      return false;
    case kScrollBottom:
      if (pos < highest && StepScroll(bar, highest)) Invalidate();
      return false;
    default:
      return false;
  }
}

void CGridCtrl::OnVScroll(GridScrollCode code, int thumb) {
  EndCellEdit();
  if (window_) window_->HideTitleTip();
  const int pos = scrollPos_[kVerticalBar];
  const int highest = scrollMax_[kVerticalBar];
  // Taken before any scrolling, as ScrollByPage compares it with the first cell after the move.
  const CCellID topLeft = GetTopleftNonFixedCell();
  const int firstRow = GetFixedRowCount(true);
  const int page = GetClientRect().bottom - GetFixedRowHeight(true);
  bool moved = false;
  switch (code) {
    case kScrollLineDown:
      if (pos < highest && topLeft.row < rows_) {
        // Hidden rows are skipped, since a step of zero height would leave the position unchanged
        // and line down would stick at them.
        int r = topLeft.row;
        while (r < rows_ - 1 && GetRowHeight(r) == 0) ++r;
        moved = StepScroll(kVerticalBar, pos + GetRowHeight(r));
      }
      break;
    case kScrollLineUp:
      if (pos > 0 && topLeft.row > firstRow) {
        // Looks for the nearest shown row above the first one in view; its height is the distance
        // to scroll back.
        int r = topLeft.row - 1;
        while (r > firstRow && GetRowHeight(r) == 0) --r;
        moved = StepScroll(kVerticalBar, std::max(0, pos - GetRowHeight(r)));
      }
      break;
    default:
      moved = ScrollByPage(kVerticalBar, code, thumb, page, topLeft);
      break;
  }
  if (moved) InvalidateBelowFixedRows();
}

// Steps to a column start even from inside a column: at position 80 with offset -30 and a width of
// 60 the new position is 80 - 30 + 60 = 110. It requests its own repaint.
void CGridCtrl::LineRight() {
  const CCellID topLeft = GetTopleftNonFixedCell();
  if (scrollPos_[kHorizontalBar] >= scrollMax_[kHorizontalBar] || topLeft.col >= cols_) return;
  int c = topLeft.col;
  while (c < cols_ - 1 && GetColumnWidth(c) == 0) ++c;
  // To the start of the column after the first one in view.
  if (StepScroll(kHorizontalBar, scrollPos_[kHorizontalBar] + partialOffset_ + GetColumnWidth(c)))
    InvalidateRightOfFixedColumns();
}

void CGridCtrl::LineLeft() {
  const CCellID topLeft = GetTopleftNonFixedCell();
  const int pos = scrollPos_[kHorizontalBar];
  const int firstCol = GetFixedColumnCount(true);
  if (pos <= 0) return;
  int newPos;
  // From position 80 with offset -30 this goes to 50, the start of the same column. Only the next
  // step left moves on to the column before it.
  if (partialOffset_ < 0) {
    newPos = pos + partialOffset_;  // the partly shown column comes fully into view
  } else {
    if (topLeft.col <= firstCol) return;
    int c = topLeft.col - 1;
    while (c > firstCol && GetColumnWidth(c) == 0) --c;
    newPos = pos - GetColumnWidth(c);
  }
  if (StepScroll(kHorizontalBar, std::max(0, newPos))) InvalidateRightOfFixedColumns();
}

void CGridCtrl::OnHScroll(GridScrollCode code, int thumb) {
  EndCellEdit();
  if (window_) window_->HideTitleTip();
  const CCellID topLeft = GetTopleftNonFixedCell();
  const int page = GetClientRect().right - GetFixedColumnWidth(true);
  // Stays false for the line steps, which have already requested their repaint; only pages and the
  // thumb set it.
  bool moved = false;
  switch (code) {
    case kScrollLineDown:
      LineRight();
      break;
    case kScrollLineUp:
      LineLeft();
      break;
    default:
      moved = ScrollByPage(kHorizontalBar, code, thumb, page, topLeft);
      break;
  }
  if (moved) InvalidateRightOfFixedColumns();
}

void CGridCtrl::OnMouseWheel(int distance) {
  // The page setting is a marker, not a row count, so it is handled before the multiplication
  // below.
  if (rowsPerWheelNotch_ == kWheelPageScroll) {
    const int pages = distance / 120;
    for (int i = 0; i < std::abs(pages); ++i) OnVScroll(pages > 0 ? kScrollPageUp : kScrollPageDown);
    return;
  }
  // A notch is 120 and positive distances scroll up: with three rows per notch, -120 gives three
  // lines down. Integer division drops fractions, so a distance of 30 gives 90 / 120 = 0 and no
  // step.
  const int lines = distance * static_cast<int>(rowsPerWheelNotch_) / 120;
  for (int i = 0; i < std::abs(lines); ++i) OnVScroll(lines > 0 ? kScrollLineUp : kScrollLineDown);
}

// ---- Spreading the client area -----------------------------------------------------

// Adds space to sizes[i] for the shown entries from first on: the quotient to
// each, the remainder a pixel at a time to the first ones. No entry shrinks
// below one pixel.
static void SpreadSpace(std::vector<int*>& sizes, int space) {
  const int count = static_cast<int>(sizes.size());
  if (count == 0) return;
  // Division truncates toward zero, so rest has the sign of space and the loop below counts it to
  // zero from either side. Over three entries, 7 adds 3, 2 and 2, and -7 takes off 3, 2 and 2.
  const int each = space / count;
  int rest = space % count;
  for (int* size : sizes) *size += each;
  for (int* size : sizes) {
    if (rest == 0) break;
    *size += rest > 0 ? 1 : -1;
    rest += rest > 0 ? -1 : 1;
  }
  // Raising entries to one pixel can leave the total larger than the space asked for; the callers'
  // ResetScrollBars then decides whether a bar is needed.
  for (int* size : sizes) *size = std::max(*size, 1);
}

void CGridCtrl::ExpandColumnsToFit(bool expandFixed) {
  // Holds pointers into colWidths_, found through colOrder_ because widths are not stored in
  // display order. The vector must not be resized until SpreadSpace has run. Hidden columns are
  // left out and so stay hidden.
  std::vector<int*> widths;
  for (int c = expandFixed ? 0 : GetFixedColumnCount(true); c < cols_; ++c)
    if (GetColumnWidth(c) > 0) widths.push_back(&colWidths_[static_cast<size_t>(colOrder_[static_cast<size_t>(c)])]);
  if (widths.empty()) return;
  // Hidden before the client rectangle is read, so the columns are spread over the width without
  // regard to the old horizontal bar.
  ShowScrollBar(kHorizontalBar, false);
  const GridRect client = GetClientRect();
  if (client.IsEmpty()) return;
  // Negative when the columns are wider than the client area, in which case they shrink.
  SpreadSpace(widths, client.Width() - GetVirtualWidth());
  Invalidate();
  ResetScrollBars();
}

// The same steps as for columns, except that rowHeights_ is indexed by the row itself, with no
// order table between.
void CGridCtrl::ExpandRowsToFit(bool expandFixed) {
  std::vector<int*> heights;
  for (int r = expandFixed ? 0 : GetFixedRowCount(true); r < rows_; ++r)
    if (GetRowHeight(r) > 0) heights.push_back(&rowHeights_[static_cast<size_t>(r)]);
  if (heights.empty()) return;
  ShowScrollBar(kVerticalBar, false);
  const GridRect client = GetClientRect();
  if (client.IsEmpty()) return;
  SpreadSpace(heights, client.Height() - GetVirtualHeight());
  Invalidate();
  ResetScrollBars();
}

void CGridCtrl::ExpandToFit(bool expandFixed) {
  ExpandColumnsToFit(expandFixed);
  ExpandRowsToFit(expandFixed);
  // Fitting the rows can remove or add the vertical bar and so change the client width, which is
  // why the columns are fitted a second time.
  ExpandColumnsToFit(expandFixed);
  Invalidate();
}

}  // namespace ui
