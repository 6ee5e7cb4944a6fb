// Synthetic input through XTEST. The library's four entries are looked up by
// name; keys are found in a copy of the core keyboard map taken at the start
// of every string, and a key that the map lacks gets a spare keycode (one
// without any symbol) bound to it, kept bound until exit so that a window that
// reads the map late still sees the right symbol.
#include "platform/key_input.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/x_connection.h"

namespace platform {

namespace {

// The XTEST entries, looked up by name.
struct XTestEntries {
  decltype(&XTestQueryExtension) queryExtension = nullptr;
  decltype(&XTestFakeKeyEvent) fakeKey = nullptr;
  decltype(&XTestFakeButtonEvent) fakeButton = nullptr;
  decltype(&XTestFakeMotionEvent) fakeMotion = nullptr;
};

void* library = nullptr;
bool libraryTried = false;
XTestEntries xtest;

// The keyboard map copy: keysymsPerCode symbols per keycode from minCode on.
int minCode = 0, maxCode = 0, keysymsPerCode = 0;
std::vector<KeySym> keyMap;
int currentGroup = 0;

// Spare keycodes and what they were bound to (NoSymbol: free), oldest first.
struct SpareCode {
  KeyCode code;
  KeySym bound;
};
std::vector<SpareCode> spares;
bool sparesFound = false;

struct VirtualKey {
  int vk;
  KeySym sym;
};

// The virtual-key codes of the key-name table and the modifier sides, and the
// key each names here.
constexpr VirtualKey kVirtualKeys[] = {
    {0x03, XK_Break},        {0x08, XK_BackSpace},    {0x09, XK_Tab},
    {0x0C, XK_Clear},        {0x0D, XK_Return},       {0x10, XK_Shift_L},
    {0x11, XK_Control_L},    {0x12, XK_Alt_L},        {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},    {0x1B, XK_Escape},       {0x20, XK_space},
    {0x21, XK_Prior},        {0x22, XK_Next},         {0x23, XK_End},
    {0x24, XK_Home},         {0x25, XK_Left},         {0x26, XK_Up},
    {0x27, XK_Right},        {0x28, XK_Down},         {0x2C, XK_Print},
    {0x2D, XK_Insert},       {0x2E, XK_Delete},       {0x2F, XK_Help},
    {0x5B, XK_Super_L},      {0x5C, XK_Super_R},      {0x5D, XK_Menu},
    {0x5F, XF86XK_Sleep},    {0x6A, XK_KP_Multiply},  {0x6B, XK_KP_Add},
    {0x6D, XK_KP_Subtract},  {0x6E, XK_KP_Decimal},   {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},     {0x91, XK_Scroll_Lock},  {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},      {0xA2, XK_Control_L},    {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},        {0xA5, XK_Alt_R},        {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},  {0xA8, XF86XK_Refresh},  {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},   {0xAB, XF86XK_Favorites}, {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute}, {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume}, {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev}, {0xB2, XF86XK_AudioStop}, {0xB3, XF86XK_AudioPlay},
    {0xB4, XF86XK_Mail},     {0xB5, XF86XK_AudioMedia}, {0xB6, XF86XK_Launch0},
    {0xB7, XF86XK_Launch1},
};

KeySym symbolOfVirtualKey(int vk) {
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  for (const VirtualKey& k : kVirtualKeys)
    if (k.vk == vk) return k.sym;
  return NoSymbol;
}

// X button numbers of the key table's mouse buttons and wheel steps.
int buttonOfVirtualKey(int vk) {
  switch (vk) {
    case 1: return 1;
    case 2: return 3;
    case 4: return 2;
    case 5: return 8;
    case 6: return 9;
    case 0x9F: return 4;
    case 0x9E: return 5;
    case 0x9C: return 6;
    case 0x9D: return 7;
    default: return 0;
  }
}

bool ready() { return xConnection() && xtest.fakeKey; }

KeySym mapSymbol(int code, int index) {
  if (code < minCode || code > maxCode || index >= keysymsPerCode) return NoSymbol;
  return keyMap[static_cast<size_t>((code - minCode) * keysymsPerCode + index)];
}

void readKeyMap(Display* d) {
  XDisplayKeycodes(d, &minCode, &maxCode);
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &per);
  keyMap.assign(syms, syms + (maxCode - minCode + 1) * per);
  keysymsPerCode = per;
  XFree(syms);
  XkbStateRec state;
  currentGroup = XkbGetState(d, XkbUseCoreKbd, &state) == Success ? state.group : 0;
}

// The keycode and shift level (0 plain, 1 shifted) of a symbol in the current
// group, else in the first group; 0 when none.
KeyCode findSymbol(KeySym sym, int* level) {
  const int groups[] = {currentGroup <= 1 ? currentGroup : 0, 0};
  for (int group : groups)
    for (int lvl = 0; lvl < 2; ++lvl)
      for (int code = minCode; code <= maxCode; ++code)
        if (mapSymbol(code, 2 * group + lvl) == sym) {
          *level = lvl;
          return static_cast<KeyCode>(code);
        }
  return 0;
}

void findSpareCodes() {
  sparesFound = true;
  for (int code = maxCode; code >= minCode; --code) {
    bool empty = true;
    for (int i = 0; i < keysymsPerCode && empty; ++i) empty = mapSymbol(code, i) == NoSymbol;
    if (empty) spares.push_back({static_cast<KeyCode>(code), NoSymbol});
  }
}

// Binds a spare keycode to the symbol on both levels (the oldest binding gives
// way when all are taken) and enters it in the map copy.
KeyCode bindSpare(Display* d, KeySym sym) {
  if (!sparesFound) findSpareCodes();
  for (SpareCode& s : spares)
    if (s.bound == sym) return s.code;
  if (spares.empty()) return 0;
  SpareCode spare = spares.front();
  spares.erase(spares.begin());
  KeySym both[2] = {sym, sym};
  XChangeKeyboardMapping(d, spare.code, 2, both, 1);
  XSync(d, False);
  spare.bound = sym;
  spares.push_back(spare);
  for (int i = 0; i < keysymsPerCode; ++i)
    keyMap[static_cast<size_t>((spare.code - minCode) * keysymsPerCode + i)] = i < 2 ? sym : NoSymbol;
  return spare.code;
}

// The keycode of a symbol and its shift level; a spare keycode when the map
// lacks it, or has it only on a shifted level and plainOnly is set.
KeyCode keyCodeOf(Display* d, KeySym sym, int* level, bool plainOnly = false) {
  *level = 0;
  KeyCode code = findSymbol(sym, level);
  if (code && !(plainOnly && *level != 0)) return code;
  *level = 0;
  return bindSpare(d, sym);
}

void fakeKey(Display* d, KeyCode code, bool down) {
  xtest.fakeKey(d, code, down ? True : False, CurrentTime);
  XFlush(d);
}

bool shiftDown(Display* d) {
  XkbStateRec state;
  return XkbGetState(d, XkbUseCoreKbd, &state) == Success && (state.mods & ShiftMask);
}

Window parentOf(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}

// True when the focus is on the window or inside it.
bool focusIn(Display* d, Window window) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (Window w = focus; w && w != PointerRoot; w = parentOf(d, w))
    if (w == window) return true;
  return false;
}

