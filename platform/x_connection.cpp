// The shared X connection and the error trap.
#include "platform/x_connection.h"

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

XErrorTrap::XErrorTrap(Display* d) : d_(d) {
  xErrorSeen = false;
  previous_ = XSetErrorHandler(noteError);
}

XErrorTrap::~XErrorTrap() {
  XSync(d_, False);
  XSetErrorHandler(previous_);
}

bool XErrorTrap::error() {
  XSync(d_, False);
  return xErrorSeen;
}

}  // namespace platform
