// The table-wide operations of the grid: sorting the body rows by a column,
// fitting column widths and row heights to their contents with the text
// measurer, saving every cell as text, and the page layout of a printout.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "ui/grid/grid_ctrl.h"
#include "ui/grid/grid_text.h"

namespace ui {

// ---- Sorting ----------------------------------------------------------------

bool CGridCtrl::SortByColumn(int col, bool ascending, GridData data) {
  return SortWithFunction(compare_ ? compare_ : &CompareCellTexts, col, ascending, data);
}

bool CGridCtrl::SortWithFunction(GridCompareFn fn, int col, bool ascending, GridData data) {
  if (col < 0 || col >= cols_) return false;
  SetSortColumn(col);
  ascending_ = ascending;
  ResetSelection();
  SetFocusCell(-1, -1);
  const bool sorted = SortRows(fn, col, ascending, data, fixedRows_, -1);
  Invalidate();
  return sorted;
}

void CGridCtrl::SwapRows(int a, int b) {
  std::swap(rowData_[static_cast<size_t>(a)], rowData_[static_cast<size_t>(b)]);
  std::swap(rowHeights_[static_cast<size_t>(a)], rowHeights_[static_cast<size_t>(b)]);
}

// One quicksort pass over rows low..high around the cell in the middle row
// (the cell, not the row: it keeps its value while rows are swapped), then
// the two parts. Rows that compare equal are never swapped; the sort is not
// stable.
bool CGridCtrl::SortRows(GridCompareFn fn, int col, bool ascending, GridData data, int low, int high) {
  if (col < 0 || col >= cols_) return false;
  if (low < 0) low = fixedRows_;
  if (high == -1) high = rows_ - 1;
  if (high <= low) return false;
  if (virtualMode_) return SortVirtualRows(col, ascending, data, low);
  if (!fn) fn = &CompareCellTexts;

  const CGridCellBase* pivot = CellAt((low + high) / 2, col);
  const int sign = ascending ? 1 : -1;
  auto compare = [&](const CGridCellBase* a, const CGridCellBase* b) { return sign * fn(a, b, data); };
  int lo = low;
  int hi = high;
  while (lo <= hi) {
    while (lo < high && compare(CellAt(lo, col), pivot) < 0) ++lo;
    while (hi > low && compare(CellAt(hi, col), pivot) > 0) --hi;
    if (lo <= hi) {
      if (fn(CellAt(lo, col), CellAt(hi, col), data) != 0) SwapRows(lo, hi);
      ++lo;
      --hi;
    }
  }
  if (low < hi) SortRows(fn, col, ascending, data, low, hi);
  if (lo < high) SortRows(fn, col, ascending, data, lo, high);
  return true;
}

// The text of a data row and data column as the owner shows it (virtual
// mode).
std::string CGridCtrl::DataText(int dataRow, int dataCol) const {
  GridDisplayInfo info;
  info.row = dataRow;
  info.col = dataCol;
  if (callback_)
    callback_(&info, callbackUser_);
  else if (window_)
    window_->RequestDisplayInfo(&info);
  return info.text;
}

// Virtual mode sorts the row order from low on: with the virtual comparison
// when one is set (true when the first data row goes first), else by the
// texts of the sort column. The sort is stable.
bool CGridCtrl::SortVirtualRows(int col, bool ascending, GridData, int low) {
  if (static_cast<size_t>(low) >= rowOrder_.size()) return false;
  const auto begin = rowOrder_.begin() + low;
  if (virtualCompare_) {
    std::stable_sort(begin, rowOrder_.end(), [&](int a, int b) {
      return ascending ? virtualCompare_(a, b) : virtualCompare_(b, a);
    });
    return true;
  }
  const int dataCol = colOrder_[static_cast<size_t>(col)];
  std::vector<std::pair<int, std::string>> keyed;
  for (auto it = begin; it != rowOrder_.end(); ++it) keyed.emplace_back(*it, DataText(*it, dataCol));
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const int order = std::strcmp(a.second.c_str(), b.second.c_str());
    return ascending ? order < 0 : order > 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) *(begin + static_cast<std::ptrdiff_t>(i)) = keyed[i].first;
  return true;
}

// ---- Fitting ------------------------------------------------------------------

bool CGridCtrl::FitColumnWidth(int col, int autoSizeStyle, bool resetScroll) {
  if (GetColumnWidth(col) <= 0 || !measurer_) return false;
  const int style = autoSizeStyle ? autoSizeStyle : autoSizeStyle_;
  const int first = (style & gridautosize::kHeader) ? 0 : fixedRows_;
  const int last = (style & gridautosize::kData) ? rows_ - 1 : fixedRows_ - 1;
  if (virtualMode_ && window_) window_->CacheHint({first, col, last, col});
  int widest = -1;
  for (int r = first; r <= last; ++r) {
    CGridCellBase* cell = CellAt(r, col);
    if (!cell) continue;
    cell->SetState(cell->GetState() | gridstate::kMeasuring);
    const GridSize size = cell->GetCellExtent(measurer_);
    cell->SetState(cell->GetState() & ~gridstate::kMeasuring);
    widest = std::max(widest, size.cx);
  }
  if (virtualMode_ && window_) window_->CacheHint(CCellRange());
  if (widest < 0) return false;  // no row measured: the width stays
  colWidths_[static_cast<size_t>(colOrder_[static_cast<size_t>(col)])] = widest;
  topLeft_ = CCellID();
  if (resetScroll) ResetScrollBars();
  return true;
}

