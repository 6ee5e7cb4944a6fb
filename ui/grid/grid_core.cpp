// The grid's data: construction and the window's life, how cells are stored,
// made, found and destroyed, the per-cell item operations, the modified
// marks, the row, column and fixed counts, row and column order, sizes.
#include <algorithm>
#include <cstdio>
#include <new>
#include <numeric>

#include "ui/grid/grid_ctrl.h"

namespace ui {
namespace {

// Keeps the grid's table consistent while it is resized, reordered and edited. Most access goes
// through CellAt, which takes shown positions and returns a stored cell or, in virtual mode, a
// shared scratch cell filled by the display callback or the window. colOrder_ maps shown columns
// to stored ones in both modes, while rowOrder_ maps rows for virtual cells. The count setters
// adjust cells, sizes and orders together, then drop merges that no longer fit and mark the grid
// modified. Selection is kept in selected_ besides the cells' state bits, and SetCellState updates
// both.
class StderrReporter : public GridReporter {
 public:
  void InvalidParameter(const std::string& operation, const std::string& value) override {
    std::fprintf(stderr, "\nError 013: Invalid parameter %s (%s)\n", operation.c_str(), value.c_str());
  }
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "\n%s\n", text.c_str()); }
};

// Maps each position to itself: 4 gives 0, 1, 2, 3, and a negative count gives an empty order.
std::vector<int> Identity(int n) {
  std::vector<int> order(static_cast<size_t>(std::max(n, 0)));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

}  // namespace

GridReporter& StandardGridReporter() {
  // Made on the first call and kept until the program ends, so grids can hold its address without
  // owning it.
  static StderrReporter reporter;
  return reporter;
}

// Compares bytes, not numbers or language rules, so "10" sorts before "9". A missing cell compares
// equal to anything.
int CompareCellTexts(const CGridCellBase* a, const CGridCellBase* b, GridData) {
  if (!a || !b) return 0;
  return std::strcmp(a->GetText().c_str(), b->GetText().c_str());
}

// ---- Construction and the window's life --------------------------------------

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols, const GridSystemInfo& system,
                     GridTextMeasurer* measurer)
    : measurer_(measurer),
      reporter_(&StandardGridReporter()),
      system_(system),
      gridBkColour_(system.colours.shadow3D),
      sysColours_(system.colours),
      rowsPerWheelNotch_(system.wheelScrollLines) {
  // Slot 0 serves ordinary cells, 1 fixed columns, 2 fixed rows and 3 the corner where both meet.
  // The grid is set before the font because SetFont measures through the grid's measurer.
  for (auto& cell : defaultCells_) {
    cell = std::make_unique<CGridDefaultCell>();
    cell->SetGrid(this);
    cell->SetFont(&system.messageFont);
    cell->SetTextColour(sysColours_.windowText);
    cell->SetBackColour(sysColours_.face3D);
  }
  defaultCells_[0]->SetBackColour(sysColours_.window);
  // The defaults above must be ready first, since new rows and cells take their height and format
  // from them. The fixed counts come last because a fixed count larger than the table would make
  // it grow.
  SetRowCount(rows);
  SetColumnCount(cols);
  SetFixedRowCount(fixedRows);
  SetFixedColumnCount(fixedCols);
}

CGridCtrl::~CGridCtrl() {
  window_ = nullptr;  // the view may be half gone; nothing more is shown
  // With this set, VirtualCell no longer calls the display callback or the window for contents.
  inDestructor_ = true;
  DeleteAllRows();
}

void CGridCtrl::SetReporter(GridReporter* reporter) {
  // Null brings back the stderr reporter. The grid keeps only the pointer, so a caller's reporter
  // must outlive its use here.
  reporter_ = reporter ? reporter : &StandardGridReporter();
}

void CGridCtrl::OnWindowCreated() {
  // Sizes set before the window existed are replaced by the default cell's measures.
  rowHeights_.assign(static_cast<size_t>(rows_), defaultCells_[0]->GetHeight());
  colWidths_.assign(static_cast<size_t>(cols_), defaultCells_[0]->GetWidth());
  topLeft_ = CCellID();
}

