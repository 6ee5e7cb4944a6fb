// The coloured bar control: a bordered window painted from its bar's state.
#include "ui/wx/color_static.h"

#include <wx/dcbuffer.h>

namespace ui::wxview {

// Keeps a copy of the last bar handed over: showBar and showColour store it and ask for a repaint
// when it changed, and onPaint draws the background and then the fills over it. Colours are
// unpacked from the low byte up, so 0x000000FF gives pure red.
wxColour colourOf(unsigned bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

CColorStatic::CColorStatic(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CColorStatic::onPaint, this);
}

void CColorStatic::showBar(const ColorBar& bar) {
  if (shown_ && bar.changes() == bar_.changes() && bar.colour() == bar_.colour()) return;
  bar_ = bar;
  shown_ = true;
  Refresh(false);
}

void CColorStatic::showColour(unsigned colour) {
  if (shown_ && bar_.colour() == colour && bar_.fills().empty()) return;
  bar_ = ColorBar();
  bar_.fill(colour);
  shown_ = true;
  Refresh(false);
}

void CColorStatic::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colourOf(bar_.colour())));
  dc.DrawRectangle(0, 0, size.x, size.y);
  // Each fill starts at the left edge, so a later one in the list covers an earlier one where they
  // overlap.
  for (const ColorBar::Fill& fill : bar_.fills()) {
    const int right = bar_.rightEdge(fill.position, size.x);
    if (right <= 0) continue;
    dc.SetBrush(wxBrush(colourOf(fill.colour)));
    dc.DrawRectangle(0, 0, right, size.y);
  }
}

}  // namespace ui::wxview
