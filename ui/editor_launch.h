// The editor and the help page: the programs that the main window starts for
// its Edit and Help buttons, the "[New Script]" entry and the report of the
// Result button. Every program starts from an argument vector, one element per
// file, never through a shell, and is not waited for.
#pragma once

namespace ui {

// The opener of the desktop: opens a file with the program that the desktop
// associates with its type (the text editor for a script, the browser for a
// page). It takes one file at a time.
inline constexpr const char* kDesktopOpener = "xdg-open";

// The help page shipped in the program folder: what the window's controls do.
inline constexpr const char* kHelpPage = "Help/Tavro.htm";

}  // namespace ui