void CGridCtrl::SetFont(const GridLogFont& font) {
  // The default cells measure themselves again, but existing row heights and column widths stay,
  // and cells with their own font keep it.
  for (auto& cell : defaultCells_) cell->SetFont(&font);
  Invalidate();
}

void CGridCtrl::OnSysColourChange(const GridSystemColours& colours) {
  for (auto& cell : defaultCells_) {
    // Only colours still equal to the old system colour follow the change; a colour chosen by the
    // program stays. The old set is therefore replaced last, after the comparisons.
    if (cell->GetTextColour() == sysColours_.windowText) cell->SetTextColour(colours.windowText);
    if (cell->GetBackColour() == sysColours_.window) cell->SetBackColour(colours.window);
  }
  if (gridBkColour_ == sysColours_.shadow3D) gridBkColour_ = colours.shadow3D;
  sysColours_ = colours;
}

void CGridCtrl::OnSize(int width, int height) {
  // Hiding the tip, ending the edit or resetting the bars may cause another size event, and one
  // that arrives meanwhile is ignored. The flag is static, so all grids share it.
  static bool inSize = false;
  if (inSize) return;
  inSize = true;
  if (window_) window_->HideTitleTip();
  EndCellEdit();
  windowSize_ = {std::max(width, 0), std::max(height, 0)};
  ResetScrollBars();
  inSize = false;
}

GridRect CGridCtrl::GetClientRect() const {
  // Bit 0x2 stands for the vertical bar, which takes width, and bit 0x1 for the horizontal one,
  // which takes height. A 400 x 300 window with a vertical bar 17 wide leaves 383 x 300.
  int width = windowSize_.cx - ((barState_ & 0x2) ? system_.verticalBarWidth : 0);
  int height = windowSize_.cy - ((barState_ & 0x1) ? system_.horizontalBarHeight : 0);
  return {0, 0, std::max(width, 0), std::max(height, 0)};
}

long CGridCtrl::SendNotify(int code, int row, int col) const {
  return window_ ? window_->Notify(code, row, col) : 0;
}

void CGridCtrl::Invalidate() {
  if (window_ && allowDraw_) window_->InvalidateAll();
}

void CGridCtrl::Refresh() { Invalidate(); }

// True means the value was refused and reported, so callers return false before they change
// anything.
bool CGridCtrl::RefuseNegative(const char* operation, int value) const {
  if (value >= 0) return false;
  reporter_->InvalidParameter(operation, std::to_string(value));
  return true;
}

// ---- Cells ------------------------------------------------------------------

void CGridCtrl::SetVirtualMode(bool on) {
  if (on == virtualMode_) return;
  // The table is emptied while the old mode still holds. All counts, fixed ones included, are 0
  // afterwards and must be set again.
  DeleteAllRows();
  virtualMode_ = on;
}

void CGridCtrl::SetCallbackFunc(GridDisplayCallback callback, GridData user) {
  callback_ = callback;
  callbackUser_ = user;
}

// In virtual mode the result is the shared scratch cell, so the next call overwrites it. Read what
// is needed before asking for another cell, and do not keep the pointer.
CGridCellBase* CGridCtrl::CellAt(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return nullptr;
  return virtualMode_ ? VirtualCell(row, col) : StoredCell(row, col);
}

CGridCellBase* CGridCtrl::StoredCell(int row, int col) const {
  if (static_cast<size_t>(row) >= rowData_.size()) return nullptr;
  const Row& cells = rowData_[static_cast<size_t>(row)];
  // Only the column is mapped; stored rows already lie in shown order. With the column order {1,
  // 2, 0}, shown column 0 reads stored column 1. A row shorter than the table gives null for the
  // cells it lacks.
  const size_t stored = static_cast<size_t>(colOrder_[static_cast<size_t>(col)]);
  return stored < cells.size() ? cells[stored].get() : nullptr;
}

