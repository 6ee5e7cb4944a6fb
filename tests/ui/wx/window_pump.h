// Pumps the main window's messages as the idle program does, for window tests
// that wait for what a simulated click or key brings about; finds the main
// dialog's controls and clicks them through the X server.
#pragma once
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>
#include <string>

#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace tavro_test {

// Script text for runs that a test acts on while they run, so that the action
// lands where the test means it however fast the bars run: `hold(file)`
// waits while the file is there, pumping the window, until the run is
// stopped (at most about half a minute, after which the run goes on). A
// script calls it at a known bar; the test makes the file before the run,
// acts once the script holds, and removes the file to let it go on. (The
// script's && evaluates both sides: each test is a statement of its own, so
// that a script without the file does not wait at all.)
inline const std::string kHoldFunction =
    "function hold(string file)\n"
    "{\n"
    "  int i;\n"
    "  for(i = 0; i < 3000; i++) {\n"
    "    if(!file_length(file)) return;\n"
    "    if(!wait(10)) return;\n"
    "  }\n"
    "}\n";

// Pumps until the condition holds, at most maxRounds times with 10 ms between.
inline bool pumpUntil(ui::MainWindow& model, const std::function<bool()>& done, int maxRounds) {
  for (int i = 0; i < maxRounds && !done(); ++i) {
    model.pumpMessages();
    wxMilliSleep(10);
  }
  return done();
}

// Pumps for about 300 ms, so that simulated input reaches the window.
inline void settle(ui::MainWindow& model) {
  for (int i = 0; i < 30; ++i) {
    model.pumpMessages();
    wxMilliSleep(10);
  }
}

// The main dialog's control of the id as T; null when there is none.
template <typename T = wxWindow>
T* dialogControl(int id) {
  wxWindow* w = ui::wxview::currentDialog()->FindWindow(id);
  return w ? dynamic_cast<T*>(w) : nullptr;
}

// A left click in the middle of a control, through the X server; with a
// model, its messages are pumped between the pointer's move and the click.
inline void clickMiddle(wxWindow* w, ui::MainWindow* settleWith = nullptr) {
  wxUIActionSimulator sim;
  const wxRect r = w->GetScreenRect();
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  if (settleWith) settle(*settleWith);
  sim.MouseClick();
}

}  // namespace tavro_test
