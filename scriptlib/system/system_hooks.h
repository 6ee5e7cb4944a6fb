// What the system functions need from parts of the program that live in other
// subsystems and are not built yet: the alert box of the user interface, the
// run loop's pause and the argument layout that the script linkage records
// before a variadic call. Their owners install them at start-up; tests install
// recorders.
// An empty member means the service is not there: each user says below what
// happens then. GUI thread only.
#pragma once
#include <cstdint>
#include <functional>

namespace scriptlib {

// A window of the desktop as scripts see it (a handle; 0 is none).
using WindowHandle = uintptr_t;

struct SystemHooks {
  // Shows the modeless alert box with the text (show 1) or closes it (show 0).
  // Empty: `msg` prints the text to the message list instead.
  std::function<void(int show, const char* text)> showAlertBox;
  // Holds the run until the user steps it (single-step mode). Empty: no pause.
  std::function<void()> pauseUntilStep;
  // The argument count and the 3-bit type signature (last argument in the
  // lowest bits) recorded for the variadic call being made; false when none
  // was recorded (a strategy library's call). Empty: none is ever recorded.
  std::function<bool(int* count, uint32_t* signature)> callSignature;
};

SystemHooks& systemHooks();

}  // namespace scriptlib
