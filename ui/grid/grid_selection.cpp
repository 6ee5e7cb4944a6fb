// The grid's focus cell and selection (held both as state bit 0x0002 of the
// cells and as the selected-cell map, which SetCellState keeps in step), the
// selection as clipboard text, pasting text, and the checked text changes
// that edits, cuts and pastes go through.
#include <algorithm>

#include "ui/grid/grid_ctrl.h"
#include "ui/grid/grid_text.h"

namespace ui {

// ---- Focus ------------------------------------------------------------------

CCellID CGridCtrl::SetFocusCell(int row, int col) {
  // Returns the focus held before the call, which is also the current one when nothing changes. A
  // row or column of -1 means no focus and passes through, while an index inside the headings
  // moves to the first scrolling one: with two fixed rows, row 0 becomes row 2.
  CCellID cell(row, col);
  if (cell == focus_) return focus_;
  const CCellID previous = focus_;
  if (cell.row != -1 && cell.row < FirstScrollingRow()) cell.row = FirstScrollingRow();
  if (cell.col != -1 && cell.col < FirstScrollingCol()) cell.col = FirstScrollingCol();
  focus_ = cell;

  // Heading cells are repainted only along an axis that really moved, so a step down within one
  // column leaves the column headings alone.
  auto repaintHeadings = [this](const CCellID& at, const CCellID& other) {
    if (!trackFocusCell_) return;
    if (at.col != other.col)
      for (int r = 0; r < fixedRows_; ++r) RepaintCell(r, at.col);
    if (at.row != other.row)
      for (int c = 0; c < fixedCols_; ++c) RepaintCell(at.row, c);
  };
  if (IsValid(previous)) {
    SetCellState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~gridstate::kFocused);
    RepaintCell(previous.row, previous.col);
    repaintHeadings(previous, focus_);
  }
  if (IsValid(focus_)) {
    SetCellState(focus_.row, focus_.col, GetItemState(focus_.row, focus_.col) | gridstate::kFocused);
    RepaintCell(focus_.row, focus_.col);
    repaintHeadings(focus_, previous);
  }
  return previous;
}

// ---- Selection ----------------------------------------------------------------

bool CGridCtrl::IsCellSelected(int row, int col) const {
  // While selection is disabled the answer is false, even for a cell whose state bit is still set.
  if (!enableSelection_) return false;
  if (virtualMode_) return selected_.count(SelectionKey(row, col)) != 0;
  const CGridCellBase* cell = CellAt(row, col);
  return cell && cell->IsSelected();
}

CCellRange CGridCtrl::GetSelectedRange() const {
  // Starts inverted, so the first selected cell sets all four bounds. With nothing selected it
  // stays inverted, which callers detect with IsValid. The result is a bounding box and may hold
  // unselected cells: (2,5) and (4,1) give rows 2 to 4, columns 1 to 5.
  CCellRange range(rows_, cols_, -1, -1);
  for (const auto& entry : selected_) {
    const CCellID& cell = entry.second;
    range.minRow = std::min(range.minRow, cell.row);
    range.minCol = std::min(range.minCol, cell.col);
    range.maxRow = std::max(range.maxRow, cell.row);
    range.maxCol = std::max(range.maxCol, cell.col);
  }
  return range;
}

// Changes the flag alone: entries already in selected_ stay there, and nothing is repainted.
void CGridCtrl::EnableSelection(bool on) { enableSelection_ = on; }

