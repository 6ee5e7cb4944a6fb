// The grid window: creation, painting through an off-screen bitmap, its own
// scroll bars, owner notifications, text measuring, the editor's creation,
// the clipboard commands and the drop target. The mouse and keyboard machine
// is in grid_input.cpp.
#include "ui/wx/grid/grid_view.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "ui/wx/grid/grid_paint.h"
#include "ui/wx/grid/grid_printout.h"
#include "ui/wx/grid/in_place_edit.h"
#include "ui/wx/grid/title_tip.h"

namespace ui::wxview {

namespace {

// Connects a grid model to a wx window in both directions. Window events such as size, scroll and
// system colour changes are translated into calls on the model, and the model calls back through
// the window and text-measuring interfaces to repaint, place its bars, notify the owner or open an
// editor. Positions, selection and cell states stay in the model; the view keeps little more than
// the current editor and the last cell dragged over. The constructor attaches the model before
// binding events, and the destructor ends the edit before detaching.
constexpr int kAutoScrollTimer = 513;

// Hands text dragged over the grid to its drag hooks.
class GridDropTarget : public wxTextDropTarget {
 public:
  // view is not owned. The window owns its drop target, so the pointer stays valid as long as the
  // target is in use.
  explicit GridDropTarget(GridView* view) : view_(view) {}
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override {
    return effect(view_->OnDragEnter(true, wxGetKeyState(WXK_CONTROL), {x, y}), def);
  }
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override {
    return effect(view_->OnDragOver(true, wxGetKeyState(WXK_CONTROL), {x, y}), def);
  }
  void OnLeave() override { view_->OnDragLeave(); }
  bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
    return view_->OnDrop(std::string(text.utf8_str()), {x, y});
  }

 private:
  // Maps the view's effect codes to wx results: 1 is copy, 2 is move and anything else refuses.
  // The result that wx suggests is ignored, because the view decides by the Control key.
  static wxDragResult effect(int code, wxDragResult) {
    return code == 1 ? wxDragCopy : code == 2 ? wxDragMove : wxDragNone;
  }
  GridView* view_;
};

// An empty optional means that the clipboard could not be opened or gave no text, which differs
// from an empty string. Each successful Open is matched by a Close, as wx requires.
std::optional<std::string> clipboardText() {
  std::optional<std::string> text;
  if (!wxTheClipboard->Open()) return text;
  if (wxTheClipboard->IsSupported(wxDF_TEXT) || wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) text = std::string(data.GetText().utf8_str());
  }
  wxTheClipboard->Close();
  return text;
}

bool clipboardHasText() {
  if (!wxTheClipboard->Open()) return false;
  const bool has = wxTheClipboard->IsSupported(wxDF_TEXT) || wxTheClipboard->IsSupported(wxDF_UNICODETEXT);
  wxTheClipboard->Close();
  return has;
}

GridColour colourRef(const wxColour& c) { return MakeColour(c.Red(), c.Green(), c.Blue()); }

GridLogFont logFontOf(const wxFont& font) {
  GridLogFont f;
  const int pixels = font.GetPixelSize().GetHeight();
  // The height is stored as a negative pixel count. When the pixel size is unknown it is derived
  // from points at 96 dots per inch: 9 points give 9 * 96 / 72 = 12, stored as -12.
  f.height = -(pixels > 0 ? pixels : font.GetPointSize() * 96 / 72);
  f.weight = font.GetNumericWeight();
  f.italic = font.GetStyle() != wxFONTSTYLE_NORMAL;
  f.underline = font.GetUnderlined();
  f.strikeOut = font.GetStrikethrough();
  f.SetFaceName(font.GetFaceName().utf8_str());
  return f;
}

}  // namespace

GridSystemInfo screenGridSystemInfo() {
  GridSystemInfo info;
  info.colours.windowText = colourRef(systemColour(8));
  info.colours.window = colourRef(systemColour(5));
  info.colours.face3D = colourRef(systemColour(15));
  info.colours.shadow3D = colourRef(systemColour(16));
  // GetMetric answers -1 for a metric the platform does not have; the lower limit of 8 keeps the
  // bars usable then.
  info.verticalBarWidth = std::max(8, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X));
  info.horizontalBarHeight = std::max(8, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y));
  return info;
}

