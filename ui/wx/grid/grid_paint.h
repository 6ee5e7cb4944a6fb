// Drawing of the grid control on a wx device context: one cell on the screen
// (or the off-screen bitmap) and on a printer page, the background that no
// cell covers, and the whole visible grid in its order of regions, grid
// lines, merged ranges and frozen boundaries. Reads the model; changes only
// the merged-draw state that the model asks for while merged ranges are
// drawn. GUI thread only.
#pragma once
#include <wx/dc.h>
#include <wx/font.h>

#include <string>

#include "ui/grid/grid_ctrl.h"

namespace ui::wxview {

// 0x00BBGGRR as a wx colour.
wxColour gridColour(GridColour colour);

// The desktop's colours by the Windows colour index the grid names them by
// (5 window, 8 window text, 13 highlight, 14 highlight text, 15 3-D face,
// 16 3-D shadow, 20 3-D highlight, 21 3-D dark shadow).
wxColour systemColour(int index);

// The wx font of a cell's font description (cached by description).
const wxFont& fontOf(const GridLogFont& font);

// Draws text in rect (right and bottom excluded) with a cell's format bits
// (alignment, vertical centring, single line or word breaks, end ellipsis).
void drawFormattedText(wxDC& dc, const std::string& text, const GridRect& rect, unsigned format);

// A cell's screen drawing in rect (inclusive right and bottom); false when it
// drew nothing (no grid, empty rectangle).
bool drawCell(wxDC& dc, CGridCellBase& cell, int row, int col, GridRect rect, bool eraseBackground);

// A cell on a printer page; raster is true for a raster printer (the text of
// an unfilled cell is darkened channel by channel).
bool printCell(wxDC& dc, CGridCellBase& cell, int row, int col, GridRect rect, bool raster);

// Fills what the cells of the clip box do not cover with the default cells'
// and the grid's background colours.
void fillGridBackground(wxDC& dc, const CGridCtrl& grid, const GridRect& clip);

// Draws the visible grid into dc for the clip box (right and bottom excluded).
void drawGrid(wxDC& dc, CGridCtrl& grid, const GridRect& clip);

}  // namespace ui::wxview
