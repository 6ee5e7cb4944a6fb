// key_recorder <title> <output file> [seconds]
//
// A small X11 window for the key sender's tests: it shows itself at the
// top-left corner of the screen (300 x 200), takes the input focus and writes
// every key and button event it receives to the output file, one line each,
// flushed at once:
//   ready <window id>
//   press <keysym> <modifiers>       e.g. "press A shift", "press s ctrl"
//   release <keysym> <modifiers>
//   button <n> <x> <y> <modifiers>   a press, at window coordinates
// The keysym is the one the key gives with the modifiers (XLookupString);
// modifiers are "shift", "ctrl", "alt", "super" joined by '+', or "-". It
// follows changes of the keyboard map (XKB map notices, as toolkits do), and
// ends after the given seconds (default 20) or when it is killed.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string modifiers(unsigned state) {
  std::string s;
  const struct {
    unsigned mask;
    const char* name;
  } names[] = {{ShiftMask, "shift"}, {ControlMask, "ctrl"}, {Mod1Mask, "alt"}, {Mod4Mask, "super"}};
  for (const auto& n : names)
    if (state & n.mask) s += (s.empty() ? "" : "+") + std::string(n.name);
  return s.empty() ? "-" : s;
}

std::string keysymName(XKeyEvent* e) {
  char text[16];
  KeySym sym = NoSymbol;
  XLookupString(e, text, sizeof text, &sym, nullptr);
  const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
  if (name) return name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%lx", sym);
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: key_recorder <title> <output file> [seconds]\n");
    return 2;
  }
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
  FILE* out = std::fopen(argv[2], "w");
  Display* d = XOpenDisplay(nullptr);
  if (!out || !d) return 1;

  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
  XStoreName(d, w, argv[1]);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<unsigned char*>(argv[1]),
                  static_cast<int>(std::strlen(argv[1])));
  XSelectInput(d, w, KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask);
  int xkbEvent = 0;
  XkbQueryExtension(d, nullptr, &xkbEvent, nullptr, nullptr, nullptr);
  XkbSelectEvents(d, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
  XMapWindow(d, w);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pollfd pfd{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      switch (e.type) {
        case MapNotify:
          XSetInputFocus(d, w, RevertToParent, CurrentTime);
          XSync(d, False);
          std::fprintf(out, "ready %lu\n", w);
          break;
        case MappingNotify:
          XRefreshKeyboardMapping(&e.xmapping);
          break;
        case KeyPress:
        case KeyRelease:
          std::fprintf(out, "%s %s %s\n", e.type == KeyPress ? "press" : "release",
                       keysymName(&e.xkey).c_str(), modifiers(e.xkey.state).c_str());
          break;
        case ButtonPress:
          std::fprintf(out, "button %u %d %d %s\n", e.xbutton.button, e.xbutton.x, e.xbutton.y,
                       modifiers(e.xbutton.state).c_str());
          break;
        default:
          if (e.type == xkbEvent && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbMapNotify)
            XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&e));
          break;
      }
      std::fflush(out);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    poll(&pfd, 1, static_cast<int>(left.count() < 100 ? left.count() : 100));
  }
  XCloseDisplay(d);
  std::fclose(out);
  return 0;
}
