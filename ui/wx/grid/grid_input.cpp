// The grid window's mouse and keyboard machine: clicks, double clicks and
// right clicks with their owner notifications, selecting by dragging with
// auto-scroll, resizing rows and columns at their borders, hot-tracking and
// title tips, starting in-place edits, clickable cells that call the script,
// and the key-down navigation.
#include <wx/cursor.h>
#include <wx/utils.h>

#include "ui/wx/grid/grid_view.h"
#include "ui/wx/grid/in_place_edit.h"
#include "ui/wx/grid/title_tip.h"

namespace ui::wxview {

namespace {

// Turns mouse and key events into grid operations by way of a mouse mode kept in grid_: a press
// picks the mode, moves and the auto-scroll timer act on it, and the release finishes it and goes
// back to kMouseNothing. leftClickPoint_, resizeIndex_ and resizeEdge_ carry what a press found to
// its release. Keys are mapped to Windows virtual key codes and then use the same selection calls
// as the mouse. A finished edit can hand its last key back to the navigation, which moves on and
// opens the next cell.
constexpr int kLeftButton = 1;
constexpr int kTab = 0x09;
constexpr int kPageUp = 0x21;
constexpr int kPageDown = 0x22;
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;
constexpr int kInsert = 0x2D;
constexpr int kDelete = 0x2E;
constexpr int kNumpadAdd = 0x6B;
constexpr int kF2 = 0x71;

// Both borders count as inside: a rectangle from 10 to 19 takes in x 10 as well as x 19.
bool inRect(const GridRect& r, GridPoint p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

// Numpad keys with a navigation meaning get the same code as their twins in the main block. The
// result 0 means that the grid has no code for the key.
int virtualKeyOf(int k) {
  switch (k) {
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return kLeft;
    case WXK_UP: case WXK_NUMPAD_UP: return kUp;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return kRight;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return kDown;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: return kPageUp;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: return kPageDown;
    case WXK_HOME: case WXK_NUMPAD_HOME: return kHome;
    case WXK_END: case WXK_NUMPAD_END: return kEnd;
    case WXK_TAB: return kTab;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: return kInsert;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: return kDelete;
    case WXK_NUMPAD_ADD: return kNumpadAdd;
    case WXK_F2: return kF2;
    default: break;
  }
  // Letters come out in upper case, so a single comparison with 'C' serves for 'c' and 'C' alike.
  if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return k;
  return 0;
}

// ---- Mouse -------------------------------------------------------------------

void GridView::onMouse(wxMouseEvent& event) {
  const GridPoint p{event.GetX(), event.GetY()};
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    SetFocus();
    onLeftDown(p, event.ShiftDown(), event.ControlDown());
  } else if (type == wxEVT_LEFT_UP) {
    onLeftUp(p);
  } else if (type == wxEVT_LEFT_DCLICK) {
    onLeftDouble(p);
  } else if (type == wxEVT_RIGHT_UP) {
    onRightUp(p);
  } else if (type == wxEVT_MOTION) {
    onMouseMove(p, event.LeftIsDown(), event.RightIsDown());
  } else if (type == wxEVT_LEAVE_WINDOW) {
    onMouseLeave();
  } else if (type == wxEVT_MOUSEWHEEL) {
    grid_.OnMouseWheel(event.GetWheelRotation());
    // The wheel scrolls the grid itself, so the window's scroll bars have to be placed again.
    placeScrollBars();
  } else {
    event.Skip();
  }
}

// Decides what a press starts: a script click, an edit, a drag, a resize or a selection. The order
// of the tests matters, and the branches that return early do so before the mouse is captured.
void GridView::onLeftDown(GridPoint p, bool shift, bool control) {
  grid_.SetColumnBeingDragged(-1);
  leftDown_ = true;
  leftClickPoint_ = p;
  const CCellID cell = grid_.GetCellFromPt(p, true);
  grid_.SetLeftClickCell(cell);
  if (!grid_.IsValid(cell)) return;
  // A plain press moves the anchor of the selection; a shift press keeps it, so after a press in
  // row 2 a shift press in row 5 still has its anchor in row 2. Without a valid anchor the focus
  // cell becomes it.
  if (!shift) grid_.SetSelectionStartCell(cell);
  else if (!grid_.IsValid(grid_.GetSelectionStartCell())) grid_.SetSelectionStartCell(grid_.GetFocusCell());
  grid_.EndCellEdit();

  bool inText = false;
  if (CGridCellBase* c = grid_.CellAt(cell.row, cell.col)) {
    GridRect rect;
    grid_.GetCellRect(cell.row, cell.col, &rect);
    // Cells get points relative to their own top left corner: a press at x 130 in a cell that
    // starts at 100 arrives as 30.
    c->OnClickDown({p.x - rect.left, p.y - rect.top});
    GridRect text = rect;
    inText = c->GetTextRect(&text) && inRect(text, p);
    if (c->GetState() & gridstate::kClickable) {
      // Marked before the call, so the script finds the cell already modified.
      grid_.MarkModified(true, cell.row, cell.col);
      callScriptClick(cell.row, cell.col);
      return;  // a button cell is not selected, focused, edited or dragged
    }
  }
  const CCellID focus = grid_.GetFocusCell();
  // A press on the text of the cell that already has the focus only prepares the edit. onLeftUp
  // opens it; a move in between turns the mode into kMousePrepareDrag, and then no edit opens.
  if (cell == focus && !control && inText && grid_.IsCellEditable(cell.row, cell.col)) {
    grid_.SetMouseMode(kMousePrepareEdit);
    return;
  }
  if (grid_.IsCellSelected(cell.row, cell.col)) {
    grid_.SetFocusCell(cell);
    // Control on a selected cell takes it out of the selection, or its whole row in list mode.
    if (control) {
      if (grid_.GetListMode())
        grid_.SetSelectedRange(cell.row, 0, cell.row, grid_.GetColumnCount() - 1, false, false);
      else
        grid_.SetSelectedRange(cell.row, cell.col, cell.row, cell.col, false, false);
      return;
    }
    // The selection is kept for now so that it can be dragged; if the mode is still
    // kMousePrepareDrag at the release, onLeftUp clears it.
    if (grid_.GetDragAndDrop()) {
      grid_.SetMouseMode(kMousePrepareDrag);
      return;
    }
  } else if (grid_.GetMouseMode() != kMouseOverRowDivide && grid_.GetMouseMode() != kMouseOverColDivide) {
    // A fixed cell does not take the focus: pressing one leaves the grid without a focus cell. A
    // press on a divider does not come here, so a resize leaves the focus alone.
    if (cell.row >= grid_.GetFixedRowCount() && cell.col >= grid_.GetFixedColumnCount())
      grid_.SetFocusCell(cell);
    else
      grid_.SetFocusCell(-1, -1);
  }

  // With the capture, moves and the release still arrive when the mouse has left the window. A
  // window that holds the capture must not take it again.
  if (!HasCapture()) CaptureMouse();
  // Hot-tracking normally has set the divider mode already; this finds the border when the press
  // came without a move before it.
  if (grid_.GetMouseMode() == kMouseNothing) {
    if (grid_.GetColumnResize() && grid_.MouseOverColumnResizeArea(p)) {
      grid_.SetMouseMode(kMouseOverColDivide);
      SetCursor(wxCursor(wxCURSOR_SIZEWE));
    } else if (grid_.GetRowResize() && grid_.MouseOverRowResizeArea(p)) {
      grid_.SetMouseMode(kMouseOverRowDivide);
      SetCursor(wxCursor(wxCURSOR_SIZENS));
    }
  }

  GridRect rect;
  grid_.GetCellRect(cell.row, cell.col, &rect);
  if (grid_.GetMouseMode() == kMouseOverColDivide) {
    grid_.SetMouseMode(kMouseSizingCol);
    int col = cell.col;
    const int last = grid_.GetColumnCount() - 1;
    GridRect lastRect;
    // A last column narrower than the capture range is hard to hit, so a press close to its left
    // edge resizes that column and not the one before it.
    if (grid_.GetColumnWidth(last) < grid_.GetResizeCaptureRange() && grid_.GetCellRect(cell.row, last, &lastRect) &&
        std::abs(p.x - lastRect.left) < grid_.GetResizeCaptureRange()) {
      col = last;
    } else if (p.x - rect.left < grid_.GetResizeCaptureRange() && col > 0) {
      // Just right of a border the column on its left is meant: with a capture range above 2, a
      // press 2 pixels into column 5 resizes column 4. Columns of width 0 are passed over unless
      // they may be pulled open again.
      --col;
      while (col > 0 && !grid_.GetHiddenColUnhide() && grid_.GetColumnWidth(col) == 0) --col;
    }
    GridPoint origin;
    grid_.GetCellOrigin(cell.row, col, &origin);
    resizeIndex_ = col;
    resizeEdge_ = origin.x;
  } else if (grid_.GetMouseMode() == kMouseOverRowDivide) {
    grid_.SetMouseMode(kMouseSizingRow);
    int row = cell.row;
    // Rows follow the same rule: near the top edge the row above is meant, past rows of height 0
    // unless these may be pulled open.
    if (p.y - rect.top < grid_.GetResizeCaptureRange() && row > 0) {
      --row;
      while (row > 0 && !grid_.GetHiddenRowUnhide() && grid_.GetRowHeight(row) == 0) --row;
    }
    GridPoint origin;
    grid_.GetCellOrigin(row, cell.col, &origin);
    resizeIndex_ = row;
    resizeEdge_ = origin.y;
  } else {
    // The owner hears of the change before the selection is touched; kSelectionChanged follows at
    // the release.
    Notify(gridnotify::kSelectionChanging, cell.row, cell.col);
    grid_.ClearPreviousSelection();
    // Stored only with control, and after the old store was cleared, so a plain press starts with
    // nothing stored.
    if (control) grid_.SavePreviousSelection();
    const bool bodyRow = cell.row >= grid_.GetFixedRowCount();
    const bool bodyCol = cell.col >= grid_.GetFixedColumnCount();
    if (bodyRow && bodyCol) {
      grid_.SetMouseMode(grid_.GetListMode() ? kMouseSelectRows : kMouseSelectCells);
      grid_.OnSelecting(cell);
      // The timer runs from the press on, because a mouse held still outside the cells sends no
      // moves but must keep the grid scrolling.
      autoScroll_.Start(grid_.GetTimerInterval());
    } else if (bodyRow) {
      grid_.OnFixedColumnClick(cell);
    } else {
      grid_.OnFixedRowClick(cell);
      // bodyCol rules out the corner where fixed rows and columns meet, so only the header of a
      // body column can be dragged. Any selection from the header click is reset first.
      if (grid_.GetColumnReorder() && bodyCol) {
        grid_.ResetSelection();
        grid_.SetMouseMode(kMousePrepareDrag);
        grid_.SetColumnBeingDragged(cell.col);
      }
    }
  }
  lastMouse_ = p;
}

// Finishes what the mode says was begun. The cell reported is the one that was pressed, not the
// one under the mouse now.
void GridView::onLeftUp(GridPoint p) {
  leftDown_ = false;
  // Some presses return before they capture the mouse, and releasing a capture that is not held is
  // an error in the toolkit.
  if (HasCapture()) ReleaseMouse();
  autoScroll_.Stop();
  grid_.SetFrozenRowFlag(false);
  grid_.SetFrozenColumnFlag(false);
  const CCellID cell = grid_.GetLeftClickCell();
  const CCellID focus = grid_.GetFocusCell();
  auto clickHook = [&](const CCellID& at) {
    CGridCellBase* c = grid_.IsValid(at) ? grid_.CellAt(at.row, at.col) : nullptr;
    GridRect rect;
    if (c && grid_.GetCellRect(at.row, at.col, &rect)) c->OnClick({p.x - rect.left, p.y - rect.top});
  };
  switch (grid_.GetMouseMode()) {
    case kMousePrepareEdit:
      // The mode is cleared before the edit opens, since onChar starts edits only in
      // kMouseNothing. The return leaves out the click notification and the owner's command.
      grid_.SetMouseMode(kMouseNothing);
      grid_.EditCell(focus.row, focus.col, p, kLeftButton);
      return;
    case kMousePrepareDrag:
      clickHook(cell);
      Notify(gridnotify::kClick, cell.row, cell.col);
      Notify(gridnotify::kSelectionChanging, cell.row, cell.col);
      grid_.ResetSelection();
      Notify(gridnotify::kSelectionChanged, focus.row, focus.col);
      break;
    case kMouseSizingCol:
      // Press and release at the same x are a mere click on the border, so the width stays as it
      // was.
      if (p.x != leftClickPoint_.x && resizeIndex_ >= 0) {
        // The width is counted from the column's left edge noted at the press: edge 100 and
        // release at 180 give 80. A release left of the edge gives 1, or 0 when columns may be
        // hidden.
        const int width = std::max(p.x - resizeEdge_, grid_.GetAllowColHide() ? 0 : 1);
        grid_.SetColumnWidth(resizeIndex_, width);
        grid_.ResetScrollBars();
        grid_.Invalidate();
      }
      break;
    case kMouseSizingRow:
      if (p.y != leftClickPoint_.y && resizeIndex_ >= 0) {
        // Counted from the row's top edge: edge 40 and release at 35 give -5, which is raised to
        // 1, or to 0 when rows may be hidden.
        const int height = std::max(p.y - resizeEdge_, grid_.GetAllowRowHide() ? 0 : 1);
        grid_.SetRowHeight(resizeIndex_, height);
        grid_.ResetScrollBars();
        grid_.Invalidate();
      }
      break;
    default:
      Notify(gridnotify::kSelectionChanged, focus.row, focus.col);
      clickHook(focus);
      Notify(gridnotify::kClick, cell.row, cell.col);
      break;
  }
  grid_.SetMouseMode(kMouseNothing);
  SetCursor(wxCursor(wxCURSOR_ARROW));
  // A press outside the cells ends without a command to the owner.
  if (grid_.IsValid(cell) && owner_.command) owner_.command(GetId());
}

// On a border it fits the column or row to its content, elsewhere it edits and notifies. The
// border found here is held in a local, so the release that follows still sees the grid's own
// mode.
void GridView::onLeftDouble(GridPoint p) {
  const CCellID cell = grid_.GetCellFromPt(p, true);
  if (!grid_.IsValid(cell)) return;
  // The toolkit sends no move between the clicks of a double click, and its
  // second press already started a resize: the border is found again here.
  int mode = grid_.GetMouseMode();
  if (mode == kMouseNothing || mode == kMouseSizingCol || mode == kMouseSizingRow) {
    if (grid_.GetColumnResize() && grid_.MouseOverColumnResizeArea(p)) mode = kMouseOverColDivide;
    else if (grid_.GetRowResize() && grid_.MouseOverRowResizeArea(p)) mode = kMouseOverRowDivide;
  }
  GridRect rect;
  grid_.GetCellRect(cell.row, cell.col, &rect);
  if (mode == kMouseOverColDivide) {
    int col = cell.col;
    // Near the left edge the column before is meant. Unlike a resize, this passes over columns of
    // width 0 even when they may be pulled open.
    if (p.x - rect.left < grid_.GetResizeCaptureRange() && col > 0) --col;
    while (col > 0 && grid_.GetColumnWidth(col) == 0) --col;
    grid_.FitColumnWidth(col, grid_.GetAutoSizeStyle());
    grid_.Invalidate();
  } else if (mode == kMouseOverRowDivide) {
    int row = cell.row;
    if (p.y - rect.top < grid_.GetResizeCaptureRange() && row > 0) --row;
    while (row > 0 && grid_.GetRowHeight(row) == 0) --row;
    grid_.FitRowHeight(row);
    grid_.Invalidate();
  } else if (mode == kMouseNothing) {
    CGridCellBase* c = grid_.CellAt(cell.row, cell.col);
    GridRect text = rect;
    const bool inText = c && c->GetTextRect(&text) && inRect(text, p);
    const bool body = cell.row >= grid_.GetFixedRowCount() && cell.col >= grid_.GetFixedColumnCount();
    // In list mode a double click anywhere in a body cell opens the edit; otherwise it must hit
    // the text.
    if (body && ((grid_.IsValid(grid_.GetLeftClickCell()) && inText) || grid_.GetListMode()))
      grid_.EditCell(cell.row, cell.col, p, kLeftButton);
    // Looked up again, so that no pointer from before EditCell is used.
    if ((c = grid_.CellAt(cell.row, cell.col))) c->OnDblClick({p.x - rect.left, p.y - rect.top});
    Notify(gridnotify::kDoubleClick, cell.row, cell.col);
  }
}

void GridView::onRightUp(GridPoint p) {
  grid_.EndCellEdit();
  const CCellID cell = grid_.GetCellFromPt(p, true);
  if (!grid_.IsValid(cell)) {
    // A right click outside the cells is reported too, with -1 for row and column.
    Notify(gridnotify::kRightClick, -1, -1);
    return;
  }
  // The focus is dropped first so that it is set anew even on the cell that had it. A fixed cell
  // passes it to the body: with one fixed row, a click in row 0 gives row 1.
  grid_.SetFocusCell(-1, -1);
  grid_.SetFocusCell(std::max(cell.row, grid_.GetFixedRowCount()), std::max(cell.col, grid_.GetFixedColumnCount()));
  GridRect rect;
  CGridCellBase* c = grid_.CellAt(cell.row, cell.col);
  if (c && grid_.GetCellRect(cell.row, cell.col, &rect)) c->OnRClick({p.x - rect.left, p.y - rect.top});
  Notify(gridnotify::kRightClick, cell.row, cell.col);
}

void GridView::onMouseMove(GridPoint p, bool leftDown, bool rightDown) {
  tracking_ = true;
  const int mode = grid_.GetMouseMode();
  // The capture also brings moves from outside the window. Apart from kMouseDragging they are
  // ignored here, and the timer takes care of the scrolling.
  if (mode != kMouseDragging && !grid_.GetClientRect().Contains(p)) return;
  // leftDown_ says that the press began in this grid, leftDown that the button is down now. A
  // button pressed elsewhere and dragged in thus selects nothing.
  if (leftDown_ && leftDown && mode != kMouseNothing) {
    if (!grid_.IsValid(grid_.GetLeftClickCell())) {
      lastMouse_ = p;
      return;
    }
    if (mode == kMouseSelectCols || mode == kMouseSelectRows || mode == kMouseSelectCells) {
      const CCellID cell = grid_.GetCellFromPt(p, true);
      if (grid_.IsValid(cell)) {
        grid_.OnSelecting(cell);
        const bool body = cell.row >= grid_.GetFixedRowCount() && cell.col >= grid_.GetFixedColumnCount();
        // While cells are being selected, a fixed cell under the mouse does not get the focus.
        if (body || mode != kMouseSelectCells) grid_.SetFocusCell(cell);
      }
    } else if (mode == kMousePrepareEdit || mode == kMousePrepareDrag) {
      grid_.SetMouseMode(kMousePrepareDrag);
    }
    lastMouse_ = p;
    return;
  }
  if (!leftDown_) {
    if (grid_.GetColumnResize() && grid_.MouseOverColumnResizeArea(p)) {
      // The cursor is set only when the mouse comes onto the border, not at each move along it.
      if (mode != kMouseOverColDivide) SetCursor(wxCursor(wxCURSOR_SIZEWE));
      grid_.SetMouseMode(kMouseOverColDivide);
    } else if (grid_.GetRowResize() && grid_.MouseOverRowResizeArea(p)) {
      if (mode != kMouseOverRowDivide) SetCursor(wxCursor(wxCURSOR_SIZENS));
      grid_.SetMouseMode(kMouseOverRowDivide);
    } else if (mode != kMouseNothing) {
      SetCursor(wxCursor(wxCURSOR_ARROW));
      grid_.SetMouseMode(kMouseNothing);
    }
  }
  // The mode is read again because the tracking above may have changed it. A virtual grid takes
  // part only when its title tips are on.
  if (grid_.GetMouseMode() == kMouseNothing && (!grid_.IsVirtualMode() || grid_.GetTitleTips())) {
    const CCellID cell = grid_.GetCellFromPt(p, true);
    CGridCellBase* c = grid_.IsValid(cell) ? grid_.CellAt(cell.row, cell.col) : nullptr;
    if (c) c->OnMouseOver();
    const CCellID hover = grid_.GetHoverCell();
    // The hooks run only when the hovered cell changes. The new cell is entered before the old one
    // is left, and both are repainted.
    if (!(cell == hover)) {
      HideTitleTip();
      if ((c = grid_.IsValid(cell) ? grid_.CellAt(cell.row, cell.col) : nullptr)) {
        c->OnMouseEnter();
        grid_.RepaintCell(cell.row, cell.col);
      }
      if (CGridCellBase* old = grid_.IsValid(hover) ? grid_.CellAt(hover.row, hover.col) : nullptr) {
        old->OnMouseLeave();
        grid_.RepaintCell(hover.row, hover.col);
      }
      grid_.SetHoverCell(cell);
    }
    if (grid_.GetTitleTips() && !rightDown && grid_.IsValid(cell)) showTitleTip(cell);
  }
  lastMouse_ = p;
}

void GridView::showTitleTip(const CCellID& cell) {
  CGridCellBase* c = grid_.CellAt(cell.row, cell.col);
  if (!c || c->GetText().empty() || c->IsEditing()) return;
  GridRect rect;
  int row = cell.row;
  int col = cell.col;
  // In a merged block the tip gets the rectangle of the whole block; the single cell's rectangle
  // is the fallback.
  if (!grid_.GetTopLeftMergedCell(&row, &col, &rect) && !grid_.GetCellRect(cell.row, cell.col, &rect)) return;
  GridRect text = rect;
  if (!c->GetTipTextRect(&text)) return;
  const std::string tip = c->GetTipText();
  titleTip_->Show(text, tip, static_cast<int>(c->GetMargin()), &rect, c->GetFont(), grid_.GetTitleTipTextClr(),
                  grid_.GetTitleTipBackClr());
}

void GridView::onMouseLeave() {
  tracking_ = false;
  const CCellID hover = grid_.GetHoverCell();
  if (grid_.IsValid(hover)) {
    if (CGridCellBase* c = grid_.CellAt(hover.row, hover.col)) c->OnMouseLeave();
    grid_.RepaintCell(hover.row, hover.col);
  }
  // With no hover cell kept, coming back to the same cell counts as entering it again.
  grid_.SetHoverCell(CCellID());
}

void GridView::onCaptureLost(wxMouseCaptureLostEvent&) {
  // After a lost capture the release may never arrive, and the timer would go on scrolling.
  autoScroll_.Stop();
  if (grid_.GetMouseMode() == kMouseDragging) grid_.SetMouseMode(kMouseNothing);
}

// While a drag-selection leaves the cells, the grid scrolls toward the mouse
// and the selection follows.
void GridView::onTimer(wxTimerEvent&) { onAutoScroll(); }

void GridView::onAutoScroll() {
  const wxPoint m = ScreenToClient(wxGetMousePosition());
  const GridRect client = grid_.GetClientRect();
  const int fixedHeight = grid_.GetFixedRowHeight(false);
  const int fixedWidth = grid_.GetFixedColumnWidth(false);
  // The point is held inside the body cells so that a mouse outside still finds a cell at the
  // edge: with a right edge of 300, x 350 becomes 299. The inner std::max keeps the upper limit
  // from falling below the lower one in a tiny window, which std::clamp does not allow.
  GridPoint p{std::clamp(m.x, fixedWidth + 1, std::max(fixedWidth + 1, client.right - 1)),
              std::clamp(m.y, fixedHeight + 1, std::max(fixedHeight + 1, client.bottom - 1))};
  bool scrolled = false;
  if (m.y < fixedHeight) { grid_.OnVScroll(kScrollLineUp); scrolled = true; }
  else if (m.y >= client.bottom) { grid_.OnVScroll(kScrollLineDown); scrolled = true; }
  // Tested apart from the vertical direction, so a mouse beyond a corner scrolls both ways in one
  // tick.
  if (m.x < fixedWidth) { grid_.OnHScroll(kScrollLineUp); scrolled = true; }
  else if (m.x >= client.right) { grid_.OnHScroll(kScrollLineDown); scrolled = true; }
  // While the mouse is over the cells, onMouseMove does the selecting.
  if (!scrolled) return;
  const CCellID cell = grid_.GetCellFromPt(p, false);
  if (grid_.IsValid(cell)) grid_.OnSelecting(cell);
  placeScrollBars();
}

void GridView::callScriptClick(int row, int col) {
  if (owner_.click) owner_.click(row, col);
}

// ---- Keyboard ----------------------------------------------------------------------

void GridView::onKeyDown(wxKeyEvent& event) {
  const int key = virtualKeyOf(event.GetKeyCode());
  const bool control = event.ControlDown();
  // The range from kPageUp to kDown, 0x21 to 0x28, covers paging, End, Home and the arrows. Other
  // keys are skipped on, so that the toolkit can turn them into characters for onChar.
  const bool navigation = key == kF2 || key == kDelete || key == kInsert || (key >= kPageUp && key <= kDown) ||
                          (key == kTab && grid_.GetHandleTabKey() && !control) ||
                          (control && (key == 'C' || key == 'A' || key == 'V' || key == 'X' || key == kNumpadAdd));
  if (!navigation) {
    event.Skip();
    return;
  }
  OnGridKeyDown(key, event.ShiftDown(), control);
}

void GridView::onChar(wxKeyEvent& event) {
  const int ch = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
  // Typing opens an edit in the focus cell with the typed character, but not during a mouse
  // action. The point (-1, -1) stands for no mouse position.
  if (!event.ControlDown() && grid_.GetMouseMode() == kMouseNothing && ch != WXK_ESCAPE) {
    if (ch == WXK_TAB && grid_.GetHandleTabKey()) {
      event.Skip();
      return;
    }
    const CCellID focus = grid_.GetFocusCell();
    grid_.EditCell(focus.row, focus.col, {-1, -1}, ch);
  }
  event.Skip();
}

void GridView::OnGridKeyDown(int key, bool shift, bool control) {
  const CCellID focus = grid_.GetFocusCell();
  // Without a valid focus cell no key has an effect, not even copy or select all.
  if (!grid_.IsValid(focus)) return;
  if (key == kF2) {
    grid_.EditCell(focus.row, focus.col, {-1, -1}, kLeftButton);
    return;
  }
  if (control) {
    if (key == 'C' || key == kInsert) { Run(Command::kCopy); return; }
    if (key == 'A') { Run(Command::kSelectAll); return; }
    if (key == 'V') { Run(Command::kPaste); return; }
    if (key == 'X') { Run(Command::kCut); return; }
    if (key == kNumpadAdd) { grid_.FitAllColumns(grid_.GetAutoSizeStyle()); grid_.Invalidate(); return; }
  }
  if (shift && key == kInsert) { Run(Command::kPaste); return; }
  if (key == kDelete) { grid_.ClearSelectedText(); return; }

  const int rows = grid_.GetRowCount();
  const int cols = grid_.GetColumnCount();
  const int firstRow = grid_.GetFixedRowCount(grid_.GetFrozenRowFlag());
  const int firstCol = grid_.GetFixedColumnCount(grid_.GetFrozenColumnFlag());
  int row = focus.row;
  int col = focus.col;
  // A move out of a merged block starts at the side it leaves by, or it would land in the same
  // block: down from a block over rows 3 to 5 starts at 5 and reaches 6.
  if (key == kLeft || key == kUp || (key == kTab && shift)) grid_.GetTopLeftMergedCell(&row, &col, nullptr);
  if (key == kRight || key == kDown || (key == kTab && !shift)) grid_.GetBottomRightMergedCell(&row, &col, nullptr);
  // Finds the next row with a height, or -1. The limit is excluded going down and included going
  // up; with row 4 hidden, a step of 1 from row 3 gives 5.
  auto nextRow = [&](int from, int step, int limit) {
    for (int r = from + step; step > 0 ? r < limit : r >= limit; r += step)
      if (grid_.GetRowHeight(r) > 0) return r;
    return -1;
  };
  auto nextCol = [&](int from, int step, int limit) {
    for (int c = from + step; step > 0 ? c < limit : c >= limit; c += step)
      if (grid_.GetColumnWidth(c) > 0) return c;
    return -1;
  };
  CCellID next = focus;
  switch (key) {
    case kDown: if (int r = nextRow(row, 1, rows); r >= 0) next = {r, focus.col}; break;
    case kUp: if (int r = nextRow(row, -1, firstRow); r >= 0) next = {r, focus.col}; break;
    case kRight: if (int c = nextCol(col, 1, cols); c >= 0) next = {focus.row, c}; break;
    case kLeft: if (int c = nextCol(col, -1, firstCol); c >= 0) next = {focus.row, c}; break;
    case kTab:
      // Tab then moves to the next control of the parent; Shift+Tab still moves within the grid.
      if (grid_.GetQuitOnTab() && !shift) {
        GetParent()->Navigate();
        return;
      }
      if (!shift) {
        // After the last column Tab goes on in the first visible body column of the next visible
        // row. The search starts at firstCol - 1 because it steps before it tests. In the last
        // cell the focus stays.
        if (int c = nextCol(col, 1, cols); c >= 0) next = {focus.row, c};
        else if (int r = nextRow(row, 1, rows); r >= 0) {
          if (int c2 = nextCol(firstCol - 1, 1, cols); c2 >= 0) next = {r, c2};
        }
      } else {
        if (int c = nextCol(col, -1, firstCol); c >= 0) next = {focus.row, c};
        else if (int r = nextRow(row, -1, firstRow); r >= 0) {
          if (int c2 = nextCol(cols, -1, firstCol); c2 >= 0) next = {r, c2};
        }
      }
      break;
    case kPageDown:
    case kPageUp: {
      const int top = grid_.GetTopleftNonFixedCell().row;
      grid_.OnVScroll(key == kPageDown ? kScrollPageDown : kScrollPageUp);
      // The focus moves by as many rows as the page really scrolled: top row 10 to 30 takes it
      // from 12 to 32. When nothing scrolled, it goes to the last or first body row.
      const int moved = grid_.GetTopleftNonFixedCell(true).row - top;
      if (moved != 0) next.row = std::clamp(focus.row + moved, firstRow, rows - 1);
      else next.row = key == kPageDown ? rows - 1 : firstRow;
      break;
    }
    case kHome:
    case kEnd: {
      const bool home = key == kHome;
      // Control adds the jump to the top or bottom row; without it only the column changes.
      if (control) {
        grid_.OnVScroll(home ? kScrollTop : kScrollBottom);
        if (int r = home ? nextRow(firstRow - 1, 1, rows) : nextRow(rows, -1, firstRow); r >= 0) next.row = r;
      }
      grid_.OnHScroll(home ? kScrollTop : kScrollBottom);
      if (int c = home ? nextCol(firstCol - 1, 1, cols) : nextCol(cols, -1, firstCol); c >= 0) next.col = c;
      break;
    }
    default: break;
  }
  // Done before the return below, as a page or Home key may have scrolled without moving the
  // focus.
  placeScrollBars();
  if (next == focus) return;

  // During a mouse action the selection belongs to the mouse, and the key moves only the focus.
  if (grid_.GetMouseMode() == kMouseNothing) {
    grid_.ClearPreviousSelection();
    grid_.SetMouseMode(grid_.GetListMode() ? kMouseSelectRows : kMouseSelectCells);
    Notify(gridnotify::kSelectionChanging, next.row, next.col);
    // Shift extends the selection from its old anchor. Tab is excepted because its shift means
    // going backwards.
    if (shift && key != kTab) {
      grid_.OnSelecting(next);
    } else {
      grid_.SetSelectionStartCell(next);
      grid_.OnSelecting(next);
    }
    Notify(gridnotify::kSelectionChanged, next.row, next.col);
    grid_.SetMouseMode(kMouseNothing);
  }
  grid_.SetFocusCell(next);
  GridRect rect;
  const GridRect client = grid_.GetClientRect();
  // A cell that reaches the right or bottom edge counts as not fully visible and is scrolled into
  // view.
  if (!grid_.GetCellRect(next.row, next.col, &rect) || rect.right >= client.right || rect.bottom >= client.bottom) {
    grid_.EnsureVisible(next.row, next.col);
    grid_.Invalidate();
    placeScrollBars();
  }
}

void GridView::OnEndInPlaceEdit(int row, int col, const std::string& text, int lastKey) {
  // The text is handed to the grid before the script is called, so that the call comes after the
  // change.
  grid_.EndCellEditText(row, col, text);
  callScriptClick(row, col);
  if (lastKey == kTab || (lastKey >= kPageUp && lastKey <= kDown)) {
    // Only the key code comes back from the edit, so shift is read from the keyboard. The focus is
    // fetched after the move, and the cell reached opens for editing in turn.
    OnGridKeyDown(lastKey, wxGetKeyState(WXK_SHIFT), false);
    const CCellID focus = grid_.GetFocusCell();
    grid_.EditCell(focus.row, focus.col, {-1, -1}, lastKey);
  }
}

}  // namespace ui::wxview
