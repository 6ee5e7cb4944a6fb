// Keyboard, pointer and window state of the desktop for scripts: whether a key
// is down, where the pointer is and which buttons are down, which window has
// the focus and its title, and keeping the display awake. Uses its own X
// connection, opened on first use and kept; without a display every query
// reports nothing (false, 0, ""). GUI thread only.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A window of the desktop (an X window id); 0 is none.
using DesktopWindow = uint32_t;

// True while the key that types the character c is down. Control characters
// name their keys: 8 BackSpace, 9 Tab, 13 Return, 27 Escape, 127 Delete.
bool keyDownForChar(int c);

// Pointer position, relative to the window's top-left corner when window is
// not 0 (else to the screen), and the buttons down (1 left, 2 right, 4 middle).
// False without a display.
bool pointerState(DesktopWindow window, int* x, int* y, int* buttons);

// The top-level window that has the input focus, or 0.
DesktopWindow foregroundWindow();

// The title of a top-level window ("" when none).
std::string windowTitle(DesktopWindow window);

// True when the window belongs to this process.
bool isOwnWindow(DesktopWindow window);

// On: the screen saver and display blanking stay off; off: the settings from
// before the first "on" come back. False without a display.
bool keepDisplayAwake(bool on);

}  // namespace platform
