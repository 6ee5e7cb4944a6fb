// The shared X connection and the error trap.
#include "platform/x_connection.h"

#include <X11/keysym.h>

#include <cstdlib>

namespace platform {

namespace {

Display* display = nullptr;
bool displayTried = false;
bool xErrorSeen = false;

int noteError(Display*, XErrorEvent*) {
  xErrorSeen = true;
  return 0;
}

}  // namespace

Display* xConnection() {
  if (!displayTried) {
    displayTried = true;
    const char* name = std::getenv("DISPLAY");
    if (name && *name) display = XOpenDisplay(name);
  }
  return display;
}

// One flag serves every trap and is cleared here, so error() must be read before another trap is
// made.
XErrorTrap::XErrorTrap(Display* d) : d_(d) {
  xErrorSeen = false;
  previous_ = XSetErrorHandler(noteError);
}

XErrorTrap::~XErrorTrap() {
  // Xlib reports errors late; syncing while noteError is still installed keeps them from reaching
  // the previous handler, whose default ends the process.
  XSync(d_, False);
  XSetErrorHandler(previous_);
}

bool XErrorTrap::error() {
  XSync(d_, False);
  return xErrorSeen;
}

KeySym keysymOfCharacter(uint32_t c) {
  switch (c) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 10:
    case 13: return XK_Return;
    case 27: return XK_Escape;
    case 127: return XK_Delete;
    default: break;
  }
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return c;
  // The euro sign, 0x20AC, becomes 0x010020AC; 0x80 to 0x9F passes neither range and gives
  // NoSymbol.
  if (c > 0xFF && c <= 0x10FFFF) return 0x01000000 | c;
  return NoSymbol;
}

}  // namespace platform