CGridCellBase* CGridCtrl::VirtualCell(int row, int col) const {
  const CGridDefaultCell* def = GetDefaultCellAt(row, col);
  GridDisplayInfo info;
  // The request starts with the default cell's values, so the callback needs to fill in only what
  // differs.
  info.row = row;
  info.col = col;
  info.format = def->GetFormat();
  info.image = def->GetImage();
  info.backColour = def->GetBackColour();
  info.textColour = def->GetTextColour();
  info.data = def->GetData();
  if (def->GetFont()) info.font = *def->GetFont();
  info.margin = def->GetMargin();
  if (IsCellSelected(row, col)) info.state |= gridstate::kSelected;
  if (row < fixedRows_) info.state |= gridstate::kFixed | gridstate::kFixedRow;
  if (col < fixedCols_) info.state |= gridstate::kFixed | gridstate::kFixedCol;
  if (focus_ == CCellID(row, col)) info.state |= gridstate::kFocused;
  if (!inDestructor_) {
    // The callback is given data positions, not shown ones. With the row order {2, 0, 1}, shown
    // row 0 asks for data row 2.
    if (static_cast<size_t>(row) < rowOrder_.size()) info.row = rowOrder_[static_cast<size_t>(row)];
    info.col = colOrder_[static_cast<size_t>(col)];
    // A callback takes precedence; the window is asked only when none is set.
    if (callback_)
      callback_(&info, callbackUser_);
    else if (window_)
      window_->RequestDisplayInfo(&info);
    info.row = row;
    info.col = col;
  }
  // One cell is made on first use and then refilled, so no setting may be skipped below or it
  // would keep the previous cell's value.
  if (!virtualCell_) virtualCell_ = std::make_unique<CGridCell>();
  CGridCell* cell = virtualCell_.get();
  cell->SetState(info.state);
  cell->SetFormat(info.format);
  cell->SetImage(info.image);
  cell->SetBackColour(info.backColour);
  cell->SetTextColour(info.textColour);
  cell->SetData(info.data);
  cell->SetFont(&info.font);
  cell->SetMargin(info.margin);
  cell->SetText(info.text.c_str());
  cell->SetGrid(const_cast<CGridCtrl*>(this));
  return cell;
}

CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) const {
  if (fixedRow && fixedCol) return defaultCells_[3].get();
  if (fixedRow) return defaultCells_[2].get();
  if (fixedCol) return defaultCells_[1].get();
  return defaultCells_[0].get();
}

// The caller owns the returned cell. Without a creatable class the result is null, and the table
// then holds an empty place that the item operations pass over.
CGridCellBase* CGridCtrl::CreateCell(int row, int col) {
  if (!cellClass_ || !cellClass_->create) return nullptr;
  CGridCellBase* cell = cellClass_->create();
  if (!cell) return nullptr;
  cell->SetGrid(this);
  cell->SetCoords(row, col);
  if (col < fixedCols_) cell->SetState(cell->GetState() | gridstate::kFixed | gridstate::kFixedCol);
  if (row < fixedRows_) cell->SetState(cell->GetState() | gridstate::kFixed | gridstate::kFixedRow);
  // The fixed bits must be set by now, as they choose the default cell. The format is copied, so
  // later changes to the default's format do not reach this cell.
  if (const CGridDefaultCell* def = cell->GetDefaultCell()) cell->SetFormat(def->GetFormat());
  return cell;
}

void CGridCtrl::DestroyCell(int row, int col) {
  // Clearing the state first also removes the cell from selected_; otherwise the selection would
  // list a cell that is gone.
  SetCellState(row, col, 0);
  if (virtualMode_ || !IsValid(row, col)) return;
  Row& cells = rowData_[static_cast<size_t>(row)];
  const size_t stored = static_cast<size_t>(colOrder_[static_cast<size_t>(col)]);
  // Only the cell is freed. Its place in the row stays, empty, until the caller resizes the row.
  if (stored < cells.size()) cells[stored].reset();
}

// ---- Item operations ----------------------------------------------------------

bool CGridCtrl::SetCellText(int row, int col, const std::string& text) {
  // Virtual contents belong to the callback or the window, and a text written to the scratch cell
  // would be lost at the next read.
  if (virtualMode_) return false;
  CGridCellBase* cell = CellAt(row, col);
  if (!cell) return false;
  cell->SetText(text.c_str());
  MarkModified(true, row, col);
  return true;
}