// The Select functions, ResetSelection and PasteTextAt change the selection through here. With
// select true the new range replaces the old selection; with select false only the cells of the
// range are cleared. An invalid range selects nothing, which is how ResetSelection empties the
// selection.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint,
                                 bool select) {
  if (!enableSelection_) return;
  const CCellRange visible = GetVisibleNonFixedCellRange();

  // Bounds inside the headings move to the first selectable row or column. Negative bounds are
  // left alone so that the -1 range of ResetSelection stays invalid.
  const int lowestCol = fixedColsInRowSelection_ ? 0 : FirstScrollingCol();
  if (minCol >= 0 && minCol < lowestCol) minCol = lowestCol;
  if (maxCol >= 0 && maxCol < lowestCol) maxCol = lowestCol;
  const int firstRow = FirstScrollingRow();
  if (minRow >= 0 && minRow < firstRow) minRow = firstRow;
  if (maxRow >= 0 && maxRow < firstRow) maxRow = firstRow;
  CCellRange range(minRow, minCol, maxRow, maxCol);

  // A merged range that the selection touches is selected whole (and may
  // bring in further merged ranges).
  for (bool widened = range.IsValid(); widened;) {
    widened = false;
    for (const CCellRange& m : merged_) {
      const bool touches = m.minRow <= range.maxRow && m.maxRow >= range.minRow &&
                           m.minCol <= range.maxCol && m.maxCol >= range.minCol;
      if (!touches) continue;
      const CCellRange wider(std::min(range.minRow, m.minRow), std::min(range.minCol, m.minCol),
                             std::max(range.maxRow, m.maxRow), std::max(range.maxCol, m.maxCol));
      if (wider != range) {
        range = wider;
        widened = true;
      }
    }
  }

  if (select) {
    // Works on a copy, since SetCellState also updates selected_ and would disturb a loop over the
    // live map.
    const SelectionMap old = selected_;
    for (const auto& [key, cell] : old) {
      // A cell that is no longer in the grid has no state to clear, so its entry is dropped from
      // the map directly.
      if (!IsValid(cell)) {
        selected_.erase(key);
        continue;
      }
      SetCellState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~gridstate::kSelected);
      // Cells inside the new range are not repainted here; the loop over the range below selects
      // them again and repaints them then.
      if (!range.InRange(cell) && visible.InRange(cell)) RepaintCell(cell.row, cell.col);
    }
  }
  // Cells kept in previousSelected_ are selected again beside the new range, except in a list
  // limited to a single row, where they would add further rows.
  if (!(listMode_ && singleRowSelection_) && range.IsValid()) {
    for (const auto& [key, cell] : previousSelected_) {
      if (!IsValid(cell)) continue;
      SetCellState(cell.row, cell.col, GetItemState(cell.row, cell.col) | gridstate::kSelected);
      if (visible.InRange(cell)) RepaintCell(cell.row, cell.col);
    }
  }
  if (IsValid(range)) {
    for (int r = range.minRow; r <= range.maxRow; ++r)
      for (int c = range.minCol; c <= range.maxCol; ++c) {
        // Cells already in the wanted state are skipped, which saves both the state change and the
        // repaint.
        if (IsCellSelected(r, c) == select) continue;
        const unsigned state = GetItemState(r, c);
        SetCellState(r, c, select ? state | gridstate::kSelected : state & ~gridstate::kSelected);
        if (visible.InRange(r, c) || IsCellVisible(r, c)) RepaintCell(r, c);
      }
  }
  if (forceRepaint && window_ && allowDraw_) window_->UpdateNow();
}

void CGridCtrl::SelectAllCells() {
  if (!enableSelection_) return;
  SetSelectedRange(fixedRows_, fixedCols_, rows_ - 1, cols_ - 1, false, true);
}

void CGridCtrl::SelectColumnRange(const CCellID& cell, bool forceRepaint, bool select) {
  if (!enableSelection_ || cell.col < fixedCols_ || !IsValid(cell)) return;
  // Without single-column selection the range runs from selectionStart_ to the cell in either
  // direction: a start at column 5 and a cell in column 3 select columns 3 to 5.
  if (singleColSelection_)
    SetSelectedRange(fixedRows_, cell.col, rows_ - 1, cell.col, forceRepaint, select);
  else
    SetSelectedRange(fixedRows_, std::min(selectionStart_.col, cell.col), rows_ - 1,
                     std::max(selectionStart_.col, cell.col), forceRepaint, select);
}

void CGridCtrl::SelectRowRange(const CCellID& cell, bool forceRepaint, bool select) {
  if (!enableSelection_ || cell.row < fixedRows_ || !IsValid(cell)) return;
  // SetSelectedRange applies the same flag when it clamps columns, so the two must agree for fixed
  // columns to join a row selection.
  const int firstCol = fixedColsInRowSelection_ ? 0 : fixedCols_;
  if (listMode_ && singleRowSelection_)
    SetSelectedRange(cell.row, firstCol, cell.row, cols_ - 1, forceRepaint, select);
  else
    SetSelectedRange(std::min(selectionStart_.row, cell.row), firstCol,
                     std::max(selectionStart_.row, cell.row), cols_ - 1, forceRepaint, select);
}

void CGridCtrl::SelectCellRange(const CCellID& cell, bool forceRepaint, bool select) {
  if (!enableSelection_ || !IsValid(cell) || cell.row < fixedRows_ || cell.col < fixedCols_) return;
  SetSelectedRange(std::min(selectionStart_.row, cell.row), std::min(selectionStart_.col, cell.col),
                   std::max(selectionStart_.row, cell.row), std::max(selectionStart_.col, cell.col),
                   forceRepaint, select);
}

