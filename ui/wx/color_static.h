// The coloured bar control (progress bar and profit/loss indicator, and the
// connection indicator): paints what a ui::ColorBar holds, or one colour.
// GUI thread only.
#pragma once
#include <wx/window.h>

#include "ui/color_bar.h"

namespace ui::wxview {

class CColorStatic : public wxWindow {
 public:
  CColorStatic(wxWindow* parent, wxWindowID id);

  // Shows the bar's background and fills; repaints when the bar changed since.
  void showBar(const ColorBar& bar);
  // Shows one colour over the whole control (0x00BBGGRR).
  void showColour(unsigned colour);

 private:
  void onPaint(wxPaintEvent& event);

  ColorBar bar_;
  bool shown_ = false;
};

// 0x00BBGGRR as a wx colour.
wxColour colourOf(unsigned bgr);

}  // namespace ui::wxview