// Returns a copy, so the text outlasts the reuse of the scratch cell.
std::string CGridCtrl::GetCellText(int row, int col) const {
  const CGridCellBase* cell = CellAt(row, col);
  return cell ? cell->GetText() : std::string();
}

bool CGridCtrl::SetCellData(int row, int col, GridData data) {
  if (virtualMode_) return false;
  CGridCellBase* cell = CellAt(row, col);
  if (!cell) return false;
  cell->SetData(data);
  MarkModified(true, row, col);
  return true;
}

GridData CGridCtrl::GetCellData(int row, int col) const {
  const CGridCellBase* cell = CellAt(row, col);
  return cell ? cell->GetData() : 0;
}

bool CGridCtrl::SetCellState(int row, int col, unsigned state) {
  if (!IsValid(row, col)) return false;
  const std::uint32_t key = SelectionKey(row, col);
  const bool selectedNow = selected_.count(key) != 0;
  // The selection list is brought in step with the state's selected bit before the mode is looked
  // at. In virtual mode the selection therefore changes although the result is false.
  if (selectedNow && !(state & gridstate::kSelected)) selected_.erase(key);
  if (!selectedNow && (state & gridstate::kSelected)) selected_[key] = CCellID(row, col);
  if (virtualMode_) return false;
  CGridCellBase* cell = CellAt(row, col);
  if (!cell) return false;
  cell->SetState(state);
  return true;
}

unsigned CGridCtrl::GetItemState(int row, int col) const {
  const CGridCellBase* cell = CellAt(row, col);
  return cell ? cell->GetState() : 0;
}

// Like the colour, image and font setters below, this changes appearance only and does not mark
// the cell modified, unlike text and data.
bool CGridCtrl::SetCellFormat(int row, int col, unsigned format) {
  CGridCellBase* cell = virtualMode_ ? nullptr : CellAt(row, col);
  if (!cell) return false;
  cell->SetFormat(format);
  return true;
}

unsigned CGridCtrl::GetCellFormat(int row, int col) const {
  const CGridCellBase* cell = CellAt(row, col);
  return cell ? cell->GetFormat() : 0;
}

bool CGridCtrl::SetCellTextColour(int row, int col, GridColour colour) {
  CGridCellBase* cell = virtualMode_ ? nullptr : CellAt(row, col);
  if (!cell) return false;
  cell->SetTextColour(colour);
  return true;
}

bool CGridCtrl::SetCellBackColour(int row, int col, GridColour colour) {
  CGridCellBase* cell = virtualMode_ ? nullptr : CellAt(row, col);
  if (!cell) return false;
  cell->SetBackColour(colour);
  // Without this, a pointer leaving a clickable cell would put back the colour saved when it
  // entered and undo the change.
  cell->SetSavedBackColour(colour);
  return true;
}

bool CGridCtrl::SetCellImage(int row, int col, int image) {
  CGridCellBase* cell = virtualMode_ ? nullptr : CellAt(row, col);
  if (!cell) return false;
  cell->SetImage(image);
  return true;
}

bool CGridCtrl::SetCellFont(int row, int col, const GridLogFont* font) {
  CGridCellBase* cell = virtualMode_ ? nullptr : CellAt(row, col);
  if (!cell) return false;
  cell->SetFont(font);
  return true;
}

bool CGridCtrl::CellEditingFlag(int row, int col) const {
  const CGridCellBase* cell = CellAt(row, col);
  return cell && cell->IsEditing();
}

bool CGridCtrl::IsCellEditable(int row, int col) const {
  // A CGridCell starts out read-only, so it becomes editable only once its state is set without
  // that bit.
  return IsValid(row, col) && editable_ && !(GetItemState(row, col) & gridstate::kReadOnly);
}

// Frozen rows and columns do not count as fixed here.
bool CGridCtrl::IsCellFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }

