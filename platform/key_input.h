// Synthetic keyboard and pointer input for the key sender: keys named by their
// virtual-key codes (the codes of the key sender's key-name table), characters
// by their code points, pointer moves, button presses and wheel steps, sent
// through the X server's XTEST extension on the platform's X connection; and
// giving a window the input focus. The XTEST library (libXtst) is looked up by
// name at start-up, so the program starts, and only sends no keys, where it is
// missing. GUI thread only.
#pragma once
#include <cstdint>

#include "platform/input_state.h"

namespace platform {

enum class SyntheticInput { kReady, kNoDisplay, kNoLibrary, kNoExtension };

// Opens the XTEST library and looks up its entries by name. Called once at
// start-up; later calls only return what the first found. True when the
// library and all its entries are there.
bool loadSyntheticInput();
// Gives back the keycodes that were bound to characters missing from the
// keyboard map and drops the library (at program exit).
void unloadSyntheticInput();

// Whether input can be sent now: a display, the library and the server's
// extension. Takes a fresh copy of the keyboard map when it is ready; the
// sender calls it at the start of every string.
SyntheticInput beginSyntheticInput();
// Waits until the server has handled every event sent so far.
void endSyntheticInput();

// Presses (down) or releases a key by its virtual-key code: the keyboard and
// modifier keys of the key-name table, the mouse buttons (1 left, 2 right,
// 4 middle, 5 and 6 the extra buttons) and the wheel steps (0x9C left, 0x9D
// right, 0x9E down, 0x9F up; a step is sent on press only). False for a code
// without a key here.
bool sendVirtualKey(int vk, bool down);

// Types the character (a Unicode code point; 8, 9, 10, 13, 27 and 127 name
// BackSpace, Tab, Return, Return, Escape and Delete): its key, with Shift when
// the keyboard map puts it on the shifted level. A character that the map
// lacks gets a spare keycode bound to it for the rest of the program. False
// for other control characters or when no keycode is free.
bool typeCharacter(uint32_t codepoint);

// Moves the pointer to screen coordinates.
bool movePointer(int x, int y);

// Modifier keys down now: Ctrl 0x1 left, 0x2 right; Alt 0x4, 0x8; Shift 0x10,
// 0x20; Win (Super) 0x40, 0x80.
int modifierKeysDown();

// Gives the window the input focus: maps (restores) it when it is not shown,
// asks the window manager to activate it, raises it and sets the focus, then
// waits at most timeoutMs until the focus is in it. False when the window
// doesn't exist or didn't take the focus.
bool focusWindow(DesktopWindow window, int timeoutMs);

}  // namespace platform