bool CGridCtrl::FitRowHeight(int row, bool resetScroll) {
  if (GetRowHeight(row) <= 0 || !measurer_) return false;
  if (virtualMode_ && window_) window_->CacheHint({row, 0, row, cols_ - 1});
  int tallest = -1;
  for (int c = 0; c < cols_; ++c) {
    CGridCellBase* cell = CellAt(row, c);
    if (!cell) continue;
    cell->SetState(cell->GetState() | gridstate::kMeasuring);
    const GridSize size = cell->GetCellExtent(measurer_);
    cell->SetState(cell->GetState() & ~gridstate::kMeasuring);
    tallest = std::max(tallest, size.cy);
  }
  if (virtualMode_ && window_) window_->CacheHint(CCellRange());
  if (tallest < 0) return false;
  rowHeights_[static_cast<size_t>(row)] = tallest;
  topLeft_ = CCellID();
  if (resetScroll) ResetScrollBars();
  return true;
}

void CGridCtrl::FitAllColumns(int autoSizeStyle) {
  for (int c = 0; c < cols_; ++c)
    if (GetColumnWidth(c) > 0) FitColumnWidth(c, autoSizeStyle, false);
  ResetScrollBars();
}

// ---- Saving -------------------------------------------------------------------

bool CGridCtrl::SaveGridText(const std::string& fileName, char separator) {
  auto show = [this](const std::string& text) {
    if (window_)
      window_->ShowMessage(text);
    else
      reporter_->ShowMessage(text);
  };
  // Only a regular file (or none yet) is replaced: a folder, a device or a
  // pipe of that name keeps its place.
  std::error_code ignored;
  const std::filesystem::file_type kind = std::filesystem::status(fileName, ignored).type();
  if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular) {
    const int error = kind == std::filesystem::file_type::directory ? EISDIR : ESPIPE;
    show(fileName + ": " + platform::openFailureText(fileName, error));
    return false;
  }
  std::string text;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      text += EscapeGridField(GetCellText(r, c), separator);
      text += c + 1 < cols_ ? separator : '\n';
    }
  // The file is replaced whole once the new text is on disk; a failure on
  // the way leaves the old file as it was.
  platform::FileReplacement file(fileName);
  if (!file.stream()) {
    show(fileName + ": " + platform::errorText(file.error()));
    return false;
  }
  const bool written = file.write(text.data(), text.size()) && file.commit();
  if (!written) show("Unable to save grid list");
  return written;
}

// ---- Page layout of a printout ---------------------------------------------------

GridPrintLayout CGridCtrl::ComputePrintLayout(const GridPrinterInfo& printer) const {
  GridPrintLayout layout;
  const GridSize ch = printer.charSize;
  const GridPrintMargins& m = printMargins_;
  if (pageWidthPrinting_) {
    if (printer.printerDpi.cx > 0 && printer.printerDpi.cy > 0) {
      layout.logicalPage.cx = printer.paperSize.cx * printer.screenDpi.cx / printer.printerDpi.cx * 3 / 4;
      layout.logicalPage.cy = printer.paperSize.cy * printer.screenDpi.cy / printer.printerDpi.cy * 3 / 4;
    }
  } else {
    layout.logicalPage.cx = GetVirtualWidth() + (m.left + m.right) * ch.cx;
    if (printer.paperSize.cx > 0)
      layout.logicalPage.cy = layout.logicalPage.cx * printer.paperSize.cy / printer.paperSize.cx;
  }
  layout.pageHeight = layout.logicalPage.cy - (m.header + m.footer + 2 * m.gap) * ch.cy -
                      GetFixedRowHeight(true);

  // Bands of rows: a new page starts with the row that makes a page too high.
  layout.pageFirstRows.push_back(fixedRows_);
  int sum = 0;
  for (int r = fixedRows_; r < rows_; ++r) {
    sum += GetRowHeight(r);
    if (sum > layout.pageHeight && r > layout.pageFirstRows.back()) {
      layout.pageFirstRows.push_back(r);
      sum = GetRowHeight(r);
    }
  }
  layout.pageFirstColumns.push_back(fixedCols_);
  if (pageWidthPrinting_) {
    layout.pageWidth = layout.logicalPage.cx - GetFixedColumnWidth(true) - (m.left + m.right) * ch.cx;
    sum = 0;
    for (int c = fixedCols_; c < cols_; ++c) {
      sum += GetColumnWidth(c);
      if (sum > layout.pageWidth && c > layout.pageFirstColumns.back()) {
        layout.pageFirstColumns.push_back(c);
        sum = GetColumnWidth(c);
      }
    }
  } else {
    layout.pageWidth = GetVirtualWidth() - GetFixedColumnWidth(true);
  }
  layout.pageMultiplier = static_cast<int>(layout.pageFirstColumns.size());
  layout.pageCount = static_cast<int>(layout.pageFirstRows.size()) * layout.pageMultiplier;
  return layout;
}

}  // namespace ui