void CGridCtrl::MarkModified(bool modified, int row, int col) {
  // A change in the sorted column, or one to the whole grid, means the sort order can no longer be
  // relied on, so the sort column is dropped.
  if (col < 0 || col == sortColumn_) SetSortColumn(-1);
  if (IsValid(row, col)) {
    CGridCellBase* cell = virtualMode_ ? nullptr : CellAt(row, col);
    if (modified) {
      if (cell) cell->SetState(cell->GetState() | gridstate::kModified);
      // Marking one cell marks the grid as well, but clearing one cell leaves the grid's mark,
      // since others may still be changed.
      modified_ = true;
    } else if (cell) {
      cell->SetState(cell->GetState() & ~gridstate::kModified);
    }
  } else if (row < 0 || col < 0) {
    // A negative row or column means the whole grid. Setting the mark this way touches no cell;
    // clearing it goes on to clear every stored cell below.
    modified_ = modified;
  }
  if (modified_ || virtualMode_) return;
  for (Row& cells : rowData_)
    for (auto& cell : cells)
      if (cell) cell->SetState(cell->GetState() & ~gridstate::kModified);
}

bool CGridCtrl::GetModified(int row, int col) const {
  if (row >= 0 && col >= 0) return (GetItemState(row, col) & gridstate::kModified) != 0;
  return modified_;
}

// ---- Counts -----------------------------------------------------------------

int CGridCtrl::GetFixedRowCount(bool includeFrozen) const {
  // The cap keeps callers inside the table: 2 fixed and 3 frozen rows in a table of 4 give 4.
  return includeFrozen ? std::min(fixedRows_ + frozenRows_, rows_) : fixedRows_;
}

int CGridCtrl::GetFixedColumnCount(bool includeFrozen) const {
  return includeFrozen ? std::min(fixedCols_ + frozenCols_, cols_) : fixedCols_;
}

// Keeps the merged ranges inside the table after it shrank.
static void DropMergesOutside(std::vector<CCellRange>& merged, int rows, int cols) {
  // A range that sticks out is removed whole, not trimmed: with 3 rows left, one reaching row
  // index 3 goes.
  std::erase_if(merged, [&](const CCellRange& r) { return r.maxRow >= rows || r.maxCol >= cols; });
}

