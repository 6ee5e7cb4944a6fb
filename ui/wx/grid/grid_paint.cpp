// Drawing of the grid control on a wx device context. Rectangles follow the
// model's convention: cell rectangles include their right and bottom edges,
// fills exclude them, so "grown by one pixel" fills a whole cell.
#include "ui/wx/grid/grid_paint.h"

#include <wx/settings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace ui::wxview {

namespace {

// Leaves its brush and the transparent pen selected in the dc, so code that draws lines afterwards
// has to set its own pen. The transparent pen keeps an outline from being drawn around the fill.
void fillRect(wxDC& dc, const GridRect& r, const wxColour& colour) {
  if (r.IsEmpty()) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(r.left, r.top, r.Width(), r.Height());
}

// A one-pixel frame just inside r (right and bottom excluded).
void frameRect(wxDC& dc, const GridRect& r, const wxColour& colour) {
  if (r.IsEmpty()) return;
  // Each side is a filled strip one pixel thick. For {0, 0, 10, 5} the strips lie at y = 0, y = 4,
  // x = 0 and x = 9, so nothing is painted at x = 10 or y = 5.
  fillRect(dc, {r.left, r.top, r.right, r.top + 1}, colour);
  fillRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, colour);
  fillRect(dc, {r.left, r.top, r.left + 1, r.bottom}, colour);
  fillRect(dc, {r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Turns a cell rectangle, whose right and bottom edges belong to it, into one that fillRect and
// frameRect can take: a cell over x = 0 to 9 comes back with right = 10.
GridRect grown(GridRect r) {
  ++r.right;
  ++r.bottom;
  return r;
}

void line(wxDC& dc, const wxColour& colour, int x1, int y1, int x2, int y2) {
  dc.SetPen(wxPen(colour, 1));
  dc.DrawLine(x1, y1, x2, y2);
}

// The raised edge of a fixed cell: light top and left, dark right and bottom.
void raisedEdge(wxDC& dc, const GridRect& r) {
  // Here r is a plain cell rectangle, so r.right and r.bottom are pixels of the cell itself. The
  // light lines go first because the dark right line starts on the same top right pixel and must
  // win there.
  line(dc, systemColour(20), r.right, r.top, r.left, r.top);
  line(dc, systemColour(20), r.left, r.top, r.left, r.bottom);
  line(dc, systemColour(21), r.right, r.top, r.right, r.bottom);
  line(dc, systemColour(21), r.right, r.bottom, r.left, r.bottom);
}

// The sunken inner edge of a pressed fixed cell (rectangle right and bottom
// excluded).
void sunkenEdge(wxDC& dc, const GridRect& r) {
  line(dc, systemColour(16), r.left, r.top, r.right - 1, r.top);
  line(dc, systemColour(16), r.left, r.top, r.left, r.bottom - 1);
  // The last pixel column is r.right - 1, since the caller passes a grown rectangle. The light
  // lines come after the dark ones and so own the corners they share.
  line(dc, systemColour(20), r.right - 1, r.top, r.right - 1, r.bottom);
  line(dc, systemColour(20), r.left, r.bottom - 1, r.right, r.bottom - 1);
}

void triangle(wxDC& dc, const wxColour& colour, wxPoint a, wxPoint b, wxPoint c) {
  dc.SetPen(wxPen(colour, 1));
  dc.DrawLine(a, b);
  dc.DrawLine(b, c);
  dc.DrawLine(c, a);
}

// The heading's sort arrow; moves rect's right edge left of it for a
// horizontal font.
void drawSortArrow(wxDC& dc, const CGridCtrl& grid, const GridLogFont* font, GridRect* rect) {
  // Measured in the dc's current font, so the cell's font must already be selected. The arrow is
  // four pixels smaller than a line of text, and is cut down again if the cell is too low for it.
  int size = dc.GetTextExtent("M").GetHeight() - 4;
  if (size >= rect->Height()) size = rect->Height() - 4;
  // With no room for the arrow it is left out and rect stays as it was, which gives the text the
  // whole width.
  if (size + rect->left >= rect->right) return;
  const bool vertical = font && font->escapement == 900;
  const int top = rect->bottom - 2 - size;
  // For a rect of {0, 0, 100, 20} and a size of 12, top is 6 and left is 88, and the text later
  // ends at 88. With an escapement of 900 the arrow is centred instead, at left = 44, and rect
  // keeps its width.
  const int left = vertical ? (rect->left - size + rect->right) / 2 : rect->right - size;
  // The light triangle is drawn first, one pixel down and to the right, then the dark one over it.
  // The reverse order would let the highlight cover the arrow's own lines.
  for (int pass = 0; pass < 2; ++pass) {
    const int d = pass == 0 ? 1 : 0;
    const wxColour colour = systemColour(pass == 0 ? 20 : 16);
    if (grid.GetSortAscending())
      triangle(dc, colour, {left + d, top + size + d}, {left + size / 2 + d, top + d},
               {left + size + d, top + size + d});
    else
      triangle(dc, colour, {left + d, top + d}, {left + size / 2 + d, top + size + d},
               {left + size + d, top + d});
  }
  if (!vertical) rect->right -= size;
}

// Splits text at line feeds and, with wordBreak, fills each line with as many words as fit width
// in the dc's current font. Empty lines are kept, so "a\n\nb" gives three lines, and a final line
// feed gives an empty last line.
std::vector<std::string> wrapLines(wxDC& dc, const std::string& text, int width, bool wordBreak) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drops the carriage return of a CR LF pair, which would otherwise be measured and drawn as
    // part of the line.
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!wordBreak) {
      lines.push_back(piece);
    } else {
      std::string current;
      size_t pos = 0;
      // When the piece ends in a blank, pos equals piece.size(). That is still a valid start for
      // substr and yields an empty last word, after which the loop breaks.
      while (pos <= piece.size()) {
        size_t blank = piece.find(' ', pos);
        const std::string word = piece.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
        const std::string candidate = current.empty() ? word : current + " " + word;
        // A line is closed only if it already holds something, so a word wider than width gets a
        // line of its own and is not split. If five characters fit, "aa bb cc" becomes "aa bb" and
        // "cc", and the blank at the break is dropped.
        if (!current.empty() && dc.GetTextExtent(wxString::FromUTF8(candidate)).GetWidth() > width) {
          lines.push_back(current);
          current = word;
        } else {
          current = candidate;
        }
        if (blank == std::string::npos) break;
        pos = blank + 1;
      }
      lines.push_back(current);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The text cut at its end with "..." so that it fits width.
wxString withEllipsis(wxDC& dc, const wxString& text, int width) {
  if (dc.GetTextExtent(text).GetWidth() <= width) return text;
  wxString cut = text;
  // Takes one character at a time off the end and measures again with the dots included. If even
  // the dots are too wide, the result is an empty string.
  while (!cut.empty()) {
    cut.RemoveLast();
    if (dc.GetTextExtent(cut + "...").GetWidth() <= width) return cut + "...";
  }
  return dc.GetTextExtent("...").GetWidth() <= width ? wxString("...") : wxString();
}

}  // namespace

// Gives kClrDefault no special treatment, so drawCell and printCell test a cell's own colours for
// it before they convert.
wxColour gridColour(GridColour c) { return wxColour(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

// Only the indexes listed here are mapped and any other gives black, so a new index used by the
// drawing code needs a case of its own. The colours are asked for on each call and not kept, so a
// change of the system's colours shows at the next paint.
wxColour systemColour(int index) {
  switch (index) {
    case 5: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    case 8: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    case 13: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    case 14: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    case 15: return wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    case 16: return wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
    case 20: return wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT);
    case 21: return wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    default: return *wxBLACK;
  }
}

// Builds each distinct font once and keeps it. Entries are never removed and a std::map does not
// move its elements, so the returned reference stays valid when later fonts are added.
const wxFont& fontOf(const GridLogFont& font) {
  static std::map<std::string, wxFont> cache;
  // The key is the raw bytes of the structure. Fonts that differ in any byte, even in a field not
  // read below, get separate entries.
  const std::string key(reinterpret_cast<const char*>(&font), sizeof font);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // The sign of the height is ignored: -13 and 13 both give 13 pixels, and 0 falls back to 12.
  const int pixels = std::max(1, font.height < 0 ? -font.height : (font.height > 0 ? font.height : 12));
  wxFontInfo info(wxSize(0, pixels));
  if (font.faceName[0]) info.FaceName(wxString::FromUTF8(font.faceName));
  // Weight is reduced to two steps: 600 and above is bold, so 500 still comes out as normal.
  info.Bold(font.weight >= 600).Italic(font.italic != 0).Underlined(font.underline != 0);
  info.Strikethrough(font.strikeOut != 0);
  return cache.emplace(key, wxFont(info)).first->second;
}

// Lays out text by the gridfmt flags, using the font and text colour already set in the dc, so
// callers select both first. The rectangle excludes its right and bottom edges. Empty text or an
// empty rectangle draws nothing.
void drawFormattedText(wxDC& dc, const std::string& text, const GridRect& rect, unsigned format) {
  if (text.empty() || rect.IsEmpty()) return;
  const bool clip = !(format & gridfmt::kNoClip);
  if (clip) dc.SetClippingRegion(rect.left, rect.top, rect.Width(), rect.Height());
  const bool single = (format & gridfmt::kSingleLine) != 0;
  std::vector<std::string> lines =
      single ? std::vector<std::string>{text}
             : wrapLines(dc, text, rect.Width(), (format & gridfmt::kWordBreak) != 0);
  const int lineHeight = dc.GetCharHeight();
  int y = rect.top;
  // Vertical alignment applies to single-line text only; several lines start at the top. For a
  // height of 30 and a line height of 16, centring starts 7 pixels down.
  if (single) {
    if (format & gridfmt::kVCenter) y = rect.top + (rect.Height() - lineHeight) / 2;
    else if (format & gridfmt::kBottom) y = rect.bottom - lineHeight;
  }
  for (const std::string& l : lines) {
    wxString shown = wxString::FromUTF8(l);
    // Applied to each line after wrapping, so a single word too long for the width is shortened
    // here as well.
    if (format & gridfmt::kEndEllipsis) shown = withEllipsis(dc, shown, rect.Width());
    const int width = dc.GetTextExtent(shown).GetWidth();
    int x = rect.left;
    // kCenter wins if kRight is set too. Text wider than the rectangle starts left of it, so with
    // clipping on it loses both ends equally: 120 pixels in a width of 100 start at left - 10.
    if (format & gridfmt::kCenter) x = rect.left + (rect.Width() - width) / 2;
    else if (format & gridfmt::kRight) x = rect.right - width;
    dc.DrawText(shown, x, y);
    y += lineHeight;
  }
  if (clip) dc.DestroyClippingRegion();
}

// Draws in layers: background and selection, focus frame, fixed edge, sort arrow, text. rect is a
// cell rectangle with its edges included, and it shrinks as each layer takes its share. False
// means no grid or no extent; a cell without a default cell returns true with nothing drawn.
bool drawCell(wxDC& dc, CGridCellBase& cell, int row, int col, GridRect rect, bool erase) {
  CGridCtrl* grid = cell.GetGrid();
  if (!grid || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const CGridDefaultCell* def = cell.GetDefaultCell();
  if (!def) return true;
  const wxFont savedFont = dc.GetFont();
  const wxColour savedText = dc.GetTextForeground();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

  wxColour text = gridColour(cell.GetTextColour() != kClrDefault ? cell.GetTextColour() : def->GetTextColour());
  wxColour back;
  if (cell.GetBackColour() != kClrDefault) {
    back = gridColour(cell.GetBackColour());
    // The background painted beforehand by fillGridBackground knows only the default cells'
    // colours, so a cell with its own colour must be filled even when the caller did not ask for
    // it.
    erase = true;
  } else {
    back = gridColour(def->GetBackColour());
  }

  const bool focused = grid->MergedRangeFocused(&cell, row, col);
  const bool selected = grid->MergedRangeSelected(&cell, row, col);
  if (!focused && !cell.IsDropHighlighted()) {
    // A selected cell is filled whatever erase says, because the highlight differs from the
    // background already there.
    if (selected) {
      fillRect(dc, grown(rect), systemColour(13));
      text = systemColour(14);
    } else if (erase) {
      fillRect(dc, grown(rect), back);
    }
  } else {
    // Focused and drop-highlighted cells share this path and get the same frame. The selection
    // colours are put in place first, so the frame below uses the highlight text colour.
    if (selected) {
      back = systemColour(13);
      text = systemColour(14);
      erase = true;
    }
    rect = grown(rect);
    if (erase) fillRect(dc, rect, back);
    const bool lines = grid->GetGridLines() != kGridLinesNone;
    // With grid lines on, the frame stays clear of the pixel where drawGrid puts the line. For a
    // cell over x = 0 to 9 the frame's right side is at x = 8 with lines and x = 9 without. Either
    // way rect leaves this branch with its original edges.
    if (lines) { --rect.right; --rect.bottom; }
    if (grid->GetFrameFocusCell()) frameRect(dc, rect, text);
    if (!lines) { --rect.right; --rect.bottom; }
  }
  dc.SetTextForeground(text);

  if (cell.IsFixed() && grid->GetGridLines() != kGridLinesNone) {
    const CCellID focus = grid->GetFocusCell();
    // A heading in the row or column of the focus cell is drawn pressed. sunkenEdge expects
    // excluded edges, hence the grown rect, while raisedEdge takes the cell rectangle as it is.
    if (grid->GetTrackFocusCell() && grid->IsValid(focus) && (focus.row == row || focus.col == col)) {
      rect = grown(rect);
      sunkenEdge(dc, rect);
    } else {
      raisedEdge(dc, rect);
    }
    rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  }

  const GridLogFont* font = cell.GetFont();
  if (font) dc.SetFont(fontOf(*font));
  const int margin = static_cast<int>(cell.GetMargin());
  // Takes the margin off each side and adds one on the right and bottom, because the text code
  // excludes those edges. A cell over x = 0 to 99 with a margin of 2 becomes 2 to 98.
  rect = {rect.left + margin, rect.top + margin, rect.right - margin + 1, rect.bottom - margin + 1};

  // Has to come after SetFont, since the arrow is sized from the font, and before the text, since
  // it may move the right edge of rect.
  if (row == 0 && col == grid->GetSortColumn()) drawSortArrow(dc, *grid, font, &rect);

  cell.GetTextRect(&rect);
  drawFormattedText(dc, cell.GetText(), rect, cell.GetFormat() | gridfmt::kNoPrefix);

  dc.SetFont(savedFont);
  dc.SetTextForeground(savedText);
  return true;
}

// The row and column are not used, so focus, selection and the sort arrow never show in print.
// Without shaded output, or without a default cell, the text is black and no background is filled.
bool printCell(wxDC& dc, CGridCellBase& cell, int, int, GridRect rect, bool raster) {
  CGridCtrl* grid = cell.GetGrid();
  if (!grid || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const CGridDefaultCell* def = cell.GetDefaultCell();
  const wxFont savedFont = dc.GetFont();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  GridColour text = 0;
  GridColour back = kClrDefault;
  if (grid->GetShadedPrintOut() && def) {
    // Fixed cells always get a fill, from their own colour or the default's. Other cells get one
    // only when their own colour differs from the default, so ordinary cells leave the paper bare.
    if (cell.IsFixed())
      back = cell.GetBackColour() != kClrDefault ? cell.GetBackColour() : def->GetBackColour();
    else if (cell.GetBackColour() != kClrDefault && cell.GetBackColour() != def->GetBackColour())
      back = cell.GetBackColour();
    // The default cell's text colour for a cell without its own background,
    // else its own; no default colour reaches the printer.
    text = cell.GetBackColour() == kClrDefault || cell.GetTextColour() == kClrDefault
               ? def->GetTextColour()
               : cell.GetTextColour();
    if (text == kClrDefault) text = 0;
    if (raster && back == kClrDefault)
      text = MakeColour(static_cast<int>(ColourRed(text) * 0.3), static_cast<int>(ColourGreen(text) * 0.59),
                        static_cast<int>(ColourBlue(text) * 0.11));
    if (back != kClrDefault) fillRect(dc, grown(rect), gridColour(back));
  }
  dc.SetTextForeground(gridColour(text));
  if (const GridLogFont* font = cell.GetFont()) dc.SetFont(fontOf(*font));
  if (cell.IsFixed() && grid->GetGridLines() != kGridLinesNone) {
    raisedEdge(dc, rect);
    rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  }
  const int margin = static_cast<int>(cell.GetMargin());
  rect.left += margin;
  rect.right -= margin;
  drawFormattedText(dc, cell.GetText(), rect, cell.GetFormat() | gridfmt::kNoPrefix);
  dc.SetFont(savedFont);
  return true;
}

// Paints the default cells' backgrounds and the empty area beyond the cells. drawRegion relies on
// this: it draws cells with erase off, so cells without their own colour show what is painted
// here.
void fillGridBackground(wxDC& dc, const CGridCtrl& grid, const GridRect& clip) {
  if (clip.IsEmpty()) return;
  const wxColour both = gridColour(grid.GetDefaultCell(true, true)->GetBackColour());
  const wxColour fixedRow = gridColour(grid.GetDefaultCell(true, false)->GetBackColour());
  const wxColour fixedCol = gridColour(grid.GetDefaultCell(false, true)->GetBackColour());
  const wxColour normal = gridColour(grid.GetDefaultCell(false, false)->GetBackColour());
  const wxColour background = gridColour(grid.GetGridBkColor());
  GridRect visible;
  grid.GetVisibleNonFixedCellRange(&visible);
  const int fixedWidth = grid.GetFixedColumnWidth(false);
  const int fixedHeight = grid.GetFixedRowHeight(false);

  if (clip.left < fixedWidth && clip.top < fixedHeight)
    fillRect(dc, {clip.left, clip.top, fixedWidth, fixedHeight}, both);
  if (clip.left < fixedWidth && clip.top < visible.bottom)
    fillRect(dc, {clip.left, clip.top, fixedWidth, visible.bottom}, fixedCol);
  if (clip.top < fixedHeight && clip.right > fixedWidth && clip.left < visible.right)
    fillRect(dc, {fixedWidth - 1, clip.top, visible.right, fixedHeight}, fixedRow);
  // The body is what the visible range, the clip box and the area past the fixed rows and columns
  // have in common. If the clip box lies wholly within the headings, this comes out empty and
  // nothing is filled.
  GridRect cells{std::max({visible.left, clip.left, fixedWidth}), std::max({visible.top, clip.top, fixedHeight}),
                 std::min(visible.right, clip.right), std::min(visible.bottom, clip.bottom)};
  fillRect(dc, cells, normal);
  // The right strip takes the full height of the clip box, and the one below stops at
  // visible.right, so the two do not overlap.
  if (visible.right < clip.right) fillRect(dc, {visible.right, clip.top, clip.right, clip.bottom}, background);
  if (visible.bottom < clip.bottom && clip.left < visible.right)
    fillRect(dc, {clip.left, visible.bottom, visible.right, clip.bottom}, background);
}

namespace {

// The comparisons differ because a cell includes its right and bottom edges and the clip box does
// not. A cell over x = 10 to 19 meets a clip box starting at 19 but not one ending at 10.
bool intersects(const GridRect& cell, const GridRect& clip) {
  return cell.left < clip.right && cell.right >= clip.left && cell.top < clip.bottom && cell.bottom >= clip.top;
}

// Draws the cells of rows [r1, r2] and columns [c1, c2] that have a size
// and lie in the clip box.
void drawRegion(wxDC& dc, CGridCtrl& grid, const GridRect& clip, int r1, int r2, int c1, int c2) {
  // An upper bound below the lower one draws nothing, so a grid without fixed rows can pass -1
  // here.
  for (int row = r1; row <= r2; ++row) {
    if (grid.GetRowHeight(row) <= 0) continue;
    for (int col = c1; col <= c2; ++col) {
      if (grid.GetColumnWidth(col) <= 0) continue;
      GridRect rect;
      if (!grid.GetCellRect(row, col, &rect) || !intersects(rect, clip)) continue;
      if (CGridCellBase* cell = grid.CellAt(row, col)) drawCell(dc, *cell, row, col, rect, false);
    }
  }
}

// The heading row beyond the last column, drawn as an empty heading cell.
void fillHeadingRest(wxDC& dc, CGridCtrl& grid, const GridRect& client, int lastCol) {
  if (grid.GetFixedRowCount() < 1 || lastCol < 0) return;
  GridRect last;
  // No filler is drawn unless the last column ends short of client.right - 2. With client.right =
  // 100, a column ending at 97 leaves no gap to fill, while one ending at 96 does.
  if (!grid.GetCellRect(0, lastCol, &last) || last.right + 1 >= client.right - 2) return;
  // A temporary cell that is never stored in the grid. It takes over the last heading's state
  // without focus and selection, so it looks like a heading but copies neither mark.
  CGridCell filler;
  filler.SetGrid(&grid);
  filler.SetCoords(0, lastCol);
  filler.SetState(grid.GetItemState(0, lastCol) & ~(gridstate::kFocused | gridstate::kSelected));
  const int sortColumn = grid.GetSortColumn();
  // drawCell compares the column with the grid's sort column, and the filler uses lastCol, so
  // sorting by that column would draw a second arrow. No return lies between this line and the one
  // that restores the value.
  grid.SetSortColumn(-1);
  GridRect rect{last.right + 1, last.top, client.right - 2, last.bottom};
  drawCell(dc, filler, 0, lastCol, rect, true);
  grid.SetSortColumn(sortColumn);
  if (!(filler.GetState() & gridstate::kFixed))
    frameRect(dc, grown(rect), gridColour(grid.GetGridLineColor()));
}

}  // namespace

// The order is what makes the picture: later steps paint over earlier ones, from background
// through cells, grid lines and merged ranges to the frozen boundaries.
void drawGrid(wxDC& dc, CGridCtrl& grid, const GridRect& clip) {
  if (!grid.GetAllowDraw() || clip.IsEmpty()) return;
  fillGridBackground(dc, grid, clip);
  const GridRect client = grid.GetClientRect();
  // With true the counts take in the frozen rows and columns as well, so both kinds are drawn by
  // the same three regions and do not scroll with the body.
  const int fixedRows = grid.GetFixedRowCount(true);
  const int fixedCols = grid.GetFixedColumnCount(true);
  GridRect visibleRect;
  const CCellRange visible = grid.GetVisibleNonFixedCellRange(&visibleRect);
  const CCellID topLeft = grid.GetTopleftNonFixedCell();
  // The window hears of the visible range before the first cell is fetched. The empty range at the
  // end closes the pair, so a new early return between the two would leave the hint standing.
  if (grid.IsVirtualMode() && grid.GetWindow()) grid.GetWindow()->CacheHint(visible);

  drawRegion(dc, grid, clip, 0, fixedRows - 1, 0, fixedCols - 1);
  drawRegion(dc, grid, clip, topLeft.row, visible.maxRow, 0, fixedCols - 1);
  drawRegion(dc, grid, clip, 0, fixedRows - 1, topLeft.col, visible.maxCol);
  if (!grid.GetHeadingFillOff()) fillHeadingRest(dc, grid, client, visible.maxCol);
  drawRegion(dc, grid, clip, topLeft.row, visible.maxRow, topLeft.col, visible.maxCol);

  // Grid lines right of each body column and below each body row.
  dc.SetPen(wxPen(gridColour(grid.GetGridLineColor()), 1));
  const int lines = grid.GetGridLines();
  const int fixedHeight = grid.GetFixedRowHeight(false);
  const int fixedWidth = grid.GetFixedColumnWidth(false);
  // Only the x position of a column line or the y position of a row line is taken from the cell
  // rectangle, so any row or column will do. Index 0 stands in when the visible range has none.
  const int anyRow = visible.maxRow >= 0 ? visible.maxRow : 0;
  const int anyCol = visible.maxCol >= 0 ? visible.maxCol : 0;
  if (lines == kGridLinesVertical || lines == kGridLinesBoth) {
    for (int col = grid.GetFixedColumnCount(); col <= visible.maxCol; ++col) {
      // Skips columns scrolled out of view behind the frozen ones. With one fixed and two frozen
      // columns and topLeft.col = 7, lines follow columns 1 and 2 and then 7 onwards.
      if (col >= fixedCols && col < topLeft.col) continue;
      GridRect r;
      if (grid.GetColumnWidth(col) <= 0 || !grid.GetCellRect(anyRow, col, &r)) continue;
      dc.DrawLine(r.right, fixedHeight, r.right, visibleRect.bottom);
    }
  }
  if (lines == kGridLinesHorizontal || lines == kGridLinesBoth) {
    for (int row = grid.GetFixedRowCount(); row <= visible.maxRow; ++row) {
      if (row >= fixedRows && row < topLeft.row) continue;
      GridRect r;
      if (grid.GetRowHeight(row) <= 0 || !grid.GetCellRect(row, anyCol, &r)) continue;
      dc.DrawLine(fixedWidth, r.bottom, visibleRect.right, r.bottom);
    }
  }

  // Merged ranges over the cells they cover, in the look of their first cell.
  const std::vector<CCellRange>& merged = grid.GetMergedRanges();
  for (size_t i = 0; i < merged.size(); ++i) {
    // Tells the grid which merged range is being drawn while drawCell asks it about focus and
    // selection. The reset to -1 after the loop also covers ranges skipped by continue.
    grid.SetMergedDraw(static_cast<int>(i));
    GridRect rect;
    if (!grid.GetCellRangeRect(merged[i], &rect)) continue;
    // Drawn after the grid lines and with erase on, so the fill hides the lines and the single
    // cells already painted beneath the range.
    if (CGridCellBase* cell = grid.CellAt(merged[i].minRow, merged[i].minCol))
      drawCell(dc, *cell, merged[i].minRow, merged[i].minCol, {rect.left, rect.top, rect.right - 1, rect.bottom - 1},
               true);
  }
  grid.SetMergedDraw(-1);

  // Frozen boundaries in pure blue.
  dc.SetPen(wxPen(wxColour(0, 0, 255), 1));
  if (grid.GetFrozenRowCount() > 0) {
    // The height including frozen rows, less one, puts the line on their last pixel row rather
    // than on the first scrolling row. The column boundary below works the same way.
    const int y = grid.GetFixedRowHeight(true) - 1;
    dc.DrawLine(0, y, client.right, y);
  }
  if (grid.GetFrozenColumnCount() > 0) {
    const int x = grid.GetFixedColumnWidth(true) - 1;
    dc.DrawLine(x, 0, x, client.bottom);
  }
  if (grid.IsVirtualMode() && grid.GetWindow()) grid.GetWindow()->CacheHint(CCellRange());
}

}  // namespace ui::wxview
