// Printing of the grid control. Logical units are screen pixels; each page
// is scaled from the logical page of the model's layout to the paper.
#include "ui/wx/grid/grid_printout.h"

#include <wx/datetime.h>

#include <algorithm>

#include "ui/wx/grid/grid_paint.h"

namespace ui::wxview {

namespace {

// Turns a page number into a block of grid rows and columns and draws that block on the
// framework's device context. The layout and character size worked out in OnPreparePrinting are
// shared by the later steps, so it has to run before a page is counted or printed. OnPrintPage
// sets scale and origin, draws the header, then hands a running y through printRow for the fixed
// rows and the page's own rows, and ends with the footer. Margins and bands are counted in
// characters and become logical units through charSize_.
constexpr char kProgramTitle[] = "Tavro";
constexpr char kSample[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";

GridLogFont printerFont(int weight) {
  GridLogFont font;
  font.height = -10;
  font.weight = weight;
  font.outPrecision = 2;
  font.clipPrecision = 1;
  font.SetFaceName("Arial");
  return font;
}

}  // namespace

GridPrintout::GridPrintout(CGridCtrl& grid, wxWindow* window)
    : wxPrintout("Tavro"), grid_(grid), window_(window), font_(fontOf(printerFont(400))) {}

// The layout needs both resolutions, the paper size in pixels and the character size. If there is
// no device context the method leaves layout_ untouched, and without a positive page count HasPage
// then refuses each page.
void GridPrintout::OnPreparePrinting() {
  wxDC* dc = GetDC();
  if (!dc) return;
  GridPrinterInfo printer;
  GetPPIPrinter(&printer.printerDpi.cx, &printer.printerDpi.cy);
  GetPPIScreen(&printer.screenDpi.cx, &printer.screenDpi.cy);
  // The sample is measured at scale 1 so that an earlier scale on the context cannot change the
  // character size.
  dc->SetUserScale(1, 1);
  dc->SetFont(font_);
  const wxSize sample = dc->GetTextExtent(wxString(kSample, 52));
  // The width is an average over the 52 measured characters, rounded down: an extent of 338 gives
  // 338 / 52 = 6 (6.5 cut to 6). The height is that of the whole line.
  charSize_ = {sample.GetWidth() / 52, sample.GetHeight()};
  printer.charSize = charSize_;
  GetPageSizePixels(&printer.paperSize.cx, &printer.paperSize.cy);
  layout_ = grid_.ComputePrintLayout(printer);
}

// The range is at least 1 to 1 even for an empty layout; HasPage(1) still answers false in that
// case, so nothing is drawn.
void GridPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  *minPage = 1;
  *maxPage = std::max(1, layout_.pageCount);
  *pageFrom = 1;
  *pageTo = *maxPage;
}

bool GridPrintout::HasPage(int page) { return page >= 1 && page <= layout_.pageCount; }

bool GridPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  // HasPage comes before the page number is used as an index below, and the size test prevents a
  // division by zero in the scale. In wx, a false result here cancels the job.
  if (!dc || !HasPage(page) || layout_.logicalPage.cx <= 0 || layout_.logicalPage.cy <= 0) return false;
  int paperWidth = 0;
  int paperHeight = 0;
  GetPageSizePixels(&paperWidth, &paperHeight);
  const GridPrintMargins& m = grid_.GetPrintMargins();
  dc->SetFont(font_);
  // A paper 4800 pixels wide with a logical page of 800 gives a horizontal scale of 6. The two
  // axes are scaled separately.
  dc->SetUserScale(static_cast<double>(paperWidth) / layout_.logicalPage.cx,
                   static_cast<double>(paperHeight) / layout_.logicalPage.cy);
  // The negative origin moves logical x = 0 to the right by the left margin, so header, rows and
  // footer can all start at 0.
  dc->SetLogicalOrigin(-m.left * charSize_.cx, 0);
  const int width = layout_.logicalPage.cx - (m.left + m.right) * charSize_.cx;

  // Pages run across the columns first, then down. With a multiplier of 2, page 3 gives band (3 -
  // 1) / 2 = 1 and across (3 - 1) % 2 = 0: the second group of rows with the first group of
  // columns.
  const int multiplier = std::max(1, layout_.pageMultiplier);
  const size_t band = static_cast<size_t>((page - 1) / multiplier);
  const size_t across = static_cast<size_t>((page - 1) % multiplier);
  const int firstRow = layout_.pageFirstRows[band];
  // A group ends just before the next one starts: with first rows 1, 41 and 81, band 0 covers rows
  // 1 to 40, and band 2 runs to the grid's last row. The columns below follow the same rule.
  const int lastRow = band + 1 < layout_.pageFirstRows.size() ? layout_.pageFirstRows[band + 1] - 1
                                                               : grid_.GetRowCount() - 1;
  const int firstCol = layout_.pageFirstColumns[across];
  const int lastCol = across + 1 < layout_.pageFirstColumns.size() ? layout_.pageFirstColumns[across + 1] - 1
                                                                    : grid_.GetColumnCount() - 1;

