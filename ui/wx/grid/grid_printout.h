// Printing of the grid control through wx's printing framework: the page
// layout from the model, then per page a header (the nearest titled
// ancestor's title centred, the program's title right), the column
// headings, the page's rows with their fixed columns, grid lines, and a
// footer with the date and "Page n of m". Draws on whatever device context
// the framework gives (printer, preview or a bitmap). GUI thread only.
#pragma once
#include <wx/print.h>

#include <string>

#include "ui/grid/grid_ctrl.h"

namespace ui::wxview {

class GridPrintout : public wxPrintout {
 public:
  // window is the grid's window (its ancestors give the header's title).
  GridPrintout(CGridCtrl& grid, wxWindow* window);

  const GridPrintLayout& layout() const { return layout_; }
  GridSize charSize() const { return charSize_; }

  // The framework's slots: begin printing (layout), page range, one page.
  void OnPreparePrinting() override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  bool HasPage(int page) override;
  bool OnPrintPage(int page) override;

 private:
  void printHeader(wxDC& dc, int width);
  void printFooter(wxDC& dc, int width, int top, int page);
  int printRow(wxDC& dc, int row, int top, int firstCol, int lastCol);
  std::string headerTitle() const;

  CGridCtrl& grid_;
  wxWindow* window_;
  wxFont font_;
  GridSize charSize_;
  GridPrintLayout layout_;
};

// Prints the grid with the print dialog; false when nothing was printed (no
// printer, or the dialog was cancelled).
bool printGrid(CGridCtrl& grid, wxWindow* window);

}  // namespace ui::wxview
