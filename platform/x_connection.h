// The platform layer's own X connection, shared by the desktop queries and the
// key sender: opened on first use from DISPLAY and kept for the process. Only
// platform/ includes this header. GUI thread only.
#pragma once
#include <X11/Xlib.h>

namespace platform {

// The connection, or null when DISPLAY is unset or can't be opened (then never
// tried again).
Display* xConnection();

// Catches the X errors of the requests made while it lives (a script may name
// a window that no longer exists), so they never end the process. error()
// syncs and tells whether one happened so far.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* d);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  bool error();

 private:
  Display* d_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace platform
