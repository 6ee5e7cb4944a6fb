// Desktop input and window state through Xlib, on the platform's shared X
// connection. X errors caused by a stale or foreign window id (a script may
// pass any number) are caught for the span of each query, so they never end
// the process.
#include "platform/input_state.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstring>

#include "platform/x_connection.h"

namespace platform {

namespace {

// Answers each question about keys, pointer and windows by asking the X server anew, so the
// screen-saver settings below are the only state this code keeps between calls. Every public
// function first gets the shared connection and gives its empty result without one. Functions that
// take or walk window ids also open an error trap, because a window can vanish between two
// requests.
bool savedSaver = false;
// Filled once, before the first change. savedSaver then stays true, so a second "on" can't
// overwrite the user's timeout with the 0 set by the first.
int saverTimeout = 0, saverInterval = 0, saverBlanking = 0, saverExposures = 0;

Display* connection() { return xConnection(); }

using ErrorTrap = XErrorTrap;

// The key of a Latin-1 character: a letter's key is that of its small letter.
KeySym keysymForChar(int c) {
  if (c < 0 || c > 0xFF) return NoSymbol;
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  return keysymOfCharacter(static_cast<uint32_t>(c));
}

// The window's property as a 32-bit value; false when it has none.
bool cardinalProperty(Display* d, Window w, const char* name, Atom type, unsigned long* value) {
  // With True the atom is only looked up, not created. None means that no client has ever used the
  // name, so no window can carry the property.
  Atom property = XInternAtom(d, name, True);
  if (property == None) return false;
  Atom actualType;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  // Xlib hands back format 32 items as longs, whatever the size of long, hence the unsigned long
  // read below. A property of another type comes back with count 0 and is refused.
  if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    *value = *reinterpret_cast<unsigned long*>(data);
    found = true;
  }
  if (data) XFree(data);
  return found;
}

std::string titleOf(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom actualType;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length is in 32-bit units, so at most 4096 bytes of the title are read. An empty or
  // missing UTF-8 title falls through to the older WM_NAME.
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &actualType, &format, &count, &after,
                         &data) == Success &&
      data && count > 0)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// Gives 0 for a top-level window, for the root itself and for a failed query alike, so loops that
// climb with it end in each case.
Window parentOf(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}

}  // namespace

bool keyDownForChar(int c) {
  Display* d = connection();
  if (!d) return false;
  KeySym sym = keysymForChar(c);
  if (sym == NoSymbol) return false;
  KeyCode code = XKeysymToKeycode(d, sym);
  if (!code) return false;
  char keys[32];
  XQueryKeymap(d, keys);
  // The map holds one bit per keycode: keycode 38 is bit 6 of byte 4.
  return (keys[code / 8] >> (code % 8)) & 1;
}

bool pointerState(DesktopWindow window, int* x, int* y, int* buttons) {
  Display* d = connection();
  if (!d) return false;
  ErrorTrap trap(d);
  Window root = DefaultRootWindow(d), rootReturn, child;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  Window target = window ? window : root;
  // The query also fails when the pointer is on another screen than the target; the caller's
  // variables then stay untouched.
  if (!XQueryPointer(d, target, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask) ||
      trap.error())
    return false;
  if (x) *x = window ? winX : rootX;
  if (y) *y = window ? winY : rootY;
  // X numbers the middle button 2 and the right one 3, so the masks cross over here: left and
  // right together give 3.
  if (buttons)
    *buttons = ((mask & Button1Mask) ? 1 : 0) | ((mask & Button3Mask) ? 2 : 0) |
               ((mask & Button2Mask) ? 4 : 0);
  return true;
}

DesktopWindow foregroundWindow() {
  Display* d = connection();
  if (!d) return 0;
  ErrorTrap trap(d);
  unsigned long active = 0;
  // A property value of 0 means no active window, and the input focus is asked instead.
  if (cardinalProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW, &active) && active)
    return static_cast<DesktopWindow>(active);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot || trap.error()) return 0;
  // Without a window manager the focus may sit on a child: take the window
  // below the root that holds it.
  for (Window up = parentOf(d, focus); up; up = parentOf(d, focus)) focus = up;
  return trap.error() ? 0 : static_cast<DesktopWindow>(focus);
}

std::string windowTitle(DesktopWindow window) {
  Display* d = connection();
  if (!d || !window) return std::string();
  ErrorTrap trap(d);
  std::string title = titleOf(d, window);
  return trap.error() ? std::string() : title;
}

bool isOwnWindow(DesktopWindow window) {
  Display* d = connection();
  if (!d || !window) return false;
  ErrorTrap trap(d);
  unsigned long pid = 0;
  // The nearest window upwards that carries a process id decides, so a child without the property
  // is judged by its ancestor.
  for (Window w = window; w; w = parentOf(d, w))
    if (cardinalProperty(d, w, "_NET_WM_PID", XA_CARDINAL, &pid))
      return !trap.error() && pid == static_cast<unsigned long>(getpid());
  return false;
}

bool keepDisplayAwake(bool on) {
  Display* d = connection();
  if (!d) return false;
  if (on) {
    if (!savedSaver) {
      XGetScreenSaver(d, &saverTimeout, &saverInterval, &saverBlanking, &saverExposures);
      savedSaver = true;
    }
    // A timeout of 0 turns the saver off; the other three values are passed back as they were
    // read.
    XSetScreenSaver(d, 0, saverInterval, saverBlanking, saverExposures);
  } else if (savedSaver) {
    XSetScreenSaver(d, saverTimeout, saverInterval, saverBlanking, saverExposures);
  }
  XSync(d, False);
  return true;
}

}  // namespace platform