void CGridCtrl::OnEditSelectAll() {
  SendNotify(gridnotify::kSelectionChanging, leftClickCell_.row, leftClickCell_.col);
  SelectAllCells();
  SendNotify(gridnotify::kSelectionChanged, focus_.row, focus_.col);
}

void CGridCtrl::ResetSelection() {
  // Cleared so that a later range does not bring these cells back.
  previousSelected_.clear();
  SetSelectedRange(-1, -1, -1, -1, false, true);
  SetFocusCell(-1, -1);
}

// mouseMode_ decides what the cell extends, so the heading click handlers set it before they call
// this.
void CGridCtrl::OnSelecting(const CCellID& cell) {
  if (!enableSelection_) return;
  switch (mouseMode_) {
    case kMouseSelectAll: SelectAllCells(); break;
    case kMouseSelectCols: SelectColumnRange(cell); break;
    case kMouseSelectRows: SelectRowRange(cell); break;
    case kMouseSelectCells: SelectCellRange(cell); break;
    default: break;
  }
}

void CGridCtrl::OnFixedRowClick(const CCellID& cell) {
  if (!IsValid(cell)) return;
  // Sorting comes before selecting because SortByColumn resets the selection and would wipe out a
  // column selected first.
  if (sortOnClick_) {
    // A click on the column already sorted ascending turns it to descending; any other click sorts
    // ascending.
    const bool ascending = !(cell.col == sortColumn_ && ascending_);
    SortByColumn(cell.col, ascending);
    Invalidate();
  }
  if (!fixedRowSelection_) return;
  if (cell.col >= fixedCols_) {
    mouseMode_ = kMouseSelectCols;
    OnSelecting(cell);
  } else if (cell.row < fixedRows_) {
    mouseMode_ = kMouseSelectAll;
    OnSelecting(cell);
  }
}

void CGridCtrl::OnFixedColumnClick(const CCellID& cell) {
  if (!IsValid(cell) || !fixedColSelection_) return;
  // A click in the corner, where fixed rows and fixed columns meet, selects the whole grid.
  mouseMode_ = cell.row < fixedRows_ ? kMouseSelectAll : kMouseSelectRows;
  OnSelecting(cell);
}

// ---- Clipboard text -------------------------------------------------------------

std::optional<std::string> CGridCtrl::CopySelection() const {
  const CCellRange range = GetSelectedRange();
  if (!IsValid(range)) return std::nullopt;
  if (virtualMode_ && window_) window_->CacheHint(range);
  std::string text;
  bool firstLine = true;
  for (int r = range.minRow; r <= range.maxRow; ++r) {
    // Hidden rows and columns are left out entirely, without a line break or tab of their own.
    if (GetRowHeight(r) <= 0) continue;
    if (!firstLine) text += "\r\n";
    firstLine = false;
    bool firstField = true;
    for (int c = range.minCol; c <= range.maxCol; ++c) {
      if (GetColumnWidth(c) <= 0) continue;
      if (!firstField) text += '\t';
      firstField = false;
      const CGridCellBase* cell = CellAt(r, c);
      // An unselected cell inside the bounding box still takes its field, left empty, so that
      // columns stay aligned. With only (1,1) "a" and (2,2) "b" selected, the text is "a", tab,
      // line break, tab, "b".
      if (cell && cell->IsSelected()) text += cell->GetText();
    }
  }
  if (virtualMode_ && window_) window_->CacheHint(CCellRange());
  return text;
}

void CGridCtrl::ClearSelectedText() {
  if (!editable_) return;
  // The owner is notified during the loop and may change the selection, so the loop runs over a
  // copy.
  const SelectionMap cells = selected_;
  for (const auto& entry : cells) SetCellTextChecked(entry.second.row, entry.second.col, "");
}

bool CGridCtrl::PasteTextAt(int row, int col, const std::optional<std::string>& text,
                            bool selectPasted) {
  // Only the starting cell can refuse the whole paste. Later cells are checked one by one, and the
  // result is true even if some of them refuse their text.
  if (!IsCellEditable(row, col) || !text) return false;
  int lastRow = row;
  int lastCol = col;
  int nextRow = row;
  for (const std::vector<std::string>& fields : SplitPasteText(*text)) {
    // Lines go to successive rows that are not hidden: pasting two lines at row 4 with row 5
    // hidden fills rows 4 and 6. Columns work the same way, and whatever runs past the grid's edge
    // is dropped.
    int r = nextRow;
    while (r < rows_ && GetRowHeight(r) == 0) ++r;
    if (r >= rows_) break;
    nextRow = r + 1;
    int nextCol = col;
    for (const std::string& field : fields) {
      int c = nextCol;
      while (c < cols_ && GetColumnWidth(c) == 0) ++c;
      if (c >= cols_) break;
      nextCol = c + 1;
      SetCellTextChecked(r, c, field);
      SetCellState(r, c, GetItemState(r, c) & ~gridstate::kSelected);
      lastRow = std::max(lastRow, r);
      lastCol = std::max(lastCol, c);
    }
  }
  if (selectPasted) {
    SetSelectedRange(row, col, lastRow, lastCol, true, true);
  } else {
    ResetSelection();
    Refresh();
  }
  return true;
}

