// System functions of scripts and the engine's window title and status text.
// Screen output goes through the main window object; desktop state through the
// platform layer; other subsystems through the hooks. GUI thread only.
#include "scriptlib/system/system_functions.h"

#include <bit>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "analysis/status_info.h"
#include "engine/core/timer.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/input_state.h"
#include "platform/sound.h"
#include "scriptlib/system/key_sender.h"
#include "scriptlib/system/program_launcher.h"

namespace scriptlib {

namespace {

using engine::g;

// Longest sleep between two message pumps in wait(), which bounds how long a stop request can go
// unnoticed there.
constexpr int kWaitSliceMs = 20;
constexpr int kMsgSize = 4097;
constexpr int kTitleSize = 256;

// Static because InfoText keeps pointing here after setStatusText has returned.
char statusBuffer[kTitleSize];
// Set by window() on a match and read by keys(); 0 until a first window was found.
WindowHandle keysTarget = 0;

// progress(): the percent and time of the last repaint, and the dot counter.
int lastPercent = INT_MIN;
// Both values change only when progress() gets past its one-second gate, not on each call.
uint32_t lastRepaintMs = 0;
int idleCalls = 0;

engine::WindowPort& mainWindow() { return engine::windowPort(); }

bool diagnosticsOn() {
  return mainWindow().diagnostics() || (g->OptionFlags & engine::kOptDiagnostics);
}

// One argument of a variadic call, printed by its 3-bit type code.
void appendValue(std::string* out, int type, va_list* values) {
  char text[64];
  switch (type) {
    // Each case must take its argument off the list, even one it doesn't print, or the values
    // after it would be read from the wrong place.
    case 1:
    case 2:
    case 3:
    case 4:
      std::snprintf(text, sizeof text, "%i ", va_arg(*values, int));
      *out += text;
      break;
    case 5:
    case 6: {
      // A float travels as its own 4 bytes, a double as 8.
      double v = type == 5 ? static_cast<double>(std::bit_cast<float>(va_arg(*values, uint32_t)))
                           : va_arg(*values, double);
      // Values below 100 get five decimals, others two: 12.5 gives "12.50000", 250 gives "250.00".
      // Negative values of any size count as below 100.
      std::snprintf(text, sizeof text, v < 100 ? "%.5f " : "%.2f ", v);
      *out += text;
      break;
    }
    case 7: {
      const char* s = va_arg(*values, const char*);
      *out += (s && *s) ? s : "NULL";
      *out += ' ';
      break;
    }
    default:
      (void)va_arg(*values, int);  // a word of unknown type: skipped
      break;
  }
}

}  // namespace

SystemHooks& systemHooks() {
  static SystemHooks hooks;
  return hooks;
}

int wait(int ms) {
  if (ms < 0) ms = 0;
  // The end time is fixed once, so time spent handling messages counts towards the wait.
  const double end = ms + engine::readTimer(engine::kTimerElapsed) * 1000.0;
  for (;;) {
    mainWindow().pumpMessages(false);
    // Tested after the pump, so a stop raised by a message just handled still gives 0, even for
    // wait(0).
    if (engine::stopRequested() || !engine::runModeOn()) return 0;  // stopped, or no run
    if (ms < 1) break;
    double left = end - engine::readTimer(engine::kTimerElapsed) * 1000.0;
    if (left <= 0) break;
    // Rounding up keeps the slice at 1 ms or more, so the loop doesn't spin on a fraction: 7.3 ms
    // left sleeps 8 ms.
    int slice = left < kWaitSliceMs ? static_cast<int>(left) + 1 : kWaitSliceMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
  }
  return 1;
}

int msg(const char* format, ...) {
  // Returns before formatting, so training cores neither ask nor write the diagnostics line.
  if (g->CoreNumber > 1) return 1;
  char text[kMsgSize];
  text[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  bool diag = diagnosticsOn();
  if (diag) engine::printMessage(engine::kPrintDiagOnly, "\nMsg %s", text);
  if (text[0] != '#') {
    int answer = mainWindow().ask(text, 1) == 1 ? 1 : 0;
    if (diag) engine::printMessage(engine::kPrintDiagOnly, " => %i", answer);
    return answer;
  }
  SystemHooks& hooks = systemHooks();
  // The answer is read after the hook has run, and is returned even when no hook is set.
  if (text[1] == 0) {
    if (hooks.showAlertBox) hooks.showAlertBox(0, "");
    return g->AlertResult;
  }
  // The old answer is cleared before the new box is shown, so a later msg("#") can't return the
  // answer to an earlier text.
  g->RunState &= ~engine::kRunAlertOk;
  g->AlertResult = 0;
  if (hooks.showAlertBox)
    hooks.showAlertBox(1, text + 1);
  else
    engine::printMessage(engine::kPrintWindow, "\n%s", text + 1);
  return 0;
}

int progress(int percent, int second) {
  g->ProgressPercent = percent;
  g->ProgressSecond = second;
  uint32_t now = platform::millisecondsSinceStart();
  // The unsigned difference stays right when the millisecond counter wraps: from 4294967000 to 200
  // it gives 496. A skipped repaint also skips wait(0) and returns 1 without pumping messages.
  if (percent == lastPercent && now - lastRepaintMs < 1000) return 1;
  lastPercent = percent;
  lastRepaintMs = now;
  if (g->RunBars == 0) {
    engine::WindowPort& w = mainWindow();
    int magnitude = std::abs(percent);
    w.setProgressRange(0, 100);
    if (second >= 1) {
      // The longer bar is drawn first and the shorter one over it, so the second part stays
      // visible: progress(40, 25) draws to 65, then to 40.
      w.drawProgress(magnitude + second, 0xF000);
      w.drawProgress(magnitude, percent < 1 ? 0x1414FF : 0xF000);
    } else {
      w.drawProgress(percent, 0xFFB4B4);
    }
    // Repeated progress(0, 0) calls get here at most once a second. Every 30th prints a dot, and
    // every 3000th starts a new line first, which gives 100 dots a line.
    if (percent == 0 && second == 0 && ++idleCalls % 30 == 0) {
      if (idleCalls % 3000 == 0) engine::printMessage(engine::kPrintWindow, "\n");
      engine::printMessage(engine::kPrintWindow, ".");
    }
  }
  // The caller sees 0 here when the run was stopped, so a script can end its loop on it.
  return wait(0);
}

void watchValues(const char* text, int count, uint32_t signature, va_list values) {
  if (!text) text = "";
  bool hidden = text[0] == '#';
  const char* shown = hidden ? text + 1 : text;
  std::string line = "\n";
  if (*shown) {
    line += shown;
    line += ' ';
  }
  // The count includes the text itself, so a count of 4 means 3 values; at most 9 are printed.
  int n = count - 1 < 9 ? count - 1 : 9;
  va_list args;
  // The values are read from a copy, so the caller's list is not advanced.
  va_copy(args, values);
  for (int i = 1; i <= n; ++i) {
    int type = engine::argumentTypeCode(signature, i, 0);
    appendValue(&line, type, &args);
  }
  va_end(args);
  // Hidden text goes to the diagnostics when they are on, else to the log; other text goes to the
  // window.
  int mode = !hidden ? engine::kPrintWindow : diagnosticsOn() ? engine::kPrintDiagOnly
                                                              : engine::kPrintLog;
  engine::printMessage(mode, "%s", line.c_str());
  // The "!" stays in the printed line, since just "#" is cut off. The line is printed before the
  // pause, so it can be read during it.
  if (text[0] == '!') {
    mainWindow().setRunMode(engine::kRunModeReplay);
    if (systemHooks().pauseUntilStep) systemHooks().pauseUntilStep();
  }
}

void watch(const char* text, ...) {
  int count = 1;
  uint32_t signature = 0;
  const SystemHooks& hooks = systemHooks();
  // Without a known signature the value types are unknown, so just the text is printed.
  if (!hooks.callSignature || !hooks.callSignature(&count, &signature)) count = 1;
  va_list values;
  va_start(values, text);
  watchValues(text, count, signature, values);
  va_end(values);
}

void playSound(const char* file) {
  if (!file || !*file) return;
  if (mainWindow().muted()) return;
  platform::playSound(platform::convertPath(file));
}

void sound(const char* file) { playSound(file); }

int hit(int key) {
  // Only the low 8 bits of the key count. The cast makes the result -32768, so scripts can test
  // for a negative value.
  return platform::keyDownForChar(key & 0xFF) ? static_cast<int16_t>(0x8000) : 0;
}

int mouse(int32_t* x, int32_t* y, WindowHandle window) {
  int px = 0, py = 0, buttons = 0;
  // When the pointer state can't be read, x and y keep their old values.
  if (!platform::pointerState(static_cast<platform::DesktopWindow>(window), &px, &py, &buttons))
    return 0;
  if (x) *x = px;
  if (y) *y = py;
  return buttons;
}

WindowHandle window(const char* title) {
  platform::DesktopWindow found = platform::foregroundWindow();
  if (!found) return 0;
  if (title) {
    std::string caption = platform::windowTitle(found).substr(0, 255);
    // The match is case-sensitive and may lie anywhere in the caption. An empty title matches
    // every window, this program's own included.
    if (caption.find(title) == std::string::npos) return 0;
  } else if (platform::isOwnWindow(found)) {
    return 0;
  }
  // Failed searches have returned by now, so they leave the former target in place.
  keysTarget = found;
  return found;
}

WindowHandle keyTargetWindow() { return keysTarget; }

void keys(const char* format, ...) {
  char text[kTitleSize];
  text[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  sendKeyString(text, false, 3, keysTarget);
}

int exec(const char* program, const char* options, int mode) {
  // Only this exact spelling opens the editor; "editor" goes to the program launcher.
  if (program && std::strcmp(program, "Editor") == 0) {
    mainWindow().openInEditor(options ? options : "", "");
    return 1;
  }
  return execProgram(program, options, mode);
}

void setWindowTitle(const char* format, ...) {
  // Outside set-up and trading the call does nothing, and a null format leaves the title as it is.
  if (!(g->RunState & (engine::kRunSetup | engine::kRunTrade)) || !format) return;
  char text[kTitleSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  mainWindow().setCaption(text);
}

void setStatusText(const char* format, ...) {
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(statusBuffer, sizeof statusBuffer, format, args);
    va_end(args);
    // InfoText points into the shared buffer, so the next call with a format changes the text
    // behind this pointer.
    g->InfoText = statusBuffer;
  } else {
    g->InfoText = nullptr;
  }
  analysis::statusInfoText();
}

void keepAwake(bool on) { platform::keepDisplayAwake(on); }

}  // namespace scriptlib
