// The grid control's model: a table of cells in rows and columns, of which
// the first rows and columns can be fixed (headings that do not scroll) or
// frozen, with merged ranges, a focus cell, a selection, scroll positions and
// the layout that follows from a client size, the clipboard text of the
// selection and the parsing of pasted text, sorting, fitting to content and
// saving as text. It owns its cells and default cells; it reaches the screen
// only through the GridWindow it is given (repaints, scroll bars, owner
// notifications, the in-place editor) and measures text only through its
// GridTextMeasurer, so a grid without a window works on its data alone.
// Runs on the GUI thread only; not re-entrant.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/grid/grid_cell.h"
#include "ui/grid/grid_services.h"
#include "ui/grid/grid_types.h"

namespace ui {

// Compares two cells for sorting: negative, 0 or positive. Either may be null.
using GridCompareFn = int (*)(const CGridCellBase* a, const CGridCellBase* b, GridData data);
// Virtual mode: true when data row a sorts before data row b.
using GridVirtualCompareFn = bool (*)(int a, int b);
// Virtual mode: fills a display record; the second argument is the user value.
using GridDisplayCallback = bool (*)(GridDisplayInfo* info, GridData user);

// The text comparison of sorting: the two cells' texts as byte strings;
// 0 when either cell is missing.
int CompareCellTexts(const CGridCellBase* a, const CGridCellBase* b, GridData data);

// The seven print margins: header and footer height (lines), left and right
// margin (characters), top and bottom margin (lines), gap (characters).
struct GridPrintMargins {
  int header = 2;
  int footer = 2;
  int left = 4;
  int right = 4;
  int top = 1;
  int bottom = 1;
  int gap = 1;
};

// What a printer gives the page layout of a printout.
struct GridPrinterInfo {
  GridSize charSize;        // the printer font's average character width and height
  GridSize paperSize;       // the printable area in printer pixels
  GridSize printerDpi;      // printer dots per inch, x and y
  GridSize screenDpi;       // screen dots per inch, x and y
};

// The page layout of a printout (logical units are screen pixels).
struct GridPrintLayout {
  GridSize logicalPage;     // the page in logical units
  int pageHeight = 0;       // logical height left for body rows on a page
  int pageWidth = 0;        // logical width left for body columns (page-width printing)
  int pageMultiplier = 1;   // pages side by side for one band of rows
  int pageCount = 0;
  std::vector<int> pageFirstRows;    // first body row of each band of rows
  std::vector<int> pageFirstColumns; // first body column of each page across
};

// Mouse modes of the grid's mouse machine.
enum GridMouseMode {
  kMouseNothing = 0,
  kMouseSelectAll = 1,
  kMouseSelectCols = 2,
  kMouseSelectRows = 3,
  kMouseSelectCells = 4,
  kMouseOverRowDivide = 6,
  kMouseSizingRow = 7,
  kMouseOverColDivide = 8,
  kMouseSizingCol = 9,
  kMousePrepareEdit = 10,
  kMousePrepareDrag = 11,
  kMouseDragging = 12,
};

class CGridCtrl {
 public:
  // A table of the given counts (set in the order rows, columns, fixed rows,
  // fixed columns). The system info gives colours, the message font of the
  // default cells, scroll-bar sizes and rows per wheel notch; the measurer
  // (may be null) sizes the default cells from their font.
  explicit CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0,
                     const GridSystemInfo& system = GridSystemInfo{},
                     GridTextMeasurer* measurer = nullptr);
  virtual ~CGridCtrl();
  CGridCtrl(const CGridCtrl&) = delete;
  CGridCtrl& operator=(const CGridCtrl&) = delete;

  // ---- Services -----------------------------------------------------------
  // The window that shows the grid, or null (not owned).
  void AttachWindow(GridWindow* window) { window_ = window; }
  GridWindow* GetWindow() const { return window_; }
  bool HasWindow() const { return window_ != nullptr; }
  void SetTextMeasurer(GridTextMeasurer* measurer) { measurer_ = measurer; }
  GridTextMeasurer* GetTextMeasurer() const { return measurer_; }
  void SetImageList(const GridImageList* images) { images_ = images; }
  const GridImageList* GetImageList() const { return images_; }
  // Null restores the standard reporter.
  void SetReporter(GridReporter* reporter);
  GridReporter& Reporter() const { return *reporter_; }

