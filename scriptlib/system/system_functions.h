// System functions that scripts call while a run goes on: waiting with a
// responsive window, message and alert boxes, the progress bar, debug output of
// values, keyboard and pointer state, the foreground window, sounds, keeping
// the display awake, keys and program starts; and the engine's window title and
// status text. They reach the screen only through the main window (the console
// stand-in prints what a window would show and takes a box's default answer)
// and other subsystems only through system_hooks.h. GUI thread only; nothing
// throws.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "scriptlib/system/system_hooks.h"

namespace scriptlib {

// ---- script functions

// Pumps the main window's messages for ms milliseconds (negative counts as 0:
// one pump). Returns 0 at once when a stop bit is set or no run is active, else
// 1 at the end.
int wait(int ms);

// Text not beginning with '#': a Yes/No question; 1 for Yes, else 0. Training
// cores (CoreNumber above 1) ask nothing and get 1. "#" alone closes the alert
// box and returns its answer; "#text" shows text in the alert box and returns 0.
// At most 4096 characters.
int msg(const char* format, ...);

// Stores the progress values and repaints the progress bar (at most once a
// second for an unchanged percent; only outside bar runs), then wait(0).
int progress(int percent, int second);

// Prints the text and the values of the call; the value types come from the
// call signature (system_hooks.h). "#text" goes to the log only (diagnostics:
// to "diag.txt"); "!text" then pauses the run until a step.
void watch(const char* text, ...);
// The same with the argument count (text included) and signature given.
void watchValues(const char* text, int count, uint32_t signature, va_list values);

// Plays a ".wav" file of the program folder asynchronously unless Mute is on.
void sound(const char* file);

// The key state of the key that types the character: negative (bit 15 of the
// 16-bit state, sign-extended) while it is down, else 0.
int hit(int key);

// Buttons down (1 left, 2 right, 4 middle); the pointer position into x and y
// when given, relative to the window's top-left corner when window is not 0.
int mouse(int32_t* x, int32_t* y, WindowHandle window);

// The foreground window: with a title, only when its caption (first 255
// characters) contains it; without, 0 when it is one of this program's windows.
// A window found becomes the target of `keys`.
WindowHandle window(const char* title);

// Formats at most 255 characters and hands them to the key sender, for the
// window that `window` found last (0: the window that has the focus).
void keys(const char* format, ...);

// program "Editor": opens options in the editor and returns 1. Otherwise the
// program launcher's result for the program, options as its parameters
// (null: none) and mode as the wait flag: the process id, the exit code when
// waiting, -1 when nothing started.
int exec(const char* program, const char* options, int mode);

// ---- the program's own system operations

// The main window's title (at most 255 characters); only in the set-up call of
// `run` or while trading.
void setWindowTitle(const char* format, ...);

// The script's status text (at most 255 characters, in a static buffer) is
// published as GlobalState's InfoText, or cleared with a null format; then the
// window's result line is rebuilt (analysis::statusInfoText).
void setStatusText(const char* format, ...);

// sound() for the engine's own sounds.
void playSound(const char* file);

// Keeps the display awake while on.
void keepAwake(bool on);

// The target window of `keys` (0: the foreground window).
WindowHandle keyTargetWindow();

}  // namespace scriptlib