// wxWANTS_CHARS lets keys such as Tab and Enter reach the grid instead of being taken for dialog
// navigation.
GridView::GridView(wxWindow* parent, wxWindowID id, CGridCtrl& grid, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      grid_(grid),
      autoScroll_(this, kAutoScrollTimer) {
  // onPaint covers the area itself, so the toolkit must not erase the background first, which
  // would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  hbar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
  vbar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
  hbar_->Hide();
  vbar_->Hide();
  titleTip_ = std::make_unique<TitleTip>(this);

  // The measurer has to be in place before SetFont below, because measuring the default cells goes
  // through it.
  grid_.SetTextMeasurer(this);
  grid_.AttachWindow(this);
  const GridLogFont font = *grid_.GetFont();
  grid_.SetFont(font);  // the default cells measure their size on this screen
  grid_.OnWindowCreated();
  owner_.click = scriptClick;
  // The window takes ownership of the drop target.
  SetDropTarget(new GridDropTarget(this));

  Bind(wxEVT_PAINT, &GridView::onPaint, this);
  Bind(wxEVT_SIZE, &GridView::onSize, this);
  for (wxScrollBar* bar : {hbar_, vbar_}) bar->Bind(wxEVT_SCROLL_LINEUP, &GridView::onScroll, this);
  for (wxScrollBar* bar : {hbar_, vbar_}) {
    for (auto type : {wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                      wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
      bar->Bind(type, &GridView::onScroll, this);
  }
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION,
                    wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL})
    Bind(type, &GridView::onMouse, this);
  Bind(wxEVT_KEY_DOWN, &GridView::onKeyDown, this);
  Bind(wxEVT_CHAR, &GridView::onChar, this);
  Bind(wxEVT_TIMER, &GridView::onTimer, this, kAutoScrollTimer);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &GridView::onCaptureLost, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &GridView::onSysColourChanged, this);
  const wxSize inside = GetClientSize();
  // Size events that came before the Bind calls did not reach onSize, so the model gets its first
  // size here.
  grid_.OnSize(inside.x, inside.y);
}

GridView::~GridView() {
  autoScroll_.Stop();
  if (HasCapture()) ReleaseMouse();
  // The edit is dropped while the model is still attached, because DropEdit looks up the edited
  // cell and ends its editing state.
  DropEdit();
  // A model shown again by a newer window (the control panel's grid outlives
  // its windows) stays with that one.
  if (grid_.GetWindow() == this) {
    grid_.AttachWindow(nullptr);
    grid_.SetTextMeasurer(nullptr);
  }
}

bool GridView::SetFont(const wxFont& font) {
  if (!wxWindow::SetFont(font)) return false;
  grid_.SetFont(logFontOf(font));
  Refresh(false);
  return true;
}

// Default colours that followed the desktop follow its new colours.
void GridView::onSysColourChanged(wxSysColourChangedEvent& event) {
  event.Skip();
  grid_.OnSysColourChange(screenGridSystemInfo().colours);
  Refresh(false);
}

// ---- Painting ------------------------------------------------------------

void GridView::onPaint(wxPaintEvent&) {
  // The paint context is created before any early return, since wx requires one in each paint
  // handler even if nothing is drawn.
  wxPaintDC target(this);
  const GridRect client = grid_.GetClientRect();
  wxRect box = GetUpdateRegion().GetBox();
  // The strips under the scroll bars lie outside the client rectangle and are cut off. The empty
  // test below also avoids creating a bitmap without size.
  box.Intersect(wxRect(0, 0, client.right, client.bottom));
  if (box.IsEmpty()) return;
  const GridRect clip{box.x, box.y, box.x + box.width, box.y + box.height};
  if (!grid_.GetDoubleBuffering()) {
    drawGrid(target, grid_, clip);
    return;
  }
  // Off screen: a bitmap of the clip box in the window's coordinates, filled
  // with the window's background, drawn, then copied in one step.
  wxBitmap bitmap(box.width, box.height);
  wxMemoryDC memory(bitmap);
  // With box.x = 100, window column 100 lands on bitmap column 0, so drawGrid can use window
  // coordinates unchanged. The copy below gives the same coordinates for source and target.
  memory.SetDeviceOrigin(-box.x, -box.y);
  memory.SetBackground(wxBrush(GetBackgroundColour()));
  memory.Clear();
  drawGrid(memory, grid_, clip);
  target.Blit(box.x, box.y, box.width, box.height, &memory, box.x, box.y);
}