  // ---- The window's life --------------------------------------------------
  // After the window was made: every row takes the normal default cell's
  // default height and every column its default width.
  void OnWindowCreated();
  // The window's font changed: each default cell takes it; repaint.
  void SetFont(const GridLogFont& font);
  const GridLogFont* GetFont() const { return defaultCells_[0]->GetFont(); }
  // The desktop's colours changed: defaults that still had the old colours
  // take the new ones.
  void OnSysColourChange(const GridSystemColours& colours);
  // The window's inside (client area with the scroll bars) is width x height:
  // ends any edit, hides the title tip, recomputes the scroll bars.
  void OnSize(int width, int height);
  GridSize GetWindowSize() const { return windowSize_; }
  // The client area: the window's inside less the scroll bars shown.
  GridRect GetClientRect() const;

  // ---- Cells and items ----------------------------------------------------
  bool IsVirtualMode() const { return virtualMode_; }
  // Switching the mode empties the table.
  void SetVirtualMode(bool on);
  void SetCallbackFunc(GridDisplayCallback callback, GridData user);

  // The cell at a place; null outside the table. In virtual mode a shared
  // cell filled for the place, valid until the next CellAt.
  CGridCellBase* CellAt(int row, int col) const;
  bool SetCellText(int row, int col, const std::string& text);
  std::string GetCellText(int row, int col) const;
  bool SetCellData(int row, int col, GridData data);
  GridData GetCellData(int row, int col) const;
  bool SetCellState(int row, int col, unsigned state);
  unsigned GetItemState(int row, int col) const;
  bool SetCellFormat(int row, int col, unsigned format);
  unsigned GetCellFormat(int row, int col) const;
  bool SetCellTextColour(int row, int col, GridColour colour);
  bool SetCellBackColour(int row, int col, GridColour colour);
  bool SetCellImage(int row, int col, int image);
  bool SetCellFont(int row, int col, const GridLogFont* font);
  // The cell's editing flag; false without a cell.
  bool CellEditingFlag(int row, int col) const;
  bool IsCellEditable(int row, int col) const;
  bool IsCellFixed(int row, int col) const;
  // Marks a cell (or the grid, with row or column -1) modified or not; a
  // change in the sort column (or everywhere) forgets the sort order.
  void MarkModified(bool modified, int row = -1, int col = -1);
  bool GetModified(int row = -1, int col = -1) const;

