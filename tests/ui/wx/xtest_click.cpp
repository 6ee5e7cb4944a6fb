// A left click at a screen point through XTEST, on a connection of its own.
#include "tests/ui/wx/xtest_click.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tavro_test {

bool xtestClick(int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);  // the server has handled the click: its events wait for the window
  XCloseDisplay(d);
  return true;
}

}  // namespace tavro_test
