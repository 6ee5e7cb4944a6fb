// The platform layer's own X connection, shared by the desktop queries and the
// key sender: opened on first use from DISPLAY and kept for the process. Only
// platform/ includes this header. GUI thread only.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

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

// The key symbol of a character (a Unicode code point; 8, 9, 10, 13, 27 and
// 127 name BackSpace, Tab, Return, Return, Escape and Delete): Latin-1 as
// it is, other code points as Unicode symbols. NoSymbol for other control
// characters. The one character map of the platform, for the key sender and
// for the key state of scripts.
KeySym keysymOfCharacter(uint32_t c);

}  // namespace platform