void GridView::InvalidateRect(const GridRect& rect, bool erase) {
  if (rect.IsEmpty()) return;
  RefreshRect(wxRect(rect.left, rect.top, rect.Width(), rect.Height()), erase);
}

void GridView::InvalidateAll() { Refresh(false); }

void GridView::UpdateNow() { Update(); }

// ---- Size and scroll bars --------------------------------------------------

void GridView::onSize(wxSizeEvent& event) {
  // The flag turns away size events that arrive while the model and the bars are still being
  // adjusted to the current one.
  static bool inSize = false;
  event.Skip();
  const wxSize inside = GetClientSize();
  // The toolkit repeats size events at an unchanged size; only a change ends
  // an edit and recomputes the bars.
  if (inSize || grid_.GetWindowSize() == GridSize{inside.x, inside.y}) return;
  inSize = true;
  // The model is resized first because placeScrollBars reads the new client rectangle and bar
  // visibility from it.
  grid_.OnSize(inside.x, inside.y);
  placeScrollBars();
  Refresh(false);
  inSize = false;
}

void GridView::ScrollBarsChanged() { placeScrollBars(); }

// The bars fill the strips that the client rectangle leaves free. For a window of 400 by 300 and a
// client area of 384 by 284, the horizontal bar lies at y = 284, 384 wide and 16 high, and the
// vertical one at x = 384, 16 wide and 284 high.
void GridView::placeScrollBars() {
  const GridSize inside = grid_.GetWindowSize();
  const GridRect client = grid_.GetClientRect();
  const bool showH = grid_.IsScrollBarShown(kHorizontalBar);
  const bool showV = grid_.IsScrollBarShown(kVerticalBar);
  if (showH) {
    hbar_->SetSize(0, client.bottom, client.right, inside.cy - client.bottom);
    const int max = grid_.GetScrollMax(kHorizontalBar);
    const int page = std::max(1, grid_.GetScrollPage(kHorizontalBar));
    // The model's maximum is itself a position, while wx takes a count, hence max + 1. With a
    // maximum of 999 and a page of 100 the range is 1000 and the thumb stops at 900.
    hbar_->SetScrollbar(grid_.GetScrollPos32(kHorizontalBar), page, max + 1, page);
  }
  if (showV) {
    vbar_->SetSize(client.right, 0, inside.cx - client.right, client.bottom);
    const int max = grid_.GetScrollMax(kVerticalBar);
    const int page = std::max(1, grid_.GetScrollPage(kVerticalBar));
    vbar_->SetScrollbar(grid_.GetScrollPos32(kVerticalBar), page, max + 1, page);
  }
  hbar_->Show(showH);
  vbar_->Show(showV);
}

// Serves both bars; the event's object tells which one moved. Each scroll event type bound in the
// constructor has its code here.
void GridView::onScroll(wxScrollEvent& event) {
  const wxEventType type = event.GetEventType();
  GridScrollCode code = kScrollEnd;
  if (type == wxEVT_SCROLL_LINEUP) code = kScrollLineUp;
  else if (type == wxEVT_SCROLL_LINEDOWN) code = kScrollLineDown;
  else if (type == wxEVT_SCROLL_PAGEUP) code = kScrollPageUp;
  else if (type == wxEVT_SCROLL_PAGEDOWN) code = kScrollPageDown;
  else if (type == wxEVT_SCROLL_THUMBTRACK) code = kScrollThumbTrack;
  else if (type == wxEVT_SCROLL_THUMBRELEASE) code = kScrollThumbPosition;
  else if (type == wxEVT_SCROLL_TOP) code = kScrollTop;
  else if (type == wxEVT_SCROLL_BOTTOM) code = kScrollBottom;
  if (event.GetEventObject() == vbar_) grid_.OnVScroll(code, event.GetPosition());
  else grid_.OnHScroll(code, event.GetPosition());
  // The thumb is set again from the model's position, which may differ from the one the user
  // dragged to.
  placeScrollBars();
}

// ---- Owner -----------------------------------------------------------------

long GridView::Notify(int code, int row, int col) { return owner_.notify ? owner_.notify(code, row, col) : 0; }

void GridView::CacheHint(const CCellRange& range) {
  // The notification has room for one cell, so the owner learns only the top left corner of the
  // range.
  if (owner_.notify) owner_.notify(gridnotify::kCacheHint, range.minRow, range.minCol);
}

void GridView::RequestDisplayInfo(GridDisplayInfo* info) {
  if (owner_.displayInfo) owner_.displayInfo(info);
}

