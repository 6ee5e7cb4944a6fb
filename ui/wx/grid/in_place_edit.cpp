// The in-place editor of a grid cell.
#include "ui/wx/grid/in_place_edit.h"

#include <wx/app.h>
#include <wx/dcclient.h>

#include "ui/wx/grid/grid_paint.h"
#include "ui/wx/grid/grid_view.h"

namespace ui::wxview {

namespace {

// Runs one cell edit, from opening the field to handing its text back. The constructor prepares
// the text by the key or click that opened the edit; the handlers then either pass a key on to the
// text field or end the edit. Ending keys, a lost focus and EndEdit all meet in EndEditing, which
// tells the GridView once. view_ may be null by then, and nobody is told.
constexpr int kLeftButton = 1;
constexpr int kBack = 8;
constexpr int kTab = 9;
constexpr int kReturn = 13;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kPrior = 0x21;
constexpr int kDown = 0x28;

// Set while any editor tells its grid that an edit ended.
bool endingAnyEdit = false;

long alignmentStyle(GridEditAlignment alignment) {
  return alignment == kEditRight ? wxTE_RIGHT : alignment == kEditCenter ? wxTE_CENTER : wxTE_LEFT;
}

}  // namespace

// The rectangle includes its right and bottom edges, hence the + 1: left 10 and right 59 give a
// width of 50.
InPlaceEdit::InPlaceEdit(GridView* view, const GridEditorRequest& request)
    : wxTextCtrl(view, request.controlId, wxString::FromUTF8(request.text),
                 wxPoint(request.rect.left, request.rect.top),
                 wxSize(request.rect.right - request.rect.left + 1, request.rect.bottom - request.rect.top + 1),
                 wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxBORDER_SIMPLE | alignmentStyle(request.alignment)),
      view_(view),
      row_(request.row),
      col_(request.col),
      initialText_(request.text),
      exitOnArrows_(request.firstChar != kLeftButton),
      rect_(GetRect()) {
  if (const GridLogFont* font = view->grid().GetFont()) SetFont(fontOf(*font));
  SetFocus();
  const int ch = request.firstChar;
  if (ch == kLeftButton || ch == kReturn) {
    SetInsertionPointEnd();
  } else if (ch == kBack) {
    SetInsertionPointEnd();
    const long end = GetLastPosition();
    if (end > 0) Remove(end - 1, end);
  } else if (ch == kTab || ch == kSpace || (ch >= kPrior && ch <= kDown)) {
    SelectAll();
  } else {
    SelectAll();
    if (ch > 0) WriteText(wxString(wxUniChar(ch)));
  }
  // Bound after the first text is in place, so the changes above do not run onText.
  Bind(wxEVT_KEY_DOWN, &InPlaceEdit::onKeyDown, this);
  Bind(wxEVT_CHAR, &InPlaceEdit::onChar, this);
  Bind(wxEVT_TEXT, &InPlaceEdit::onText, this);
  Bind(wxEVT_KILL_FOCUS, &InPlaceEdit::onKillFocus, this);
}

// Backspace takes the last character wherever the caret is; other codes below 32 are dropped.
void InPlaceEdit::SendChar(int character) {
  if (character == kLeftButton || character <= 0) return;
  if (character == kBack) {
    const long end = GetLastPosition();
    if (end > 0) Remove(end - 1, end);
    return;
  }
  if (character >= kSpace) WriteText(wxString(wxUniChar(character)));
}

void InPlaceEdit::onKeyDown(wxKeyEvent& event) {
  const int key = virtualKeyOf(event.GetKeyCode());
  const bool navigation = key == 0x21 || key == 0x22 || (key >= 0x25 && key <= 0x28);
  if (navigation && (exitOnArrows_ || event.ControlDown())) {
    endWithKey(key);
    return;
  }
  // Without Skip no wxEVT_CHAR would follow, and neither typing nor onChar would work.
  event.Skip();
}

void InPlaceEdit::onChar(wxKeyEvent& event) {
  const int ch = event.GetKeyCode();
  if (ch == WXK_TAB || ch == WXK_RETURN || ch == WXK_NUMPAD_ENTER) {
    endWithKey(ch == WXK_TAB ? kTab : kReturn);
    return;
  }
  if (ch == WXK_ESCAPE) {
    // ChangeValue sends no wxEVT_TEXT, so restoring the text does not run onText.
    ChangeValue(wxString::FromUTF8(initialText_));
    endWithKey(kEscape);
    return;
  }
  event.Skip();
}

// Grows to the right while the text plus two blanks is wider than the field,
// not beyond the grid's client area.
void InPlaceEdit::onText(wxCommandEvent& event) {
  event.Skip();
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const int width = dc.GetTextExtent(GetValue() + "  ").GetWidth();
  if (width <= rect_.width) return;
  const int clientRight = view_ ? view_->grid().GetClientRect().right : GetParent()->GetClientSize().x;
  // With the field at x 40 and the client's right edge at 200, a text 190 wide gets 160.
  rect_.width = std::min(width, clientRight - rect_.x);
  SetSize(rect_);
  Refresh();
}

void InPlaceEdit::onKillFocus(wxFocusEvent& event) {
  event.Skip();
  EndEditing();
}

void InPlaceEdit::endWithKey(int key) {
  lastKey_ = key;
  EndEditing();
  if (GetParent()) GetParent()->SetFocus();
}

void InPlaceEdit::EndEditing() {
  if (ended_ || endingAnyEdit) return;
  endingAnyEdit = true;
  // Set before Hide, which can take the focus away and come back here through onKillFocus.
  ended_ = true;
  const std::string text(GetValue().utf8_str());
  GridView* view = view_;
  view_ = nullptr;
  Hide();
  if (view) {
    view->OnEditorGone(this);
    view->OnEndInPlaceEdit(row_, col_, text, lastKey_);
  }
  endingAnyEdit = false;
  // Deleted later, because a handler such as endWithKey may still be running and uses the control
  // after this returns.
  if (wxTheApp) wxTheApp->ScheduleForDestruction(this);
  else Destroy();
}

}  // namespace ui::wxview
