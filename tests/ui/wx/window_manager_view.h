// What the window manager tells of the program's windows, read from the X
// display the way a desktop's task bar reads it (the stacking list and the
// allowed actions of each managed window). For window tests that run under a
// window manager; kept apart from wx because of the X headers' macros.
#pragma once
#include <string>
#include <vector>

namespace tavro_test {

// The titles of the managed windows from the bottom of the stack to its top;
// empty without a display or a window manager that keeps the list.
std::vector<std::string> windowTitlesBottomToTop();

// The actions the window manager allows on the managed window whose title is
// the given one ("_NET_WM_ACTION_CLOSE", ...); empty when there is none.
std::vector<std::string> allowedActions(const std::string& title);

}  // namespace tavro_test
