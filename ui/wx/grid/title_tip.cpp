// The title tip of the grid window.
#include "ui/wx/grid/title_tip.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "ui/wx/grid/grid_paint.h"

namespace ui::wxview {

// Shows a cell's text in a pop-up when the cell is too narrow for it. Show measures the text and
// stores what onPaint draws and the hover area that onMouse checks. The pop-up is made at the
// first Show, then only hidden and shown again until the destructor destroys it. Its mouse events
// go back to the parent once the tip has hidden.
TitleTip::~TitleTip() {
  if (popup_) popup_->Destroy();
}

bool TitleTip::Show(const GridRect& rect, const std::string& text, int xOffset, const GridRect* hover,
                    const GridLogFont* font, GridColour textColour, GridColour backColour) {
  if (!popup_) {
    popup_ = new wxPopupWindow(parent_, wxBORDER_SIMPLE);
    // With this style the system does not erase the background, so onPaint has to fill the whole
    // area.
    popup_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    popup_->Bind(wxEVT_PAINT, &TitleTip::onPaint, this);
    for (auto type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_DCLICK})
      popup_->Bind(type, &TitleTip::onMouse, this);
  }
  // Both edges are included, so right equal to left is still one pixel wide. A visible tip stays
  // unchanged.
  if (rect.right < rect.left || rect.bottom < rect.top || popup_->IsShown()) return false;
  const GridRect& h = hover ? *hover : rect;
  hover_ = wxRect(h.left, h.top, h.right - h.left + 1, h.bottom - h.top + 1);
  if (!wxWindow::FindFocus()) return false;

  text_ = " " + text + " ";
  font_ = font ? fontOf(*font) : parent_->GetFont();
  wxClientDC dc(parent_);
  dc.SetFont(font_);
  const int width = dc.GetTextExtent(wxString::FromUTF8(text_)).GetWidth();
  // With left 10, right 109 and xOffset 2, a width of 93 still fits (107 <= 107) and 94 opens the
  // tip.
  if (xOffset + rect.left + width + xOffset <= rect.right - xOffset) return false;  // it fits

  textColour_ = textColour != kClrDefault ? gridColour(textColour)
                                           : wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);
  backColour_ = backColour != kClrDefault ? gridColour(backColour)
                                           : wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK);
  const wxPoint origin = parent_->ClientToScreen(wxPoint(rect.left + xOffset, rect.top));
  // Rows 20 to 39 give a height of 22.
  popup_->SetSize(origin.x, origin.y, xOffset + width + 2, rect.bottom - rect.top + 1 + 2);
  popup_->Show();
  popup_->Refresh();
  return true;
}

void TitleTip::Hide() {
  if (popup_ && popup_->IsShown()) popup_->Hide();
}

bool TitleTip::IsShown() const { return popup_ && popup_->IsShown(); }

void TitleTip::onPaint(wxPaintEvent&) {
  wxPaintDC dc(popup_);
  const wxSize size = popup_->GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(backColour_));
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetFont(font_);
  dc.SetTextForeground(textColour_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(wxString::FromUTF8(text_), 0, (size.y - dc.GetCharHeight()) / 2);
}

// Outside the hover rectangle, and on any button, the tip hides and the
// grid gets the event at the same screen place.
void TitleTip::onMouse(wxMouseEvent& event) {
  const wxPoint inParent = parent_->ScreenToClient(popup_->ClientToScreen(event.GetPosition()));
  if (event.GetEventType() == wxEVT_MOTION && hover_.Contains(inParent)) return;
  // Hidden before the event is handed on, because Show refuses while the pop-up is visible and the
  // parent's handler may call it.
  Hide();
  wxMouseEvent forwarded(event);
  forwarded.SetEventObject(parent_);
  forwarded.SetId(parent_->GetId());
  forwarded.SetPosition(inParent);
  parent_->GetEventHandler()->ProcessEvent(forwarded);
}

}  // namespace ui::wxview
