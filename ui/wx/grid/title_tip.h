// The title tip: a borderless pop-up over a grid cell whose text does not
// fit, showing the whole text on one line in the cell's font and colours. It
// hides as soon as the mouse leaves the cell or a button is pressed on it,
// and hands the click on to the grid underneath. GUI thread only.
#pragma once
#include <wx/popupwin.h>

#include <string>

#include "ui/grid/grid_types.h"

namespace ui::wxview {

class TitleTip {
 public:
  explicit TitleTip(wxWindow* parent) : parent_(parent) {}
  ~TitleTip();

  // Shows text over rect (the parent's client coordinates, right and bottom
  // included) when it is wider than the rectangle; hover (or rect) is where
  // the mouse may move without hiding the tip. Colours kClrDefault leave the
  // tip's own. True when the tip is shown.
  bool Show(const GridRect& rect, const std::string& text, int xOffset, const GridRect* hover,
            const GridLogFont* font, GridColour textColour, GridColour backColour);
  void Hide();
  bool IsShown() const;
  const std::string& text() const { return text_; }
  wxWindow* window() const { return popup_; }

 private:
  void onPaint(wxPaintEvent& event);
  void onMouse(wxMouseEvent& event);

  wxWindow* parent_;
  wxPopupWindow* popup_ = nullptr;
  std::string text_;
  wxFont font_;
  wxColour textColour_;
  wxColour backColour_;
  wxRect hover_;  // in the parent's client coordinates
};

}  // namespace ui::wxview