bool CGridCtrl::SetColumnCount(int n) {
  if (RefuseNegative("SetColumnCount", n)) return false;
  if (n == cols_) return true;
  bool ok = true;
  // Cells are stored in the order shown, so a count change keeps what the
  // user sees where it was.
  if (!virtualMode_ && colOrder_ != Identity(cols_)) {
    for (Row& cells : rowData_) {
      // With the order {2, 0, 1}, stored cells A, B, C become C, A, B. The plain order set
      // afterwards then shows the same picture, and the widths are moved in the same way.
      Row shown(cells.size());
      for (size_t c = 0; c < cells.size() && c < colOrder_.size(); ++c)
        shown[c] = std::move(cells[static_cast<size_t>(colOrder_[c])]);
      cells = std::move(shown);
    }
    std::vector<int> widths(colWidths_.size());
    for (size_t c = 0; c < widths.size(); ++c) widths[c] = colWidths_[static_cast<size_t>(colOrder_[c])];
    colWidths_ = std::move(widths);
  }
  colOrder_ = Identity(cols_);
  topLeft_ = CCellID();
  if (n < fixedCols_) fixedCols_ = n;
  // The focus is moved off a vanishing column while its cells still exist.
  if (focus_.col >= n) SetFocusCell(-1, -1);
  const int oldCount = cols_;
  try {
    // cols_ must still hold the old count here, because CellAt refuses columns beyond it and the
    // cells could not be reached.
    if (n < oldCount && !virtualMode_)
      for (int r = 0; r < rows_; ++r)
        for (int c = n; c < oldCount; ++c) DestroyCell(r, c);
    colWidths_.resize(static_cast<size_t>(n));
    if (!virtualMode_)
      for (Row& cells : rowData_) cells.resize(static_cast<size_t>(n));
    for (int c = oldCount; c < n; ++c) {
      // New columns take their width from the fixed-column default cell, slot 1.
      colWidths_[static_cast<size_t>(c)] = defaultCells_[1]->GetWidth();
      if (!virtualMode_)
        for (int r = 0; r < rows_; ++r)
          rowData_[static_cast<size_t>(r)][static_cast<size_t>(c)].reset(CreateCell(r, c));
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // The count follows the widths that were really made, so it also fits them after a failed
  // allocation. StoredCell answers null for cells that a row did not get.
  cols_ = static_cast<int>(colWidths_.size());
  colOrder_ = Identity(cols_);
  DropMergesOutside(merged_, rows_, cols_);
  // The column of -1 also drops the sort column.
  MarkModified(true, -1, -1);
  ResetScrollBars();
  Refresh();
  return ok;
}

bool CGridCtrl::SetRowCount(int n) {
  if (RefuseNegative("SetRowCount", n)) return false;
  if (n == rows_) return true;
  bool ok = true;
  topLeft_ = CCellID();
  if (n < fixedRows_) fixedRows_ = n;
  if (focus_.row >= n) SetFocusCell(-1, -1);
  try {
    // When shrinking, the cells are destroyed before rows_ drops, since CellAt would not find them
    // afterwards.
    if (n < rows_) {
      if (!virtualMode_)
        for (int r = n; r < rows_; ++r)
          for (int c = 0; c < cols_; ++c) DestroyCell(r, c);
      rows_ = n;
      rowHeights_.resize(static_cast<size_t>(n));
      if (!virtualMode_) rowData_.resize(static_cast<size_t>(n));
    } else if (!virtualMode_) {
      // With the space reserved, the push_back calls below do not allocate. Memory can then run
      // out only while a row is being built, so heights, rows and rows_ still agree if the loop is
      // cut short.
      rowHeights_.reserve(static_cast<size_t>(n));
      rowData_.reserve(static_cast<size_t>(n));
      while (rows_ < n) {
        Row cells(static_cast<size_t>(cols_));
        // rows_ is the index of the row being built, so CreateCell can tell whether it is a fixed
        // one.
        for (int c = 0; c < cols_; ++c) cells[static_cast<size_t>(c)].reset(CreateCell(rows_, c));
        rowHeights_.push_back(defaultCells_[0]->GetHeight());
        rowData_.push_back(std::move(cells));
        ++rows_;
      }
    } else {
      rowHeights_.resize(static_cast<size_t>(n), defaultCells_[0]->GetHeight());
      rows_ = n;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // A sorted or moved order is lost whenever the count of a virtual grid changes.
  if (virtualMode_) rowOrder_ = Identity(rows_);
  DropMergesOutside(merged_, rows_, cols_);
  MarkModified(true, -1, -1);
  ResetScrollBars();
  Refresh();
  return ok;
}

bool CGridCtrl::SetFixedRowCount(int n) {
  if (RefuseNegative("SetFixedRowCount", n)) return false;
  if (n == fixedRows_) return true;
  ResetSelection();
  topLeft_ = CCellID();
  // A fixed count beyond the table adds the missing rows first, and a failure there leaves the
  // fixed count as it was.
  if (n > rows_ && !SetRowCount(n)) return false;
  if (focus_.row >= 0 && focus_.row < n) SetFocusCell(-1, -1);
  if (!virtualMode_) {
    // Only rows whose kind changes are visited: going from 1 to 3 or from 3 to 1 touches rows 1
    // and 2.
    for (int r = std::min(n, fixedRows_); r < std::max(n, fixedRows_) && r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        CGridCellBase* cell = CellAt(r, c);
        if (!cell) continue;
        // A row is being released, but this cell still lies in a fixed column. It loses the row
        // bit only and keeps its fixed mark and colours.
        if (n < fixedRows_ && c < fixedCols_) {
          cell->SetState(cell->GetState() & ~gridstate::kFixedRow);
          continue;
        }
        if (n < fixedRows_)
          cell->SetState(cell->GetState() & ~(gridstate::kFixed | gridstate::kFixedRow));
        else
          cell->SetState(cell->GetState() | gridstate::kFixed | gridstate::kFixedRow);
        // Colours set for the former kind of cell are dropped, so the cell has none of its own.
        cell->SetTextColour(kClrDefault);
        cell->SetBackColour(kClrDefault);
      }
  }
  // Stored only now, because the loop compares with the old count.
  fixedRows_ = n;
  ResetScrollBars();
  Refresh();
  return true;
}

bool CGridCtrl::SetFixedColumnCount(int n) {
  if (RefuseNegative("SetFixedColumnCount", n)) return false;
  if (n == fixedCols_) return true;
  // Growing comes before the loop so that the new columns exist when their cells are marked.
  if (n > cols_ && !SetColumnCount(n)) return false;
  if (focus_.col >= 0 && focus_.col < n) SetFocusCell(-1, -1);
  ResetSelection();
  topLeft_ = CCellID();
  if (!virtualMode_) {
    for (int r = 0; r < rows_; ++r)
      for (int c = std::min(n, fixedCols_); c < std::max(n, fixedCols_) && c < cols_; ++c) {
        CGridCellBase* cell = CellAt(r, c);
        if (!cell) continue;
        // The mirror of the row case: a cell in a fixed row stays fixed when its column is
        // released.
        if (n < fixedCols_ && r < fixedRows_) {
          cell->SetState(cell->GetState() & ~gridstate::kFixedCol);
          continue;
        }
        if (n < fixedCols_)
          cell->SetState(cell->GetState() & ~(gridstate::kFixed | gridstate::kFixedCol));
        else
          cell->SetState(cell->GetState() | gridstate::kFixed | gridstate::kFixedCol);
        cell->SetTextColour(kClrDefault);
        cell->SetBackColour(kClrDefault);
      }
  }
  fixedCols_ = n;
  ResetScrollBars();
  Refresh();
  return true;
}

bool CGridCtrl::SetFrozenRowCount(int n) {
  if (RefuseNegative("SetFrozenRowCount", n)) return false;
  // The count may exceed the table; GetFixedRowCount caps it when read. Cells carry no mark for
  // being frozen, so none is touched.
  frozenRows_ = n;
  topLeft_ = CCellID();
  ResetScrollBars();
  Refresh();
  return true;
}

bool CGridCtrl::SetFrozenColumnCount(int n) {
  if (RefuseNegative("SetFrozenColumnCount", n)) return false;
  frozenCols_ = n;
  topLeft_ = CCellID();
  ResetScrollBars();
  Refresh();
  return true;
}

// Columns, sizes, merges and both orders go as well as the rows, so the grid is left 0 x 0.
void CGridCtrl::DeleteAllRows() {
  ResetSelection();
  merged_.clear();
  colWidths_.clear();
  rowHeights_.clear();
  rowOrder_.clear();
  colOrder_.clear();
  rowData_.clear();
  focus_ = hoverCell_ = leftClickCell_ = selectionStart_ = CCellID();
  rows_ = cols_ = fixedRows_ = fixedCols_ = 0;
  topLeft_ = CCellID();
  ResetScrollBars();
  MarkModified(true, -1, -1);
}

// ---- Row and column order --------------------------------------------------------

bool CGridCtrl::MoveColumnInOrder(int from, int to) {
  if (from < 0 || from >= cols_ || to < 0 || to >= cols_) return false;
  if (from == to) return true;
  // Only the order changes; cells and widths stay where they are stored. Moving 0 to 2 turns {0,
  // 1, 2, 3} into {1, 2, 0, 3}.
  const int entry = colOrder_[static_cast<size_t>(from)];
  colOrder_.erase(colOrder_.begin() + from);
  colOrder_.insert(colOrder_.begin() + to, entry);
  topLeft_ = CCellID();
  Invalidate();
  return true;
}

void CGridCtrl::MoveRowInOrder(int from, int to) {
  const int size = static_cast<int>(rowOrder_.size());
  // An empty order, as in a stored grid whose order was not built, makes any move a no-op.
  if (from < 0 || from >= size || to < 0 || to >= size || from == to) return;
  const int entry = rowOrder_[static_cast<size_t>(from)];
  rowOrder_.erase(rowOrder_.begin() + from);
  // Before the target row when moving down the list, after it when moving up.
  const int place = from < to ? to - 1 : to + 1;
  // In {0, 1, 2, 3}, moving 0 to 2 gives {1, 0, 2, 3}, and moving 3 to 1 gives {0, 1, 3, 2}.
  // Nothing is redrawn here; that is left to the caller.
  rowOrder_.insert(rowOrder_.begin() + place, entry);
}

void CGridCtrl::AdjustRowOrder(int dataRow, int step) {
  if (!virtualMode_) return;
  if (step < 1) {
    // The entry is found before the others shift, or a shifted one could be taken for it. Removing
    // data row 1 with step -1 from {2, 0, 3, 1} gives {1, 0, 2, 1}, and the remembered last entry
    // is then erased.
    const auto it = std::find(rowOrder_.begin(), rowOrder_.end(), dataRow);
    for (int& entry : rowOrder_)
      if (entry > dataRow) entry += step;
    if (it != rowOrder_.end()) rowOrder_.erase(it);
    return;
  }
  // Entries at or after the new data row make room first. Inserting data row 1 with step 1 into
  // {2, 0, 1} gives {3, 0, 2}, then {3, 1, 0, 2}.
  for (int& entry : rowOrder_)
    if (entry >= dataRow) entry += step;
  const size_t place = std::min(static_cast<size_t>(std::max(dataRow, 0)), rowOrder_.size());
  rowOrder_.insert(rowOrder_.begin() + static_cast<std::ptrdiff_t>(place), dataRow);
}

void CGridCtrl::ResetRowOrder() { rowOrder_ = Identity(rows_); }

// ---- Sizes ------------------------------------------------------------------

int CGridCtrl::GetRowHeight(int row) const {
  // A row outside the table gives -1, which SetRowHeight uses as its range check.
  if (row < 0 || row >= rows_ || static_cast<size_t>(row) >= rowHeights_.size()) return -1;
  return rowHeights_[static_cast<size_t>(row)];
}

int CGridCtrl::GetColumnWidth(int col) const {
  if (col < 0 || col >= cols_ || static_cast<size_t>(col) >= colOrder_.size()) return -1;
  // Widths are kept by stored column, so a column takes its width along when it is moved.
  const size_t stored = static_cast<size_t>(colOrder_[static_cast<size_t>(col)]);
  return stored < colWidths_.size() ? colWidths_[stored] : -1;
}

bool CGridCtrl::SetRowHeight(int row, int height) {
  // A height of 0 is allowed; only negative ones are refused.
  if (GetRowHeight(row) < 0 || height < 0) return false;
  rowHeights_[static_cast<size_t>(row)] = height;
  ResetScrollBars();
  return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width) {
  if (GetColumnWidth(col) < 0 || width < 0) return false;
  // Written through the column order, as GetColumnWidth reads it, so the width lands on the column
  // shown at col.
  colWidths_[static_cast<size_t>(colOrder_[static_cast<size_t>(col)])] = width;
  ResetScrollBars();
  return true;
}

int CGridCtrl::GetFixedRowHeight(bool includeFrozen) const {
  int height = 0;
  // The capped count keeps the index inside the table, so the -1 for a missing row is not added to
  // the sum.
  for (int r = 0; r < GetFixedRowCount(includeFrozen); ++r) height += GetRowHeight(r);
  return height;
}

int CGridCtrl::GetFixedColumnWidth(bool includeFrozen) const {
  int width = 0;
  for (int c = 0; c < GetFixedColumnCount(includeFrozen); ++c) width += GetColumnWidth(c);
  return width;
}

// Adds up every row on each call, so the cost grows with the table.
int CGridCtrl::GetVirtualHeight() const {
  int height = 0;
  for (int r = 0; r < rows_; ++r) height += GetRowHeight(r);
  return height;
}

int CGridCtrl::GetVirtualWidth() const {
  int width = 0;
  for (int c = 0; c < cols_; ++c) width += GetColumnWidth(c);
  return width;
}

// ---- Printing ---------------------------------------------------------------

void CGridCtrl::SetPrintMarginInfo(int header, int footer, int left, int right, int top,
                                   int bottom, int gap) {
  // The two arrays must list the margins in the same order, as they are matched by index.
  int* fields[] = {&printMargins_.header, &printMargins_.footer, &printMargins_.left,
                   &printMargins_.right,  &printMargins_.top,    &printMargins_.bottom,
                   &printMargins_.gap};
  const int values[] = {header, footer, left, right, top, bottom, gap};
  for (int i = 0; i < 7; ++i)
    if (values[i] > -1) *fields[i] = values[i];
}

}  // namespace ui
