// The window icon, drawn once: a white "T" on a blue square, 16 and 32 pixels.
#include "ui/wx/icon.h"

#include <wx/dcmemory.h>
#include <wx/icon.h>

namespace ui::wxview {

namespace {

wxIcon drawIcon(int size) {
  wxBitmap bitmap(size, size);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(0x1F, 0x4E, 0x96)));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    const int bar = size / 6 > 1 ? size / 6 : 2;
    dc.DrawRectangle(size / 6, size / 6, size - size / 3, bar);            // top of the T
    dc.DrawRectangle((size - bar) / 2, size / 6, bar, size - size / 3);    // its stem
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

}  // namespace

wxIconBundle windowIcons() {
  wxIconBundle icons;
  icons.AddIcon(drawIcon(16));
  icons.AddIcon(drawIcon(32));
  return icons;
}

}  // namespace ui::wxview
