// The program's window icon, big and small.
#pragma once
#include <wx/iconbndl.h>

namespace ui::wxview {

wxIconBundle windowIcons();

}  // namespace ui::wxview