  printHeader(*dc, width);
  int y = (m.top + m.header + m.gap) * charSize_.cy;
  const int top = y;
  // The fixed rows are repeated on each page, above the page's own rows.
  for (int row = 0; row < grid_.GetFixedRowCount(); ++row) y = printRow(*dc, row, y, firstCol, lastCol);
  for (int row = firstRow; row <= lastRow; ++row) y = printRow(*dc, row, y, firstCol, lastCol);
  // printRow draws its horizontal line only at the bottom of a row, so the top edge of the table
  // is added here. The loop sums the same columns that printRow draws, which gives the line the
  // same length.
  if (grid_.GetGridLines() == kGridLinesHorizontal || grid_.GetGridLines() == kGridLinesBoth) {
    dc->SetPen(wxPen(*wxBLACK, 1));
    int x = 0;
    for (int col = 0; col <= lastCol; ++col)
      if (col < grid_.GetFixedColumnCount(true) || col >= firstCol) x += std::max(0, grid_.GetColumnWidth(col));
    dc->DrawLine(0, top, x, top);
  }
  printFooter(*dc, width, layout_.logicalPage.cy - (m.bottom + m.footer) * charSize_.cy, page);
  // Undo the page's origin and scale so that they do not carry over to later use of the context.
  dc->SetLogicalOrigin(0, 0);
  dc->SetUserScale(1, 1);
  return true;
}

// One row: its fixed and frozen columns, then the page's columns; lines
// below the row, right of each column and left of the first. Returns the
// next row's top.
int GridPrintout::printRow(wxDC& dc, int row, int top, int firstCol, int lastCol) {
  const int height = grid_.GetRowHeight(row);
  // A row without height takes no space and gets no lines; the next row starts at the same top.
  if (height <= 0) return top;
  const int lines = grid_.GetGridLines();
  const bool vertical = lines == kGridLinesVertical || lines == kGridLinesBoth;
  const bool horizontal = lines == kGridLinesHorizontal || lines == kGridLinesBoth;
  dc.SetPen(wxPen(*wxBLACK, 1));
  if (vertical) dc.DrawLine(0, top, 0, top + height);
  int x = 0;
  const int fixedCols = grid_.GetFixedColumnCount(true);
  for (int col = 0; col <= lastCol; ++col) {
    // Columns between the fixed ones and the page's first are skipped without advancing x, so the
    // page's columns follow directly after the fixed ones.
    if (col >= fixedCols && col < firstCol) continue;
    const int width = grid_.GetColumnWidth(col);
    if (width <= 0) continue;
    if (CGridCellBase* cell = grid_.CellAt(row, col))
      printCell(dc, *cell, row, col, {x, top, x + width - 1, top + height - 1}, false);
    x += width;
    // The pen is set again after each cell so that the line does not depend on what the cell's
    // drawing selected.
    dc.SetPen(wxPen(*wxBLACK, 1));
    if (vertical) dc.DrawLine(x - 1, top, x - 1, top + height);
  }
  if (horizontal) dc.DrawLine(0, top + height - 1, x, top + height - 1);
  return top + height;
}

// The search starts at the parent, so the grid window's own label is not used. Without a window or
// a labelled ancestor the title is empty.
std::string GridPrintout::headerTitle() const {
  for (wxWindow* w = window_ ? window_->GetParent() : nullptr; w; w = w->GetParent()) {
    const wxString title = w->GetLabel();
    if (!title.empty()) return std::string(title.utf8_str());
  }
  return {};
}

void GridPrintout::printHeader(wxDC& dc, int width) {
  const GridPrintMargins& m = grid_.GetPrintMargins();
  const GridRect band{0, m.top * charSize_.cy, width, (m.top + m.header) * charSize_.cy};
  const GridLogFont* gridFont = grid_.GetFont();
  // The header uses a bold copy of the grid's font, leaving the model's font as it is, and falls
  // back to the printer font when the grid has none.
  GridLogFont bold = gridFont ? *gridFont : printerFont(400);
  bold.weight = 700;
  const wxFont saved = dc.GetFont();
  dc.SetFont(fontOf(bold));
  dc.SetTextForeground(*wxBLACK);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const unsigned line = gridfmt::kSingleLine | gridfmt::kVCenter | gridfmt::kNoPrefix;
  drawFormattedText(dc, headerTitle(), band, line | gridfmt::kCenter);
  drawFormattedText(dc, kProgramTitle, band, line | gridfmt::kRight);
  dc.SetFont(saved);
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawLine(band.left, band.bottom, band.right, band.bottom);
}

// top is the upper edge of the footer band. For a logical page 1000 high, characters 12 high, a
// bottom margin of 2 and a footer of 3, the caller passes 1000 - 5 * 12 = 940, and the band ends
// at 976.
void GridPrintout::printFooter(wxDC& dc, int width, int top, int page) {
  const GridPrintMargins& m = grid_.GetPrintMargins();
  const GridRect band{0, top, width, top + m.footer * charSize_.cy};
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawLine(band.left, band.top, band.right, band.top);
  const wxFont saved = dc.GetFont();
  dc.SetFont(fontOf(printerFont(700)));
  dc.SetTextForeground(*wxBLACK);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const unsigned line = gridfmt::kSingleLine | gridfmt::kVCenter | gridfmt::kNoPrefix;
  drawFormattedText(dc, std::string(wxDateTime::Now().Format("%c").utf8_str()), band, line);
  const std::string pages = "Page " + std::to_string(page) + " of " + std::to_string(layout_.pageCount);
  drawFormattedText(dc, pages, band, line | gridfmt::kRight);
  dc.SetFont(saved);
}

// The printout can live on the stack because Print returns only after the job has ended or been
// refused.
bool printGrid(CGridCtrl& grid, wxWindow* window) {
  wxPrinter printer;
  GridPrintout printout(grid, window);
  return printer.Print(window, &printout, true);
}

}  // namespace ui::wxview
