// Whether an X display can be reached. Opens a connection only to test it and
// closes it again at once.
#include "platform/display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform {

bool displayAvailable() {
  const char* name = getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* d = XOpenDisplay(name);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

void syncDisplay(void* xDisplay) {
  if (xDisplay) XSync(static_cast<Display*>(xDisplay), False);
}

}  // namespace platform