bool CGridCtrl::PasteClipboard(const std::optional<std::string>& clipboardText) {
  if (!editable_) return false;
  const CCellRange selection = GetSelectedRange();
  // The target is the selection's top left cell, else the focus cell, else the first non-fixed
  // cell in view.
  CCellID target = IsValid(selection) ? selection.GetTopLeft()
                   : IsValid(focus_)  ? focus_
                                      : GetTopleftNonFixedCell();
  if (const CGridCellBase* cell = CellAt(target.row, target.col)) {
    GridCellEditor* editor = cell->GetEditWnd();
    // An open text editor on the target takes the paste itself, and clipboardText is then not
    // used.
    if (cell->IsEditing() && editor && editor->IsEditControl()) {
      editor->Paste();
      return true;
    }
  }
  return PasteTextAt(target.row, target.col, clipboardText, true);
}

// ---- Checked text changes and editing ----------------------------------------------

bool CGridCtrl::EditCell(int row, int col, GridPoint point, int ch) {
  if (window_) window_->HideTitleTip();
  if (!IsCellEditable(row, col) || !CellAt(row, col)) return false;
  // Scrolling must come before GetCellRect, since it moves the cell's rectangle.
  EnsureVisible(row, col);
  GridRect rect;
  if (!IsCellVisible(row, col) || !GetCellRect(row, col, &rect)) return false;
  // A negative answer from the owner stops the edit before an editor opens.
  if (SendNotify(gridnotify::kBeginEdit, row, col) < 0) return false;
  int r = row;
  int c = col;
  GridRect merged;
  if (GetTopLeftMergedCell(&r, &c, &merged) && !merged.IsEmpty()) rect = merged;
  // Looked up after the notification, because the owner may have changed the grid while answering.
  CGridCellBase* cell = CellAt(row, col);
  return cell && cell->Edit(row, col, rect, point, 8, ch);
}

void CGridCtrl::EndCellEdit() {
  if (CGridCellBase* cell = CellAt(focus_.row, focus_.col)) cell->EndEdit();
}

bool CGridCtrl::ValidateCellEdit(int row, int col, const std::string& text) {
  CGridCellBase* cell = CellAt(row, col);
  return !cell || cell->ValidateEdit(text);
}

// Stores a changed text, then lets the cell validate it and the owner veto it
// (-106); a refused text is put back without marking anything modified.
bool CGridCtrl::StoreCheckedText(int row, int col, const std::string& text) {
  CGridCellBase* cell = CellAt(row, col);
  if (!cell || virtualMode_) return false;
  const std::string old = cell->GetText();
  // An unchanged text counts as success, with no validation, kEndEdit or modified mark.
  if (text == old) return true;
  cell->SetText(text.c_str());
  // The new text is already in the cell, so the owner can read it while deciding. The owner is not
  // asked when the cell's own validation fails.
  if (ValidateCellEdit(row, col, text) && SendNotify(gridnotify::kEndEdit, row, col) >= 0) {
    MarkModified(true, row, col);
    RepaintCell(row, col);
    return true;
  }
  // The cell is fetched again because the owner's handler may have removed or replaced it.
  if ((cell = CellAt(row, col))) cell->SetText(old.c_str());
  RepaintCell(row, col);
  return false;
}

// Sends no kBeginEdit, as EditCell did that before opening the editor. OnEndEdit runs even when
// the text was refused.
void CGridCtrl::EndCellEditText(int row, int col, const std::string& text) {
  StoreCheckedText(row, col, text);
  if (CGridCellBase* cell = CellAt(row, col)) cell->OnEndEdit();
}

// For changes made without an editor: the owner can refuse at kBeginEdit, before anything is
// stored, and again at kEndEdit.
bool CGridCtrl::SetCellTextChecked(int row, int col, const std::string& text) {
  if (!IsCellEditable(row, col)) return false;
  if (SendNotify(gridnotify::kBeginEdit, row, col) < 0) return false;
  return StoreCheckedText(row, col, text);
}

}  // namespace ui
