// Pumps the main window's messages as the idle program does, for window tests
// that wait for what a simulated click or key brings about.
#pragma once
#include <wx/utils.h>

#include <functional>

#include "ui/main_window.h"

namespace tavro_test {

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

}  // namespace tavro_test
