// The main window's fonts.
#include "ui/wx/fonts.h"

namespace ui::wxview {

wxFont dialogFont() { return wxFont(wxFontInfo(8).FaceName("MS Sans Serif")); }
wxFont resultFont() { return wxFont(wxFontInfo(16).FaceName("Arial")); }
wxFont messageFont() { return wxFont(wxFontInfo(8).FaceName("Segoe UI")); }

}  // namespace ui::wxview