void GridView::ShowMessage(const std::string& text) {
  wxMessageBox(wxString::FromUTF8(text), "Tavro", wxOK, this);
}

// ---- Text measuring ----------------------------------------------------------

GridSize GridView::TextExtent(const std::string& text, const GridLogFont* font) {
  wxClientDC dc(this);
  dc.SetFont(font ? fontOf(*font) : GetFont());
  wxCoord w = 0;
  wxCoord h = 0;
  dc.GetMultiLineTextExtent(wxString::FromUTF8(text), &w, &h);
  // Empty text still counts as one line high, so a cell without text keeps a usable height.
  if (text.empty()) h = dc.GetCharHeight();
  return {w, h};
}

// Breaks lines greedily at blanks and treats each newline as a forced break. With characters 10
// wide and maxWidth 70, "aaa bbb cc" keeps "aaa bbb" (exactly 70) on one line and moves "cc" to
// the next, giving a width of 70 and two lines. Empty text gives width 0 and one line.
GridSize GridView::WrappedTextExtent(const std::string& text, const GridLogFont* font, int maxWidth) {
  wxClientDC dc(this);
  dc.SetFont(font ? fontOf(*font) : GetFont());
  // Lay the words out as drawing does and take the widest line.
  int widest = 0;
  int lines = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string current;
    size_t pos = 0;
    while (true) {
      const size_t blank = piece.find(' ', pos);
      const std::string word = piece.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
      const std::string candidate = current.empty() ? word : current + " " + word;
      // A word that starts a line is accepted whatever its width. Words are never split, so the
      // returned width can exceed maxWidth.
      if (!current.empty() && dc.GetTextExtent(wxString::FromUTF8(candidate)).GetWidth() > maxWidth) {
        widest = std::max(widest, dc.GetTextExtent(wxString::FromUTF8(current)).GetWidth());
        ++lines;
        current = word;
      } else {
        current = candidate;
      }
      if (blank == std::string::npos) break;
      pos = blank + 1;
    }
    // The last line of each piece is still pending when the words run out, so it is counted here.
    widest = std::max(widest, dc.GetTextExtent(wxString::FromUTF8(current)).GetWidth());
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {widest, lines * dc.GetCharHeight()};
}

// ---- In-place editor and title tip ------------------------------------------

GridCellEditor* GridView::CreateCellEditor(const GridEditorRequest& request) {
  // Only one editor can be open; a request made during an edit gets null. The pointer is cleared
  // by DropEdit or OnEditorGone.
  if (editor_) return nullptr;
  editor_ = new InPlaceEdit(this, request);
  return editor_;
}

void GridView::DropEdit() {
  if (!editor_) return;
  // The editor is abandoned before its cell is told that editing is over. editor_ is cleared last
  // because the row and column are still read from it.
  editor_->Abandon();
  if (CGridCellBase* cell = grid_.CellAt(editor_->row(), editor_->col())) cell->OnEndEdit();
  editor_ = nullptr;
}

void GridView::OnEditorGone(InPlaceEdit* editor) {
  // The comparison keeps a late message from an earlier editor from clearing the pointer to a
  // newer one.
  if (editor_ == editor) editor_ = nullptr;
}

void GridView::HideTitleTip() {
  if (titleTip_) titleTip_->Hide();
}

bool GridView::Print() { return printGrid(grid_, this); }

// ---- Clipboard commands -------------------------------------------------------

bool GridView::CanRun(Command command) const {
  switch (command) {
    case Command::kCopy: return grid_.GetSelectedCount() > 0;
    case Command::kCut: return grid_.IsEditable() && grid_.GetSelectedCount() > 0;
    case Command::kPaste: {
      const CCellID focus = grid_.GetFocusCell();
      // The clipboard is opened last, and only when the focus cell could take the text.
      return grid_.IsValid(focus) && grid_.IsCellEditable(focus.row, focus.col) && clipboardHasText();
    }
    case Command::kSelectAll: return grid_.IsSelectable();
  }
  return false;
}

