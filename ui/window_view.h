// A view of the main window: a window layer that also shows the model's state
// (selectors, edits, sliders, buttons, bars, result line) and hands the user's
// input back to it. The real window (ui/wx/) is one; the console stand-in
// needs no model and is a plain window layer. The application start makes the
// view through a factory that only the program has (it loads the window
// module, ui/window_module.h), so the model, its tests and the console never
// link a window system. GUI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_layer.h"

namespace ui {

class MainWindow;

class WindowView : public platform::WindowLayer {
 public:
  // Binds the view to the model it shows, before the model starts; the model
  // outlives every later call of the view.
  virtual void attach(MainWindow& model) = 0;
};

// Makes a view for the program's arguments, or null when none can be opened
// (then the console stand-in is used).
using WindowViewFactory = std::function<std::unique_ptr<WindowView>()>;

}  // namespace ui