void askWindowManager(Display* d, Window window) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // asked for by a tool acting for the user
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace

bool loadSyntheticInput() {
  if (libraryTried) return library != nullptr;
  libraryTried = true;
  library = openLibrary("libXtst.so.6");
  if (!library) return false;
  xtest.queryExtension =
      reinterpret_cast<decltype(xtest.queryExtension)>(librarySymbol(library, "XTestQueryExtension"));
  xtest.fakeKey = reinterpret_cast<decltype(xtest.fakeKey)>(librarySymbol(library, "XTestFakeKeyEvent"));
  xtest.fakeButton =
      reinterpret_cast<decltype(xtest.fakeButton)>(librarySymbol(library, "XTestFakeButtonEvent"));
  xtest.fakeMotion =
      reinterpret_cast<decltype(xtest.fakeMotion)>(librarySymbol(library, "XTestFakeMotionEvent"));
  if (xtest.queryExtension && xtest.fakeKey && xtest.fakeButton && xtest.fakeMotion) return true;
  xtest = XTestEntries();
  closeLibrary(library);
  library = nullptr;
  return false;
}

void unloadSyntheticInput() {
  Display* d = xConnection();
  if (d) {
    for (SpareCode& s : spares) {
      if (s.bound == NoSymbol) continue;
      KeySym none[1] = {NoSymbol};
      XChangeKeyboardMapping(d, s.code, 1, none, 1);
      s.bound = NoSymbol;
    }
    XSync(d, False);
  }
  spares.clear();
  sparesFound = false;
  xtest = XTestEntries();
  if (library) closeLibrary(library);
  library = nullptr;
  libraryTried = false;
}

