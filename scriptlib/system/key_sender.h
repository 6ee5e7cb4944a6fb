// The key sender behind the script function `keys`: parses a key string
// (characters, bracket commands for named keys, modifiers and clicks) into
// steps and sends them to the window that has the keyboard focus, or to a
// given window after giving it the focus, through the platform's synthetic
// input. Its process-wide state is built once by the start-up objects. GUI
// thread only (a nested call from a message pump is sent in between); nothing
// throws.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/system/system_hooks.h"

namespace scriptlib {

// Modifier bits of a key string: the left key's bit, the right key's bit above it.
constexpr int kModCtrl = 0x1;   // 0x3: left or right
constexpr int kModAlt = 0x4;    // 0xC
constexpr int kModShift = 0x10; // 0x30
constexpr int kModWin = 0x40;   // 0xC0

// A coordinate of a "Click" command that the command didn't give.
constexpr int32_t kUnsetCoordinate = INT32_MIN;

// One step of a parsed key string.
struct KeyStep {
  enum Kind : uint8_t { kDown, kUp, kChar, kClick };
  Kind kind;
  int code;  // virtual-key code (kDown, kUp), code point (kChar), button code (kClick)
  int32_t x = kUnsetCoordinate;  // kClick: screen position, unset: where the pointer is
  int32_t y = kUnsetCoordinate;
  int count = 1;  // kClick: clicks (0: only move)
  bool operator==(const KeyStep&) const = default;
};

// The virtual-key code of a key name of the key-name table (compared without
// regard to case), or -1.
int keyNameCode(std::string_view name);

// Parses a key string. Not raw: plain characters are typed (UTF-8, a byte that
// isn't part of a valid sequence counts as its Latin-1 character); "[" opens a
// command that ends at the next "]" after its first character, at most
// maxCommand characters long (else the "[" is typed):
// - one character: typed ("[]]" types "]");
// - "Ctrl-", "Shift-", "Alt-", "Win-" in front: that modifier for the next key
//   only ("[Ctrl-]s", "[Ctrl-s]", "[Ctrl-Alt-del]");
// - "ALTDOWN", "ALTUP", "SHIFTDOWN", "SHIFTUP", "CTRLDOWN"/"CONTROLDOWN",
//   "CTRLUP"/"CONTROLUP", "LWINDOWN", "LWINUP", "RWINDOWN", "RWINUP": hold or
//   release a modifier;
// - "Click x,y[,button[,count]]": click at the screen position (button 1 left,
//   2 right, 3 middle; count 0 only moves the pointer); without numbers, where
//   the pointer is;
// - a key name: that key;
// - anything else is typed as written, brackets included.
// A modifier held already is not pressed again; modifiers still held at the
// end are released. Raw: every character is typed as it is.
std::vector<KeyStep> parseKeyString(const char* text, bool raw, int maxCommand);

// Settings of the sender, set to their defaults on the first string.
struct KeySettings {
  int maxCommand = 99;       // longest bracket command
  int winKeyWaitMs = 11000;  // longest wait for held Win keys before a string with "l"
  int keyGapMs = 10;         // pause after a key is released (method 1; 2 triples it)
  int clickGapMs = 20;       // pause between button press, release and the next click
  int moveSettleMs = 5;      // pause after the pointer moved
  int focusWaitMs = 1000;    // longest wait for the target window to take the focus
  int pumpIntervalMs = 15;   // longest time without pumping the main window's messages
};

// The operating system the sender runs on (read at start-up).
struct OsVersionInfo {
  std::string name;
  std::string release;
  int major = 0;
  int minor = 0;
  int build = 0;
};

struct KeySenderState {
  KeySettings settings;
  bool settingsSet = false;     // defaults applied by the first string
  WindowHandle lastTarget = 0;  // the window the last string went to (0: the focus)
  uint32_t startTick = 0;       // ms tick of the program's start-up
  uint32_t lastPumpTick = 0;
  bool inputLibrary = false;    // the synthetic-input library was found at start-up
  int depth = 0;                // strings being sent (a nested call from a pump)
};

// The start-up objects' part: the state, the system version, the start tick and
// the synthetic-input library, in this order. releaseKeySender at exit.
void initKeySender();
void releaseKeySender();
const KeySenderState& keySenderState();
const OsVersionInfo& osVersion();

// Sends the key string to the window (0: the window that has the focus).
// method 0: no pauses between events; 1 (and 3): the settings' pauses; 2: the
// pauses tripled. Each failure prints one message (no display, no XTEST, a
// target window that is gone or doesn't take the focus) and sends nothing;
// returns false then. An empty string sends nothing and succeeds.
bool sendKeyString(const char* text, bool raw, int method, WindowHandle window);

}  // namespace scriptlib
