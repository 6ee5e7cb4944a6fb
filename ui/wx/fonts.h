// The main window's fonts by their names; the font system (fontconfig through
// Pango) maps a name that is not installed to the nearest installed face.
#pragma once
#include <wx/font.h>

namespace ui::wxview {

wxFont dialogFont();   // "MS Sans Serif" 8 point: the dialog's controls
wxFont resultFont();   // "Arial" 16 point: the result line
wxFont messageFont();  // "Segoe UI" 8 point: the message list

}  // namespace ui::wxview