SyntheticInput beginSyntheticInput() {
  Display* d = xConnection();
  if (!d) return SyntheticInput::kNoDisplay;
  if (!loadSyntheticInput()) return SyntheticInput::kNoLibrary;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!xtest.queryExtension(d, &event, &error, &major, &minor)) return SyntheticInput::kNoExtension;
  readKeyMap(d);
  return SyntheticInput::kReady;
}

void endSyntheticInput() {
  if (Display* d = xConnection()) XSync(d, False);
}

bool sendVirtualKey(int vk, bool down) {
  if (!ready()) return false;
  Display* d = xConnection();
  if (int button = buttonOfVirtualKey(vk)) {
    if (button >= 4 && button <= 7) {  // a wheel step: press and release at once
      if (!down) return true;
      xtest.fakeButton(d, static_cast<unsigned>(button), True, CurrentTime);
      xtest.fakeButton(d, static_cast<unsigned>(button), False, CurrentTime);
    } else {
      xtest.fakeButton(d, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    }
    XFlush(d);
    return true;
  }
  KeySym sym = symbolOfVirtualKey(vk);
  if (sym == NoSymbol) return false;
  // A named key is sent as a key that gives its symbol without Shift or a
  // lock ("num0" gives KP_0 with Num Lock off, too).
  int level = 0;
  KeyCode code = keyCodeOf(d, sym, &level, true);
  if (!code) return false;
  fakeKey(d, code, down);
  return true;
}

bool typeCharacter(uint32_t codepoint) {
  if (!ready()) return false;
  Display* d = xConnection();
  KeySym sym = keysymOfCharacter(codepoint);
  if (sym == NoSymbol) return false;
  int level = 0;
  KeyCode code = keyCodeOf(d, sym, &level);
  if (!code) return false;
  const bool addShift = level == 1 && !shiftDown(d);
  int shiftLevel = 0;
  KeyCode shift = addShift ? keyCodeOf(d, XK_Shift_L, &shiftLevel) : 0;
  if (shift) fakeKey(d, shift, true);
  fakeKey(d, code, true);
  fakeKey(d, code, false);
  if (shift) fakeKey(d, shift, false);
  return true;
}

bool movePointer(int x, int y) {
  if (!ready()) return false;
  Display* d = xConnection();
  xtest.fakeMotion(d, -1, x, y, CurrentTime);
  XFlush(d);
  return true;
}

int modifierKeysDown() {
  Display* d = xConnection();
  if (!d || keyMap.empty()) return 0;
  static constexpr struct {
    KeySym sym;
    int bit;
  } kModifiers[] = {{XK_Control_L, 0x1}, {XK_Control_R, 0x2}, {XK_Alt_L, 0x4},  {XK_Alt_R, 0x8},
                    {XK_Shift_L, 0x10},  {XK_Shift_R, 0x20},  {XK_Super_L, 0x40}, {XK_Super_R, 0x80}};
  char keys[32];
  XQueryKeymap(d, keys);
  int bits = 0;
  for (const auto& m : kModifiers) {
    int level = 0;
    KeyCode code = findSymbol(m.sym, &level);
    if (code && ((keys[code / 8] >> (code % 8)) & 1)) bits |= m.bit;
  }
  return bits;
}

bool focusWindow(DesktopWindow window, int timeoutMs) {
  Display* d = xConnection();
  if (!d || !window) return false;
  XErrorTrap trap(d);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a) || trap.error()) return false;
  if (focusIn(d, window)) return true;
  if (a.map_state != IsViewable) XMapRaised(d, window);
  askWindowManager(d, window);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable) {
      XRaiseWindow(d, window);
      XSetInputFocus(d, window, RevertToParent, CurrentTime);
    }
    if (trap.error()) return false;
    if (focusIn(d, window)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