// Cut is a copy followed by clearing the selected text. If there is no text to copy or the
// clipboard cannot be opened, the method returns before clearing and the cells keep their text.
void GridView::Run(Command command) {
  switch (command) {
    case Command::kCut:
      if (!grid_.IsEditable()) return;
      [[fallthrough]];
    case Command::kCopy: {
      const std::optional<std::string> text = grid_.CopySelection();
      if (!text || !wxTheClipboard->Open()) return;
      // The clipboard takes ownership of the data object, so it is not deleted here.
      wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(*text)));
      wxTheClipboard->Close();
      if (command == Command::kCut) grid_.ClearSelectedText();
      return;
    }
    case Command::kPaste:
      grid_.PasteClipboard(clipboardText());
      return;
    case Command::kSelectAll:
      grid_.OnEditSelectAll();
      return;
  }
}

// ---- Drop target ----------------------------------------------------------------

int GridView::OnDragEnter(bool hasText, bool control, GridPoint point) {
  const int dragged = grid_.GetColumnBeingDragged();
  const CCellID cell = grid_.GetCellFromPt(point, dragged >= 0);
  lastDragOver_ = cell;
  if (dragged < 0) {
    if (!grid_.GetDragAndDrop() || !hasText || !grid_.IsValid(cell) || !grid_.IsCellEditable(cell.row, cell.col))
      return 0;
  } else if (!grid_.IsValid(cell) || cell.row >= grid_.GetFixedRowCount() || cell.col < grid_.GetFixedColumnCount()) {
    return 0;
  }
  grid_.SetCellState(cell.row, cell.col, grid_.GetItemState(cell.row, cell.col) | gridstate::kDropHighlighted);
  grid_.RepaintCell(cell.row, cell.col);
  return control ? 1 : 2;
}

int GridView::OnDragOver(bool hasText, bool control, GridPoint point) {
  const int dragged = grid_.GetColumnBeingDragged();
  const CCellID cell = grid_.GetCellFromPt(point, dragged >= 0);
  bool acceptable = grid_.IsValid(cell);
  if (dragged < 0)
    acceptable = acceptable && grid_.GetDragAndDrop() && hasText && grid_.IsCellEditable(cell.row, cell.col);
  else
    acceptable = acceptable && cell.row < grid_.GetFixedRowCount() && cell.col >= grid_.GetFixedColumnCount();
  if (!acceptable) {
    // Forgetting the cell after removing its highlight makes a return to the same cell count as
    // new, so it is highlighted again.
    OnDragLeave();
    lastDragOver_ = CCellID();
    return 0;
  }
  // State and painting change only when the pointer reaches another cell, not with each mouse
  // move. The old highlight must go before lastDragOver_ is overwritten, because OnDragLeave finds
  // the cell through it.
  if (!(cell == lastDragOver_)) {
    OnDragLeave();
    lastDragOver_ = cell;
    grid_.SetCellState(cell.row, cell.col, grid_.GetItemState(cell.row, cell.col) | gridstate::kDropHighlighted);
    grid_.RepaintCell(cell.row, cell.col);
  }
  return control ? 1 : 2;
}

// Removes only the highlight bit, so selection and other states survive. lastDragOver_ is kept,
// and a second call does no harm.
void GridView::OnDragLeave() {
  if (!grid_.IsValid(lastDragOver_)) return;
  const CCellID cell = lastDragOver_;
  grid_.SetCellState(cell.row, cell.col, grid_.GetItemState(cell.row, cell.col) & ~gridstate::kDropHighlighted);
  grid_.RepaintCell(cell.row, cell.col);
}

// The drop point is not used: the target is the cell remembered from the last enter or over call.
// Text is pasted there, while a dragged column is moved to the target's column.
bool GridView::OnDrop(const std::string& text, GridPoint) {
  grid_.SetMouseMode(kMouseNothing);
  const int dragged = grid_.GetColumnBeingDragged();
  const CCellID target = lastDragOver_;
  // The conditions are tested again because OnDragEnter remembers a cell even when it refuses it.
  if (dragged < 0 && (!grid_.GetDragAndDrop() || !grid_.IsValid(target) ||
                      !grid_.IsCellEditable(target.row, target.col)))
    return false;
  // The highlight is removed before the remaining checks, so it also disappears when the column
  // move is refused below.
  OnDragLeave();
  if (dragged < 0) return grid_.PasteTextAt(target.row, target.col, text, false);
  if (!grid_.IsValid(target) || target.row >= grid_.GetFixedRowCount() || target.col == dragged) return false;
  grid_.MoveColumnInOrder(dragged, target.col);
  grid_.SetColumnBeingDragged(-1);
  grid_.Invalidate();
  return true;
}

}  // namespace ui::wxview
