// The grid's cell classes: state, fallbacks to the default cells, measuring
// through the grid's text measurer, hover and the in-place editor hooks.
#include "ui/grid/grid_cell.h"

#include <algorithm>
#include <vector>

#include "ui/grid/grid_ctrl.h"

namespace ui {
namespace {

// Implements cells that keep only what was set on them and ask the grid's default cell for a
// missing format, font or margin. The grid makes cells through the factories in the kClass
// records, and a cell's fixed-row and fixed-column bits choose its default cell. Measuring builds
// on these resolved values: the text size first, then the image and border pixels. A cell must
// have its grid set before fallbacks, measuring or editing can work.
CGridCellBase* CreateGridCell() { return new CGridCell; }
CGridCellBase* CreateDefaultCell() { return new CGridDefaultCell; }

// Splits text at line feeds.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // The text after the last line feed is added too, even when empty: "a\n" gives "a" and "", and
    // an empty text gives one empty line.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// One channel lightened by a tenth, capped at 255.
int Lighter(int channel) { return std::min(255, static_cast<int>(channel * 1.1)); }

}  // namespace

const GridCellClass CGridCellBase::kClass = {"CGridCellBase", nullptr};
const GridCellClass CGridCell::kClass = {"CGridCell", &CreateGridCell};
const GridCellClass CGridDefaultCell::kClass = {"CGridDefaultCell", &CreateDefaultCell};

// ---- CGridCellBase ----------------------------------------------------------

CGridDefaultCell* CGridCellBase::GetDefaultCell() const {
  const CGridCtrl* grid = GetGrid();
  if (!grid) return nullptr;
  // The choice rests on the cell's state bits, not its position, so the fixed bits must be set
  // before a fallback is asked for.
  return grid->GetDefaultCell(IsFixedRow(), IsFixedCol());
}

// Format and margin are copied as resolved values, so the copy stops following its default cell
// for them; a default font stays a default. The grid comes first because a default cell measures
// its font through it, and the margin comes last because that measuring overwrites the margin.
void CGridCellBase::CopyFrom(const CGridCellBase& cell) {
  if (&cell == this) return;
  SetGrid(cell.GetGrid());
  SetText(cell.GetText().c_str());
  SetImage(cell.GetImage());
  SetData(cell.GetData());
  SetState(cell.GetState());
  SetFormat(cell.GetFormat());
  SetTextColour(cell.GetTextColour());
  SetBackColour(cell.GetBackColour());
  SetFont(cell.IsDefaultFont() ? nullptr : cell.GetFont());
  SetMargin(cell.GetMargin());
}

void CGridCellBase::Reset() {
  state_ = gridstate::kReadOnly;
  savedBackColour_ = 0;
}

bool CGridCellBase::GetTextRect(GridRect* rect) const {
  const CGridCtrl* grid = GetGrid();
  GridSize image;
  if (GetImage() >= 0 && grid && grid->GetImageList() &&
      grid->GetImageList()->ImageSize(GetImage(), &image))
    rect->left += image.cx + 1 + static_cast<int>(GetMargin());
  return true;
}

GridSize CGridCellBase::GetTextExtent(const std::string& text, GridTextMeasurer* measurer) const {
  const CGridCtrl* grid = GetGrid();
  if (!measurer && grid) measurer = grid->GetTextMeasurer();
  const CGridDefaultCell* def = GetDefaultCell();
  if (text.empty() || !measurer) return def ? GridSize{def->GetWidth(), def->GetHeight()} : GridSize{};

  const GridLogFont* font = GetFont();
  const unsigned format = GetFormat();
  GridSize size;
  if ((format & gridfmt::kWordBreak) && !(format & gridfmt::kSingleLine)) {
    int widest = 0;
    for (const std::string& line : SplitLines(text))
      widest = std::max(widest, measurer->TextExtent(line, font).cx);
    // The wrapping width is one pixel more than the widest line between line feeds.
    size = measurer->WrappedTextExtent(text, font, widest + 1);
  } else {
    size = measurer->TextExtent(text, font);
  }
  const int margin = static_cast<int>(GetMargin());
  // Text turned a quarter swaps its axes. A text of 50 x 12 with margin 3 needs 18 x 68 here, but
  // 56 x 18 when upright.
  if (font && (font->escapement == 900 || font->escapement == -900))
    return {size.cy + 2 * margin, size.cx + 6 * margin};
  return {size.cx + 2 * margin, size.cy + 2 * margin};
}

GridSize CGridCellBase::GetCellExtent(GridTextMeasurer* measurer) const {
  GridSize size = GetTextExtent(GetText(), measurer);
  const CGridCtrl* grid = GetGrid();
  const int margin = static_cast<int>(GetMargin());
  GridSize image;
  if (GetImage() >= 0 && grid && grid->GetImageList() &&
      grid->GetImageList()->ImageSize(GetImage(), &image)) {
    const int textWidth = size.cx;
    size.cx += image.cx;
    // For a text extent of 56 x 18, margin 3 and a 16 x 16 image, the width becomes 56 + 16 + 3 =
    // 75 and the height 22. The border pixels make that 76 x 23, or 77 x 24 for a fixed cell.
    if (2 * margin < textWidth) size.cx += margin;
    size.cy = std::max(size.cy, image.cy + 2 * margin);
  }
  size.cx += 1;
  size.cy += 1;
  if (IsFixed()) {
    size.cx += 1;
    size.cy += 1;
  }
  return size;
}

bool CGridCellBase::Edit(int, int, const GridRect&, GridPoint, int, int) { return false; }

bool CGridCellBase::ValidateEdit(const std::string&) { return true; }

void CGridCellBase::OnMouseEnter() {
  SetState(GetState() | gridstate::kHot);
  if (!(GetState() & gridstate::kClickable)) return;
  const GridColour back = GetBackColour();
  SetSavedBackColour(back);
  // Black cannot be lightened by scaling. Its saved value is 0, which OnMouseLeave takes as
  // nothing to restore.
  if (ColourRed(back) == 0 && ColourGreen(back) == 0 && ColourBlue(back) == 0) return;
  // A channel of 200 becomes 220 and one of 240 stops at 255.
  SetBackColour(MakeColour(Lighter(ColourRed(back)), Lighter(ColourGreen(back)),
                           Lighter(ColourBlue(back))));
}

void CGridCellBase::OnMouseLeave() {
  SetState(GetState() & ~gridstate::kHot);
  if ((GetState() & gridstate::kClickable) && savedBackColour_ != 0)
    SetBackColour(savedBackColour_);
}

// ---- CGridCell --------------------------------------------------------------

CGridCell::CGridCell() { CGridCell::Reset(); }

CGridCell::~CGridCell() = default;

void CGridCell::SetFont(const GridLogFont* font) {
  // Null drops the cell's own font, so GetFont falls back to the default cell; otherwise the cell
  // keeps its own copy.
  if (!font) {
    font_.reset();
    return;
  }
  if (!font_) font_ = std::make_unique<GridLogFont>();
  *font_ = *font;
}

unsigned CGridCell::GetFormat() const {
  if (format_ != 0xFFFFFFFF) return format_;
  const CGridDefaultCell* def = GetDefaultCell();
  // The grid's ordinary default cell is its own default, so without the test against this the call
  // would recurse without end.
  return def && def != this ? def->GetFormat() : 0;
}

const GridLogFont* CGridCell::GetFont() const {
  if (font_) return font_.get();
  const CGridDefaultCell* def = GetDefaultCell();
  return def && def != this ? def->GetFont() : nullptr;
}

unsigned CGridCell::GetMargin() const {
  if (margin_ != 0xFFFFFFFF) return margin_;
  const CGridDefaultCell* def = GetDefaultCell();
  return def && def != this ? def->GetMargin() : 0;
}

// The grid pointer goes too, so until SetGrid is called again format and margin read as 0 and the
// font as null. An open editor is forgotten here, not closed.
void CGridCell::Reset() {
  CGridCellBase::Reset();
  text_.clear();
  image_ = -1;
  format_ = 0xFFFFFFFF;
  margin_ = 0xFFFFFFFF;
  data_ = 0;
  editing_ = false;
  grid_ = nullptr;
  editor_ = nullptr;
  textColour_ = kClrDefault;
  backColour_ = kClrDefault;
  font_.reset();
}

bool CGridCell::Edit(int row, int col, const GridRect& rect, GridPoint, int id, int ch) {
  // While an editor is open, further calls only pass the typed character on to it.
  if (editing_) {
    if (editor_) editor_->SendChar(ch);
    return true;
  }
  GridWindow* window = grid_ ? grid_->GetWindow() : nullptr;
  if (!window) return false;
  GridEditorRequest request;
  request.row = row;
  request.col = col;
  request.rect = rect;
  const unsigned format = GetFormat();
  // Right is tested before centre, so it wins when both bits are set.
  request.alignment = (format & gridfmt::kRight)    ? kEditRight
                      : (format & gridfmt::kCenter) ? kEditCenter
                                                    : kEditLeft;
  request.controlId = id;
  request.text = text_;
  request.firstChar = ch;
  // The flag is set before the editor is made, so code that runs during creation already sees the
  // cell as editing. A failed creation takes it back.
  editing_ = true;
  editor_ = window->CreateCellEditor(request);
  if (!editor_) editing_ = false;
  return editing_;
}

void CGridCell::EndEdit() {
  // This only asks the editor to finish; the flag and the pointer stay until OnEndEdit clears
  // them.
  if (editor_) editor_->EndEdit();
}

void CGridCell::OnEndEdit() {
  editing_ = false;
  editor_ = nullptr;
}

// ---- CGridDefaultCell -------------------------------------------------------

CGridDefaultCell::CGridDefaultCell() {
  textColour_ = kClrDefault;
  backColour_ = kClrDefault;
  format_ = gridfmt::kDefault;
  // No grid is set yet, so SetFont stores its fixed fallback sizes. The grid's constructor sets
  // the grid and then the font again to get measured ones.
  const GridLogFont font = GridSystemInfo::DefaultMessageFont();
  SetFont(&font);
}

void CGridDefaultCell::SetFont(const GridLogFont* font) {
  if (!font) return;
  CGridCell::SetFont(font);
  GridTextMeasurer* screen = grid_ ? grid_->GetTextMeasurer() : nullptr;
  if (!screen) {
    margin_ = 3;
    size_ = {40, 16};
    return;
  }
  margin_ = static_cast<unsigned>(screen->TextExtent(" ", font).cx);
  const GridSize sample = screen->TextExtent(" XXXXXXXXXXXX ", font);
  // Multiplying first keeps the half: a text height of 15 gives 22, not 15.
  size_ = {sample.cx, sample.cy * 3 / 2};
}

}  // namespace ui
