// The window manager's lists of the root window and of a managed window.
#include "tests/ui/wx/window_manager_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavro_test {

namespace {

// Opened anew in each public call and closed on every return path, early ones included. The
// display stays null when no X server can be reached, so callers test it before use.
struct Connection {
  Display* display = XOpenDisplay(nullptr);
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

// The items of a property of 32-bit entries (windows, atoms).
std::vector<unsigned long> listProperty(Display* d, Window w, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 items are read. A missing property or one of
  // another type still returns Success, but with a count of 0, which leaves the list empty.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib hands out format 32 data as an array of C longs, 8 bytes each on 64-bit Linux, so a
    // cast to a 32-bit type would split the items.
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

std::string title(Display* d, Window w) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Here 1024 units are up to 4096 bytes of title, while count is in bytes because the format is
  // 8.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
      data && format == 8)
    text.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  // Windows without a UTF-8 title fall back to the older WM_NAME property.
  if (text.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) text = name;
    if (name) XFree(name);
  }
  return text;
}

std::vector<unsigned long> clients(Display* d) {
  return listProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

}  // namespace

std::vector<std::string> windowTitlesBottomToTop() {
  Connection c;
  std::vector<std::string> titles;
  if (!c.display) return titles;
  // An untitled window adds an empty string, so indexes still match stack places.
  for (unsigned long w : clients(c.display)) titles.push_back(title(c.display, w));
  return titles;
}

std::vector<std::string> allowedActions(const std::string& wanted) {
  Connection c;
  std::vector<std::string> actions;
  if (!c.display) return actions;
  for (unsigned long w : clients(c.display)) {
    // Windows sharing the title all add their actions.
    if (title(c.display, w) != wanted) continue;
    for (unsigned long atom : listProperty(c.display, w, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
      char* name = XGetAtomName(c.display, atom);
      if (name) actions.push_back(name);
      if (name) XFree(name);
    }
  }
  return actions;
}

}  // namespace tavro_test