  // The default cell for a position, and the four by kind.
  CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedCol) const;
  CGridDefaultCell* GetDefaultCellAt(int row, int col) const {
    return GetDefaultCell(row < fixedRows_, col < fixedCols_);
  }
  // The class of the cells that cell creation makes.
  void SetDefaultCellType(const GridCellClass* cellClass) { cellClass_ = cellClass; }
  virtual CGridCellBase* CreateCell(int row, int col);
  virtual void DestroyCell(int row, int col);

  // ---- Counts -------------------------------------------------------------
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  int GetFixedRowCount(bool includeFrozen = false) const;
  int GetFixedColumnCount(bool includeFrozen = false) const;
  int GetFrozenRowCount() const { return frozenRows_; }
  int GetFrozenColumnCount() const { return frozenCols_; }
  // Negative counts are reported as invalid parameters and refused (false).
  bool SetRowCount(int rows);
  bool SetColumnCount(int cols);
  bool SetFixedRowCount(int fixedRows);
  bool SetFixedColumnCount(int fixedCols);
  bool SetFrozenRowCount(int frozenRows);
  bool SetFrozenColumnCount(int frozenCols);
  void DeleteAllRows();

  // Row and column order: the data row shown at each grid row (virtual mode)
  // and the stored column shown at each grid column.
  const std::vector<int>& GetRowOrder() const { return rowOrder_; }
  const std::vector<int>& GetColumnOrder() const { return colOrder_; }
  // Moves the column-order entry of column from to the place of column to.
  bool MoveColumnInOrder(int from, int to);
  void MoveRowInOrder(int from, int to);
  virtual void AdjustRowOrder(int dataRow, int step);
  void ResetRowOrder();

  // ---- Sizes ---------------------------------------------------------------
  int GetRowHeight(int row) const;      // -1 for an invalid row
  int GetColumnWidth(int col) const;    // -1 for an invalid column
  bool SetRowHeight(int row, int height);
  bool SetColumnWidth(int col, int width);
  int GetFixedRowHeight(bool includeFrozen = true) const;
  int GetFixedColumnWidth(bool includeFrozen = true) const;
  int GetVirtualHeight() const;
  int GetVirtualWidth() const;

  // ---- View: scrolling, visible cells, rectangles, hit tests --------------
  // The first scrolling cell in view (cached until a scroll or a forced call).
  CCellID GetTopleftNonFixedCell(bool force = false) const;
  // How far the first scrolling column is scrolled out of view (0 or less).
  int GetHorizontalOffset() const;
  CCellRange GetVisibleNonFixedCellRange(GridRect* rect = nullptr, bool force = false) const;
  CCellRange GetVisibleFixedCellRange(GridRect* rect = nullptr, bool force = false) const;
  bool GetCellOrigin(int row, int col, GridPoint* point) const;
  // The cell's inclusive rectangle; false when the cell is not in view.
  bool GetCellRect(int row, int col, GridRect* rect) const;
  bool GetCellRangeRect(const CCellRange& range, GridRect* rect) const;
  bool IsCellVisible(int row, int col) const;
  bool IsValid(int row, int col) const;
  bool IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
  bool IsValid(const CCellRange& range) const;
  // Scrolls until the cell is in view.
  void EnsureVisible(int row, int col);
  // The cell under a client point (merged cells answer with their first
  // cell); (-1, -1) or a -1 part when none. track, when given, takes the
  // answer.
  CCellID GetCellFromPt(GridPoint point, bool allowFixed = true, CCellID* track = nullptr) const;
  // Whether a point lies on a row border (inside the fixed columns) or a
  // column border (inside the fixed rows), where a resize can start.
  bool MouseOverRowResizeArea(GridPoint point) const;
  bool MouseOverColumnResizeArea(GridPoint point) const;
  int GetResizeCaptureRange() const { return resizeCaptureRange_; }

  // Scroll bars: shown, stored maximum, page and position per bar.
  bool IsScrollBarShown(GridScrollBar bar) const;
  int GetScrollMax(GridScrollBar bar) const { return scrollMax_[bar]; }
  int GetScrollPage(GridScrollBar bar) const { return scrollPage_[bar]; }
  int GetScrollPos32(GridScrollBar bar) const { return scrollPos_[bar]; }
  // Sets a position, kept inside the bar's range; true when it changed.
  bool SetScrollPos32(GridScrollBar bar, int pos, bool redraw = true);
  void ShowScrollBar(GridScrollBar bar, bool show);
  // Recomputes whether each bar shows, its range and page.
  void ResetScrollBars();
  // The scroll requests of the two bars (thumb is the tracking position).
  void OnVScroll(GridScrollCode code, int thumb = 0);
  void OnHScroll(GridScrollCode code, int thumb = 0);
  // A wheel turn of distance (120 a notch, positive away from the user).
  void OnMouseWheel(int distance);
  unsigned GetRowsPerWheelNotch() const { return rowsPerWheelNotch_; }
  // The 0x4 scroll-bar flag: the first scrolling column is never partly shown.
  void SetNoPartialColumn(bool on);

  // Spreads the client width (height) over the columns (rows): all of them
  // with expandFixed, else the scrolling ones.
  void ExpandColumnsToFit(bool expandFixed = true);
  void ExpandRowsToFit(bool expandFixed = true);
  void ExpandToFit(bool expandFixed = true);

  // Repainting.
  bool RepaintCell(int row, int col);
  void InvalidateCellRect(int row, int col);
  void Invalidate();

  // ---- Merged ranges --------------------------------------------------------
  // Adds a merged range; its index, or -1 for an invalid range.
  int MergeCells(const CCellRange& range);
  const std::vector<CCellRange>& GetMergedRanges() const { return merged_; }
  // Index of the first merged range that holds the cell, or -1.
  int FindMergedRange(int row, int col) const;
  // Moves row and col to the first (last) cell of the merged ranges that hold
  // them; rect (may be null) takes the rectangle of the range's visible part.
  // False when no range holds the cell.
  bool GetTopLeftMergedCell(int* row, int* col, GridRect* rect) const;
  bool GetBottomRightMergedCell(int* row, int* col, GridRect* rect) const;
  // While the painter draws merged range index, a cell counts as focused
  // (selected) when any cell of that range is.
  void SetMergedDraw(int index);
  int GetMergedDrawIndex() const { return mergedDrawIndex_; }
  bool IsMergedDraw() const { return mergedDraw_; }
  virtual bool MergedRangeFocused(const CGridCellBase* cell, int row, int col) const;
  virtual bool MergedRangeSelected(const CGridCellBase* cell, int row, int col) const;

  // ---- Focus and selection --------------------------------------------------
  CCellID GetFocusCell() const { return focus_; }
  // Moves the focus (fixed rows and columns pulled into the body); returns
  // the previous focus.
  CCellID SetFocusCell(int row, int col);
  CCellID SetFocusCell(const CCellID& cell) { return SetFocusCell(cell.row, cell.col); }
  // Selects (or deselects) a range; -1 bounds select nothing.
  void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                        bool select = true);
  void SetSelectedRange(const CCellRange& r, bool forceRepaint = false, bool select = true) {
    SetSelectedRange(r.minRow, r.minCol, r.maxRow, r.maxCol, forceRepaint, select);
  }
  // The smallest range holding every selected cell; (row count, column
  // count, -1, -1) with no selection.
  CCellRange GetSelectedRange() const;
  int GetSelectedCount() const { return static_cast<int>(selected_.size()); }
  bool IsCellSelected(int row, int col) const;
  void SelectAllCells();
  void SelectColumnRange(const CCellID& cell, bool forceRepaint = false, bool select = true);
  void SelectRowRange(const CCellID& cell, bool forceRepaint = false, bool select = true);
  void SelectCellRange(const CCellID& cell, bool forceRepaint = false, bool select = true);
  // Select all with the selection notices (-100 for the left-click cell,
  // -101 for the focus cell).
  virtual void OnEditSelectAll();
  void ResetSelection();
  // The selection as it stood when a drag-selection began.
  void SavePreviousSelection() { previousSelected_ = selected_; }
  void ClearPreviousSelection() { previousSelected_.clear(); }
  // Extends the selection to cell by the mouse mode.
  void OnSelecting(const CCellID& cell);
  // The hooks for a click on a fixed row (sort, select a column or all) and
  // a fixed column (select a row or all).
  virtual void OnFixedRowClick(const CCellID& cell);
  virtual void OnFixedColumnClick(const CCellID& cell);

  // Mouse-machine state that the selection code reads.
  int GetMouseMode() const { return mouseMode_; }
  void SetMouseMode(int mode) { mouseMode_ = mode; }
  CCellID GetSelectionStartCell() const { return selectionStart_; }
  void SetSelectionStartCell(const CCellID& cell) { selectionStart_ = cell; }
  CCellID GetLeftClickCell() const { return leftClickCell_; }
  void SetLeftClickCell(const CCellID& cell) { leftClickCell_ = cell; }
  CCellID GetHoverCell() const { return hoverCell_; }
  void SetHoverCell(const CCellID& cell) { hoverCell_ = cell; }
  // Set while a drag-selection runs into the scrolled area: the frozen rows
  // (columns) then count with the fixed ones for selection and focus.
  void SetFrozenRowFlag(bool on) { frozenRowFlag_ = on; }
  void SetFrozenColumnFlag(bool on) { frozenColFlag_ = on; }
  bool GetFrozenRowFlag() const { return frozenRowFlag_; }
  bool GetFrozenColumnFlag() const { return frozenColFlag_; }

  // ---- Clipboard text ---------------------------------------------------------
  // The selection as text: rows joined by "\r\n", fields by "\t", hidden rows
  // and columns left out, unselected cells empty. Nothing without a valid
  // selection. (On the clipboard the text ends with one zero byte.)
  virtual std::optional<std::string> CopySelection() const;
  // Empties the texts of the selected cells (editable grid only).
  virtual void ClearSelectedText();
  // Pastes text at a cell: lines at "\n", fields at tabs and commas, each
  // trimmed, hidden rows and columns skipped, what falls outside the table
  // dropped. False when the cell is not editable or there is no text.
  virtual bool PasteTextAt(int row, int col, const std::optional<std::string>& text,
                           bool selectPasted = true);
  // The paste command with the clipboard's text: at the selection's first
  // cell, else the focus, else the first cell in view; into the editor
  // instead when that cell is being edited.
  virtual bool PasteClipboard(const std::optional<std::string>& clipboardText);

  // ---- Editing ------------------------------------------------------------
  // Opens the in-place editor on an editable cell (begin-edit notice first).
  virtual bool EditCell(int row, int col, GridPoint point, int ch);
  // Ends the edit of the focus cell.
  virtual void EndCellEdit();
  virtual bool ValidateCellEdit(int row, int col, const std::string& text);
  // The end of an in-place edit with the editor's text.
  virtual void EndCellEditText(int row, int col, const std::string& text);
  // Sets a text as an edit would: -105, validation and -106 apply.
  bool SetCellTextChecked(int row, int col, const std::string& text);

  // ---- Sorting, fitting, saving --------------------------------------------
  void SetCompareFunction(GridCompareFn fn) { compare_ = fn; }
  void SetVirtualCompare(GridVirtualCompareFn fn) { virtualCompare_ = fn; }
  bool SortByColumn(int col, bool ascending, GridData data = 0);
  bool SortWithFunction(GridCompareFn fn, int col, bool ascending, GridData data = 0);
  bool SortRows(GridCompareFn fn, int col, bool ascending, GridData data, int low = -1,
                int high = -1);
  int GetSortColumn() const { return sortColumn_; }
  // Sets the column whose heading shows the sort mark; repaints both headings.
  void SetSortColumn(int col);
  bool GetSortAscending() const { return ascending_; }
  void SetSortAscending(bool ascending) { ascending_ = ascending; }
  bool FitColumnWidth(int col, int autoSizeStyle = 0, bool resetScroll = true);
  bool FitRowHeight(int row, bool resetScroll = true);
  void FitAllColumns(int autoSizeStyle = 0);
  // Writes every cell's text, fields joined by separator, rows ended by "\n";
  // "," ";" CR LF, the separator and "\" before "x" are written as "\xHH".
  // The file is replaced atomically: false (after a message through the
  // window or the reporter) when it could not be written, and then an older
  // file of the name is left whole.
  bool SaveGridText(const std::string& fileName, char separator = ',');

  // ---- Printing -------------------------------------------------------------
  void SetPrintMarginInfo(int header, int footer, int left, int right, int top, int bottom,
                          int gap);
  const GridPrintMargins& GetPrintMargins() const { return printMargins_; }
  // The page layout of a printout from the printer's measures.
  GridPrintLayout ComputePrintLayout(const GridPrinterInfo& printer) const;

  // ---- Settings -------------------------------------------------------------
  GridColour GetGridBkColor() const { return gridBkColour_; }
  void SetGridBkColor(GridColour c) { gridBkColour_ = c; }
  GridColour GetGridLineColor() const { return gridLineColour_; }
  void SetGridLineColor(GridColour c) { gridLineColour_ = c; }
  GridColour GetTitleTipTextClr() const { return titleTipTextColour_; }
  GridColour GetTitleTipBackClr() const { return titleTipBackColour_; }
  void SetTitleTipTextClr(GridColour c) { titleTipTextColour_ = c; }
  void SetTitleTipBackClr(GridColour c) { titleTipBackColour_ = c; }
  const GridSystemColours& GetSystemColours() const { return sysColours_; }
  int GetGridLines() const { return gridLines_; }
  void SetGridLines(int lines) { gridLines_ = lines; }
  bool IsEditable() const { return editable_; }
  void SetEditable(bool on) { editable_ = on; }
  bool GetListMode() const { return listMode_; }
  void SetListMode(bool on) { listMode_ = on; }
  bool GetSingleRowSelection() const { return singleRowSelection_; }
  void SetSingleRowSelection(bool on) { singleRowSelection_ = on; }
  bool GetSingleColSelection() const { return singleColSelection_; }
  void SetSingleColSelection(bool on) { singleColSelection_ = on; }
  bool IsSelectable() const { return enableSelection_; }
  void EnableSelection(bool on);
  bool GetFixedColumnSelection() const { return fixedColSelection_; }
  void SetFixedColumnSelection(bool on) { fixedColSelection_ = on; }
  bool GetFixedRowSelection() const { return fixedRowSelection_; }
  void SetFixedRowSelection(bool on) { fixedRowSelection_ = on; }
  bool GetFixedColumnsInRowSelection() const { return fixedColsInRowSelection_; }
  void SetFixedColumnsInRowSelection(bool on) { fixedColsInRowSelection_ = on; }
  bool GetAllowDraw() const { return allowDraw_; }
  void SetAllowDraw(bool on) { allowDraw_ = on; }
  bool GetHeaderSort() const { return sortOnClick_; }
  void SetHeaderSort(bool on) { sortOnClick_ = on; }
  bool GetHandleTabKey() const { return handleTabKey_; }
  void SetHandleTabKey(bool on) { handleTabKey_ = on; }
  bool GetQuitOnTab() const { return quitOnTab_; }
  void SetQuitOnTab(bool on) { quitOnTab_ = on; }
  bool GetDoubleBuffering() const { return doubleBuffer_; }
  void SetDoubleBuffering(bool on) { doubleBuffer_ = on; }
  bool GetTitleTips() const { return titleTips_; }
  void EnableTitleTips(bool on) { titleTips_ = on; }
  bool GetTrackFocusCell() const { return trackFocusCell_; }
  void SetTrackFocusCell(bool on) { trackFocusCell_ = on; }
  bool GetFrameFocusCell() const { return frameFocusCell_; }
  void SetFrameFocusCell(bool on) { frameFocusCell_ = on; }
  bool GetDragAndDrop() const { return allowDragAndDrop_; }
  void EnableDragAndDrop(bool on) { allowDragAndDrop_ = on; }
  bool GetColumnReorder() const { return allowColumnReorder_; }
  void SetColumnReorder(bool on) { allowColumnReorder_ = on; }
  bool GetRowResize() const { return allowRowResize_; }
  void SetRowResize(bool on) { allowRowResize_ = on; }
  bool GetColumnResize() const { return allowColumnResize_; }
  void SetColumnResize(bool on) { allowColumnResize_ = on; }
  bool GetHiddenColUnhide() const { return hiddenColUnhide_; }
  void SetHiddenColUnhide(bool on) { hiddenColUnhide_ = on; }
  bool GetHiddenRowUnhide() const { return hiddenRowUnhide_; }
  void SetHiddenRowUnhide(bool on) { hiddenRowUnhide_ = on; }
  bool GetAllowColHide() const { return allowColHide_; }
  void SetAllowColHide(bool on) { allowColHide_ = on; }
  bool GetAllowRowHide() const { return allowRowHide_; }
  void SetAllowRowHide(bool on) { allowRowHide_ = on; }
  bool GetHeadingFillOff() const { return headingFillOff_; }
  void SetHeadingFillOff(bool on) { headingFillOff_ = on; }
  int GetAutoSizeStyle() const { return autoSizeStyle_; }
  void SetAutoSizeStyle(int style) { autoSizeStyle_ = style; }
  bool GetPageWidthPrinting() const { return pageWidthPrinting_; }
  void SetPageWidthPrinting(bool on) { pageWidthPrinting_ = on; }
  bool GetShadedPrintOut() const { return shadedPrintOut_; }
  void SetShadedPrintOut(bool on) { shadedPrintOut_ = on; }
  int GetTimerInterval() const { return timerInterval_; }
  int GetColumnBeingDragged() const { return columnBeingDragged_; }
  void SetColumnBeingDragged(int col) { columnBeingDragged_ = col; }
  bool IsInDestructor() const { return inDestructor_; }

 private:
  using SelectionMap = std::map<std::uint32_t, CCellID>;
  using Row = std::vector<std::unique_ptr<CGridCellBase>>;
  static std::uint32_t SelectionKey(int row, int col) {
    return (static_cast<std::uint32_t>(col) << 16) | (static_cast<std::uint32_t>(row) & 0xFFFF);
  }

  bool RefuseNegative(const char* operation, int value) const;
  CGridCellBase* StoredCell(int row, int col) const;
  CGridCellBase* VirtualCell(int row, int col) const;
  long SendNotify(int code, int row, int col) const;
  void Refresh();
  int FirstScrollingRow() const;   // fixed rows, plus frozen rows while the flag is set
  int FirstScrollingCol() const;
  void InvalidateBelowFixedRows();
  void InvalidateRightOfFixedColumns();
  bool StepScroll(GridScrollBar bar, int newPos);
  bool ScrollByPage(GridScrollBar bar, GridScrollCode code, int thumb, int page, const CCellID& topLeft);
  void LineRight();
  void LineLeft();
  bool MergedRangeRect(const CCellRange& range, GridRect* rect) const;
  bool StoreCheckedText(int row, int col, const std::string& text);
  void SwapRows(int a, int b);
  bool SortVirtualRows(int col, bool ascending, GridData data, int low);
  std::string DataText(int dataRow, int dataCol) const;

  // Services.
  GridWindow* window_ = nullptr;
  GridTextMeasurer* measurer_ = nullptr;
  const GridImageList* images_ = nullptr;
  GridReporter* reporter_;
  GridSystemInfo system_;
  GridSize windowSize_;

  // Settings (defaults of the data model).
  bool mergedDraw_ = false;
  int mergedDrawIndex_ = -1;
  GridColour gridBkColour_;
  GridColour gridLineColour_ = 0xC0C0C0;
  GridSystemColours sysColours_;
  GridColour titleTipTextColour_ = kClrDefault;
  GridColour titleTipBackColour_ = kClrDefault;
  bool virtualMode_ = false;
  GridData callbackUser_ = 0;
  GridDisplayCallback callback_ = nullptr;
  int gridLines_ = kGridLinesBoth;
  bool editable_ = true;
  bool modified_ = false;
  bool allowDragAndDrop_ = false;
  bool listMode_ = false;
  bool singleRowSelection_ = false;
  bool singleColSelection_ = false;
  bool allowDraw_ = true;
  bool enableSelection_ = true;
  bool fixedColSelection_ = true;
  bool fixedRowSelection_ = true;
  bool sortOnClick_ = false;
  bool handleTabKey_ = true;
  bool doubleBuffer_ = true;
  bool titleTips_ = true;
  unsigned barState_ = 0;  // 0x1 horizontal shown, 0x2 vertical shown, 0x4 no partial column
  bool pageWidthPrinting_ = false;
  bool hiddenColUnhide_ = true;
  bool hiddenRowUnhide_ = true;
  bool allowColHide_ = true;
  bool allowRowHide_ = true;
  bool trackFocusCell_ = false;
  bool frameFocusCell_ = true;
  int autoSizeStyle_ = gridautosize::kBoth;

  // The table.
  int rows_ = 0;
  int fixedRows_ = 0;
  int cols_ = 0;
  int fixedCols_ = 0;
  int frozenRows_ = 0;
  int frozenCols_ = 0;
  bool frozenRowFlag_ = false;
  bool frozenColFlag_ = false;
  std::vector<CCellRange> merged_;
  bool headingFillOff_ = true;
  std::vector<int> rowHeights_;
  std::vector<int> colWidths_;      // by stored column
  int scrollMax_[2] = {0, 0};
  int scrollPage_[2] = {0, 0};
  int scrollPos_[2] = {0, 0};
  const GridCellClass* cellClass_ = &CGridCell::kClass;
  std::unique_ptr<CGridDefaultCell> defaultCells_[4];  // normal, fixed column, fixed row, both
  std::vector<Row> rowData_;

  // Mouse, focus and selection.
  int mouseMode_ = kMouseNothing;
  CCellID leftClickCell_;
  CCellID selectionStart_;
  CCellID focus_;
  mutable CCellID topLeft_;
  mutable int partialOffset_ = 0;
  CCellID hoverCell_;
  int timerInterval_ = 150;
  int resizeCaptureRange_ = 3;
  bool allowRowResize_ = true;
  bool allowColumnResize_ = true;
  unsigned rowsPerWheelNotch_ = 3;
  SelectionMap selected_;
  SelectionMap previousSelected_;

  // Sorting and printing.
  bool ascending_ = true;
  int sortColumn_ = -1;
  GridCompareFn compare_ = nullptr;
  bool shadedPrintOut_ = true;
  GridPrintMargins printMargins_;
  int columnBeingDragged_ = -1;
  std::vector<int> rowOrder_;
  std::vector<int> colOrder_;
  GridVirtualCompareFn virtualCompare_ = nullptr;
  bool inDestructor_ = false;
  bool allowColumnReorder_ = false;
  bool quitOnTab_ = false;
  bool fixedColsInRowSelection_ = false;

  // The shared cell that CellAt answers with in virtual mode.
  mutable std::unique_ptr<CGridCell> virtualCell_;
};

}  // namespace ui
